// The controls area: the pane under the comparison panel where the user edits the 39 parameters.
// A strip of seven tabs (the Overview and the six stages) over the selected page's plate and its
// dial cards, with the stage's power switch and "Reset" on a stage page.
//
// The area never writes parameters: every change is queued as an `EditAudition` command that the
// dispatcher runs after drawing. A drag opens an edit gesture when it starts, sends the new plain
// value in every frame it moves, and closes the gesture when it ends, so one drag is one undo
// step. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/commands.hpp"
#include "app/views/controls_model.hpp"
#include "app/views/knob_face.hpp"
#include "app/views/plate.hpp"
#include "app/views/value_slider.hpp"
#include "dsp/params.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/instrument/focus.hpp"

namespace dizirev::app {

class AppState;

// What the area reads of the frame.
struct ControlsFrame {
    kit::Language language = kit::Language::En;
    dsp::Patch params;  // the effective (A/B-morphed) patch of the current audition view
    std::uint32_t sample_rate = 48000;
    bool own_sound_preview = false;  // a suggestion preview plays the user's own sound
    std::array<float, 3> live_contour_db{};
    PlateReadings plate;
};
[[nodiscard]] ControlsFrame controls_frame(const AppState& state, kit::Language language);

// The page shown, kept with the window's view state.
struct ControlsView {
    std::uint8_t page = kOverviewPage;
    bool changes_view = false;      // the comparison panel's changes view; a tab click clears it
    bool preview_seen = false;      // a Dov Uduzur preview ran in the last frame drawn
    bool waterfall_hidden = false;  // the analysis plot's waterfall, toggled by its header
};

// [SECTION] The tab strip's measures

[[nodiscard]] float tab_strip_height(float available_height);
[[nodiscard]] float tab_text_size(float available_width);
[[nodiscard]] float tab_margin(float available_width);

// [SECTION] The dial

struct DialGrip {
    std::uint8_t style = 0;  // 0 a track under the dial, dragged sideways; 1 a vertical strip
    float length = 0.0f;
    float thumb_width = 0.0f;  // style 1 only; 0 and 0: no thumb
    float thumb_height = 0.0f;
};

struct DialSpec {
    std::optional<float> default_value;
    std::optional<float> origin;
    std::optional<tk::Color32> accent;
    std::optional<float> width;
    std::optional<DialGrip> grip;
    float value = 0.0f;  // edited in place
    std::string label;
    std::function<std::string(float)> value_text;
    std::function<void(const tk::Painter&, const studio::DialFaceState&)> face;
    std::optional<tk::Id> id;
    float min = 0.0f;
    float max = 1.0f;
    float size = 46.0f;
    bool bipolar = false;
    bool label_above = false;
};

// Shows the dial; the value is edited in place and the response marked changed when it moved.
tk::Response dial_show(tk::Ui& ui, DialSpec& spec);

// What a grip's pointer scrub made of the value.
struct ScrubResult {
    float value = 0.0f;
    bool changed = false;
};
[[nodiscard]] ScrubResult dial_scrub(tk::Ui& ui, tk::Id dial_id, const studio::GripRect& grip,
                                     const tk::Response& response, float value,
                                     const ValueRange& range);

// Queues the commands of one control's edit: begin when a drag starts, the plain value when it
// changed, end when the drag stops.
void queue_dial_edit(const tk::Response& response, std::vector<AppCommand>& commands,
                     std::uint32_t param, float plain);

// [SECTION] The value field under a dial

struct ParameterKnob {
    std::uint64_t id_salt = 0;
    float* value = nullptr;
    float min = 0.0f;
    float max = 0.0f;
    double step = 1.0;  // plain value per point of drag, and per press of a step button
    // Given: the bare value field, labelled for accessibility; none: the field between a − and a
    // + step button.
    std::optional<std::string> label;
    std::function<std::string(float)> value_text;
    tk::Color32 colour;
    float width = 0.0f;
    std::uint8_t size_class = 0;  // 0 by the kit's density, 1 small, 2 medium, 3 large
};
// The drag speed of a parameter's value field per point.
[[nodiscard]] double value_drag_speed(std::size_t param, float value);
// The control's width: the bare field takes the requested width within the available one (at
// least 1 point); with step buttons it is at least 88 points, then limited to the available
// width, but never below 84.
[[nodiscard]] float parameter_knob_width(bool stepped, float requested, float available);
// Height and value text size of a size class: 24 and 12, 28 and 13, 34 and 13.5; class 0 is
// medium with the comfortable density and small with the compact one.
[[nodiscard]] float parameter_knob_height(std::uint8_t size_class, bool comfortable);
[[nodiscard]] float parameter_knob_text_size(std::uint8_t size_class, bool comfortable);
// The value field, with or without its step buttons: dragged sideways or up and down, or typed
// into after a click; Enter or leaving the field takes the typed number, Escape restores the value
// the call started with. A step button moves the value by the step within the range and drops a
// typed number not yet taken.
tk::Response parameter_knob(tk::Ui& ui, const ParameterKnob& spec);

// [SECTION] The area

std::vector<AppCommand> controls_overview(tk::Ui& ui, const ControlsFrame& frame,
                                          ControlsView& view);

}  // namespace dizirev::app
