#pragma once

// Float to integer conversions as the renderer's rules state them: truncation toward zero,
// saturating at the type's limits, NaN giving 0 (negative values giving 0 for unsigned).

#include <cstdint>
#include <limits>

namespace dizirev::renderer {

[[nodiscard]] inline std::int64_t saturating_i64(float f) {
    if (!(f == f)) {
        return 0;
    }
    if (f >= 9.2233720e18f) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (f <= -9.2233720e18f) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(f);
}

[[nodiscard]] inline std::int32_t saturating_i32(float f) {
    if (!(f == f)) {
        return 0;
    }
    if (f >= 2147483647.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (f <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(f);
}

[[nodiscard]] inline std::uint64_t saturating_u64(float f) {
    if (!(f > 0.0f)) {
        return 0;
    }
    if (f >= 1.8446744e19f) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(f);
}

}  // namespace dizirev::renderer
