#pragma once

// Look-ahead limiter: make-up gain, then per-block gains (instant attack, hold, release that
// lengthens under sustained reduction) that keep the 8x reconstruction of the output below the
// ceiling. Output is the input 384 frames later.

#include <array>
#include <cstdint>
#include <utility>

#include "dsp/loudness/true_peak.hpp"

namespace dizirev::dsp {

struct LimiterSettings {
    float gain_db = 0.0f;
    float ceiling_db = -1.0f;
    float release_ms = 75.0f;
    float hold_ms = 0.0f;
    float release_stretch = 0.35f;
    float peak_link = 1.0f;
    float release_link = 1.0f;
    float transition_shape = 0.65f;

    // Each field that is not finite becomes its default, then each is clamped to its range.
    LimiterSettings sanitized() const;

    friend bool operator==(const LimiterSettings&, const LimiterSettings&) = default;
};

struct LimiterBlock {
    float required_l = 1.0f;
    float required_r = 1.0f;
    float applied_l = 1.0f;
    float applied_r = 1.0f;
};

class Limiter {
  public:
    static constexpr std::uint32_t kBlockFrames = 128;
    static constexpr std::uint32_t kDelayFrames = 384;
    static constexpr std::uint32_t kBlockRing = 8;

    explicit Limiter(const LimiterSettings& settings = {}, float rate = 48000.0f);

    void update(const LimiterSettings& settings);
    // Back to the new state, keeping the settings; the gain factor stays at its target.
    void reset();

    // The limited frame that entered 384 frames earlier, (0, 0) during the first 384 frames.
    std::pair<float, float> process(float l, float r) {
        const std::pair<float, float> y = departing();
        push(l, r);
        return y;
    }

    // What the next process() returns. It depends only on frames and gains that are already
    // settled, so a caller may take it before the new frame exists.
    std::pair<float, float> departing() const { return departing(0); }
    // What the process() `ahead` calls after the next one returns, taken now: valid while the
    // frames pushed in between stay in the current 128-frame block (they settle no gain that
    // departing frame needs and overwrite none of its look-ahead).
    std::pair<float, float> departing(std::uint32_t ahead) const;
    // departing(0), departing(1), ... departing(n - 1) into out, for n frames that stay in the
    // current 128-frame block.
    void departing_run(std::uint32_t n, std::array<float, 2>* out) const;
    // process() without its result.
    void push(float l, float r);
    // push() of each of n frames (L, R) in turn.
    void push_run(const std::array<float, 2>* frames, std::uint32_t n);

    // The gain applied to the frame that has just left: 1 until more than 384 frames were
    // processed, else the smaller channel gain of its block moved toward the next block's gain
    // by the frame's transition weight.
    float output_gain() const;

    const LimiterSettings& settings() const { return settings_; }
    float delayed_weight() const { return delayed_weight_; }
    float ceiling_factor() const { return ceiling_factor_; }
    float block_time() const { return block_time_; }
    float current_gain_factor() const { return current_gain_; }
    float target_gain_factor() const { return target_gain_; }
    std::uint64_t frames() const { return frames_; }
    const LimiterBlock& block(std::uint64_t index) const { return blocks_[index % kBlockRing]; }
    const TruePeakReconstructor& reconstructor() const { return reconstructor_; }

    // Transition weight at position p of a block: a blend of the straight line and smootherstep.
    static float transition_weight(std::uint32_t p, float shape);

  private:
    // The body of push(), inlined into the entries.
    void push_one(float l, float r);
    // push_run() of n frames (1..64) that stay in one 128-frame block.
    void push_chunk(const std::array<float, 2>* frames, std::uint32_t n);
    // Lowers the requirements of the blocks an evaluated window of block b involves.
    void require(const ReconstructionPeak& peak, std::uint64_t b);
    void settle(std::uint64_t block_index);
    // An entry that left the look-ahead under the gains of its block and the next.
    [[gnu::always_inline]] static std::pair<float, float> apply_gains(const ReconstructionEntry& o,
                                                                      const LimiterBlock& g0,
                                                                      const LimiterBlock& g1) {
        return {g0.applied_l == g1.applied_l ? o.l * g0.applied_l
                                             : (o.l - o.lw) * g0.applied_l + o.lw * g1.applied_l,
                g0.applied_r == g1.applied_r ? o.r * g0.applied_r
                                             : (o.r - o.rw) * g0.applied_r + o.rw * g1.applied_r};
    }
    void compute_weights();
    // The level a window's reconstructed peak must exceed before it can lower the requirement of
    // any block it may touch (block b's neighbours and b itself): the ceiling over the largest of
    // their requirements, less a margin that covers the rounding of the division. A window whose
    // cheap bound stays below it is not evaluated exactly, which changes no requirement.
    void refresh_evaluation_level(std::uint64_t b);

    TruePeakReconstructor reconstructor_;
    LimiterSettings settings_;
    // The entry that left the look-ahead from slot `slot`.
    ReconstructionEntry lookahead(std::uint32_t slot) const {
        return {lookahead_[0][slot], lookahead_[1][slot], lookahead_[2][slot], lookahead_[3][slot]};
    }

    // The look-ahead's entries component by component: L, R, L·w, R·w.
    std::array<std::array<float, kDelayFrames>, 4> lookahead_{};
    std::array<float, kDelayFrames> weight_ring_{};
    std::array<LimiterBlock, kBlockRing> blocks_{};
    // Eight more than a block: a run's last vector of frames may read past the block's end.
    std::array<float, kBlockFrames + 8> weights_{};
    std::uint64_t frames_ = 0;
    float gain_state_l_ = 1.0f;
    float gain_state_r_ = 1.0f;
    std::uint32_t hold_l_ = 0;
    std::uint32_t hold_r_ = 0;
    float average_l_ = 0.0f;
    float average_r_ = 0.0f;
    float rate_;
    float delayed_weight_ = 0.0f;
    float block_time_;
    float average_coefficient_;
    float current_gain_;
    float target_gain_;
    float gain_coefficient_;
    float ceiling_factor_;
    float evaluation_level_;
    std::uint32_t lookahead_position_ = 0;
};

}  // namespace dizirev::dsp
