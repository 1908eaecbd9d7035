/*
 * Paints one dial card by branching on the card's kind, once the value is clamped and the skin's
 * colours are set for the page and accent. Knobs, scales, faders and parameter faces go to their
 * own painters, while halos, the slide's light and the ring meter's arcs are drawn here around
 * them. Later calls cover earlier ones, so the order inside a branch decides what stays visible.
 * Apart from the cards, a nine-vertex mesh is built for a glow and handed to the painter.
 */
#include "app/views/knob_face.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/views/view_helpers.hpp"
#include "studio/components/instrument/fader.hpp"
#include "studio/components/instrument/panel.hpp"

namespace dizirev::app {

namespace {

constexpr float kKnobPi = std::numbers::pi_v<float>;

tk::Color32 knob_hex(std::uint32_t rgb) {
    return tk::Color32::from_hex(rgb);
}

// A stroke whose colour is fully transparent gets no width.
tk::Stroke knob_stroke(float width, tk::Color32 c) {
    // All four channels have to be 0 for this; a colour with zero alpha but some red, green or
    // blue keeps its width.
    return c.a == 0 && c.r == 0 && c.g == 0 && c.b == 0 ? tk::Stroke{0.0f, c}
                                                        : tk::Stroke{width, c};
}

// Skin slots 1 to 3 become the inks in that order, so changes to the skin must be made before this
// call.
studio::ControlInks inks_of(const studio::PlateSkin& skin) {
    return studio::ControlInks{skin.colours[1], skin.colours[2], skin.colours[3]};
}

studio::ControlFaceState control_state(const studio::DialFaceState& s, tk::Rect rect) {
    return studio::ControlFaceState{s.has_secondary ? 1u : 0u, s.secondary, rect, s.value,
                                    static_cast<std::uint8_t>(s.active ? 1 : 0)};
}

// Screen y grows downwards, so a growing angle turns clockwise from the right.
tk::Vec2 ring_point(tk::Vec2 c, float r, float angle) {
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

}  // namespace

// NaN is caught first because std::clamp would pass it through. 6 dB gives 0.4, -3 dB gives 0 and
// 20 dB gives 1.
float live_ring_fraction(float live_db) {
    if (std::isnan(live_db))
        return 0.0f;
    return std::clamp(live_db / 15.0f, 0.0f, 1.0f);
}

// A side of 100 leaves 84, so the usual knob is 68.88, the larger 79.8 and the smaller 57.12.
// Sides under 32 count as 16.
float stage_knob_size(std::uint32_t param, float side) {
    float f = 0.82f;
    if (param == 13 || param == 20 || param == 28)
        f = 0.95f;
    else if (param == 17 || param == 21 || param == 30)
        f = 0.68f;
    return std::max(side - 16.0f, 16.0f) * f;
}

void paint_parameter_knob(tk::Context& ctx, const KnobFace& face, const tk::Painter& painter,
                          const studio::DialFaceState& state, AppPalette palette,
                          const FaceHandle& parameter_face) {
    const tk::Rect r = state.rect;
    const float w = r.width();
    const float h = r.height();
    // std::min would return a NaN width, so the height stands in for it.
    const float s = std::isnan(w) ? h : std::min(w, h);
    const tk::Vec2 c = r.center();
    const float v = std::clamp(std::isnan(state.value) ? 0.0f : state.value, 0.0f, 1.0f);
    const tk::Color32 accent = face.accent;
    studio::PlateSkin skin = face.skin;
    if (face.page == 6)
        skin.colours[1] = knob_hex(0xFFEDCF);
    skin.colours[3] = accent;

    if (face.kind < 16 || face.kind == 17) {
        const std::uint8_t style = face.kind == 17 ? 0 : face.kind;
        if (face.page == 6) {
            studio::ControlFaceState cs = control_state(state, r);
            cs.has_target = 0;
            bool ringed = false;
            float ring_value = 0.0f;
            // Parameter 0 alone gets the ring, placed at its default value.
            if (face.param == 0) {
                ringed = true;
                ring_value =
                    dsp::param_descriptor(0).to_normalized(dsp::param_descriptor(0).default_value);
            }
            studio::paint_ringed_knob(ctx, painter, cs, style, inks_of(skin), ringed, ring_value);
            return;
        }
        const float k = stage_knob_size(face.param, s);
        // The halo is drawn first so that it lies under the knob.
        if (state.active)
            painter.circle_filled(c, k / 2.0f + 8.0f, at_share(accent, 0.2f));
        studio::paint_knob_scale(ctx, painter, r, style, inks_of(skin), face.enabled, k, v);
        return;
    }

    if (face.kind == kFaceParameter) {
        if (!parameter_face)
            return;
        // These pages set the face into a dark bezel, so its text switches to the dark palette.
        // The palette is a by-value copy, so the caller's stays as it was.
        if (face.page == 2 || face.page == 3 || face.page == 5) {
            studio::paint_bezel(
                painter,
                tk::Rect{{r.min.x + 6.0f, r.min.y + 3.0f}, {r.max.x - 6.0f, r.max.y - 3.0f}},
                knob_hex(0x091117));
            palette = AppPalette::dark();
        }
        paint_parameter_face(*parameter_face, painter, FaceKnob{r, v, state.active}, palette.text,
                             accent);
        return;
    }

    if (face.kind == kFaceSlide) {
        const bool gain = face.param == 27;
        if (gain && face.page == 6) {
            const float cap = std::clamp(0.21f * h, 13.0f, 19.0f);
            studio::paint_fader(studio::FaderSpec{27.0f, cap, std::max(h - cap - 3.0f, 12.0f), 10},
                                painter, control_state(state, r), inks_of(skin));
            return;
        }
        const float travel = std::max(h - (gain ? 26.0f : 18.0f), 12.0f);
        const tk::Color32 slide = gain ? accent : mix_toward(accent, knob_hex(0xFFFFFF), 0.28f);
        // Value 1 lies half the travel above the centre and 0 half below: with a travel of 100,
        // 0.75 sits 25 above. The light runs from there to the secondary value, or to the bottom
        // end without one.
        const float yv = c.y + (0.5f - v) * travel;
        const float yo =
            state.has_secondary ? c.y + (0.5f - state.secondary) * travel : c.y + 0.5f * travel;
        if (!gain || state.active)
            painter.line_segment({c.x - 2.0f, std::min(yv, yo)}, {c.x - 2.0f, std::max(yv, yo)},
                                 knob_stroke(17.0f, at_share(accent, 0.12f)));
        if (state.active)
            painter.circle_filled({c.x, yv}, 19.0f, at_share(accent, 0.23f));
        studio::PlateSkin slide_skin = skin;
        slide_skin.colours[2] = slide;
        slide_skin.colours[3] = slide;
        studio::paint_slide_scale(painter, r, !gain, inks_of(slide_skin), travel, v);
        return;
    }

    if (face.kind == kFaceRing) {
        const float radius = 0.46f * s;
        const std::vector<tk::Vec2> full = dial_arc_points(c, radius, 1.0f, 0, 36);
        painter.polyline(full, false, knob_stroke(4.2f, knob_hex(0x201033)));
        painter.polyline(full, false, knob_stroke(1.5f, at_share(skin.colours[1], 0.19f)));
        const float live = live_ring_fraction(face.live);
        const tk::Color32 arc = face.enabled ? accent : knob_hex(0x6D5778);
        // A nearly empty arc is left out together with its end dot, so a value at rest shows the
        // bare ring.
        if (live > 0.001f) {
            const std::vector<tk::Vec2> part = dial_arc_points(c, radius, live, 0, 36);
            painter.polyline(part, false, knob_stroke(6.0f, at_share(arc, 0.26f)));
            painter.polyline(part, false, knob_stroke(2.1f, arc));
            // The sweep covers 270 degrees: 0 is at -1.25 pi (lower left), 0.5 at -0.5 pi (top)
            // and 1 at 0.25 pi (lower right).
            painter.circle_filled(ring_point(c, radius, (1.5f * live - 1.25f) * kKnobPi), 2.2f,
                                  skin.colours[1]);
        }
        studio::paint_knob_scale(ctx, painter, r, face.param == 11 ? 9 : 4, inks_of(skin),
                                 face.enabled, std::max(1.31f * radius - 7.0f, 14.0f), v);
        if (state.active)
            painter.circle_filled(ring_point(c, radius, (1.5f * v - 1.25f) * kKnobPi), 3.0f, arc);
    }
}

tk::shape::Mesh accent_glow_mesh(tk::Rect rect, tk::Color32 colour, float strength) {
    tk::shape::Mesh mesh;
    // Written as a negation so that a NaN strength also gives an empty mesh.
    if (!(strength > 0.0f))
        return mesh;
    static constexpr std::array<std::pair<float, float>, 3> kRows{
        {{0.0f, 0.0f}, {0.64f, 0.055f}, {1.0f, 0.19f}}};
    for (const float u : {0.0f, 0.5f, 1.0f}) {
        // At strength 1 the bottom centre gets a share of 0.19 and the bottom corners 0.0608.
        const float weight = u == 0.5f ? 1.0f : 0.32f;
        for (const auto& [fy, alpha] : kRows) {
            const tk::Vec2 p{rect.min.x + u * rect.width(), rect.min.y + fy * rect.height()};
            mesh.vertices.push_back({p, {}, at_share(colour, alpha * weight * strength)});
        }
    }
    // Vertices were added column by column, three rows each, so a column starts at 3n. The first
    // cell becomes triangles 0, 1, 3 and 3, 1, 4.
    for (std::uint32_t n = 1; n <= 2; ++n) {
        const std::uint32_t d = 3 * n;
        for (std::uint32_t j = 0; j <= 1; ++j)
            mesh.indices.insert(mesh.indices.end(),
                                {d - 3 + j, d - 2 + j, d + j, d + j, d - 2 + j, d + 1 + j});
    }
    return mesh;
}

void paint_accent_glow(const tk::Painter& painter, tk::Rect rect, tk::Color32 colour,
                       float strength) {
    if (!(strength > 0.0f))
        return;
    painter.mesh(accent_glow_mesh(rect, colour, strength));
}

}  // namespace dizirev::app
