#include "kit/fields/field_metrics.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::kit {

FieldMetrics field_metrics(ButtonSize size, bool comfortable) {
    if (size == ButtonSize::Auto)
        size = comfortable ? ButtonSize::Medium : ButtonSize::Small;
    switch (size) {
        case ButtonSize::Small:
            return {12.0f, 24.0f, 4.0f};
        case ButtonSize::Large:
            return {13.5f, 34.0f, 5.0f};
        case ButtonSize::Auto:
        case ButtonSize::Medium:
            break;
    }
    return {13.0f, 28.0f, 4.0f};
}

float resolve_control_width(float available, float requested, float minimum) {
    if (std::isinf(available) && available > 0.0f)
        return std::isfinite(requested) ? std::max(requested, minimum) : std::max(minimum, 240.0f);
    const float w = std::isnan(available) ? 24.0f : std::max(available, 24.0f);
    if (!std::isfinite(requested))
        return w;
    return std::clamp(requested, std::min(minimum, w), w);
}

float control_width(const tk::Ui& ui, float requested, float minimum) {
    return resolve_control_width(ui.available_size().x, requested, minimum);
}

float control_radius(const tk::Ui& ui, float radius) {
    return ui.style()->square_corners() ? 0.0f : radius;
}

}  // namespace dizirev::kit
