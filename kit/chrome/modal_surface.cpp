/*
 * Paints the dimming, shadow and outline around a modal panel and decides whether a click outside
 * should dismiss it. The painters keep no state: each derives its alpha from an open fraction and
 * draws nothing when that is close to 0. scrim_click_outside does keep state, one flag in the
 * toolkit's memory under the parent's id, which links a press to a release that may come in a
 * later frame. It therefore has to see the input of both frames.
 */
#include "kit/chrome/modal_surface.hpp"

#include <algorithm>
#include <cmath>

#include "kit/theme/blend.hpp"
#include "kit/tk/input.hpp"

namespace dizirev::kit {

namespace {

// The open fraction in 0..1; a NaN counts as closed so that nothing below converts it to an
// integer.
float open_amount(float f) {
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

// Nearest integer, halves away from zero, clamped to lo..hi (inputs are finite here).
int round_clamped(float v, int lo, int hi) {
    return std::clamp(static_cast<int>(std::lround(v)), lo, hi);
}

// A premultiplied colour back to its unmultiplied channels; alpha 0 and 255 stay as they are.
tk::StraightColor unmultiply(Color32 c) {
    // Alpha 0 would divide by zero below.
    if (c.a == 0 || c.a == 255)
        return {c.r, c.g, c.b, c.a};
    const auto ch = [a = c.a](std::uint8_t v) {
        // A channel of 12 at alpha 24 gives 127.5 and rounds to 128. The clamp matters for a
        // channel larger than its alpha: 30 at 24 would give 319, which does not fit a byte.
        return static_cast<std::uint8_t>(round_clamped(static_cast<float>(v) * 255.0f / a, 0, 255));
    };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Points on any edge count as inside, so a click exactly on the panel's border does not dismiss
// it.
bool contains_with_edges(tk::Rect r, tk::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// True between a primary press that began on free space outside the panel and the release that
// ends it.
struct ScrimArmed {
    bool armed = false;
};

}  // namespace

void paint_scrim(const tk::Painter& painter, tk::Rect rect, std::uint8_t corner_radius, bool dark,
                 float open_fraction) {
    const float f = open_amount(open_fraction);
    if (f <= 0.002f || !rect.is_finite() || rect.width() <= 2.0f || rect.height() <= 2.0f)
        return;
    // Half open gives 64 on a dark palette and 26 on a light one. Small fractions can still round
    // to 0, such as 52 * 0.005 = 0.26, hence the second test.
    const int alpha = round_clamped((dark ? 128.0f : 52.0f) * f, 0, 255);
    if (alpha == 0)
        return;
    const Color32 color = dark ? premultiply(8, 10, 14, alpha) : premultiply(15, 20, 30, alpha);
    painter.with_clip(rect).rect_filled(rect, tk::CornerRadii::same(corner_radius), color);
}

tk::Rect inset_screen_rect(const tk::Context& ctx) {
    const tk::Rect s = ctx.viewport().screen_rect;
    // A tenth of the side, up to the cap: a screen 1000 wide is inset by 12, one 60 wide by 6. The
    // result stays at least 32 points each way, even if it then passes the edge of a tiny screen.
    const float dx = std::clamp(0.1f * s.width(), 0.0f, 12.0f);
    const float dy = std::clamp(0.1f * s.height(), 0.0f, 8.0f);
    return {{s.min.x + dx, s.min.y + dy},
            {std::max(s.max.x - dx, s.min.x + dx + 32.0f),
             std::max(s.max.y - dy, s.min.y + dy + 32.0f)}};
}

// Only describes the shadow; the caller paints it, which lets panel_backdrop put it on the layer
// below the panel.
std::optional<SheetShadow> paint_sheet_shadow(tk::Rect rect, std::uint8_t corner_radius, bool dark,
                                              float open_fraction) {
    const float f = open_amount(open_fraction);
    if (f <= 0.01f)
        return std::nullopt;
    // The offset starts at half its full value and grows with the fraction: on a dark palette a
    // half-open sheet gets 10 * 0.75 = 7.5, rounded to 8.
    const int offset = round_clamped((dark ? 10.0f : 8.0f) * (0.5f + f / 2.0f), -128, 127);
    const int alpha = round_clamped((dark ? 96.0f : 24.0f) * f, 0, 255);
    return SheetShadow{
        .rect = rect,
        .radii = tk::CornerRadii::same(corner_radius),
        .shadow = {.offset = {0.0f, static_cast<float>(offset)},
                   .blur = dark ? 28.0f : 24.0f,
                   .spread = 0.0f,
                   .color = Color32{0, 0, 0, static_cast<std::uint8_t>(alpha)}},
    };
}

void paint_sheet_frame(const tk::Painter& painter, tk::Rect rect, std::uint8_t corner_radius,
                       const ThemePalette& palette, float open_fraction) {
    const float f = open_amount(open_fraction);
    if (f <= 0.01f)
        return;
    // 1.–3. The outline colour, faded in the unmultiplied form so its hue does not darken.
    const Color32 outline =
        palette.dark ? blend_color(palette.border, Color32::from_rgb(255, 255, 255), 0.07f)
                     : premultiply(15, 23, 42, 24);
    const tk::StraightColor s = unmultiply(outline);
    const int faded_alpha = round_clamped(static_cast<float>(s.a) * f, 0, 255);
    const Color32 stroke = premultiply(s.r, s.g, s.b, faded_alpha);
    const tk::CornerRadii radii = tk::CornerRadii::same(corner_radius);
    // 4. The outline inside the edge.
    painter.rect_stroke(rect, radii, {1.0f, stroke}, tk::StrokeKind::Inside);
    // 5. The sheen under the top edge, on dark palettes only, where the rect is wide enough.
    if (!palette.dark)
        return;
    // The line stays clear of the rounded corners, and by at least 10 points for square ones. With
    // a radius of 12 the rect must be wider than 32.
    const float m = std::max(static_cast<float>(corner_radius), 10.0f);
    if (rect.width() <= 2.0f * m + 8.0f)
        return;
    // Equal channels and alpha make a premultiplied white, so fading has to scale all four
    // together.
    const auto a = static_cast<std::uint8_t>(round_clamped(16.0f * f, 0, 255));
    painter.line_segment({rect.min.x + m, rect.min.y + 1.0f}, {rect.max.x - m, rect.min.y + 1.0f},
                         {1.0f, Color32{a, a, a, a}});
}

bool scrim_click_outside(tk::Context& ctx, tk::Id parent, const tk::Response& backdrop,
                         tk::Rect panel) {
    // 1.
    const tk::Id armed_id = parent.with("scrim-armed");
    // 2. The frame's primary presses and releases, and where the pointer is.
    bool pressed = false;
    bool released = false;
    // A quick click can deliver press and release in one frame, so both are collected before
    // either is acted on.
    for (const tk::Event& e : ctx.input().events()) {
        if (const auto* b = std::get_if<tk::event::PointerButton>(&e);
            b != nullptr && b->button == tk::PointerButton::Primary) {
            (b->pressed ? pressed : released) = true;
        }
    }
    const tk::InputState& state = ctx.input_state();
    const std::optional<tk::Vec2> pos = state.pointer_present && state.pointer.is_finite()
                                            ? std::optional(state.pointer)
                                            : std::nullopt;
    // 3.
    const bool outside = pos.has_value() && ctx.viewport().screen_rect.contains(*pos) &&
                         !contains_with_edges(panel, *pos);
    // 4. What lies under the pointer: a popup or tooltip above the modal takes the press.
    bool unobstructed = true;
    // With no layer under the pointer the press counts as unobstructed.
    if (pos) {
        if (const auto layer = ctx.layer_at(*pos)) {
            unobstructed = layer->kind == tk::Layer::Background ||
                           layer->kind == tk::Layer::Middle || layer->id == backdrop.id;
        }
    }
    tk::Memory& memory = ctx.memory();
    // 5.
    if (pressed)
        memory.insert(armed_id, ScrimArmed{outside && unobstructed});
    // 6.
    if (backdrop.clicked() && (!pos || !contains_with_edges(panel, *pos))) {
        // Disarmed here so that a release seen in a later frame cannot report the same click
        // again.
        memory.insert(armed_id, ScrimArmed{false});
        return true;
    }
    // 7.
    if (released) {
        // Read after the press was stored, so a press and release in the same frame still match.
        const ScrimArmed* stored = memory.get<ScrimArmed>(armed_id);
        const bool armed = stored != nullptr && stored->armed;
        // Any primary release ends the attempt. A drag from inside the panel to outside was never
        // armed, and one from outside to inside fails the `outside` test, so neither dismisses.
        memory.insert(armed_id, ScrimArmed{false});
        return outside && armed;
    }
    return false;
}

}  // namespace dizirev::kit
