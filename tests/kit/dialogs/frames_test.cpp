// The dialogs' frames and marks as drawn: the card and callout frames, the icon tile, the sheet's
// header and footer bands with the header row, and the confirmation's tone callout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/dialogs/typed_confirm.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/painter.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

// A sheet bench whose scene paints into a recording sink.
struct Recorded {
    test::SheetBench b;
    tk::RecordingSink sink;

    // Kept as a member because the bench's scene lambda holds only `this`. Frames run after `run`
    // returned still draw this scene, so the object must stay where it is, and locals a scene
    // captures by reference must outlive the last frame.
    std::function<void(tk::Ui&)> current;

    // Installs the scene in place of an earlier one and settles the bench, so one object can
    // record several scenes in turn.
    void run(std::function<void(tk::Ui&)> scene, int frames = 3) {
        current = std::move(scene);
        b.scene = [this](tk::Ui& ui) {
            // Each call of the scene starts from an empty record, so afterwards the sink holds one
            // drawing only. Without this the frames would pile up, and checks on the first shape,
            // the last shape or the count would be wrong.
            sink.shapes.clear();
            // Takes the context, rectangle and id of the bench's own Ui and changes only where the
            // shapes go.
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            current(recorded);
        };
        b.settle(frames);
    }
    // Copies out the shapes of kind T in the order they were recorded. Being copies, they outlast
    // the next frame, which clears the sink.
    template <class T>
    [[nodiscard]] std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& s : sink.shapes)
            if (const T* t = std::get_if<T>(&s.shape))
                out.push_back(*t);
        return out;
    }
};

// The points must not be empty, since the rectangle starts at the first one. Starting there
// instead of at a default rectangle keeps the origin out of the result.
tk::Rect bounds(const std::vector<tk::Vec2>& points) {
    tk::Rect r{points.front(), points.front()};
    for (const tk::Vec2 p : points)
        r = r.union_with({p, p});
    return r;
}

// [SECTION] Card and callout frames

TEST(CardFrame, FillFollowsThePaletteAndTheOutlineTheFinalRectangle) {
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        Recorded r;
        r.b.palette = p;
        tk::Rect content;
        tk::Rect card;
        r.run([&](tk::Ui& ui) {
            // The card gets 200 points of width while its content takes 320, so a frame sized from
            // the room it was given would come out too small.
            tk::Ui narrow = ui.child(tk::Rect::from_min_size({40, 40}, {200, 300}), tk::Layout{});
            // Content wider than the room the card was given.
            card = card_frame(narrow, p, [&](tk::Ui& in) { content = in.allocate({320, 30}); });
        });
        // The margins are 14 points at the sides and 11 above and below, so content of 320 × 30
        // makes a card of 348 × 52.
        EXPECT_FLOAT_EQ(card.min.x, content.min.x - 14.0f);
        EXPECT_FLOAT_EQ(card.max.x, content.max.x + 14.0f);
        EXPECT_FLOAT_EQ(card.min.y, content.min.y - 11.0f);
        EXPECT_FLOAT_EQ(card.max.y, content.max.y + 11.0f);
        // The fill is read from the front and the outline from the back, so there must be two
        // shapes for them to be different ones.
        ASSERT_GE(r.sink.shapes.size(), 2u);
        const auto* fill = std::get_if<tk::shape::ConvexFill>(&r.sink.shapes.front().shape);
        ASSERT_NE(fill, nullptr);
        // A light card is the window background, set off from the sheet by its outline alone.
        EXPECT_EQ(fill->fill, p.dark ? p.surface : p.background);
        // The fill has to reach the right edge the content pushed out, not the edge of the 200
        // points offered.
        const tk::Rect filled = bounds(fill->points);
        EXPECT_NEAR(filled.max.x, card.max.x, 0.01f);
        // The outline comes last, 1 point of `border` just inside the final rectangle.
        const auto* outline = std::get_if<tk::shape::Path>(&r.sink.shapes.back().shape);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->stroke.color, p.border);
        EXPECT_FLOAT_EQ(outline->stroke.width, 1.0f);
        // The path runs half a point inside the card, so a 1-point line centred on it covers
        // exactly the outermost point and does not stick out.
        const tk::Rect line = bounds(outline->points);
        EXPECT_NEAR(line.min.x, card.min.x + 0.5f, 0.01f);
        EXPECT_NEAR(line.max.x, card.max.x - 0.5f, 0.01f);
        EXPECT_NEAR(line.max.y, card.max.y - 0.5f, 0.01f);
    }
}

// [SECTION] Search panel

TEST(SearchPanel, HoldsTheSearchFieldAndTypingReachesTheCapturedText) {
    Recorded r;
    // Handed to the field as its text on each frame. Typing changes this very string, and a change
    // made here shows up in the field.
    std::string query;
    tk::Rect panel;
    r.run([&](tk::Ui& ui) {
        tk::Ui area = ui.child(tk::Rect::from_min_size({40, 40}, {300, 200}), tk::Layout{});
        panel = search_panel(area, r.b.palette,
                             SearchFieldSpec{.width = 240.0f,
                                             .id_salt = "find",
                                             .text = query,
                                             .placeholder = "Search presets",
                                             .clear_label = "Clear search"});
    });
    // The spec gives no separate label, so the placeholder is the name the field is found by.
    const tk::A11yNode* field = r.b.find(tk::Role::TextInput, "Search presets");
    ASSERT_NE(field, nullptr);
    // The field is the panel's content: inside its margins, and the panel is drawn as a card
    // around the field's 240 points.
    EXPECT_GE(field->rect.min.x, panel.min.x + 14.0f);
    EXPECT_LE(field->rect.max.x, panel.max.x - 14.0f);
    EXPECT_GE(field->rect.min.y, panel.min.y + 11.0f);
    EXPECT_LE(field->rect.max.y, panel.max.y - 11.0f);
    // 240 points of field and a 14-point margin on either side make 268.
    EXPECT_NEAR(panel.width(), 240.0f + 28.0f, 0.5f);
    const auto fills = r.all<tk::shape::ConvexFill>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front().fill, card_fill(r.b.palette));

    r.b.click_at(field->rect.center());
    r.b.settle(3);
    ASSERT_TRUE(r.b.h.ctx.focus().has_focus(field->id));
    // The text arrives in three pieces with an idle frame after each, so the field must keep its
    // insertion point at the end between frames. The middle piece is one character of four UTF-8
    // bytes, which must go in whole.
    for (const std::string_view typed : {"Fire ", "\U0001F525", " mix"}) {
        r.b.frame({tk::event::Text{std::string(typed)}});
        r.b.frame();
    }
    EXPECT_EQ(query, "Fire \U0001F525 mix");
    // The panel shows the text the caller holds.
    query = "bass";
    r.b.settle(3);
    ASSERT_NE(r.b.find(tk::Role::TextInput, "Search presets"), nullptr);
    EXPECT_EQ(r.b.find(tk::Role::TextInput, "Search presets")->value, "bass");
}

TEST(CalloutFrame, TheCallersColoursInTighterMargins) {
    Recorded r;
    const Color32 fill{10, 20, 30, 255};
    const Color32 outline{200, 100, 50, 255};
    tk::Rect content;
    tk::Rect frame;
    r.run([&](tk::Ui& ui) {
        frame = callout_frame(ui, fill, outline, [&](tk::Ui& in) {
            content = in.allocate({90, 20});
        });
    });
    // A callout's margins are 13 and 10 points against the card's 14 and 11, so content of 90 × 20
    // gives a frame of 116 × 40.
    EXPECT_FLOAT_EQ(frame.min.x, content.min.x - 13.0f);
    EXPECT_FLOAT_EQ(frame.max.y, content.max.y + 10.0f);
    const auto fills = r.all<tk::shape::ConvexFill>();
    const auto paths = r.all<tk::shape::Path>();
    // Exactly one fill and one outline: a second layer in another colour would fail here, and the
    // indexing below relies on these counts.
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fills[0].fill, fill);
    EXPECT_EQ(paths[0].stroke.color, outline);
    EXPECT_FLOAT_EQ(paths[0].stroke.width, 1.0f);
}

// [SECTION] Icon tile

TEST(IconTile, RadiusColoursHighlightAndBusyArc) {
    // Sizes 70 and 100 share the radius 16, which shows that it stops growing with the tile.
    for (const auto& [size, radius] :
         {std::pair{30.0f, 8.0f}, std::pair{38.0f, 9.0f}, std::pair{66.0f, 15.0f},
          std::pair{70.0f, 16.0f}, std::pair{100.0f, 16.0f}}) {
        SCOPED_TRACE(size);
        EXPECT_FLOAT_EQ(icon_tile_radius(size), radius);
    }
    // Tone colours, written from the palette.
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        // Neutral blends between two surface colours in the dark palette only; in the light one it
        // is the plain surface. Its outline and icon are the palette's own colours, unblended.
        const TileColors neutral = icon_tile_colors(p, Tone::Neutral);
        EXPECT_EQ(neutral.fill, p.dark ? blend_color(p.surface, p.raised, 0.45f) : p.surface);
        EXPECT_EQ(neutral.outline, p.border);
        EXPECT_EQ(neutral.icon, p.muted);
        // Accent uses heavier blend weights than the status tones below, and its icon takes
        // `accent_text` rather than `accent`.
        const TileColors accent = icon_tile_colors(p, Tone::Accent);
        EXPECT_EQ(accent.fill, blend_color(p.surface, p.accent, p.dark ? 0.18f : 0.10f));
        EXPECT_EQ(accent.outline, blend_color(p.border, p.accent, p.dark ? 0.42f : 0.28f));
        EXPECT_EQ(accent.icon, p.accent_text);
        // The three status tones share one set of weights and differ only in the colour blended
        // in. `tone` and `icon` carry that colour unblended.
        for (const auto& [tone, m] :
             {std::pair{Tone::Success, p.success}, std::pair{Tone::Warning, p.warning},
              std::pair{Tone::Danger, p.danger}}) {
            const TileColors c = icon_tile_colors(p, tone);
            EXPECT_EQ(c.fill, blend_color(p.surface, m, p.dark ? 0.15f : 0.085f));
            EXPECT_EQ(c.outline, blend_color(p.border, m, p.dark ? 0.34f : 0.22f));
            EXPECT_EQ(c.icon, m);
            EXPECT_EQ(c.tone, m);
        }
    }
    // A 20-point tile's highlight runs 6 points in from each side; the busy arc is 17 points on
    // a circle of 0.44 × size, starting at the top at phase 0.
    Recorded r;
    tk::Rect tile;
    r.run([&](tk::Ui& ui) {
        tile = icon_tile(ui, r.b.palette, Icon{54}, Tone::Success, true, 20.0f, 0.0f);
    });
    const auto paths = r.all<tk::shape::Path>();
    // Recognised by shape and place: two points, 1.5 points below the tile's top. The size is
    // tested first, so a path with fewer points is never indexed.
    const auto highlight = std::find_if(paths.begin(), paths.end(), [&](const tk::shape::Path& p) {
        return p.points.size() == 2 && std::abs(p.points[0].y - (tile.min.y + 1.5f)) < 1e-4f;
    });
    ASSERT_NE(highlight, paths.end());
    EXPECT_FLOAT_EQ(highlight->points[0].x, tile.min.x + 6.0f);
    EXPECT_FLOAT_EQ(highlight->points[1].x, tile.max.x - 6.0f);
    EXPECT_EQ(highlight->stroke.color, (Color32{22, 22, 22, 22}));
    // The point count alone picks out the arc, so drawing it with more or fewer segments means
    // changing the 17 here and the last index below.
    const auto arc = std::find_if(paths.begin(), paths.end(),
                                  [](const tk::shape::Path& p) { return p.points.size() == 17; });
    ASSERT_NE(arc, paths.end());
    EXPECT_FLOAT_EQ(arc->stroke.width, 1.6f);
    EXPECT_EQ(arc->stroke.color, r.b.palette.success);
    EXPECT_FALSE(arc->closed);
    EXPECT_NEAR(arc->points[0].x, tile.center().x, 1e-3f);
    // For a size of 20 the radius is 0.44 × 20 = 8.8, and y grows downwards, so the top of the
    // circle is at the centre minus 8.8.
    EXPECT_NEAR(arc->points[0].y, tile.center().y - 8.8f, 1e-3f);
    EXPECT_GT(arc->points[16].x, tile.center().x);  // turning clockwise
}

TEST(IconTile, HoverChangesNothingAndAPainterIsCutFourPointsOutside) {
    Recorded r;
    tk::Rect tile;
    tk::Rect given;
    tk::Rect clip;
    // The painter notes the rectangle and clip it was handed, which lets the test compare both
    // with the tile the call returned.
    const auto scene = [&](tk::Ui& ui) {
        tile = icon_tile(ui, r.b.palette, TilePainter([&](const tk::Painter& p, tk::Rect inner) {
                             given = inner;
                             clip = p.clip_rect();
                         }),
                         Tone::Accent, false, 46.0f, 0.0f);
    };
    r.run(scene);
    // The painter is given a rectangle 6 points inside the tile, while the clip lies 4 points
    // outside it. A drawing can therefore overrun its rectangle by 10 points before it is cut.
    EXPECT_EQ(given.min.x, tile.min.x + 6.0f);
    EXPECT_EQ(given.max.y, tile.max.y - 6.0f);
    EXPECT_EQ(clip.max.x, tile.max.x + 4.0f);
    EXPECT_EQ(clip.max.y, tile.max.y + 4.0f);
    // Taken before the pointer moves. The later frames record the scene afresh, so an equal count
    // means that hovering added no shape and dropped none.
    const std::size_t shapes = r.sink.shapes.size();
    r.b.frame({tk::test::move_to(tile.center())});
    r.b.settle(2);
    EXPECT_EQ(r.sink.shapes.size(), shapes);
    const auto fills = r.all<tk::shape::ConvexFill>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].fill, icon_tile_colors(r.b.palette, Tone::Accent).fill);
}

// [SECTION] Sheet bands and the header row

TEST(SheetBands, APlainMarkHasNoHeaderAndAHeaderTakesItsFillAndHairline) {
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        Recorded r;
        r.b.palette = p;
        bool dismissed = false;
        HeaderBand band;
        r.run([&](tk::Ui& ui) {
            band = sheet_header(ui, SheetMark::plain(Tone::Accent, true), p, "Close", dismissed,
                                400.0f);
        });
        // With a plain mark the band takes no height and paints nothing, and the body gets a gap
        // of 22 points instead of the 14 below a header.
        EXPECT_EQ(band.height, 0.0f);
        EXPECT_EQ(band.body_gap, 22.0f);
        EXPECT_TRUE(r.sink.shapes.empty());

        tk::Rect after;
        // The second run replaces the scene on the same bench, so the shapes checked from here on
        // belong to the header alone.
        r.run([&](tk::Ui& ui) {
            band = sheet_header(ui, SheetMark::header(Icon{54}, Tone::Accent, true, "Title", "Sub"),
                                p, "Close", dismissed, 400.0f);
            // Stands in for the sheet's body: where it lands shows how far the header moved the
            // layout on.
            after = ui.allocate({10, 10});
        });
        EXPECT_EQ(band.body_gap, 14.0f);
        ASSERT_FALSE(r.sink.shapes.empty());
        const auto* fill = std::get_if<tk::shape::ConvexFill>(&r.sink.shapes.front().shape);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->fill, p.dark ? blend_color(p.raised, p.surface, 0.24f) : p.raised);
        const tk::Rect filled = bounds(fill->points);
        EXPECT_NEAR(filled.width(), 400.0f, 0.01f);
        // The band plus its 1-point hairline, drawn across the sheet in `border`.
        EXPECT_NEAR(band.height, filled.height() + 1.0f, 0.01f);
        const auto paths = r.all<tk::shape::Path>();
        // Other paths may share the border colour, so the line must also have two points and start
        // within 12 points below the fill.
        const auto hairline =
            std::find_if(paths.begin(), paths.end(), [&](const tk::shape::Path& l) {
                return l.points.size() == 2 && l.stroke.color == p.border &&
                       l.points[0].y > filled.max.y && l.points[0].y < filled.max.y + 12.0f;
            });
        ASSERT_NE(hairline, paths.end());
        EXPECT_NEAR(hairline->points[1].x - hairline->points[0].x, 400.0f, 0.01f);
        // The path is the middle of a 1-point line, so its lower edge is half a point further
        // down, and the body must not start above that.
        EXPECT_GE(after.min.y, hairline->points[0].y + 0.5f);
    }
}

TEST(SheetBands, TheFooterStoresItsHeightOnlyWhenItMovedByMoreThanHalfAPoint) {
    test::SheetBench b;
    const tk::Id id = tk::Id::of("footer-h");
    struct Case {
        float content_height;
        // The height handed in as the one known from before. It stays the same on every frame of a
        // case, so the difference does not settle away before the output is read.
        float previous;
        bool repaint;
    };
    // 13 + 28 + 13 + 1 = 55 rounds up to the minimum 58; 13 + 60 + 13 + 1 = 87.
    for (const Case c : {Case{28, 58.4f, false}, Case{28, 57.4f, true}, Case{28, 55.0f, true},
                         Case{60, 86.6f, false}, Case{60, 86.4f, true}}) {
        SCOPED_TRACE(testing::Message() << c.content_height << " after " << c.previous);
        // The footer's new height is 58 for content of 28 and 87 for 60. Against 58.4 or 86.6 it
        // moved by 0.4 and stays quiet; against 57.4 or 86.4 it moved by 0.6 and asks for a frame.
        const SheetFooter content = [&](tk::Ui& ui) { (void)ui.allocate({50, c.content_height}); };
        b.scene = [&](tk::Ui& ui) {
            sheet_footer(ui, id, b.palette, content, 400.0f, 356.0f, {8, 8}, c.previous);
        };
        b.settle(2);
        const tk::FullOutput out = b.frame();
        // Only a delay of zero counts as a repaint request; no request, or one for later, both
        // read as false.
        EXPECT_EQ(out.repaint_after_s.has_value() && *out.repaint_after_s == 0.0, c.repaint);
    }
}

TEST(SheetHeaderRow, TheTitleBlockLeavesRoomForTheTileAndTheCloseButton) {
    // 300 - 38 - 50 - 38 = 174 with a close button, 212 without; 150 wide gets the minimum 60.
    std::string wrapped;
    // 200 characters, too many for one line in even the widest block.
    for (int i = 0; i < 40; ++i)
        wrapped += "Word ";
    // At a width of 150 the same sum leaves only 24 points, which is why the minimum of 60
    // applies.
    for (const auto& [width, closable, block] :
         {std::tuple{300.0f, true, 174.0f}, std::tuple{300.0f, false, 212.0f},
          std::tuple{150.0f, true, 60.0f}}) {
        SCOPED_TRACE(testing::Message() << width << (closable ? " closable" : ""));
        test::SheetBench b;
        bool dismissed = false;
        b.scene = [&](tk::Ui& ui) {
            (void)sheet_header(ui, SheetMark::header(Icon{54}, Tone::Accent, closable, wrapped, {}),
                               b.palette, "Close", dismissed, width);
        };
        b.settle(3);
        const tk::A11yNode* label = b.find(tk::Role::Label, wrapped);
        ASSERT_NE(label, nullptr);
        // A long title wraps at the block's width and fills most of it.
        EXPECT_LE(label->rect.width(), block + 0.5f);
        // Lines break between words and so end short of the edge; 40 points allow for that and
        // still catch a block that is much too narrow.
        EXPECT_GT(label->rect.width(), block - 40.0f);
        // More than one line's height, which shows that the title wrapped and was not cut off.
        EXPECT_GT(label->rect.height(), 30.0f);
        EXPECT_EQ(b.find(tk::Role::Button, "Close") != nullptr, closable);
    }
}

// [SECTION] The confirmation's tone callout

TEST(ToneCallout, TheTextIsStrongAndInTheTonesColour) {
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        Recorded r;
        r.b.palette = p;
        r.run([&](tk::Ui& ui) { tone_callout(ui, p, Icon{134}, Tone::Danger, "Preset 12"); });
        const auto texts = r.all<tk::shape::Text>();
        // The icon is drawn too but adds no Text shape, so the single entry is the message.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Preset 12");
        EXPECT_EQ(texts[0].color, p.danger);
        EXPECT_EQ(texts[0].font.weight, tk::FontWeight::SemiBold);
        EXPECT_FLOAT_EQ(texts[0].font.size_pt, 12.5f);
        // In the card: the card's fill first, its outline last.
        const auto* fill = std::get_if<tk::shape::ConvexFill>(&r.sink.shapes.front().shape);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->fill, p.dark ? p.surface : p.background);
    }
}

}  // namespace
}  // namespace dizirev::kit
