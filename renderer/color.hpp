#pragma once

// Pixel arithmetic of the software renderer: the pixel format, the instruction-set level and the
// three blending families (over, tinted over, gradient over) on premultiplied 8-bit pixels.
//
// Pixel format: one 32-bit little-endian word per pixel, premultiplied, gamma-encoded; byte 3 is
// alpha. Bytes 0..2 are red, green, blue, or blue, green, red when the renderer swaps red and blue
// for an X11 visual (the swap happens where colours enter the renderer; nothing here looks at which
// byte is which colour).
//
// Every member of a family (baseline, SSE4.1, AVX2) gives the same words for the same input; the
// level only changes speed. No member uses fused multiply-add (the library is built with
// -ffp-contract=off) and the gradient members add the column step once per pixel in pixel order, so
// all of them quantise the same floats. The kernels are pure apart from their destination row (and
// the plane for the gradient family) and may run on any thread.
//
// The scalar helpers below are `static`: the SSE4.1 and AVX2 members live in translation units
// built with -msse4.1 / -mavx2, and an inline function with external linkage compiled there could
// be picked by the linker for the baseline code too, which would then fault on a processor without
// those instructions. Internal linkage gives each unit its own copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace dizirev::renderer {

enum class SimdLevel : std::uint8_t {
    Scalar = 0,  // no SSE4.1 (AVX2 alone does not count)
    Sse41 = 1,   // SSE4.1 without AVX2
    Avx2 = 2,    // SSE4.1 and AVX2
};

// The level for a processor with the given features.
[[nodiscard]] SimdLevel simd_level_for(bool sse41, bool avx2);
// The level of the processor this runs on (cpuid, read once per call).
[[nodiscard]] SimdLevel detect_simd_level();

// a × b ÷ 255 rounded to nearest, exact for all 65536 pairs.
[[nodiscard]] static constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
    const unsigned t = unsigned{a} * unsigned{b} + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// A channel value 0..1 to a byte, rounded; values outside 0..1 saturate, NaN gives 0.
[[nodiscard]] static inline std::uint8_t quantise(float c) {
    // Written as the vector members compute it (maxps/minps keep the second operand for NaN).
    float x = c > 0.0f ? c : 0.0f;
    x = x < 1.0f ? x : 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(x * 255.0f + 0.5f));
}

// src over dst, every byte alike (alpha included): min(255, s + mul(d, 255 − s alpha)).
[[nodiscard]] static constexpr std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
    const auto inv = static_cast<std::uint8_t>(255u - (src >> 24));
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const unsigned s = (src >> shift) & 0xFFu;
        const unsigned d = (dst >> shift) & 0xFFu;
        const unsigned v = s + mul(static_cast<std::uint8_t>(d), inv);
        out |= (v > 255u ? 255u : v) << shift;
    }
    return out;
}

// Byte k of a times byte k of b with `mul`.
[[nodiscard]] static constexpr std::uint32_t mul_pixel(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out |= std::uint32_t{mul(static_cast<std::uint8_t>(a >> shift),
                                 static_cast<std::uint8_t>(b >> shift))}
               << shift;
    }
    return out;
}

// One pixel of a gradient: mul(quantise(c k), with k) for the four channels.
[[nodiscard]] static inline std::uint32_t gradient_pixel(const std::array<float, 4>& c,
                                                         std::uint32_t with) {
    std::uint32_t out = 0;
    for (unsigned k = 0; k < 4; ++k) {
        out |= std::uint32_t{mul(quantise(c[k]), static_cast<std::uint8_t>(with >> (8 * k)))}
               << (8 * k);
    }
    return out;
}

// Interpolation state of a four-channel quantity (a colour, channels in byte order, 0..1) across
// a triangle: the triangle setup fills it; the gradient kernels read `column_step` and `current`,
// advance `current` by one column step per pixel and leave it at the value the pixel after the
// row's last one would have.
struct GradientPlane {
    std::array<float, 4> column_step{};
    std::array<float, 4> row_step{};
    std::array<float, 4> row_value{};
    std::array<float, 4> current{};
};

// [SECTION] Baseline members (SSE2, which every x86-64 processor has). Lengths: the shorter row.
void over_row(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src);
void tinted_over_row(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                     std::uint32_t tint);
void gradient_over_row(std::span<std::uint32_t> dst, GradientPlane& plane, std::uint32_t tint);

// [SECTION] SSE4.1 members. Rows must have equal length (equality assertion otherwise).
void over_row_sse41(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src);
void tinted_over_row_sse41(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                           std::uint32_t tint);
void gradient_over_row_sse41(std::span<std::uint32_t> dst, GradientPlane& plane,
                             std::uint32_t tint);

// [SECTION] AVX2 members. Rows must have equal length (equality assertion otherwise).
void over_row_avx2(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src);
void tinted_over_row_avx2(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                          std::uint32_t tint);
void gradient_over_row_avx2(std::span<std::uint32_t> dst, GradientPlane& plane, std::uint32_t tint);

// [SECTION] The kernel table of one level, as the rasteriser, the composition and the present step
// use it (chosen per row, never per pixel). Besides the three families above it holds two spans
// the fill kernels need: one colour over a row, and the gradient product stored without reading
// the destination (the opaque Gouraud fill, whose products all have alpha 255).
struct ColorKernels {
    void (*over)(std::uint32_t* dst, const std::uint32_t* src, std::size_t n);
    void (*tinted_over)(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                        std::uint32_t tint);
    void (*gradient_over)(std::uint32_t* dst, std::size_t n, GradientPlane& plane,
                          std::uint32_t tint);
    void (*gradient_store)(std::uint32_t* dst, std::size_t n, GradientPlane& plane,
                           std::uint32_t tint);
    void (*solid_over)(std::uint32_t* dst, std::size_t n, std::uint32_t color);
};

[[nodiscard]] const ColorKernels& color_kernels(SimdLevel level);

namespace detail {
// Raw members behind the table, one set per level (defined in color*.cpp).
extern const ColorKernels kScalarKernels;
extern const ColorKernels kSse41Kernels;
extern const ColorKernels kAvx2Kernels;
}  // namespace detail

}  // namespace dizirev::renderer
