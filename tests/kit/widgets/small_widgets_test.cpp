// The small kit widgets: chip sizes and paint, file kinds, list filters, the tinted band, the
// hairline and the status panel's corners, driven through the display-free harness.
#include "kit/widgets/small_widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// A scope that paints into `sink`, laid out from the top-left of the harness window.
template <class F>
void recorded(tk::Ui& ui, tk::RecordingSink& sink, F&& fill) {
    // The scene can run for more than one frame before a test looks at the sink. Clearing it here
    // keeps just the latest run, so a test can rely on shapes[0] being the first thing the widget
    // painted; without it the fixed indexes below would read shapes of an earlier frame.
    sink.shapes.clear();
    // The scope shares the context of `ui`, so fonts and ids work as in a normal frame, and only
    // the painting goes to `sink`.
    tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id("recorded"));
    fill(rec);
}

// Picks the filled shapes out of the record in paint order, skipping strokes and text. The
// pointers refer into `sink.shapes`, so they hold until the sink is cleared or painted into again;
// call this after the last frame.
std::vector<const tk::shape::ConvexFill*> fills(const tk::RecordingSink& sink) {
    std::vector<const tk::shape::ConvexFill*> out;
    for (const auto& s : sink.shapes)
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
            out.push_back(f);
    return out;
}

// Grows a rectangle from nothing() by one point at a time, so the result hugs the points. An empty
// list gives nothing() back, not a rectangle at the origin.
tk::Rect bounds(const std::vector<tk::Vec2>& points) {
    tk::Rect r = tk::Rect::nothing();
    for (const tk::Vec2 p : points)
        r = r.union_with(tk::Rect{p, p});
    return r;
}

TEST(StatusChip, WidthFollowsItsContent) {
    struct Case {
        float label;
        bool icon;
        bool pulsing;
        float width;
    };
    // The expected widths come from label + 16, plus 16 for an icon and 13 for a pulsing dot, and
    // at least 28. So 11.5 + 16 = 27.5 is raised to 28, 20 + 16 + 16 + 13 is 65, and an empty
    // label with a dot is 16 + 13 = 29, just above the minimum.
    const Case cases[] = {
        {20, false, false, 36}, {0, false, false, 28}, {11.5f, false, false, 28},
        {20, true, false, 52},  {20, false, true, 49}, {20, true, true, 65},
        {0, false, true, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " icon " << c.icon << " pulse " << c.pulsing);
        EXPECT_FLOAT_EQ(status_chip_width(c.label, c.icon, c.pulsing), c.width);
    }
}

// Checks the recorded shapes by position: pill fill, outline, halo, dot core, and the label at the
// end. A change to the paint order of the chip breaks these indexes even if the picture looks the
// same.
TEST(StatusChip, PaintsPillDotIconAndLabelInTheToneColours) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        tk::test::Harness h;
        tk::RecordingSink sink;
        tk::Rect used;
        float label_width = 0;
        const auto scene = [&](tk::Ui& ui) {
            // The label is measured inside the frame with the same monospace 11 pt font that the
            // expected width assumes, so the test doesn't depend on the glyph widths of a
            // particular font.
            label_width = text_width(ui.ctx(), "LIVE 48k",
                                     {.family = tk::FontFamily::Monospace, .size_pt = 11});
            recorded(ui, sink, [&](tk::Ui& rec) {
                used = rec.horizontal([&](tk::Ui& row) {
                    status_chip(row, palette, Icon{131}, "LIVE 48k", BadgeTone::Success, 0.5f,
                                true);
                });
            });
        };
        h.settle(scene);
        EXPECT_FLOAT_EQ(used.height(), 22.0f);
        // 45 is what surrounds the label: 16 of padding, 13 for the dot and 16 for the icon.
        EXPECT_NEAR(used.width(), label_width + 45.0f, 1e-3f);

        const auto f = fills(sink);
        // The pill, the halo and the core are the three fills read below; the assertion stops the
        // test before an index runs past the end. More fills are accepted.
        ASSERT_GE(f.size(), 3u);
        // The pill is an opaque mix of surface and tone rather than a translucent tone, with a
        // stronger share of the tone in the dark theme.
        EXPECT_EQ(f[0]->fill, blend_color(palette.surface, palette.success, dark ? 0.15f : 0.09f));
        // The outline is the tone colour at alpha 62 (dark) or 46 (light), premultiplied.
        const auto* outline = std::get_if<tk::shape::Path>(&sink.shapes[1].shape);
        // The outline is the second shape of the record but isn't a fill, so it is looked up in
        // `sink.shapes` and does not shift the indexes of `f`.
        ASSERT_NE(outline, nullptr);
        const int alpha = dark ? 62 : 46;
        EXPECT_EQ(outline->stroke.color,
                  premultiply(palette.success.r, palette.success.g, palette.success.b, alpha));
        // At phase 0.5 the halo is at its widest: radius 4.4, alpha 84; the core is 2.3.
        EXPECT_NEAR(bounds(f[1]->points).width(), 8.8f, 1e-3f);
        EXPECT_EQ(f[1]->fill.a, 84);
        EXPECT_NEAR(bounds(f[2]->points).width(), 4.6f, 1e-3f);
        // The core stays centred 11.5 from the left edge of the chip, whatever the halo around it
        // does.
        EXPECT_NEAR(bounds(f[2]->points).center().x, used.min.x + 11.5f, 1e-3f);
        EXPECT_NEAR(bounds(f[2]->points).center().y, used.center().y, 1e-3f);
        // The label comes last, in `text`, after the dot (13) and the icon (16).
        const auto* label = std::get_if<tk::shape::Text>(&sink.shapes.back().shape);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "LIVE 48k");
        EXPECT_EQ(label->color, palette.text);
        EXPECT_NEAR(label->pos.x, used.min.x + 8.0f + 13.0f + 16.0f, 1e-3f);
    }
}

TEST(StatusChip, AnUndefinedPulsePhaseRestsTheDot) {
    // A phase that is not a number (an animation clock gone wrong) must not reach the halo's
    // radius or alpha: the dot rests as at phase 0 (radius 3, alpha 0.45 * 84).
    const float phases[] = {0.0f, std::nanf(""), INFINITY, -INFINITY};
    // The plain 0 comes first as the reference: NaN and both infinities have to give the very same
    // halo.
    for (const float phase : phases) {
        SCOPED_TRACE(phase);
        tk::test::Harness h;
        tk::RecordingSink sink;
        h.settle([&](tk::Ui& ui) {
            recorded(ui, sink, [&](tk::Ui& rec) {
                rec.horizontal([&](tk::Ui& row) {
                    status_chip(row, ThemePalette::dark_palette(), kNoIcon, "REC",
                                BadgeTone::Danger, phase, true);
                });
            });
        });
        const auto f = fills(sink);
        ASSERT_GE(f.size(), 3u);
        const tk::Rect halo = bounds(f[1]->points);
        // Checked before the width, so that a bad phase reaching the geometry is reported as
        // non-finite points and not as a puzzling width.
        ASSERT_TRUE(halo.is_finite());
        EXPECT_NEAR(halo.width(), 6.0f, 1e-3f);
        // 0.45 * 84 is 37.8, which rounds to 38.
        EXPECT_EQ(f[1]->fill.a, 38);
    }
}

TEST(StatusChip, EmptyLabelIsTheMinimumWidthWithNothingButThePill) {
    tk::test::Harness h;
    tk::RecordingSink sink;
    tk::Rect used;
    h.settle([&](tk::Ui& ui) {
        recorded(ui, sink, [&](tk::Ui& rec) {
            used = rec.horizontal([&](tk::Ui& row) {
                status_chip(row, ThemePalette::dark_palette(), kNoIcon, "", BadgeTone::Neutral, 0,
                            false);
            });
        });
    });
    // 0 + 16 would be 16, so the minimum of 28 applies.
    EXPECT_FLOAT_EQ(used.width(), 28.0f);
    // The outline is a stroked path and so is not among the fills.
    EXPECT_EQ(fills(sink).size(), 1u);  // the pill; no dot, no icon
}

// The match is on the whole ending including its dot, after lower-casing. "wav" has no dot and
// "archive.wav.zip" ends in something else, so both get the fallback 197, as does an empty name;
// ".md" matches with nothing in front of the dot. ".aif" is not covered by ".aiff".
TEST(FileKindBadge, DecidedByTheEndOfTheLowerCasedName) {
    const std::pair<const char*, int> cases[] = {
        {"Mix.WAV", 57},
        {"take.mp3", 57},
        {"a.FLAC", 57},
        {"x.m4a", 57},
        {"x.ogg", 57},
        {"master.aiff", 57},
        {"notes.aif", 197},
        {"song.mid", 115},
        {"song.MIDI", 115},
        {"score.mxl", 115},
        {"s.musicxml", 115},
        {"preset.json", 56},
        {"manual.pdf", 54},
        {".md", 54},
        {"README.txt", 54},
        {"", 197},
        {"project.cvproject", 197},
        {"wav", 197},
        {"archive.wav.zip", 197},
    };
    for (const auto& [name, icon] : cases) {
        SCOPED_TRACE(name);
        // Compared as plain numbers so that the table stays short and a failure prints the icon
        // number.
        EXPECT_EQ(static_cast<int>(file_kind_badge(name)), icon);
    }
}

// The query is one substring, looked for in each text separately. "inter typeface" matches with
// its space because the name contains it as written, while "face ofl" fails because it would have
// to run from the end of the name into the second text. An empty query matches.
TEST(EntryMatchesQuery, SearchesEveryTextIgnoringCase) {
    const EntryTexts entry{
        .name = "Inter Typeface", .second = "OFL-1.1", .third = "Copyright 2016 Authors"};
    const std::pair<const char*, bool> cases[] = {
        {"", true},     {"inter", true},          {"typeface", true},
        {"ofl", true},  {"authors", true},        {"2016", true},
        {"mit", false}, {"inter typeface", true}, {"face ofl", false},
    };
    // Names beyond ASCII are lower-cased too.
    EXPECT_TRUE(entry_matches_query(
        {.name = "Äpfel Überspielung", .second = std::nullopt, .third = ""}, "äpfel über"));
    for (const auto& [query, matches] : cases) {
        SCOPED_TRACE(query);
        // The queries in the table are already in lower case; it is the entry's capitals that have
        // to be ignored.
        EXPECT_EQ(entry_matches_query(entry, query), matches);
    }
    // Without the optional second text, only the name and the third text count.
    EXPECT_FALSE(entry_matches_query(
        {.name = "zlib", .second = std::nullopt, .third = "permissive"}, "ofl"));
    EXPECT_TRUE(entry_matches_query({.name = "zlib", .second = std::nullopt, .third = "permissive"},
                                    "perm"));
}

// Menus are built from a label plus the fields that differ, so these defaults decide how an entry
// with nothing else set behaves.
TEST(MenuEntry, StartsEnabledUntickedWithoutIconOrShortcut) {
    const MenuEntry e("Open audio…");
    EXPECT_EQ(e.label, "Open audio…");
    EXPECT_TRUE(e.enabled);
    EXPECT_FALSE(e.checked);
    EXPECT_FALSE(e.destructive);
    EXPECT_FALSE(e.attention);
    EXPECT_FALSE(e.shortcut.has_value());
    EXPECT_EQ(e.icon, kNoIcon);
}

TEST(TintedBand, FramesTheContentBetweenTwoHairlines) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        // The colour function is pinned first, since the band is found by that colour further
        // down.
        EXPECT_EQ(tinted_band_color(palette),
                  blend_color(palette.background, palette.surface, dark ? 0.58f : 0.45f));
        tk::test::Harness h;
        tk::RecordingSink sink;
        tk::Rect content;
        tk::Rect used;
        h.settle([&](tk::Ui& ui) {
            recorded(ui, sink, [&](tk::Ui& rec) {
                used = rec.vertical([&](tk::Ui& v) {
                    tinted_band(v, palette, [&](tk::Ui& c) { content = c.allocate({120, 30}); });
                });
            });
        });
        // Hairline (1) + margin 11 + content 30 + margin 11 + hairline (1), no spacing between.
        EXPECT_FLOAT_EQ(used.height(), 54.0f);
        // The side margins are 14, wider than the 11 above and below.
        EXPECT_FLOAT_EQ(content.min.x, used.min.x + 14.0f);
        // 12 is the upper hairline of 1 plus the margin of 11.
        EXPECT_FLOAT_EQ(content.min.y, used.min.y + 12.0f);
        const auto f = fills(sink);
        ASSERT_GE(f.size(), 3u);
        // The hairlines have to be the first and the last fill painted. The content only allocates
        // space, so it adds no fills that could take either place.
        const tk::Rect top = bounds(f.front()->points);
        const tk::Rect bottom = bounds(f.back()->points);
        EXPECT_EQ(f.front()->fill, palette.border);
        EXPECT_EQ(f.back()->fill, palette.border);
        EXPECT_FLOAT_EQ(top.height(), 1.0f);
        EXPECT_FLOAT_EQ(top.width(), 400.0f);  // the whole available width
        // The lower hairline occupies the last point of the used height, so nothing follows it
        // inside the widget.
        EXPECT_FLOAT_EQ(bottom.min.y, used.max.y - 1.0f);
        // The band is found by colour, because its place between the hairlines is not part of what
        // is tested.
        const auto band = std::find_if(f.begin(), f.end(), [&](const auto* s) {
            return s->fill == tinted_band_color(palette);
        });
        ASSERT_NE(band, f.end());
        // The band fills what the hairlines leave: 54 - 2 = 52, so it does not lie under them.
        EXPECT_FLOAT_EQ(bounds((*band)->points).height(), 52.0f);
        EXPECT_FLOAT_EQ(bounds((*band)->points).width(), 400.0f);
    }
}

TEST(StatusPanel, BottomCornersFollowTheWindowState) {
    struct Case {
        bool round;
        bool maximized;
        bool fullscreen;
        float radius;
    };
    // The radius of 10 needs a round window that is neither maximized nor fullscreen; each other
    // combination here gives square corners.
    const Case cases[] = {
        {true, false, false, 10}, {true, true, false, 0},  {true, false, true, 0},
        {false, false, false, 0}, {false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.round << c.maximized << c.fullscreen);
        const tk::ViewportInfo viewport{.maximized = c.maximized, .fullscreen = c.fullscreen};
        const float radius = status_panel_corner_radius(viewport, c.round);
        EXPECT_FLOAT_EQ(radius, c.radius);
        // Painted: the fill is the panel's rectangle with only its bottom corners rounded.
        tk::RecordingSink sink;
        const tk::Rect rect{{0, 571}, {800, 600}};
        paint_status_panel(tk::Painter(sink, rect), rect, ThemePalette::dark_palette(), radius);
        const auto f = fills(sink);
        // Exactly two fills: the background, then the line on top of it. Painted the other way
        // round, the background would cover the line.
        ASSERT_EQ(f.size(), 2u);
        // The outline is compared point by point with a path that sets just the two lower radii. A
        // radius of 0 takes the same route, so square corners need no case of their own.
        EXPECT_EQ(f[0]->points, tk::rounded_rect_path(rect, {.sw = c.radius, .se = c.radius}));
        EXPECT_EQ(f[0]->fill, ThemePalette::dark_palette().surface);
        // The border is the top point of the panel, 571 to 572. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        EXPECT_EQ(bounds(f[1]->points), (tk::Rect{{0, 571}, {800, 572}}));
        EXPECT_EQ(f[1]->fill, ThemePalette::dark_palette().border);
    }
}

TEST(StatusPanel, DocksAlongTheBottomAndCentresItsContent) {
    tk::test::Harness h;
    tk::Rect panel;
    tk::Rect content;
    tk::Rect left_over;
    h.settle([&](tk::Ui& ui) {
        panel = status_panel(ui, StatusPanel{.id = tk::Id::of("status"), .content = [&](tk::Ui& c) {
                                                 content = c.allocate({50, 13});
                                             }});
        // Read after the panel was shown, because the panel takes its strip out of the room of
        // `ui`. Whatever should sit above the panel has to be laid out after it.
        left_over = ui.max_rect();
    });
    // The harness window is 400 x 300 and the panel 29 high, so it starts at 271.
    EXPECT_EQ(panel, (tk::Rect{{0, 271}, {400, 300}}));
    EXPECT_FLOAT_EQ(left_over.max.y, 271.0f);
    EXPECT_FLOAT_EQ(content.min.x, 14.0f);
    // Content 13 high in a panel from 271 to 300 is centred on 285.5.
    EXPECT_FLOAT_EQ(content.center().y, panel.center().y);
}

}  // namespace
}  // namespace dizirev::kit
