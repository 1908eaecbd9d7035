/*
 * Draws a control area made of a tab strip above a row of parameter cards, and turns the input on
 * it into a list of commands for the caller. A frame snapshot of the app state comes first; the
 * area is then laid out, hit-tested and painted from that snapshot alone. Edits are queued and
 * never written back into the snapshot, so other widgets show them once a later frame is built
 * from changed state. The chosen page lives in the view, and whatever must outlast a frame, such
 * as a drag's mode or half-typed text, is kept in the toolkit's memory under widget ids.
 */
#include "app/views/controls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/state/memory.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/compact_label.hpp"
#include "app/views/copy.hpp"
#include "app/views/parameter_face.hpp"
#include "app/views/view_helpers.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/text_edit.hpp"
#include "kit/widgets/segmented.hpp"
#include "studio/components/instrument/dial.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/switch.hpp"

namespace dizirev::app {

namespace {

using tk::Rect;
using tk::Vec2;

// Indexed by position in the strip, not by stage number, so entry 0 belongs to the overview and
// entry 1 to stage 0. Each value must fit in a byte, because tab_strip narrows it to std::uint8_t
// before painting.
constexpr std::array<std::uint16_t, 7> kTabIcons{100, 103, 43, 177, 228, 169, 183};
constexpr std::uint16_t kStageOffIcon = 211;

tk::Color32 ctl_hex(std::uint32_t rgb) {
    return tk::Color32::from_hex(rgb);
}

// The overview comes first in the strip and shifts the stages by one: position 0 gives
// kOverviewPage, position 3 gives stage 2.
std::uint8_t tab_page(std::size_t position) {
    return position == 0 ? kOverviewPage : static_cast<std::uint8_t>(position - 1);
}

// The stage indexes the switch table directly, so callers must rule out kOverviewPage before
// asking.
bool stage_on(const dsp::Patch& params, std::uint8_t stage) {
    return params.switch_byte(dsp::stage_switch_id[stage]) == 1;
}

// Queues one SetValue of 1 or 0 with no gesture around it, since a toggle is complete in a single
// step.
void set_switch(std::vector<AppCommand>& commands, std::size_t param, bool on) {
    commands.emplace_back(cmd::EditAudition{
        engine::AuditionRequest::SetValue{static_cast<std::uint32_t>(param), on ? 1.0f : 0.0f}});
}

// Rejects NaN and infinite bounds as well as reversed ones; equal bounds pass. The std::clamp
// calls on a control's own range depend on this order, as clamping with min above max is
// undefined.
bool valid_range(float min, float max) {
    return std::isfinite(min) && std::isfinite(max) && min <= max;
}

// [SECTION] The value field's typed entry

struct ValueFieldEdit {
    // The text typed so far. A field is in typing mode exactly while an entry of this type exists
    // in the toolkit's memory under its editor id.
    std::string text;
};

struct ValueFieldDrag {
    // Becomes true once a drag has changed the pointer position, so that the release ending it is
    // not taken for the click that opens the typed entry.
    bool moved = false;
};

}  // namespace

// [SECTION] The frame

ControlsFrame controls_frame(const AppState& state, kit::Language language) {
    ControlsFrame f;
    f.language = language;
    f.params = state.current_view().params;
    // A device rate of 0 stands for no known rate, and the default then keeps the face models
    // supplied with a usable one.
    f.sample_rate = state.device_rate == 0 ? kDefaultSampleRate : state.device_rate;
    f.own_sound_preview = state.mix_assist && state.mix_assist->busy();
    PlateReadings& p = f.plate;
    p.language = language;
    const double duration = state.source_seconds();
    // Tape mode needs a source with a length and neither a host nor live input. It decides below
    // whether the position comes from the transport or from the count of samples received.
    p.tape = duration > 0.0 && !state.host_mode && !state.live_input;
    p.duration_s = duration;
    if (state.analysis) {
        const dsp::MeterSnapshot& s = state.analysis->snapshot();
        for (std::size_t i = 0; i < 3; ++i)
            f.live_contour_db[i] = safe_reading(s.contour_reduction_db[i], 0.0f, 1000.0f);
        p.compressor_reduction_db = safe_reading(s.compressor_reduction_db, 0.0f, 1000.0f);
        p.limiter_reduction_db = safe_reading(s.limiter_reduction_db, 0.0f, 1000.0f);
        for (std::size_t i = 0; i < 2; ++i)
            p.reel_levels_db[i] = safe_reading(s.output_peak_db[i], -120.0f, 24.0f);
        // Without a tape the position is elapsed time: 96000 samples received at 48000 per second
        // give 2 seconds. A rate of 0 divides by 1 instead of by zero.
        if (!p.tape) {
            const std::uint32_t rate = state.analysis->sample_rate();
            p.position_s = static_cast<double>(state.analysis->samples_received()) /
                           (rate == 0 ? 1.0 : static_cast<double>(rate));
        }
    }
    // The transport position is a share of the whole, so 0.25 of a 200 second source reads as 50
    // seconds. NaN has to be replaced before the clamp, because std::clamp would pass it through.
    if (p.tape) {
        const double pos = std::isfinite(state.position) ? state.position : 0.0;
        p.position_s = std::clamp(pos, 0.0, 1.0) * duration;
    }
    // A tape shows its levels only while it plays; host and live signals have no stopped state
    // here, so theirs show at all times.
    p.show_levels = state.playing || !p.tape;
    p.dynamics_on = f.params.switch_byte(dsp::param_id::kDynamicsEnabled) == 1;
    return f;
}

// [SECTION] The tab strip's measures

float tab_strip_height(float available_height) {
    return available_height < 185.0f ? 34.0f : 38.0f;
}

float tab_text_size(float available_width) {
    return available_width < 670.0f ? 11.0f : 12.0f;
}

// The bound differs from the one for the text size, and exactly 700 still gets the narrow margin:
// a strip 680 wide has 12 point text but a margin of 4.
float tab_margin(float available_width) {
    return available_width > 700.0f ? 7.0f : 4.0f;
}

// [SECTION] The dial

void queue_dial_edit(const tk::Response& response, std::vector<AppCommand>& commands,
                     std::uint32_t param, float plain) {
    // The three checks run in this order so that a frame reporting several of them still yields
    // begin, value, end. A change without a drag, such as a key step or a double click, sends a
    // bare SetValue. The value must be in the parameter's own units, not normalised.
    if (response.drag_started)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::BeginGesture{}});
    if (response.changed)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::SetValue{param, plain}});
    if (response.drag_stopped)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::EndGesture{}});
}

ScrubResult dial_scrub(tk::Ui& ui, tk::Id dial_id, const studio::GripRect& grip,
                       const tk::Response& response, float value, const ValueRange& range) {
    // Works in one of two modes: absolute, where the value follows the pointer's place along the
    // grip, and relative, where pointer movement is added to the value. The caller gets the new
    // value back and stores it itself.
    ScrubResult out{value, false};
    const tk::InputState& in = ui.ctx().input_state();
    const Vec2 pointer = in.pointer;
    // With no usable pointer the value comes back unchanged, which keeps NaN out of the arithmetic
    // below.
    if (std::isnan(pointer.x) || std::isnan(pointer.y) || !in.pointer_present)
        return out;
    const Rect g = grip.rect;
    // A vertical grip is measured upwards from its bottom edge, although screen y grows downwards.
    // With the grip from y 100 to 160, a pointer at y 130 has an offset of 30 out of 60.
    const bool vertical = grip.style.kind == 1;
    const float offset = vertical ? g.max.y - pointer.y : pointer.x - g.min.x;
    const float length = vertical ? g.height() : g.width();
    const float t = range.normalise(value);
    // Empty, non-finite and equal results are dropped here, so the changed flag is raised only for
    // a real edit.
    const auto set = [&](std::optional<float> v) {
        if (v && std::isfinite(*v) && *v != out.value) {
            out.value = *v;
            out.changed = true;
        }
    };
    // A pointer at the value's own place along the grip keeps the value as it is; the stage it
    // belongs to would count a rounded copy as an edit.
    const auto set_at = [&](float place) { set(range.at_place(value, place, length)); };
    // The movement flag is kept in the toolkit's memory because press, movement and release arrive
    // in different frames, while this function keeps no state of its own.
    const tk::Id moved_key = dial_id.with("scrub.moved");
    const bool fine = in.modifiers.shift;

    // The toolkit reports a click on every release over the dial, also at the end of a drag; only
    // a press released without moving is a click. A drag ends where it was taken: treated as a
    // click, its release would set the value at the pointer and drop the thumb's grab offset.
    if (response.clicked_by_pointer && !response.dragged) {
        // The flag still describes the press that has just ended, since it is cleared only when
        // the next drag starts. A release after movement therefore stops here.
        if (ui.memory().get_or_default<bool>(moved_key))
            return out;
        // A click on the thumb itself changes nothing, while a click elsewhere on the grip moves
        // the value to the pointer.
        if (grip_hit_test(grip, pointer.x, pointer.y, t).first)
            return out;
        set_at(offset);
        return out;
    }
    if (!response.dragged)
        return out;
    if (response.drag_started) {
        // The toolkit starts a drag in the frame of the press, so the pointer is where it was
        // pressed; the press origin covers a press and a move reported in one frame.
        const Vec2 press = std::isnan(response.drag_origin.x) || std::isnan(response.drag_origin.y)
                               ? pointer
                               : response.drag_origin;
        // The distance between pointer and thumb is stored at the press and added back in every
        // absolute step, so a thumb taken off-centre does not jump. A press beside the thumb
        // stores 0, which brings the thumb to the pointer once it moves.
        const auto [on_thumb, below] = grip_hit_test(grip, press.x, press.y, t);
        store_scrub_grip(ui.ctx(), dial_id, on_thumb ? below : 0.0f);
        store_scrub_relative(ui.ctx(), dial_id, fine);
        ui.memory().insert<bool>(moved_key, false);
    } else if (fine) {
        // Pressing Shift in the middle of a drag turns it relative, and it stays relative after
        // Shift is released, because only the start of a drag can store false.
        store_scrub_relative(ui.ctx(), dial_id, true);
    }
    if (response.drag_delta.x != 0.0f || response.drag_delta.y != 0.0f)
        ui.memory().insert<bool>(moved_key, true);
    // Until the pointer moves with the button held, the press is a click in the making: the
    // click itself, at the release, does what a click does.
    if (!ui.memory().get_or_default<bool>(moved_key))
        return out;
    const bool relative = scrub_relative(ui.ctx(), dial_id);
    if (relative) {
        const Vec2 d = response.drag_delta;
        // Shift scales movement to a tenth, and on a horizontal grip it also lets upward movement
        // count. On a horizontal grip 100 long, 10 points right and 10 up make (10 + 10) * 0.1 =
        // 2, a step of 0.02; without Shift only the 10 right count, a step of 0.1.
        const float step =
            vertical ? (fine ? -d.y * 0.1f : -d.y) : (fine ? (d.x - d.y) * 0.1f : d.x);
        set(range.offset(value, step / length));
    } else {
        // The stored grab distance corrects the pointer's offset: a pointer at 40 with a stored 3
        // asks for the value at place 43.
        set_at(offset + scrub_grip(ui.ctx(), dial_id).value_or(0.0f));
    }
    return out;
}

tk::Response dial_show(tk::Ui& ui, DialSpec& spec) {
    // Input is handled before the accessibility report and the painting, so both show the value as
    // edited in this frame. Without a valid range the dial stays visible but reacts to hover only.
    const std::optional<ValueRange> range =
        valid_range(spec.min, spec.max) ? ValueRange::make(spec.min, spec.max) : std::nullopt;
    // dial_page computes the same 28 or 15 and the same trailing 6 for its own layout, so a change
    // here has to be made there too.
    const float label_h = spec.label.empty() ? 0.0f : (spec.label_above ? 28.0f : 15.0f);
    const float height = spec.size + label_h + 6.0f;
    float width = 0.0f;
    // A dial with a face takes the width it is given. The others get a margin around the knob with
    // a lower bound: a size of 44 takes 52 with an accent and 66 without, and a size of 30 takes
    // 48 or 64.
    if (spec.face)
        width = spec.width.value_or(ui.available_size().x);
    else if (spec.accent)
        width = std::max(spec.size + 8.0f, 48.0f);
    else
        width = std::max(spec.size + 22.0f, 64.0f);
    const Rect rect = ui.allocate({width, height});
    const tk::Id id = spec.id.value_or(ui.id().with("dial"));
    const tk::Sense sense = range ? static_cast<tk::Sense>(7u) : tk::Sense::Hover;
    tk::Response r = ui.interact(
        id, rect, sense, tk::KeyFilter{.horizontal = true, .vertical = true, .activation = false});

    std::optional<studio::GripRect> grip;
    // A grip is laid out only together with a face, starting below the label, so a dial without a
    // face falls back to plain turning.
    if (spec.grip && spec.face) {
        studio::GripStyle style;
        style.kind = spec.grip->style;
        style.limit = spec.grip->length;
        style.handle_width = spec.grip->thumb_width;
        style.handle_height = spec.grip->thumb_height;
        grip = studio::grip_rect({rect.min.x, rect.min.y + label_h}, rect.max.x, style, 0.0f,
                                 spec.size);
    }

    if (range && ui.enabled()) {
        const float old = spec.value;
        float now = old;
        const tk::Id on_grip_key = id.with("scrub.on");
        // Whether the press landed on the grip is decided once, at the start of the drag, and
        // remembered. The drag then stays a scrub or a turn to its end, even when the pointer
        // leaves the grip.
        if (grip && r.drag_started) {
            const Vec2 press = ui.ctx().input_state().pointer;
            ui.memory().insert<bool>(on_grip_key, studio::grip_hover_zone(*grip, press.x, press.y));
        }
        const bool scrubbing = grip && (r.dragged ? ui.memory().get_or_default<bool>(on_grip_key)
                                                  : studio::grip_cursor(*grip, ui, r));
        // Called for its effect alone; the result is discarded because the press has already
        // settled that this drag is a scrub.
        if (grip && r.dragged && scrubbing)
            (void)studio::grip_cursor(*grip, ui, r);
        // One source of change is taken per frame, in this order: reset by double click, scrub,
        // turn, keys. The default is clamped because it may lie outside the range of this dial.
        if (r.double_clicked && spec.default_value && std::isfinite(*spec.default_value)) {
            now = std::clamp(*spec.default_value, spec.min, spec.max);
        } else if (scrubbing) {
            now = dial_scrub(ui, id, *grip, r, old, *range).value;
        } else if (r.dragged) {
            ui.ctx().platform().cursor = tk::CursorIcon::ResizeVertical;
            // The whole range takes 150 points of travel, or 1500 with Shift. On a range of 0 to
            // 1, moving up 30 points adds 0.2, with Shift 0.02.
            const float per_point =
                (spec.max - spec.min) / (ui.ctx().input_state().modifiers.shift ? 1500.0f : 150.0f);
            // Upward movement counts in full and movement to the right at 0.35, so 20 points right
            // and 8 up count as 7 + 8 = 15.
            const float step = (0.35f * r.drag_delta.x - r.drag_delta.y) * per_point;
            if (step != 0.0f)
                now = std::clamp(old + step, spec.min, spec.max);
        } else if (r.has_focus) {
            if (const auto step = take_key_step(ui.input(), 0.002)) {
                switch (step->kind) {
                    case KeyStep::Kind::ToMin:
                        now = spec.min;
                        break;
                    case KeyStep::Kind::ToMax:
                        now = spec.max;
                        break;
                    case KeyStep::Kind::Offset:
                        // The key step is a share of the range, not an amount in units: a share of
                        // 0.01 on a range from -12 to 12 adds 0.24.
                        now = std::clamp(
                            old + static_cast<float>(step->share) * (spec.max - spec.min), spec.min,
                            spec.max);
                        break;
                }
            }
        }
        // Only a finite, different value is stored and marked. The mark is what makes
        // queue_dial_edit send a SetValue, so a drag pushing against a limit sends none.
        if (std::isfinite(now) && now != old) {
            spec.value = now;
            r.mark_changed();
        }
    }

    (void)a11y_dial_control_info(ui, r, range.has_value() && ui.enabled(), spec.label,
                                 static_cast<double>(spec.value));

    // The fractions the painters take; an invalid range shows the middle of the sweep.
    const auto fraction = [&](float v) { return range ? range->normalise(v) : 0.5f; };
    // Read after the input handling, so the painted position includes this frame's edit.
    const float t = fraction(spec.value);
    // An explicit origin wins. Without one, a range that spans zero takes zero as its origin, and
    // any other range has none.
    std::optional<float> origin;
    if (spec.origin)
        origin = fraction(*spec.origin);
    else if (range && spec.min < 0.0f && spec.max > 0.0f)
        origin = fraction(0.0f);
    // A dial scrolled or clipped out of view has still handled its input and reported itself by
    // now; only the painting is skipped.
    if (!ui.clip().intersect(rect).is_positive())
        return r;
    const kit::ThemePalette palette = kit::ui_theme(ui);
    studio::DialArgs args;
    args.rect = rect;
    args.palette = palette;
    args.label = spec.label;
    args.label_colour = palette.muted;
    args.label_height = label_h;
    args.knob_size = spec.size;
    args.value = t;
    // An explicit origin reaches the painter only when the dial is marked bipolar, whereas one
    // derived from a range spanning zero is passed on without that mark.
    if (spec.bipolar || (!spec.origin && origin))
        args.secondary = origin;
    args.label_width = width - 2.0f;
    args.ring_accent = spec.accent.value_or(palette.accent);
    args.face = spec.face;
    args.hovered = r.hovered;
    args.dragged = r.dragged;
    args.focused = studio::keyboard_focused(ui.ctx(), r);
    // The value shows in the field under the dial, so the dial itself shows none.
    studio::paint_dial(ui.fonts(), ui.painter(), args, nullptr);
    // The track goes on after the dial so that it lies on top of the face.
    if (grip)
        studio::paint_slider_track(*grip, ui, args.secondary, args.ring_accent.value(),
                                   r.hovered || r.dragged, t);
    return r;
}

// [SECTION] The value field under a dial

double value_drag_speed(std::size_t param, float value) {
    // The result is the change in the parameter's own units for one point of dragging, and
    // parameter_knob uses the same number as the step of its buttons. An index past the table gets
    // 1.
    if (param >= dsp::kParamCount)
        return 1.0;
    double speed = 2.5;
    switch (dsp::kParamTable[param].unit) {
        case dsp::ParamUnit::Decibels:
        case dsp::ParamUnit::Ratio:
            speed = 0.2;
            break;
        case dsp::ParamUnit::Hertz:
            // Frequencies move by 2.4 percent of their value per point, with a floor of 2: at 1000
            // the speed is 24, while at 50 the product of 1.2 is raised to 2.
            speed = std::max(0.024 * static_cast<double>(value), 2.0);
            break;
        case dsp::ParamUnit::Milliseconds:
            speed = value < 24.0f ? 0.5 : 2.5;
            break;
        case dsp::ParamUnit::Percent:
        case dsp::ParamUnit::Switch:
            speed = 2.5;
            break;
    }
    // A NaN value passes through std::max above, because its comparison is false, and an infinite
    // one stays infinite. Both end up here as a speed of 1.
    return std::isfinite(speed) && speed > 0.0 ? speed : 1.0;
}

// A field with step buttons asks for at least 88 and gets at least 84, even when less is
// available: a request of 60 becomes 88 in a space of 200 and 84 in a space of 70. The plain form
// shrinks with its space down to 1.
float parameter_knob_width(bool stepped, float requested, float available) {
    if (!stepped)
        return std::max(std::min(requested, available), 1.0f);
    return std::max(std::min(std::max(requested, 88.0f), available), 84.0f);
}

// Size classes 1 to 3 are fixed; any other value follows the theme's comfortable setting.
// parameter_knob_text_size branches in the same way, and the two belong together.
float parameter_knob_height(std::uint8_t size_class, bool comfortable) {
    switch (size_class) {
        case 1:
            return 24.0f;
        case 2:
            return 28.0f;
        case 3:
            return 34.0f;
        default:
            return comfortable ? 28.0f : 24.0f;
    }
}

float parameter_knob_text_size(std::uint8_t size_class, bool comfortable) {
    switch (size_class) {
        case 1:
            return 12.0f;
        case 2:
            return 13.0f;
        case 3:
            return 13.5f;
        default:
            return comfortable ? 13.0f : 12.0f;
    }
}

namespace {

// The flag travels with the response because an inactive button still delivers one, and later code
// has to tell the two cases apart.
struct StepButton {
    tk::Response response;
    bool active = false;
};

// A step button: an inactive one is placed in a disabled child, so it is drawn and reported but
// takes no click and no focus.
StepButton step_button(tk::Ui& ui, tk::Id id, Rect rect, bool active, std::string_view label,
                       bool decrease) {
    StepButton b;
    b.active = active;
    if (active) {
        b.response = ui.interact(id, rect, tk::Sense::ClickFocusable);
    } else {
        // The disabled child uses the same id as the active branch, so a button that reaches its
        // limit remains the same widget to the toolkit.
        tk::Ui off = ui.child(rect, tk::Layout{}, id.with("off"));
        off.set_enabled(false);
        b.response = off.interact(id, rect, tk::Sense::ClickFocusable);
    }
    if (decrease)
        (void)a11y_value_decrease_info(ui, b.response, active, label);
    else
        (void)a11y_value_increase_info(ui, b.response, active, label);
    return b;
}

// The factor must lie between 0 and 1, as the product is cast to a byte without a clamp. Alpha is
// left alone: at 0.35 a channel of 100 becomes 35.
tk::Color32 scaled_rgb(tk::Color32 c, float f) {
    const auto ch = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f));
    };
    return tk::Color32{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// The frame of a control with step buttons, beneath the value: body, hover fills of the buttons,
// dividers, border and the focus ring of its transition `t`.
void paint_value_frame(tk::Ui& ui, Rect rect, float radius, const kit::ThemePalette& pal,
                       const StepButton& dec, const StepButton& inc, float t) {
    const tk::Painter painter = ui.painter();
    const tk::Color32 fill = !ui.enabled() ? pal.surface
                             : pal.dark    ? kit::blend_color(pal.background, pal.surface, 0.34f)
                                           : pal.raised;
    // As the transition runs from 0 to 1, the edge moves from a softened border colour to the
    // accent, and the glow below takes its colour from that mix.
    const tk::Color32 edge = kit::blend_color(
        kit::blend_color(fill, pal.border, pal.dark ? 0.45f : 0.55f), pal.accent, t);
    const bool focused = t > 0.5f;
    // The glow's alpha follows the transition, 19 at one half and 38 at the end. It is painted
    // before the body, which covers whatever reaches inside.
    if (ui.enabled() && t > 0.02f) {
        const auto a = static_cast<std::uint8_t>(std::lround(38.0f * t));
        if (a > 0)
            painter.rect_stroke(
                rect.expand(1.5f), tk::CornerRadii::same(radius + 2.0f),
                tk::Stroke{3.0f, tk::Color32::from_rgba_unmultiplied(edge.r, edge.g, edge.b, a)},
                tk::StrokeKind::Outside);
    }
    painter.rect_filled(rect, tk::CornerRadii::same(radius), fill);
    const auto highlight = [&](const StepButton& b, tk::CornerRadii radii) {
        if (b.active && (b.response.hovered || studio::keyboard_focused(ui.ctx(), b.response)))
            painter.rect_filled(b.response.rect.expand(-1.0f), radii, pal.subtle);
    };
    highlight(dec, tk::CornerRadii{radius, 0.0f, radius, 0.0f});
    highlight(inc, tk::CornerRadii{0.0f, radius, 0.0f, radius});
    const tk::Stroke divider{1.0f, kit::blend_color(fill, pal.border, 0.32f)};
    // The dividers are taken from the button rectangles themselves, so they follow if the button
    // width changes.
    for (const float x : {dec.response.rect.max.x, inc.response.rect.min.x})
        painter.line_segment({x, rect.min.y + 5.0f}, {x, rect.max.y - 5.0f}, divider);
    painter.rect_stroke(rect, tk::CornerRadii::same(radius),
                        tk::Stroke{focused ? 1.5f : 1.0f, edge}, tk::StrokeKind::Inside);
}

void paint_step_icon(tk::Ui& ui, const StepButton& b, std::uint8_t icon,
                     const kit::ThemePalette& pal) {
    const tk::Color32 ink = !b.active            ? scaled_rgb(pal.muted, 0.35f)
                            : b.response.hovered ? pal.text
                                                 : pal.muted;
    const Vec2 c = b.response.rect.center();
    kit::paint_icon(kit::Icon{icon}, ui.painter(),
                    Rect{{c.x - 6.25f, c.y - 6.25f}, {c.x + 6.25f, c.y + 6.25f}}, ink);
}

}  // namespace

// Comes in two forms, a framed one with step buttons and a bare one. Both work on a local copy of
// the value, which buttons, dragging and typing may change, and which is written back once at the
// end. Dragging is ignored while a number is being typed.
tk::Response parameter_knob(tk::Ui& ui, const ParameterKnob& spec) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    // A missing label selects the form with step buttons; giving one selects the bare field.
    const bool stepped = !spec.label.has_value();
    const float width = parameter_knob_width(stepped, spec.width, ui.available_size().x);
    const float height = parameter_knob_height(spec.size_class, palette.comfortable);
    const float text_size = parameter_knob_text_size(spec.size_class, palette.comfortable);
    const Rect rect = ui.allocate({width, height});
    // The other ids here derive from this one, so siblings under the same parent need different
    // salts or they would share focus and typed text.
    const tk::Id id = ui.id().with("value").with(spec.id_salt);
    const tk::Id field_id = id.with("controls").with("center");
    const tk::Id editor_id = id.with("native-editor-id");
    const tk::Id drag_key = id.with("drag");
    const bool ordered = valid_range(spec.min, spec.max);
    // A null pointer reads as 0 and is not written to at the end. The starting value is kept both
    // to detect a change and to undo the frame's edit on Escape.
    const float start = spec.value != nullptr ? *spec.value : 0.0f;
    float value = start;

    // A non-null pointer means that a number is being typed. It points into the toolkit's memory,
    // so it must be cleared or left unread once that entry is removed.
    ValueFieldEdit* edit = ui.memory().get<ValueFieldEdit>(editor_id);
    Rect field = rect;
    StepButton dec;
    StepButton inc;
    if (stepped) {
        const Rect dec_rect{rect.min, {rect.min.x + 24.0f, rect.max.y}};
        const Rect inc_rect{{rect.max.x - 24.0f, rect.min.y}, rect.max};
        // In a control 106 wide starting at 0, the buttons cover 0 to 24 and 82 to 106, which
        // leaves 25 to 81 for the field.
        field = Rect{{dec_rect.max.x + 1.0f, rect.min.y + 2.0f},
                     {inc_rect.min.x - 1.0f, rect.max.y - 2.0f}};
        // While the editor has the focus both buttons stay active, even at a limit, so that
        // pressing either can end the entry.
        const bool entry_focused = edit != nullptr && ui.focus().has_focus(editor_id);
        const bool offered = spec.min <= spec.max && ui.enabled();
        const std::string_view dec_label =
            kit::catalog_lookup(kit::active_language(ui.ctx()), "value.decrease");
        const std::string_view inc_label =
            kit::catalog_lookup(kit::active_language(ui.ctx()), "value.increase");
        dec = step_button(ui, id.with("dec"), dec_rect,
                          offered && (value > spec.min || entry_focused), dec_label, true);
        inc = step_button(ui, id.with("inc"), inc_rect,
                          offered && (spec.max > value || entry_focused), inc_label, false);
        // Reaching for a step button drops the typed number before the editor, losing the focus
        // to the button, could take it.
        const bool stepping = dec.response.is_pointer_button_down_on ||
                              inc.response.is_pointer_button_down_on || dec.response.clicked() ||
                              inc.response.clicked();
        // Clearing the pointer along with the entry keeps the code below from parsing the dropped
        // text and writing it over the step.
        if (stepping && edit != nullptr) {
            ui.memory().remove<ValueFieldEdit>(editor_id);
            edit = nullptr;
            if (ui.focus().has_focus(editor_id))
                ui.focus().surrender_focus(editor_id);
        }
        // The clamp needs min not above max. That holds because a button is active only when
        // offered, and offered includes that comparison.
        const auto step_by = [&](double d) {
            const double v =
                std::clamp(static_cast<double>(value) + d, static_cast<double>(spec.min),
                           static_cast<double>(spec.max));
            if (std::isfinite(v) && static_cast<float>(v) != value)
                value = static_cast<float>(v);
        };
        if (dec.active && dec.response.clicked())
            step_by(-spec.step);
        if (inc.active && inc.response.clicked())
            step_by(spec.step);
    }

    tk::Response r =
        ui.interact(field_id, field, ordered ? static_cast<tk::Sense>(7u) : tk::Sense::Hover,
                    tk::KeyFilter{.horizontal = true, .vertical = true});

    // Drags and typed numbers both pass through here. A non-finite result or an unusable range
    // leaves the value as it was, and anything beyond a limit stops at it: 30 in a range up to 24
    // is stored as 24.
    const auto write = [&](double v) {
        if (!ordered || !std::isfinite(v))
            return;
        value = static_cast<float>(
            std::clamp(v, static_cast<double>(spec.min), static_cast<double>(spec.max)));
    };

    // The frame is painted before the text, the editor and the icons, which would otherwise
    // disappear under its fill.
    if (stepped && ui.clip().intersect(rect).is_positive()) {
        kit::ContextMotion motion(ui.ctx(), palette.reduced_motion);
        // Focus on any part of the control, buttons and editor included, lights the one shared
        // ring, but only while the window itself has the focus.
        const bool focused = ui.ctx().input_state().window_focused &&
                             (r.has_focus || dec.response.has_focus || inc.response.has_focus ||
                              (edit != nullptr && ui.focus().has_focus(editor_id)));
        const float t =
            kit::transition_value(motion, id.with("focus").value(), focused ? 1.0f : 0.0f, 0.14f,
                                  kit::Easing::Linear, false, motion.reduced_motion())
                .value;
        paint_value_frame(ui, rect, spec.size_class == 3 ? 5.0f : 4.0f, palette, dec, inc, t);
    }

    if (edit == nullptr && ordered && ui.enabled()) {
        const bool primary = ui.ctx().input_state().buttons_down[0];
        // Each press starts with a fresh record, which erases the movement left over from the
        // previous drag.
        if (r.drag_started)
            ui.memory().insert<ValueFieldDrag>(drag_key, ValueFieldDrag{});
        if (r.dragged && primary && (r.drag_delta.x != 0.0f || r.drag_delta.y != 0.0f)) {
            ui.memory().get_or_default<ValueFieldDrag>(drag_key).moved = true;
            // Right and up both raise the value. At a step of 0.2, moving 10 right and 4 up adds
            // 14 * 0.2 = 2.8.
            write(static_cast<double>(value) +
                  static_cast<double>(r.drag_delta.x - r.drag_delta.y) * spec.step);
            ui.ctx().platform().cursor = tk::CursorIcon::ResizeHorizontal;
        }
        const bool moved = ui.memory().get_or_default<ValueFieldDrag>(drag_key).moved;
        // The movement flag applies to the pointer only; a keyboard click opens the entry whatever
        // the last drag did.
        if ((r.clicked_by_pointer && !moved) || r.clicked_by_keyboard) {
            // Typing starts from the shortest text that reads back as the value.
            NumericField numeric;
            // The language is fixed because parse_typed_number is given none, so the starting text
            // cannot follow the language of the interface.
            numeric.language = kit::Language::En;
            numeric.editing = true;
            std::string text = numeric_field_text(numeric, static_cast<double>(value));
            edit = &ui.memory().insert<ValueFieldEdit>(editor_id, ValueFieldEdit{std::move(text)});
            // The focus has to be requested in this same frame, since the block below takes an
            // editor without focus as finished and closes it.
            ui.focus().request_focus(editor_id);
        }
    }

    const std::string label = spec.label.value_or(std::string());
    if (edit != nullptr) {
        tk::TextEditOptions options;
        options.label = label;
        options.font = ui.fonts().font_of({}, text_size);
        options.margin = {4.0f, 2.0f};
        options.keys = tk::KeyFilter{.horizontal = true, .escape = true};
        options.text_color = palette.text;
        (void)tk::text_edit_at(ui, editor_id, field, edit->text, options);
        const bool focused = ui.focus().has_focus(editor_id);
        // Escape throws the text away, restores the value the frame began with and hands the focus
        // back to the field.
        if (focused && ui.input().consume_key({}, tk::Key::Escape)) {
            ui.memory().remove<ValueFieldEdit>(editor_id);
            ui.focus().request_focus(field_id);
            value = start;
        } else if (!focused || ui.input().consume_key({}, tk::Key::Enter)) {
            // Enter and loss of focus both commit. Text that does not parse leaves the value
            // alone, and a parsed number still goes through the clamp in write.
            if (const auto typed = parse_typed_number(edit->text))
                write(*typed);
            ui.memory().remove<ValueFieldEdit>(editor_id);
            // The focus returns to the field only after Enter. When the editor has lost it
            // already, taking it back would pull it from whatever the user moved to.
            if (focused)
                ui.focus().request_focus(field_id);
        }
    } else if (ui.clip().intersect(rect).is_positive()) {
        const std::string text =
            spec.value_text ? spec.value_text(value) : format_number(kit::Language::En, 2, value);
        paint_aligned_text(ui, field, TextAlign{1, 1}, text, text_size, spec.colour);
        // The bare form has no frame, so this underline is its sign of hover, dragging and
        // keyboard focus.
        if (!stepped && (r.hovered || r.dragged || studio::keyboard_focused(ui.ctx(), r)))
            ui.painter().line_segment({rect.min.x, rect.max.y - 1.5f},
                                      {rect.max.x, rect.max.y - 1.5f},
                                      tk::Stroke{1.0f, palette.accent});
    }
    if (stepped && ui.clip().intersect(rect).is_positive()) {
        paint_step_icon(ui, dec, 75, palette);
        paint_step_icon(ui, inc, 74, palette);
    }
    if (!stepped)
        (void)a11y_knob_info(ui, r, label, static_cast<double>(value),
                             spec.value_text ? spec.value_text(value) : std::string());

    // This is the one place that writes to the caller's value. Marking the change together with
    // the write lets queue_dial_edit turn it into a command.
    if (spec.value != nullptr && static_cast<double>(value) != static_cast<double>(start)) {
        *spec.value = value;
        r.mark_changed();
    }
    return r;
}

// [SECTION] The area

namespace {

// Borrows the frame and the command list from controls_overview, so it must not outlive that call.
struct PageContext {
    const ControlsFrame* frame;
    std::vector<AppCommand>* commands;
    // Stages count from 0, so page 0 is the first stage and not the overview, which is
    // kOverviewPage.
    std::uint8_t page;
    bool enabled;
};

void param_value_row(tk::Ui& ui, const PageContext& pc, std::uint32_t p, bool companion) {
    const ControlsFrame& f = *pc.frame;
    // The field edits this local copy; the change leaves only as a queued command, and the frame's
    // parameters stay as they were.
    float value = f.params.plain(p);
    const dsp::ParamDescriptor& d = dsp::param_descriptor(p);
    const float avail = ui.available_size().x;
    // Leaves 4 points of air within bounds: 90 available gives 86, 200 gives 106 and 40 gives 44.
    const float width = std::isfinite(avail) ? std::clamp(avail - 4.0f, 44.0f, 106.0f) : 136.0f;
    const AppPalette palette = AppPalette::of(kit::ui_theme(ui).dark);
    tk::Color32 colour = kit::ui_theme(ui).text;
    if (companion)
        colour = p == dsp::param_id::kBassFrequency   ? palette.teal
                 : p == dsp::param_id::kBodyFrequency ? palette.blue
                                                      : palette.violet;
    const kit::Language language = f.language;
    ParameterKnob spec;
    spec.id_salt = p;
    spec.value = &value;
    spec.min = d.min;
    spec.max = d.max;
    // Derived from the current value on every frame, so dragging a frequency speeds up as it rises
    // and slows down as it falls.
    spec.step = value_drag_speed(p, value);
    // Setting a label also selects the bare form of parameter_knob, without step buttons.
    spec.label = std::string(param_label(language, p));
    spec.value_text = [language, p](float v) { return format_param_value(language, p, v); };
    spec.colour = colour;
    spec.width = width;
    spec.size_class = 1;
    // The field sits centred under the dial.
    const Rect row = ui.allocate({ui.available_size().x, 24.0f});
    const float x0 = row.center().x - width / 2.0f;
    // Centring is done with a child area because parameter_knob allocates from the top left of the
    // area it is given.
    tk::Ui centred = ui.child(Rect{{x0, row.min.y}, {x0 + width, row.max.y}}, tk::Layout{});
    const tk::Response r = parameter_knob(centred, spec);
    queue_dial_edit(r, *pc.commands, p, value);
}

tk::Color32 card_accent(const AppPalette& palette, const studio::PlateSkin& skin, std::uint32_t p,
                        std::uint8_t kind, std::uint8_t page) {
    const tk::Color32 stage =
        stage_accent(palette, static_cast<std::uint8_t>(dsp::kParamTable[p].stage));
    // Only parameter faces get a colour of their own; the other face kinds take the accent of the
    // stage the parameter belongs to.
    if (kind != kFaceParameter)
        return stage;
    switch (page) {
        case 0:
            // This page takes its accents from the dark palette in either theme, unlike the next
            // one.
            return param_accent(AppPalette::dark(), p);
        case 1:
            return param_accent(palette, p);
        case 2:
            if (p == dsp::param_id::kRatio)
                return ctl_hex(0xF8C588);
            return p == dsp::param_id::kAttack ? palette.teal : palette.blue;
        case 3:
            return ctl_hex(0xFFBC46);
        case 4:
            return p == dsp::param_id::kBalance ? skin.colours[2] : skin.colours[3];
        case 5:
            return skin.colours[3];
        default:
            return ctl_hex(0xFFB953);
    }
}

void dial_page(tk::Ui& ui, const PageContext& pc, const RowCell& cell) {
    const ControlsFrame& f = *pc.frame;
    const std::uint32_t p = cell.param;
    const std::uint8_t g = pc.page;
    const float W = cell.rect.width();
    const float H = cell.rect.height();
    const std::string short_label(compact_param_label(ui.ctx(), f.language, p, g, W));
    const std::string_view full_label = param_label(f.language, p);
    std::optional<std::uint32_t> companion;
    // On the first stage these three dials carry a second value field for the parameter just
    // before them, so the card of parameter 4 also edits parameter 3.
    if (g == 0 && (p == 4 || p == 6 || p == 8))
        companion = p - 1;

    // A height of 28 also means that the label stands above the dial, because label_above is set
    // by comparing with this exact number.
    float L = 15.0f;
    if (g == 0)
        L = H >= 149.0f ? 28.0f : 15.0f;
    else
        L = W < 118.0f || H >= 130.0f ? 28.0f : 15.0f;
    // One value field takes 24. The first stage reserves 48 on all but two cards, whether or not a
    // companion field follows, which keeps its dials aligned.
    const float V = g != 0 ? 24.0f : (p == 1 || p == 2 ? 24.0f : 48.0f);
    const float gap = H > 126.0f ? 11.0f : 6.0f;
    // The dial gets what label, fields and gaps leave over. On page 1 a cell 120 wide and 140 high
    // has L 28, V 24 and gap 11, so D is 140 - 28 - 24 - 11 - 6 = 71. The floor of 30 wins in a
    // low cell, whose content then extends evenly past its top and bottom.
    const float D = std::clamp(H - L - V - gap - 6.0f, 30.0f, 94.0f);

    const float content_h = L + D + 6.0f + V;
    const float top = cell.rect.center().y - content_h / 2.0f;
    const Rect content{{cell.rect.min.x, top}, {cell.rect.max.x, top + content_h}};
    tk::Ui card = ui.child(content, tk::Layout{tk::Direction::TopDown, false, W},
                           ui.id().with("card").with(p));
    // The content height is summed without spacing, so any spacing between the items would push
    // the last field out of the card.
    card.set_spacing({0.0f, 0.0f});
    // Editing is locked while the mix assistant is busy, which is what own_sound_preview records.
    card.set_enabled(!f.own_sound_preview);

    const bool dark = kit::ui_theme(card).dark;
    const AppPalette palette = AppPalette::of(dark);
    // The input parameter keeps the overview's look on whichever page it appears.
    const studio::PlateSkin skin =
        p == dsp::param_id::kInput ? plate_skin(kOverviewPage) : plate_skin(g);
    const tk::Color32 accent = card_accent(palette, skin, p, cell.face, g);
    const dsp::ParamDescriptor& d = dsp::param_descriptor(p);

    DialSpec spec;
    // The dial works on the normalised value; from_normalized turns the result back into the
    // parameter's own units when the edit is queued.
    spec.value = f.params.normalized(p);
    const float def = d.to_normalized(d.default_value);
    if (std::isfinite(def))
        spec.default_value = def;
    // Width has its neutral point at the middle of the sweep by rule. Other parameters get an
    // origin where zero falls, provided that zero lies inside their range.
    if (p == dsp::param_id::kWidth) {
        spec.origin = 0.5f;
        spec.bipolar = true;
    } else if (d.min < 0.0f && d.max > 0.0f) {
        spec.origin = d.to_normalized(0.0f);
        spec.bipolar = true;
    }
    spec.accent = accent;
    spec.label = short_label;
    spec.label_above = L == 28.0f;
    spec.size = std::isfinite(D) ? std::min(D, 96.0f) : 46.0f;
    const float width = card.available_size().x - 4.0f;
    spec.width = width;
    const kit::Language language = f.language;
    spec.value_text = [language, p, &d](float v) {
        return format_param_value(language, p, d.from_normalized(v));
    };
    // Built from the parameter alone and not from the parent, so a dial keeps its focus and scrub
    // state across pages. A parameter may therefore appear on only one dial per frame.
    spec.id = tk::Id::of("dizirev.dial").with(p);

    FaceHandle face;
    if (cell.face == kFaceParameter)
        face = parameter_face_model(card, p, f.params, f.sample_rate);
    float live = 0.0f;
    // Parameters 10 to 12 map to the three live readings 0 to 2; the other faces get 0.
    if (cell.face == kFaceRing && p >= 10 && p <= 12)
        live = f.live_contour_db[p - 10];
    // Below a width of 28 no face is set, and dial_show then leaves out the grip as well.
    if (std::isfinite(width) && width >= 28.0f) {
        KnobFace kf{skin, accent, live, p, cell.face, g, pc.enabled};
        tk::Context* ctx = &card.ctx();
        spec.face = [ctx, kf, palette, face](const tk::Painter& painter,
                                             const studio::DialFaceState& state) {
            paint_parameter_knob(*ctx, kf, painter, state, palette, face);
        };
    }

    // The grip of each face form.
    if (cell.face == kFaceParameter) {
        // The grip's length is limited by both width and dial: a width of 100 with D 71 gives the
        // smaller of 86 and 103.66, so 86.
        const float len = std::clamp(std::min(width - 14.0f, 1.46f * D), 22.0f, 130.0f);
        if (std::isfinite(len))
            spec.grip = DialGrip{0, len, 0.0f, 0.0f};
    } else if (p == dsp::param_id::kGain && g == kOverviewPage) {
        // The thumb's height is 21 percent of the dial, held between 13 and 19, and the travel is
        // what remains. With D at 71 the thumb is 14.91 high and the travel is 71 - 14.91 - 3 =
        // 53.09.
        const float thumb_h = std::min(std::max(0.21f * D, 13.0f), 19.0f);
        spec.grip = DialGrip{1, std::max(D - thumb_h - 3.0f, 12.0f), 27.0f, thumb_h};
    } else if (cell.face == kFaceSlide) {
        spec.grip = DialGrip{1, std::max(D - (p == dsp::param_id::kGain ? 26.0f : 18.0f), 12.0f),
                             0.0f, 0.0f};
    }
    if (spec.grip && !std::isfinite(spec.grip->length))
        spec.grip.reset();

    const tk::Response r = dial_show(card, spec);
    // A shortened label hides part of the name, so the full one is supplied to assistive
    // technology and to the tooltip.
    if (short_label != full_label) {
        std::array<float, dsp::kParamCount> plain{};
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = f.params.plain(i);
        (void)a11y_dial_slider_info(card, r, full_label, plain, p);
        kit::hover_tooltip(card, r, full_label);
    }
    queue_dial_edit(r, *pc.commands, p, d.from_normalized(spec.value));
    // The fields read the frame's parameters and not the dial's new value, so a dial edit shows in
    // them once the frame has been rebuilt.
    param_value_row(card, pc, p, false);
    if (companion)
        param_value_row(card, pc, *companion, true);
}

void stage_power_row(tk::Ui& ui, const PageContext& pc, Rect header, std::uint8_t stage, bool on) {
    const ControlsFrame& f = *pc.frame;
    const Vec2 c = header.center();
    const float sw = std::min(header.width(), 47.0f);
    // Switch and reset button are stacked around the header's centre. With the centre at y 200 the
    // switch runs from 152 to 218 and the button from 220 to 248, which leaves a gap of 2.
    const Rect sr{{c.x - sw / 2.0f, c.y - 15.0f - 33.0f}, {c.x + sw / 2.0f, c.y - 15.0f + 33.0f}};
    // The row covers the header and the switch together, because the switch may be taller than the
    // header.
    tk::Ui row = ui.child(header.union_with(sr), tk::Layout{}, ui.id().with("stage.row"));
    row.set_enabled(!f.own_sound_preview);
    const std::size_t switch_param = dsp::stage_switch_id[stage];
    const tk::Id id = ui.id().with("stage.power").with(stage);
    const tk::Response r = row.interact(id, sr, tk::Sense::ClickFocusable);
    (void)a11y_stage_power_info(row, r, switch_param, on);
    const studio::PlateSkin skin = plate_skin(pc.page);
    // Bypass only darkens the switch; its position keeps showing whether the stage itself is on.
    const bool lit = !f.params.switch_on(dsp::param_id::kBypass);
    studio::paint_power_switch(row.ctx(), row.painter(), sr,
                               studio::SwitchLook{skin.colours[3], skin.codes[0]}, on, lit,
                               r.is_pointer_button_down_on);
    studio::paint_focus_indicator(row.ctx(), row.painter(), sr, r, skin.colours[3]);
    kit::hover_tooltip(row, r, param_label(f.language, switch_param));
    if (r.hovered)
        row.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    // Sends the opposite of the state that was drawn, so the click does what the user saw on
    // offer.
    if (r.clicked_by_pointer || r.clicked_by_keyboard)
        set_switch(*pc.commands, switch_param, !on);

    const Rect reset{{c.x - 14.0f, c.y + 34.0f - 14.0f}, {c.x + 14.0f, c.y + 34.0f + 14.0f}};
    tk::Ui button = row.child(reset, tk::Layout{}, row.id().with("stage.reset").with(stage));
    kit::IconButtonSpec spec;
    spec.tooltip = translate(f.language, "Reset");
    spec.glyph = kit::Icon{93};
    spec.width = 28.0f;
    spec.size = kit::ButtonSize::Small;
    if (kit::button_ui(button, spec).clicked())
        pc.commands->emplace_back(cmd::EditAudition{engine::AuditionRequest::ResetStage{stage}});
}

void tab_strip(tk::Ui& ui, Rect strip, const ControlsFrame& f, ControlsView& view,
               const AppPalette& theme, std::vector<AppCommand>& commands) {
    // The strip is a dark hardware panel in either theme: its keys and inks keep the dark roles,
    // which stay readable on it; the accents follow the theme.
    AppPalette palette = AppPalette::dark();
    palette.orange = theme.orange;
    palette.teal = theme.teal;
    palette.blue = theme.blue;
    palette.violet = theme.violet;
    palette.amber = theme.amber;
    palette.background = theme.background;
    tk::Context& ctx = ui.ctx();
    studio::paint_hardware_panel(ctx, studio::PanelFinish{ctl_hex(0x20252B), 1}, ui.painter(),
                                 strip);
    const float W = strip.width();
    const float size = tab_text_size(W);
    const float margin = tab_margin(W);
    const tk::FontId font = ui.fonts().font_of({}, size);

    std::array<std::string, 7> labels;
    std::array<float, 7> label_w{};
    std::array<float, 7> widths{};
    float need = 0.0f;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint8_t page = tab_page(i);
        labels[i] = std::string(page == kOverviewPage ? translate(f.language, "Overview")
                                                      : stage_label(f.language, page));
        label_w[i] = kit::text_width(ctx, labels[i], font);
        // Counts each label with room for its icon. The sum decides for the whole strip at once,
        // so tabs with and without icons beside their text do not mix.
        need += label_w[i] + 38.0f;
    }
    const bool fit = W - 2.0f * margin >= need;
    for (std::size_t i = 0; i < 7; ++i)
        widths[i] = label_w[i] + (fit ? 35.0f : 12.0f);
    kit::fit_widths_to_total(widths, W - 2.0f * margin, 44.0f);

    // Every tab takes its click before any is painted, so that the highlight shows the page the
    // click chose in this very frame.
    std::array<tk::Response, 7> responses;
    float x = strip.min.x + margin;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint8_t page = tab_page(i);
        const Rect tab{{x, strip.min.y}, {x + widths[i], strip.max.y}};
        x += widths[i];
        const tk::Response& r = responses[i] =
            ui.interact(ui.id().with("tab").with(i), tab, tk::Sense::ClickFocusable);
        if (r.clicked_by_pointer || r.clicked_by_keyboard) {
            view.changes_view = false;
            // Clicking the selected tab leads back to the overview; on the overview's own tab this
            // changes nothing.
            view.page = view.page == page ? kOverviewPage : page;
        }
        // A secondary click switches a stage without opening its page. The overview has no switch,
        // and its page number must not reach the switch table.
        if (r.secondary_clicked && page != kOverviewPage)
            set_switch(commands, dsp::stage_switch_id[page], !stage_on(f.params, page));
        if (r.hovered)
            ctx.platform().cursor = tk::CursorIcon::PointingHand;
    }

    kit::ContextMotion motion(ctx, kit::ui_theme(ui).reduced_motion);
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint8_t page = tab_page(i);
        const bool is_stage = page != kOverviewPage;
        // The overview cannot be switched off, so it counts as on, and the table is not read for
        // it.
        const bool on = !is_stage || stage_on(f.params, page);
        const tk::Response& r = responses[i];
        const Rect tab = r.rect;
        const tk::Id id = ui.id().with("tab").with(i);
        const bool selected = view.page == page;
        (void)a11y_overview_tab_info(ui, r, selected, labels[i]);
        const tk::Color32 accent = is_stage ? stage_accent(palette, page) : palette.teal;
        // The transition keeps its state under an id derived from the tab's position, so each tab
        // fades by itself.
        const float glow =
            kit::transition_value(
                motion, id.with("light").value(),
                selected || r.hovered || studio::keyboard_focused(ctx, r) ? 1.0f : 0.0f, 0.14f,
                kit::Easing::Linear, false, motion.reduced_motion())
                .value;
        const tk::Painter painter = ui.painter().with_clip(tab);
        if (glow > 0.0f)
            paint_accent_glow(painter, tab, accent, glow);

        const bool pressed = r.is_pointer_button_down_on;
        const float cy = tab.center().y;
        const Rect key{{tab.min.x + 0.5f, cy - 14.0f}, {tab.max.x - 0.5f, cy + 14.0f}};
        const tk::Color32 body = selected ? mix_toward(ctl_hex(0xF6E7C9), accent, 0.18f)
                                          : mix_toward(ctl_hex(0x333941), accent, 0.13f * glow);
        kit::paint_drop_shadow(
            painter, key, tk::CornerRadii::same(5.0f),
            kit::DropShadow{tk::Color32{0, 0, 0, static_cast<std::uint8_t>(pressed ? 60 : 110)}, 0,
                            static_cast<std::int8_t>(pressed ? 1 : 2), 4, 0});
        painter.rect_filled(pressed ? key.translate({0.0f, 0.75f}) : key,
                            tk::CornerRadii::same(5.0f), body);
        const tk::Color32 ink =
            selected ? ctl_hex(0x192129)
            : !on    ? palette.faint_text
                     : mix_toward(palette.muted_text, palette.text, 0.56f + 0.44f * glow);
        const float band_c = cy + (pressed ? 0.75f : -0.7f);
        const float tab_c = tab.center().x;
        // A stage that is off loses its own icon to the shared off icon, which keeps the state
        // visible where only the icon has room.
        const kit::Icon icon =
            kit::Icon{static_cast<std::uint8_t>(is_stage && !on ? kStageOffIcon : kTabIcons[i])};
        Rect label_rect =
            fit ? Rect{{tab.min.x + 24.0f, band_c - 10.0f}, {tab.max.x - 3.0f, band_c + 10.0f}}
                : Rect{{tab.min.x + 3.0f, band_c - 10.0f}, {tab.max.x - 3.0f, band_c + 10.0f}};
        // An overrun of up to 2 points is tolerated; beyond that the text gives way to the icon,
        // and the tooltip below still names the tab.
        if (label_w[i] > label_rect.width() + 2.0f) {
            kit::paint_icon(icon, painter,
                            Rect{{tab_c - 8.5f, band_c - 8.5f}, {tab_c + 8.5f, band_c + 8.5f}},
                            ink);
        } else {
            if (fit) {
                // Icon and text are centred as one group. With the tab's centre at 100 and a label
                // 50 wide, ic is 72, the icon spans 64.5 to 79.5 and the text starts at 81.
                const float ic = tab_c - (label_w[i] + 6.0f) / 2.0f;
                const tk::Color32 icon_ink = !selected && on ? accent : ink;
                kit::paint_icon(icon, painter,
                                Rect{{ic - 7.5f, band_c - 7.5f}, {ic + 7.5f, band_c + 7.5f}},
                                icon_ink);
                label_rect = Rect{{ic + 9.0f, band_c - 10.0f}, {tab.max.x - 3.0f, band_c + 10.0f}};
            }
            paint_aligned_text(ui, label_rect, TextAlign{static_cast<std::uint8_t>(fit ? 0 : 1), 1},
                               labels[i], size, ink);
            // Without an icon beside the text, the line through the label is what marks a stage as
            // off.
            if (!fit && is_stage && !on)
                painter.line_segment({tab_c - label_w[i] / 2.0f, band_c + 0.5f},
                                     {tab_c + label_w[i] / 2.0f, band_c + 0.5f},
                                     tk::Stroke{1.0f, palette.faint_text});
        }
        kit::hover_tooltip(ui, r, labels[i]);
    }
}

}  // namespace

std::vector<AppCommand> controls_overview(tk::Ui& ui, const ControlsFrame& frame,
                                          ControlsView& view) {
    std::vector<AppCommand> commands;
    const bool dark = kit::ui_theme(ui).dark;
    const AppPalette palette = AppPalette::of(dark);
    const Rect area = ui.max_rect();
    ui.painter().rect_filled(area, tk::CornerRadii{}, palette.panel);
    // Any number past the overview falls back to it, so a stale page cannot index the stage
    // tables.
    if (view.page > kOverviewPage)
        view.page = kOverviewPage;

    const Rect strip{area.min, {area.max.x, area.min.y + tab_strip_height(area.height())}};
    tab_strip(ui, strip, frame, view, palette, commands);

    // Read only after the tab strip has run, because a click there may have just changed the page.
    const std::uint8_t page = view.page;
    const Rect body{{area.min.x, strip.max.y}, area.max};
    // With no room below the strip the cards are skipped, but commands already queued by the tabs
    // are still returned. Written as a negation, the test also catches NaN sizes.
    if (!(body.height() > 0.0f && body.width() > 0.0f))
        return commands;
    const StageRowLayout layout = stage_row_layout(body, page);
    const studio::PlateSkin skin = plate_skin(page);
    plate_view(ui, frame.plate, layout, skin);
    // Affects only how the page looks: the cards of a stage that is off can still be edited.
    const bool enabled = page == kOverviewPage || stage_on(frame.params, page);
    const PageContext pc{&frame, &commands, page, enabled};

    overview_popup_frame(ui, tinted_style(skin), [&](tk::Ui& inner) {
        // Cards may be taller than their cells, and the clip keeps them from painting over the tab
        // strip.
        inner.set_clip(body);
        for (const RowCell& cell : layout.cells) {
            // These two cards of the first stage sit in an inner frame styled like the overview.
            if (page == 0 && (cell.param == 1 || cell.param == 2)) {
                overview_popup_inner_frame(inner, tinted_style(plate_skin(kOverviewPage)),
                                           [&](tk::Ui& nested) { dial_page(nested, pc, cell); });
            } else {
                dial_page(inner, pc, cell);
            }
        }
        if (page == kOverviewPage)
            return;
        // The veil is painted after the cards in order to dim them, and before the power row so
        // that its switch keeps full contrast.
        if (!enabled)
            inner.painter().rect_filled(Rect{body.min, {layout.controls_right, body.max.y}},
                                        tk::CornerRadii{}, at_share(skin.colours[0], 0.35f));
        stage_power_row(inner, pc, layout.stage_column(), page, enabled);
    });
    return commands;
}

}  // namespace dizirev::app
