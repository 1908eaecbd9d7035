// Synthetic measurements and whole pages of the studio's analysis painters, for the photographs
// of tests/studio/window and for the interface benchmark (bench/analysis.cpp): loudness history
// around −14 LUFS with meters, fold-down traces and spectrum, aged ribbons, harmonic waves and
// waterfall, vectorscope, polar fan and detail, the 48-band stage, paired envelopes, the transfer
// curve, the waveform lane and a seven-segment clock. Deterministic: no clock, no randomness.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/field_stage.hpp"
#include "studio/components/analysis/fold.hpp"
#include "studio/components/analysis/harmonic.hpp"
#include "studio/components/analysis/level_meter.hpp"
#include "studio/components/analysis/loudness.hpp"
#include "studio/components/analysis/paired.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/analysis/ribbon.hpp"
#include "studio/components/analysis/seven_segment.hpp"
#include "studio/components/analysis/vectors.hpp"
#include "studio/components/instrument/transfer_curve.hpp"
#include "studio/components/waveform_preview/lane.hpp"

namespace dizirev::studio::gallery_data {

using kit::ThemePalette;

// A small deterministic noise in −1..1.
inline float noise(std::uint32_t i) {
    // Mixes the index with wrapping unsigned arithmetic and maps the low 16 bits: 0 gives −1 and
    // 65535 gives 1. The same index gives the same value, so callers that want unrelated noise
    // must shift the index.
    i = (i ^ 61u) ^ (i >> 16);
    i *= 9u;
    i ^= i >> 4;
    i *= 0x27d4eb2du;
    i ^= i >> 15;
    return static_cast<float>(i & 0xffffu) / 32767.5f - 1.0f;
}

// The input of the pages, filled once by make_data and then read through const references, so one
// set can serve every page and frame.
struct Data {
    std::vector<LoudnessPoint> loudness;
    std::vector<FoldWavePoint> waves;
    std::vector<FoldSpectrumBin> spectrum;
    std::vector<std::vector<Vec2>> ribbons;  // in a 0..1 × 0..1 unit area, y down
    std::vector<HarmonicFrame> frames;
    std::vector<StereoPair> main_pairs;
    std::vector<StereoPair> second_pairs;
    PhaseHistogram histogram;
    std::vector<FieldSource> sources;
    std::vector<float> envelope[2];
    std::vector<float> peaks;
    std::vector<float> rms;
};

// Every value follows from loop indices alone, so two calls give the same data. A changed constant
// or count changes what the pages show.
inline Data make_data() {
    Data d;
    constexpr float kPi = std::numbers::pi_v<float>;
    for (int i = 0; i < 900; ++i) {
        const float t = static_cast<float>(i);
        // Swings between −18.6 and −9.4 around the −14 target; the slower short-term value below
        // stays within −15.6 and −12.4.
        const float momentary = -14.0f + 3.2f * std::sin(t * 0.045f) + 1.4f * noise(i);
        const float short_term = -14.0f + 1.6f * std::sin(t * 0.02f + 0.5f);
        // Points 301 to 329 drop to −120 in the momentary value while the short-term one goes on,
        // so the history has a gap in one trace beside an unbroken other.
        d.loudness.push_back({{(i > 300 && i < 330) ? -120.0f : momentary, short_term}});
    }
    for (int i = 0; i < 1200; ++i) {
        const float t = static_cast<float>(i);
        const float env = 0.5f + 0.5f * std::sin(t * 0.021f);
        const float l = env * (0.6f + 0.4f * std::abs(noise(i)));
        // The shift by 7777 keeps the right channel from repeating the left one's noise.
        const float r = env * (0.5f + 0.4f * std::abs(noise(i + 7777)));
        // The third value is the mean of both channels times 0.5 to 0.9, so the fold-down lies
        // below the mean. With l = r = 0.8 and a factor of 0.5 it is 0.4.
        d.waves.push_back({{l, r, 0.5f * (l + r) * (0.7f + 0.2f * std::sin(t * 0.07f))}});
    }
    for (int i = 0; i < 160; ++i) {
        // Divided by 159, not 160, so that the last of the 160 bins lands exactly on u = 1.
        const float u = static_cast<float>(i) / 159.0f;
        const float stereo = -18.0f - 44.0f * u + 5.0f * std::sin(u * 19.0f) + 2.0f * noise(i);
        // Three humps, weighted by u: the loss is 1 at u = 1/6, 3 at 1/2 and 5 at 5/6. The square
        // keeps it from going negative, so the second curve does not rise above the first.
        const float loss = 6.0f * std::pow(std::sin(u * kPi * 3.0f), 2.0f) * u;
        d.spectrum.push_back({stereo, stereo - loss});
    }
    // Twelve curves of 121 points. The index k shifts both the noise and the slow wobble, so
    // neighbours look alike without being equal; draw_ribbons takes k = 0 as the front one.
    for (int k = 0; k < 12; ++k) {
        std::vector<Vec2> curve;
        for (int i = 0; i <= 120; ++i) {
            const float u = static_cast<float>(i) / 120.0f;
            // A broad peak at u = 0.22 and a narrower one at 0.62 over a falling slope. At u =
            // 0.22 the level is about 0.71 before noise and wobble, which the flip below turns
            // into y of about 0.29.
            const float level = 0.62f * std::exp(-3.0f * std::pow(u - 0.22f, 2.0f) * 6.0f) +
                                0.25f * std::exp(-std::pow(u - 0.62f, 2.0f) * 40.0f) +
                                0.12f * (1.0f - u) + 0.03f * noise(i * 31 + k * 977) +
                                0.04f * std::sin(static_cast<float>(k) * 0.7f + u * 9.0f);
            curve.push_back({u, 1.0f - level});
        }
        d.ribbons.push_back(std::move(curve));
    }
    for (int k = 0; k < 32; ++k) {
        HarmonicFrame f;
        // Goes from 1 to 3.5 over the frames. It never comes near zero, which matters because
        // tanh(drive) is a divisor below.
        const float drive = 1.0f + 2.5f * (0.5f + 0.5f * std::sin(static_cast<float>(k) * 0.35f));
        for (int i = 0; i < 64; ++i) {
            // 64 samples cover exactly one period of the sine, without repeating the starting
            // point.
            const float x = std::sin(2.0f * kPi * static_cast<float>(i) / 64.0f);
            f.input.push_back(x);
            // Dividing by tanh(drive) holds the peak at 0.95 whatever the drive: x = 1 gives 0.95,
            // and more drive changes the shape, not the height.
            f.output.push_back(std::tanh(drive * x) / std::tanh(drive) * 0.95f);
        }
        // Index 0 is the fundamental at −1. Later ones fall by 6 a step, and even indices, the odd
        // harmonics, lie 14 lower still: around −24 for index 1 and −44 for index 2, each moving
        // by up to 8 over the frames.
        for (int h = 0; h < 12; ++h)
            f.harmonics.push_back(h == 0 ? -1.0f
                                         : -18.0f - 6.0f * static_cast<float>(h) +
                                               8.0f * std::sin(static_cast<float>(k) * 0.3f + h) -
                                               (h % 2 == 1 ? 0.0f : 14.0f));
        d.frames.push_back(std::move(f));
    }
    for (int i = 0; i < 1024; ++i) {
        const float t = static_cast<float>(i);
        // The pairs are built from a mid and a side part, as mid − side and mid + side. The main
        // pairs have a small side part and look narrow; the second ones have nearly as much side
        // as mid and look wide.
        const float mid = 0.7f * std::sin(t * 0.031f) * (0.6f + 0.4f * std::sin(t * 0.002f));
        const float side = 0.22f * std::sin(t * 0.047f + 1.0f) + 0.05f * noise(i);
        d.main_pairs.push_back({mid - side, mid + side});
        const float m2 = 0.4f * std::sin(t * 0.013f);
        const float s2 = 0.35f * std::sin(t * 0.029f);
        d.second_pairs.push_back({m2 - s2, m2 + s2});
    }
    // Needs both lists of pairs complete, so it must stay after the loop that fills them. Both
    // polar painters read the result.
    update_phase_histogram(d.histogram, d.second_pairs, d.main_pairs, 0.0f);
    for (int i = 0; i < 48; ++i) {
        const float u = static_cast<float>(i) / 47.0f;
        // The first value swings wider as u grows, starting from 0 and staying within ±0.55, so
        // the sources fan out from the centre. Source 30 alone has its last flag set.
        d.sources.push_back({0.55f * std::sin(u * 7.0f) * u,
                             0.15f + 0.5f * std::abs(std::sin(u * 4.0f)),
                             -20.0f - 40.0f * u + 8.0f * std::sin(u * 13.0f), i == 30});
    }
    // The lane number shifts the phase, and the noise by 400, more than the 360 points of a lane,
    // so the two lanes share no noise index. The second is also scaled to 0.8.
    for (int lane = 0; lane < 2; ++lane)
        for (int i = 0; i < 360; ++i) {
            const float t = static_cast<float>(i);
            d.envelope[lane].push_back((0.5f + 0.4f * std::sin(t * 0.05f + lane)) *
                                       (0.7f + 0.3f * std::abs(noise(i + 400 * lane))) *
                                       (lane == 0 ? 1.0f : 0.8f));
        }
    for (int i = 0; i < 8192; ++i) {
        const float t = static_cast<float>(i);
        const float env = 0.35f + 0.3f * std::sin(t * 0.0021f) + 0.2f * std::sin(t * 0.013f);
        // Six samples at the start of each 512 are raised by 0.4, which makes 16 clicks in the
        // 8192 samples; the min below caps the sum at 1.
        const float transient = (i % 512) < 6 ? 0.4f : 0.0f;
        // Samples 5001 to 5299 are zero in both lists, a stretch of silence for the lane to show.
        const float silence = (i > 5000 && i < 5300) ? 0.0f : 1.0f;
        d.peaks.push_back(silence *
                          std::min(1.0f, env * (0.8f + 0.2f * std::abs(noise(i))) + transient));
        // Leaves the clicks out, so they stand out in the peaks but not in the RMS body.
        d.rms.push_back(silence * env * 0.55f);
    }
    return d;
}

// Keeps the three colour channels and replaces the alpha, for painters that get a theme colour as
// solid ink.
inline Color32 opaque(Color32 c) {
    return {c.r, c.g, c.b, 255};
}

// A titled panel: its label above, its plot rect returned.
inline PlotRect panel(tk::Ui& ui, const ThemePalette& p, Rect r, const char* title) {
    tk::Painter painter = ui.painter();
    painter.text({r.min.x, r.min.y}, title,
                 tk::FontId{tk::FontFamily::Proportional, tk::FontWeight::SemiBold, 11.0f},
                 p.muted);
    // The top 18 units stay free for the title; without them it would lie under the filled plot.
    const Rect plot{{r.min.x, r.min.y + 18.0f}, r.max};
    painter.rect_filled(plot, tk::CornerRadii::same(4.0f), p.surface);
    painter.rect_stroke(plot, tk::CornerRadii::same(4.0f), {1.0f, p.border},
                        tk::StrokeKind::Inside);
    // Pulled in by 6 on each side so that curves clear the border. A cell from (16, 16) to (500,
    // 300) returns 22 to 494 across and 40 to 294 down.
    return PlotRect::of(plot.expand(-6.0f));
}

// Turns fractions of the page into a rectangle, inside a margin of 16 and with 12 taken off the
// right and bottom as the gap. On a page 1000 wide starting at 0, the fractions 0 to 0.5 give 16
// to 488, and the next cell begins at 500.
inline Rect cell(const tk::Ui& ui, float x0, float y0, float x1, float y1) {
    const Rect m = ui.max_rect();
    const float w = m.width() - 32.0f, h = m.height() - 32.0f;
    return {{m.min.x + 16.0f + x0 * w, m.min.y + 16.0f + y0 * h},
            {m.min.x + 16.0f + x1 * w - 12.0f, m.min.y + 16.0f + y1 * h - 12.0f}};
}

inline void draw_loudness_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const PlotRect hist =
        panel(ui, p, cell(ui, 0, 0, 0.72f, 0.55f), "LOUDNESS HISTORY  (target −14 LUFS)");
    paint_loudness_history({hist, p.border, {p.accent_text, p.warning}}, ui.painter(), d.loudness,
                           true, 700, -14.0f);
    const PlotRect meters =
        panel(ui, p, cell(ui, 0.72f, 0, 1, 0.55f), "METERS  −70 / −20 / −3 / 0 dB");
    const float levels[4] = {-70.0f, -20.0f, -3.0f, 0.0f};
    // Four equal columns, each inset by 8 at both sides: a plot 400 wide gives columns of 100 and
    // meters of 84.
    const float mw = meters.width() / 4.0f;
    for (int i = 0; i < 4; ++i) {
        const PlotRect r{meters.left + mw * static_cast<float>(i) + 8.0f, meters.top + 4.0f,
                         meters.left + mw * static_cast<float>(i + 1) - 8.0f, meters.bottom - 4.0f};
        // Fixed colours instead of the theme's. Of the two readings the first is 2 below the
        // second, so they can be told apart; the last meter gets −2 and 0.
        paint_level_meter({r, Color32::from_rgb(24, 30, 34), Color32::from_rgb(64, 220, 140),
                           Color32::from_rgb(250, 196, 40), Color32::from_rgb(250, 70, 60)},
                          ui.painter(), Color32::from_rgb(30, 120, 90), levels[i] - 2.0f,
                          levels[i]);
    }
    const PlotRect polar = panel(ui, p, cell(ui, 0, 0.55f, 0.5f, 1), "POLAR DETAIL");
    paint_field_polar_detail(d.histogram, ui.painter(), polar, p.border, p.muted,
                             {p.accent_text, p.success, p.danger});
    const PlotRect fan = panel(ui, p, cell(ui, 0.5f, 0.55f, 1, 1), "POLAR FAN");
    paint_field_polar(d.histogram, ui.painter(), fan, {p.accent_text, p.success, p.danger});
}

// The border keeps the theme's alpha; the four trace colours are made solid. Waves and spectrum
// take the same style, so a colour means the same in both.
inline FoldStyle fold_style(const ThemePalette& p) {
    return {opaque(p.accent_text), opaque(p.warning), opaque(p.success), opaque(p.danger),
            p.border};
}

inline void draw_fold_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const PlotRect waves = panel(ui, p, cell(ui, 0, 0, 1, 0.5f), "FOLD-DOWN WAVES  L / R / M");
    paint_fold_waves(fold_style(p), ui.painter(), waves, d.waves, true, 640);
    const PlotRect spectrum = panel(ui, p, cell(ui, 0, 0.5f, 1, 1), "FOLD-DOWN SPECTRUM");
    paint_fold_spectrum(fold_style(p), ui.painter(), spectrum, d.spectrum, true, 70);
}

// The ramp is tied to this rectangle, so the points drawn with it should come from to_area with
// the same one.
inline RampArea unit_ramp(const PlotRect& r, const ThemePalette& p) {
    return {r, opaque(p.danger), opaque(p.warning), opaque(p.accent_text)};
}

// Scales unit points into r without flipping, since their y already runs down. In a rectangle from
// 100 to 300 across and 50 to 150 down, (0.5, 0.25) becomes (200, 75). An empty curve stays empty.
inline std::vector<Vec2> to_area(const std::vector<Vec2>& unit, const PlotRect& r) {
    std::vector<Vec2> out;
    out.reserve(unit.size());
    for (const Vec2 u : unit)
        out.push_back({r.left + u.x * r.width(), r.top + u.y * r.height()});
    return out;
}

// Paints from the oldest curve to the newest, so that nearer ribbons cover those behind them;
// shared by the ribbon page and the dense page.
inline void draw_ribbons(tk::Ui& ui, const ThemePalette& p, const Data& d, const PlotRect& r,
                         float ppp) {
    const RampArea area = unit_ramp(r, p);
    const std::array<Color32, 3> far = {opaque(p.accent), opaque(p.muted), opaque(p.border)};
    // Tests before it decrements, so the unsigned index runs from 11 down to 0 and does not wrap.
    for (std::size_t k = d.ribbons.size(); k-- > 0;) {
        const auto pts = to_area(d.ribbons[k], r);
        // Runs from about 0.05 for k = 0 to about 0.89 for k = 11, inside 0 to 1 at both ends.
        const float age = (static_cast<float>(k) + 0.6f) / 13.0f;
        paint_ribbon(area, ui.painter(), pts, p.surface, far, age, 1.0f, false, ppp);
        // A second pass with the flag set, half a step older, for every curve but the oldest.
        if (k + 1 < d.ribbons.size())
            paint_ribbon(area, ui.painter(), pts, p.surface, far, age + 0.5f / 13.0f, 1.0f, true,
                         ppp);
    }
    // Comes last so that it lies on top. It reads ribbons[0], so the data must hold at least one
    // curve.
    paint_filled_curve(area, ui.painter(), to_area(d.ribbons[0], r), 0.9f);
}

inline void draw_spectrum_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const PlotRect r =
        panel(ui, p, cell(ui, 0, 0, 1, 1), "RIBBONS  12 aged curves and the filled front curve");
    // The scale comes from the viewport, so the ribbons follow the display's pixel density.
    draw_ribbons(ui, p, d, r, ui.ctx().viewport().pixels_per_point());
}

inline HarmonicStyle harmonic_style(const ThemePalette& p) {
    return {opaque(p.accent_text), opaque(p.success), opaque(p.warning), p.border,
            opaque(p.danger)};
}

inline void draw_harmonic_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const PlotRect waves = panel(ui, p, cell(ui, 0, 0, 0.5f, 1), "HARMONIC WAVES  32 frames");
    paint_harmonic_waves(harmonic_style(p), ui.painter(), waves, d.frames);
    const PlotRect fall =
        panel(ui, p, cell(ui, 0.5f, 0, 1, 1), "HARMONIC WATERFALL  (3rd hovered)");
    // The index counts from zero, so 2 is the third one, as the title says.
    paint_harmonic_waterfall(harmonic_style(p), ui.painter(), fall, d.frames, true, 2);
}

// The densest analysis page: the waterfall beside the ribbons.
inline void draw_dense_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    // The painters and styles of the two pages above at half width, so a change to draw_ribbons or
    // harmonic_style changes this page and its cost too.
    const PlotRect fall = panel(ui, p, cell(ui, 0, 0, 0.5f, 1), "HARMONIC WATERFALL");
    paint_harmonic_waterfall(harmonic_style(p), ui.painter(), fall, d.frames, true, 2);
    const PlotRect r = panel(ui, p, cell(ui, 0.5f, 0, 1, 1), "RIBBONS");
    draw_ribbons(ui, p, d, r, ui.ctx().viewport().pixels_per_point());
}

inline void draw_stereo_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const PlotRect big = panel(ui, p, cell(ui, 0, 0, 0.34f, 0.62f), "VECTORSCOPE  with trails");
    paint_vectorscope(
        {d.second_pairs, d.main_pairs, p.border, opaque(p.muted), opaque(p.accent_text), true},
        ui.painter(), big);
    const PlotRect small = panel(ui, p, cell(ui, 0, 0.62f, 0.17f, 1), "SMALL");
    // No second pairs and the flag off: the plain scope in a small cell, beside the large one with
    // trails.
    paint_vectorscope({{}, d.main_pairs, p.border, opaque(p.muted), opaque(p.success), false},
                      ui.painter(), small);
    const PlotRect fan = panel(ui, p, cell(ui, 0.17f, 0.62f, 0.34f, 1), "POLAR FAN");
    paint_field_polar(d.histogram, ui.painter(), fan, {p.accent_text, p.success, p.danger});
    const PlotRect st =
        panel(ui, p, cell(ui, 0.34f, 0, 1, 1), "STEREO STAGE  48 bands, band 12 hovered");
    // One stage serves the grid and the points, so both use the same rectangle and colours. The
    // grid goes first, or it would cross over the points.
    const FieldStage stage{st,       opaque(p.accent_text), opaque(p.success), opaque(p.warning),
                           p.border, opaque(p.danger)};
    paint_field_grid(stage, ui.painter());
    paint_field_points(stage, ui.painter(), d.sources, 12);
}

inline void draw_transport_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const Rect env_cell = cell(ui, 0, 0, 0.62f, 0.42f);
    const PlotRect env =
        panel(ui, p, env_cell, "PAIRED ENVELOPES  (B emphasised, playhead at 40 %)");
    // Splits the plot into two lanes with a gap of 6, 3 on either side of the middle.
    const float mid = (env.top + env.bottom) / 2.0f;
    paint_paired_envelopes({{PlotRect{env.left, env.top, env.right, mid - 3.0f},
                             PlotRect{env.left, mid + 3.0f, env.right, env.bottom}},
                            {opaque(p.accent_text), opaque(p.warning)},
                            p.border},
                           ui.painter(), d.envelope[0], d.envelope[1], 1, true, 0.4f);
    const Rect clock_cell = cell(ui, 0.62f, 0, 1, 0.42f);
    const PlotRect clock = panel(ui, p, clock_cell, "SEVEN-SEGMENT  12:34.5");
    const float s = 16.0f;
    float x = clock.left + 26.0f;
    const float y = (clock.top + clock.bottom) / 2.0f;
    const Color32 lit = opaque(p.danger);
    // Digits advance by 1.9 × 16 = 30.4 and separators by 8. From the left edge, "1" is at 26, "2"
    // at 56.4, the colon's dots near 80 and "3" at 94.8.
    for (const char c : std::string("12:34.5")) {
        if (c == ':' || c == '.') {
            const float r = 2.2f;
            if (c == ':') {
                // The upper dot sits 2 to the right of the lower one, so the colon leans; the
                // point below is a single dot, lower down.
                ui.painter().circle_filled({x - 6.0f, y - 0.5f * s}, r, lit);
                ui.painter().circle_filled({x - 8.0f, y + 0.5f * s}, r, lit);
            } else {
                ui.painter().circle_filled({x - 9.0f, y + s}, r, lit);
            }
            x += 8.0f;
            continue;
        }
        paint_segment_char(ui.painter(), static_cast<std::uint32_t>(c), lit, x, y, s);
        x += 1.9f * s;
    }
    // Static because the configuration holds a pointer to it: the value has to outlast the frame
    // for a change to be kept. Both curves below share it.
    static float threshold = -20.35f;
    tk::Ui curve_ui = ui.child(cell(ui, 0, 0.42f, 0.5f, 0.78f), tk::Layout{});
    TransferCurveConfig cfg;
    cfg.label = "Threshold";
    // Unchanged up to −20.35, then a quarter of the slope: −4.35 lies 16 above and comes out at
    // −20.35 + 4 = −16.35.
    cfg.curve = [](float in) { return in <= -20.35f ? in : -20.35f + (in + 20.35f) / 4.0f; };
    cfg.operating_input = -12.0f;
    // The readout is the difference of the two operating values, −18.4 − (−12) = −6.4, so the
    // three must change together.
    cfg.operating_output = -18.4f;
    cfg.readout = "GR −6.4 dB";
    cfg.value = &threshold;
    transfer_curve(curve_ui, cfg);
    curve_ui.space(8.0f);
    cfg.embedded = TransferCurveEmbedding{110.0f, opaque(p.success)};
    // The same configuration is used again, so the first curve's readout has to be cleared or the
    // embedded one would carry it too.
    cfg.readout.reset();
    transfer_curve(curve_ui, cfg);

    tk::Ui lane_ui = ui.child(cell(ui, 0.5f, 0.42f, 1, 1), tk::Layout{});
    lane_ui.label("WAVEFORM LANE  8192 preview samples, regions, playhead at 62 %",
                  tk::FontId{tk::FontFamily::Proportional, tk::FontWeight::SemiBold, 11.0f},
                  p.muted);
    // The third region surrounds the playhead at 0.62, and the fourth ends before it starts, so
    // the lane also meets a reversed range.
    const LaneRegion regions[] = {{0.08f, 0.2f, opaque(p.success), false},
                                  {0.45f, 0.58f, opaque(p.warning), true},
                                  {0.61f, 0.64f, opaque(p.danger), false},
                                  {0.8f, 0.7f, opaque(p.danger), false}};
    WaveformLane lane{.label = "Seek",
                      .peaks = d.peaks,
                      .rms = d.rms,
                      .regions = regions,
                      .salt = 7,
                      .playhead = 0.62f,
                      .colours = std::nullopt,
                      .interactive = true};
    waveform_lane(lane, lane_ui, lane_ui.available_size().x, 34.0f);
    lane_ui.space(14.0f);
    // Both lanes have the label "Seek"; the salt is what tells the second from the first.
    lane.salt = 8;
    lane.playhead = 0.25f;
    waveform_lane(lane, lane_ui, lane_ui.available_size().x, 72.0f);
}

// Every painter with inputs it cannot use: NaN, infinite and zero-sized rectangles.
inline void draw_unusable_page(tk::Ui& ui, const ThemePalette& p, const Data& d) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the order left, top, right, bottom: a NaN edge, an infinite one, no width, no height, and
    // last a rectangle reversed in both directions.
    const PlotRect rects[] = {{nan, 10, 200, 100},
                              {10, 10, inf, 100},
                              {40, 40, 40, 90},
                              {10, 60, 300, 60},
                              {200, 200, 100, 100}};
    const tk::Painter painter = ui.painter();
    // The rectangles go straight to the painters, not through cell() or panel(), so the bad values
    // arrive unchanged.
    for (const PlotRect& r : rects) {
        paint_loudness_history({r, p.border, {p.accent, p.warning}}, painter, d.loudness, true, 3,
                               -14.0f);
        paint_level_meter({r, p.border, p.success, p.warning, p.danger}, painter, p.success, -3, 0);
        paint_fold_waves(fold_style(p), painter, r, d.waves, true, 3);
        paint_fold_spectrum(fold_style(p), painter, r, d.spectrum, true, 3);
        paint_harmonic_waves(harmonic_style(p), painter, r, d.frames);
        paint_harmonic_waterfall(harmonic_style(p), painter, r, d.frames, true, 1);
        paint_vectorscope({d.second_pairs, d.main_pairs, p.border, p.muted, p.accent, true},
                          painter, r);
        paint_field_polar(d.histogram, painter, r, {p.accent, p.success, p.danger});
        paint_field_polar_detail(d.histogram, painter, r, p.border, p.muted,
                                 {p.accent, p.success, p.danger});
        paint_paired_envelopes({{r, r}, {p.accent, p.warning}, p.border}, painter, d.envelope[0],
                               d.envelope[1], 0, true, 0.5f);
        const FieldStage stage{r, p.accent, p.success, p.warning, p.border, p.danger};
        paint_field_grid(stage, painter);
        paint_field_points(stage, painter, d.sources, 3);
        // The points are mapped into a sound 100 × 100 area and stay finite; just the ramp's
        // rectangle is unusable. Mapping them into r would mix both kinds of bad input.
        paint_filled_curve(unit_ramp(r, p), painter, to_area(d.ribbons[0], {0, 0, 100, 100}), 1.0f);
        paint_ribbon(unit_ramp(r, p), painter, to_area(d.ribbons[0], {0, 0, 100, 100}), p.surface,
                     {p.accent, p.muted, p.border}, 0.4f, 1.0f, false, 1.0f);
        paint_waveform({LaneColours::from(p.accent), LaneColours::from(p.muted), 0.0, 1.0, 0.5f},
                       painter, r, d.peaks, d.rms, 1.0f);
    }
    // This painter takes no rectangle, so the bad values go into its position and then into its
    // size.
    paint_segment_char(painter, '8', p.danger, nan, 40, 12);
    paint_segment_char(painter, '8', p.danger, 40, 40, inf);
}

}  // namespace dizirev::studio::gallery_data
