/*
 * Turns stereo pairs into an energy-weighted histogram of angles and follows it over time. Each
 * update bins both sample lists afresh, eases the kept histograms toward the results, and only
 * then refreshes the peak hold from the new primary values.
 */
#include "studio/components/analysis/phase.hpp"

#include <cmath>

namespace dizirev::studio {

std::optional<float> stereo_angle(float left, float right) {
    if (!std::isfinite(left) || !std::isfinite(right))
        left = right = 0.0f;
    const float m = (left + right) / 2.0f;
    const float s = (right - left) / 2.0f;
    const float e = m * m + s * s;
    if (!(e > 1e-12f) || !std::isfinite(e))
        return std::nullopt;
    // Flipping the sign with m makes the angle independent of polarity: (1, 0) and (-1, 0) both
    // give -0.5.
    const float y = m < 0.0f ? -s : s;
    return 0.6366197f * std::atan2(y, std::abs(m));
}

PhaseBins bin_stereo_angles(std::span<const StereoPair> pairs) {
    std::array<double, kPhaseBins> bins{};
    double total = 0.0;
    const std::size_t n = std::min<std::size_t>(pairs.size(), 4096);
    for (std::size_t k = 0; k < n; ++k) {
        const StereoPair q = pairs[k];
        const auto a = stereo_angle(q.left, q.right);
        if (!a)
            continue;
        // Each weight is split linearly between two neighbouring bins: an angle of 0.01 gives pos
        // 48.48, so bin 48 gets 52% and bin 49 gets 48%.
        const float pos = (*a + 1.0f) * 0.5f * 96.0f;
        const std::size_t i = pos > 0.0f ? static_cast<std::size_t>(pos) : 0;
        const float f = pos - std::floor(pos);
        const float m = (q.left + q.right) / 2.0f;
        const float s = (q.right - q.left) / 2.0f;
        const double w = std::min(m * m + s * s, 64.0f);
        bins[std::min<std::size_t>(i, 96)] += (1.0 - f) * w;
        bins[std::min<std::size_t>(i, 95) + 1] += f * w;
        total += w;
    }
    // Both ends mean out of phase, so they are folded together and the smoothing below wraps
    // around a ring of 96. Output bins 0 and 96 therefore come out equal.
    bins[0] += bins[96];
    total = std::max(total, 1e-8);
    constexpr double kKernel[9] = {0.05, 0.16, 0.45, 0.81, 1.0, 0.81, 0.45, 0.16, 0.05};
    PhaseBins out{};
    for (std::size_t k = 0; k < kPhaseBins; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < 9; ++j)
            sum += kKernel[j] * bins[(k + j + 96 - 4) % 96];
        out[k] = static_cast<float>(sum / total);
    }
    return out;
}

void update_phase_histogram(PhaseHistogram& state, std::span<const StereoPair> first,
                            std::span<const StereoPair> second, float dt) {
    const float d = std::isfinite(dt) ? std::clamp(dt, 0.0f, 1.0f) : 0.0f;
    const bool holding = std::any_of(state.primary_hold.begin(), state.primary_hold.end(),
                                     [](float v) { return v >= 1e-9f || std::isnan(v); });
    float rise = 0.0f, fall = 0.0f, hold = 0.0f;
    // With nothing held yet, or a zero step, the factors stay 0 and the state jumps straight to
    // the new histogram.
    if (holding && d != 0.0f) {
        rise = std::exp(-d / 0.028f);
        fall = std::exp(-d / 0.205f);
        hold = std::exp(-d / 0.66f);
    }
    const auto follow = [&](PhaseBins& kept, const PhaseBins& now) {
        for (std::size_t k = 0; k < kPhaseBins; ++k) {
            const float c = kept[k];
            const float factor = c < now[k] ? rise : fall;
            kept[k] = (c - now[k]) * factor + now[k];
        }
    };
    follow(state.primary, bin_stereo_angles(second));
    follow(state.secondary, bin_stereo_angles(first));
    for (std::size_t k = 0; k < kPhaseBins; ++k) {
        const float held = state.primary_hold[k] * hold;
        // Replacing NaN here lets the hold recover; otherwise it stays at or above primary.
        state.primary_hold[k] =
            std::isnan(held) ? state.primary[k] : std::max(state.primary[k], held);
    }
}

}  // namespace dizirev::studio
