// Sizes shared by the kit's one-line fields (search field, text field): the size classes with
// their font size, height and corner radius, and the validation status. The width rule and the
// square-corner form are the controls' (kit/controls/control_colors.hpp). Pure functions, usable
// from any thread.
#pragma once

#include <cstdint>

#include "kit/controls/control_colors.hpp"

namespace dizirev::kit {

// A field's validation state (also the status code of `set_text_field_a11y_value`).
enum class FieldStatus : std::uint8_t { None = 0, Valid = 1, Warning = 2, Error = 3 };

struct FieldMetrics {
    float font_pt = 13.0f;
    float height = 28.0f;
    float corner_radius = 4.0f;
};

// Small 12 pt and 24 high; Medium 13 and 28; Large 13.5 and 34 with corner radius 5 (4 for the
// others); Auto as Medium when `comfortable`, else as Small; Wide (icon buttons only) as Medium.
[[nodiscard]] FieldMetrics field_metrics(ButtonSize size, bool comfortable);

}  // namespace dizirev::kit
