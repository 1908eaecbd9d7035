/*
 * Works out where a horizontal slider's value sits in its range, turns pointer and key input into
 * a new value, and paints the result. Each call of the interactive slider builds its range again
 * from the spec, reads the value through the spec's pointer, takes at most one edit per frame,
 * writes it back, and only then paints, so the picture shows the value just set. The range helpers
 * do their arithmetic in double and hand back floats, or nothing when no move is possible, which
 * the slider takes as no edit. The row painter at the end shares the colours and focus test but
 * takes no input and changes no value.
 */
#include "app/views/value_slider.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/text.hpp"
#include "studio/components/instrument/focus.hpp"

namespace dizirev::app {

namespace {

// Scales all four channels, alpha included, so a factor below 1 fades a colour as well as
// darkening it: {200, 100, 50, 255} times 0.5 gives {100, 50, 25, 128}.
tk::Color32 slider_times(tk::Color32 c, float f) {
    const auto b = [f](std::uint8_t v) {
        const float x = static_cast<float>(v) * f;
        // The clamp has to come before the cast, since converting a float outside 0..255 to a byte
        // is undefined.
        return static_cast<std::uint8_t>(std::clamp(std::round(x), 0.0f, 255.0f));
    };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

}  // namespace

// [SECTION] Value ranges

std::optional<ValueRange> ValueRange::make(float minimum, float maximum) {
    // Equal bounds are accepted and give a span of 0, so the functions that divide by the span or
    // step along it test for that first.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum <= maximum))
        return std::nullopt;
    // Subtracting in double keeps very wide ranges usable: -3e38 to 3e38 would overflow to
    // infinity as a float.
    const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    if (!std::isfinite(span))
        return std::nullopt;
    return ValueRange{minimum, maximum, span, minimum, maximum};
}

double ValueRange::clamp(double x) const {
    // NaN is caught first because its comparisons are all false, so std::clamp would return it
    // unchanged.
    if (std::isnan(x))
        return std::clamp(0.0, min, max);
    return std::clamp(x, min, max);
}

float ValueRange::normalise(double x) const {
    // Without this an empty span would divide 0 by 0. Otherwise, in -12..12 a value of 6 gives 18
    // / 24 = 0.75.
    if (span == 0.0)
        return 0.0f;
    return static_cast<float>(std::clamp((clamp(x) - min) / span, 0.0, 1.0));
}

std::optional<float> ValueRange::denormalise(double t) const {
    if (!std::isfinite(t))
        return std::nullopt;
    // Both ends return the stored float bounds, so a slider pushed to its end lands exactly on the
    // bound with no rounding.
    if (t <= 0.0)
        return min_f;
    if (t >= 1.0)
        return max_f;
    // Clamped again after narrowing to float, because rounding could step just past a bound. In
    // -12..12, position 0.75 gives -12 + 18 = 6.
    const float v = std::clamp(static_cast<float>(min + t * span), min_f, max_f);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<float> ValueRange::offset(double x, double d) const {
    if (d == 0.0 || !std::isfinite(d) || span == 0.0)
        return std::nullopt;
    // The start is clamped before the step, so a stored value outside the range moves from the
    // nearest bound. In -12..12, 11 moved by 0.05 spans reaches 12.2 and is limited to 12.
    const double moved = clamp(x) + d * span;
    if (std::isnan(moved))
        return std::nullopt;
    return static_cast<float>(std::clamp(moved, min, max));
}

std::optional<float> ValueRange::at_place(double x, double place, double length) const {
    // The length must be above zero because the place is divided by it below; slider_track keeps
    // it at 20 points or more. On a 200-point track over -12..12, place 150 gives 6, and if 6 is
    // already stored it returns untouched.
    if (std::fabs(place - static_cast<double>(normalise(x)) * length) < 1e-3)
        return static_cast<float>(clamp(x));
    return denormalise(std::clamp(place / length, 0.0, 1.0));
}

std::optional<KeyStep> take_key_step(tk::FrameInput& input, double fine_share) {
    struct Row {
        tk::Key key;
        KeyStep step;
        bool fine_with_shift;
    };
    // The order here is the priority. The table is the outer loop, so an Up press is taken before
    // a Home press that arrived earlier. One call takes one press and leaves the others in the
    // input.
    const std::array<Row, 8> rows{{
        {tk::Key::ArrowUp, {KeyStep::Kind::Offset, 0.01}, true},
        {tk::Key::ArrowRight, {KeyStep::Kind::Offset, 0.01}, true},
        {tk::Key::ArrowDown, {KeyStep::Kind::Offset, -0.01}, true},
        {tk::Key::ArrowLeft, {KeyStep::Kind::Offset, -0.01}, true},
        {tk::Key::PageUp, {KeyStep::Kind::Offset, 0.05}, false},
        {tk::Key::PageDown, {KeyStep::Kind::Offset, -0.05}, false},
        {tk::Key::Home, {KeyStep::Kind::ToMin, 0.0}, false},
        {tk::Key::End, {KeyStep::Kind::ToMax, 0.0}, false},
    }};
    for (const Row& row : rows) {
        std::optional<std::size_t> found;
        bool shift = false;
        input.for_each_unconsumed([&](std::size_t i, const tk::Event& e) {
            // Keeps the earliest matching press and passes over later ones. It is consumed after
            // the walk, not during it.
            if (found)
                return;
            const auto* k = std::get_if<tk::event::Key>(&e);
            if (k == nullptr || !k->pressed || k->key != row.key)
                return;
            // A press with one of these modifiers is not consumed, so it stays available to other
            // handlers.
            if (k->modifiers.alt || k->modifiers.ctrl || k->modifiers.command)
                return;
            found = i;
            shift = k->modifiers.shift;
        });
        if (!found)
            continue;
        input.consume(*found);
        KeyStep step = row.step;
        // Shift replaces the size of the step and keeps its direction: with a fine share of 0.002,
        // Left goes from -0.01 to -0.002. The page keys step the same with or without Shift.
        if (row.fine_with_shift && shift)
            step.share = step.share > 0.0 ? fine_share : -fine_share;
        return step;
    }
    return std::nullopt;
}

// [SECTION] The "Blend" slider

float slider_width(const SliderSpec& spec, float available) {
    // The minimum wins over the available space: with 50 points available and no value box the
    // slider is still 96 wide. Raising the upper limit to the minimum also keeps std::clamp's
    // bounds in order, which it requires.
    const float minimum = spec.value_box ? 76.0f : 96.0f;
    const float desired = spec.width.value_or(available);
    return std::clamp(desired, minimum, std::max(minimum, available));
}

float slider_height(const SliderSpec& spec) {
    // The taller form has room for a 15-point text line above the 18-point well.
    return spec.value_box || spec.ruler ? 28.0f : 38.0f;
}

std::string slider_value_text(const SliderSpec& spec, double value) {
    std::string text = format_number(kit::Language::En, spec.decimals, value);
    // The sign is decided on the formatted text as well as the value, so 0.004 at two decimals
    // reads "0.00" and not "+0.00".
    if (spec.signed_number && value > 0.0 && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '+');
    text += spec.unit;
    return text;
}

namespace {

// `start` is an absolute x in the interface, while `width` is a length, so a position t lies at
// start + t * width.
struct TrackGeometry {
    float start = 0.0f;
    float width = 0.0f;
};

TrackGeometry slider_track(const SliderSpec& spec, tk::Rect rect) {
    const float start = rect.min.x + 6.0f;
    // A value box takes 42 points from the right end: a 200-point slider has a track of 200 - 12 -
    // 42 = 146 points. The floor of 20 keeps later divisions by the width valid.
    const float end = rect.max.x - 6.0f - (spec.value_box ? 42.0f : 0.0f);
    return {start, std::max(end - start, 20.0f)};
}

// The tick ruler graded from one colour to the other, the value's tick lit: 20 ticks with every
// 5th long, or 40 with every 10th long once the ruler is 190 points wide.
void paint_tick_ruler(const tk::Painter& painter, tk::Rect rect, TrackGeometry track,
                      tk::Color32 from, tk::Color32 to, float t) {
    const float y = rect.center().y;
    const bool wide = rect.width() >= 190.0f;
    const int ticks = wide ? 40 : 20;
    const int every = wide ? 10 : 5;
    for (int i = 0; i < ticks; ++i) {
        // Dividing by ticks - 1 puts the last tick exactly on the track's end. The same share
        // picks its colour, so the first tick has the `from` colour and the last the `to` colour.
        const float f = static_cast<float>(i) / static_cast<float>(ticks - 1);
        const float x = track.start + f * track.width;
        const bool major = i % every == 0;
        const tk::Color32 c = slider_times(kit::mix_rgb(from, to, f), major ? 0.85f : 0.45f);
        const float h = major ? 7.0f : 4.0f;
        painter.line_segment({x, y - h}, {x, y + h}, tk::Stroke{major ? 1.4f : 1.0f, c});
    }
    const float x = track.start + std::clamp(t, 0.0f, 1.0f) * track.width;
    const tk::Color32 lit = kit::mix_rgb(from, to, t);
    // Drawn after the ticks so that it covers whichever one it lands on.
    painter.rect_filled(tk::Rect{{x - 2.5f, y - 10.0f}, {x + 2.5f, y + 10.0f}},
                        tk::CornerRadii::same(2.0f), lit);
}

// Paints from back to front, so the order of the steps matters. Without a range the value and the
// reference mark both sit at the middle of the track.
void paint_plain_slider(tk::Ui& ui, const SliderSpec& spec, const tk::Response& r,
                        TrackGeometry track, double value, const std::optional<ValueRange>& range) {
    const kit::ThemePalette p = kit::ui_theme(ui);
    const tk::Painter painter = ui.painter();
    const tk::Rect rect = r.rect;
    const float x0 = rect.min.x;
    const float x1 = rect.max.x;
    const float y0 = rect.min.y;
    const float y1 = rect.max.y;

    // 1-2. The value text at the right, the label cut to what is left.
    const std::string text = slider_value_text(spec, value);
    const tk::FontId value_font = ui.fonts().font_of({}, 10.8f);
    const float text_w = kit::text_width(ui.ctx(), text, value_font);
    paint_aligned_text(ui, tk::Rect{{x0, y0}, {x1, y0 + 15.0f}}, TextAlign{2, 1}, text, 10.8f,
                       r.dragged ? p.accent_text : p.text);
    // The value text is measured first and has priority: at 200 points wide with a 40-point value
    // the label gets 152. It is never given less than 16.
    const float label_w = std::max(rect.width() - text_w - 8.0f, 16.0f);
    paint_aligned_text(ui, tk::Rect{{x0, y0}, {x0 + label_w, y0 + 15.0f}}, TextAlign{0, 1},
                       spec.label, 11.4f, p.muted);

    // 3. The track's well.
    const float c = y1 - 10.5f;
    const tk::Color32 well = p.dark ? kit::mix_rgb(p.background, p.surface, 0.22f)
                                    : kit::mix_rgb(p.background, p.border, 0.28f);
    const tk::Rect well_rect{{x0, c - 9.0f}, {x1, c + 9.0f}};
    painter.rect_filled(well_rect, tk::CornerRadii::same(4.0f), well);
    painter.rect_stroke(well_rect, tk::CornerRadii::same(4.0f),
                        tk::Stroke{1.0f, slider_times(p.border, p.dark ? 0.72f : 0.8f)},
                        tk::StrokeKind::Inside);

    // 4. Ticks from both edges of the well.
    for (int i = 0; i <= 8; ++i) {
        const float x = track.start + static_cast<float>(i) / 8.0f * track.width;
        // Nine ticks at every eighth of the track; the start, the middle and the end are the long
        // ones.
        const bool major = i % 4 == 0;
        const float len = major ? 3.5f : 2.2f;
        const tk::Stroke s{
            major ? 1.1f : 0.9f,
            slider_times(p.muted, major ? (p.dark ? 0.62f : 0.68f) : (p.dark ? 0.34f : 0.42f))};
        painter.line_segment({x, c - 9.0f + 1.5f}, {x, c - 9.0f + 1.5f + len}, s);
        painter.line_segment({x, c + 9.0f - 1.5f}, {x, c + 9.0f - 1.5f - len}, s);
    }

    // 5. The reference mark.
    if (spec.reference) {
        const float t = range ? range->normalise(*spec.reference) : 0.5f;
        const float x = track.start + track.width * t;
        const tk::Stroke s{1.2f, slider_times(p.text, p.dark ? 0.48f : 0.45f)};
        painter.line_segment({x, c - 9.0f + 1.2f}, {x, c - 9.0f + 5.5f}, s);
        painter.line_segment({x, c + 9.0f - 5.5f}, {x, c + 9.0f - 1.2f}, s);
    }

    // 6. The groove.
    const tk::Rect groove{{track.start, c - 2.2f}, {track.start + track.width, c + 2.2f}};
    painter.rect_filled(groove, tk::CornerRadii::same(2.0f),
                        p.dark ? tk::Color32{4, 6, 10, 215} : kit::mix_rgb(p.border, p.text, 0.2f));

    // 7. The fill, from the zero point (signed) or from the start.
    const float v = track.start + track.width * (range ? range->normalise(value) : 0.5f);
    const tk::Color32 fill = slider_times(p.accent, r.hovered || r.dragged ? 1.0f : 0.85f);
    // The origin is where 0 falls in the range: 0.5 for -12..12, 0.25 for -6..18. When 0 lies
    // outside the range it is limited to the nearer end, so 1..5 fills from the start.
    if (spec.signed_number) {
        float o = 0.5f;
        if (range && range->span != 0.0)
            o = static_cast<float>(std::clamp((0.0 - range->min) / range->span, 0.0, 1.0));
        const float ox = track.start + track.width * o;
        // Within three quarters of a point of the origin nothing is filled, so a value of zero
        // leaves no sliver.
        if (std::abs(v - ox) > 0.75f)
            painter.rect_filled(tk::Rect{{std::min(v, ox), c - 1.7f}, {std::max(v, ox), c + 1.7f}},
                                tk::CornerRadii::same(2.0f), fill);
    } else if (v > track.start + 1.2f) {
        painter.rect_filled(tk::Rect{{track.start + 0.5f, c - 1.7f}, {v, c + 1.7f}},
                            tk::CornerRadii::same(2.0f), fill);
    }

    // 8-9. The thumb and the focus ring.
    if (track.width >= 18.0f)
        kit::paint_slider_thumb(
            painter, p, tk::Rect{{track.start, c - 9.0f}, {track.start + track.width, c + 9.0f}}, r,
            c, v);
    if (studio::keyboard_focused(ui.ctx(), r))
        painter.rect_stroke(rect.expand(1.5f), tk::CornerRadii::same(6.0f),
                            tk::Stroke{1.5f, p.accent}, tk::StrokeKind::Inside);
}

}  // namespace

// Marks the response as changed only in a frame that writes a new value. The slider edits nothing
// when it has no valid range, is disabled or has a null value pointer, but it is still laid out
// and painted.
tk::Response signed_value_slider(const SliderSpec& spec, tk::Ui& ui) {
    const std::optional<ValueRange> range = ValueRange::make(spec.minimum, spec.maximum);
    const float available = ui.available_size().x;
    const tk::Rect rect = ui.allocate({slider_width(spec, available), slider_height(spec)});
    const tk::Id id = ui.id().with(spec.id_salt);
    // Without a valid range the slider only senses hover, so it can't be clicked or dragged.
    const tk::Sense sense = range ? static_cast<tk::Sense>(7u) : tk::Sense::Hover;
    tk::Response r = ui.interact(
        id, rect, sense, tk::KeyFilter{.horizontal = true, .vertical = true, .activation = false});
    const TrackGeometry track = slider_track(spec, rect);
    const float stored = spec.value != nullptr ? *spec.value : 0.0f;

    if (range && ui.enabled() && spec.value != nullptr) {
        if (r.clicked_by_pointer || r.drag_started)
            ui.focus().request_focus(id);
        std::optional<float> edited;
        const tk::InputState& in = ui.ctx().input_state();
        const float px = in.pointer.x;
        // Judged by where the drag began, not where the pointer is now, so a drag begun on the
        // value box stays relative even when it crosses the track.
        const bool on_box = spec.value_box && r.drag_origin.x > track.start + track.width + 6.0f;
        // Tested before the drag branches so that a double click is never also read as a move.
        // Without a finite reference it leaves the value alone.
        if (r.double_clicked) {
            if (spec.reference && std::isfinite(*spec.reference))
                edited = static_cast<float>(range->clamp(*spec.reference));
        } else if (r.dragged && !r.drag_started) {
            if (on_box) {
                // A relative drag at a fixed rate, whatever the slider's width: 500 points cover
                // the whole span, so 50 points move the value by a tenth of it.
                edited = range->offset(stored, r.drag_delta.x / 500.0);
            } else if (in.modifiers.shift) {
                // With Shift the drag is relative and fine: the full track length moves the value
                // by 15 % of the span, so 20 points on a 200-point track move it by 1.5 %.
                edited = range->offset(stored, r.drag_delta.x / track.width * 0.15);
            } else {
                edited = range->at_place(stored, px - track.start, track.width);
            }
        } else if (r.drag_started && !on_box) {
            // The press puts the value under the pointer; its release (the click) leaves it, so
            // the release of a double click keeps the reference.
            edited = range->at_place(stored, px - track.start, track.width);
        }
        // Read again because the click handling above may have just asked for the focus.
        r.has_focus = ui.focus().has_focus(id);
        if (r.has_focus) {
            if (const auto step = take_key_step(ui.input(), 0.002)) {
                // A key step builds on a pointer edit made in the same frame, so neither is lost.
                const double base = edited.value_or(stored);
                switch (step->kind) {
                    case KeyStep::Kind::ToMin:
                        edited = range->min_f;
                        break;
                    case KeyStep::Kind::ToMax:
                        edited = range->max_f;
                        break;
                    case KeyStep::Kind::Offset:
                        // With a span of 0 there is no step, and any pointer edit from this frame
                        // stays as it was.
                        if (const auto moved = range->offset(base, step->share))
                            edited = moved;
                        break;
                }
            }
        }
        // Writing an equal value would report a change that didn't happen. The sign bits are
        // compared too because 0.0 and -0.0 count as equal. A stored NaN differs from everything,
        // so the first edit replaces it.
        if (edited && std::isfinite(*edited) &&
            (*edited != stored || std::signbit(*edited) != std::signbit(stored))) {
            *spec.value = *edited;
            r.mark_changed();
        }
    } else if (!range) {
        // A slider that loses its valid range while focused gives the focus up, since it no longer
        // handles keys.
        ui.focus().surrender_focus(id);
        r.has_focus = false;
    }

    // Read again after the edit. A stored infinity or NaN is shown as a value within the range but
    // isn't written back.
    const float now = spec.value != nullptr ? *spec.value : 0.0f;
    const double shown =
        std::isfinite(now) ? static_cast<double>(now) : (range ? range->clamp(now) : 0.0);
    (void)a11y_signed_slider_info(ui, r, range.has_value(), spec.label, shown);

    // Only the painting is skipped when the slider is scrolled out of view; input and the
    // accessibility information above have already been handled.
    if (!ui.clip().intersect(rect).is_positive())
        return r;
    if (spec.ruler) {
        paint_tick_ruler(ui.painter(), rect, track, spec.ruler_from, spec.ruler_to,
                         range ? range->normalise(shown) : 0.0f);
    } else {
        paint_plain_slider(ui, spec, r, track, shown, range);
        if (spec.value_box)
            kit::hover_tooltip(ui, r, spec.label);
    }
    return r;
}

// [SECTION] The parameter row's slider painter

SliderTrack value_slider_track(tk::Rect row) {
    SliderTrack t;
    t.start = row.min.x + 6.0f;
    // A row from 0 to 200 has its track from 6 to 152. Unlike slider_track there is no minimum
    // width, so callers must check `has_track` before using the ends.
    t.end = row.max.x - 6.0f - 42.0f;
    t.has_track = t.end >= t.start;
    return t;
}

void paint_value_slider(tk::Ui& ui, tk::Rect row, const tk::Response& response,
                        const SliderLook& look, std::string_view value_text) {
    const kit::ThemePalette p = kit::ui_theme(ui);
    // The clip keeps the handle's glow and any long value text inside the row.
    const tk::Painter painter = ui.painter().with_clip(row);
    const bool active =
        response.hovered || response.dragged || studio::keyboard_focused(ui.ctx(), response);
    const SliderTrack track = value_slider_track(row);
    const float y = row.center().y;
    const float a = track.start;
    const float b = track.end;

    if (track.has_track) {
        painter.line_segment({a, y}, {b, y}, tk::Stroke{3.0f, slider_times(p.muted, 0.28f)});
        const float t = std::clamp(look.value, 0.0f, 1.0f);
        // This form of the blend gives exactly `a` at 0 and exactly `b` at 1. With ends 6 and 152,
        // position 0.25 gives 42.5.
        const float v = a * (1.0f - t) + b * t;
        // From the centre the line may run either way, so a value below 0.5 fills to the left.
        const float s = look.from_centre ? (a + b) * 0.5f : a;
        painter.line_segment({s, y}, {v, y}, tk::Stroke{3.0f, look.fill_colour});
        if (look.marker) {
            // Used as given, without the clamp the value gets, so the caller must keep it in 0..1.
            const float m = *look.marker;
            const float x = a * (1.0f - m) + b * m;
            painter.line_segment({x, y - 5.0f}, {x, y + 5.0f}, tk::Stroke{1.0f, p.muted});
        }
        const float h = active ? 9.0f : 7.5f;
        const tk::Rect handle{{v - 3.0f, y - h}, {v + 3.0f, y + h}};
        // Glow, background edge, then handle: each is smaller than the last and painted over it,
        // so the edge separates the handle from the line beneath.
        if (active)
            painter.rect_filled(handle.expand(3.0f), tk::CornerRadii::same(3.0f),
                                slider_times(look.fill_colour, 0.22f));
        painter.rect_filled(handle.expand(1.0f), tk::CornerRadii::same(2.0f), p.background);
        painter.rect_filled(handle, tk::CornerRadii::same(2.0f),
                            active ? look.fill_colour : p.text);
    }

    const tk::FontId font = ui.fonts().font_of(tk::kMonospaceFamily, 11.0f);
    // Painted last and aligned to the row's right edge, so text wider than the 48 points kept free
    // runs over the track.
    const tk::Galley galley = kit::layout_line(ui.ctx(), value_text, font);
    kit::paint_galley_at(painter, galley, {row.max.x - galley.size.x, y - galley.size.y * 0.5f},
                         active ? p.accent_text : p.text);
}

}  // namespace dizirev::app
