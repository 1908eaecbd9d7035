/*
 * Turns a widget's description into a node of the toolkit's accessibility tree and, when its value
 * changed, into an output event. The small builders each choose a role and fill in the states that
 * go with it; `report_widget_info` gets such a description through a callback and joins it with
 * the frame's response, which supplies the id, rectangle, focus and change flag. Progress
 * fractions pass through `progress_percent` first, so the reported value is a whole percentage.
 */
#include "kit/controls/access.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dizirev::kit {

void report_widget_info(tk::Ui& ui, const tk::Response& response,
                        const std::function<WidgetInfo()>& describe) {
    const WidgetInfo info = describe();
    tk::A11yNode node;
    node.id = response.id;
    node.role = info.role;
    node.label = info.name;
    node.rect = response.rect;
    node.enabled = info.enabled;
    node.focused = response.has_focus;
    // An absent selected state reaches the node as false, while the checked state is handed over
    // as it is, absent or not.
    node.selected = info.selected.value_or(false);
    node.checked = info.checked;
    if (info.value) {
        char text[32];
        // `%g` keeps at most six significant digits and drops trailing zeros, so 42.0 is reported
        // as "42"; the longest such text fits the buffer.
        std::snprintf(text, sizeof text, "%g", *info.value);
        node.value = text;
    }
    // Copied before the node is moved away on the next line, because the event at the end still
    // needs the text.
    const std::string value = node.value;
    ui.a11y().node(std::move(node));
    if (!response.changed)
        return;
    // A check control has no value of its own: its change is the flip of its checked state.
    if (info.checked && !info.value)
        ui.a11y().event(tk::a11y_event::ValueChanged{response.id, *info.checked ? "false" : "true",
                                                     *info.checked ? "true" : "false"});
    else
        ui.a11y().event(tk::a11y_event::ValueChanged{response.id, {}, value});
}

WidgetInfo button_access_info(bool enabled, std::string_view name, bool selected) {
    return {.role = tk::Role::Button,
            .enabled = enabled,
            .name = std::string(name),
            .selected = selected ? std::optional(true) : std::nullopt};
}

WidgetInfo disclosure_access_info(bool enabled, std::string_view title, bool expanded) {
    return {.role = tk::Role::Button,
            .enabled = enabled,
            .name = std::string(title),
            .selected = expanded};
}

WidgetInfo segment_access_info(bool enabled, std::string_view label, bool selected) {
    return {.role = tk::Role::RadioButton,
            .enabled = enabled,
            .name = std::string(label),
            .selected = selected};
}

WidgetInfo selectable_access_info(bool enabled, std::string_view text, bool selected) {
    return {.role = tk::Role::Selectable,
            .enabled = enabled,
            .name = std::string(text),
            .selected = selected};
}

WidgetInfo label_access_info(bool enabled, std::string_view text) {
    return {.role = tk::Role::Label, .enabled = enabled, .name = std::string(text)};
}

WidgetInfo link_access_info(bool enabled, std::string_view text) {
    return {.role = tk::Role::Link, .enabled = enabled, .name = std::string(text)};
}

WidgetInfo checkbox_access_info(bool enabled, std::string_view label, bool checked) {
    return {.role = tk::Role::CheckBox,
            .enabled = enabled,
            .name = std::string(label),
            .checked = checked};
}

WidgetInfo reveal_toggle_access_info(bool enabled, std::string_view show_text,
                                     std::string_view hide_text, bool revealed) {
    return {.role = tk::Role::Button,
            .enabled = enabled,
            .name = std::string(revealed ? hide_text : show_text)};
}

int progress_percent(float fraction) {
    // Catches NaN and negative infinity. Positive infinity passes on to the next test and gives
    // 100.
    if (!std::isfinite(fraction) && !(fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 100;
    if (!(fraction > 0.0f))
        return 0;
    // 0.996 rounds to 100 and is cut to 99, so unfinished work never reads as complete.
    return std::min(static_cast<int>(std::lround(fraction * 100.0f)), 99);
}

WidgetInfo progress_access_info(std::optional<std::string_view> accessible_label,
                                std::optional<std::string_view> label, float fraction, bool busy) {
    WidgetInfo info{.role = tk::Role::ProgressIndicator, .enabled = true};
    // A label that is present wins even when it is empty; with neither label the name stays empty.
    if (accessible_label)
        info.name = std::string(*accessible_label);
    else if (label)
        info.name = std::string(*label);
    if (!busy)
        info.value = static_cast<double>(progress_percent(fraction));
    return info;
}

}  // namespace dizirev::kit
