/*
 * Checks how a window gets its size at launch and how its content zoom follows that size. The
 * tests describe a window through the harness's viewport, build one or more frames that call the
 * function under test, and read the window commands the frame sends back. A persisted flag under
 * kLaunchSizeId separates a first launch from a later one, and has to be set before the first
 * frame. The harness does not carry out the commands, so the zoom tests feed the requested zoom
 * back themselves before the next frame.
 */
#include "kit/chrome/launch_size.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kit/memory/kit_memory.hpp"
#include "kit/tk/viewport.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

namespace vc = tk::viewport_command;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The order is width, height, minimum width, minimum height. The expected numbers in this file
// follow from these four.
constexpr LaunchSize kAppLaunch{1180, 760, 900, 600};

// Covers the pure calculation without a window: the size is capped by the monitor, the minimum is
// limited by it too, and the minimum wins where the two disagree.
TEST(LaunchSize, FitsTheMonitor) {
    struct Case {
        const char* what;
        LaunchSize launch;
        float monitor_w, monitor_h;
        LaunchSize want;
    };
    // The wanted numbers agree with caps of 88% of the width and 90% of the height, and with
    // minimums held to the monitor less 16 by 24 points. For 1024 x 600 the width is 901.12,
    // rounded to 901. The height cap would be 540, but the minimum of 600 - 24 = 576 lifts it.
    const Case cases[] = {
        {"a large monitor keeps it", kAppLaunch, 1920, 1080, {1180, 760, 900, 600}},
        {"a small monitor caps it and lowers the minimum height",
         kAppLaunch,
         1024,
         600,
         {901, 576, 900, 576}},
        {"a tiny monitor: the minimum wins over the cap",
         kAppLaunch,
         400,
         300,
         {384, 276, 384, 276}},
        {"an unknown monitor changes nothing", kAppLaunch, 0, 1080, kAppLaunch},
        {"a monitor that is not a number changes nothing", kAppLaunch, kNaN, 1080, kAppLaunch},
        {"NaN sizes count as the caps",
         {kNaN, kNaN, kNaN, kNaN},
         1920,
         1080,
         {1690, 972, 1690, 972}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LaunchSize got = fit_launch_size(c.launch, c.monitor_w, c.monitor_h);
        // A NaN equals nothing, so these checks also fail if a NaN from the input reaches the
        // result.
        EXPECT_FLOAT_EQ(got.width, c.want.width);
        EXPECT_FLOAT_EQ(got.height, c.want.height);
        EXPECT_FLOAT_EQ(got.min_width, c.want.min_width);
        EXPECT_FLOAT_EQ(got.min_height, c.want.min_height);
    }
}

// The tests fill this with designated initialisers, which must keep the order of the fields. What
// they leave out describes a window that is not maximised, on a 1920 x 1080 monitor, in a first
// launch, with its position unknown.
struct Window {
    tk::Vec2 size;
    std::optional<tk::Vec2> position = std::nullopt;
    tk::Vec2 monitor{1920, 1080};
    bool maximized = false;
    bool applied_before = false;  // a launch size was applied in an earlier run
};

// The commands of the first frame of a run with the window as described.
std::vector<tk::ViewportCommand> first_frame(const Window& w) {
    // A new harness stands for a new run of the program, so nothing is left over from an earlier
    // call except what is inserted here.
    tk::test::Harness h;
    h.viewport.screen_rect = {{0, 0}, w.size};
    h.viewport.monitor_size = w.monitor;
    h.viewport.outer_position = w.position;
    h.viewport.maximized = w.maximized;
    // This has to come before the frame, because apply_launch_size decides during it whether this
    // is a first launch.
    if (w.applied_before)
        h.ctx.memory().insert_persisted<bool>(tk::Id::of(kLaunchSizeId), true);
    return h.frame({}, [](tk::Ui& ui) { apply_launch_size(kAppLaunch, ui.ctx()); })
        .platform.commands;
}

// Returns a copy of the first command of type T, or nullopt if there is none. Because it is a
// copy, the result may outlive the frame output it was found in, which some callers pass as a
// temporary.
template <typename T>
std::optional<T> find(const std::vector<tk::ViewportCommand>& commands) {
    for (const auto& c : commands)
        if (const T* t = std::get_if<T>(&c))
            return *t;
    return std::nullopt;
}

TEST(LaunchSize, FirstLaunchShrinksAndCentresOnlyWhatTheMonitorCannotHold) {
    {
        SCOPED_TRACE("1920 x 1080: the launch size fits, only the minimum is sent");
        // The window already has the launch size, so there is nothing to resize or move and the
        // minimum is the one command.
        const auto cmds = first_frame({.size = {1180, 760}, .position = tk::Vec2{0, 0}});
        ASSERT_EQ(cmds.size(), 1u);
        const auto min = find<vc::SetMinInnerSize>(cmds);
        ASSERT_TRUE(min);
        EXPECT_FLOAT_EQ(min->size.x, 900);
        EXPECT_FLOAT_EQ(min->size.y, 600);
    }
    {
        SCOPED_TRACE("1024 x 600 at the origin: shrunk and centred on the monitor");
        const auto cmds =
            first_frame({.size = {1180, 760}, .position = tk::Vec2{0, 0}, .monitor = {1024, 600}});
        // The three are the minimum size, the inner size and the outer position. The count rules
        // out a command sent twice.
        ASSERT_EQ(cmds.size(), 3u);
        EXPECT_FLOAT_EQ(find<vc::SetMinInnerSize>(cmds)->size.y, 576);
        const auto size = find<vc::SetInnerSize>(cmds);
        ASSERT_TRUE(size);
        EXPECT_FLOAT_EQ(size->size.x, 901);
        EXPECT_FLOAT_EQ(size->size.y, 576);
        const auto pos = find<vc::SetOuterPosition>(cmds);
        ASSERT_TRUE(pos);
        // Centred on the monitor: (1024 - 901) / 2 = 61.5 and (600 - 576) / 2 = 12. Keeping the
        // window's own centre would give 139.5 and 92 instead, so the two rules cannot be
        // confused.
        EXPECT_FLOAT_EQ(pos->position.x, 61.5f);
        EXPECT_FLOAT_EQ(pos->position.y, 12);
    }
    {
        SCOPED_TRACE("elsewhere on the monitor: the window keeps its centre");
        const auto cmds = first_frame(
            {.size = {1180, 760}, .position = tk::Vec2{100, 40}, .monitor = {1024, 600}});
        const auto pos = find<vc::SetOuterPosition>(cmds);
        ASSERT_TRUE(pos);
        // Half of the lost size is added to the old corner, which leaves the centre in place: 100
        // + 139.5 = 239.5 and 40 + 92 = 132.
        EXPECT_FLOAT_EQ(pos->position.x, 100 + (1180 - 901) * 0.5f);
        EXPECT_FLOAT_EQ(pos->position.y, 40 + (760 - 576) * 0.5f);
    }
    {
        SCOPED_TRACE("no outer position: resized, not moved");
        // The position is left at nullopt. Without it there is no corner to compute a new one
        // from.
        const auto cmds = first_frame({.size = {1180, 760}, .monitor = {1024, 600}});
        EXPECT_TRUE(find<vc::SetInnerSize>(cmds));
        EXPECT_FALSE(find<vc::SetOuterPosition>(cmds));
    }
}

TEST(LaunchSize, LaterLaunchesAndMaximisedWindowsKeepTheirSize) {
    {
        SCOPED_TRACE("a restored 1000 x 700 window on a second launch");
        // The window is smaller than the launch size but fits the monitor. It must not be brought
        // back to 1180 x 760, since the user may have chosen its size.
        const auto cmds =
            first_frame({.size = {1000, 700}, .position = tk::Vec2{0, 0}, .applied_before = true});
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_TRUE(find<vc::SetMinInnerSize>(cmds));
    }
    {
        SCOPED_TRACE("a second launch with a window larger than the monitor is still shrunk");
        const auto cmds = first_frame({.size = {1180, 760},
                                       .position = tk::Vec2{0, 0},
                                       .monitor = {1024, 600},
                                       .applied_before = true});
        EXPECT_TRUE(find<vc::SetInnerSize>(cmds));
    }
    {
        SCOPED_TRACE("maximised: the minimum only");
        // The same window and monitor without the maximised flag would be shrunk, so the flag
        // alone holds the size command back.
        const auto cmds = first_frame({.size = {1180, 760},
                                       .position = tk::Vec2{0, 0},
                                       .monitor = {1024, 600},
                                       .maximized = true});
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_TRUE(find<vc::SetMinInnerSize>(cmds));
    }
}

TEST(LaunchSize, ActsOncePerRunInTheFirstPassesOnly) {
    tk::test::Harness h;
    h.viewport.screen_rect = {{0, 0}, {1180, 760}};
    h.viewport.monitor_size = tk::Vec2{1024, 600};
    h.viewport.outer_position = tk::Vec2{0, 0};
    const auto build = [](tk::Ui& ui) { apply_launch_size(kAppLaunch, ui.ctx()); };
    EXPECT_EQ(h.frame({}, build).platform.commands.size(), 3u);
    // The viewport still reports 1180 x 760 on a small monitor, because nobody carried out the
    // commands. The silence therefore comes from the remembered run and not from a window that now
    // fits.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(h.frame({}, build).platform.commands.empty()) << "frame " << i + 2;
}

// The first frame's first pass is often discarded (its glyphs are baked meanwhile), and its window
// commands with it: the kept pass sends them, as a first launch and as a later one.
TEST(LaunchSize, AFirstPassDiscardedLosesNothing) {
    // Both launches are tried because the persisted flag could be written in the discarded pass,
    // and the kept pass must not mistake that for an earlier run.
    for (const bool applied_before : {false, true}) {
        SCOPED_TRACE(applied_before ? "a later launch" : "the first launch");
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        h.viewport.monitor_size = tk::Vec2{1024, 600};
        h.viewport.outer_position = tk::Vec2{0, 0};
        if (applied_before)
            h.ctx.memory().insert_persisted<bool>(tk::Id::of(kLaunchSizeId), true);
        const auto out = h.frame({}, [](tk::Ui& ui) {
            apply_launch_size(kAppLaunch, ui.ctx());
            // The discard is requested for pass 0 alone, so the second pass is kept. It comes
            // after apply_launch_size, so that call has already run once when its output is thrown
            // away.
            if (ui.ctx().passes().pass_index() == 0)
                ui.ctx().passes().request_discard("glyphs not yet baked");
        });
        EXPECT_EQ(out.passes, 2);
        const auto min = find<vc::SetMinInnerSize>(out.platform.commands);
        ASSERT_TRUE(min) << "no minimum size reached the shell";
        EXPECT_FLOAT_EQ(min->size.x, 900);
        EXPECT_FLOAT_EQ(min->size.y, 576);
        // Larger than the monitor: shrunk on either launch.
        EXPECT_TRUE(find<vc::SetInnerSize>(out.platform.commands));
        // Once a kept pass has sent the commands, the following frame must send none.
        const auto next = h.frame({}, [](tk::Ui& ui) { apply_launch_size(kAppLaunch, ui.ctx()); });
        EXPECT_TRUE(next.platform.commands.empty());
    }
}

// The zoom after `frames` frames of a window of `size` points at zoom 1, with the zoom the frames
// ask for applied as the shell applies it.
float zoom_after(tk::Vec2 size, float user_zoom, int frames = 6) {
    tk::test::Harness h;
    // The viewport starts at the user's zoom, which is also the upper limit for what the fit may
    // ask for.
    h.viewport.zoom = user_zoom;
    int zoom_commands = 0;
    for (int i = 0; i < frames; ++i) {
        // The screen rect is in points at the current zoom, so it has to be worked out again for
        // each frame: 870 wide at zoom 1.2 is 725 points. A fixed rect would hide a fit that
        // chases its own result.
        h.viewport.screen_rect = {{0, 0}, {size.x / h.viewport.zoom, size.y / h.viewport.zoom}};
        const auto out =
            h.frame({}, [](tk::Ui& ui) { fit_content_zoom(ui.ctx(), 870.0f, 520.0f); });
        if (const auto z = find<vc::SetZoom>(out.platform.commands)) {
            h.viewport.zoom = z->zoom;
            ++zoom_commands;
        }
    }
    // A second command would mean that the new zoom changed the measured size enough to ask for
    // yet another zoom.
    EXPECT_LE(zoom_commands, 1) << "the zoom settles at once";
    return h.viewport.zoom;
}

TEST(ContentZoom, FitsTheDesignNeverAboveTheUsersZoom) {
    struct Case {
        const char* what;
        tk::Vec2 size;  // points at zoom 1
        float user_zoom;
        float want;
    };
    // The design is 870 x 520 and the tighter side decides. For 700 x 500 that is 700 / 870 =
    // 0.8046, taken down to the step 0.800. For 300 x 200 it is 0.345, which is raised to 0.5.
    const Case cases[] = {
        {"a large window stays at the user's zoom", {1180, 760}, 1.0f, 1.0f},
        {"a small window zooms out in steps of 0.005", {700, 500}, 1.0f, 0.8f},
        {"never below 0.5", {300, 200}, 1.0f, 0.5f},
        {"the user's 1.2 holds in a large window", {1600, 1000}, 1.2f, 1.2f},
        {"the user's 1.2 gives way in a small window", {870, 520}, 1.2f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(zoom_after(c.size, c.user_zoom), c.want, 1e-5f);
    }
}

TEST(ContentZoom, LeavesTheZoomAloneWhereTheWindowIsNotToBeTrusted) {
    const auto build = [](tk::Ui& ui) { fit_content_zoom(ui.ctx(), 870.0f, 520.0f); };
    {
        SCOPED_TRACE("the first two passes ask for another frame and change nothing");
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {700, 500}};
        const auto first = h.frame({}, build);
        EXPECT_FALSE(find<vc::SetZoom>(first.platform.commands));
        // The repaint request brings the next frame without any input. Otherwise an idle window
        // would stay unfitted until the user did something.
        EXPECT_TRUE(first.repaint_after_s.has_value());
    }
    const tk::Rect tiny{{0, 0}, {50, 400}};
    // A window of 700 x 500 would normally zoom to 0.8, as in the test above, so in the second row
    // the minimised flag alone is what prevents it.
    for (const auto& [what, rect, minimized] :
         {std::tuple{"narrower than 64 points", tiny, false},
          std::tuple{"minimised", tk::Rect{{0, 0}, {700, 500}}, true}}) {
        SCOPED_TRACE(what);
        tk::test::Harness h;
        h.viewport.screen_rect = rect;
        h.viewport.minimized = minimized;
        // Four frames reach past the two opening passes in which no zoom is set anyway.
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(find<vc::SetZoom>(h.frame({}, build).platform.commands));
    }
}

}  // namespace
}  // namespace dizirev::kit
