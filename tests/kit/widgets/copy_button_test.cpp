// The copy button: a copy that reached the clipboard shows the copied state for 1.8 s with a
// flash that a second copy restarts; where the shell has no clipboard nothing is claimed.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/fonts/kit_text.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/small_widgets.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// The copied state is kept under this id, so the tests can ask copy_feedback_start for the moment
// of the copy with the same id.
const tk::Id kId = tk::Id::of("diagnostics-copy");
constexpr CopyLabels kLabels{.copy = "Copy", .copied = "Copied"};

// Draws the button and keeps what the last frame gave. The count of copies runs on across frames,
// while the answer and the recorded shapes are replaced each time.
struct CopyScene {
    bool answered = false;
    int copies = 0;
    tk::RecordingSink sink;

    void draw(tk::Ui& ui) {
        // Cleared on each draw, so ring() cannot find a flash left over from an earlier frame.
        sink.shapes.clear();
        tk::Ui area(ui.ctx(), sink, ui.max_rect(), ui.id("copy"));
        area.horizontal([&](tk::Ui& row) {
            answered = copy_button(row, kId, kLabels, "Dizirev 0.1.1, ALSA default");
        });
        copies += answered ? 1 : 0;
    }
    // The flash ring: a 1.5-point path in `success`.
    [[nodiscard]] std::optional<tk::Color32> ring(const ThemePalette& p) const {
        // The flash's alpha is not assumed: the success colour is premultiplied with the alpha
        // found on the path and then compared, so the ring is recognised at any stage of fading
        // until it reaches zero.
        for (const auto& s : sink.shapes)
            if (const auto* path = std::get_if<tk::shape::Path>(&s.shape))
                if (path->stroke.width == 1.5f && path->stroke.color.a > 0 &&
                    path->stroke.color ==
                        premultiply(p.success.r, p.success.g, p.success.b, path->stroke.color.a))
                    return path->stroke.color;
        return std::nullopt;
    }
};

// Clicks the button found by its label; returns that frame's output.
tk::FullOutput click(tk::test::Harness& h, CopyScene& s, std::string_view label) {
    // ASSERT macros need a function that returns void, so a missing button is reported with EXPECT
    // and the click goes to the origin instead of through a null pointer.
    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Button, label);
    EXPECT_NE(n, nullptr) << label;
    const tk::Vec2 c = n != nullptr ? n->rect.center() : tk::Vec2{};
    const auto scene = [&](tk::Ui& ui) { s.draw(ui); };
    h.frame({tk::test::move_to(c), tk::test::press(c)}, scene);
    return h.frame({tk::test::release(c)}, scene);
}

TEST(CopyButton, CopiedFor1Point8SecondsAndASecondCopyRestartsTheFlash) {
    tk::test::Harness h;
    register_fonts(h.ctx);
    apply_theme(ThemePalette::dark_palette(), h.ctx, false);
    // Has to be set before the click, since the button claims a copy only where a clipboard
    // exists.
    h.ctx.set_clipboard_available(true);
    CopyScene s;
    const auto scene = [&](tk::Ui& ui) { s.draw(ui); };
    h.settle(scene);
    ASSERT_NE(h.ctx.a11y().find(tk::Role::Button, "Copy"), nullptr);
    EXPECT_FALSE(s.ring(ThemePalette::dark_palette()));

    const tk::FullOutput out = click(h, s, "Copy");
    EXPECT_EQ(out.platform.copied_text, "Dizirev 0.1.1, ALSA default");
    EXPECT_EQ(s.copies, 1);
    const double first = *copy_feedback_start(h.ctx, kId);
    // One more frame, so that the label and the ring are read after the copy was recorded.
    h.frame({}, scene);
    const tk::A11yNode* copied = h.ctx.a11y().find(tk::Role::Button, "Copied");
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->selected);
    EXPECT_TRUE(s.ring(ThemePalette::dark_palette()));

    // Past the flash, still copied; a second copy restarts the flash and the 1.8 s.
    h.clock->advance(1.0);
    h.frame({}, scene);
    EXPECT_FALSE(s.ring(ThemePalette::dark_palette()));
    // The button now goes by its other label, so it must be looked up as "Copied".
    click(h, s, "Copied");
    EXPECT_EQ(s.copies, 2);
    const double second = *copy_feedback_start(h.ctx, kId);
    EXPECT_GT(second, first + 1.0);
    h.frame({}, scene);
    EXPECT_TRUE(s.ring(ThemePalette::dark_palette()));

    struct Step {
        double since_second_s;
        const char* label;
    };
    for (const Step step : {Step{1.7, "Copied"}, Step{1.85, "Copy"}}) {
        SCOPED_TRACE(step.since_second_s);
        // The frame itself moves the clock on by 1/60 s, so the clock is set that much early. 1.7
        // s is still inside the 1.8 s and 1.85 s is past it; counted from the first copy, both
        // would be too late.
        h.clock->set(second + step.since_second_s - 1.0 / 60.0);
        h.frame({}, scene);
        EXPECT_NE(h.ctx.a11y().find(tk::Role::Button, step.label), nullptr);
    }
    EXPECT_EQ(s.copies, 2);
}

// The click itself works as usual, but no text goes out, no start time is stored, and so neither
// the label nor the ring changes.
TEST(CopyButton, WithoutAClipboardNothingIsClaimed) {
    tk::test::Harness h;
    register_fonts(h.ctx);
    apply_theme(ThemePalette::dark_palette(), h.ctx, false);
    ASSERT_FALSE(h.ctx.clipboard_available());
    CopyScene s;
    const auto scene = [&](tk::Ui& ui) { s.draw(ui); };
    h.settle(scene);
    const tk::FullOutput out = click(h, s, "Copy");
    EXPECT_EQ(out.platform.copied_text, "");
    EXPECT_EQ(s.copies, 0);
    EXPECT_FALSE(copy_feedback_start(h.ctx, kId).has_value());
    // Gives a wrongly recorded copy a frame in which its label would show.
    h.frame({}, scene);
    const tk::A11yNode* rest = h.ctx.a11y().find(tk::Role::Button, "Copy");
    ASSERT_NE(rest, nullptr);
    EXPECT_FALSE(rest->selected);
    EXPECT_EQ(h.ctx.a11y().find(tk::Role::Button, "Copied"), nullptr);
    EXPECT_FALSE(s.ring(ThemePalette::dark_palette()));
}

}  // namespace
}  // namespace dizirev::kit
