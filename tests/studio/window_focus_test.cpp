// The keyboard focus of the studio widgets shows only while the window has the input focus: a
// control that keeps the toolkit's focus in a window in the background draws no focus ring, no
// focus underline and no hot look, and draws them again once the window is focused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/analysis/action.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/ring_button.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

// A scene that lays out one focusable widget into a recording sink; `look` says whether the
// recorded shapes show the widget's focus.
struct FocusCase {
    const char* name;
    std::function<tk::Response(tk::Ui&)> scene;
    std::function<bool(const tk::RecordingSink&, const tk::Response&)> look;
};

// A stroke of this width: the focus ring (2) and the card's underline (2) are the only ones.
bool has_path(const tk::RecordingSink& sink, float width) {
    for (const auto& s : sink.shapes)
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
            if (p->stroke.width == width)
                return true;
    return false;
}

bool has_fill(const tk::RecordingSink& sink, tk::Color32 colour) {
    for (const auto& s : sink.shapes)
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
            if (f->fill == colour)
                return true;
    return false;
}

TEST(WindowFocus, FocusShowsOnlyWhileTheWindowHasIt) {
    const ActionRow row{.action_label = "Favorite",
                        .action_icon = 218,
                        .action_state = 0,
                        .salt = 3,
                        .title = "Warm bus"};
    const ActionCard card{.title = "Assist", .levels = std::vector<float>(24, -20.0f)};
    const std::vector<FocusCase> cases{
        {"focus indicator",
         [](tk::Ui& ui) {
             const tk::Rect r = ui.allocate({60, 40});
             const tk::Response resp = ui.interact(ui.id("knob"), r, tk::Sense::ClickFocusable);
             paint_focus_indicator(ui.ctx(), ui.painter(), r, resp, hex(0x40a0ff));
             return resp;
         },
         [](const tk::RecordingSink& sink, const tk::Response&) { return has_path(sink, 2.0f); }},
        {"action card underline",
         [&card](tk::Ui& ui) {
             return action_card(ui, card,
                                resolve_label_font(ui.ctx(), "barlow", card.title, 23, false), 86);
         },
         [](const tk::RecordingSink& sink, const tk::Response&) { return has_path(sink, 2.0f); }},
        {"ring button",
         [](tk::Ui& ui) {
             const tk::Rect r = ui.allocate({28, 28});
             const tk::Response resp = ui.interact(ui.id("ab"), r, tk::Sense::ClickFocusable);
             paint_ring_button(ui, r, "A", hex(0x45FFEB), false, 0.5f, resp);
             return resp;
         },
         [](const tk::RecordingSink& sink, const tk::Response&) {
             return has_fill(sink, scaled(hex(0xFFFCDD), 0.33f));  // the hot gloss
         }},
        {"action row", [&row](tk::Ui& ui) { return action_row(row, ui).row; },
         [](const tk::RecordingSink& sink, const tk::Response&) {
             return has_fill(sink, kit::ThemePalette::dark_palette().subtle);  // the hot ground
         }},
    };
    for (const FocusCase& k : cases) {
        SCOPED_TRACE(k.name);
        tk::test::Harness h;
        kit::register_fonts(h.ctx);
        tk::RecordingSink sink;
        tk::Response last;
        const auto scene = [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
            sink.shapes.clear();
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            last = k.scene(recorded);
        };
        h.settle(scene);
        // The window loses the input focus, then Tab gives the widget the toolkit's focus.
        h.frame({tk::event::WindowFocus{false}}, scene);
        h.frame({tk::test::key(tk::Key::Tab)}, scene);
        h.frame({tk::test::key(tk::Key::Tab, false)}, scene);
        ASSERT_TRUE(last.has_focus);
        EXPECT_FALSE(k.look(sink, last));
        h.frame({tk::event::WindowFocus{true}}, scene);
        ASSERT_TRUE(last.has_focus);
        EXPECT_TRUE(k.look(sink, last));
    }
}

}  // namespace
}  // namespace dizirev::studio
