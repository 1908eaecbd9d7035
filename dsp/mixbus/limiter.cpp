/*
 * Scales stereo frames by a gliding make-up gain, delays them by 384 frames and multiplies them by
 * per-block gains that hold reconstructed peaks under a ceiling. A pushed frame enters both the
 * reconstructor and the look-ahead; when its window may exceed evaluation_level_, require() lowers
 * the gains permitted to the blocks involved. Once block b is full, settle() turns the
 * requirements of block b - 1 into applied gains, which departing frames use during blocks b + 1
 * and b + 2. departing() has to precede the push that overwrites its slot. push_chunk() and
 * push_one() must leave the same state, so they change together.
 */
#include "dsp/mixbus/limiter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/dispatch.hpp"
#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {

// Multiplied into the ceiling factor, this places the level the gains aim at about 0.17 dB below
// the configured ceiling.
constexpr float kCeilingMargin = 0.98078525f;

// The finite test comes first because std::clamp passes a NaN through. An infinity also takes the
// fallback rather than the nearer end of the range.
float sanitize(float v, float fallback, float lo, float hi) {
    return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

// A product that is NaN or overflows becomes silence, not the limit of 1e6, so no such value
// enters the look-ahead, where it would also spoil the reconstruction.
float scale_and_clamp(float x, float factor) {
    const float y = x * factor;
    if (!std::isfinite(y))
        return 0.0f;
    return std::clamp(y, -1e6f, 1e6f);
}

std::uint32_t hold_blocks(float hold_ms, float block_time) {
    const float blocks = std::ceil(hold_ms / block_time);
    // Written as a negation so that a NaN also ends here.
    if (!(blocks > 0.0f))
        return 0;
    // Converting a float beyond the integer's range is undefined. The literal rounds to 2^32 as a
    // float, so whatever passes this test fits.
    if (blocks >= 4294967295.0f)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(blocks);
}

}  // namespace

LimiterSettings LimiterSettings::sanitized() const {
    // The values are positional and must follow the order in which LimiterSettings declares its
    // fields. Later code relies on these ranges: a release of at least 5 ms keeps the divisor in
    // settle() above 0.
    return {sanitize(gain_db, 0.0f, -24.0f, 24.0f),
            sanitize(ceiling_db, -1.0f, -24.0f, 0.0f),
            sanitize(release_ms, 75.0f, 5.0f, 1000.0f),
            sanitize(hold_ms, 0.0f, 0.0f, 200.0f),
            sanitize(release_stretch, 0.35f, 0.0f, 1.0f),
            sanitize(peak_link, 1.0f, 0.0f, 1.0f),
            sanitize(release_link, 1.0f, 0.0f, 1.0f),
            sanitize(transition_shape, 0.65f, 0.0f, 1.0f)};
}

// Both curves run from 0 at p = 0 towards 1 at p = 128, where the next block takes over with
// weight 0, so the gain has no step at the boundary. At p = 32 the line gives 0.25 and
// smootherstep 0.1035; shape 0.65 blends them to about 0.155.
float Limiter::transition_weight(std::uint32_t p, float shape) {
    const float f = static_cast<float>(p) / 128.0f;
    return f + (f * f * f * (10.0f + f * (6.0f * f - 15.0f)) - f) * shape;
}

// Members are initialised in the order of their declaration, and several of these read earlier
// ones: block_time_ (in milliseconds) needs rate_, and evaluation_level_ needs ceiling_factor_.
// Starting the current gain at its target means that a new limiter does not glide.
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
    // Visits blocks b - 1, b and b + 1; adding the ring size keeps the index from going below 0
    // when b is 0.
    for (std::uint64_t i = b + kBlockRing - 1; i <= b + kBlockRing + 1; ++i) {
        const LimiterBlock& blk = blocks_[i % kBlockRing];
        most = std::max(most, std::max(blk.required_l, blk.required_r));
    }
    // A peak p with p <= (ceiling / most) * (1 - 1e-5) gives ceiling / p >= most * (1 + 9e-6) in
    // real numbers, more than the float rounding of either division can take back: its gain
    // can lower no requirement. At or above the ceiling a peak may matter to a fresh block.
    const float level = ceiling_factor_ / most * (1.0f - 1e-5f);
    // With a ceiling factor of 0.8 and a largest requirement of 0.5, the level is just under 1.6:
    // a peak of 1.5 would ask for 0.533, which lowers none of the three. The test on most keeps a
    // division by 0 from setting the level.
    evaluation_level_ = most > 0.0f && level > ceiling_factor_ ? level : ceiling_factor_;
}

void Limiter::compute_weights() {
    for (std::uint32_t p = 0; p < kBlockFrames; ++p) {
        weights_[p] = transition_weight(p, settings_.transition_shape);
    }
}

// A new gain is approached gradually by later pushes, while a new ceiling applies at once to
// windows evaluated from now on; requirements already recorded stay. Hold, release and link values
// are read when the next block settles.
void Limiter::update(const LimiterSettings& settings) {
    const LimiterSettings s = settings.sanitized();
    if (s.gain_db != settings_.gain_db)
        target_gain_ = db_to_gain(s.gain_db);
    if (s.ceiling_db != settings_.ceiling_db) {
        ceiling_factor_ = db_to_gain(s.ceiling_db) * kCeilingMargin;
        // The cached level derives from the ceiling, so leaving it stale after the ceiling drops
        // could skip windows that now need a lower gain.
        refresh_evaluation_level(frames_ / kBlockFrames);
    }
    const bool shape_changed = s.transition_shape != settings_.transition_shape;
    settings_ = s;
    if (shape_changed)
        compute_weights();
}

void Limiter::reset() {
    reconstructor_.init();
    for (auto& part : lookahead_)
        part.fill(0.0f);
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
    // Drops a glide in progress, so the first frame after a reset already gets the full target
    // gain.
    current_gain_ = target_gain_;
}

// Frame 1000 lies in block 7 at position 104; the frame leaving then is 616, block 4 at the same
// position. Block b - 2 was settled by the last frame of block b - 1, so both gains are final.
std::pair<float, float> Limiter::departing(std::uint32_t ahead) const {
    const std::uint64_t n = frames_ + ahead;
    if (n < kDelayFrames)
        return {0.0f, 0.0f};
    // The departing frame entered in block b - 3; push() changes neither that block's gains nor
    // those of block b - 2, nor the slot before reading it.
    const std::uint64_t b = n / kBlockFrames;
    const std::uint32_t slot = (lookahead_position_ + ahead) % kDelayFrames;
    return apply_gains(lookahead(slot), blocks_[(b - 3) % kBlockRing],
                       blocks_[(b - 2) % kBlockRing]);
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
    // apply_gains() frame by frame, its choices made once for the run.
    const std::uint32_t s = lookahead_position_;
    const float* l = lookahead_[0].data() + s;
    const float* r = lookahead_[1].data() + s;
    const float* lw = lookahead_[2].data() + s;
    const float* rw = lookahead_[3].data() + s;
    // As xw is x times its weight, the mix equals x * ((1 - w) * a0 + w * a1): gains 1 and 0.5 at
    // weight 0.25 give 0.875 x. The branch for equal gains has to match apply_gains(), because the
    // longer form can round differently.
    const auto channel = [n, out](std::size_t c, const float* x, const float* xw, float a0,
                                  float a1) {
        if (a0 == a1) {
            for (std::uint32_t k = 0; k < n; ++k)
                out[k][c] = x[k] * a0;
        } else {
            for (std::uint32_t k = 0; k < n; ++k)
                out[k][c] = (x[k] - xw[k]) * a0 + xw[k] * a1;
        }
    };
    channel(0, l, lw, g0.applied_l, g1.applied_l);
    channel(1, r, rw, g0.applied_r, g1.applied_r);
}

DIZIREV_AVX2_CLONES void Limiter::push(float l, float r) {
    push_one(l, r);
}

DIZIREV_AVX2_CLONES void Limiter::push_run(const std::array<float, 2>* frames, std::uint32_t n) {
    while (n > 0) {
        const auto p = static_cast<std::uint32_t>(frames_ % kBlockFrames);
        // Stops each chunk at the block boundary, since push_chunk() works with a single block
        // number: 50 frames starting at position 100 go in as 28 and then 22.
        const std::uint32_t m = std::min({n, kBlockFrames - p, TruePeakReconstructor::kRunMax});
        push_chunk(frames, m);
        frames += m;
        n -= m;
    }
}

// push_one() of n frames of one block, in two passes: first every frame's entry and the bounds
// of all their windows (none of which depends on a gain that the frames may settle), then frame
// by frame the evaluations and block gains, as push_one() takes them.
[[gnu::always_inline]] inline void Limiter::push_chunk(const std::array<float, 2>* frames,
                                                       std::uint32_t n) {
    const std::uint64_t n0 = frames_;
    const std::uint64_t b = n0 / kBlockFrames;
    const auto p0 = static_cast<std::uint32_t>(n0 % kBlockFrames);

    // 1. The frames' entries, eight frames per vector (as scale_and_clamp() and push_one() form
    // them, lane by lane). The gain moves only while it glides to a new target.
    using Float8 = detail::Float8;
    constexpr std::uint32_t kMax = TruePeakReconstructor::kRunMax;
    alignas(32) std::array<float, kMax> gains;
    float gain = current_gain_;
    const bool gliding = gain != target_gain_;
    if (gliding) {
        for (std::uint32_t k = 0; k < n; ++k) {
            // The snap lets the gain equal its target exactly, which the gliding test above
            // depends on; the approach alone could stall a rounding step short of it.
            if (std::fabs(target_gain_ - gain) < 1e-7f) {
                gain = target_gain_;
            } else {
                gain += (target_gain_ - gain) * gain_coefficient_;
            }
            gains[k] = gain;
        }
        current_gain_ = gain;
    }
    const std::uint32_t lanes = (n + 7) & ~7u;
    // The last vector's frames past n are zeros.
    alignas(32) std::array<std::array<float, 2>, 8> tail{};
    // For n = 28, lanes is 32 and the last 4 frames are copied ahead of 4 zero frames, so the
    // final vector load does not read beyond the caller's array.
    std::copy_n(frames + (lanes - 8), n - (lanes - 8), tail.data());
    alignas(32) std::array<std::array<float, kMax>, 4> parts;
    for (std::uint32_t k = 0; k < lanes; k += 8) {
        const float* src = k + 8 <= n ? frames[k].data() : tail[0].data();
        Float8 lo;
        Float8 hi;
        std::memcpy(&lo, src, sizeof lo);
        std::memcpy(&hi, src + 8, sizeof hi);
        using Index8 = std::int32_t __attribute__((vector_size(32)));
        // Frames arrive interleaved as L, R, so the even elements form the left channel and the
        // odd ones the right.
        const Float8 l = __builtin_shuffle(lo, hi, Index8{0, 2, 4, 6, 8, 10, 12, 14});
        const Float8 r = __builtin_shuffle(lo, hi, Index8{1, 3, 5, 7, 9, 11, 13, 15});
        Float8 g;
        if (gliding) {
            std::memcpy(&g, gains.data() + k, sizeof g);
        } else {
            g = gain - Float8{};
        }
        Float8 w;
        std::memcpy(&w, weights_.data() + p0 + k, sizeof w);
        const auto scale_and_clamp8 = [&g](const Float8& x, Float8& y) {
            y = x * g;
            // y - y is 0 for finite values and NaN for infinities and NaN, which makes this the
            // lane-wise finite test; it has to precede the limits, which would turn an infinity
            // into 1e6.
            y = y - y == 0.0f ? y : 0.0f;
            y = y < -1e6f ? -1e6f : y;
            y = 1e6f < y ? 1e6f : y;
        };
        Float8 xl;
        Float8 xr;
        scale_and_clamp8(l, xl);
        scale_and_clamp8(r, xr);
        const Float8 lw = xl * w;
        const Float8 rw = xr * w;
        std::memcpy(parts[0].data() + k, &xl, sizeof xl);
        std::memcpy(parts[1].data() + k, &xr, sizeof xr);
        std::memcpy(parts[2].data() + k, &lw, sizeof lw);
        std::memcpy(parts[3].data() + k, &rw, sizeof rw);
    }
    // Into the look-ahead; the run stays in one block, and the look-ahead holds whole blocks.
    const std::uint32_t slot = lookahead_position_;
    for (std::size_t c = 0; c < 4; ++c)
        std::copy_n(parts[c].data(), n, lookahead_[c].data() + slot);
    // Has to be read before the next line overwrites the slot: it is the weight of the last frame
    // this run pushes out, which output_gain() uses.
    delayed_weight_ = weight_ring_[slot + n - 1];
    std::copy_n(weights_.data() + p0, n, weight_ring_.data() + slot);
    lookahead_position_ = slot + n == kDelayFrames ? 0 : slot + n;

    // 2. Frame by frame, the evaluations the windows' bounds call for and the block gains.
    reconstructor_.enter_run({parts[0].data(), parts[1].data(), parts[2].data(), parts[3].data()},
                             n, kBlockFrames - p0);
    // The order matters: require() can raise evaluation_level_, and the test for the following
    // frame must see the new level.
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t p = p0 + k;
        if (p == 0) {
            // The slot still holds block b - 7. It is cleared one block early because windows of
            // block b may already lower the requirement of b + 1; clearing it later would erase
            // those.
            blocks_[(b + 1) % kBlockRing] = {};
            refresh_evaluation_level(b);
        }
        if (reconstructor_.run_reaches(k, evaluation_level_)) {
            require(reconstructor_.run_evaluate(k, kBlockFrames - p), b);
        }
    }
    // Comes after the evaluations, since even the last window of block b can lower block b - 1.
    // The second condition leaves out block 0, which has no predecessor.
    if (p0 + n == kBlockFrames && n0 + n > kBlockFrames)
        settle(b - 1);
    frames_ = n0 + n;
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
    // Carrying the weighted copies lets the two block gains be mixed later with the weight in
    // force at entry, even if the shape changes meanwhile.
    const ReconstructionEntry e{xl, xr, xl * w, xr * w};

    // Most windows cannot reach the level and form no peak at all.
    const bool evaluated = reconstructor_.enter(e, kBlockFrames - p, evaluation_level_);
    if (evaluated) {
        require(reconstructor_.evaluate_entered(kBlockFrames - p), b);
    }

    // From here on windows belong to block b + 1 and reach back no further than b, so the
    // requirements of b - 1 are final.
    if (p == kBlockFrames - 1 && n > kBlockFrames - 1)
        settle(b - 1);

    const std::uint32_t slot = lookahead_position_;
    delayed_weight_ = weight_ring_[slot];
    lookahead_[0][slot] = e.l;
    lookahead_[1][slot] = e.r;
    lookahead_[2][slot] = e.lw;
    lookahead_[3][slot] = e.rw;
    weight_ring_[slot] = w;
    lookahead_position_ = slot + 1 == kDelayFrames ? 0 : slot + 1;
    frames_ = n + 1;
}

void Limiter::require(const ReconstructionPeak& peak, std::uint64_t b) {
    if (peak.previous || peak.current || peak.next) {
        // A peak of 1.6 against a ceiling factor of 0.8 requires a gain of 0.5; a peak at or below
        // the ceiling requires 1, which also avoids dividing by 0.
        const float ul = peak.l > ceiling_factor_ ? ceiling_factor_ / peak.l : 1.0f;
        const float ur = peak.r > ceiling_factor_ ? ceiling_factor_ / peak.r : 1.0f;
        const bool involved[3] = {peak.previous, peak.current, peak.next};
        for (int i = 0; i < 3; ++i) {
            if (!involved[i])
                continue;
            // i = 0, 1, 2 select blocks b - 1, b and b + 1. The next block can matter because
            // frames of block b already move toward its gain.
            LimiterBlock& blk =
                blocks_[(b + kBlockRing - 1 + static_cast<std::uint64_t>(i)) % kBlockRing];
            blk.required_l = nan_aware_min(blk.required_l, ul);
            blk.required_r = nan_aware_min(blk.required_r, ur);
        }
        refresh_evaluation_level(b);
    }
}

// Must run once per block and in order, because it advances the holds, averages and gain states.
// The applied gain does not rise above the linked requirement, as release covers only part of the
// distance and linking only lowers it.
void Limiter::settle(std::uint64_t c) {
    LimiterBlock& blk = blocks_[c % kBlockRing];
    const float m = nan_aware_min(blk.required_l, blk.required_r);
    // Pulls each channel toward the smaller requirement: with 1.0 and 0.5 and a link of 0.5, the
    // left becomes 0.75 and the right stays 0.5.
    const float il = blk.required_l + (m - blk.required_l) * settings_.peak_link;
    const float ir = blk.required_r + (m - blk.required_r) * settings_.peak_link;
    average_l_ += ((1.0f - il) - average_l_) * average_coefficient_;
    average_r_ += ((1.0f - ir) - average_r_) * average_coefficient_;

    const auto next_gain = [&](float d, float i, float average, std::uint32_t& hold) {
        // The drop can be immediate because the frames of the preceding block already fade toward
        // this gain. Each new drop restarts the hold.
        if (i < d) {
            hold = hold_blocks(settings_.hold_ms, block_time_);
            return i;
        }
        if (hold > 0) {
            --hold;
            return d;
        }
        // Ends the exponential release, which would otherwise only creep closer to the
        // requirement.
        if (i - d < 1e-6f)
            return i;
        // With a release of 75 ms, a stretch of 0.35 and an average reduction of 0.5, tau is 75 *
        // 1.7 = 127.5 ms.
        const float tau =
            settings_.release_ms * (1.0f + 4.0f * settings_.release_stretch * average);
        return d + (i - d) * (1.0f - std::exp(-block_time_ / tau));
    };
    float new_l = next_gain(gain_state_l_, il, average_l_, hold_l_);
    float new_r = next_gain(gain_state_r_, ir, average_r_, hold_r_);

    // Slows the faster recovery toward the slower: rises of 0.1 and 0.02 both become 0.02 at full
    // link. A channel already at 1 cannot rise, so linking to it would keep the other from
    // recovering; hence both must be below 1.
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
    // Frame 0 leaves when the 385th frame is pushed, so up to a count of 384 no real frame has
    // left, and b - 3 below could wrap.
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
