/*
 * Splits each band's power into mid and side parts. field_view passes one FieldSums through all
 * the bands, then takes the overall mid share from it.
 */
#include "engine/service/field.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.hpp"

namespace dizirev::engine {

FieldPoint field_band_point(const StereoBands& bands, std::size_t i, FieldSums& sums) {
    const BandAccumulator& band = bands[i];
    const float a = (band.left + band.right) * 0.25f;
    const float b = band.cross * 0.5f;
    // Rounding can leave a slightly negative power, whose square root would be NaN. Left, right
    // and cross all 1 give mid 1 and side 0.
    const float mid = std::max(a + b, 0.0f);
    const float side = std::max(a - b, 0.0f);
    const float total = mid + side;
    sums.mid += mid;
    sums.total += total;
    return {dsp::gain_to_db(std::sqrt(total)), dsp::gain_to_db(std::sqrt(mid))};
}

FieldView field_view(const StereoBands& bands) {
    FieldView view;
    FieldSums sums;
    for (std::size_t i = 0; i < kStereoBandCount; ++i) {
        view.band_points[i] = field_band_point(bands, i, sums);
    }
    if (sums.total > 1e-10) {
        const double share = std::sqrt(std::clamp(sums.mid / sums.total, 0.0, 1.0));
        view.mid_share_db = dsp::gain_to_db(static_cast<float>(share));
    }
    return view;
}

}  // namespace dizirev::engine
