/*
 * Reports the app's widgets to the toolkit's accessibility layer, as an event when something just
 * happened to a widget and as a node otherwise. The builders wrap their arguments in a callback
 * that describes the widget; report_app_widget reads the response, picks one kind of report, runs
 * the callback and returns what it reported. They need the finished response of the widget's
 * interaction, so they come after it in the frame. Labels are English text or parameter names
 * turned into the active language. The list of events in ui.a11y() is the shared state: it is
 * searched before a click or focus event is added.
 */
#include "app/views/access_labels.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/i18n/language_memory.hpp"

namespace dizirev::app {

namespace access_detail {

// The toolkit already announces a click or a focus change from `Ui::interact`; one event each.
template <class Event>
void event_once(tk::Ui& ui, tk::Id id) {
    // A match needs both the event type and the widget id, so a Clicked for this widget does not
    // hold back its FocusGained, nor does another widget's Clicked.
    const auto& events = ui.a11y().events();
    const bool reported = std::any_of(events.begin(), events.end(), [&](const tk::A11yEvent& e) {
        const Event* same = std::get_if<Event>(&e);
        return same != nullptr && same->id == id;
    });
    if (!reported)
        ui.a11y().event(Event{id});
}

// Gives empty text for a widget without a value, which keeps it apart from a value of zero,
// written "0". The format keeps six significant digits: 0.25 becomes "0.25" and 1234567 becomes
// "1.23457e+06", well within the 32 bytes.
std::string value_text_of(const AppWidgetInfo& info) {
    if (!info.value)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%g", *info.value);
    return text;
}

// With no language set the labels fall back to English, the language the builders' texts are
// written in.
kit::Language language_of(tk::Ui& ui) {
    const kit::Language language = kit::active_language(ui.ctx());
    return language == kit::Language::None ? kit::Language::En : language;
}

std::string text_of(tk::Ui& ui, std::string_view english) {
    return std::string(translate(language_of(ui), english));
}

// Leaves selected and value unset, so a node made from it reads as not selected and carries no
// value text.
AppWidgetInfo labelled(tk::Ui& ui, tk::Role role, bool enabled, std::string_view label) {
    return {.role = role, .enabled = enabled, .label = text_of(ui, label)};
}

AppWidgetInfo selectable(tk::Ui& ui, tk::Role role, bool enabled, bool selected,
                         std::string_view label) {
    return {.role = role, .enabled = enabled, .selected = selected, .label = text_of(ui, label)};
}

// Takes the plain number only; a caller with a formatted reading adds it to value_text afterwards,
// as a11y_knob_info does.
AppWidgetInfo slider(tk::Ui& ui, bool enabled, double value, std::string_view label) {
    return {
        .role = tk::Role::Slider, .enabled = enabled, .label = text_of(ui, label), .value = value};
}

}  // namespace access_detail

// Yields one report per call, and the order of the tests decides which: a response that is both
// clicked and changed is reported as Clicked, and its change is not announced from here. The
// describe callback runs once on each path and is not kept after the call, so the builders can
// capture their arguments by reference.
A11yReport report_app_widget(tk::Ui& ui, const tk::Response& response,
                             const std::function<AppWidgetInfo()>& describe) {
    using namespace tk::a11y_event;
    A11yReport report;
    if (response.clicked()) {
        report.kind = A11yReportKind::Clicked;
        access_detail::event_once<Clicked>(ui, response.id);
    } else if (response.double_clicked) {
        report.kind = A11yReportKind::DoubleClicked;
        access_detail::event_once<DoubleClicked>(ui, response.id);
    } else if (response.triple_clicked) {
        report.kind = A11yReportKind::TripleClicked;
        access_detail::event_once<TripleClicked>(ui, response.id);
    } else if (response.gained_focus) {
        report.kind = A11yReportKind::FocusGained;
        access_detail::event_once<FocusGained>(ui, response.id);
    } else if (response.changed) {
        // The description comes before the event here because the event carries the new value as
        // text. It is sent without the search in event_once, and the early return avoids
        // describing the widget a second time.
        report.kind = A11yReportKind::ValueChanged;
        report.info = describe();
        ui.a11y().event(ValueChanged{response.id, {}, access_detail::value_text_of(report.info)});
        return report;
    } else {
        // Nothing happened to the widget, so its present state is sent as a node.
        report.kind = A11yReportKind::Node;
        report.info = describe();
        tk::A11yNode node;
        node.id = response.id;
        node.role = report.info.role;
        node.label = report.info.label;
        node.value = access_detail::value_text_of(report.info);
        // The number and the formatted reading travel apart: a knob at -3.5 with the reading "-3.5
        // dB" has value "-3.5" and description "-3.5 dB".
        node.description = report.info.value_text;
        node.rect = response.rect;
        // A node holds a plain flag, so a widget with no notion of selection looks the same as one
        // not selected; the returned report still tells them apart.
        node.selected = report.info.selected.value_or(false);
        node.enabled = report.info.enabled;
        node.focused = response.has_focus;
        ui.a11y().node(std::move(node));
        return report;
    }
    // Reached by the click and focus branches. Their events carry just the id, so the description
    // is made for the caller's report.
    report.info = describe();
    return report;
}

// [SECTION] The builders

A11yReport a11y_knob_info(tk::Ui& ui, const tk::Response& r, std::string_view label, double value,
                          std::string_view value_text) {
    return report_app_widget(ui, r, [&] {
        AppWidgetInfo info = access_detail::slider(ui, r.enabled, value, label);
        info.value_text = std::string(value_text);
        return info;
    });
}

// Enabled comes from the caller rather than the response, so a step button can be reported as
// disabled on its own terms, whatever the response says.
A11yReport a11y_value_decrease_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                    std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Button, enabled, label); });
}
A11yReport a11y_value_increase_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                    std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Button, enabled, label); });
}

A11yReport a11y_compare_label_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Label, true, label); });
}
// Builds the same report as a11y_compare_label_info; the widgets differ by the id in their
// responses.
A11yReport a11y_compare_label_info_b(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Label, true, label); });
}
// Stays a button in role, with the selected flag telling which choice is on.
A11yReport a11y_compare_choice_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                    std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::selectable(ui, tk::Role::Button, true, selected, label);
    });
}
A11yReport a11y_compare_switch_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                    std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::selectable(ui, tk::Role::Button, true, selected, label);
    });
}

A11yReport a11y_tone_page_toggle_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                      std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::selectable(ui, tk::Role::Button, true, selected, label);
    });
}
A11yReport a11y_assist_progress_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::labelled(ui, tk::Role::ProgressIndicator, true, label);
    });
}

// The same label text can be a button or plain text; the role follows is_button, so only the
// former is announced as something to press.
A11yReport a11y_loudness_page_label_info(tk::Ui& ui, const tk::Response& r, bool is_button,
                                         std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::labelled(ui, is_button ? tk::Role::Button : tk::Role::Label, true,
                                       label);
    });
}
A11yReport a11y_loudness_progress_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::labelled(ui, tk::Role::ProgressIndicator, true, label);
    });
}
A11yReport a11y_loudness_progress_info_b(tk::Ui& ui, const tk::Response& r,
                                         std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::labelled(ui, tk::Role::ProgressIndicator, true, label);
    });
}
A11yReport a11y_loudness_image_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Image, true, label); });
}
A11yReport a11y_loudness_button_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Button, true, label); });
}
// Follows the enabled state of the surrounding ui, read when the description is made, where
// a11y_loudness_button_info reports enabled in any case.
A11yReport a11y_loudness_enabled_button_info(tk::Ui& ui, const tk::Response& r,
                                             std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Button, ui.enabled(), label); });
}

// Without a range there is nothing to set, so the slider is reported as disabled even inside an
// enabled ui; the shown value is still passed on.
A11yReport a11y_signed_slider_info(tk::Ui& ui, const tk::Response& r, bool has_range,
                                   std::string_view label, double shown_value) {
    return report_app_widget(ui, r, [&] {
        return access_detail::slider(ui, has_range && ui.enabled(), shown_value, label);
    });
}

A11yReport a11y_stage_power_info(tk::Ui& ui, const tk::Response& r, std::size_t switch_param,
                                 bool on) {
    return report_app_widget(ui, r, [&] {
        // The index is checked before the table is read, so one at or past kParamCount gets the
        // fallback text instead of an entry beyond the end.
        const std::string_view name =
            switch_param < dsp::kParamCount ? dsp::kParamTable[switch_param].name : "";
        return access_detail::selectable(ui, tk::Role::Button, r.enabled, on, name);
    });
}
A11yReport a11y_overview_tab_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                  std::string_view label) {
    return report_app_widget(ui, r, [&] {
        return access_detail::selectable(ui, tk::Role::Button, true, selected, label);
    });
}
A11yReport a11y_dial_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                 std::span<const float> values, std::size_t param) {
    return report_app_widget(ui, r, [&] {
        // An index outside the values reads as 0.0: with four values, index 3 gives the last one
        // and index 4 gives zero. The float is widened to double, and the six digits of the value
        // text hide the extra ones, so 0.1f still reads "0.1".
        const double value = param < values.size() ? values[param] : 0.0;
        return access_detail::slider(ui, true, value, label);
    });
}
A11yReport a11y_dial_control_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                  std::string_view label, double value) {
    return report_app_widget(ui, r,
                             [&] { return access_detail::slider(ui, enabled, value, label); });
}

A11yReport a11y_ceiling_slider_info(tk::Ui& ui, const tk::Response& r, double ceiling_db) {
    return report_app_widget(
        ui, r, [&] { return access_detail::slider(ui, true, ceiling_db, "Ceiling"); });
}

A11yReport a11y_field_image_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Image, true, label); });
}
A11yReport a11y_field_image_info_b(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Image, true, label); });
}
A11yReport a11y_stereo_by_frequency_info(tk::Ui& ui, const tk::Response& r) {
    return report_app_widget(ui, r, [&] {
        return access_detail::labelled(ui, tk::Role::Image, true, "Stereo by frequency");
    });
}
// The label is the width parameter's name from the table, translated like the written labels, so
// renaming the parameter there changes the key that translate looks up.
A11yReport a11y_field_param_slider_info(tk::Ui& ui, const tk::Response& r, double value) {
    return report_app_widget(ui, r, [&] {
        return access_detail::slider(ui, true, value, dsp::kParamTable[dsp::param_id::kWidth].name);
    });
}

// The times are joined to the translated label, giving for example "Playback position  1:05 /
// 3:20". They sit in the label because no value is set, so the node's value text stays empty.
A11yReport a11y_playback_position_info(tk::Ui& ui, const tk::Response& r,
                                       std::string_view position_text,
                                       std::string_view duration_text) {
    return report_app_widget(ui, r, [&] {
        AppWidgetInfo info =
            access_detail::labelled(ui, tk::Role::Label, true, "Playback position");
        info.label += "  ";
        info.label += position_text;
        info.label += " / ";
        info.label += duration_text;
        return info;
    });
}

A11yReport a11y_param_slider_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                  std::size_t param, double value) {
    return report_app_widget(ui, r, [&] {
        AppWidgetInfo info{.role = tk::Role::Slider, .enabled = enabled, .value = value};
        // param_label is given the language and its result is used as it is; going through
        // slider() would send that text to translate once more.
        info.label = std::string(param_label(access_detail::language_of(ui), param));
        return info;
    });
}

A11yReport a11y_window_button_info(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    return report_app_widget(
        ui, r, [&] { return access_detail::labelled(ui, tk::Role::Button, ui.enabled(), label); });
}

// Reported as enabled whatever the response or the ui says, as a11y_face_slider_info does too.
A11yReport a11y_preset_face_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                        double value) {
    return report_app_widget(ui, r, [&] { return access_detail::slider(ui, true, value, label); });
}
A11yReport a11y_face_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                 double value) {
    return report_app_widget(ui, r, [&] { return access_detail::slider(ui, true, value, label); });
}

}  // namespace dizirev::app
