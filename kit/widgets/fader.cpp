/*
 * Paints a horizontal fader in layers from back to front and turns numbers into display text. The
 * painter maps the value to one x position on the inset track, and the split lines, the cap and
 * the indicator are all placed from that x. The cap's face is a mesh built from a small table of
 * grey stops. Nothing is kept between calls, and the response only picks the cap's height and the
 * indicator's colour.
 */
#include "kit/widgets/fader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {
namespace {

constexpr Color32 kInk{9, 13, 17, 255};  // groove, rim and centre slot

struct CapStop {
    float position;  // across the cap, 0..1
    std::uint8_t grey;
};
// Positions must rise from 0 to 1: neighbouring entries are joined into quads, and the first and
// last ones form the cap's left and right edges.
constexpr std::array<CapStop, 8> kCapStops{{{0.00f, 104},
                                            {0.13f, 240},
                                            {0.22f, 214},
                                            {0.43f, 125},
                                            {0.52f, 85},
                                            {0.68f, 167},
                                            {0.86f, 238},
                                            {1.00f, 86}}};

// The minor ticks' colour: each channel and an opaque alpha times the tick's strength, so the
// result is already premultiplied.
Color32 minor_tick_color(bool dark, float strength) {
    // `strength` has to stay within 0..1 for the products to fit a byte. At 0.51 the opaque alpha
    // 255 becomes 130 and a channel of 219 becomes 112.
    const auto scale = [strength](int v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * strength));
    };
    return dark ? Color32{scale(219), scale(218), scale(201), scale(255)}
                : Color32{scale(9), scale(13), scale(17), scale(255)};
}

void paint_cap_face(const tk::Painter& painter, tk::Rect cap) {
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(kCapStops.size() * 2);
    mesh.indices.reserve((kCapStops.size() - 1) * 6);
    for (const CapStop& stop : kCapStops) {
        const float x = cap.min.x + (cap.max.x - cap.min.x) * stop.position;
        // The same factor as the alpha, 191 being about 0.75 of 255, so the premultiplied bottom
        // vertex is the top grey at three quarters opacity: 240 gives 180.
        const auto dim = static_cast<std::uint8_t>(std::lround(0.75f * stop.grey));
        // Vertex 2i: top, opaque grey; 2i + 1: bottom, a darker translucent grey.
        mesh.vertices.push_back(
            {{x, cap.min.y + 0.5f}, {}, {stop.grey, stop.grey, stop.grey, 255}});
        mesh.vertices.push_back({{x, cap.max.y - 0.5f}, {}, {dim, dim, dim, 191}});
    }
    // One quad between each pair of neighbouring stops, as two triangles sharing an edge: the
    // first pair gives 0, 2, 1 and 1, 2, 3. Eight stops make 7 quads and 42 indices, as reserved
    // above.
    for (std::uint32_t i = 0; i + 1 < kCapStops.size(); ++i) {
        const std::uint32_t t = 2 * i;
        mesh.indices.insert(mesh.indices.end(), {t, t + 2, t + 1, t + 1, t + 2, t + 3});
    }
    painter.mesh(std::move(mesh));
}

}  // namespace

void paint_kit_fader(tk::Ui& ui, tk::Rect rect, Color32 low, Color32 high,
                     const tk::Response& response, float value) {
    // 1. Nothing to draw.
    const float left = rect.min.x + kFaderTrackInset;
    const float right = rect.max.x - kFaderTrackInset;
    // The comparisons are negated so that a rect with NaN edges is rejected too. The insets take
    // 12 points, so a rect must be wider than that.
    if (!std::isfinite(value) || !(left < right) || !(rect.height() > 0.0f))
        return;
    const tk::Painter painter = ui.painter().with_clip(rect);
    // 2. Track.
    const bool dark = ui_theme(ui).dark;
    const float cy = (rect.min.y + rect.max.y) * 0.5f;
    // Does not clamp: a fraction outside 0..1 lands beyond the track, where only the clip to
    // `rect` limits what shows.
    const auto x_of = [&](float f) { return left + f * (right - left); };

    // 3. Ruler.
    const int intervals = rect.width() < kFaderFineRulerWidth ? 20 : 40;
    // Both rulers get five major ticks, at 0, 0.25, 0.5, 0.75 and 1, because 40 / 10 and 20 / 5
    // are both 4.
    const int major_every = intervals == 40 ? 10 : 5;
    for (int u = 0; u <= intervals; ++u) {
        const float v = static_cast<float>(u) / static_cast<float>(intervals);
        const float x = x_of(v);
        float half = 0.0f;
        tk::Stroke stroke;
        if (u % major_every == 0) {
            half = 10.5f;
            stroke = {1.5f, blend_color(low, high, v)};
        } else {
            const bool even = u % 2 == 0;
            half = even ? 8.0f : 6.1f;
            stroke = {1.0f, minor_tick_color(dark, even ? 0.51f : 0.29f)};
        }
        // Each tick is two pieces that leave 3 points free on either side of the centre line,
        // since the 5-point groove covers only 2.5 of them.
        painter.line_segment({x, cy - 3.0f}, {x, cy - half}, stroke);
        painter.line_segment({x, cy + 3.0f}, {x, cy + half}, stroke);
    }

    // 4. Groove: a soft lower edge, then the dark line.
    painter.line_segment({left - 2.0f, cy + 1.0f}, {right + 2.0f, cy + 1.0f},
                         {5.0f, Color32{70, 70, 70, 70}});
    painter.line_segment({left - 2.0f, cy}, {right + 2.0f, cy}, {5.0f, kInk});

    // 5. Value split.
    const float xv = x_of(value);
    painter.line_segment({xv, cy}, {left, cy}, {1.3f, low.gamma_multiply(0.68f)});
    painter.line_segment({xv, cy}, {right, cy}, {1.3f, high.gamma_multiply(0.68f)});

    // 6. Cap.
    const bool focus_shown = ui.ctx().input_state().window_focused && response.has_focus;
    const bool active = response.hovered || response.dragged || focus_shown;
    const float half_h = active ? kFaderCapHalfHeightActive : kFaderCapHalfHeight;
    const tk::Rect cap{{xv - kFaderCapHalfWidth, cy - half_h},
                       {xv + kFaderCapHalfWidth, cy + half_h}};
    // 7. Shadow, 8. rim, 9. face, 10. centre slot, 11. indicator.
    painter.rect_filled(cap.translate({1.0f, 1.5f}).expand(1.0f), tk::CornerRadii::same(1.0f),
                        Color32{0, 0, 0, 168});
    painter.rect_filled(cap.expand(0.6f), tk::CornerRadii::same(1.0f), kInk);
    paint_cap_face(painter, cap);
    // The slot leaves 3.6 of the cap's 11 points in the middle, so the 1.4-point indicator keeps
    // an ink border on both sides. It must follow the face, which would cover it.
    painter.rect_filled({{cap.min.x + 3.7f, cap.min.y}, {cap.max.x - 3.7f, cap.max.y}}, {}, kInk);
    painter.line_segment(
        {xv, cap.min.y + 1.0f}, {xv, cap.max.y - 1.0f},
        {1.4f, active ? Color32::from_rgb(255, 255, 255) : blend_color(low, high, value)});
}

std::string format_numeric_value(unsigned decimals, std::optional<std::string_view> unit,
                                 bool plus_sign, const NumericFormatter& custom, double value) {
    // A custom formatter replaces the whole text: decimals, unit and plus sign are ignored.
    if (custom)
        return custom(value);
    std::string text = plus_sign && value > 0.0005 ? "+" : "";
    // Fixed notation, correctly rounded; room for 309 integer digits, the sign and the point.
    const int precision = static_cast<int>(std::min(decimals, 65535u));
    std::string digits(static_cast<std::size_t>(precision) + 320u, '\0');
    const auto done = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                    std::chars_format::fixed, precision);
    // `done.ptr` is one past the last character written; the unused zero bytes of the buffer stay
    // out of the text.
    text.append(digits.data(), done.ptr);
    if (unit) {
        text += ' ';
        text += *unit;
    }
    return text;
}

bool pointer_button_down(const tk::Context& ctx, tk::PointerButton button) {
    const auto index = static_cast<int>(button);
    // The range is tested before the array is read, so a button value outside it counts as not
    // held.
    return index >= 0 && index < tk::kPointerButtons && ctx.input_state().buttons_down[index];
}

}  // namespace dizirev::kit
