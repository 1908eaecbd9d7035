/*
 * Draws two plots in perspective from a list of frames, frame 0 in front, and maps a pointer
 * position to a harmonic. Both painters lay a floor grid, then walk up to 32 frames from back to
 * front, turning usable frames into rows of projected points and joining neighbouring rows in one
 * mesh. The lines of the back rows are held until the front frame is reached; there the mesh,
 * those lines and the front row's own detail are painted in that order. The projection functions
 * hold the geometry, so a change to one moves grid and curves together.
 */
#include "studio/components/analysis/harmonic.hpp"

#include <array>

namespace dizirev::studio {

namespace {

// 97 points make 96 intervals; the 96.0 divisors below depend on this count and must change with
// it.
constexpr std::size_t kWavePoints = 97;
constexpr std::size_t kMaxFrames = 32;

bool wave_drawable(const HarmonicFrame& f) {
    return f.input.size() >= 2 && f.output.size() == f.input.size();
}

// Largest finite magnitude of the input. Starting at 1e-8 keeps the divisor in wave_level above
// zero for a silent or wholly non-finite frame.
float wave_amplitude(const HarmonicFrame& f) {
    float a = 1e-8f;
    for (const float v : f.input)
        if (std::isfinite(v))
            a = std::max(a, std::abs(v));
    return a;
}

// Samples 1.5 repeats of the period by linear interpolation, wrapping at its end. With n = 100, i
// = 33 gives s = 51.5625, so wave[51] and wave[52] are mixed with f = 0.5625; i = 96 gives s = 150
// and lands on wave[50]. The wave must not be empty, which wave_drawable ensures for the callers
// here.
float wave_level(std::span<const float> wave, float amplitude, std::size_t i) {
    const std::size_t n = wave.size();
    const double s = 1.5 * static_cast<double>(n) * (static_cast<double>(i) / 96.0);
    const double fl = std::floor(s);
    const std::size_t j = static_cast<std::size_t>(fl) % n;
    const std::size_t j2 = j + 1 == n ? 0 : j + 1;
    const float f = static_cast<float>(s - fl);
    const float l = ((1.0f - f) * wave[j] + f * wave[j2]) / amplitude;
    // A non-finite sample falls to the base line, and overshoot past 1.17 times the input peak is
    // cut so that it cannot run far out of the plot.
    return std::isfinite(l) ? std::clamp(l, -1.17f, 1.17f) : 0.0f;
}

}  // namespace

// Two blends meeting at ramp_mid: x = 0.25 is halfway from low to mid, x = 0.75 halfway from mid
// to high. x is not clamped here.
Color32 harmonic_ramp(const HarmonicStyle& style, float x) {
    return x < 0.5f ? ink::blend(style.ramp_low, style.ramp_mid, 2.0f * x)
                    : ink::blend(style.ramp_mid, style.ramp_high, 2.0f * x - 1.0f);
}

// Going back from t = 0 to t = 1, the base line at u = 0.5 rises from 0.635 to 0.325 of the
// height, the row narrows from 0.88 to about 0.76 of the width, and a level of 1 shrinks from
// 0.288 to 0.2 of the height. Positive levels go up, towards smaller y.
Vec2 harmonic_wave_project(const PlotRect& r, float u, float t, float l) {
    const float w = r.width();
    const float h = r.height();
    return {r.left + w * (0.015f + 0.183f * t + 0.88f * u * (1.0f - 0.135f * t)),
            r.top + h * (0.635f - 0.31f * t - 0.094f * (u - 0.5f) - (0.288f - 0.088f * t) * l)};
}

Vec2 harmonic_wave_point(const PlotRect& r, const HarmonicFrame& frame, float depth, std::size_t i,
                         bool input) {
    const float u = static_cast<float>(i) / 96.0f;
    if (!wave_drawable(frame))
        return harmonic_wave_project(r, u, depth, 0.0f);
    // Input and output are both divided by the input's peak, so their difference in size stays
    // visible.
    const float a = wave_amplitude(frame);
    return harmonic_wave_project(r, u, depth, wave_level(input ? frame.input : frame.output, a, i));
}

void paint_harmonic_waves(const HarmonicStyle& style, const tk::Painter& painter, const PlotRect& r,
                          std::span<const HarmonicFrame> frames) {
    if (frames.empty() || !r.ordered())
        return;
    const float h = r.height();
    const tk::Painter p = painter.with_clip(r.rect().expand(2.0f));
    for (int i = 0; i <= 6; ++i) {
        const float u = static_cast<float>(i) / 6.0f;
        p.line_segment(harmonic_wave_project(r, u, 0, 0), harmonic_wave_project(r, u, 1, 0),
                       {1.0f, ink::times(style.grid, i % 2 == 0 ? 0.8f : 0.46f)});
    }
    for (int j = 0; j <= 4; ++j) {
        const float t = static_cast<float>(j) / 4.0f;
        p.line_segment(harmonic_wave_project(r, 0, t, 0), harmonic_wave_project(r, 1, t, 0),
                       {1.0f, ink::times(style.grid, 0.66f)});
    }
    const std::size_t m = std::min(kMaxFrames, frames.size());
    // A lone frame would give 0 / 0 for its depth; dividing by 1 puts it at the front, t = 0.
    const float d = m == 1 ? 1.0f : static_cast<float>(m - 1);
    MeshBuilder sheet(m * kWavePoints * 2, m * kWavePoints * 6);
    std::vector<Polyline> shapes;
    std::array<Vec2, kWavePoints> behind{};
    bool have_behind = false;
    // Counts m − 1 down to 0 without the unsigned index passing below zero in the body.
    for (std::size_t k = m; k-- > 0;) {
        const HarmonicFrame& f = frames[k];
        if (!wave_drawable(f)) {
            // A frame that cannot be drawn breaks the sheet: the next row starts afresh instead of
            // being joined across the gap.
            have_behind = false;
            if (k == 0)
                return;  // without a front frame nothing but the floor is drawn
            continue;
        }
        const float t = static_cast<float>(k) / d;
        const float a = wave_amplitude(f);
        std::array<Vec2, kWavePoints> pts;
        for (std::size_t i = 0; i < kWavePoints; ++i)
            pts[i] = harmonic_wave_project(r, static_cast<float>(i) / 96.0f, t,
                                           wave_level(f.output, a, i));
        // Nearness, 1 at the front and 0 at the back. It moves the row's colour from 0.95 on the
        // ramp at the back to 0.05 at the front.
        const float g = std::pow(1.0f - t, 1.35f);
        const Color32 c = harmonic_ramp(style, 0.95f - 0.9f * g);
        if (have_behind) {
            const float e0 = 0.1f + 0.31f * g;
            for (std::size_t i = 0; i < kWavePoints; ++i) {
                const float dd = std::min(1.0f, 0.39f * static_cast<float>(i) / 96.0f + 0.61f * t);
                const Color32 rr = harmonic_ramp(style, dd);
                // Steep steps between rows are dimmed: a vertical distance of a tenth of the plot
                // height halves the strength.
                const float e = e0 / (10.0f * std::abs(pts[i].y - behind[i].y) / h + 1.0f);
                // i restarts at 0 for each row, which keeps the strip from being joined to the
                // previous row's last pair in the shared mesh.
                push_strip_pair(sheet, i, ink::times(rr, 0.64f * e), ink::times(rr, e), behind[i],
                                pts[i]);
                if (i % 6 == 0)
                    shapes.push_back({{behind[i], pts[i]}, {0.8f, ink::times(c, 0.18f)}});
            }
        }
        if (k > 0) {
            shapes.push_back({{pts.begin(), pts.end()}, {1.3f, ink::times(c, 0.48f * g + 0.22f)}});
            behind = pts;
            have_behind = true;
            continue;
        }
        // The front frame ends the painting.
        sheet.paint(p);
        // The lines come after the whole sheet, or nearer strips would cover them. They were
        // stored back to front and keep that order.
        for (const Polyline& s : shapes)
            p.polyline(s.points, false, s.stroke);
        MeshBuilder band(kWavePoints * 2, kWavePoints * 6);
        std::array<Vec2, kWavePoints> in;
        for (std::size_t i = 0; i < kWavePoints; ++i) {
            in[i] = harmonic_wave_project(r, static_cast<float>(i) / 96.0f, 0.0f,
                                          wave_level(f.input, a, i));
            // Smaller y is higher on screen, so the band takes ramp_low where the input lies above
            // the output and ramp_high elsewhere, equal points included.
            const Color32 x = in[i].y < pts[i].y ? style.ramp_low : style.ramp_high;
            push_strip_pair(band, i, ink::times(x, 0.075f), ink::times(x, 0.47f), in[i], pts[i]);
        }
        band.paint(p);
        p.dashed_polyline(in, {1.25f, style.accent}, 4.0f, 4.0f);
        // Two wide, faint strokes under the narrow one make the glow.
        p.polyline(pts, false, {12.0f, ink::times(c, 0.06f)});
        p.polyline(pts, false, {6.0f, ink::times(c, 0.16f)});
        p.polyline(pts, false, {2.35f, c});
    }
}

// At the front a row spans the full width and v = 1 reaches 0.94 of the height; at the back it
// spans 0.07 to 0.974 of the width, its floor is raised by 0.34 of the height and v = 1 adds 0.64.
Vec2 waterfall_project(const PlotRect& r, float u, float t, float v) {
    const float w = r.width();
    const float h = r.height();
    return {r.left + (u + (0.07f - 0.096f * u) * t) * w,
            r.bottom - (v * (0.94f - 0.3f * t) + 0.34f * t) * h};
}

// Maps −90 dB to 0, −42 dB to 0.5 and +6 dB to 1, clamped outside that range.
float waterfall_level(float db) {
    return ink::clamp01((db + 90.0f) / 96.0f);
}

void paint_harmonic_waterfall(const HarmonicStyle& style, const tk::Painter& painter,
                              const PlotRect& r, std::span<const HarmonicFrame> frames,
                              bool show_hover, std::size_t hover) {
    if (frames.empty() || !r.ordered() || frames[0].harmonics.empty())
        return;
    const float h = r.height();
    // The front frame sets the number of columns for all rows, capped at 128.
    const std::size_t nb = std::min<std::size_t>(128, frames[0].harmonics.size());
    const tk::Painter p = painter.with_clip(r.rect().expand(3.0f));
    for (std::size_t b = 0; b < nb; ++b) {
        const float u = (static_cast<float>(b) + 0.5f) / static_cast<float>(nb);
        p.line_segment(waterfall_project(r, u, 0, 0), waterfall_project(r, u, 1, 0),
                       {1.0f, ink::times(style.grid, 0.78f)});
    }
    for (int j = 0; j <= 5; ++j) {
        const float t = static_cast<float>(j) / 5.0f;
        p.line_segment(waterfall_project(r, 0, t, 0), waterfall_project(r, 1, t, 0),
                       {1.0f, ink::times(style.grid, 0.52f)});
    }
    const std::size_t m = std::min(kMaxFrames, frames.size());
    const float d = m == 1 ? 1.0f : static_cast<float>(m - 1);
    // Ten steps per harmonic plus one closing point, so that the last peak also has both ends: 16
    // harmonics need 161 points.
    const std::size_t np = 10 * nb + 1;
    MeshBuilder sheet(m * np * 2, m * np * 6);
    std::vector<Polyline> back_rows;
    std::vector<Vec2> behind, row(np);
    std::vector<Color32> colours(np);
    bool have_behind = false;
    for (std::size_t k = m; k-- > 0;) {
        const HarmonicFrame& f = frames[k];
        // Frames with too few harmonics are skipped while the last good row is kept, so the sheet
        // spans the gap. The front frame cannot be skipped, since nb comes from its own size.
        if (f.harmonics.size() < nb)
            continue;
        const float t = static_cast<float>(k) / d;
        const float g = std::pow(1.0f - t, 1.2f);
        const float e = 0.42f * g + 0.06f;
        const float yf = r.bottom - 0.34f * t * h;
        for (std::size_t s = 0; s < np; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(10 * nb);
            // The closing point would fall into column nb, so it is counted to the last one.
            const std::size_t b = std::min(nb - 1, s / 10);
            const float level = f.harmonics[b];
            const float yl =
                std::isfinite(level) ? waterfall_project(r, u, t, waterfall_level(level)).y : yf;
            // c runs from −0.5 to 0.5 across a column. The peak is (1 − 4c²)⁴ of the level's
            // height: full at step 5, about half at step 7 (c = 0.2, 0.84⁴ ≈ 0.50) and zero at the
            // borders, so neighbouring peaks meet on the floor.
            const float c = static_cast<float>(s) / 10.0f - static_cast<float>(b) - 0.5f;
            const float rr = std::max(0.0f, 1.0f - 4.0f * c * c);
            row[s] = {waterfall_project(r, u, t, 0).x, yf - rr * rr * rr * rr * (yf - yl)};
            Color32 kc = harmonic_ramp(style, u);
            if (show_hover && hover == b)
                kc = ink::blend(kc, ink::kWhite, 0.33f);
            colours[s] = kc;
            if (have_behind) {
                const float lambda = ((yf - row[s].y) / h * 0.73f + 0.27f) * e;
                push_strip_pair(sheet, s, ink::times(kc, 0.58f * lambda), ink::times(kc, lambda),
                                behind[s], row[s]);
            }
        }
        if (k > 0) {
            back_rows.push_back(
                {row,
                 {1.0f, ink::times(harmonic_ramp(style, 0.82f * t + 0.18f), 0.36f * g + 0.105f)}});
            // Copied, because row is overwritten by the next frame and both are needed for the
            // strip.
            behind = row;
            have_behind = true;
            continue;
        }
        sheet.paint(p);
        for (const Polyline& s : back_rows)
            p.polyline(s.points, false, s.stroke);
        // A curtain fading from the front crest down to its floor, stronger under the hovered
        // harmonic.
        MeshBuilder curtain(np * 2, np * 6);
        for (std::size_t s = 0; s < np; ++s) {
            const bool hot = show_hover && hover == std::min(nb - 1, s / 10);
            push_strip_pair(curtain, s, ink::times(colours[s], hot ? 0.93f : 0.63f),
                            ink::times(colours[s], 0.035f), row[s], {row[s].x, yf});
        }
        curtain.paint(p);
        for (std::size_t b = 0; b < nb; ++b) {
            const bool hot = show_hover && hover == b;
            const Color32 gc =
                harmonic_ramp(style, static_cast<float>(b) /
                                         static_cast<float>(std::max<std::size_t>(1, nb - 1)));
            // Points 10b to 10b + 10; the last is shared with the next peak.
            const std::span<const Vec2> peak(row.data() + 10 * b, 11);
            p.polyline(peak, false, {8.0f, ink::times(gc, 0.15f)});
            p.polyline(peak, false, {hot ? 2.65f : 1.55f, gc});
            // Step 5 is the crest. Peaks that rise 2 units or less get no dot, which keeps the
            // floor uncluttered.
            if (row[10 * b].y - row[10 * b + 5].y > 2.0f) {
                p.circle_filled(row[10 * b + 5], hot ? 6.0f : 4.0f, ink::times(gc, 0.22f));
                p.circle_filled(row[10 * b + 5], hot ? 3.3f : 2.0f, gc);
            }
        }
    }
}

// Columns are measured as the front row lies, across the full width; the depth of the rows behind
// is ignored. With n = 4 and x at 0.65 of the width, c = 2.6 gives column 2. The right edge gives
// c = n and is held to n − 1, and a NaN coordinate fails the range test.
std::optional<std::size_t> harmonic_column_at(const PlotRect& r, std::size_t n, float x, float y) {
    if (n == 0 || !r.ordered() || !(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom))
        return std::nullopt;
    const float c = (x - r.left) / r.width() * static_cast<float>(n);
    return std::min(n - 1, c > 0.0f ? static_cast<std::size_t>(c) : std::size_t{0});
}

}  // namespace dizirev::studio
