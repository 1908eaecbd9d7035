#pragma once

// Contour stage: three dynamic bands (bass, low-mid, harshness) that dip their region when it
// gets loud, and the curves the interface draws for it.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

struct ContourSettings {
    float enabled = 1.0f;  // "Contour enabled" as 0.0 or 1.0
    float amount = 100.0f;
    float bass_control = 0.0f;
    float low_mid_control = 0.0f;
    float harshness_control = 0.0f;

    // Depth of each band as the chain derives it: min(0.0065 * c * control, 0.81) with
    // c = enabled * Amount / 100.
    std::array<float, 3> depths() const;
};

class ContourStage {
  public:
    static constexpr std::array<float, 3> kCentres = {85.0f, 330.0f, 4400.0f};

    explicit ContourStage(float rate = 48000.0f);

    void set_depths(const std::array<float, 3>& depths) { depths_ = depths; }

    std::pair<float, float> process(float l, float r) {
        const StereoLanes y = process(stereo_lanes(l, r));
        return {y[0], y[1]};
    }

    // L and R in lanes 0 and 1.
    StereoLanes process(StereoLanes x) {
        for (int b = 0; b < 3; ++b) {
            const StereoLanes band = filters_[b].tick(x).band;
            const float level = abs_max(band[0], band[1]);
            float& env = envelopes_[b];
            env += (level - env) * (level > env ? attack_[b] : release_[b]);
            const float u = max0(env / kDetectorScale[b] - 0.55f);
            const float reduction = depths_[b] * u / (u + 0.95f);
            reductions_[b] = reduction;
            x -= reduction * band;
        }
        return x;
    }

    // Frames v[0..n) in place, the same arithmetic as process(v[k]) for each k in turn, with
    // record(k, band, reduction) told each band's reduction of each frame. Skewed over the
    // frames, the three bands' chains of three frames are in flight at once.
    template <typename Record>
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n, Record&& record) {
        std::array<StereoSvf, 3> f = filters_;
        std::array<float, 3> env = envelopes_;
        // Each band in two steps: its filter and envelope, then its reduction (which waits on
        // two divisions) applied to the frame. The envelope and band output of a frame are
        // parked for the second step, one pass later.
        std::array<std::array<StereoLanes, 2>, 3> parked_band;
        std::array<std::array<float, 2>, 3> parked_env;
        skewed_run<6>(n, [&](auto step, std::uint32_t k) {
            constexpr int b = step.value / 2;
            if constexpr (step.value % 2 == 0) {
                const StereoLanes band = f[b].tick(v[k]).band;
                const float level = abs_max(band[0], band[1]);
                env[b] += (level - env[b]) * (level > env[b] ? attack_[b] : release_[b]);
                parked_band[b][k & 1] = band;
                parked_env[b][k & 1] = env[b];
            } else {
                const StereoLanes band = parked_band[b][k & 1];
                const float u = max0(parked_env[b][k & 1] / kDetectorScale[b] - 0.55f);
                const float reduction = depths_[b] * u / (u + 0.95f);
                record(k, b, reduction);
                if (k + 1 == n)
                    reductions_[b] = reduction;
                v[k] = v[k] - reduction * band;
            }
        });
        filters_ = f;
        envelopes_ = env;
    }

    // The reduction each band applied to the last frame (0 = none, 0.81 = deepest).
    const std::array<float, 3>& reductions() const { return reductions_; }
    const std::array<float, 3>& depths() const { return depths_; }
    const std::array<float, 3>& envelopes() const { return envelopes_; }
    // The coefficients of one band's filters (both channels share them).
    const Svf& filter(int band, int /*channel*/) const { return filters_[band].filter(); }

  private:
    static constexpr std::array<float, 3> kDetectorScale = {0.16f, 0.087f, 0.047f};

    static float max0(float x) { return x > 0.0f ? x : 0.0f; }

    std::array<StereoSvf, 3> filters_;
    std::array<float, 3> attack_{};
    std::array<float, 3> release_{};
    std::array<float, 3> envelopes_{};
    std::array<float, 3> depths_{};
    std::array<float, 3> reductions_{};
};

// Largest possible reduction of each band in dB (positive numbers); zeros when bypassed.
std::array<float, 3> contour_band_gains(const ContourSettings& s, bool bypass);

// Replaces each frequency in `values` by the bands' combined response in dB when each band is
// reduced by its gain in dB; returns the last value written (0 when `values` is empty).
float contour_response_db(const std::array<float, 3>& gains, std::uint32_t sample_rate,
                          std::span<float> values);

}  // namespace dizirev::dsp
