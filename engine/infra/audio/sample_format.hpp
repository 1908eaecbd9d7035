#pragma once

// The ten sample types an output device may ask for (i8, u8, i16, u16, i32, u32, i64, u64, f32,
// f64), and the conversion of one prepared f32 sample into each of them. A prepared sample is
// finite and within -1..1 (prepare_sample); the multiplication happens in f32 for every integer
// type, then the value is clamped or saturated into the type's range and truncated toward zero.
// Unsigned types carry the signed value shifted by half the range (the top bit flipped), so
// silence is the middle of the range.
//
// Pure functions on values; safe on any thread, including the device callback.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace dizirev::engine {

// The ten device sample types.
template <class T>
concept DeviceSample = std::same_as<T, std::int8_t> || std::same_as<T, std::uint8_t> ||
    std::same_as<T, std::int16_t> || std::same_as<T, std::uint16_t> ||
    std::same_as<T, std::int32_t> || std::same_as<T, std::uint32_t> ||
    std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t> || std::same_as<T, float> ||
    std::same_as<T, double>;

// A non-finite value becomes 0, then the value is clamped to -1..1.
inline float prepare_sample(float v) noexcept {
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return std::clamp(v, -1.0f, 1.0f);
}

namespace sample_detail {

// x·2^(bits-1) in f32, saturated into the signed type and truncated toward zero. Values at or
// above 2^(bits-1) take the maximum; for the wide types that is the only way to reach it, since
// f32 cannot hold 2^31 - 1 or 2^63 - 1.
template <std::signed_integral S>
constexpr S scale_signed(float x) noexcept {
    constexpr float kScale = static_cast<float>(std::numeric_limits<S>::max()) + 1.0f;
    const float v = x * kScale;
    if (v >= kScale) {
        return std::numeric_limits<S>::max();
    }
    if (v <= -kScale) {
        return std::numeric_limits<S>::min();
    }
    return static_cast<S>(v);
}

// The signed value with its top bit flipped: i + 2^(bits-1) modulo 2^bits.
template <std::unsigned_integral U>
constexpr U offset_unsigned(std::make_signed_t<U> i) noexcept {
    constexpr U kHalf = U{1} << (std::numeric_limits<U>::digits - 1);
    return static_cast<U>(static_cast<U>(i) ^ kHalf);
}

}  // namespace sample_detail

// The device value of a prepared sample x.
template <DeviceSample T>
constexpr T convert_sample(float x) noexcept {
    if constexpr (std::same_as<T, float>) {
        return x;
    } else if constexpr (std::same_as<T, double>) {
        return static_cast<double>(x);
    } else if constexpr (std::signed_integral<T>) {
        return sample_detail::scale_signed<T>(x);
    } else {
        return sample_detail::offset_unsigned<T>(
            sample_detail::scale_signed<std::make_signed_t<T>>(x));
    }
}

// The device value of any f32 sample: prepared, then converted.
template <DeviceSample T>
inline T device_sample(float v) noexcept {
    return convert_sample<T>(prepare_sample(v));
}

// What the format writes for silence: 0 for signed and float formats, the middle of the range
// (128, 32768, 2^31, 2^63) for unsigned ones.
template <DeviceSample T>
constexpr T silence_sample() noexcept {
    return convert_sample<T>(0.0f);
}

}  // namespace dizirev::engine
