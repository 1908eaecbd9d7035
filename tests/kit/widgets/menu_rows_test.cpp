// Menu rows through the recording painter: their widths, highlight, label and icon colours, the
// disabled form, the check mark, the label row's height, and the menu style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/menus/menu_nav.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Reduced motion matters because the tests compare colours for exact equality. A hover fade still
// under way would give a blend that matches no palette entry.
ThemePalette still_palette(bool dark) {
    ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
    p.reduced_motion = true;  // hover amounts land at once
    return p;
}

// Keeps the drawing order, so the front entry is the fill painted first, beneath the others. The
// pointers lead into sink.shapes and dangle once the next draw() clears it.
std::vector<const tk::shape::ConvexFill*> fills(const tk::RecordingSink& sink) {
    std::vector<const tk::shape::ConvexFill*> out;
    for (const auto& s : sink.shapes)
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
            out.push_back(f);
    return out;
}

// Matches the whole string of a text shape and returns the first hit, or nullptr if no shape
// carries exactly that text. The result has the same short life as those of fills().
const tk::shape::Text* text_shape(const tk::RecordingSink& sink, std::string_view text) {
    for (const auto& s : sink.shapes)
        if (const auto* t = std::get_if<tk::shape::Text>(&s.shape); t && t->text == text)
            return t;
    return nullptr;
}

// One row drawn into a recording sink at the top-left of the harness window, `frames` times.
struct RowFixture : ::testing::Test {
    // One harness serves all the frames of a test, so the pointer position and a held press carry
    // over from one draw() to the next.
    tk::test::Harness h;
    tk::RecordingSink sink;
    // Set by the callbacks the tests pass in, not by draw() itself. It holds the response of the
    // latest row assigned to it.
    tk::Response last;

    void draw(const ThemePalette& palette, const std::function<void(tk::Ui&)>& rows,
              std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            // Cleared inside the callback because the toolkit may run it more than once per frame.
            // The sink then holds the shapes of the final pass alone.
            sink.shapes.clear();
            // Shares the harness context, so input and accessibility work as usual, while the
            // shapes go to the sink. The 232-point width is what a row can stretch to, and the id
            // is the same in each frame.
            tk::Ui rec(ui.ctx(), sink, tk::Rect{{0, 0}, {232, 300}}, ui.id("rows"));
            rows(rec);
        });
    }
};

TEST_F(RowFixture, WidthIsLabelAndShortcutPlus64AtLeast200) {
    const ThemePalette p = still_palette(true);
    float label_w = 0;
    float shortcut_w = 0;
    float short_w = 0;
    float long_w = 0;
    const tk::KeyboardShortcut save{{.ctrl = true, .command = true}, tk::Key::S};
    // Each pass overwrites the measurements, so the assertions see those of the last frame.
    for (int i = 0; i < 4; ++i)
        draw(p, [&](tk::Ui& ui) {
            MenuRowSpec s = MenuRowSpec::named("Save");
            short_w = menu_row_width(ui, s);
            last = menu_row(ui, s);
            MenuRowSpec l = MenuRowSpec::named("Save a copy of the project under a new name");
            l.shortcut = save;
            long_w = menu_row_width(ui, l);
            // The label is measured at 13 points and the shortcut at 12. Other sizes here would
            // break the exact sum checked below.
            label_w = text_width(ui.ctx(), l.label, {.size_pt = 13});
            shortcut_w = text_width(ui.ctx(), format_shortcut(ui.ctx(), save), {.size_pt = 12});
        });
    EXPECT_FLOAT_EQ(short_w, 200.0f);
    EXPECT_FLOAT_EQ(long_w, label_w + shortcut_w + 64.0f);
    EXPECT_GT(long_w, 200.0f);
    // A row is as wide as the space it is drawn in when that is wider than the row.
    EXPECT_FLOAT_EQ(last.rect.width(), 232.0f);
    EXPECT_FLOAT_EQ(last.rect.height(), 28.0f);
}

TEST_F(RowFixture, HoverHighlightAttentionAmberAndLabelColours) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const ThemePalette p = still_palette(dark);
        struct Case {
            const char* label;
            bool attention, destructive;
            tk::Color32 highlight, text;
        };
        const tk::Color32 orange =
            dark ? tk::Color32::from_rgb(251, 146, 60) : tk::Color32::from_rgb(194, 65, 12);
        // Attention changes both the highlight and the text colour. Destructive changes the text
        // alone and keeps the usual accent highlight.
        const Case cases[] = {
            {"Plain", false, false, p.accent_tint, p.text},
            {"Update ready", true, false, premultiply(245, 158, 11, 34), orange},
            {"Delete preset", false, true, p.accent_tint, p.danger},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            MenuRowSpec s = MenuRowSpec::named(c.label);
            s.attention = c.attention;
            s.destructive = c.destructive;
            const auto rows = [&](tk::Ui& ui) { last = menu_row(ui, s); };
            // The first draw yields the rectangle to aim at, the second moves the pointer to its
            // centre, and the third records the row with the pointer resting there.
            draw(p, rows);
            draw(p, rows, {tk::test::move_to(last.rect.center())});
            draw(p, rows);
            const auto f = fills(sink);
            ASSERT_FALSE(f.empty()) << "a hovered row is highlighted";
            // The highlight has to be the first fill, or it would cover what was painted before
            // it.
            EXPECT_EQ(f.front()->fill, c.highlight);
            const tk::shape::Text* t = text_shape(sink, c.label);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->color, c.text);
            // The label starts at 30 even without an icon. The icon cell used in the check mark
            // test spans 7 to 23, which leaves a gap of 7.
            EXPECT_FLOAT_EQ(t->pos.x, last.rect.min.x + 30.0f);
            draw(p, rows, {tk::test::move_to({500, 280})});  // away for the next case
        }
    }
}

TEST_F(RowFixture, DisabledRowIsMutedTakesNoClickAndLeavesTheNextRowEnabled) {
    const ThemePalette p = still_palette(true);
    int clicks = 0;
    tk::Response next;
    const auto rows = [&](tk::Ui& ui) {
        last = menu_row(ui, MenuRowSpec::named("Undo", false));
        // Counted inside the callback, since a click reported in one frame would be lost when the
        // next draw replaces the response.
        clicks += last.clicked() ? 1 : 0;
        next = menu_row(ui, MenuRowSpec::named("Redo"));
    };
    draw(p, rows);
    const tk::Vec2 at = last.rect.center();
    // Press and release come in separate frames at the same point, a full click that an enabled
    // row would report.
    draw(p, rows, {tk::test::move_to(at), tk::test::press(at)});
    draw(p, rows, {tk::test::release(at)});
    draw(p, rows);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(last.enabled);
    // Guards against the disabled state leaking from the first row into the Ui that both rows
    // share.
    EXPECT_TRUE(next.enabled);
    const tk::shape::Text* t = text_shape(sink, "Undo");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, p.muted.gamma_multiply(0.5f));
    // No highlight under the pointer: the only fills are the icons' (none here).
    for (const auto* f : fills(sink))
        EXPECT_NE(f->fill, p.accent_tint);
    const tk::A11yNode* redo = h.ctx.a11y().find(tk::Role::Button, "Redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(redo->enabled);
}

TEST_F(RowFixture, ACheckedRowShowsTheCheckMarkEvenWithAnIconOfItsOwn) {
    const ThemePalette p = still_palette(true);
    MenuEntry e("Loudness match");
    e.icon = Icon{101};
    e.checked = true;
    draw(p, [&](tk::Ui& ui) { last = show_menu_item(e, ui); });
    const std::size_t drawn = sink.shapes.size();
    // The same row unchecked and the bare check mark, for comparison.
    tk::RecordingSink mark;
    // Must equal the row's own icon cell, because the path points are compared exactly. For a
    // 28-point row at the origin it runs from (7, 6) to (23, 22).
    const tk::Rect cell =
        tk::Rect::from_min_size({last.rect.min.x + 7, last.rect.center().y - 8}, {16, 16});
    paint_icon(kCheckMarkIcon, tk::Painter(mark, tk::Rect{{0, 0}, {400, 300}}), cell,
               p.accent_text);
    ASSERT_FALSE(mark.shapes.empty());
    ASSERT_GE(drawn, mark.shapes.size());
    // Null if the mark's first shape is not a path. The loop then finds nothing and the test fails
    // instead of dereferencing it.
    const auto* want = std::get_if<tk::shape::Path>(&mark.shapes.front().shape);
    bool found = false;
    for (const auto& s : sink.shapes)
        if (const auto* path = std::get_if<tk::shape::Path>(&s.shape); path && want)
            found = found || (path->points == want->points && path->stroke.color == p.accent_text);
    EXPECT_TRUE(found) << "the check mark in accent_text";
    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Button, "Loudness match");
    ASSERT_NE(n, nullptr);
    // The checked state reaches the accessibility tree as "selected".
    EXPECT_TRUE(n->selected);
}

TEST_F(RowFixture, LabelRowGrowsWithWrappedTextAndIsNeverLowerThan24WithAnIcon) {
    const ThemePalette p = still_palette(true);
    float one_line = 0;
    float wrapped = 0;
    float with_icon = 0;
    float detail = 0;
    const std::string long_label =
        "Speakers on the second output of the studio interface, the long name of the driver";
    draw(p, [&](tk::Ui& ui) {
        one_line = menu_label_row_height(ui, kNoIcon, "Deutsch", 200, std::nullopt);
        wrapped = menu_label_row_height(ui, kNoIcon, long_label, 200, std::nullopt);
        with_icon = menu_label_row_height(ui, Icon{121}, "A", 200, std::nullopt);
        detail = menu_label_row_height(ui, kNoIcon, "Deutsch", 200, "German");
        const tk::Response r =
            menu_label_row(ui, {p.text, p.muted, p.muted}, kNoIcon, long_label, 200, std::nullopt);
        // The height measured beforehand must agree with what the drawn row really takes.
        EXPECT_FLOAT_EQ(r.rect.height(), wrapped);
    });
    // The 1-point allowance absorbs rounding: with a 20-point line, 59 would pass.
    EXPECT_GE(wrapped, one_line * 3.0f - 1.0f) << "three lines or more";
    EXPECT_FLOAT_EQ(with_icon, std::max(24.0f, one_line));
    EXPECT_GT(detail, one_line + 2.0f);
}

TEST(MenuStyle, WritesTheMenusLook) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        // Starts from the toolkit's defaults for the same mode, with no harness or frame needed.
        tk::Style s = tk::Style::defaults(dark);
        apply_menu_style(s, p);
        EXPECT_FLOAT_EQ(s.item_spacing.y, 2.0f);
        EXPECT_EQ(s.button_padding, (tk::Vec2{8, 4}));
        EXPECT_FLOAT_EQ(s.interact_height, 28.0f);
        EXPECT_FLOAT_EQ(s.menu_margin, 6.0f);
        EXPECT_EQ(s.menu_radius, tk::CornerRadii::same(6));
        EXPECT_EQ(s.window_fill, p.raised);
        EXPECT_EQ(s.window_stroke.color, p.border);
        EXPECT_EQ(s.hovered.weak_bg_fill, p.accent_tint);
        // A resting item has no fill of its own, so the accent tint appears on hover.
        EXPECT_EQ(s.inactive.weak_bg_fill, tk::Color32::transparent());
        EXPECT_FLOAT_EQ(s.hovered.corner_radius, 3.0f);
        EXPECT_EQ(s.popup_shadow.color.a, dark ? 168 : 36);
        EXPECT_FLOAT_EQ(s.popup_shadow.blur, dark ? 44.0f : 36.0f);
        EXPECT_FLOAT_EQ(s.popup_shadow.offset.y, dark ? 18.0f : 14.0f);
        EXPECT_FLOAT_EQ(s.inactive.bg_stroke.width, 0.0f);
    }
}

}  // namespace
}  // namespace dizirev::kit
