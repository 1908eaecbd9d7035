#pragma once

#include <string_view>

namespace dizirev::base {

// The product's identity as it appears in its outputs (version line, reports, documents).
inline constexpr std::string_view kDisplayName = "Dizirev";
inline constexpr std::string_view kProductId = "dizirev";
inline constexpr std::string_view kVersion = "0.1.1";

}  // namespace dizirev::base
