// The label of a parameter dial on a stage page: the parameter's own label where the dial is wide
// enough, else a shorter word for the few parameters whose label would not fit a narrow dial.
//
// Interface thread (it measures text with the context's fonts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/i18n/language.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::app {

// The controls page of the Dynamics stage, where the compression mix reads as "Mix".
inline constexpr std::uint8_t kDynamicsPage = 2;
// From this dial width on every dial shows its parameter's full label.
inline constexpr float kFullLabelDialWidth = 105.0f;

// The label of dial `param` on controls page `page` when the dial is `width` points wide.
// "Release" (also the limiter's), "Low cut" (the sidechain's) and "Dynamics" (the compression
// mix) give way to "Rel.", "HPF" and "Comp" when they are one word that does not fit `width` - 6
// points at the dial's label size; "Punch" and "Colour" never shorten.
[[nodiscard]] std::string_view compact_param_label(tk::Context& ctx, kit::Language language,
                                                   std::size_t param, std::uint8_t page,
                                                   float width);

}  // namespace dizirev::app
