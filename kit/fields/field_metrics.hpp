// Sizes shared by the kit's one-line fields (search field, text field): the size classes with
// their font size, height and corner radius, and the control width rule by which a field fits the
// space it is given. Pure functions, usable from any thread; `control_width` reads a `Ui` on the
// frame thread.
#pragma once

#include <cstdint>

#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The size class of buttons, toggles, chips and fields. `Auto` follows the palette's density:
// `Medium` when comfortable, `Small` when compact.
enum class ButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Large = 3 };

// A field's validation state (also the status code of `set_text_field_a11y_value`).
enum class FieldStatus : std::uint8_t { None = 0, Valid = 1, Warning = 2, Error = 3 };

struct FieldMetrics {
    float font_pt = 13.0f;
    float height = 28.0f;
    float corner_radius = 4.0f;
};

// Small 12 pt and 24 high; Medium 13 and 28; Large 13.5 and 34 with corner radius 5 (4 for the
// others); Auto as Medium when `comfortable`, else as Small.
[[nodiscard]] FieldMetrics field_metrics(ButtonSize size, bool comfortable);

// The kit's control width rule. With W = max(available, 24): `requested` clamped between
// min(minimum, W) and W; a requested width that is not finite gives W. With an unbounded
// (infinite) available width: max(requested, minimum), or max(minimum, 240) when `requested` is
// not finite.
[[nodiscard]] float resolve_control_width(float available, float requested, float minimum);

// The rule over the width left in `ui`.
[[nodiscard]] float control_width(const tk::Ui& ui, float requested, float minimum);

// Corner radius 0 when the style is in its square-corner form, else `radius`.
[[nodiscard]] float control_radius(const tk::Ui& ui, float radius);

}  // namespace dizirev::kit
