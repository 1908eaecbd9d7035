/*
 * Places four tone handles on a spectrum plot and turns drags, double clicks and arrow keys on
 * them into queued audition requests. `tone_handles` works out where the handles sit;
 * `tone_band_editor` then runs the input of each one, settles which is active, and draws the
 * marker, dots and handles in that order. The patch is only read here, so a frame goes on drawing
 * the values it began with, and an edit shows once the queued commands have been applied. Dragging
 * relies on the axis helpers agreeing with each other.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/state/app_state.hpp"
#include "app/views/band_editors.hpp"
#include "app/views/copy.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/viewport.hpp"

namespace dizirev::app {

namespace {

// The presses of an arrow a focused handle steps by, repeats included: counted and taken, so
// that a host the editor hands unused keys to does not move its own selection with them too.
int take_presses(tk::FrameInput& input, tk::Key key) {
    int n = 0;
    for (std::size_t i = 0; i < input.events().size(); ++i) {
        const auto* k = std::get_if<tk::event::Key>(&input.events()[i]);
        // A press already consumed is passed over, so a second call for the same key in one frame
        // returns 0.
        if (k != nullptr && k->key == key && k->pressed && !input.is_consumed(i)) {
            input.consume(i);
            ++n;
        }
    }
    return n;
}

using Request = engine::AuditionRequest;

struct ToneColours {
    tk::Color32 background;
    tk::Color32 muted;
    tk::Color32 spectrum;
};

ToneColours tone_colours(bool dark) {
    if (dark)
        return {tk::Color32::from_hex(0x090B12), tk::Color32::from_hex(0xB2B3C1),
                tk::Color32::from_hex(0x39F0D6)};
    return {tk::Color32::from_hex(0xFAF9F7), tk::Color32::from_hex(0x4A4B56),
            tk::Color32::from_hex(0x00776B)};
}

float tone_response_at(const dsp::Patch& patch, std::uint32_t rate, float hz) {
    float v = hz;
    return dsp::tone_response_db(patch, rate, {&v, 1});
}

// The band frequency under screen x: the logarithmic axis inverted.
float tone_axis_frequency(const PlotFrame& f, float x) {
    // The plot spans three decades, from 20 Hz at the left edge to 20 kHz at the right. With left
    // 0 and width 300, x = 100 gives 20 * 1000^(1/3) = 200 Hz.
    return 20.0f * std::pow(1000.0f, (x - f.left) / f.width());
}

// Inverse of `tone_axis_frequency`: dividing by 3 turns decades into a share of the width, so 200
// Hz lies at one third. The two must change together, or a sideways drag would start from a wrong
// frequency. `hz` must be above 0.
float tone_axis_x(const PlotFrame& f, float hz) {
    return f.left + f.width() * std::log10(hz / 20.0f) / 3.0f;
}

// The window is 20 dB high whatever the frame's height, with `eq_top_db()` at the top edge. The
// result is not clamped, so callers deal with points outside the frame.
float tone_window_y(const PlotFrame& f, float db) {
    return f.top + f.height() * (f.eq_top_db() - db) / 20.0f;
}

void queue_tone(std::vector<AppCommand>& commands, Request request) {
    commands.emplace_back(cmd::EditAudition{std::move(request)});
}

// Which spectrum the marker's dot reads: the source's stored analysis while nothing plays live,
// else the live processed spectrum when it carries sound, else the live input.
struct ToneSpectrum {
    const std::array<float, kCurvePoints>* bins = nullptr;
    const std::array<float, engine::kLevelBandCount>* levels = nullptr;
};

ToneSpectrum tone_spectrum(const BandEditorInputs& in) {
    const bool live_signal = in.live != nullptr && in.live->has_signal();
    // A live analysis without signal still lets the stored one through, but in host mode or with
    // live input the stored one is passed over even in silence.
    if (in.stored != nullptr && !in.host_mode && !in.live_input && !live_signal)
        return {&in.stored->mean_spectrum, &in.stored->band_levels};
    if (in.live == nullptr)
        return {};
    const auto& out = in.live->output_display();
    const bool processed =
        std::any_of(out.levels.begin(), out.levels.end(), [](float l) { return l > -75.0f; });
    const auto& chosen = processed ? out : in.live->input_display();
    return {&chosen.bins, &chosen.levels};
}

// Fills the space between the 0 dB line and the curve of one band alone. It works on a copy of the
// patch with the other bands at 0, low cut included, so the area shows what this band does rather
// than the total response.
void tone_band_area(const tk::Painter& painter, const BandEditorInputs& in, const PlotFrame& frame,
                    std::uint32_t gain_param, tk::Color32 accent) {
    dsp::Patch band = in.patch;
    for (const std::size_t id : {dsp::param_id::kLowCut, dsp::param_id::kBass, dsp::param_id::kBody,
                                 dsp::param_id::kPresence, dsp::param_id::kAir})
        if (id != gain_param)
            band.values[id] = 0.0f;
    const std::vector<tk::Vec2> curve = tone_curve_points(frame, band, in.sample_rate);
    const float y0 = frame.top + frame.height() * frame.eq_top_db() / 20.0f;
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(curve.size() * 2);
    mesh.indices.reserve(curve.size() * 6);
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const tk::Vec2 p = curve[i];
        // Strength grows with the distance from the 0 dB line and is full from 26 px on: 13 px
        // away gives g = 0.5 and a factor of 0.16 at the curve. A flat band fades to nothing.
        const float g = std::min(std::abs(p.y - y0) / 26.0f, 1.0f);
        mesh.vertices.push_back({p, {}, accent.gamma_multiply(0.32f * g)});
        mesh.vertices.push_back({{p.x, y0}, {}, accent.gamma_multiply(0.035f * g)});
        if (i > 0) {
            // Point i owns vertex 2i on the curve and 2i + 1 on the 0 dB line. For i = 1 the
            // triangles are 0, 1, 2 and 1, 2, 3, which join it to the point before.
            const auto k = static_cast<std::uint32_t>(2 * i);
            mesh.indices.insert(mesh.indices.end(), {k - 2, k - 1, k, k - 1, k, k + 1});
        }
    }
    painter.mesh(std::move(mesh));
    painter.polyline(curve, false, tk::Stroke{1.0f, accent.gamma_multiply(0.47f)});
}

void tone_dot(const tk::Painter& painter, tk::Vec2 at, tk::Color32 fill, tk::Color32 outline) {
    painter.circle_filled(at, 3.0f, fill);
    painter.circle_stroke(at, 3.0f, tk::Stroke{1.0f, outline});
}

}  // namespace

// The analyses are passed as plain pointers that `state` goes on owning, so the inputs must not
// outlive them. Either may be null.
BandEditorInputs band_editor_inputs(const AppState& state) {
    BandEditorInputs in;
    in.patch = state.current_view().params;
    in.sample_rate = state.source_rate;
    in.live = state.analysis.get();
    in.stored = state.source_analysis.get();
    in.host_mode = state.host_mode;
    in.live_input = state.live_input;
    return in;
}

// Puts each handle on the curve of the whole patch at its frequency, not at its own gain, as
// neighbouring bands lift or lower it. A drag therefore has to add to the stored gain and must not
// read it back from the handle's height.
std::array<ToneHandle, 4> tone_handles(const PlotFrame& frame, const dsp::Patch& patch,
                                       std::uint32_t sample_rate) {
    namespace id = dsp::param_id;
    // Air has no frequency parameter, which `kNoToneBand` marks, so it stays at 8700 Hz and only
    // its gain can be edited.
    std::array<ToneHandle, 4> h{{
        {id::kBass, id::kBassFrequency, patch.values[id::kBassFrequency], {}, {}},
        {id::kBody, id::kBodyFrequency, patch.values[id::kBodyFrequency], {}, {}},
        {id::kPresence, id::kPresenceFrequency, patch.values[id::kPresenceFrequency], {}, {}},
        {id::kAir, kNoToneBand, 8700.0f, {}, {}},
    }};
    for (auto& handle : h) {
        const float db =
            std::clamp(tone_response_at(patch, sample_rate, handle.frequency), -9.5f, 9.5f);
        handle.true_point = {tone_axis_x(frame, handle.frequency), tone_window_y(frame, db)};
        handle.shown_point = handle.true_point;
    }
    const float centre = (frame.top + frame.bottom) * 0.5f;
    for (std::size_t i = 1; i < h.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const tk::Vec2 d = h[i].shown_point - h[j].shown_point;
            // Handles closer than 23 px on both axes overlap, and the later one moves 26 px
            // towards the middle. With the middle at y = 100 and handles at 60 and 65, the second
            // goes to 91. Only `shown_point` changes; `true_point` still stands for the frequency.
            if (std::abs(d.x) < 23.0f && std::abs(d.y) < 23.0f) {
                h[i].shown_point.y += h[i].shown_point.y < centre ? 26.0f : -26.0f;
                break;
            }
        }
    }
    return h;
}

std::optional<ToneReadout> tone_band_editor(tk::Ui& ui, const BandEditorInputs& in,
                                            std::uint8_t& view_mode, const PlotFrame& frame,
                                            tk::Color32 accent, std::vector<AppCommand>& commands) {
    const ToneColours colours = tone_colours(kit::ui_theme(ui).dark);
    const kit::Language language = kit::active_language(ui.ctx());
    const tk::Painter painter = ui.painter().with_clip(frame.rect());
    auto handles = tone_handles(frame, in.patch, in.sample_rate);
    const tk::InputState& input = ui.ctx().input_state();
    const float fine = input.modifiers.shift ? 0.15f : 1.0f;

    std::optional<std::size_t> dragged_handle;
    std::optional<std::size_t> hovered_handle;
    std::optional<std::size_t> focused_handle;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const ToneHandle& h = handles[i];
        const tk::Id id = ui.id().with("eq").with(std::uint64_t{h.gain_param});
        const tk::Rect hit{h.shown_point - tk::Vec2{12.0f, 12.0f},
                           h.shown_point + tk::Vec2{12.0f, 12.0f}};
        tk::Response r =
            ui.interact(id, hit, static_cast<tk::Sense>(7u),
                        tk::KeyFilter{.horizontal = true, .vertical = true, .activation = false});
        const float gain = in.patch.values[h.gain_param];
        tk::A11yNode node;
        node.id = id;
        node.role = tk::Role::Slider;
        node.label = std::string(param_label(language, h.gain_param));
        node.value = format_param_value(language, h.gain_param, gain);
        node.rect = hit;
        node.enabled = ui.enabled();
        node.focused = ui.focus().has_focus(id);
        ui.a11y().node(std::move(node));
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::Grab;
        // Opens the gesture that `drag_stopped` closes further down. It has to be queued before
        // the drag's first `SetValue`, so that the values fall inside the gesture.
        if (r.drag_started) {
            queue_tone(commands, Request::BeginGesture{});
            view_mode = 0;
        }
        bool reset = false;
        if (r.clicked() || r.double_clicked) {
            ui.focus().request_focus(id);
            // A double click is a whole gesture of its own: gain to 0, frequency to its table
            // default. `reset` then keeps the drag and key branches out of this frame, as they
            // would compute from the old gain and overwrite the 0.
            if (r.double_clicked) {
                reset = true;
                queue_tone(commands, Request::BeginGesture{});
                queue_tone(commands, Request::SetValue{h.gain_param, 0.0f});
                if (h.frequency_param != kNoToneBand)
                    queue_tone(commands, Request::SetValue{
                                             h.frequency_param,
                                             dsp::kParamTable[h.frequency_param].default_value});
                queue_tone(commands, Request::EndGesture{});
            }
        }
        const bool has_focus = ui.focus().has_focus(id);
        if (!reset && r.dragged) {
            // Each axis writes only when the pointer moved along it: the frequency read back
            // from the handle's place on the axis is not exactly the one that put it there.
            const tk::Vec2 d = r.drag_delta;
            // Inverse of `tone_window_y`: in a frame 200 px high, 10 px down takes 1 dB off, or
            // 0.15 dB with Shift. Screen y grows downwards, hence the minus.
            if (d.y != 0.0f)
                queue_tone(commands, Request::SetValue{h.gain_param,
                                                       gain - fine * d.y * 20.0f / frame.height()});
            // Steps from `true_point` by the movement, not from the pointer's position, so
            // grabbing a handle off its centre does not make the frequency jump.
            if (d.x != 0.0f && h.frequency_param != kNoToneBand)
                queue_tone(commands, Request::SetValue{
                                         h.frequency_param,
                                         tone_axis_frequency(frame, h.true_point.x + fine * d.x)});
        } else if (!reset && has_focus) {
            tk::FrameInput& keys = ui.input();
            const int up =
                take_presses(keys, tk::Key::ArrowUp) - take_presses(keys, tk::Key::ArrowDown);
            if (up != 0)
                queue_tone(commands,
                           Request::SetValue{h.gain_param,
                                             gain + static_cast<float>(up) *
                                                        (input.modifiers.shift ? 0.05f : 0.25f)});
            // Left and right are taken only where there is a frequency to move; on Air they stay
            // unconsumed.
            if (h.frequency_param != kNoToneBand) {
                const int right = take_presses(keys, tk::Key::ArrowRight) -
                                  take_presses(keys, tk::Key::ArrowLeft);
                if (right != 0) {
                    // Steps per octave, so each press multiplies the frequency. From 1000 Hz one
                    // press to the right gives about 1029 Hz, with Shift about 1006 Hz.
                    const float steps = input.modifiers.shift ? 120.0f : 24.0f;
                    queue_tone(commands,
                               Request::SetValue{h.frequency_param,
                                                 in.patch.values[h.frequency_param] *
                                                     std::exp2(static_cast<float>(right) / steps)});
                }
            }
        }
        if (r.drag_stopped)
            queue_tone(commands, Request::EndGesture{});
        if (r.dragged || r.is_pointer_button_down_on)
            dragged_handle = i;
        if (r.hovered && !hovered_handle)
            hovered_handle = i;
        if (has_focus && input.window_focused && !focused_handle)
            focused_handle = i;
    }
    // A drag wins over hover, so crossing another handle does not move the marker to it; keyboard
    // focus counts only when neither applies.
    const std::optional<std::size_t> active =
        dragged_handle ? dragged_handle : (hovered_handle ? hovered_handle : focused_handle);

    // Only a pointer that this view's own layer has: nothing under a sheet, popup or tooltip.
    const std::optional<tk::LayerInfo> under =
        input.pointer_present ? ui.ctx().layer_at(input.pointer) : std::nullopt;
    const bool over_plot = ui.enabled() && input.pointer_present &&
                           frame.rect().contains(input.pointer) && under && under->id == ui.layer();
    std::optional<ToneReadout> readout;
    if (active || over_plot) {
        const float marker_x = active ? handles[*active].true_point.x : input.pointer.x;
        const float f = tone_axis_frequency(frame, marker_x);
        // The level starts as not shown and is filled in below only when a spectrum carries sound.
        // The response is not clamped, so it can exceed the 9.5 dB at which the handles stop.
        readout = ToneReadout{false,
                              0.0f,
                              active ? handles[*active].gain_param : kNoToneBand,
                              f,
                              tone_response_at(in.patch, in.sample_rate, f),
                              accent};
        if (active)
            tone_band_area(painter, in, frame, handles[*active].gain_param, accent);
        painter.line_segment({marker_x, frame.top}, {marker_x, frame.bottom},
                             tk::Stroke{1.0f, colours.muted.gamma_multiply(0.46f)});
        const ToneSpectrum spectrum = tone_spectrum(in);
        if (spectrum.bins != nullptr &&
            std::any_of(spectrum.levels->begin(), spectrum.levels->end(),
                        [](float l) { return l > -75.0f; })) {
            readout->level_shown = true;
            readout->level = curve_value_at(frame, *spectrum.bins, marker_x);
            const float t =
                std::clamp((readout->level - frame.lo) / (frame.hi - frame.lo), 0.0f, 1.0f);
            tone_dot(painter, {marker_x, frame.bottom - frame.height() * t}, colours.spectrum,
                     colours.background);
        }
        if (!active) {
            const float y = tone_window_y(frame, readout->response);
            if (y >= frame.top && y <= frame.bottom)
                tone_dot(painter, {marker_x, y}, accent, colours.background);
        }
    }

    // The handles are drawn last and whole, even where a nudged one leaves the frame.
    const tk::Painter handle_painter = ui.painter();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const ToneHandle& h = handles[i];
        const bool on = active == i;
        // Exact comparison works because `shown_point` began as a copy: only a nudged handle
        // differs, and it gets a line and a small dot at its true place.
        if (!(h.shown_point == h.true_point)) {
            handle_painter.line_segment(h.true_point, h.shown_point, tk::Stroke{1.0f, accent});
            handle_painter.circle_filled(h.true_point, 2.3f, accent);
        }
        handle_painter.circle_filled(h.shown_point, on ? 13.0f : 10.1f,
                                     accent.gamma_multiply(on ? 0.19f : 0.085f));
        const float ring = on ? 8.0f : 5.1f;
        handle_painter.circle_filled(h.shown_point, ring, colours.background);
        handle_painter.circle_stroke(h.shown_point, ring, tk::Stroke{1.6f, accent});
        if (on) {
            handle_painter.circle_filled(h.shown_point, 4.7f, accent);
            handle_painter.circle_filled(h.shown_point, 2.0f, tk::Color32::from_rgb(255, 255, 255));
        } else {
            handle_painter.circle_filled(h.shown_point, 2.4f, accent);
        }
    }
    return readout;
}

}  // namespace dizirev::app
