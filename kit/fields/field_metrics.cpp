/*
 * Turns a size class and the comfort flag into font size, height and corner radius, with the
 * medium values as the shared fallback.
 */
#include "kit/fields/field_metrics.hpp"

namespace dizirev::kit {

FieldMetrics field_metrics(ButtonSize size, bool comfortable) {
    if (size == ButtonSize::Auto)
        size = comfortable ? ButtonSize::Medium : ButtonSize::Small;
    switch (size) {
        case ButtonSize::Small:
            return {12.0f, 24.0f, 4.0f};
        case ButtonSize::Large:
            return {13.5f, 34.0f, 5.0f};
        // Auto cannot arrive here, since it was replaced above.
        case ButtonSize::Auto:
        case ButtonSize::Medium:
        case ButtonSize::Wide:
            break;
    }
    return {13.0f, 28.0f, 4.0f};
}

}  // namespace dizirev::kit
