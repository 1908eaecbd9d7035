#pragma once

// Contour stage: three dynamic bands (bass, low-mid, harshness) that dip their region when it
// gets loud, and the curves the interface draws for it.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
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
    // record(k, band, reduction) told each band's reduction of each frame.
    //
    // The three bands take two lanes each of one eight-lane vector, in chain order (lanes 6 and
    // 7 run a filter without coefficients that stays silent). In pass i band b works on frame
    // i - kGap * b and takes its input from the vector's output kGap passes earlier, moved up two
    // lanes, so the frames flow from band to band through the lanes, and kGap interleaved chains
    // of passes overlap the band's long path (two divisions) from its input to its output. The
    // bands' levels, envelopes and reductions are then lane-wise operations, one division of each
    // kind per pass for all three bands.
    template <typename Record>
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n, Record&& record) {
        if (n == 0)
            return;
        constexpr std::uint32_t kGap = 6;
        constexpr std::uint32_t kLastLag = 2 * kGap;
        const auto eight = [this](EightLanes & out, auto value, float idle)
            __attribute__((always_inline)) {
            alignas(32) std::array<float, 8> lanes;
            for (int b = 0; b < 3; ++b) {
                lanes[2 * b] = value(b, 0);
                lanes[2 * b + 1] = value(b, 1);
            }
            lanes[6] = idle;
            lanes[7] = idle;
            std::memcpy(&out, lanes.data(), sizeof out);
        };
        EightLanes a1, a2, a3, s1, s2, env, attack, release, scale, depth;
        eight(
            a1, [this](int b, int) { return filters_[b].filter().a1(); }, 0.0f);
        eight(
            a2, [this](int b, int) { return filters_[b].filter().a2(); }, 0.0f);
        eight(
            a3, [this](int b, int) { return filters_[b].filter().a3(); }, 0.0f);
        eight(
            s1, [this](int b, int c) { return filters_[b].ic1()[c]; }, 0.0f);
        eight(
            s2, [this](int b, int c) { return filters_[b].ic2()[c]; }, 0.0f);
        eight(
            env, [this](int b, int) { return envelopes_[b]; }, 0.0f);
        eight(
            attack, [this](int b, int) { return attack_[b]; }, 0.0f);
        eight(
            release, [this](int b, int) { return release_[b]; }, 0.0f);
        eight(
            scale, [](int b, int) { return kDetectorScale[b]; }, 1.0f);
        eight(
            depth, [this](int b, int) { return depths_[b]; }, 0.0f);
        constexpr EightLaneIndices kLag = {0, 0, kGap, kGap, 2 * kGap, 2 * kGap, ~0u, ~0u};

        // y: the vector's output of pass i - kGap on entry, of pass i on return.
        const auto pass = [&]<bool Masked>(std::bool_constant<Masked>, EightLanes & y,
                                           std::uint32_t i) __attribute__((always_inline)) {
            EightLanes x;
            gapped_input<Masked>(v, n, i, y, x);
            const EightLanes e = x - s2;
            const EightLanes band = a1 * s1 + a2 * e;
            const EightLanes low = s2 + a2 * s1 + a3 * e;
            // Each band's level, abs_max(L, R), in the pair's first lane, then in both.
            const EightLanes a = (EightLanes)((EightLaneIndices)band & 0x7fffffffu);
            const EightLanes b = __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
            EightLanes level = a > b ? a : b;
            level = b != b ? a : level;
            level = a != a ? b : level;
            level = __builtin_shufflevector(level, level, 0, 0, 2, 2, 4, 4, 6, 6);
            const EightLanes next_env = env + (level - env) * (level > env ? attack : release);
            if constexpr (Masked) {
                const auto live = i - kLag < n;
                s1 = live ? 2.0f * band - s1 : s1;
                s2 = live ? 2.0f * low - s2 : s2;
                env = live ? next_env : env;
            } else {
                s1 = 2.0f * band - s1;
                s2 = 2.0f * low - s2;
                env = next_env;
            }
            EightLanes u = next_env / scale - 0.55f;
            u = u > 0.0f ? u : 0.0f;
            const EightLanes reduction = depth * u / (u + 0.95f);
            y = x - reduction * band;
            for (std::uint32_t b = 0; b < 3; ++b) {
                const std::uint32_t k = i - kGap * b;
                if (!Masked || k < n) {
                    record(k, static_cast<int>(b), reduction[2 * b]);
                    if (k + 1 == n)
                        reductions_[b] = reduction[2 * b];
                }
            }
            if (!Masked || (i >= kLastLag && i - kLastLag < n))
                v[i - kLastLag] = __builtin_shufflevector(y, EightLanes{}, 4, 5, 8, 8);
        };
        std::array<EightLanes, kGap> y{};
        gapped_passes(n, kLastLag, y, pass);

        for (int b = 0; b < 3; ++b) {
            filters_[b].set_state(StereoLanes{s1[2 * b], s1[2 * b + 1], 0.0f, 0.0f},
                                  StereoLanes{s2[2 * b], s2[2 * b + 1], 0.0f, 0.0f});
            envelopes_[b] = env[2 * b];
        }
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
