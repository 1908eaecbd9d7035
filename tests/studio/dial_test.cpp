// The parameter dial, its arc and caption fitting, the focus indicator and the slider grip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/theme/palette.hpp"
#include "studio/components/instrument/dial.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/ink.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

constexpr float kDialPi = std::numbers::pi_v<float>;

// Recorded shapes carry no names, so the tests tell the parts of a drawing apart by stroke width,
// compared with a tolerance of 1e-4. The matches are copied in paint order, which keeps them
// usable after the sink is cleared for another drawing.
std::vector<tk::shape::Path> dial_paths_of(const tk::RecordingSink& sink, float width) {
    std::vector<tk::shape::Path> out;
    for (const auto& s : sink.shapes)
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
            if (std::abs(p->stroke.width - width) < 1e-4f)
                out.push_back(*p);
    return out;
}

// The sweep is 270 degrees, from -225 to 45. With y pointing down, half of it is -225 + 135 = -90,
// which is straight up.
TEST(Dial, AnglesArcsAndTicks) {
    EXPECT_NEAR(dial_angle(0), -225 * kDialPi / 180, 1e-5f);
    EXPECT_NEAR(dial_angle(0.5f), -90 * kDialPi / 180, 1e-5f);
    EXPECT_NEAR(dial_angle(1), 45 * kDialPi / 180, 1e-5f);
    // A tiny arc gets no segments instead of a degenerate one: 0.009 gives 0, while 0.1 already
    // gives 6.
    EXPECT_EQ(arc_segments(20, 0, 0.009f), 0);
    EXPECT_EQ(arc_segments(20, 0, 0.1f), 6);
    EXPECT_EQ(arc_segments(20, 0, 2.0f), 22);
    EXPECT_EQ(arc_segments(200, 0, 4.0f), 42);
    // The size limit is inclusive on the large side: 58.0 already has the dense scale. The ring
    // dial test below draws at these same two sizes.
    EXPECT_EQ(ring_dial_ticks(57.9f), 12);
    EXPECT_EQ(ring_dial_ticks(58.0f), 24);
}

TEST(Dial, PointerAndValueArcAcrossTheSweep) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    // The pointer is expected for each value, but the value arc is left out near zero. At 0.003 it
    // would span 0.81 degrees and is absent; at 0.004 it spans 1.08 degrees and is there.
    struct Case {
        float value;
        float pointer_angle;
        bool arc;
    };
    // A value that is not a number must look like 0: the pointer stays at the start of the sweep
    // and no arc appears.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case k : {Case{0, dial_angle(0), false}, Case{0.003f, dial_angle(0.003f), false},
                         Case{0.004f, dial_angle(0.004f), true}, Case{0.5f, dial_angle(0.5f), true},
                         Case{1, dial_angle(1), true}, Case{nan, dial_angle(0), false}}) {
        SCOPED_TRACE(k.value);
        // A new sink for each value keeps strokes of the previous one out of the counts. It is
        // declared before the painter that draws into it.
        tk::RecordingSink sink;
        const tk::Painter painter(sink, {{0, 0}, {400, 400}});
        DialArgs args{.rect = {{0, 0}, {80, 100}},
                      .palette = kit::ThemePalette::dark_palette(),
                      .knob_size = 56,
                      .value = k.value};
        paint_dial(h.ctx.fonts(), painter, args, nullptr);
        // At knob size 56 the pointer is the stroke of width 2.1 and the value arc the one of
        // width 2.6. A changed width in the dial makes these lookups come back empty.
        const auto pointer = dial_paths_of(sink, 2.1f);
        ASSERT_EQ(pointer.size(), 1u);
        // The direction is taken from the first point to the second, so a pointer stored from its
        // outer end inward would be half a turn off.
        const tk::Vec2 d = pointer[0].points[1] - pointer[0].points[0];
        // atan2 answers within -180..180 degrees while the dial starts at -225, so equal
        // directions can differ by a full turn. At value 0 it returns 135, and 135 + 225 = 360 is
        // folded to 0 by the remainder.
        EXPECT_NEAR(std::remainder(std::atan2(d.y, d.x) - k.pointer_angle, 2 * kDialPi), 0.0f,
                    1e-3f);
        EXPECT_EQ(dial_paths_of(sink, 2.6f).size(), k.arc ? 1u : 0u);
    }
}

TEST(Dial, CaptionsFitTheirWidth) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    tk::FontRegistry& fonts = h.ctx.fonts();
    const tk::FontId font{.size_pt = 11};
    // This caption contains both the Latin word and the Chinese one fitted below, so their text
    // has been through the font registry for three frames before a width is measured. The results
    // are not needed.
    for (int i = 0; i < 3; ++i)
        h.frame({}, [&](tk::Ui& ui) {
            (void)fit_dial_label(ui.ctx().fonts(), "Threshold Release 压缩器", font, true, 30);
        });
    // The limits below are fractions of this width measured at 11 points, so the test does not
    // depend on the metrics of one particular font.
    const float w = fonts.text_width("Threshold", font);
    // Within width + 0.25: never shortened.
    EXPECT_FALSE(fit_dial_label(fonts, "Threshold", font, false, w - 0.2f).shortened);
    // Too wide without shrinking: elided at the caller's size.
    const FittedLabel elided = fit_dial_label(fonts, "Threshold", font, false, w * 0.6f);
    EXPECT_TRUE(elided.shortened);
    EXPECT_FLOAT_EQ(elided.galley.font.size_pt, 11.0f);
    // Shrinking: half-point steps, not below 9, and only cut when the word still does not fit.
    const FittedLabel shrunk = fit_dial_label(fonts, "Threshold", font, true, w * 0.9f);
    // If width follows size, 9.5 points needs about 9.5 / 11 = 0.86 of the full width, so 0.9 can
    // be met above the lower limit and nothing has to be cut.
    EXPECT_FALSE(shrunk.shortened);
    EXPECT_LT(shrunk.galley.font.size_pt, 11.0f);
    EXPECT_GE(shrunk.galley.font.size_pt, 9.0f);
    // Doubling turns a half-point size into a whole number: 9.5 becomes 19 with no remainder,
    // whereas 9.7 would become 19.4 and fail.
    EXPECT_EQ(std::fmod(shrunk.galley.font.size_pt * 2, 1.0f), 0.0f);
    // Even 9 points needs about 9 / 11 = 0.82 of the full width, so at half the width the caption
    // goes down to the smallest size and is then cut as well.
    const FittedLabel cut = fit_dial_label(fonts, "Threshold", font, true, w * 0.5f);
    EXPECT_TRUE(cut.shortened);
    EXPECT_FLOAT_EQ(cut.galley.font.size_pt, 9.0f);
    // A Chinese caption keeps its size and is cut.
    const FittedLabel cjk = fit_dial_label(fonts, "压缩器", font, true, 12);
    // Shrinking is allowed in this call too, so the unchanged 11 points come from the caption's
    // script and not from the flag.
    EXPECT_TRUE(cjk.shortened);
    EXPECT_FLOAT_EQ(cjk.galley.font.size_pt, 11.0f);
}

TEST(FocusIndicator, RingWinsOverTheHoverBracket) {
    // The last two members are stroke counts: a focus ring is one path, a hover bracket two
    // separate arms. With focus and hover together the arms must be gone, not drawn under the
    // ring.
    struct Case {
        bool focus, hover;
        std::size_t ring, arms;
    };
    const tk::Context ctx;
    for (const Case k :
         {Case{true, true, 1, 0}, Case{false, true, 0, 2}, Case{false, false, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.focus) + std::to_string(k.hover));
        tk::RecordingSink sink;
        // The response is filled in by hand, so focus and hover can be combined freely without a
        // widget or a real pointer.
        tk::Response r;
        r.has_focus = k.focus;
        r.hovered = k.hover;
        paint_focus_indicator(ctx, tk::Painter(sink, {{0, 0}, {100, 100}}), {{10, 10}, {60, 40}}, r,
                              hex(0x40a0ff));
        // The two looks have different stroke widths, 2.0 for the ring and 1.5 for the arms, which
        // lets one recording answer both counts.
        EXPECT_EQ(dial_paths_of(sink, 2.0f).size(), k.ring);
        EXPECT_EQ(dial_paths_of(sink, 1.5f).size(), k.arms);
    }
}

TEST(SliderGrip, PlacementHitsAndHoverZone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Not a number in the second member selects the default width. For the line that is the track
    // less 2 points at either end, 30 - 4 = 26; a given width of 3 comes out as 8.
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 30, {0, nan, 0, 0}, 10, 50).rect.width(), 26.0f);
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 30, {0, 3, 0, 0}, 10, 50).rect.width(), 8.0f);
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50).rect.width(), 57.0f);
    const GripRect line = grip_rect({0, 0}, 100, {0, nan, 0, 0}, 10, 50);
    // The line has no handle to grab, so even its own centre is not a hit. It does have a hover
    // zone, whose edge is inclusive: 8 points above still counts, 8.5 does not.
    EXPECT_FALSE(grip_hit_test(line, 50, line.rect.center().y, 0.5f).first);
    EXPECT_TRUE(grip_hover_zone(line, 50, line.rect.min.y - 8));
    EXPECT_FALSE(grip_hover_zone(line, 50, line.rect.min.y - 8.5f));
    const GripRect tab = grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50);
    const float mid = tab.rect.center().y;
    EXPECT_TRUE(grip_hit_test(tab, 50, mid, 0.5f).first);
    // The second result is the pointer's offset from the handle's centre. At 0.5 the handle sits
    // in the middle of the tab, so a pointer 3 points lower reports 3.
    EXPECT_NEAR(grip_hit_test(tab, 50, mid + 3, 0.5f).second, 3.0f, 1e-4f);
    EXPECT_FALSE(grip_hit_test(tab, 50, mid, 1.0f).first);  // the handle is at the top
    // With 0 as the last member the tab has no handle, and the spot that was a hit above is now a
    // miss.
    const GripRect no_handle = grip_rect({0, 0}, 100, {1, nan, 20, 0}, 10, 50);
    EXPECT_FALSE(grip_hit_test(no_handle, 50, no_handle.rect.center().y, 0.5f).first);
}

// The line grip of a 100-point track: x 2..98 at y 58.5; its hover zone reaches 5 points beyond
// the ends and 8 above and below.
TEST(SliderGrip, CursorOnlyForAHoveredOrHeldGrip) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GripRect line = grip_rect({0, 0}, 100, {0, nan, 0, 0}, 10, 50);
    const tk::Vec2 on{50, line.rect.center().y};
    // 20 points below the centre is well outside the hover zone, so this position can never pass
    // as a near hit.
    const tk::Vec2 off{50, line.rect.center().y + 20};
    // Here want is the returned value and cursor tells whether the resize cursor was set. The two
    // differ for a grip that is held but not hovered, which returns true and leaves the cursor
    // alone.
    struct Case {
        const char* name;
        tk::Vec2 pointer;
        bool hovered, dragged;
        std::optional<tk::Vec2> held_at;
        bool want, cursor;
    };
    // Which position counts depends on the state: during a drag it is the current pointer, for a
    // press without a drag the held position, and otherwise the pointer, provided the grip is
    // hovered. The two drag rows put pointer and held position on opposite sides to prove the
    // first rule.
    const Case cases[] = {
        {"hovered, on the grip", on, true, false, std::nullopt, true, true},
        {"hovered, off the grip", off, true, false, std::nullopt, false, false},
        {"not hovered, pointer on the grip", on, false, false, std::nullopt, false, false},
        {"held on the grip, not hovered", off, false, false, on, true, false},
        {"held off the grip", on, false, false, off, false, false},
        {"dragged onto the grip", on, false, true, off, true, true},
        {"dragged off the grip", off, true, true, on, false, false},
    };
    tk::test::Harness h;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::optional<bool> got;
        tk::CursorIcon cursor{};
        h.frame({tk::test::move_to(k.pointer)}, [&](tk::Ui& ui) {
            // The pointer position comes from the harness event, the flags from this hand-made
            // response. That allows rows such as a pointer on the grip with hovered false.
            tk::Response r;
            r.hovered = k.hovered;
            r.dragged = k.dragged;
            r.interact_pointer_pos = k.held_at;
            // Some rows expect the cursor to stay untouched, so it is reset first; a resize cursor
            // left from an earlier row would otherwise count as set.
            ui.ctx().platform().cursor = tk::CursorIcon::Default;
            got = grip_cursor(line, ui, r);
            cursor = ui.ctx().platform().cursor;
        });
        EXPECT_EQ(*got, k.want);
        EXPECT_EQ(cursor == tk::CursorIcon::ResizeHorizontal, k.cursor);
    }
    // The tab takes the vertical-resize cursor.
    const GripRect tab = grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50);
    tk::CursorIcon cursor{};
    h.frame({tk::test::move_to(tab.rect.center())}, [&](tk::Ui& ui) {
        tk::Response r;
        r.hovered = true;
        EXPECT_TRUE(grip_cursor(tab, ui, r));
        cursor = ui.ctx().platform().cursor;
    });
    EXPECT_EQ(cursor, tk::CursorIcon::ResizeVertical);
}

TEST(SliderGrip, TrackFillTickAndKnob) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A length of 104 leaves a line exactly 100 points wide, so values map to round positions:
    // x(0.3) is 32 and x(0.8) is 82.
    const GripRect line = grip_rect({0, 0}, 104, {0, nan, 0, 0}, 10, 50);  // x 2..102
    const float g = line.rect.center().y;
    const auto x = [&](float u) { return line.rect.min.x + u * line.rect.width(); };
    const kit::ThemePalette pal = kit::ThemePalette::dark_palette();
    const tk::Color32 colour = hex(0x40a0ff);
    tk::test::Harness h;
    tk::RecordingSink sink;
    const auto draw = [&](const GripRect& grip, std::optional<float> secondary, bool active,
                          float t) {
        h.frame({}, [&](tk::Ui& ui) {
            // The theme goes in before painting because the track and the tick are checked against
            // its border and muted colours.
            kit::apply_theme_in_ui(pal, ui);
            sink.shapes.clear();
            // The grip is painted through a second Ui that shares context, area and id but writes
            // to the recording sink, so what the harness itself draws is not captured.
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            paint_slider_track(grip, recorded, secondary, colour, active, t);
        });
    };
    // Recovers circles from filled polygons. The centre is the mean of the vertices, which holds
    // for evenly spaced points, and the radius is the distance to the farthest vertex, hence the
    // small tolerances below.
    const auto discs = [&] {
        std::vector<std::pair<tk::Vec2, float>> out;  // centre, radius
        for (const auto& s : sink.shapes)
            if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape)) {
                tk::Vec2 c{0, 0};
                for (const tk::Vec2 p : f->points)
                    c = c + p * (1.0f / static_cast<float>(f->points.size()));
                float r = 0.0f;
                for (const tk::Vec2 p : f->points)
                    r = std::max(r, std::hypot(p.x - c.x, p.y - c.y));
                out.emplace_back(c, r);
            }
        return out;
    };
    // With a secondary value 0.8 and t 0.3 the fill runs from x(0.3) to x(0.8).
    draw(line, 0.8f, false, 0.3f);
    const auto track = dial_paths_of(sink, 1.0f);
    ASSERT_EQ(track.size(), 2u);  // the track, then the secondary tick
    EXPECT_EQ(track[0].stroke.color, pal.border);
    EXPECT_FLOAT_EQ(track[0].points[0].x, line.rect.min.x);
    EXPECT_FLOAT_EQ(track[0].points[1].x, line.rect.max.x);
    EXPECT_EQ(track[1].stroke.color, pal.muted);
    EXPECT_FLOAT_EQ(track[1].points[0].x, x(0.8f));
    EXPECT_FLOAT_EQ(track[1].points[0].y, g - 2.5f);
    EXPECT_FLOAT_EQ(track[1].points[1].y, g + 2.5f);
    const auto fill = dial_paths_of(sink, 1.5f);
    ASSERT_EQ(fill.size(), 1u);
    // The smaller and larger x are compared because the order of the fill's two end points is not
    // part of what is checked here.
    EXPECT_FLOAT_EQ(std::min(fill[0].points[0].x, fill[0].points[1].x), x(0.3f));
    EXPECT_FLOAT_EQ(std::max(fill[0].points[0].x, fill[0].points[1].x), x(0.8f));
    EXPECT_EQ(fill[0].stroke.color, colour);
    auto d = discs();
    ASSERT_EQ(d.size(), 1u);  // a plain knob, no halo
    EXPECT_NEAR(d[0].first.x, x(0.3f), 0.05f);
    EXPECT_NEAR(d[0].second, 2.35f, 0.05f);
    // Active: a halo of radius 7 under a larger knob. Without a secondary value the fill starts
    // at the left end and there is no tick.
    draw(line, std::nullopt, true, 0.6f);
    EXPECT_EQ(dial_paths_of(sink, 1.0f).size(), 1u);
    const auto from_left = dial_paths_of(sink, 1.5f);
    ASSERT_EQ(from_left.size(), 1u);
    EXPECT_FLOAT_EQ(from_left[0].points[0].x, line.rect.min.x);
    d = discs();
    ASSERT_EQ(d.size(), 2u);
    // Discs come in paint order, so the halo must be first; in the other order it would cover the
    // knob.
    EXPECT_NEAR(d[0].second, 7.0f, 0.05f);
    EXPECT_NEAR(d[1].second, 3.25f, 0.05f);
    EXPECT_NEAR(d[1].first.x, x(0.6f), 0.05f);
    // The tab and "no grip" draw nothing here.
    draw(grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50), 0.5f, true, 0.5f);
    // The sink is cleared at the start of each draw, so an empty list can't hide shapes left by
    // the line grip.
    EXPECT_TRUE(sink.shapes.empty());
    draw(grip_rect({0, 0}, 100, {2, nan, 20, 10}, 10, 50), 0.5f, true, 0.5f);
    EXPECT_TRUE(sink.shapes.empty());
}

// The ring dial: its ticks, the glow that only large dials have, and the pointer's width and
// colour at rest and while hovered.
TEST(RingDial, TicksGlowAndPointerFollowSizeAndState) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    const kit::ThemePalette pal = kit::ThemePalette::dark_palette();
    const tk::Color32 accent = hex(0xff3050);
    // Repeats the expected dimming: each channel, alpha included, is multiplied, rounded by adding
    // 0.5 and capped at 255. For 0x30 at 0.84 that is 48 * 0.84 + 0.5 = 40.82, stored as 40.
    const auto scale = [](tk::Color32 c, float f) {
        const auto ch = [f](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(v) * f + 0.5f));
        };
        return tk::Color32{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
    };
    tk::RecordingSink sink;
    const auto draw = [&](float knob, float value, bool hovered) {
        sink.shapes.clear();
        const tk::Painter painter(sink, {{0, 0}, {400, 400}});
        paint_dial(h.ctx.fonts(), painter,
                   {.rect = {{0, 0}, {100, 120}},
                    .palette = pal,
                    .knob_size = knob,
                    .value = value,
                    .ring_accent = accent,
                    .hovered = hovered},
                   nullptr);
    };
    // Ticks and pointers are open strokes with exactly two points. The filter keeps arcs and
    // closed outlines of the same width out of the counts.
    const auto segments = [&](float width) {
        std::vector<tk::shape::Path> out;
        for (const auto& p : dial_paths_of(sink, width))
            if (p.points.size() == 2 && !p.closed)
                out.push_back(p);
        return out;
    };
    // The large dial's ticks stand at i / 24. At value 0.6 tick 14 (0.583) is lit and tick 15
    // (0.625) is not, which makes 15 lit ones counting tick 0.
    struct Case {
        float knob;
        std::size_t ticks, lit;
        bool glow;
    };
    // At 0.6: small dials light the majors at 0, 1/4 and 1/2; large ones 15 of their 25 ticks.
    for (const Case k : {Case{57.9f, 5, 3, false}, Case{58.0f, 25, 15, true}}) {
        SCOPED_TRACE(k.knob);
        draw(k.knob, 0.6f, false);
        const auto ticks = segments(1.0f);
        ASSERT_EQ(ticks.size(), k.ticks);
        std::size_t lit = 0;
        for (const auto& t : ticks) {
            if (t.stroke.color == scale(accent, 0.84f))
                ++lit;
            else
                EXPECT_TRUE(t.stroke.color == pal.muted || t.stroke.color == pal.border);
        }
        EXPECT_EQ(lit, k.lit);
        // The ring's width follows the knob within 2.2 to 4.2: 0.045 * 58 = 2.61. The glow is
        // looked up as a stroke 5 points wider, here 7.61.
        const float w = std::clamp(0.045f * k.knob, 2.2f, 4.2f);
        EXPECT_EQ(dial_paths_of(sink, w + 5.0f).size(), k.glow ? 1u : 0u);
        if (k.glow) {
            EXPECT_EQ(dial_paths_of(sink, w + 5.0f)[0].stroke.color, scale(accent, 0.075f));
        }
        // Track and value arc, both of the ring's width.
        EXPECT_EQ(dial_paths_of(sink, w).size(), 2u);
        const auto pointer = segments(2.0f);
        ASSERT_EQ(pointer.size(), 1u);
        EXPECT_EQ(pointer[0].stroke.color, accent);
        EXPECT_TRUE(segments(2.7f).empty());
    }
    // Hovered: the accent moves 24 % toward the text colour and the pointer thickens.
    draw(58.0f, 0.6f, true);
    const tk::Color32 hot = kit::blend_color(accent, pal.text, 0.24f);
    const auto pointer = segments(2.7f);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].stroke.color, hot);
    EXPECT_TRUE(segments(2.0f).empty());
    // Hovering changes the glow in two ways: it takes the blended accent, and its strength doubles
    // from 0.075 to 0.15.
    EXPECT_EQ(dial_paths_of(sink, std::clamp(0.045f * 58.0f, 2.2f, 4.2f) + 5.0f)[0].stroke.color,
              scale(hot, 0.15f));
}

}  // namespace
}  // namespace dizirev::studio
