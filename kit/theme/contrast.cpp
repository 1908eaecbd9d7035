/*
 * Decodes sRGB channels to linear light, weighs them into a luminance, and searches blends for the
 * first one with enough contrast.
 */
#include "kit/theme/contrast.hpp"

#include <algorithm>
#include <cmath>

#include "kit/theme/blend.hpp"

namespace dizirev::kit {
namespace {

double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool reaches(Color32 c, std::initializer_list<Color32> against, double ratio) {
    return std::ranges::all_of(against, [&](Color32 b) { return contrast_ratio(c, b) >= ratio; });
}

}  // namespace

double relative_luminance(Color32 c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(Color32 a, Color32 b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color32 reach_contrast(Color32 from, Color32 toward, std::initializer_list<Color32> against,
                       double ratio) {
    constexpr int kSteps = 64;
    // The steps are tried in order because contrast need not rise steadily: a mix can pass through
    // the background's own luminance, which would mislead a bisection. Step 0 tests `from` itself,
    // and an empty `against` accepts it at once.
    for (int i = 0; i <= kSteps; ++i) {
        const Color32 c = blend_color(from, toward, static_cast<float>(i) / kSteps);
        if (reaches(c, against, ratio))
            return c;
    }
    return toward;
}

Color32 more_contrasting(Color32 a, Color32 b, Color32 against) {
    return contrast_ratio(b, against) > contrast_ratio(a, against) ? b : a;
}

}  // namespace dizirev::kit
