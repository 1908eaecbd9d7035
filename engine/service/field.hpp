// The stereo field: per-band left, right and cross power as the spectrum analyser accumulates it
// from its packed two-channel transform, and the field display's reduction of 48 such bands to a
// level and a mid level per band plus the overall share of mid energy.
//
// Plain functions without state; any thread. The field display calls field_view on the interface
// thread with the live output bands while there is a live signal, else with the loaded track's
// mean bands.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace dizirev::engine {

inline constexpr std::size_t kStereoBandCount = 48;

// Powers of one band: 16·|X|²/N², 16·|Y|²/N² and 16·Re(X·conj(Y))/N² of the windowed left and
// right spectra X and Y, summed over the band's bins.
struct BandAccumulator {
    float left = 0.0f;
    float right = 0.0f;
    float cross = 0.0f;

    friend bool operator==(const BandAccumulator&, const BandAccumulator&) = default;
};

using StereoBands = std::array<BandAccumulator, kStereoBandCount>;

// Adds bin n (1 <= n < N) of a transform of N points that carried the left channel in the real
// part and the right channel in the imaginary part. `re` and `im` hold the transform; X and Y are
// separated from Z[n] and Z[N-n].
inline void accumulate_stereo_bin(BandAccumulator& band, std::span<const float> re,
                                  std::span<const float> im, std::size_t n) {
    const std::size_t size = re.size();
    const float a = re[n];
    const float b = re[size - n];
    const float c = im[n];
    const float d = im[size - n];
    const float nf = static_cast<float>(size);
    const float s = 4.0f / (nf * nf);
    band.left += ((c - d) * (c - d) + (a + b) * (a + b)) * s;
    band.right += ((b - a) * (b - a) + (c + d) * (c + d)) * s;
    band.cross += ((b - a) * (c - d) + (a + b) * (c + d)) * s;
}

struct FieldPoint {
    float total_db = -120.0f;
    float mid_db = -120.0f;

    friend bool operator==(const FieldPoint&, const FieldPoint&) = default;
};

struct FieldView {
    // 20·log10 of the root of the mid share of all power (at most 0 dB); absent when the bands
    // hold no power to speak of (total at or below 1e-10).
    std::optional<float> mid_share_db;
    std::array<FieldPoint, kStereoBandCount> band_points{};  // band 0 lowest
};

// Running sums over the bands of one view, in double precision.
struct FieldSums {
    double mid = 0.0;
    double total = 0.0;
};

// Band i's total and mid level; adds its mid and total power to `sums`. The mid power is that of
// (left + right)/2, the side power that of (left - right)/2.
FieldPoint field_band_point(const StereoBands& bands, std::size_t i, FieldSums& sums);

FieldView field_view(const StereoBands& bands);

}  // namespace dizirev::engine
