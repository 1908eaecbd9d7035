#include "dsp/mixbus/limiter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/dispatch.hpp"
#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {

constexpr float kCeilingMargin = 0.98078525f;

float sanitize(float v, float fallback, float lo, float hi) {
    return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

float scale_and_clamp(float x, float factor) {
    const float y = x * factor;
    if (!std::isfinite(y))
        return 0.0f;
    return std::clamp(y, -1e6f, 1e6f);
}

std::uint32_t hold_blocks(float hold_ms, float block_time) {
    const float blocks = std::ceil(hold_ms / block_time);
    if (!(blocks > 0.0f))
        return 0;
    if (blocks >= 4294967295.0f)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(blocks);
}

}  // namespace

LimiterSettings LimiterSettings::sanitized() const {
    return {sanitize(gain_db, 0.0f, -24.0f, 24.0f),
            sanitize(ceiling_db, -1.0f, -24.0f, 0.0f),
            sanitize(release_ms, 75.0f, 5.0f, 1000.0f),
            sanitize(hold_ms, 0.0f, 0.0f, 200.0f),
            sanitize(release_stretch, 0.35f, 0.0f, 1.0f),
            sanitize(peak_link, 1.0f, 0.0f, 1.0f),
            sanitize(release_link, 1.0f, 0.0f, 1.0f),
            sanitize(transition_shape, 0.65f, 0.0f, 1.0f)};
}

float Limiter::transition_weight(std::uint32_t p, float shape) {
    const float f = static_cast<float>(p) / 128.0f;
    return f + (f * f * f * (10.0f + f * (6.0f * f - 15.0f)) - f) * shape;
}

Limiter::Limiter(const LimiterSettings& settings, float rate)
    : settings_(settings.sanitized()),
      rate_(std::isfinite(rate) ? std::max(rate, 1.0f) : 48000.0f),
      block_time_(128000.0f / rate_),
      average_coefficient_(1.0f - std::exp(-block_time_ / 120.0f)),
      current_gain_(db_to_gain(settings_.gain_db)),
      target_gain_(current_gain_),
      gain_coefficient_(1.0f - std::exp(-1.0f / (0.006f * rate_))),
      ceiling_factor_(db_to_gain(settings_.ceiling_db) * kCeilingMargin),
      evaluation_level_(ceiling_factor_) {
    compute_weights();
}

void Limiter::refresh_evaluation_level(std::uint64_t b) {
    float most = 0.0f;
    for (std::uint64_t i = b + kBlockRing - 1; i <= b + kBlockRing + 1; ++i) {
        const LimiterBlock& blk = blocks_[i % kBlockRing];
        most = std::max(most, std::max(blk.required_l, blk.required_r));
    }
    // A peak p with p <= (ceiling / most) * (1 - 1e-5) gives ceiling / p >= most * (1 + 9e-6) in
    // real numbers, more than the float rounding of either division can take back: its gain
    // can lower no requirement. At or above the ceiling a peak may matter to a fresh block.
    const float level = ceiling_factor_ / most * (1.0f - 1e-5f);
    evaluation_level_ = most > 0.0f && level > ceiling_factor_ ? level : ceiling_factor_;
}

void Limiter::compute_weights() {
    for (std::uint32_t p = 0; p < kBlockFrames; ++p) {
        weights_[p] = transition_weight(p, settings_.transition_shape);
    }
}

void Limiter::update(const LimiterSettings& settings) {
    const LimiterSettings s = settings.sanitized();
    if (s.gain_db != settings_.gain_db)
        target_gain_ = db_to_gain(s.gain_db);
    if (s.ceiling_db != settings_.ceiling_db) {
        ceiling_factor_ = db_to_gain(s.ceiling_db) * kCeilingMargin;
        refresh_evaluation_level(frames_ / kBlockFrames);
    }
    const bool shape_changed = s.transition_shape != settings_.transition_shape;
    settings_ = s;
    if (shape_changed)
        compute_weights();
}

void Limiter::reset() {
    reconstructor_.init();
    lookahead_.fill({});
    weight_ring_.fill(0.0f);
    frames_ = 0;
    lookahead_position_ = 0;
    hold_l_ = 0;
    hold_r_ = 0;
    average_l_ = 0.0f;
    average_r_ = 0.0f;
    blocks_.fill({});
    evaluation_level_ = ceiling_factor_;
    gain_state_l_ = 1.0f;
    gain_state_r_ = 1.0f;
    delayed_weight_ = 0.0f;
    current_gain_ = target_gain_;
}

std::pair<float, float> Limiter::departing(std::uint32_t ahead) const {
    const std::uint64_t n = frames_ + ahead;
    if (n < kDelayFrames)
        return {0.0f, 0.0f};
    // The departing frame entered in block b - 3; push() changes neither that block's gains nor
    // those of block b - 2, nor the slot before reading it.
    const std::uint64_t b = n / kBlockFrames;
    const std::uint32_t slot = (lookahead_position_ + ahead) % kDelayFrames;
    const ReconstructionEntry& o = lookahead_[slot];
    return apply_gains(o, blocks_[(b - 3) % kBlockRing], blocks_[(b - 2) % kBlockRing]);
}

void Limiter::departing_run(std::uint32_t n, std::array<float, 2>* out) const {
    if (frames_ < kDelayFrames) {
        // The whole run lies in the first 384 frames (384 is a whole number of blocks).
        std::fill_n(out, n, std::array<float, 2>{0.0f, 0.0f});
        return;
    }
    // One block for the whole run: the same two gains, and look-ahead slots that do not wrap.
    const std::uint64_t b = frames_ / kBlockFrames;
    const LimiterBlock g0 = blocks_[(b - 3) % kBlockRing];
    const LimiterBlock g1 = blocks_[(b - 2) % kBlockRing];
    const ReconstructionEntry* o = lookahead_.data() + lookahead_position_;
    for (std::uint32_t k = 0; k < n; ++k) {
        const auto [l, r] = apply_gains(o[k], g0, g1);
        out[k] = {l, r};
    }
}

DIZIREV_AVX2_CLONES void Limiter::push(float l, float r) {
    push_one(l, r);
}

DIZIREV_AVX2_CLONES void Limiter::push_run(const std::array<float, 2>* frames, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) {
        push_one(frames[k][0], frames[k][1]);
    }
}

[[gnu::always_inline]] inline void Limiter::push_one(float l, float r) {
    const std::uint64_t n = frames_;
    const std::uint64_t b = n / kBlockFrames;
    const auto p = static_cast<std::uint32_t>(n % kBlockFrames);

    if (p == 0) {
        blocks_[(b + 1) % kBlockRing] = {};
        refresh_evaluation_level(b);
    }

    if (std::fabs(target_gain_ - current_gain_) < 1e-7f) {
        current_gain_ = target_gain_;
    } else {
        current_gain_ += (target_gain_ - current_gain_) * gain_coefficient_;
    }

    const float w = weights_[p];
    const float xl = scale_and_clamp(l, current_gain_);
    const float xr = scale_and_clamp(r, current_gain_);
    const ReconstructionEntry e{xl, xr, xl * w, xr * w};

    // Most windows cannot reach the level and form no peak at all.
    const bool evaluated = reconstructor_.enter(e, kBlockFrames - p, evaluation_level_);
    if (evaluated) {
        const ReconstructionPeak peak = reconstructor_.evaluate_entered(kBlockFrames - p);
        if (peak.previous || peak.current || peak.next) {
            const float ul = peak.l > ceiling_factor_ ? ceiling_factor_ / peak.l : 1.0f;
            const float ur = peak.r > ceiling_factor_ ? ceiling_factor_ / peak.r : 1.0f;
            const bool involved[3] = {peak.previous, peak.current, peak.next};
            for (int i = 0; i < 3; ++i) {
                if (!involved[i])
                    continue;
                LimiterBlock& blk =
                    blocks_[(b + kBlockRing - 1 + static_cast<std::uint64_t>(i)) % kBlockRing];
                blk.required_l = nan_aware_min(blk.required_l, ul);
                blk.required_r = nan_aware_min(blk.required_r, ur);
            }
            refresh_evaluation_level(b);
        }
    }

    if (p == kBlockFrames - 1 && n > kBlockFrames - 1)
        settle(b - 1);

    const std::uint32_t slot = lookahead_position_;
    delayed_weight_ = weight_ring_[slot];
    lookahead_[slot] = e;
    weight_ring_[slot] = w;
    lookahead_position_ = slot + 1 == kDelayFrames ? 0 : slot + 1;
    frames_ = n + 1;
}

void Limiter::settle(std::uint64_t c) {
    LimiterBlock& blk = blocks_[c % kBlockRing];
    const float m = nan_aware_min(blk.required_l, blk.required_r);
    const float il = blk.required_l + (m - blk.required_l) * settings_.peak_link;
    const float ir = blk.required_r + (m - blk.required_r) * settings_.peak_link;
    average_l_ += ((1.0f - il) - average_l_) * average_coefficient_;
    average_r_ += ((1.0f - ir) - average_r_) * average_coefficient_;

    const auto next_gain = [&](float d, float i, float average, std::uint32_t& hold) {
        if (i < d) {
            hold = hold_blocks(settings_.hold_ms, block_time_);
            return i;
        }
        if (hold > 0) {
            --hold;
            return d;
        }
        if (i - d < 1e-6f)
            return i;
        const float tau =
            settings_.release_ms * (1.0f + 4.0f * settings_.release_stretch * average);
        return d + (i - d) * (1.0f - std::exp(-block_time_ / tau));
    };
    float new_l = next_gain(gain_state_l_, il, average_l_, hold_l_);
    float new_r = next_gain(gain_state_r_, ir, average_r_, hold_r_);

    if (gain_state_l_ < 1.0f && gain_state_r_ < 1.0f) {
        const float dl = std::max(new_l - gain_state_l_, 0.0f);
        const float dr = std::max(new_r - gain_state_r_, 0.0f);
        const float d = std::min(dl, dr);
        new_l -= (dl - d) * settings_.release_link;
        new_r -= (dr - d) * settings_.release_link;
    }
    blk.applied_l = new_l;
    blk.applied_r = new_r;
    gain_state_l_ = new_l;
    gain_state_r_ = new_r;
}

float Limiter::output_gain() const {
    if (frames_ <= kDelayFrames)
        return 1.0f;
    // The frame that just left entered in block b - 3 of the last processed frame.
    const std::uint64_t b = (frames_ - 1) / kBlockFrames;
    const LimiterBlock& g0 = blocks_[(b - 3) % kBlockRing];
    const LimiterBlock& g1 = blocks_[(b - 2) % kBlockRing];
    const float w = delayed_weight_;
    const float gl = g0.applied_l + (g1.applied_l - g0.applied_l) * w;
    const float gr = g0.applied_r + (g1.applied_r - g0.applied_r) * w;
    return nan_aware_min(gl, gr);
}

}  // namespace dizirev::dsp
