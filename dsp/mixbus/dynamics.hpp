#pragma once

// Dynamics stage: a stereo-linked soft-knee compressor with a side-chain high-pass and a parallel
// mix, followed by a transient shaper that shares its detector.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/exact_powers.hpp"
#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

struct DynamicsSettings {
    float enabled = 1.0f;  // "Dynamics enabled" as 0.0 or 1.0
    float amount = 100.0f;
    float threshold = -18.0f;
    float ratio = 2.0f;
    float attack = 25.0f;
    float release = 180.0f;
    float sidechain_low_cut = 85.0f;
    float compression_mix = 0.0f;
    float transients = 0.0f;
};

// The static soft knee (6 dB wide) applied to the level above the threshold.
inline float compressor_knee(float over) {
    if (over < -3.0f)
        return 0.0f;
    if (over <= 3.0f)
        return (over + 3.0f) * (over + 3.0f) / 12.0f;
    return over;
}

class DynamicsStage {
  public:
    explicit DynamicsStage(float rate = 48000.0f);

    void set(const DynamicsSettings& s);

    std::pair<float, float> process(float l, float r) {
        const StereoLanes y = process(stereo_lanes(l, r));
        return {y[0], y[1]};
    }

    // L and R in lanes 0 and 1.
    StereoLanes process(StereoLanes x) {
        const StereoLanes h = sidechain_.high(x, sidechain_.tick(x));
        const float p = abs_max(h[0], h[1]);
        mean_square_ += (p * p - mean_square_) * detector_coefficient_;
        const float target = compressor_target(mean_square_);
        smoothed_gain_ += (target - smoothed_gain_) *
                          (target < smoothed_gain_ ? attack_coefficient_ : release_coefficient_);
        output_gain_ = (smoothed_gain_ - 1.0f) * wet_ + 1.0f;

        fast_ += (p - fast_) * fast_coefficient_;
        slow_ += (p - slow_) * slow_coefficient_;
        const float t = std::max((fast_ - slow_) / (slow_ + 0.024f), 0.0f);
        const float g = output_gain_ * transient_boost(t);
        return x * g;
    }

    // Frames v[0..n) in place, the same arithmetic as process(v[k]) for each k in turn, with
    // record(k, output_gain(), detector_mean_square(), output frame) after each frame. Taken
    // apart into the detectors' recursions, the gain laws (which depend on nothing but the
    // frame's detector values: their powers of 10 are raised for the whole chunk at once, with
    // the library's bits) and the gain smoothing. The short cuts of process() are not needed
    // here: their powers are those of the general exponent, and a power costs little in a run.
    template <typename Record>
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n, Record&& record) {
        constexpr std::uint32_t kChunk = 64;
        std::array<float, kChunk> mean_squares;
        std::array<float, kChunk> rises;
        std::array<float, kChunk> targets;
        std::array<float, kChunk> boosts;
        std::array<float, kChunk> target_exponents;
        std::array<float, kChunk> boost_exponents;
        for (std::uint32_t start = 0; start < n; start += kChunk) {
            const std::uint32_t m = n - start < kChunk ? n - start : kChunk;
            StereoLanes* w = v + start;
            StereoSvf sidechain = sidechain_;
            float mean_square = mean_square_;
            float fast = fast_;
            float slow = slow_;
            for (std::uint32_t k = 0; k < m; ++k) {
                const StereoLanes h = sidechain.high(w[k], sidechain.tick(w[k]));
                const float p = abs_max(h[0], h[1]);
                mean_square += (p * p - mean_square) * detector_coefficient_;
                mean_squares[k] = mean_square;
                fast += (p - fast) * fast_coefficient_;
                slow += (p - slow) * slow_coefficient_;
                rises[k] = std::max((fast - slow) / (slow + 0.024f), 0.0f);
            }
            sidechain_ = sidechain;
            mean_square_ = mean_square;
            fast_ = fast;
            slow_ = slow;
            for (std::uint32_t k = 0; k < m; ++k)
                target_exponents[k] = compressor_exponent(mean_squares[k]);
            for (std::uint32_t k = 0; k < m; ++k)
                boost_exponents[k] = transient_exponent(rises[k]);
            for (std::uint32_t k = m; k % 4 != 0; ++k) {
                target_exponents[k] = 0.0f;
                boost_exponents[k] = 0.0f;
            }
            pow10_run(target_exponents, targets, m);
            pow10_run(boost_exponents, boosts, m);
            float smoothed = smoothed_gain_;
            float output_gain = output_gain_;
            for (std::uint32_t k = 0; k < m; ++k) {
                const float target = targets[k];
                smoothed += (target - smoothed) *
                            (target < smoothed ? attack_coefficient_ : release_coefficient_);
                output_gain = (smoothed - 1.0f) * wet_ + 1.0f;
                w[k] = w[k] * (output_gain * boosts[k]);
                record(start + k, output_gain, mean_squares[k], w[k]);
            }
            smoothed_gain_ = smoothed;
            output_gain_ = output_gain;
        }
    }

    // The compressor gain of the last frame (1 = no reduction), as the chain meters it.
    float output_gain() const { return output_gain_; }
    // The detector's mean square of the last frame.
    float detector_mean_square() const { return mean_square_; }
    float smoothed_gain() const { return smoothed_gain_; }
    float slope() const { return slope_; }
    float threshold() const { return threshold_; }
    float wet() const { return wet_; }
    float transient_amount() const { return transient_amount_; }
    // The side-chain filters' coefficients (both channels share them).
    const Svf& sidechain_filter(int /*channel*/) const { return sidechain_.filter(); }

  private:
    // The knee value of a detector mean square that is not well below the knee.
    float compressor_over(float mean_square) const {
        const float level = 20.0f * std::log10(std::max(std::sqrt(mean_square), 1e-6f));
        return compressor_knee(level - threshold_);
    }

    // The compressor's gain target for a detector mean square.
    float compressor_target(float mean_square) const {
        // Well below the knee the knee value is 0 and the target 10^0 = 1 exactly, so the
        // logarithm and the power are only evaluated near or above the knee.
        if (mean_square < quiet_mean_square_)
            return 1.0f;
        const float over = compressor_over(mean_square);
        // Below the knee `over` is 0 and the power is the one set() evaluated already.
        return over == 0.0f ? target_below_knee_ : std::pow(10.0f, -over * slope_ * 0.05f);
    }

    // The exponent y of the compressor's gain target 10^y: 0 well below the knee.
    float compressor_exponent(float mean_square) const {
        if (mean_square < quiet_mean_square_)
            return 0.0f;
        return -compressor_over(mean_square) * slope_ * 0.05f;
    }

    // The transient shaper's boost for the detectors' rise t.
    float transient_boost(float t) const {
        // With no transient amount the boost is 10^0 = 1 (a NaN t still gives NaN, as the power
        // would). Whenever the signal is not rising t is 0, and on steep attacks it is capped at
        // 1.5: both powers are evaluated once in set(), which spares the per-frame power on most
        // frames (either sign of a zero t gives the same power, 10^±0 = 1, or NaN for both).
        if (transient_amount_ == 0.0f && !std::isnan(t))
            return 1.0f;
        if (t == 0.0f)
            return boost_at_rest_;
        if (t >= 1.5f)
            return boost_at_cap_;
        return std::pow(10.0f, transient_exponent(t));
    }

    // The exponent y of the transient shaper's boost 10^y.
    float transient_exponent(float t) const {
        return std::min(t, 1.5f) * transient_amount_ * 4.0f * 0.05f;
    }

    StereoSvf sidechain_;
    float rate_;
    float slope_ = 0.0f;
    float threshold_ = 0.0f;
    float attack_coefficient_ = 0.0f;
    float release_coefficient_ = 0.0f;
    float wet_ = 0.0f;
    float transient_amount_ = 0.0f;
    float fast_ = 0.0f;
    float slow_ = 0.0f;
    float fast_coefficient_;
    float slow_coefficient_;
    float mean_square_ = 0.0f;
    // A mean square below this lies more than 3.05 dB under the threshold: no gain change.
    float quiet_mean_square_ = 0.0f;
    float detector_coefficient_;
    float smoothed_gain_ = 1.0f;
    float output_gain_ = 1.0f;
    // The powers of the frames whose exponent set() already knows: the compressor target with
    // `over` = 0, and the transient boost at t = 0 and at the cap t = 1.5.
    float target_below_knee_ = 1.0f;
    float boost_at_rest_ = 1.0f;
    float boost_at_cap_ = 1.0f;
};

// Output level in dB of a steady input level, for the compressor graph.
float compressor_curve_db(const DynamicsSettings& s, bool bypass, float level_db);

}  // namespace dizirev::dsp
