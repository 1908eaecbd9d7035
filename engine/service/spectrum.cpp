/*
 * Turns 8192 stereo frames from any of four sources into levels, curve points, stereo bands and a
 * correlation. The public methods differ only in the lambda that fetches a frame; analyze_frames
 * does the rest in a fixed order: window, transform, bin powers, then measurements. Its work
 * buffers are members that each call overwrites, so calls on one analyser must not overlap.
 */
#include "engine/service/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dizirev::engine {

namespace {

constexpr std::size_t kN = kAnalysisFrames;
constexpr std::size_t kHalf = kN / 2;
// 1 / 8192²: P(j) is then twice the summed left and right power of bin j.
constexpr float kPowerScale = 1.0f / 67108864.0f;

// The four level bands: bins from 25 Hz to 18 kHz, split at these frequencies.
constexpr float kLevelLowest = 25.0f;
constexpr float kLevelHighest = 18000.0f;
constexpr std::array<float, 3> kLevelSplits = {155.0f, 950.0f, 5300.0f};

// The root turns a power into the amplitude that gain_to_db takes: 0.01 goes in as 0.1.
float power_db(double power) {
    return dsp::gain_to_db(static_cast<float>(std::sqrt(power)));
}

}  // namespace

float spectrum_point_hz(std::size_t k) {
    return 20.0f * std::pow(1000.0f, static_cast<float>(k) / 240.0f);
}

SpectrumAnalyzer::SpectrumAnalyzer()
    : fft_(kN), window_(kN), re_(kN, 0.0f), im_(kN, 0.0f), power_(kHalf + 1, 0.0f) {
    for (std::size_t i = 0; i < kN; ++i) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / kN;
        // Dividing by N, not N - 1, puts the zero at i = 0 and the peak of 1 at i = 4096.
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
    }
    for (std::size_t k = 0; k < kStereoBandCount; ++k) {
        edges_[k] = 20.0f * std::pow(1000.0f, static_cast<float>(k + 1) / 48.0f);
    }
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        point_hz_[k] = spectrum_point_hz(k);
    }
}

StereoSpectrum SpectrumAnalyzer::analyze_scope_input(
    std::uint32_t rate, std::span<const ScopeSample, kAnalysisFrames> scope) {
    return analyze_frames(rate, kN, [scope](std::size_t i) {
        return StereoFrame{scope[i].input_left, scope[i].input_right};
    });
}

StereoSpectrum SpectrumAnalyzer::analyze_scope_output(
    std::uint32_t rate, std::span<const ScopeSample, kAnalysisFrames> scope) {
    return analyze_frames(rate, kN, [scope](std::size_t i) {
        return StereoFrame{scope[i].output_left, scope[i].output_right};
    });
}

StereoSpectrum SpectrumAnalyzer::analyze_track(std::uint32_t rate, const Track& track,
                                               std::uint64_t start) {
    const std::uint64_t frames = track.frames();
    // The comparison comes first because frames - start would wrap for a start past the end. A
    // 10000-frame track read from 8192 holds 1808 frames.
    const std::uint64_t held = start < frames ? std::min<std::uint64_t>(frames - start, kN) : 0;
    const std::span<const float> samples = track.samples();
    return analyze_frames(rate, static_cast<std::size_t>(held), [samples, start](std::size_t i) {
        return StereoFrame{samples[2 * (start + i)], samples[2 * (start + i) + 1]};
    });
}

StereoSpectrum SpectrumAnalyzer::analyze_window(
    std::uint32_t rate, std::span<const StereoFrame, kAnalysisFrames> frames) {
    return analyze_frames(rate, kN, [frames](std::size_t i) { return frames[i]; });
}

template <class FrameAt>
StereoSpectrum SpectrumAnalyzer::analyze_frames(std::uint32_t rate, std::size_t frames,
                                                FrameAt frame) {
    // 1. Window the frames; the raw products feed the correlation.
    double sum_ll = 0.0;
    double sum_lr = 0.0;
    double sum_rr = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [l, r] = frame(i);
        re_[i] = window_[i] * l;
        im_[i] = window_[i] * r;
        sum_ll += l * l;
        sum_lr += l * r;
        sum_rr += r * r;
    }
    // The buffers still hold the previous transform's output, so a short input must clear the
    // rest.
    std::fill(re_.begin() + static_cast<std::ptrdiff_t>(frames), re_.end(), 0.0f);
    std::fill(im_.begin() + static_cast<std::ptrdiff_t>(frames), im_.end(), 0.0f);

    // 2. One transform for both channels.
    fft_.process(re_, im_);

    // 3. P(j) from bin j and its mirror N - j.
    for (std::size_t j = 1; j <= kHalf; ++j) {
        // With left in the real and right in the imaginary part, the left-right cross terms of
        // bins j and m have opposite signs and cancel in the sum. At j = 4096 the bin is its own
        // mirror and counts twice, which keeps the same scale.
        const std::size_t m = kN - j;
        power_[j] =
            (re_[j] * re_[j] + im_[j] * im_[j] + re_[m] * re_[m] + im_[m] * im_[m]) * kPowerScale;
    }

    // 4. Stereo bands and level bands, walking the bins upwards.
    StereoSpectrum out;
    const float delta = static_cast<float>(rate) / static_cast<float>(kN);
    std::array<double, kLevelBandCount> level_sums{};
    std::size_t band = 0;
    for (std::size_t j = 1; j < kHalf; ++j) {
        const float f = static_cast<float>(j) * delta;
        if (f >= 20.0f && f <= 20000.0f) {
            // A loop, since low bands can be narrower than a bin: at 48 kHz the first bin in
            // range, 23.4 Hz, already lies past edge 0 at 23.1 Hz and goes to band 1. The bound
            // keeps 20 kHz itself in the last band.
            while (band < kStereoBandCount - 1 && edges_[band] <= f) {
                ++band;
            }
            accumulate_stereo_bin(out.bands[band], re_, im_, j);
        }
        if (f >= kLevelLowest && f <= kLevelHighest) {
            // Counts the splits at or below f: 1000 Hz gives 2, and exactly 155 Hz gives 1.
            const auto level = static_cast<std::size_t>(
                std::upper_bound(kLevelSplits.begin(), kLevelSplits.end(), f) -
                kLevelSplits.begin());
            level_sums[level] += power_[j];
        }
    }

    // 5. Each point: a triangle about 2.2 % of its frequency wide on each side, at least a bin.
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        const float t = point_hz_[k] / delta;
        // Points at or above half the sample rate have no bin to read.
        if (t >= static_cast<float>(kHalf)) {
            out.bins[k] = dsp::kSilenceDb;
            continue;
        }
        const float m = std::max(0.022f * t, 1.0f);
        const auto lo = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(t - m)), 1);
        const auto hi = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(t + m)),
                                               static_cast<std::int64_t>(kHalf));
        if (lo > hi) {
            out.bins[k] = dsp::kSilenceDb;
            continue;
        }
        double s = 0.0;
        double w = 0.0;
        for (std::int64_t j = lo; j <= hi; ++j) {
            // At 48 kHz point 0 sits at t = 3.41 with m = 1, so bins 3 and 4 weigh 0.59 and 0.41.
            // The rounded-out ends 2 and 5 would go negative without the clamp.
            const float weight = std::max(1.0f - std::fabs(t - static_cast<float>(j)) / m, 0.0f);
            s += static_cast<double>(power_[static_cast<std::size_t>(j)]) * weight;
            w += weight;
        }
        // Dividing by the weight sum makes this an average, even where the triangle is cut off at
        // bin 1 or 4096.
        out.bins[k] = power_db(s / std::max(w, 1e-10));
    }

    // 6. and 7. Levels and correlation.
    for (std::size_t b = 0; b < kLevelBandCount; ++b) {
        out.levels[b] = power_db(level_sums[b]);
    }
    // The floor makes silence give 0 instead of NaN.
    out.correlation = static_cast<float>(sum_lr / std::max(std::sqrt(sum_ll * sum_rr), 1e-20));
    return out;
}

}  // namespace dizirev::engine
