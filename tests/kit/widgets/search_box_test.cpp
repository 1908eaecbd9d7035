// The search field's painted frame and keycap, read from the recording painter.
#include "kit/fields/search_box.hpp"

#include <gtest/gtest.h>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::RecordedShape;

// Holds its own copy of the shapes, because the sink they were recorded in dies with the frame.
// The helpers below return pointers into this copy, so it must outlive them.
struct Painted {
    std::vector<RecordedShape> shapes;
};

// Paints one search box into a recording sink inside a real frame (the keycap measures text).
// `before_fill` shapes are painted between the slot's reservation and its filling.
Painted paint(const ThemePalette& palette, const SearchBoxState& box, bool enabled = true,
              bool before_fill = false) {
    tk::test::Harness h;
    // Fonts have to be registered before the first frame, since the keycap measures its text while
    // painting.
    register_fonts(h.ctx);
    Painted out;
    // However often settle runs the scene, each run starts with an empty sink and overwrites
    // out.shapes, so the result is that of the last run.
    const auto scene = [&](tk::Ui& root) {
        tk::RecordingSink sink;
        // Shares the root's context, area and id but paints into the sink, which keeps the
        // recording apart from the harness's own output.
        tk::Ui ui(root.ctx(), sink, root.max_rect(), root.id());
        // paint_search_box has no argument for the enabled state and must learn it from the Ui, so
        // this comes before the call.
        ui.set_enabled(enabled);
        // The reservation fixes the depth of the frame: what is painted from here on lies above
        // it, even though the slot is filled later.
        const tk::PaintSlot slot = ui.reserve_slot();
        if (before_fill)
            ui.painter().circle_filled({5, 5}, 2, tk::Color32::from_rgb(1, 2, 3));
        paint_search_box(ui, palette, slot, box);
        out.shapes = sink.shapes;
    };
    h.settle(scene);
    return out;
}

// A box 28 points high with its left edge at 20, so a width of 280 puts the right edge at 300. The
// members not set here keep their defaults, and the tests change them one by one.
SearchBoxState box_at(float width) {
    return SearchBoxState{.rect = {{20, 20}, {20 + width, 48}},
                          .corner_radius = 4,
                          .field_width = width,
                          .shortcut_hint = "Ctrl+F"};
}

// Keeps the painting order, which the tests rely on when they pick strokes by index.
std::vector<const tk::shape::Path*> strokes(const Painted& p) {
    std::vector<const tk::shape::Path*> out;
    for (const auto& s : p.shapes)
        if (const auto* path = std::get_if<tk::shape::Path>(&s.shape))
            out.push_back(path);
    return out;
}

// The field's background is the lowest fill, so the first one found is taken to be it.
const tk::shape::ConvexFill* first_fill(const Painted& p) {
    for (const auto& s : p.shapes)
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
            return f;
    return nullptr;
}

// Matches the whole string of a text shape, not a part of it.
bool has_text(const Painted& p, std::string_view text) {
    for (const auto& s : p.shapes)
        if (const auto* t = std::get_if<tk::shape::Text>(&s.shape); t && t->text == text)
            return true;
    return false;
}

// The border width grows as 1 + 0.5 x focus, so 0.02 gives 1.01 and 0.5 gives 1.25. The glow is
// still absent at 0.02, although the field already counts as focused.
TEST(SearchBox, FocusAmountDrivesGlowAndBorder) {
    const ThemePalette dark = ThemePalette::dark_palette();
    struct Case {
        float focus;
        bool glow;
        float border_width;
    };
    for (const Case c : {Case{0.0f, false, 1.0f}, Case{0.02f, false, 1.01f},
                         Case{0.5f, true, 1.25f}, Case{1.0f, true, 1.5f}}) {
        SCOPED_TRACE(c.focus);
        SearchBoxState box = box_at(280);
        box.focus_amount = c.focus;
        box.focused = c.focus > 0;
        const Painted p = paint(dark, box);
        const auto s = strokes(p);
        // glow?, bottom sheen, border; all before the magnifier's strokes.
        ASSERT_GE(s.size(), c.glow ? 3u : 2u);
        const tk::Color32 border = search_box_border(dark, true, c.focus);
        if (c.glow) {
            EXPECT_TRUE(s[0]->closed);
            EXPECT_FLOAT_EQ(s[0]->stroke.width, 3.0f);
            // The glow takes the border's hue with its own alpha: 38 x 0.5 = 19 at half focus and
            // 38 at full focus.
            const int alpha = static_cast<int>(std::lround(38.0f * c.focus));
            EXPECT_EQ(s[0]->stroke.color, premultiply(border.r, border.g, border.b, alpha));
        }
        // The glow is painted first when present and shifts the later strokes by one, so the
        // border is at index 2 with it and at 1 without.
        const auto* edge = s[c.glow ? 2 : 1];
        EXPECT_TRUE(edge->closed);
        EXPECT_FLOAT_EQ(edge->stroke.width, c.border_width);
        EXPECT_EQ(edge->stroke.color, border);
        // The expected border comes from search_box_border itself; comparing it with the accent at
        // full focus ties that helper to a known colour.
        if (c.focus == 1.0f) {
            EXPECT_EQ(border, dark.accent);
        }
    }
}

TEST(SearchBox, FillsAndBottomLineByModeAndState) {
    struct Case {
        const char* name;
        ThemePalette palette;
        bool enabled;
        tk::Color32 fill;
        // Expected for the enabled dark field alone; the other three rows go straight to the
        // border.
        bool bottom_line;
    };
    const ThemePalette dark = ThemePalette::dark_palette();
    const ThemePalette light = ThemePalette::light_palette();
    const Case cases[] = {
        {"dark", dark, true, blend_color(dark.background, dark.surface, 0.34f), true},
        {"dark disabled", dark, false, dark.surface, false},
        {"light", light, true, light.raised, false},
        {"light disabled", light, false, light.surface, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchBoxState box = box_at(280);
        box.focus_amount = 1.0f;  // a disabled field shows no glow even when focused
        const Painted p = paint(c.palette, box, c.enabled);
        const auto* fill = first_fill(p);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->fill, c.fill);
        const auto s = strokes(p);
        const bool glow = c.enabled;
        ASSERT_GE(s.size(), 2u);
        // Glow (enabled only), the dark line (open, 2 points at bottom - 0.5), the border.
        std::size_t i = glow ? 1 : 0;
        if (c.bottom_line) {
            ASSERT_FALSE(s[i]->closed);
            ASSERT_EQ(s[i]->points.size(), 2u);
            // The line sits half a point above the bottom, 48 - 0.5 = 47.5, and stops one corner
            // radius short of each side: 20 + 4 = 24 and 300 - 4 = 296.
            EXPECT_FLOAT_EQ(s[i]->points[0].y, 47.5f);
            EXPECT_FLOAT_EQ(s[i]->points[0].x, 24.0f);
            EXPECT_FLOAT_EQ(s[i]->points[1].x, 296.0f);
            EXPECT_EQ(s[i]->stroke.color, (tk::Color32{12, 12, 12, 12}));
            ++i;
        }
        EXPECT_TRUE(s[i]->closed);  // the border comes next, never a bottom line
        if (!c.enabled) {
            EXPECT_EQ(s.front(), s[i]);  // no glow
        }
    }
}

// The smallest width that shows the keycap lies above 90 and at most at 96. Focus or text hides it
// even in a wide field.
TEST(SearchBox, KeycapOnlyWhenIdleAndWideEnough) {
    struct Case {
        float width;
        bool focused;
        bool has_text;
        bool keycap;
    };
    const ThemePalette light = ThemePalette::light_palette();
    for (const Case c : {Case{90, false, false, false}, Case{96, false, false, true},
                         Case{280, false, false, true}, Case{280, true, false, false},
                         Case{280, false, true, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " focused " << c.focused << " text " << c.has_text);
        SearchBoxState box = box_at(c.width);
        box.focused = c.focused;
        box.has_text = c.has_text;
        // The predicate and the painted result are checked against the same expectation, so the
        // two cannot drift apart.
        EXPECT_EQ(shows_keycap(box), c.keycap);
        EXPECT_EQ(has_text(paint(light, box), "Ctrl+F"), c.keycap);
    }
}

TEST(SearchBox, FrameLiesUnderWhatWasPaintedAfterTheReservation) {
    const Painted p = paint(ThemePalette::dark_palette(), box_at(280), true, true);
    // The marker circle was painted before the frame was filled, but lies above it.
    std::size_t marker = p.shapes.size();
    // The size of the list stands for "not found" in both indices. A missing marker stops the test
    // at the assertion, and a missing frame fill leaves an index above the marker's, so the last
    // check fails too.
    std::size_t frame_fill = p.shapes.size();
    for (std::size_t i = 0; i < p.shapes.size(); ++i) {
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&p.shapes[i].shape)) {
            // The marker is recognised by its colour; the first fill of another colour is taken as
            // the frame's.
            if (f->fill == tk::Color32::from_rgb(1, 2, 3))
                marker = i;
            else if (frame_fill == p.shapes.size())
                frame_fill = i;
        }
    }
    ASSERT_LT(marker, p.shapes.size());
    EXPECT_LT(frame_fill, marker);
}

TEST(SearchBox, KeycapBoxGeometryAndColours) {
    tk::test::Harness h;
    register_fonts(h.ctx);
    struct Case {
        const char* text;
        bool dark;
    };
    // A short and a long label exercise the width rule, text plus 12 but at least 22: any text up
    // to 10 points wide gives the same 22 point box.
    for (const Case c : {Case{"K", true}, Case{"Ctrl+Shift+F", false}}) {
        SCOPED_TRACE(c.text);
        tk::Rect box;
        tk::RecordingSink sink;
        float text_w = 0;
        const ThemePalette palette =
            c.dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        h.settle([&](tk::Ui& root) {
            // The sink outlives the scene here, so it is emptied on each run; otherwise the fixed
            // indices below would read shapes of an earlier run.
            sink.shapes.clear();
            tk::Ui ui(root.ctx(), sink, root.max_rect(), root.id());
            text_w = text_width(root.ctx(), c.text,
                                tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 10.5f});
            // The last two arguments are the right edge and the vertical centre: 19 points around
            // 50 run from 40.5 to 59.5, and the box grows to the left.
            box = paint_keycap_hint(ui, ui.painter(), palette, c.text, 200.0f, 50.0f);
        });
        EXPECT_FLOAT_EQ(box.max.x, 200.0f);
        EXPECT_FLOAT_EQ(box.min.y, 40.5f);
        EXPECT_FLOAT_EQ(box.height(), 19.0f);
        EXPECT_FLOAT_EQ(box.width(), std::max(text_w + 12.0f, 22.0f));
        // The checks below read indices 0, 3 and 4: the undercut at the bottom, then the sheen,
        // then the label on top of them.
        ASSERT_GE(sink.shapes.size(), 5u);
        const auto* undercut = std::get_if<tk::shape::ConvexFill>(&sink.shapes[0].shape);
        ASSERT_NE(undercut, nullptr);
        EXPECT_EQ(undercut->fill, c.dark ? premultiply(0, 0, 0, 125)
                                         : blend_color(palette.border, palette.muted, 0.32f));
        const auto* sheen = std::get_if<tk::shape::Path>(&sink.shapes[3].shape);
        ASSERT_NE(sheen, nullptr);
        EXPECT_FLOAT_EQ(sheen->points[0].x, box.min.x + 4.0f);
        // One point below the box's top edge, 40.5 + 1.
        EXPECT_FLOAT_EQ(sheen->points[0].y, 41.5f);
        const auto* label = std::get_if<tk::shape::Text>(&sink.shapes[4].shape);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font.family, tk::FontFamily::Monospace);
        EXPECT_EQ(label->color, blend_color(palette.text, palette.muted, 0.28f));
    }
}

}  // namespace
}  // namespace dizirev::kit
