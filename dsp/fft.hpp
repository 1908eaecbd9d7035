#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dizirev::dsp {

// In-place radix-2 complex FFT on separate real and imaginary arrays. All twiddles and the
// bit-reversal permutation are computed once per size, so `process` only reads tables.
class PreparedFft {
  public:
    // n must be a power of two in 2..2^32; anything else is a programming error and stops the
    // process with a message (callers use fixed sizes).
    explicit PreparedFft(std::uint64_t n);

    std::uint64_t size() const noexcept { return n_; }

    // Forward, unnormalised: X[k] = sum x[m] e^(-2 pi i k m / n). Both spans hold exactly n values.
    // Allocates nothing.
    void process(std::span<float> re, std::span<float> im) const;

  private:
    std::uint64_t n_;
    // Twiddles of every stage back to back: the stage combining blocks of h values into 2h reads
    // its h entries from index n - 2h, so each stage walks its own contiguous run.
    std::vector<float> cos_;
    std::vector<float> sin_;
    // Pairs (i, j), i < j = bit-reverse(i), in increasing i.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps_;
};

}  // namespace dizirev::dsp
