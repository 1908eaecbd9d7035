/*
 * Turns K-weighted energy, gathered in sub-blocks of about 100 ms, into the three loudness values.
 * `push_weighted` fills the open sub-block and calls `finish_block` when it is full, which stores
 * it in a ring and measures the newest 4 and the newest 30. A 4-block window above the absolute
 * gate also enters a Fenwick tree over loudness bins, from which the relative gate reads its sum
 * and count.
 */
#include "dsp/loudness/programme_loudness.hpp"

#include <algorithm>
#include <limits>

namespace dizirev::dsp {

namespace {

constexpr float kNoLoudness = -std::numeric_limits<float>::infinity();

double loudness(double sum, double frames) {
    return -0.691 + 10.0 * std::log10(sum / frames);
}

// floor(v) as an unsigned count, saturating at both ends.
std::uint64_t saturating_floor(double v) {
    // The negated test sends NaN to 0 as well.
    if (!(v > 0.0))
        return 0;
    // As a double this literal is 2^64, from where the cast below would be undefined.
    if (v >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

}  // namespace

ProgrammeLoudnessMeter::ProgrammeLoudnessMeter(std::uint32_t rate)
    : histogram_(kHistogramBins),
      integrated_(kNoLoudness),
      block_frames_((std::clamp<std::uint32_t>(rate, 8000, 768000) + 5) / 10),
      momentary_(kNoLoudness),
      short_term_(kNoLoudness) {
    const Biquad shelf = k_weighting_shelf(rate);
    const Biquad hp = k_weighting_high_pass(rate);
    const auto both = [](double v) { return Double2{v, v}; };
    shelf_a1_ = both(shelf.a1);
    shelf_a2_ = both(shelf.a2);
    shelf_b0_ = both(shelf.b0);
    shelf_b1_ = both(shelf.b1);
    shelf_b2_ = both(shelf.b2);
    hp_a1_ = both(hp.a1);
    hp_a2_ = both(hp.a2);
}

std::uint32_t ProgrammeLoudnessMeter::histogram_index(double level) {
    // -23 LUFS gives g = 4700 and index 6300; -70 and below give 11000, and 39.99 and above share
    // index 1. Index 0 stays unused, as the tree walks need.
    const std::uint64_t g = saturating_floor((level + 70.0) * 100.0);
    return 11000 - static_cast<std::uint32_t>(std::min<std::uint64_t>(g, 10999));
}

void ProgrammeLoudnessMeter::finish_block() {
    // The ring fills downwards, so newest_ + i (modulo the ring size) is the sub-block closed i
    // blocks before the newest.
    newest_ = newest_ == 0 ? kRingBlocks - 1 : newest_ - 1;
    ring_[newest_] = {open_sum_, open_frames_};
    open_sum_ = 0.0;
    open_frames_ = 0;
    const std::uint64_t c = closed_ + 1;
    closed_ = std::min<std::uint64_t>(c, kRingBlocks);
    if (c < 4)
        return;

    double s4 = 0.0;
    std::uint64_t f4 = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const SubBlock& b = ring_[(newest_ + i) % kRingBlocks];
        s4 += b.sum;
        f4 += b.frames;
    }
    const double frames4 = static_cast<double>(std::max<std::uint64_t>(f4, 1));
    momentary_ = static_cast<float>(loudness(s4, frames4));

    // Absolute gate, then the block joins the histogram and the relative gate is applied.
    const double lb = loudness(s4, frames4);
    // Silence gives -infinity and fails here, so it leaves the integrated value as it was.
    if (lb > -70.0) {
        const double p = s4 / frames4;
        gated_sum_ += p;
        gated_count_ += 1;
        // Adding the lowest set bit climbs to each tree node covering this bin: 6300, 6304, 6336,
        // 6400, 6656, 8192, then past the end.
        for (std::uint32_t index = histogram_index(lb); index <= 11000;
             index += index & (~index + 1)) {
            histogram_[index].sum += p;
            histogram_[index].count += 1;
        }
        const double t =
            std::max(loudness(gated_sum_, static_cast<double>(gated_count_)) - 10.0, -70.0);
        double sum = 0.0;
        std::uint64_t count = 0;
        // Clearing the lowest set bit sums bins 1..index, that is, the threshold's own bin and all
        // louder ones.
        for (std::uint32_t index = histogram_index(t); index > 0; index &= index - 1) {
            sum += histogram_[index].sum;
            count += histogram_[index].count;
        }
        integrated_ = static_cast<float>(
            loudness(sum, static_cast<double>(std::max<std::uint64_t>(count, 1))));
    }

    if (c < kRingBlocks)
        return;
    double s30 = 0.0;
    std::uint64_t f30 = 0;
    for (const SubBlock& b : ring_) {
        s30 += b.sum;
        f30 += b.frames;
    }
    short_term_ =
        static_cast<float>(loudness(s30, static_cast<double>(std::max<std::uint64_t>(f30, 1))));
}

void ProgrammeLoudnessMeter::reset() {
    s1_[0] = s1_[1] = s2_[0] = s2_[1] = Double2{0.0, 0.0};
    open_sum_ = 0.0;
    open_frames_ = 0;
    ring_.fill({});
    newest_ = 0;
    closed_ = 0;
    std::fill(histogram_.begin(), histogram_.end(), Bin{});
    gated_sum_ = 0.0;
    gated_count_ = 0;
    integrated_ = kNoLoudness;
    momentary_ = kNoLoudness;
    short_term_ = kNoLoudness;
}

}  // namespace dizirev::dsp
