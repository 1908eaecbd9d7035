// The kit's colour value: 8-bit RGBA with premultiplied alpha, the form in which every palette
// colour and every colour handed between kit routines is given. Plain value, any thread.
//
// It has the layout and member names of the toolkit layer's premultiplied colour, so that the two
// become one type (an alias) when the kit is bound to the toolkit.
#pragma once

#include <cstdint>

namespace dizirev::kit {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    static constexpr Color32 transparent() { return {}; }
    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }

    friend constexpr bool operator==(Color32, Color32) = default;
};

}  // namespace dizirev::kit
