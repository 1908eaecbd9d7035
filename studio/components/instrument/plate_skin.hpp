// A page's plate skin as the studio painters read it: its label typeface, its four colours
// (ground, ink, two accents) and its two style codes. The seven skins themselves belong to the
// controls area; here are the record and the label strip drawn in a skin.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"

namespace dizirev::tk {
class Ui;
}

namespace dizirev::studio {

struct PlateSkin {
    std::string typeface;                     // "digital", "serif", "script" or "barlow"
    std::array<tk::Color32, 4> colours = {};  // ground, ink, accent, accent
    std::array<std::uint8_t, 2> codes = {};
};

// A label in the skin's typeface: ink (colour 2) for the text, the first accent (colour 3) for
// the rules.
void paint_label_strip(tk::Ui& ui, const PlateSkin& skin, tk::Rect rect, std::string_view text,
                       bool compact, bool rules = true);

}  // namespace dizirev::studio
