// The kit's colour value: the toolkit's premultiplied 8-bit RGBA, the form in which every palette
// colour and every colour handed between kit routines is given. Plain value, any thread.
#pragma once

#include "kit/tk/color.hpp"

namespace dizirev::kit {

using Color32 = tk::Color32;

}  // namespace dizirev::kit
