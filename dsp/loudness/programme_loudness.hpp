#pragma once

// Programme loudness: momentary (400 ms), short-term (3 s) and gated integrated loudness of a
// stereo signal, with the integrated value kept in a 0.01 LU histogram so that each new block
// costs a logarithmic number of steps and the history is never scanned again.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/loudness/k_weighting.hpp"

namespace dizirev::dsp {

class ProgrammeLoudnessMeter {
  public:
    static constexpr std::uint32_t kHistogramBins = 11001;
    static constexpr std::uint32_t kRingBlocks = 30;

    // Rate clamped to 8000..768000. The histogram is the only allocation.
    explicit ProgrammeLoudnessMeter(std::uint32_t rate = 48000);

    // One stereo frame; non-finite samples count as 0. Returns whether the frame closed a
    // sub-block (and so updated the loudness values).
    bool push_frame(float l, float r) {
        const Double2 x = {std::isfinite(l) ? static_cast<double>(l) : 0.0,
                           std::isfinite(r) ? static_cast<double>(r) : 0.0};
        Double2 y = shelf_b0_ * x + s1_[0];
        s1_[0] = shelf_b1_ * x - shelf_a1_ * y + s2_[0];
        s2_[0] = shelf_b2_ * x - shelf_a2_ * y;
        const Double2 z = y + s1_[1];
        s1_[1] = (-2.0 * y) - hp_a1_ * z + s2_[1];
        s2_[1] = y - hp_a2_ * z;
        return push_weighted(z[0], z[1]);
    }

    // push_frame for a frame K-weighted elsewhere: zl, zr are exactly what this meter's own
    // filters would give for it (the same filters, run from the same state). Its own filters do
    // not move; a caller that weighs the same signal already saves the second filtering.
    bool push_weighted(double zl, double zr) {
        open_sum_ += zl * zl + zr * zr;
        if (++open_frames_ != block_frames_)
            return false;
        finish_block();
        return true;
    }

    // Closes the open 100 ms sub-block and updates the three loudness values.
    void finish_block();

    // Clears filter states, sub-blocks, histogram and gated sums; keeps the coefficients.
    void reset();

    // LUFS; −∞ until available.
    float momentary() const { return momentary_; }
    float short_term() const { return short_term_; }
    float integrated() const { return integrated_; }

    std::uint32_t block_frames() const { return block_frames_; }

    // Histogram index of a loudness: 0.01 LU bins, louder blocks at lower indices, 1..11000.
    static std::uint32_t histogram_index(double loudness);

  private:
    using Double2 = double __attribute__((vector_size(16)));

    struct Bin {
        double sum = 0.0;
        std::uint64_t count = 0;
    };
    struct SubBlock {
        double sum = 0.0;
        std::uint64_t frames = 0;
    };

    std::vector<Bin> histogram_;
    double gated_sum_ = 0.0;
    std::uint64_t gated_count_ = 0;
    float integrated_;
    // K-weighting, L and R side by side: shelf (index 0) then high-pass (index 1).
    Double2 shelf_a1_, shelf_a2_, shelf_b0_, shelf_b1_, shelf_b2_, hp_a1_, hp_a2_;
    Double2 s1_[2] = {};
    Double2 s2_[2] = {};
    double open_sum_ = 0.0;
    std::uint64_t open_frames_ = 0;
    std::array<SubBlock, kRingBlocks> ring_{};
    std::uint32_t newest_ = 0;  // ring index of the newest closed sub-block
    std::uint64_t closed_ = 0;
    std::uint32_t block_frames_;
    float momentary_;
    float short_term_;
};

}  // namespace dizirev::dsp
