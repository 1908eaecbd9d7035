// Accessibility descriptions of the kit's widgets. Every interactive kit widget, right after it
// has its interaction response and before it paints, reports what it is through
// `report_widget_info`: a role, whether it is enabled, a name, and depending on the role a
// selected or checked state or a numeric value. The report fills the widget's node in the
// toolkit's accessibility tree (tests find widgets by role and name there) and turns a change of
// value into an output event; clicks and focus changes are announced by the toolkit itself.
//
// The `*_access_info` functions give the description of each kit widget. Called on the interface
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/tk/a11y.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// What a widget says about itself. A state that does not apply is absent, not false.
struct WidgetInfo {
    tk::Role role = tk::Role::Label;
    bool enabled = true;
    std::string name{};
    std::optional<bool> selected{};
    std::optional<bool> checked{};
    std::optional<double> value{};
    friend bool operator==(const WidgetInfo&, const WidgetInfo&) = default;
};

// Reports the widget of `response`: fills its accessibility node from `describe` and, when the
// response changed its value this frame, emits the value-changed event.
void report_widget_info(tk::Ui& ui, const tk::Response& response,
                        const std::function<WidgetInfo()>& describe);

// A button (icon button, text button, remove button, recent row, action card): selected only
// when `selected` is set; an unselected button carries no selected state.
[[nodiscard]] WidgetInfo button_access_info(bool enabled, std::string_view name, bool selected);
// The header of a disclosure: a button whose selected state is its expanded state.
[[nodiscard]] WidgetInfo disclosure_access_info(bool enabled, std::string_view title,
                                                bool expanded);
// A segment of a segmented control: a radio button, enabled when the control and the segment are.
[[nodiscard]] WidgetInfo segment_access_info(bool enabled, std::string_view label, bool selected);
// An option row of a select popup, or a selectable removable row.
[[nodiscard]] WidgetInfo selectable_access_info(bool enabled, std::string_view text, bool selected);
// A text with no state: a tone badge, or a removable row its caller marks as not selectable.
[[nodiscard]] WidgetInfo label_access_info(bool enabled, std::string_view text);
[[nodiscard]] WidgetInfo link_access_info(bool enabled, std::string_view text);
[[nodiscard]] WidgetInfo checkbox_access_info(bool enabled, std::string_view label, bool checked);
// The reveal toggle of a secret field: named by what pressing it does.
[[nodiscard]] WidgetInfo reveal_toggle_access_info(bool enabled, std::string_view show_text,
                                                   std::string_view hide_text, bool revealed);

// The whole percentage a progress bar shows for `fraction`: 100 only from 1 on, else the rounded
// percentage capped at 99 (0 for a fraction that is not a number).
[[nodiscard]] int progress_percent(float fraction);
// A progress track: always enabled, named by the accessible label, else the label; its value is
// the percentage shown, none while busy.
[[nodiscard]] WidgetInfo progress_access_info(std::optional<std::string_view> accessible_label,
                                              std::optional<std::string_view> label, float fraction,
                                              bool busy);

}  // namespace dizirev::kit
