// The status line: its geometry (row height, side area, message area, pill), its colours, what it
// paints, its accessibility node and its tooltip.
#include "kit/widgets/status_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Placed away from the origin, so that a position computed without the row's own offset shows up
// as a wrong value.
const tk::Rect kRow{{10, 40}, {410, 69}};  // 400 x 29

// The message starts 14 into the row after a dot, at 24, or 26 into it inside a pill, at 36. It
// ends before the side area and the gap, and a pill takes 8 more: 410 - 90 - 8 = 312, or 304 with
// a tone. Without side text the gap goes as well.
TEST(StatusLineLayout, SideAreaTakesAtMostHalfTheRow) {
    struct Case {
        const char* what;
        BadgeTone tone;
        float side;
        float side_width;
        float gap;
        float message_min;
        float message_max;
    };
    const Case cases[] = {
        {"wider than half", BadgeTone::Neutral, 260, 200, 8, 24, 202},
        {"short side", BadgeTone::Neutral, 90, 90, 8, 24, 312},
        {"no side", BadgeTone::Neutral, 0, 0, 0, 24, 410},
        {"no side, toned", BadgeTone::Warning, 0, 0, 0, 36, 402},
        {"short side, toned", BadgeTone::Success, 90, 90, 8, 36, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StatusLineLayout l = status_line_layout(kRow, c.tone, c.side, 120);
        EXPECT_FLOAT_EQ(l.side.width(), c.side_width);
        // The side area is tied to the right edge of the row even when it is empty, so its width
        // alone moves its left edge.
        EXPECT_FLOAT_EQ(l.side.max.x, kRow.max.x);
        EXPECT_FLOAT_EQ(l.gap, c.gap);
        EXPECT_FLOAT_EQ(l.message.min.x, c.message_min);
        EXPECT_FLOAT_EQ(l.message.max.x, c.message_max);
    }
}

// The pill is the message plus 34, which is the 26 before the text and the 8 after it. In a row of
// 400 the message area is 366, so a message of 1000 gives 366 + 34 = 400. A row of 21 still gets a
// pill and one of 20 does not.
TEST(StatusLineLayout, PillOnlyWhenWiderThanTwenty) {
    struct Case {
        float row_width;
        BadgeTone tone;
        float message_width;
        std::optional<float> pill_width;
    };
    const Case cases[] = {
        {400, BadgeTone::Accent, 120, 154},   // message + 34
        {400, BadgeTone::Danger, 1000, 400},  // the area caps it, the row caps that
        {200, BadgeTone::Danger, 1000, 200},          {21, BadgeTone::Success, 50, 21},
        {20, BadgeTone::Success, 50, std::nullopt},   {12, BadgeTone::Warning, 0, std::nullopt},
        {400, BadgeTone::Neutral, 120, std::nullopt},  // a dot instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row_width << " tone " << static_cast<int>(c.tone));
        const tk::Rect row = tk::Rect::from_min_size({0, 0}, {c.row_width, 29});
        const StatusLineLayout l = status_line_layout(row, c.tone, 0, c.message_width);
        // Stops the test on a mismatch, because the pill is dereferenced below when one is
        // expected.
        ASSERT_EQ(l.pill.has_value(), c.pill_width.has_value());
        // Icon and pill come together or not at all; the icon is not painted on a bare row.
        EXPECT_EQ(l.icon.has_value(), c.pill_width.has_value());
        if (c.pill_width) {
            EXPECT_FLOAT_EQ(l.pill->width(), *c.pill_width);
            EXPECT_FLOAT_EQ(l.pill->height(), 21.0f);
            // The pill is 21 high in a row of 29, which leaves 4 above and below.
            EXPECT_FLOAT_EQ(l.pill->center().y, 14.5f);
            // The centre of the icon is fixed at 13 from the left, even in a row of 21 where the
            // pill is hardly wider than that.
            EXPECT_EQ(l.icon->center(), (tk::Vec2{13.0f, 14.5f}));
        }
        // The dot depends on the tone alone. A toned row too narrow for its pill gets neither pill
        // nor dot.
        EXPECT_EQ(l.dot.has_value(), c.tone == BadgeTone::Neutral);
    }
}

TEST(StatusLine, ToneColoursAndIcons) {
    struct Case {
        BadgeTone tone;
        float dark;
        float light;
        int icon;
    };
    // The numbers are the share of the tone mixed into the text colour. The toned rows use a
    // larger share in the light theme; Neutral uses 0.35 in both.
    const Case cases[] = {{BadgeTone::Neutral, 0.35f, 0.35f, 230},
                          {BadgeTone::Accent, 0.35f, 0.65f, 132},
                          {BadgeTone::Success, 0.32f, 0.62f, 139},
                          {BadgeTone::Warning, 0.38f, 0.68f, 133},
                          {BadgeTone::Danger, 0.36f, 0.72f, 134}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tone));
        for (const ThemePalette& p :
             {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
            // The expected colour is built from the palette through the same blend, so a new
            // palette value doesn't break the test but a new share does.
            EXPECT_EQ(status_line_message_color(p, c.tone),
                      blend_color(p.text, badge_tone_color(p, c.tone), p.dark ? c.dark : c.light));
        }
        EXPECT_EQ(static_cast<int>(status_line_icon(c.tone)), c.icon);
    }
}

TEST(StatusLine, SideStringPrefersTheTextOverTheItems) {
    const std::vector<std::string> items{"48 kHz", "512", "2.1 ms"};
    EXPECT_EQ(status_line_side_string({.side_items = items}), "48 kHz · 512 · 2.1 ms");
    // The items are dropped entirely and not appended when there is a text.
    EXPECT_EQ(status_line_side_string({.side_text = "CPU 4%", .side_items = items}), "CPU 4%");
    EXPECT_EQ(status_line_side_string({}), "");
}

// Keeps the result of the latest frame outside the scene, so a test can look at it after the
// harness has finished the frame.
struct Drawn {
    tk::Response response;
    tk::RecordingSink sink;
};

// Draws the line in a scope `height` high that paints into the record.
void draw_line(tk::Ui& ui, Drawn& d, const StatusLine& line, const ThemePalette& palette,
               float height) {
    // Emptied for each frame, so that the fixed shape indexes below refer to one drawing.
    d.sink.shapes.clear();
    // The height stands for the room that the surrounding layout leaves; the width is fixed at
    // 400, so half a row is 200.
    const tk::Rect area = tk::Rect::from_min_size(ui.max_rect().min, {400, height});
    tk::Ui rec(ui.ctx(), d.sink, area, ui.id("line-scope"));
    d.response = show_status_line(rec, line, palette);
}

// The row takes 29 or the height available, whichever is less: 300 gives 29 and 20 gives 20. It is
// cut down and does not overflow its area.
TEST(StatusLine, RowIsAtMost29High) {
    for (const auto& [available, height] :
         {std::pair{300.0f, 29.0f}, {29.0f, 29.0f}, {20.0f, 20.0f}}) {
        SCOPED_TRACE(available);
        tk::test::Harness h;
        Drawn d;
        h.settle([&](tk::Ui& ui) {
            draw_line(ui, d, {.message = "Ready", .id = tk::Id::of("line")},
                      ThemePalette::dark_palette(), available);
        });
        EXPECT_FLOAT_EQ(d.response.rect.height(), height);
        EXPECT_FLOAT_EQ(d.response.rect.width(), 400.0f);
        const tk::A11yNode* node = h.ctx.a11y().find(tk::Role::Label, "Ready");
        ASSERT_NE(node, nullptr);
        // The accessibility node covers the whole row, not just the painted text.
        EXPECT_EQ(node->rect, d.response.rect);
    }
}

TEST(StatusLine, PaintsDotOrPillThenMessageAndSide) {
    const ThemePalette palette = ThemePalette::dark_palette();
    const std::vector<std::string> items{"48 kHz", "512"};
    for (const BadgeTone tone : {BadgeTone::Neutral, BadgeTone::Warning}) {
        SCOPED_TRACE(static_cast<int>(tone));
        tk::test::Harness h;
        Drawn d;
        h.settle([&](tk::Ui& ui) {
            draw_line(
                ui, d,
                {.message = "Clipping", .tone = tone, .side_items = items, .id = tk::Id::of("l")},
                palette, 29);
        });
        // Text is gathered in paint order, so the message must come before the side string.
        std::vector<std::string> texts;
        std::vector<tk::Color32> text_colors;
        for (const auto& s : d.sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape)) {
                texts.push_back(t->text);
                text_colors.push_back(t->color);
            }
        // Also guards the indexes below: exactly one text for the message and one for the joined
        // items.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Clipping");
        EXPECT_EQ(text_colors[0], status_line_message_color(palette, tone));
        EXPECT_EQ(texts[1], "48 kHz · 512");
        // The side string stays muted whatever the tone; only the message takes the tone's colour.
        EXPECT_EQ(text_colors[1], palette.muted);
        const Color32 base = badge_tone_color(palette, tone);
        // The dot or the pill is the first shape of all, so the text painted later lies on top of
        // it.
        const auto* first = std::get_if<tk::shape::ConvexFill>(&d.sink.shapes[0].shape);
        ASSERT_NE(first, nullptr);
        if (tone == BadgeTone::Neutral) {
            EXPECT_EQ(first->fill, base);  // the dot
        } else {
            EXPECT_EQ(first->fill, base.gamma_multiply(0.14f));  // the pill
            // The border follows the fill directly, with the same base colour at a higher share,
            // 0.36 against 0.14.
            const auto* border = std::get_if<tk::shape::Path>(&d.sink.shapes[1].shape);
            ASSERT_NE(border, nullptr);
            EXPECT_EQ(border->stroke.color, base.gamma_multiply(0.36f));
        }
    }
}

TEST(StatusLine, SideTextThatDoesNotFitEndsInAnEllipsis) {
    // The side area takes at most half the row (200 of 400): a longer side string is shortened at
    // a whole character and ends in "…" inside the area, never cut through a glyph at its edge.
    struct Case {
        const char* what;
        std::string side;
        bool shortened;
    };
    const Case cases[] = {
        {"fits", "48 kHz", false},
        {"twice the room", std::string(60, 'W'), true},
        {"items too long", "CPU 12% · 48000 Hz · 512 samples · 10.7 ms · ALSA hw:0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::test::Harness h;
        Drawn d;
        h.settle([&](tk::Ui& ui) {
            draw_line(ui, d, {.message = "Ready", .side_text = c.side, .id = tk::Id::of("l")},
                      ThemePalette::dark_palette(), 29);
        });
        const tk::shape::Text* side = nullptr;
        // Anything that isn't the message must be the side text. It is found by exclusion because
        // its wording may have been shortened.
        for (const auto& s : d.sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape); t && t->text != "Ready")
                side = t;
        ASSERT_NE(side, nullptr);
        const tk::Rect row = d.response.rect;
        // The area is as wide as the full string needs, up to half the row. A short string so has
        // to start at its own width from the right edge, a long one no further left than the
        // middle.
        const float area_left =
            row.max.x - std::min(row.width() * 0.5f, text_width(h.ctx, c.side, side->font));
        // Measured with the font that was really used for painting, after the shortening.
        const float drawn = text_width(h.ctx, side->text, side->font);
        EXPECT_GE(side->pos.x, area_left - 0.01f);
        EXPECT_LE(side->pos.x + drawn, row.max.x + 0.5f);
        if (c.shortened) {
            EXPECT_TRUE(side->text.ends_with("…")) << side->text;
            // The ellipsis takes three bytes in UTF-8, so this removes that one character.
            const std::string kept = side->text.substr(0, side->text.size() - 3);
            // What remains has to be the start of the original, which shows that text is dropped
            // from the end alone.
            EXPECT_TRUE(c.side.starts_with(kept)) << side->text;
            EXPECT_GT(kept.size(), 4u);  // a readable prefix, not the ellipsis alone
        } else {
            EXPECT_EQ(side->text, c.side);
        }
    }
}

TEST(StatusLine, TooltipShowsWhatTheRowCannot) {
    struct Case {
        const char* what;
        std::string message;
        std::optional<std::string_view> detail;
        bool tooltip;
    };
    // 120 letters are far wider than the message area of a 400 row, so the message is cut without
    // needing a detail text.
    const std::string long_message(120, 'm');
    const Case cases[] = {
        {"fits, no detail", "Ready", std::nullopt, false},
        {"fits, with detail", "Export failed", "The disk is full", true},
        {"cut", long_message, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::test::Harness h;
        Drawn d;
        // The same scene is used for settling, hovering and leaving. The id of the line is fixed,
        // so the hover time counts for one and the same line in each frame.
        const auto scene = [&](tk::Ui& ui) {
            draw_line(ui, d,
                      {.message = c.message,
                       .tone = BadgeTone::Danger,
                       .detail = c.detail,
                       .id = tk::Id::of("line")},
                      ThemePalette::dark_palette(), 29);
        };
        h.settle(scene);
        // Inside the row, which covers y 0 to 29.
        h.frame({tk::test::move_to({100, 14})}, scene);
        // Not before the delay.
        EXPECT_EQ(h.ctx.a11y().nodes().size(), 1u);
        // The harness clock is moved by hand, so the delay passes without a real wait.
        h.clock->advance(0.6);
        h.settle(scene);
        // The line's own node, then the tooltip's label: the message, and the detail under it.
        const auto& nodes = h.ctx.a11y().nodes();
        // Hovering for the same time over a line that shows everything must add no node.
        if (!c.tooltip) {
            EXPECT_EQ(nodes.size(), 1u);
            continue;
        }
        ASSERT_EQ(nodes.size(), 2u);
        // The detail is joined to the message by a line break in one label. Without a detail the
        // tooltip repeats the message in full, as the row shows it cut.
        EXPECT_EQ(nodes[1].label, c.detail ? c.message + "\n" + std::string(*c.detail) : c.message);
        // The pointer leaves: the tooltip goes.
        h.frame({tk::test::move_to({100, 200})}, scene);
        // Gone in the same frame in which the pointer is below the row, with no further delay.
        EXPECT_EQ(h.ctx.a11y().nodes().size(), 1u);
    }
}

}  // namespace
}  // namespace dizirev::kit
