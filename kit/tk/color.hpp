// Colours of the kit. `Color32` is premultiplied RGBA8 (every colour the kit and its palettes
// name); `StraightColor` is the unmultiplied form ImGui's draw lists take. They are different types
// so that one is never passed where the other is meant. Plain values, usable from any thread.
#pragma once

#include <cstdint>

#include "renderer/frame_output.hpp"

namespace dizirev::tk {

// a·b/255 rounded, exactly as the software renderer multiplies 8-bit values:
// ((a·b + 128) + ((a·b + 128) >> 8)) >> 8.
constexpr std::uint8_t mul8(std::uint8_t a, std::uint8_t b) {
    const unsigned t = static_cast<unsigned>(a) * b + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

struct StraightColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(StraightColor, StraightColor) = default;
};

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    static constexpr Color32 transparent() { return {}; }
    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    // From an opaque 0xRRGGBB literal.
    static constexpr Color32 from_hex(std::uint32_t rgb) {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb), 255};
    }
    static constexpr Color32 from_straight(StraightColor c) {
        return {mul8(c.r, c.a), mul8(c.g, c.a), mul8(c.b, c.a), c.a};
    }
    static constexpr Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                    std::uint8_t a) {
        return from_straight({r, g, b, a});
    }

    // Every channel, alpha included, times `factor` (clamped to 0..1), rounded.
    [[nodiscard]] Color32 gamma_multiply(float factor) const;
    [[nodiscard]] constexpr bool is_opaque() const { return a == 255; }

    // Unmultiplied. A fully transparent colour has no hue of its own; `hue_hint` supplies the one
    // to keep, so that a fade to transparent interpolates without darkening in straight alpha.
    [[nodiscard]] StraightColor to_straight(StraightColor hue_hint = {}) const;

    // The same four premultiplied bytes as the frame output carries them (vertex colours, image
    // pixels), so kit colours go into the frame output as they are.
    // NOLINTNEXTLINE(google-explicit-constructor)
    constexpr operator renderer::PremulRgba8() const { return {r, g, b, a}; }

    friend constexpr bool operator==(Color32, Color32) = default;
};

}  // namespace dizirev::tk
