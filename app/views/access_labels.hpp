// What the controls the application draws itself say to the accessibility tree. Each control,
// right after its interaction, calls its info builder; all builders do the same and differ only
// in the role, label and value they report:
//
//   clicked (also by keyboard or an accessibility action)  -> a clicked event
//   else double-clicked                                    -> a double-click event
//   else triple-clicked                                    -> a triple-click event
//   else gained keyboard focus                             -> a focus-gained event
//   else its value changed this frame                      -> a value-changed event
//   otherwise                                              -> the control's node
//
// So a click reports one event in its frame and no node; the next frame registers the node
// again. The toolkit announces clicks and focus from `Ui::interact` already; a builder adds its
// event only where the toolkit has not, so there is never a second one. The info is built only
// when needed, with its texts translated into the active interface language (a language switch
// shows in the next frame's labels).
//
// Interface thread, inside a frame.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/tk/a11y.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// A control's description: role, enabled, optional selected state, label, optional value and
// the text of the value ("−3.0 dB") where the control shows one.
struct AppWidgetInfo {
    tk::Role role = tk::Role::Label;
    bool enabled = true;
    std::optional<bool> selected{};
    std::string label{};
    std::optional<double> value{};
    std::string value_text{};
    friend bool operator==(const AppWidgetInfo&, const AppWidgetInfo&) = default;
};

enum class A11yReportKind {
    Clicked,
    DoubleClicked,
    TripleClicked,
    FocusGained,
    ValueChanged,
    Node
};

// What one builder reported, and the info it reported it with.
struct A11yReport {
    A11yReportKind kind = A11yReportKind::Node;
    AppWidgetInfo info;
};

// The shared step of every builder below.
A11yReport report_app_widget(tk::Ui& ui, const tk::Response& response,
                             const std::function<AppWidgetInfo()>& describe);

// [SECTION] The builders, one per control. `label` is English; it is translated here.

// Parameter value control: a slider with the knob's value and its text as the description.
A11yReport a11y_knob_info(tk::Ui& ui, const tk::Response& r, std::string_view label, double value,
                          std::string_view value_text);
// Numeric field steps.
A11yReport a11y_value_decrease_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                    std::string_view label);
A11yReport a11y_value_increase_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                    std::string_view label);
// Comparison panel.
A11yReport a11y_compare_label_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_compare_label_info_b(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_compare_choice_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                    std::string_view label);
A11yReport a11y_compare_switch_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                    std::string_view label);
// Dov Uduzur.
A11yReport a11y_tone_page_toggle_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                      std::string_view label);
A11yReport a11y_assist_progress_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
// Loudness page.
A11yReport a11y_loudness_page_label_info(tk::Ui& ui, const tk::Response& r, bool is_button,
                                         std::string_view label);
A11yReport a11y_loudness_progress_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_loudness_progress_info_b(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_loudness_image_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_loudness_button_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_loudness_enabled_button_info(tk::Ui& ui, const tk::Response& r,
                                             std::string_view label);
// Value slider: enabled when it has a range and the interface is enabled.
A11yReport a11y_signed_slider_info(tk::Ui& ui, const tk::Response& r, bool has_range,
                                   std::string_view label, double shown_value);
// Controls overview and dial page.
A11yReport a11y_stage_power_info(tk::Ui& ui, const tk::Response& r, std::size_t switch_param,
                                 bool on);
A11yReport a11y_overview_tab_info(tk::Ui& ui, const tk::Response& r, bool selected,
                                  std::string_view label);
A11yReport a11y_dial_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                 std::span<const float> values, std::size_t param);
A11yReport a11y_dial_control_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                  std::string_view label, double value);
// Analysis plot.
A11yReport a11y_ceiling_slider_info(tk::Ui& ui, const tk::Response& r, double ceiling_db);
// Stereo field view.
A11yReport a11y_field_image_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_field_image_info_b(tk::Ui& ui, const tk::Response& r, std::string_view label);
A11yReport a11y_stereo_by_frequency_info(tk::Ui& ui, const tk::Response& r);
A11yReport a11y_field_param_slider_info(tk::Ui& ui, const tk::Response& r, double value);
// Timeline: "Playback position", two spaces, the position, " / ", the duration.
A11yReport a11y_playback_position_info(tk::Ui& ui, const tk::Response& r,
                                       std::string_view position_text,
                                       std::string_view duration_text);
// Colour view drag controls: named by the parameter.
A11yReport a11y_param_slider_info(tk::Ui& ui, const tk::Response& r, bool enabled,
                                  std::size_t param, double value);
// Window chrome buttons.
A11yReport a11y_window_button_info(tk::Ui& ui, const tk::Response& r, std::string_view label);
// Preset face editors.
A11yReport a11y_preset_face_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                        double value);
A11yReport a11y_face_slider_info(tk::Ui& ui, const tk::Response& r, std::string_view label,
                                 double value);

}  // namespace dizirev::app
