// The client-side window pieces: window button placement, labels and commands, the hairline,
// resizing from the edges, and the kit's report hook.
#include "kit/chrome/window_shell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/memory/kit_memory.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Rect;
using tk::Vec2;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

// Two languages are read so that a lookup ignoring its argument would fail. The German close label
// also holds a character outside ASCII.
TEST(WindowControlLabels, ComeFromTheCatalogue) {
    const WindowControlLabels en = window_control_labels(Language::En);
    EXPECT_EQ(en.close, "Close");
    EXPECT_EQ(en.minimize, "Minimize");
    EXPECT_EQ(en.maximize, "Maximize");
    EXPECT_EQ(en.restore, "Restore");
    const WindowControlLabels de = window_control_labels(Language::De);
    EXPECT_EQ(de.restore, "Wiederherstellen");
    EXPECT_EQ(de.close, "Schließen");
}

// Ties each chrome colour to the style entry it is taken from, so a change of style carries
// through to the window buttons.
TEST(WindowChromeColors, FollowTheContextStyle) {
    tk::test::Harness h;
    const tk::Style& s = *h.ctx.style();
    const WindowChromeColors c = window_chrome_colors(h.ctx);
    EXPECT_EQ(c.fill, s.panel_fill);
    EXPECT_EQ(c.text, s.text_color());
    EXPECT_EQ(c.weak_text, s.weak_text_color());
    EXPECT_EQ(c.outline, s.noninteractive.bg_stroke.color);
    EXPECT_EQ(c.accent, s.selection_fill);
}

// The three buttons drawn in a child scope whose top-left is `origin`.
struct ControlsScene {
    // One harness serves all frames of a scene, because hover, press and tooltip timing build up
    // from frame to frame.
    tk::test::Harness h;
    Vec2 origin{200, 10};
    bool maximized = false;
    // Stays true once any frame has reported a close, so a test can read it after the whole click.
    bool closed = false;
    // The buttons of the latest frame only, in the order of the accessibility tree.
    std::vector<tk::A11yNode> buttons;

    tk::FullOutput frame(std::vector<tk::Event> events) {
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            tk::Ui bar = ui.child(Rect{origin, {origin.x + 100, origin.y + 26}},
                                  tk::Layout{tk::Direction::LeftToRight});
            // The call stands on the left of the `||` on purpose: with `closed` first,
            // short-circuiting would stop drawing the buttons after a close.
            closed = window_controls(bar, window_chrome_colors(ui.ctx()), maximized, true,
                                     window_control_labels(Language::En)) ||
                     closed;
            // Cleared before collecting so the list never grows over frames, and filled after the
            // controls are drawn, when their nodes are in the tree.
            buttons.clear();
            for (const tk::A11yNode& n : ui.a11y().nodes())
                if (n.role == tk::Role::Button)
                    buttons.push_back(n);
        });
    }
    // Move, press and release each get a frame of their own. The output returned is that of the
    // release, the frame in which the tests look for the command.
    tk::FullOutput click(Vec2 at) {
        frame({move_to(at)});
        frame({press(at)});
        return frame({release(at)});
    }
};

TEST(WindowControls, ButtonsAndStoredRectangle) {
    ControlsScene s;
    s.frame({});
    ASSERT_EQ(s.buttons.size(), 3u);
    const char* labels[] = {"Minimize", "Maximize", "Close"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.buttons[i].label, labels[i]);
        const Rect r = s.buttons[i].rect;
        EXPECT_FLOAT_EQ(r.width(), 20.0f);
        EXPECT_FLOAT_EQ(r.height(), 26.0f);
        // The centres are 206.5, 227.5 and 248.5. With a pitch of 21 and a width of 20, one point
        // stays free between neighbours: the first button ends at 216.5 and the second begins at
        // 217.5.
        EXPECT_FLOAT_EQ(r.center().x, 200.0f + 6.5f + 21.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(r.center().y, 23.0f);
    }
    // The stored rectangle is the union of the three buttons, gaps included: from 206.5 − 10 =
    // 196.5 to 248.5 + 10 = 258.5 across, and the full 26 points of the bar in height.
    const auto stored = window_controls_rect(s.h.ctx);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->layer, tk::kRootLayerId.value());
    EXPECT_FLOAT_EQ(stored->rect.min.x, 200.0f - 3.5f);
    EXPECT_FLOAT_EQ(stored->rect.max.x, 200.0f + 58.5f);
    EXPECT_FLOAT_EQ(stored->rect.min.y, 10.0f);
    EXPECT_FLOAT_EQ(stored->rect.max.y, 36.0f);
}

TEST(WindowControls, ClicksGiveTheShellItsCommands) {
    using Command = tk::ViewportCommand;
    struct Case {
        const char* name;
        bool maximized;
        int button;  // 0 minimise, 1 maximise or restore, 2 close
        std::string middle_label;
        // Empty for close, which is reported through the return value of window_controls and must
        // send no viewport command.
        std::optional<Command> command;
        bool closes;
    };
    const Case cases[] = {
        {"minimise", false, 0, "Maximize", tk::viewport_command::Minimize{}, false},
        {"maximise", false, 1, "Maximize", tk::viewport_command::Maximize{true}, false},
        {"restore", true, 1, "Restore", tk::viewport_command::Maximize{false}, false},
        {"close", false, 2, "Maximize", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsScene s;
        s.maximized = c.maximized;
        // A first frame without input is needed to learn the labels and the rectangles that the
        // click aims at.
        s.frame({});
        ASSERT_EQ(s.buttons.size(), 3u);
        EXPECT_EQ(s.buttons[1].label, c.middle_label);
        const tk::FullOutput out =
            s.click(s.buttons[static_cast<std::size_t>(c.button)].rect.center());
        EXPECT_EQ(s.closed, c.closes);
        if (!c.command) {
            EXPECT_TRUE(out.platform.commands.empty());
            continue;
        }
        ASSERT_EQ(out.platform.commands.size(), 1u);
        const Command& got = out.platform.commands[0];
        // The index says which kind of command it is. Once it matches, the std::get below is sure
        // to find a Maximize in the expected value, and only that kind has a flag left to compare:
        // true to maximise, false to restore.
        ASSERT_EQ(got.index(), c.command->index());
        if (const auto* m = std::get_if<tk::viewport_command::Maximize>(&got)) {
            EXPECT_EQ(m->maximized, std::get<tk::viewport_command::Maximize>(*c.command).maximized);
        }
    }
}

TEST(WindowControls, LabelShowsAsHoverTextAfterTheDelay) {
    ControlsScene s;
    // The centre of the third button: 200 + 6.5 + 2 × 21 = 248.5 across and 10 + 13 = 23 down.
    const Vec2 on_close{200.0f + 6.5f + 42.0f, 23.0f};
    s.frame({move_to(on_close)});
    // The role is checked as well as the text, because the close button itself carries the label
    // "Close" and would otherwise count as a tooltip from the first frame.
    const auto tooltip_shown = [&] {
        for (const tk::A11yNode& n : s.h.ctx.a11y().nodes())
            if (n.role == tk::Role::Label && n.label == "Close")
                return true;
        return false;
    };
    EXPECT_FALSE(tooltip_shown());
    // The frames carry no events, so the pointer rests on the button while the clock runs.
    for (int i = 0; i < 60; ++i)  // one second of frames on the manual clock
        s.frame({});
    EXPECT_TRUE(tooltip_shown());
}

TEST(RootHairline, InsetOutlineUnlessMaximisedOrFullScreen) {
    const Rect content{{0, 0}, {400, 300}};
    struct Case {
        const char* name;
        bool maximized;
        bool fullscreen;
        bool drawn;
    };
    for (const Case& c : {Case{"normal", false, false, true}, Case{"maximised", true, false, false},
                          Case{"full screen", false, true, false}}) {
        SCOPED_TRACE(c.name);
        tk::RecordingSink sink;
        // Takes the window state as arguments and draws into a bare sink, so no harness or
        // viewport is needed here.
        paint_root_hairline_on(tk::Painter(sink, content), content, c.maximized, c.fullscreen);
        ASSERT_EQ(sink.shapes.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const auto* p = std::get_if<tk::shape::Path>(&sink.shapes[0].shape);
        ASSERT_NE(p, nullptr);
        // A closed path, so one shape makes the whole outline, and the count of one above covers
        // all four sides.
        EXPECT_TRUE(p->closed);
        EXPECT_EQ(p->stroke.width, 1.0f);
        EXPECT_EQ(p->stroke.color, (Color32{26, 26, 26, 26}));
        // Inside the inset rect (0.5 .. 399.5), the stroke's centre half a point further in.
        for (const Vec2 q : p->points) {
            EXPECT_GE(q.x, 0.5f);
            EXPECT_LE(q.x, 399.5f);
            EXPECT_GE(q.y, 0.5f);
            EXPECT_LE(q.y, 299.5f);
        }
    }
}

// The table pins both limits. Corners reach 12 points in from both edges and are tried first, so
// (12, 12) is north-west while (13, 5) is plain north. Edges reach less than 8 points: 7 is
// inside, 8 is not. The far sides mirror this, as with 400 − 393 = 7 for east.
TEST(EdgeResize, ZonesCornersBeforeEdges) {
    using D = tk::ResizeDirection;
    const Rect content{{0, 0}, {400, 300}};
    struct Case {
        Vec2 at;
        std::optional<D> zone;
        // The integer value of the direction. For rows without a zone, neither this nor the cursor
        // is looked at, since the loop moves on first.
        int code;
        tk::CursorIcon cursor;
    };
    const Case cases[] = {
        {{5, 5}, D::NorthWest, 6, tk::CursorIcon::ResizeNwSe},
        {{12, 12}, D::NorthWest, 6, tk::CursorIcon::ResizeNwSe},
        {{12, 288}, D::SouthWest, 7, tk::CursorIcon::ResizeNeSw},
        {{388, 12}, D::NorthEast, 4, tk::CursorIcon::ResizeNeSw},
        {{399, 299}, D::SouthEast, 5, tk::CursorIcon::ResizeNwSe},
        {{13, 5}, D::North, 0, tk::CursorIcon::ResizeVertical},
        {{200, 7}, D::North, 0, tk::CursorIcon::ResizeVertical},
        {{200, 293}, D::South, 1, tk::CursorIcon::ResizeVertical},
        {{393, 150}, D::East, 2, tk::CursorIcon::ResizeHorizontal},
        {{7, 13}, D::West, 3, tk::CursorIcon::ResizeHorizontal},
        {{8, 150}, std::nullopt, 0, tk::CursorIcon::Default},
        {{200, 8}, std::nullopt, 0, tk::CursorIcon::Default},
        {{200, 150}, std::nullopt, 0, tk::CursorIcon::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        const auto zone = edge_resize_zone(content, c.at);
        // Fatal on a mismatch, so the lines below work with the zone the row expects.
        ASSERT_EQ(zone, c.zone);
        if (!zone)
            continue;
        EXPECT_EQ(static_cast<int>(*zone), c.code);
        EXPECT_EQ(resize_cursor(*zone), c.cursor);
    }
}

// A window of 400 × 300 with the window buttons at the top right and a button at the left edge,
// with edge resizing evaluated after them.
struct ResizeScene {
    tk::test::Harness h;
    // May be switched between frames. The callback form and the plain form share the same context
    // and so the same press state.
    bool use_callback = false;
    // Gathers over all frames and is not cleared, so a resize begun twice would show up as two
    // entries.
    std::vector<tk::ResizeDirection> callbacks;

    tk::FullOutput frame(std::vector<tk::Event> events) {
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            // With the bar starting at 345, the button centres are 351.5, 372.5 and 393.5. The
            // close button thus spans 383.5 to 403.5 and covers the window's top right corner.
            tk::Ui bar =
                ui.child(Rect{{345, 0}, {400, 26}}, tk::Layout{tk::Direction::LeftToRight});
            (void)window_controls(bar, window_chrome_colors(ui.ctx()), false, true,
                                  window_control_labels(Language::En));
            // Lies against the left edge, so that part of the west resize zone is taken by an
            // ordinary widget.
            tk::Ui side = ui.child(Rect{{0, 140}, {60, 170}}, tk::Layout{});
            side.button("Side");
            if (use_callback)
                window_edge_resize(ui.ctx(),
                                   [&](tk::ResizeDirection d) { callbacks.push_back(d); });
            else
                window_edge_resize(ui.ctx());
        });
    }
};

// The resizes a frame asked the shell for.
std::vector<tk::ResizeDirection> resizes(const tk::FullOutput& out) {
    // Keeps the order and any repeats, so comparing with a list of one also proves the resize was
    // asked for just once.
    std::vector<tk::ResizeDirection> seen;
    for (const auto& c : out.platform.commands)
        if (const auto* begin = std::get_if<tk::viewport_command::BeginResize>(&c))
            seen.push_back(begin->direction);
    return seen;
}

// Follows one press through its life: hover sets the cursor, the press arms the resize, travel
// past a threshold begins it, and release clears it. The steps share one scene, so their order
// matters.
TEST(EdgeResize, CursorOnHoverAndResizeOnceTheHeldPointerTravels) {
    using D = tk::ResizeDirection;
    ResizeScene s;
    s.frame({});
    // It is 3 points from the left and 300 − 296 = 4 from the bottom, well inside the south-west
    // corner.
    const Vec2 corner{3, 296};
    tk::FullOutput hover = s.frame({move_to(corner)});
    EXPECT_EQ(hover.platform.cursor, tk::CursorIcon::ResizeNeSw);
    EXPECT_TRUE(hover.platform.commands.empty());
    // The press alone begins nothing; the resize cursor stays while it lasts, also off the zone.
    tk::FullOutput down = s.frame({press(corner)});
    EXPECT_TRUE(down.platform.commands.empty());
    tk::FullOutput within = s.frame({move_to({6, 293})});  // 4.2 points: under the threshold
    EXPECT_TRUE(within.platform.commands.empty());
    // About 31 points from the press and outside every zone. The direction and the cursor
    // therefore have to come from where the press began.
    tk::FullOutput past = s.frame({move_to({30, 280})});
    EXPECT_EQ(resizes(past), std::vector<D>{D::SouthWest});
    EXPECT_EQ(past.platform.cursor, tk::CursorIcon::ResizeNeSw);
    // From the press, not from where the pointer is now: the travel so far counts.
    ASSERT_EQ(past.platform.commands.size(), 1u);
    // The command carries the press position, so whoever carries it out can measure from there.
    const auto& begun = std::get<tk::viewport_command::BeginResize>(past.platform.commands[0]);
    ASSERT_TRUE(begun.press.has_value());
    EXPECT_EQ(begun.press->x, corner.x);
    EXPECT_EQ(begun.press->y, corner.y);
    // Once per press.
    EXPECT_TRUE(s.frame({move_to({60, 250})}).platform.commands.empty());
    // Ends this press, so that the next part starts with no button held.
    s.frame({release({60, 250})});

    // A short click, then the pointer moves on with no button held: nothing.
    s.frame({move_to(corner)});
    s.frame({press(corner)});
    s.frame({release(corner)});
    // Some 52 points from the corner, far past the threshold, so only the released button keeps a
    // resize from starting.
    EXPECT_TRUE(s.frame({move_to({40, 260})}).platform.commands.empty());
    EXPECT_TRUE(s.frame({move_to({80, 220})}).platform.commands.empty());

    // With a callback, the callback begins the resize instead of the shell.
    s.use_callback = true;
    // Two points from the right edge and below the window buttons, so it falls in the east zone.
    const Vec2 east{398, 150};
    s.frame({move_to(east)});
    s.frame({press(east)});
    tk::FullOutput with_callback = s.frame({move_to({380, 150})});
    // The callback replaces the command. Getting both would start the same resize twice.
    EXPECT_TRUE(with_callback.platform.commands.empty());
    EXPECT_EQ(s.callbacks, std::vector<D>{D::East});
}

// A frame whose first pass is discarded (its commands with it) asks again in the pass that is
// kept.
TEST(EdgeResize, AskedAgainWhenThePassThatAskedIsDiscarded) {
    ResizeScene s;
    s.frame({});
    const Vec2 corner{3, 296};
    s.frame({move_to(corner)});
    s.frame({press(corner)});
    // Runs the harness directly with its own body, because the request to discard has to come from
    // within the pass.
    const tk::FullOutput out = s.h.frame({move_to({30, 280})}, [&](tk::Ui& ui) {
        // Called in both passes, before the discard is requested. If the once-per-press mark set
        // in the first pass still counted in the second, the kept pass would ask for nothing and
        // the resize would be lost.
        window_edge_resize(ui.ctx());
        if (ui.ctx().passes().pass_index() == 0)
            ui.ctx().passes().request_discard("measured again");
    });
    // Confirms that the discard really happened; with a single pass the check below would prove
    // nothing.
    EXPECT_EQ(out.passes, 2);
    EXPECT_EQ(resizes(out), std::vector<tk::ResizeDirection>{tk::ResizeDirection::SouthWest});
}

TEST(EdgeResize, NothingOverTheButtonsAWidgetOrAMaximisedWindow) {
    struct Case {
        const char* name;
        Vec2 at;
        bool maximized;
        bool fullscreen;
    };
    // Each point lies in a resize zone by position alone: (398, 4) is north-east, (3, 150) is
    // west. (362, 3) falls in the one-point gap from 361.5 to 362.5, which shows that the whole
    // stored rectangle blocks resizing and not just each button.
    const Case cases[] = {
        {"over the close button in the corner", {398, 4}, false, false},
        {"over the minimise button at the top edge", {352, 3}, false, false},
        {"in the gap between two buttons", {362, 3}, false, false},
        {"over a button at the left edge", {3, 150}, false, false},
        {"maximised", {3, 296}, true, false},
        {"full screen", {200, 2}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeScene s;
        // Set before the first frame, so the window has this state from the start.
        s.h.viewport.maximized = c.maximized;
        s.h.viewport.fullscreen = c.fullscreen;
        s.frame({});
        const tk::FullOutput out = s.frame({move_to(c.at)});
        // A second frame without events checks that a resting pointer does not pick up a resize
        // cursor later.
        const tk::FullOutput again = s.frame({});
        for (const tk::FullOutput* o : {&out, &again}) {
            // Only the four resize cursors are ruled out, which leaves a button free to choose its
            // own.
            EXPECT_NE(o->platform.cursor, tk::CursorIcon::ResizeNwSe);
            EXPECT_NE(o->platform.cursor, tk::CursorIcon::ResizeNeSw);
            EXPECT_NE(o->platform.cursor, tk::CursorIcon::ResizeVertical);
            EXPECT_NE(o->platform.cursor, tk::CursorIcon::ResizeHorizontal);
        }
        if (c.maximized || c.fullscreen) {
            const tk::FullOutput down = s.frame({press(c.at)});
            EXPECT_TRUE(down.platform.commands.empty());
        }
    }
}

TEST(EdgeResize, NoPointerNoResize) {
    ResizeScene s;
    s.frame({});
    // The pointer has left, so there is no position to test against the zones and the cursor stays
    // at its default.
    const tk::FullOutput out = s.frame({tk::event::PointerGone{}});
    EXPECT_EQ(out.platform.cursor, tk::CursorIcon::Default);
    EXPECT_TRUE(out.platform.commands.empty());
}

TEST(KitReportHook, PassesEveryReportOnUnchanged) {
    std::vector<std::string> seen;
    // The inner hook notes both the file and the message, so a wrapper that altered either would
    // be caught.
    const tk::ReportHook wrapped = kit_report_hook([&](const tk::InvariantReport& r) {
        seen.push_back(std::string(r.where.file_name()) + ":" + std::string(r.message));
    });
    const auto here = std::source_location::current();
    wrapped({"from the kit", here});
    wrapped({"from anywhere else", here});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::string(here.file_name()) + ":from the kit");
    EXPECT_EQ(seen[1], std::string(here.file_name()) + ":from anywhere else");
}

TEST(ShellViewport, TitleOnlyAndTheHookInstalledOnce) {
    std::vector<std::string> seen;
    // The report hook is global, so the previous one is kept here and put back at the end.
    tk::ReportHook before =
        tk::set_report_hook([&](const tk::InvariantReport& r) { seen.emplace_back(r.message); });
    const NativeWindowDescription d = shell_viewport("Dizirev");
    EXPECT_EQ(d.title, "Dizirev");
    // One condition over all the optional fields: a value in any of them fails the test.
    EXPECT_FALSE(d.inner_size_pt || d.min_inner_size_pt || d.icon_png || d.app_id);
    (void)shell_viewport("Dizirev");
    // False means the hook was already in place, put there by shell_viewport.
    EXPECT_FALSE(install_kit_report_hook());
    tk::report_invariant("a broken invariant");
    // A single entry shows that the report still reaches the hook set above, and reaches it once.
    EXPECT_EQ(seen, std::vector<std::string>{"a broken invariant"});
    // Must run before the test ends, because the test's hook holds a reference to the local
    // `seen`.
    tk::set_report_hook(std::move(before));
}

TEST(TitleBarOptions, TitleFontAndColourReplacedTheRestKept) {
    const TitleBarOptions before{.title_font = {.weight = tk::FontWeight::SemiBold, .size_pt = 13},
                                 .title_color = std::nullopt};
    // The font passed in names only a family and a size. The SemiBold checked below has to survive
    // from `before`, while the size goes from 13 to 19.
    const TitleBarOptions after =
        with_title_font(before, {.family = tk::FontFamily::Monospace, .size_pt = 19},
                        tk::Color32{255, 201, 121, 255});
    EXPECT_EQ(after.title_font.family, tk::FontFamily::Monospace);
    EXPECT_EQ(after.title_font.size_pt, 19.0f);
    EXPECT_EQ(after.title_font.weight, tk::FontWeight::SemiBold);
    EXPECT_EQ(after.title_color, (tk::Color32{255, 201, 121, 255}));
}

}  // namespace
}  // namespace dizirev::kit
