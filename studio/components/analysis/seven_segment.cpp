/*
 * Builds a character from seven fixed segment places, each turned into a centre and an axis vector
 * and then into a six-point outline. The mask decides per segment whether it is painted lit with a
 * glow or as a ghost, so an unsupported character still shows all seven ghosts.
 */
#include "studio/components/analysis/seven_segment.hpp"

namespace dizirev::studio {

namespace {

struct SegmentPlace {
    float u, v;
    bool horizontal;
};
constexpr SegmentPlace kSegments[7] = {
    {0.0f, -1.0f, true},  {0.5f, -0.5f, false},  {0.5f, 0.5f, false}, {0.0f, 1.0f, true},
    {-0.5f, 0.5f, false}, {-0.5f, -0.5f, false}, {0.0f, 0.0f, true}};

struct SegmentAxes {
    float X, Y;
    Vec2 d;  // (dx, dy) of the axis: d for horizontal, (−0.06 s, s) for vertical
};

SegmentAxes axes_of(int i, float x, float y, float s) {
    const SegmentPlace g = kSegments[i];
    // y grows downward, so subtracting 0.06 v shifts the top right and the bottom left. Vertical
    // axes use the same slope, which keeps the segments aligned.
    return {x + (g.u - 0.06f * g.v) * s, y + g.v * s,
            g.horizontal ? Vec2{s, 0.0f} : Vec2{-0.06f * s, s}};
}

}  // namespace

std::uint8_t segment_mask(std::uint32_t ch) {
    constexpr std::uint8_t kMasks[15] = {64, 0,   64,  0,   0, 63,  6,  91,
                                         79, 102, 109, 125, 7, 127, 111};
    // The range test comes first because ch is unsigned and ch - 43 would wrap around for smaller
    // codes.
    return ch >= 43 && ch <= 57 ? kMasks[ch - 43] : 0;
}

std::array<Vec2, 6> segment_outline(int segment, float x, float y, float s) {
    const SegmentAxes a = axes_of(segment, x, y, s);
    // With the axis written (d, h): d its x part, h its y part.
    const float d = a.d.x, h = a.d.y, X = a.X, Y = a.Y;
    // The points run around the outline in order, with tips at 0.46 of the axis and shoulders at
    // 0.38, offset sideways by 0.08. For a horizontal segment with s = 10, that is 9.2 long and
    // 1.6 thick, leaving small gaps between segments.
    return {Vec2{X - 0.46f * d, Y - 0.46f * h},
            Vec2{X - 0.38f * d + 0.08f * h, Y - 0.38f * h - 0.08f * d},
            Vec2{X + 0.38f * d + 0.08f * h, Y + 0.38f * h - 0.08f * d},
            Vec2{X + 0.46f * d, Y + 0.46f * h},
            Vec2{X + 0.38f * d - 0.08f * h, Y + 0.38f * h + 0.08f * d},
            Vec2{X - 0.38f * d - 0.08f * h, Y - 0.38f * h + 0.08f * d}};
}

void paint_segment_char(const tk::Painter& painter, std::uint32_t character, Color32 colour,
                        float x, float y, float s) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(s) || !(s > 0.0f))
        return;
    const std::uint8_t mask = segment_mask(character);
    const Color32 glow = ink::scale_linear(colour, 0.13f);
    const Color32 ghost = ink::scale_linear(colour, 0.09f);
    for (int i = 0; i < 7; ++i) {
        const auto outline = segment_outline(i, x, y, s);
        if ((mask >> i) & 1u) {
            const SegmentAxes a = axes_of(i, x, y, s);
            painter.line_segment({a.X - 0.35f * a.d.x, a.Y - 0.35f * a.d.y},
                                 {a.X + 0.35f * a.d.x, a.Y + 0.35f * a.d.y}, {0.4f * s, glow});
            painter.convex_filled(outline, colour);
        } else {
            painter.convex_filled(outline, ghost);
        }
    }
    // No segment covers the upright stroke of a plus, so it is added as a line.
    if (character == '+')
        painter.line_segment({x, y - 0.46f * s}, {x, y + 0.46f * s}, {0.15f * s, colour});
}

}  // namespace dizirev::studio
