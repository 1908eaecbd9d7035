/*
 * Draws the plate behind a controls page and computes the sleeve pictures some pages carry.
 * plate_view opens a child interface clipped to the layout's area, fills the ground, hands over to
 * one design function chosen by the page number and lays a common finish over the result. The
 * designs paint back to front, so the order of their calls decides what covers what. Sleeves take
 * a longer path: paint_sleeve asks sleeve_texture for the picture, which runs sleeve_pixels on a
 * cache miss and stores the texture in the toolkit context, then maps it onto a mesh whose edges
 * fade out.
 */
#include "app/views/plate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "app/state/catalog.hpp"
#include "app/views/view_helpers.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/reels.hpp"
#include "studio/components/instrument/texture.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::app {

namespace {

constexpr float kPlatePi = std::numbers::pi_v<float>;

tk::Color32 plate_hex(std::uint32_t rgb) {
    return tk::Color32::from_hex(rgb);
}

tk::Color32 plate_black(std::uint8_t a) {
    return {0, 0, 0, a};
}

// Colours are premultiplied, so white at alpha a has a in the colour channels too; 255 there would
// be brighter than its own coverage.
tk::Color32 plate_white(std::uint8_t a) {
    return {a, a, a, a};
}

float plate_smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Straight RGB (0..1) over a ground, premultiplied opaque.
tk::Color32 opaque(float r, float g, float b) {
    // Adding 0.5 before the truncating cast rounds to nearest, so 0.5 becomes 128. The clamp comes
    // first because casting a float outside the byte's range is undefined.
    const auto c = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    return {c(r), c(g), c(b), 255};
}

struct Rgb {
    float r, g, b;
};
// t is not clamped here; a caller whose t can leave 0..1 has to clamp it first or the colour
// overshoots.
Rgb lerp(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb rgb_of(std::uint32_t hex) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
            static_cast<float>(hex & 0xFF) / 255.0f};
}

// Cell 1: dusk waves in violet and rose over a deep ground, a pale moon behind them.
Rgb sleeve_waves(float u, float v) {
    Rgb c = lerp(rgb_of(0x2A0E4A), rgb_of(0x5B1A6E), v);
    const float moon = std::hypot(u - 0.68f, v - 0.3f);
    // The moon is solid within 0.15 of its centre and gone by 0.17; the narrow step between them
    // softens its rim.
    c = lerp(c, rgb_of(0xFFD7A8), 1.0f - plate_smooth(0.15f, 0.17f, moon));
    // Seven bands go from back to front, with base lines from 0.42 down to 0.93. Each band below
    // whose crest the pixel lies replaces the colour found so far, so the last match wins and the
    // nearer waves hide the farther ones and the moon.
    for (int k = 0; k < 7; ++k) {
        const float base = 0.42f + 0.085f * static_cast<float>(k);
        const float y = base + 0.05f * std::sin(2.0f * kPlatePi * (u * 1.6f + 0.13f * k));
        if (v > y) {
            const float t = static_cast<float>(k) / 6.0f;
            c = lerp(rgb_of(0xE499FE), rgb_of(0x3B0F57), t);
            // A warm rim of at most a quarter strength sits right on the crest and fades out
            // within 0.012 below it.
            c = lerp(c, rgb_of(0xFFB569), 0.25f * (1.0f - plate_smooth(0.0f, 0.012f, v - y)));
        }
    }
    return c;
}

// Cell 2: a striped sun on warm paper with a halftone of dots fading toward the foot.
Rgb sleeve_sun(float u, float v) {
    Rgb c = rgb_of(0xFFE7B0);
    const float d = std::hypot(u - 0.5f, v - 0.52f);
    if (d < 0.34f) {
        // Below the middle the stripes repeat each 0.05 of v, as 40 times that is the period 2.
        // The gap takes 0.55 of 2 at v = 0.5 and 1.45 of 2 at v = 0.8, so the sun thins out
        // downwards and the paper shows through.
        const bool gap =
            v > 0.5f && std::fmod((v - 0.5f) * 40.0f, 2.0f) < 0.55f + (v - 0.5f) * 3.0f;
        if (!gap)
            c = lerp(rgb_of(0xFF6A1D), rgb_of(0xB33314), std::clamp((v - 0.2f) / 0.6f, 0.0f, 1.0f));
    }
    // The picture is cut into 24 by 24 cells, and cu and cv measure from a cell's centre, -0.5 to
    // 0.5.
    const float cell = 1.0f / 24.0f;
    const float cu = std::fmod(u, cell) / cell - 0.5f;
    const float cv = std::fmod(v, cell) / cell - 0.5f;
    // Down to v = 0.72 the radius is 0, and the strict comparison below then draws no dot. It
    // grows to 0.225 at v = 0.86 and ends at 0.45, just short of half a cell, so neighbouring dots
    // do not touch.
    const float radius = 0.45f * std::clamp((v - 0.72f) / 0.28f, 0.0f, 1.0f);
    if (std::hypot(cu, cv) < radius)
        c = rgb_of(0x211513);
    return c;
}

// Cell 3: concentric rings in teal and brass, brightest near the middle.
Rgb sleeve_rings(float u, float v) {
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    Rgb c = lerp(rgb_of(0x0A4A44), rgb_of(0x021C1E), std::clamp(d * 1.6f, 0.0f, 1.0f));
    // The cosine runs nine cycles per unit of distance, which puts bright rings at d = 0, 1/9, 2/9
    // and so on; the next line fades them out between 0.1 and 0.5.
    const float ring = 0.5f + 0.5f * std::cos(d * 2.0f * kPlatePi * 9.0f);
    c = lerp(c, rgb_of(0x59EFC4), 0.55f * ring * (1.0f - plate_smooth(0.1f, 0.5f, d)));
    // The brass ring and the pale centre replace the colour outright, so they have to come after
    // the blended rings.
    if (std::abs(d - 0.33f) < 0.006f)
        c = rgb_of(0xE2CB7D);
    if (d < 0.05f)
        c = rgb_of(0xD9FFE9);
    return c;
}

// The picture is computed on the first request for a cell in a context; later requests return the
// stored texture. The cell is part of the key, so the sleeves do not overwrite each other.
std::shared_ptr<studio::MipTexture> sleeve_texture(tk::Context& ctx, std::uint8_t cell) {
    const tk::Id key = tk::Id::of("dizirev.sleeve").with(cell);
    if (auto tex = studio::cached_instrument_texture(ctx, key))
        return tex;
    constexpr std::size_t kSize = 256;
    const std::vector<tk::Color32> px = sleeve_pixels(cell, kSize);
    std::vector<renderer::PremulRgba8> pixels(px.begin(), px.end());
    auto tex = std::make_shared<studio::MipTexture>("sleeve", kSize, kSize, std::move(pixels));
    studio::store_instrument_texture(ctx, key, tex);
    return tex;
}

void fill(const tk::Painter& p, tk::Rect r, tk::Color32 c) {
    p.rect_filled(r, tk::CornerRadii{}, c);
}

// The list's backing array lives until the end of the caller's full expression, so the span is
// valid during this call but must not be kept.
void vertical_gradient(const tk::Painter& p, tk::Rect r,
                       std::initializer_list<studio::GradientStop> stops) {
    studio::paint_linear_gradient(p, r, false, std::span(stops.begin(), stops.size()));
}

void paint_fitted(tk::Ui& ui, const tk::Painter& p, tk::Rect r, std::string_view text,
                  std::string_view typeface, float size, tk::Color32 colour) {
    const studio::LabelFont font =
        studio::resolve_label_font(ui.ctx(), typeface, text, size, false);
    studio::paint_fitted_text(ui.ctx(), p, r, text, font, colour);
}

void tone_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout) {
    // The ground below ends at the third cell's left edge, so with fewer than three cells there is
    // nothing to index and the page keeps its plain fill.
    if (layout.cells.size() < 3)
        return;
    fill(p, tk::Rect{r.min, {layout.cells[2].rect.min.x, r.max.y}}, plate_hex(0x162138));
    studio::paint_surface_texture(ui.ctx(), p, r, 1);
    static constexpr std::array<std::uint32_t, 6> kStripes{0x223646, 0x1B718F, 0x00867E,
                                                           0x3268BD, 0x6C45A4, 0xC5531F};
    // Stops at the shorter of the cells and the stripe colours, so a seventh cell would simply get
    // no stripe. The inset of 1 on each side leaves a gap of 2 between touching cells.
    for (std::size_t i = 0; i < layout.cells.size() && i < kStripes.size(); ++i) {
        const tk::Rect c = layout.cells[i].rect;
        fill(p, tk::Rect{{c.min.x + 1.0f, r.min.y}, {c.max.x - 1.0f, r.min.y + 4.0f}},
             plate_hex(kStripes[i]));
    }
    // Separators stand on the left edges of cells; one within 12 points of the row's own left edge
    // is left out, as it would only double that edge.
    for (const RowCell& cell : layout.cells)
        if (cell.rect.min.x > r.min.x + 12.0f)
            p.line_segment({cell.rect.min.x, r.min.y + 12.0f}, {cell.rect.min.x, r.max.y - 9.0f},
                           tk::Stroke{1.0f, plate_black(44)});
}

void contour_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout,
                    const studio::PlateSkin& skin) {
    vertical_gradient(
        p, r, {{0.0f, plate_hex(0x391154)}, {0.6f, skin.colours[0]}, {1.0f, plate_hex(0x140A26)}});
    if (!layout.has_plate())
        return;
    paint_sleeve(ui, layout.plate, 1, false);
    // The strip starts 8 points inside the sleeve's slot and is drawn after it, so the waves
    // overlap the sleeve's faded right edge instead of starting at a hard seam.
    const tk::Rect strip{{layout.plate.max.x - 8.0f, r.min.y}, r.max};
    const tk::Stroke s{0.86f, at_share(skin.colours[2], 0.075f)};
    for (int k = 0; k <= 10; ++k)
        p.polyline(plate_wave_points(strip, 0.1f * static_cast<float>(k), 0, 56), false, s);
}

void dynamics_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout,
                     const studio::PlateSkin& skin, const PlateReadings& in) {
    studio::paint_surface_texture(ui.ctx(), p, r, 1);
    if (layout.has_plate()) {
        const tk::Rect slot = layout.plate;
        const tk::Rect inset{{slot.min.x + 7.0f, slot.min.y + 5.0f},
                             {slot.max.x - 7.0f, slot.max.y - 5.0f}};
        // What fits is decided by width: above 34 inside the margins (a slot over 48) there is a
        // meter and its reading, above 82 (a slot over 96) a label strip as well.
        if (inset.width() > 34.0f) {
            const float strip_bottom = inset.min.y + 0.24f * inset.height();
            float meter_top = inset.min.y;
            // The strip takes the top 24 percent and pushes the meter down: with an inset 100 high
            // it ends at 24 and the meter starts at 26. Without it the meter starts at the top.
            if (inset.width() > 82.0f) {
                studio::paint_label_strip(ui, skin,
                                          tk::Rect{inset.min, {inset.max.x, strip_bottom}},
                                          stage_label(in.language, 2), false);
                meter_top = strip_bottom + 2.0f;
            }
            const tk::Rect meter{{inset.min.x + 3.0f, meter_top},
                                 {inset.max.x - 3.0f, inset.max.y - 16.0f}};
            studio::paint_needle_meter(ui.ctx(), p, meter, in.dynamics_on,
                                       safe_reading(in.compressor_reduction_db, 0.0f, 20.0f));
            // The reading is 13 points high and centred 11 above the slot's foot, so its top lies
            // 17.5 above the foot. The meter ends 21 above it, which leaves 3.5 between them.
            const float band_c = slot.max.y - 11.0f;
            paint_fitted(
                ui, p,
                tk::Rect{{slot.min.x + 3.0f, band_c - 6.5f}, {slot.max.x - 3.0f, band_c + 6.5f}},
                reduction_text(in.language, in.compressor_reduction_db), "ui", 10.5f,
                skin.colours[1]);
        }
    }
    // The sixth cell is set apart by a darker ground that runs to the row's right edge, with a
    // line on its left side; shorter rows skip this.
    if (layout.cells.size() >= 6) {
        const float x = layout.cells[5].rect.min.x;
        fill(p, tk::Rect{{x, r.min.y}, r.max}, plate_black(58));
        p.line_segment({x + 0.5f, r.min.y}, {x + 0.5f, r.max.y},
                       tk::Stroke{1.0f, at_share(skin.colours[2], 0.66f)});
    }
}

void colour_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout) {
    studio::paint_surface_texture(ui.ctx(), p, r, 0);
    if (!layout.has_plate())
        return;
    paint_sleeve(ui, layout.plate, 2, false);
    static constexpr std::array<std::uint32_t, 3> kLines{0x321711, 0xE54A14, 0xFEF3BC};
    for (std::size_t i = 0; i < 3; ++i) {
        // The centres lie 2, 4 and 6 points above the foot and the strokes are 2 wide, so the
        // three lines touch without overlapping.
        const float y = r.max.y - 2.0f * static_cast<float>(i + 1);
        p.line_segment({layout.plate.max.x, y}, {r.max.x, y},
                       tk::Stroke{2.0f, plate_hex(kLines[i])});
    }
}

void image_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout,
                  const studio::PlateSkin& skin) {
    vertical_gradient(
        p, r, {{0.0f, plate_hex(0x003834)}, {0.5f, skin.colours[0]}, {1.0f, plate_hex(0x031C22)}});
    if (!layout.has_plate())
        return;
    const tk::Vec2 c = layout.plate.center();
    // The ellipses are centred on the slot but sized from the whole row, so they reach beyond the
    // slot and rely on the clip set in plate_view. They are drawn before the sleeve, which covers
    // their middle.
    for (int i = 0; i < 3; ++i) {
        const float rx = (0.28f + 0.074f * static_cast<float>(i)) * r.width();
        const float ry = (0.44f + 0.022f * static_cast<float>(i)) * r.height();
        std::vector<tk::Vec2> pts(64);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const float a = 2.0f * kPlatePi * static_cast<float>(k) / 64.0f;
            pts[k] = {c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
        }
        p.polyline(pts, true, tk::Stroke{0.8f, at_share(skin.colours[2], 0.29f)});
    }
    paint_sleeve(ui, layout.plate, 3, true);
}

void limit_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout,
                  const studio::PlateSkin& skin, const PlateReadings& in) {
    studio::paint_surface_texture(ui.ctx(), p, r, 1);
    if (!layout.has_plate())
        return;
    const tk::Rect slot = layout.plate;
    fill(p, slot, skin.colours[2]);
    // The window takes 40 percent of the slot's height up to 68 points: a slot 120 high gives 48,
    // and from 170 on it stops growing. The label above and the caption below are placed from this
    // height.
    const float h = std::min(0.4f * slot.height(), 68.0f);
    const float c = slot.center().y;
    // The skin is shared and const, so the darker label colour goes into a copy used for this
    // strip alone.
    studio::PlateSkin strip_skin = skin;
    strip_skin.colours[1] = plate_hex(0x161C1E);
    studio::paint_label_strip(
        ui, strip_skin,
        tk::Rect{{slot.min.x, slot.min.y + 2.0f}, {slot.max.x, c - h / 2.0f - 2.0f}},
        stage_label(in.language, 5), slot.width() < 105.0f);
    const tk::Rect window{{slot.min.x + 10.0f, c - h / 2.0f}, {slot.max.x - 10.0f, c + h / 2.0f}};
    studio::paint_bezel(p, window, plate_hex(0x131812));
    paint_fitted(ui, p, tk::Rect{window.min, {window.max.x, window.max.y - 16.0f}},
                 reduction_text(in.language, in.limiter_reduction_db), "digital",
                 std::clamp(window.width() / 5.8f, 9.0f, 20.0f), skin.colours[3]);
    const float row_l = window.min.x + 6.0f;
    const float row_r = window.max.x - 6.0f;
    const float row_w = row_r - row_l;
    // The count lies between 8 and 29, so the divisions by n below cannot hit zero. A row 100 wide
    // gets 20 LEDs at a pitch of 5, each 4 wide with a gap of 1.
    const int n = limiter_led_count(row_w);
    const int lit = limiter_leds_lit(in.limiter_reduction_db, n);
    const float led_w = std::max(row_w / static_cast<float>(n) - 1.0f, 1.0f);
    const float y1 = window.max.y - 6.0f;
    for (int k = 0; k < n; ++k) {
        const float x = row_l + row_w * static_cast<float>(k) / static_cast<float>(n);
        tk::Color32 colour = plate_hex(0x30362C);
        // The first 70 percent of the row lights in the skin's colour and the rest in orange: with
        // 20 LEDs the change comes at k = 14.
        if (k < lit)
            colour = static_cast<float>(k) < 0.7f * static_cast<float>(n) ? skin.colours[3]
                                                                          : plate_hex(0xFF8E39);
        fill(p, tk::Rect{{x, y1 - 9.0f}, {x + led_w, y1}}, colour);
    }
    paint_fitted(
        ui, p,
        tk::Rect{{slot.min.x + 5.0f, window.max.y + 6.0f}, {slot.max.x - 5.0f, slot.max.y - 2.0f}},
        translate(in.language, "Gain reduction"), "ui", 11.0f, plate_hex(0x161C1E));
}

void overview_design(tk::Ui& ui, const tk::Painter& p, tk::Rect r, const StageRowLayout& layout,
                     const PlateReadings& in) {
    vertical_gradient(
        p, r,
        {{0.0f, plate_hex(0x275D78)}, {0.6f, plate_hex(0x194663)}, {1.0f, plate_hex(0x102F48)}});
    if (layout.has_plate()) {
        const tk::Rect slot = layout.plate;
        fill(p, slot, plate_hex(0x143248));
        const tk::Rect room{{slot.min.x + 6.0f, slot.min.y + 4.0f},
                            {slot.max.x - 6.0f, slot.max.y - 4.0f}};
        // Largest box of ratio 1.57 that fits the room: 200 by 100 gives a deck of 157 by 100. A
        // slot smaller than its margins makes w zero or negative, and then no deck is drawn.
        const float w = std::min(room.width(), room.height() * 1.57f);
        const float h = w / 1.57f;
        if (w > 0.0f && h > 0.0f) {
            const tk::Vec2 c = room.center();
            const tk::Rect deck{{c.x - w / 2.0f, c.y - h / 2.0f}, {c.x + w / 2.0f, c.y + h / 2.0f}};
            studio::paint_surface_texture(ui.ctx(), p, deck, 0);
            // Both levels stay at 0 while the readings are not to be shown, whatever the reel
            // levels hold.
            std::array<float, 2> levels{0.0f, 0.0f};
            if (in.show_levels)
                levels = gain_reduction_fractions(in.reel_levels_db);
            studio::paint_tape_reels(ui.ctx(), {in.tape, in.duration_s, in.position_s}, p, deck,
                                     plate_hex(0xFF9D36), levels);
        }
        p.line_segment({slot.max.x - 0.5f, r.min.y}, {slot.max.x - 0.5f, r.max.y},
                       tk::Stroke{1.0f, plate_hex(0x74848C)});
    }
    // With a single cell, first and last are the same one, and the lines along the foot shrink to
    // zero length.
    if (!layout.cells.empty()) {
        const tk::Rect first = layout.cells.front().rect;
        const tk::Rect last = layout.cells.back().rect;
        fill(p, tk::Rect{{last.min.x, r.min.y}, r.max}, plate_hex(0x142C3B));
        p.line_segment({first.max.x, r.min.y + 13.0f}, {first.max.x, r.max.y - 14.0f},
                       tk::Stroke{1.0f, at_share(plate_hex(0x7A95A5), 0.68f)});
        static constexpr std::array<std::uint32_t, 3> kLines{0x0F263A, 0xF4AB3E, 0xFFECCA};
        for (std::size_t i = 0; i < 3; ++i) {
            const float y = r.max.y - (1.5f + 2.0f * static_cast<float>(i));
            p.line_segment({first.min.x, y}, {last.min.x, y},
                           tk::Stroke{2.0f, plate_hex(kLines[i])});
        }
    }
    // Here the row's texture goes on last, over the deck and the lines, whereas the other textured
    // pages lay it under their decoration.
    studio::paint_surface_texture(ui.ctx(), p, r, 0);
}

}  // namespace

// Samples at pixel centres, so u and v stay strictly inside 0..1: at size 256 the first is 0.5 /
// 256. A cell outside 1 to 3 gives fully transparent pixels, and size 0 an empty list.
std::vector<tk::Color32> sleeve_pixels(std::uint8_t cell, std::size_t size) {
    std::vector<tk::Color32> out(size * size);
    for (std::size_t y = 0; y < size; ++y) {
        for (std::size_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            Rgb c{0.0f, 0.0f, 0.0f};
            if (cell == 1)
                c = sleeve_waves(u, v);
            else if (cell == 2)
                c = sleeve_sun(u, v);
            else if (cell == 3)
                c = sleeve_rings(u, v);
            out[y * size + x] = cell >= 1 && cell <= 3 ? opaque(c.r, c.g, c.b) : tk::Color32{};
        }
    }
    return out;
}

// Centred, the square takes 96 percent of the shorter side. Otherwise it starts at the left edge
// and may be 1.24 times the height, capped by the width: in 200 by 100 the side is 124 and 12
// points stick out above and below, which paint_sleeve clips off.
tk::Rect sleeve_square(tk::Rect rect, bool centred) {
    const float w = rect.width();
    const float h = rect.height();
    if (centred) {
        const float side = 0.96f * std::min(w, h);
        const tk::Vec2 c = rect.center();
        return {{c.x - side / 2.0f, c.y - side / 2.0f}, {c.x + side / 2.0f, c.y + side / 2.0f}};
    }
    const float side = std::min(1.24f * h, w);
    const float cy = rect.center().y;
    return {{rect.min.x, cy - side / 2.0f}, {rect.min.x + side, cy + side / 2.0f}};
}

void paint_sleeve(tk::Ui& ui, tk::Rect rect, std::uint8_t cell, bool centred) {
    // Written as a negated test so that a NaN size also returns here.
    if (!(rect.width() > 0.0f && rect.height() > 0.0f))
        return;
    const tk::Rect sq = sleeve_square(rect, centred);
    const float side = sq.width();
    if (!(side > 0.0f))
        return;
    const auto tex = sleeve_texture(ui.ctx(), cell);
    const float ppp = ui.ctx().viewport().pixels_per_point();
    // Picture texels per screen pixel, used to choose the texture: a side of 128 points at 2
    // pixels per point gives 1. A scale that is not positive counts as 1.
    const float texels = 256.0f / (side * (ppp > 0.0f ? ppp : 1.0f));
    // When the waves are cropped, the picture slides down to keep its upper part in view: height
    // 100 with side 124 shifts v by about -0.09. The visible part starts at half the cropped
    // share, and 0.47 is below that half, so visible coordinates do not go below 0.
    const float shift =
        cell == 1 && rect.height() < side ? -0.47f * (1.0f - rect.height() / side) : 0.0f;
    static constexpr std::array<float, 6> kCols{0.0f, 0.095f, 0.65f, 0.78f, 0.915f, 1.0f};
    static constexpr std::array<float, 4> kRows{0.0f, 0.1f, 0.83f, 1.0f};
    // Edge weights per column: a centred sleeve fades on both sides, one at the left edge is solid
    // there and fades only to the right.
    static constexpr std::array<float, 6> kColCentred{0, 1, 1, 1, 1, 0};
    static constexpr std::array<float, 6> kColSide{1, 1, 1, 0.93f, 0.5f, 0};
    // Top and bottom fade only if the square's edges lie inside the rectangle; where it fills or
    // overruns the height, fading would show a seam at the clip.
    const bool fade_rows = centred || rect.height() > side + 1.0f;
    tk::shape::Mesh mesh;
    mesh.texture = tex->texture(ui.ctx().textures(), texels);
    for (std::size_t j = 0; j < kRows.size(); ++j) {
        const float rw = fade_rows ? (j == 0 || j == 3 ? 0.0f : 1.0f) : 1.0f;
        for (std::size_t i = 0; i < kCols.size(); ++i) {
            const float cw = centred ? kColCentred[i] : kColSide[i];
            const auto a =
                static_cast<std::uint8_t>(std::clamp(255.0f * cw * rw + 0.5f, 0.0f, 255.0f));
            // The weight goes into colour and alpha alike, as premultiplied white, so the
            // interpolated vertex colour fades the picture without tinting it.
            mesh.vertices.push_back({{sq.min.x + kCols[i] * side, sq.min.y + kRows[j] * side},
                                     {kCols[i], kRows[j] + shift},
                                     tk::Color32{a, a, a, a}});
        }
    }
    for (std::uint32_t j = 0; j + 1 < kRows.size(); ++j) {
        for (std::uint32_t i = 0; i + 1 < kCols.size(); ++i) {
            // Vertices are stored row by row, six to a row, so a + 6 is the one below a. The first
            // square becomes triangles 0, 1, 6 and 1, 7, 6; changing the number of columns means
            // changing these sixes.
            const std::uint32_t a = j * 6 + i;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 6, a + 1, a + 7, a + 6});
        }
    }
    ui.painter().with_clip(rect).mesh(std::move(mesh));
}

int limiter_led_count(float row_width) {
    // A NaN would pass through the clamp, and casting it to int is undefined, so it takes the
    // lower limit of 8. A width of 60 gives 12, and from 145 on it is 29.
    const float n = std::isnan(row_width) ? 8.0f : std::clamp(row_width / 5.0f, 8.0f, 29.0f);
    return static_cast<int>(n);
}

// The row spans 12 dB and an LED lights once the reduction is strictly above its lower bound. With
// 20 LEDs, 3 dB gives g = 0.25 and lights k = 0 to 4; 0 dB lights none, while a small positive
// reduction already lights the first.
int limiter_leds_lit(float reduction_db, int count) {
    const float g = safe_reading(reduction_db, 0.0f, 1000.0f) / 12.0f;
    int lit = 0;
    for (int k = 0; k < count; ++k)
        if (g > static_cast<float>(k) / static_cast<float>(count))
            ++lit;
    return lit;
}

std::string reduction_text(kit::Language language, float reduction_db) {
    // Silence reads as no reduction; a runaway reading as the minus-infinity form.
    const float r = safe_reading(reduction_db, 0.0f, 1000.0f);
    std::string text = format_level_db(language, -static_cast<double>(r));
    text += ' ';
    text += translate(language, "dB");
    return text;
}

void plate_view(tk::Ui& ui, const PlateReadings& readings, const StageRowLayout& layout,
                const studio::PlateSkin& skin) {
    const tk::Rect r = layout.area;
    if (!(r.width() > 0.0f && r.height() > 0.0f))
        return;
    tk::Ui plate = ui.child(r, tk::Layout{}, ui.id().with("dizirev.plate"));
    plate.set_clip(r);
    const tk::Painter p = plate.painter();
    // The skin's ground goes down first, so a design that returns early for lack of a slot still
    // leaves a filled plate.
    fill(p, r, skin.colours[0]);
    switch (layout.page) {
        case 0:
            tone_design(plate, p, r, layout);
            break;
        case 1:
            contour_design(plate, p, r, layout, skin);
            break;
        case 2:
            dynamics_design(plate, p, r, layout, skin, readings);
            break;
        case 3:
            colour_design(plate, p, r, layout);
            break;
        case 4:
            image_design(plate, p, r, layout, skin);
            break;
        case 5:
            limit_design(plate, p, r, layout, skin, readings);
            break;
        // Page numbers outside 0 to 5 land here, the overview among them.
        default:
            overview_design(plate, p, r, layout, readings);
            break;
    }
    // The common finish: a sheen at the top, a shade at the foot, the top edge's line.
    vertical_gradient(p, r,
                      {{0.0f, plate_white(22)},
                       {0.06f, tk::Color32{}},
                       {0.89f, tk::Color32{}},
                       {1.0f, plate_black(44)}});
    // Half a point down, a stroke 1 wide fills exactly the first point below the top edge instead
    // of being cut in half by the clip.
    p.line_segment({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f},
                   tk::Stroke{1.0f, plate_white(26)});
    if (layout.page != kOverviewPage) {
        // Shaded after the finish, so the column darkens the sheen as well; a column without width
        // is skipped.
        const tk::Rect column = layout.stage_column();
        if (column.width() > 0.0f) {
            fill(p, column, plate_black(19));
            p.line_segment({column.min.x + 0.5f, r.min.y}, {column.min.x + 0.5f, r.max.y},
                           tk::Stroke{1.0f, at_share(skin.colours[1], 0.13f)});
        }
    }
}

}  // namespace dizirev::app
