#pragma once

// Stereo image stage: mono bass and side air on the side signal, width and balance.

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

struct StereoSettings {
    float enabled = 1.0f;  // "Stereo enabled" as 0.0 or 1.0
    float amount = 100.0f;
    float width = 100.0f;
    float mono_bass = 0.0f;
    float balance = 0.0f;
    float side_air = 0.0f;
};

class StereoStage {
  public:
    explicit StereoStage(float rate = 48000.0f);

    void set(const StereoSettings& s);

    std::pair<float, float> process(float l, float r) {
        const float side = (l - r) * 0.5f;
        const SvfOutput mb = mono_bass_.tick(side);
        const float s1 = side + (mono_bass_.high(side, mb) - side) * mono_bass_mix_;
        const SvfOutput sa = side_air_.tick(s1);
        const float s2 = s1 + air_high_ * side_air_.high(s1, sa) + air_band_ * sa.band;
        // Neutral settings return the frame untouched (both filters have still run).
        if (mono_bass_mix_ == 0.0f && width_ == 1.0f && air_high_ == 0.0f && air_band_ == 0.0f &&
            gain_l_ == 1.0f && gain_r_ == 1.0f) {
            return {l, r};
        }
        const float mid = (l + r) * 0.5f;
        const float w = width_ * s2;
        return {(mid + w) * gain_l_, (mid - w) * gain_r_};
    }

    // A run of frames through the stage, frame by frame with push() and then finish(): the same
    // arithmetic as process() for each in turn. The two side filters run skewed in the lanes of
    // one vector: the mono-bass filter takes the frame pushed, the side-air filter the frame
    // pushed before (whose input the previous push gave), so both recursions advance in one set of
    // instructions. Each frame's output is written one push later, or by finish(), which also
    // hands the filters' state back to the stage.
    class Run {
      public:
        Run(StereoStage& stage, std::array<float, 2>* out)
            : stage_(stage),
              out_(out),
              neutral_(stage.mono_bass_mix_ == 0.0f && stage.width_ == 1.0f &&
                       stage.air_high_ == 0.0f && stage.air_band_ == 0.0f &&
                       stage.gain_l_ == 1.0f && stage.gain_r_ == 1.0f),
              a1_{stage.mono_bass_.a1(), stage.side_air_.a1(), 0.0f, 0.0f},
              a2_{stage.mono_bass_.a2(), stage.side_air_.a2(), 0.0f, 0.0f},
              a3_{stage.mono_bass_.a3(), stage.side_air_.a3(), 0.0f, 0.0f},
              k_{stage.mono_bass_.k(), stage.side_air_.k(), 0.0f, 0.0f},
              ic1_{stage.mono_bass_.ic1(), stage.side_air_.ic1(), 0.0f, 0.0f},
              ic2_{stage.mono_bass_.ic2(), stage.side_air_.ic2(), 0.0f, 0.0f} {}

        // Frame `index` of the run (0, 1, 2 … in turn).
        [[gnu::always_inline]] void push(std::uint32_t index, float l, float r) {
            const float side = (l - r) * 0.5f;
            if (index == 0) {
                tick(StereoLanes{side, 0.0f, 0.0f, 0.0f}, std::integral_constant<int, 1>{});
            } else {
                tick(StereoLanes{side, s1_, 0.0f, 0.0f}, std::integral_constant<int, 0>{});
                write(index - 1);
            }
            s1_ = side + (high_[0] - side) * stage_.mono_bass_mix_;
            l_ = l;
            r_ = r;
        }

        // After the run's last frame, `count` frames in all (at least one).
        [[gnu::always_inline]] void finish(std::uint32_t count) {
            tick(StereoLanes{0.0f, s1_, 0.0f, 0.0f}, std::integral_constant<int, 2>{});
            write(count - 1);
            stage_.mono_bass_.set_state(ic1_[0], ic2_[0]);
            stage_.side_air_.set_state(ic1_[1], ic2_[1]);
        }

      private:
        // One tick of both filters on x; in the first and last pass one lane takes no frame and
        // its integrators stay (Lanes: 0 both advance, 1 only mono bass, 2 only side air).
        template <int Lanes>
        [[gnu::always_inline]] void tick(StereoLanes x, std::integral_constant<int, Lanes>) {
            const StereoLanes e = x - ic2_;
            band_ = a1_ * ic1_ + a2_ * e;
            const StereoLanes low = ic2_ + a2_ * ic1_ + a3_ * e;
            const StereoLanes next1 = 2.0f * band_ - ic1_;
            const StereoLanes next2 = 2.0f * low - ic2_;
            high_ = x - k_ * band_ - low;
            if constexpr (Lanes == 0) {
                ic1_ = next1;
                ic2_ = next2;
            } else if constexpr (Lanes == 1) {
                ic1_ = StereoLanes{next1[0], ic1_[1], 0.0f, 0.0f};
                ic2_ = StereoLanes{next2[0], ic2_[1], 0.0f, 0.0f};
            } else {
                ic1_ = StereoLanes{ic1_[0], next1[1], 0.0f, 0.0f};
                ic2_ = StereoLanes{ic2_[0], next2[1], 0.0f, 0.0f};
            }
        }

        // The frame before the current one, out of the side-air lane of the last tick.
        [[gnu::always_inline]] void write(std::uint32_t j) {
            const float s2 = s1_ + stage_.air_high_ * high_[1] + stage_.air_band_ * band_[1];
            if (neutral_) {
                out_[j] = {l_, r_};
                return;
            }
            const float mid = (l_ + r_) * 0.5f;
            const float w = stage_.width_ * s2;
            out_[j] = {(mid + w) * stage_.gain_l_, (mid - w) * stage_.gain_r_};
        }

        StereoStage& stage_;
        std::array<float, 2>* out_;
        bool neutral_;
        StereoLanes a1_, a2_, a3_, k_;
        StereoLanes ic1_, ic2_;
        StereoLanes band_{};
        StereoLanes high_{};
        float s1_ = 0.0f;
        float l_ = 0.0f;
        float r_ = 0.0f;
    };

    float gain_l() const { return gain_l_; }
    float gain_r() const { return gain_r_; }
    float width() const { return width_; }
    float mono_bass_mix() const { return mono_bass_mix_; }
    float air_high() const { return air_high_; }
    float air_band() const { return air_band_; }
    const Svf& mono_bass_filter() const { return mono_bass_; }
    const Svf& side_air_filter() const { return side_air_; }

  private:
    float gain_l_ = 1.0f;
    float gain_r_ = 1.0f;
    float air_high_ = 0.0f;
    float air_band_ = 0.0f;
    float width_ = 1.0f;
    float mono_bass_mix_ = 0.0f;
    Svf mono_bass_;
    Svf side_air_;
};

}  // namespace dizirev::dsp
