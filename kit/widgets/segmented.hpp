// The kit's segmented control: a row of mutually exclusive segments (a compact radio group) in one
// rounded track, writing the chosen index back to the caller's selection (the stereo field view's
// display modes). Segments may carry an icon and may be disabled. The pointer selects a segment;
// once a segment holds keyboard focus, Left and Right step through the enabled segments with wrap,
// Home and End go to the first and last. `paint_segment` draws one segment's face: the selection
// highlight fading over 0.16 s (its eased value under the segment's response id salted with
// "selection"), the flat style's hover fill, label and icon, and the focus ring.
//
// `fit_widths_to_total` shares a row's width among its controls. Everything else runs on the
// interface thread inside a frame; the control keeps nothing of its own between frames (the
// selection is the caller's, focus the toolkit's).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/control_support.hpp"

namespace dizirev::kit {

struct SegmentedControl {
    std::optional<float> width = {};   // fixed width of the whole control; none: the natural width
    std::string_view id_source = {};   // combined with the ui's id to form the control id
    bool keep_focus_on_click = false;  // false: a pointer click leaves no keyboard focus
    ButtonSize size = ButtonSize::Auto;
};

struct Segment {
    std::string_view label = {};
    Icon icon = kNoIcon;
    bool enabled = true;  // a disabled segment cannot be clicked and is skipped by the keys
};

// Draws the control for `selection` (an index outside the segments selects none and is left as
// it is). Returns the union of the track's and the segments' responses, marked changed when the
// selection changed this frame.
tk::Response show_segmented_control(tk::Ui& ui, const SegmentedControl& options,
                                    std::size_t& selection, std::span<const Segment> segments);

// The ids the control's segments use: the control id salted with "segments", then with ("seg", k).
[[nodiscard]] tk::Id segments_id(tk::Id control_id);
[[nodiscard]] tk::Id segment_id(tk::Id segments, std::size_t index);

// Consumes the first navigation key of this frame (without modifiers) and answers the new position
// among `enabled_count` enabled segments: Right → next with wrap, Left → previous with wrap,
// Home → 0, End → last; tried in that order; a held key's repeat steps again. None when no such key
// was pressed (or no segments).
[[nodiscard]] std::optional<std::size_t> segment_key_step(tk::FrameInput& input,
                                                          std::size_t position,
                                                          std::size_t enabled_count);

// Gives keyboard focus (shown) to segment `index` of the control and asks for a frame.
void focus_segment(tk::Context& ctx, tk::Id segments, std::size_t index);

// Width of `text` on one line in the proportional family at `size_pt`.
[[nodiscard]] float segment_label_width(tk::FontRegistry& fonts, std::string_view text,
                                        float size_pt);

// The widths the control gives its segments: equal shares when there is no content or the flat
// style's content fits equal shares, else proportional to the natural widths, filling
// `inner_width` exactly.
[[nodiscard]] std::vector<float> segment_widths(std::span<const float> natural, float inner_width,
                                                bool flat_style);

// Shares `total` among the widths in place, keeping each at least `minimum` (limited to an equal
// share): widths that fit keep the wide ones and shrink the narrow ones toward an equal share so
// that they add up to `total`; widths that do not fit are scaled down above the minimum. A total
// that is not a positive finite number gives zeros; a width that is not finite counts as the
// minimum.
void fit_widths_to_total(std::span<float> widths, float total, float minimum);

// What `paint_segment` is told about one segment.
struct SegmentFace {
    tk::Rect track = {};  // the control's rectangle (the highlight's shadow may spill into it)
    tk::Rect rect = {};   // the segment's rectangle
    float radius = 4;     // the highlight's corner radius (0 in the square-corner form)
    float label_size_pt = 12.5f;
    std::string_view label = {};
    Icon icon = kNoIcon;
    bool selected = false;
};

// Paints one segment's face with the palette, for its interaction `response`.
void paint_segment(tk::Ui& ui, const ThemePalette& palette, const SegmentFace& face,
                   const tk::Response& response);

// The icon size of a segment: 15 when it is taller than 21 points, else 13.5.
[[nodiscard]] float segment_icon_size(float segment_height);

}  // namespace dizirev::kit
