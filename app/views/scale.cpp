/*
 * Turns curves of 241 samples into screen points. Ordinary curves are resampled by
 * `smooth_curve_value` and mapped by `value_y`; `curve_value_at` repeats that resampling for a
 * single x, so it and `curve_points` must keep the same step count and interpolation. Equaliser
 * curves skip both steps and map straight into a 20 dB window. Spectra are converted to power,
 * averaged under the kernel and turned back into decibels before mapping. The only state kept is
 * two constant tables, built on first use.
 */
#include "app/views/scale.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::app {

namespace {

// 241 samples enclose 240 intervals, so positions divide by 240 and sample 240 lands on the right
// edge.
constexpr std::size_t kLastSample = kCurvePoints - 1;  // 240

// Maps a value from lo..hi to bottom..top, clamped to the frame.
float value_y(const PlotFrame& f, float value) {
    // `hi` and `lo` must differ. With lo = −88 and hi = −3, a value of −45.5 gives t = 0.5, half
    // way up; screen y grows downwards, hence the subtraction from `bottom`.
    const float t = std::clamp((value - f.lo) / (f.hi - f.lo), 0.0f, 1.0f);
    return f.bottom - (f.bottom - f.top) * t;
}

}  // namespace

float curve_frequency(std::size_t i) {
    // Sample 0 gives 20 Hz, sample 80 gives 20·10 = 200 Hz and sample 240 gives 20 kHz.
    return 20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(kLastSample));
}

const std::array<float, kCurvePoints>& curve_frequencies() {
    static const std::array<float, kCurvePoints> table = [] {
        std::array<float, kCurvePoints> t{};
        for (std::size_t i = 0; i < kCurvePoints; ++i)
            t[i] = curve_frequency(i);
        return t;
    }();
    return table;
}

float smooth_curve_value(CurveSpan v, std::size_t k, float x) {
    // The slopes of the last segment reach two samples past the end, so every index, into the
    // curve and into its smoothed form alike, is clamped to the ends: past them the curve is flat.
    const auto at = [&](std::ptrdiff_t j) {
        return v[static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(kLastSample)))];
    };
    const auto smoothed = [&](std::ptrdiff_t j) {
        j = std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(kLastSample));
        // The weights sum to 1, so level stretches keep their value while a lone spike of 1
        // shrinks to 0.56.
        return 0.22f * at(j - 1) + 0.56f * at(j) + 0.22f * at(j + 1);
    };
    const auto kk = static_cast<std::ptrdiff_t>(std::min(k, kLastSample));
    const float s0 = smoothed(kk);
    const float s1 = smoothed(kk + 1);
    const float d0 = s0 - smoothed(kk - 1);
    const float d1 = s1 - s0;
    const float d2 = smoothed(kk + 2) - s1;
    // Slopes of 1 and 3 give a tangent of 1.5. Where the slopes change sign or one is zero the
    // tangent is 0, which flattens the curve at peaks and also avoids dividing by zero.
    const float m0 = d0 * d1 > 0.0f ? 2.0f * d0 * d1 / (d0 + d1) : 0.0f;
    const float m1 = d1 * d2 > 0.0f ? 2.0f * d1 * d2 / (d1 + d2) : 0.0f;
    const float e = x * x * (3.0f - 2.0f * x);
    // Cubic Hermite form: x = 0 gives s0 and x = 1 gives s1. On a straight line from 0 to 1 with
    // both tangents 1, x = 0.25 gives e = 0.15625 plus 0.09375, which is 0.25 again.
    return s0 * (1.0f - e) + s1 * e + x * (1.0f - x) * ((1.0f - x) * m0 - x * m1);
}

std::size_t display_points_per_sample(const PlotFrame& frame) {
    const float w = (frame.right - frame.left) / static_cast<float>(kLastSample);
    // A width of 960 gives 4 and 1000 gives 5; a width that is not finite falls back to 2.
    const float n = std::isfinite(w) ? std::ceil(w) : 2.0f;
    if (n < 3.0f)
        return 2;
    return static_cast<std::size_t>(std::min(n, 5.0f));
}

std::vector<tk::Vec2> curve_points(const PlotFrame& frame, CurveSpan curve) {
    const std::size_t n = display_points_per_sample(frame);
    const std::size_t total = n * kLastSample;
    std::vector<tk::Vec2> out;
    out.reserve(total + 1);
    for (std::size_t i = 0; i <= total; ++i) {
        // With n = 2, point 5 lies at sample 2, x = 0.5. The last point reads sample 240 at x = 0.
        const float value =
            smooth_curve_value(curve, i / n, static_cast<float>(i % n) / static_cast<float>(n));
        const float x = frame.left + (frame.right - frame.left) * static_cast<float>(i) /
                                         static_cast<float>(total);
        out.push_back({x, value_y(frame, value)});
    }
    return out;
}

float curve_value_at(const PlotFrame& frame, CurveSpan curve, float x) {
    const std::size_t n = display_points_per_sample(frame);
    const std::size_t total = n * kLastSample;
    float u = (x - frame.left) / (frame.right - frame.left);
    // A frame of zero width divides by zero; the first display point is read then.
    if (!std::isfinite(u))
        u = 0.0f;
    const float p = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(total);
    const float fl = std::floor(p);
    const std::size_t j = std::min(static_cast<std::size_t>(fl), total);
    // At the right edge j is already the last point, so its neighbour is held there too.
    const std::size_t j1 = std::min(j + 1, total);
    const auto at = [&](std::size_t d) {
        return smooth_curve_value(curve, d / n, static_cast<float>(d % n) / static_cast<float>(n));
    };
    const float a = at(j);
    const float b = at(j1);
    const float t = p - fl;
    // Straight interpolation between display points, not the cubic at x itself, because the drawn
    // line is straight between them. The result is a curve value, not clamped to lo..hi.
    return a + (b - a) * t;
}

std::vector<tk::Vec2> db_curve_points(const PlotFrame& frame, CurveSpan db) {
    const float top_db = frame.eq_top_db();
    std::vector<tk::Vec2> out;
    out.reserve(kCurvePoints);
    for (std::size_t i = 0; i < kCurvePoints; ++i) {
        const float x = frame.left + (frame.right - frame.left) * static_cast<float>(i) /
                                         static_cast<float>(kLastSample);
        // With the top at 10 dB, 0 dB falls at half the height; with the top at 3 dB, at 15 % from
        // the top.
        const float y = frame.top + (frame.bottom - frame.top) * (top_db - db[i]) / 20.0f;
        out.push_back({x, y});
    }
    return out;
}

std::vector<tk::Vec2> tone_curve_points(const PlotFrame& frame, const dsp::Patch& patch,
                                        std::uint32_t sample_rate) {
    // The array goes in holding frequencies and is drawn afterwards as the decibel response, so it
    // serves as both input and output.
    std::array<float, kCurvePoints> db = curve_frequencies();
    (void)dsp::tone_response_db(patch, sample_rate, db);
    return db_curve_points(frame, db);
}

const std::array<float, kSpectrumKernelTaps>& spectrum_kernel() {
    static const std::array<float, kSpectrumKernelTaps> kernel = [] {
        std::array<float, kSpectrumKernelTaps> w{};
        // Using k + 1 leaves out the zero weights at both ends of the cosine; the centre tap, k =
        // 14, weighs exactly 1.
        for (std::size_t k = 0; k < kSpectrumKernelTaps; ++k)
            w[k] = static_cast<float>(
                0.5 - 0.5 * std::cos(static_cast<double>(k + 1) * std::numbers::pi / 15.0));
        return w;
    }();
    return kernel;
}

std::array<float, kCurvePoints> spectrum_powers(CurveSpan db) {
    std::array<float, kCurvePoints> p{};
    for (std::size_t i = 0; i < kCurvePoints; ++i) {
        // NaN is caught first because `std::clamp` would pass it through. The −120 dB floor keeps
        // each power above zero, so the later logarithm stays finite.
        const float d = std::isnan(db[i]) ? -120.0f : std::clamp(db[i], -120.0f, 12.0f);
        p[i] = std::pow(10.0f, d / 10.0f);
    }
    return p;
}

std::vector<tk::Vec2> smoothed_spectrum_points(std::span<const float, kSpectrumKernelTaps> kernel,
                                               CurveSpan powers, std::size_t first,
                                               std::size_t count, std::size_t stride,
                                               const PlotFrame& frame) {
    std::vector<tk::Vec2> out;
    out.reserve(count);
    constexpr std::ptrdiff_t kHalf = static_cast<std::ptrdiff_t>(kSpectrumKernelTaps / 2);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t b = first + j * stride;
        double sum = 0.0;
        for (std::size_t k = 0; k < kSpectrumKernelTaps; ++k) {
            const std::ptrdiff_t idx =
                static_cast<std::ptrdiff_t>(b) + static_cast<std::ptrdiff_t>(k) - kHalf;
            // Past the ends the edge sample is repeated, so the weights still total 15 and the
            // outline does not sag there.
            const auto at = static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(idx, 0, static_cast<std::ptrdiff_t>(kLastSample)));
            sum += static_cast<double>(kernel[k]) * static_cast<double>(powers[at]);
        }
        // Averaging power lets loud bins dominate: a single 0 dB bin among −120 dB ones reads
        // about −11.8 dB at its centre.
        const float db = static_cast<float>(10.0 * std::log10(sum / 15.0));
        // The x follows the sample position b, not j, so a stride thins the points without moving
        // them. Keep first + (count − 1)·stride within 240, or points fall right of the frame.
        const float x = frame.left + (frame.right - frame.left) * static_cast<float>(b) /
                                         static_cast<float>(kLastSample);
        out.push_back({x, value_y(frame, db)});
    }
    return out;
}

// Points are paired by index and averaged on screen, not as power, so both lists should sample the
// same positions.
std::vector<tk::Vec2> midpoint_points(std::span<const tk::Vec2> a, std::span<const tk::Vec2> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<tk::Vec2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({(a[i].x + b[i].x) * 0.5f, (a[i].y + b[i].y) * 0.5f});
    return out;
}

std::vector<RecentFrame> recent_frames(const std::deque<engine::SpectrumHistoryEntry>& newest_first,
                                       std::uint64_t current, std::uint64_t limit) {
    std::vector<RecentFrame> out;
    if (limit == 0)
        return out;
    for (const auto& entry : newest_first) {
        const std::uint64_t age = current - entry.sample_position;
        // Skips rather than stops, so a wrapped age at the front does not hide the valid frames
        // behind it.
        if (age >= limit)
            continue;
        // The result points into the caller's deque, so it must not outlive those entries. An age
        // of 12000 with a limit of 48000 gives a fraction of 0.25.
        out.push_back({&entry, age,
                       static_cast<float>(static_cast<double>(age) / static_cast<double>(limit))});
    }
    return out;
}

}  // namespace dizirev::app
