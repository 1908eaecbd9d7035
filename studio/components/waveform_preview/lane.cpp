/*
 * Draws a waveform strip with regions, a playhead and a hover line, and turns pointer and key
 * input on it into seek requests. waveform_lane claims the space, passes an inset rectangle to
 * paint_waveform and lays the playhead over the result; paint_waveform gets its pixel columns from
 * lane_columns and gathers them in one mesh. A pointer seek comes back as a fraction of the inner
 * width, a key seek from keyboard_seek as a new value in the caller's units. Both only report the
 * position; the playhead drawn is the one passed in. keyboard_seek works on the response of an
 * item already laid out.
 */
#include "studio/components/waveform_preview/lane.hpp"

#include <charconv>
#include <cmath>

#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"

namespace dizirev::studio {

namespace {

// The nearest integer, halves away from zero, for a value known to be finite and in range.
long nearest_long(double v) {
    return std::lround(v);
}

}  // namespace

Rect lane_inner_rect(Rect a) {
    // Each side gives up at most 24 percent, so at least 52 percent remains and a tiny rectangle
    // cannot turn inside out. A lane of 200 by 40 is inset by 2 and 4, leaving 196 by 32.
    const float dx = std::min(0.24f * a.width(), 2.0f);
    const float dy = std::min(0.24f * a.height(), 4.0f);
    return {{a.min.x + dx, a.min.y + dy}, {a.max.x - dx, a.max.y - dy}};
}

std::optional<LaneColumns> lane_columns(const PlotRect& rect, float ppp) {
    // Written as a negated comparison, like the other range checks here, so that NaN is refused
    // too.
    if (!rect.ordered() || !std::isfinite(ppp) || !(ppp > 0.0f))
        return std::nullopt;
    // Beyond this a coordinate in pixels no longer names a column a display could have.
    constexpr double kLimit = 1e12;
    const double l = static_cast<double>(rect.left) * ppp;
    const double r = static_cast<double>(rect.right) * ppp;
    if (std::abs(l) > kLimit || std::abs(r) > kLimit)
        return std::nullopt;
    LaneColumns c;
    // Both edges are rounded to whole device pixels and the span is their difference. At 1.5
    // pixels per point, edges 10.3 and 110.3 become 15 and 165, a span of 150.
    c.px0 = nearest_long(l);
    c.span = std::max(nearest_long(r) - c.px0, 1L);
    // The cap bounds the mesh size. A span of 10000 pixels gets 8192 columns, each one or two
    // pixels wide.
    c.count = static_cast<std::size_t>(std::min(c.span, 8192L));
    return c;
}

void paint_waveform(const WaveformStyle& style, const tk::Painter& painter, const PlotRect& rect,
                    std::span<const float> peaks, std::span<const float> rms, float ppp) {
    const std::size_t n = peaks.size();
    if (n == 0 || !rect.ordered())
        return;
    const Rect clip = painter.clip_rect();
    // Skips all the work when the rectangle lies wholly outside the clip, as for a lane scrolled
    // out of view.
    if (!(rect.right > clip.min.x && rect.left < clip.max.x && rect.bottom > clip.min.y &&
          rect.top < clip.max.y))
        return;
    const double start = style.window_start;
    const double length = style.window_end - style.window_start;
    if (!(start >= 0.0) || !std::isfinite(length) || !(length > 0.0))
        return;
    const auto cols = lane_columns(rect, ppp);
    if (!cols)
        return;
    const std::size_t L = cols->count;
    const float h = rect.height();
    const bool tall = h >= 52.0f;
    const std::size_t rows = tall ? 7 : 5;
    // Upper bounds: two vertices per row and six indices per strip between rows, for every column.
    // Silent columns add none.
    MeshBuilder mesh(L * rows * 2, L * (rows - 1) * 6);
    // Peaks per column, which may be a fraction. With 1000 peaks, a window from 0 to 0.5 and 100
    // columns it is 5, so column 3 reads peaks 15 to 19.
    const double v = length * static_cast<double>(n) / static_cast<double>(L);
    const double G = static_cast<double>(cols->span);
    const float cy = (rect.top + rect.bottom) / 2.0f;
    const float playhead = std::isfinite(style.playhead) ? ink::clamp01(style.playhead) : 0.0f;
    float prev_peak = 0.0f;
    const auto index_at = [&](double x) {
        // Negative and NaN positions become 0, and the cap keeps the conversion to an integer
        // within range.
        return x > 0.0 ? static_cast<std::size_t>(std::min(x, 1e18)) : std::size_t{0};
    };
    for (std::size_t w = 0; w < L; ++w) {
        const std::size_t A = index_at(start * static_cast<double>(n) + static_cast<double>(w) * v);
        const std::size_t B =
            index_at(start * static_cast<double>(n) + static_cast<double>(w + 1) * v);
        // A window reaching past the last peak leaves the columns beyond it empty.
        if (A >= n)
            break;
        // Every column reads at least one peak, even when columns outnumber peaks. With 10 peaks
        // on 100 columns, column 25 has A and B both 2 and reads peak 2.
        const std::size_t end = std::max(std::min(n, B), A + 1);
        float pk = 0.0f;
        double energy = 0.0;
        for (std::size_t i = A; i < end; ++i) {
            const float a = std::abs(peaks[i]);
            if (std::isfinite(a))
                pk = std::max(pk, a);
            // Where rms is shorter than peaks, the peak's own magnitude stands in for the level.
            // Values that are not finite add nothing, but still count in the mean below.
            const float d = i < rms.size() ? rms[i] : a;
            if (std::isfinite(d)) {
                const double c = ink::clamp01(d);
                energy += c * c;
            }
        }
        pk = std::min(pk, 1.0f);
        const float lvl = static_cast<float>(std::sqrt(energy / static_cast<double>(end - A)));
        // A silent column draws nothing, and resetting prev_peak makes the next sound count as a
        // full rise.
        if (pk < 0.0001f) {
            prev_peak = 0.0f;
            continue;
        }
        const float r = std::min(pk, lvl);
        // The column's centre decides its side. With the playhead at 0.5 and 100 columns, column
        // 49 has its centre at 49.5 and is played, column 50 at 50.5 is unplayed.
        const LaneColours& set = static_cast<float>(w) + 0.5f > playhead * static_cast<float>(L)
                                     ? style.unplayed
                                     : style.played;
        const float crest = ink::clamp01(1.0f - r / pk);
        const float rise = std::max(2.0f * (pk - prev_peak), 0.0f);
        // The outer edge moves towards the flare colour for spiky columns and for sudden rises. A
        // peak of 0.8 with level 0.2 has a crest of 0.75, which gives 0.285 after an equal peak;
        // coming from a peak of 0.5 the rise adds 0.6, making 0.885.
        const float m = ink::clamp01((crest - 0.6f) * 1.9f + rise);
        const Color32 peak_c = ink::blend(set.edge, set.flare, m);
        const Color32 band_c = ink::blend(set.shoulder, set.core, tall ? 0.26f : 0.5f);
        // The right edge of one column and the left edge of the next come from the same rounded
        // expression, so neighbours meet without gap or overlap. Dividing by ppp turns pixels back
        // into points.
        const float xl =
            static_cast<float>((static_cast<double>(nearest_long(static_cast<double>(w) * G /
                                                                 static_cast<double>(L))) +
                                static_cast<double>(cols->px0)) /
                               ppp);
        const float xr =
            static_cast<float>((static_cast<double>(nearest_long(static_cast<double>(w + 1) * G /
                                                                 static_cast<double>(L))) +
                                static_cast<double>(cols->px0)) /
                               ppp);
        // The square root lifts quiet passages: in a lane 40 high a peak of 0.25 reaches 10 from
        // the centre instead of 5.
        const float P = std::sqrt(pk) * h / 2.0f;
        const float R = std::sqrt(r) * h / 2.0f * 0.88f;
        std::pair<float, Color32> row[7];
        std::size_t k = 0;
        row[k++] = {cy - P, peak_c};
        // A tall lane gets an extra row one point outside the level band. The limits at P keep the
        // rows in order from top to bottom, so the strips between them do not fold over.
        if (tall)
            row[k++] = {cy - std::min(P, R + 1.0f), set.shoulder};
        row[k++] = {cy - std::min(P, R), band_c};
        row[k++] = {cy, set.core};
        row[k++] = {cy + std::min(P, R), band_c};
        if (tall)
            row[k++] = {cy + std::min(P, R + 1.0f), set.shoulder};
        row[k++] = {cy + P, peak_c};
        std::uint32_t first = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint32_t a = mesh.vertex({xl, row[j].first}, row[j].second);
            mesh.vertex({xr, row[j].first}, row[j].second);
            if (j == 0)
                first = a;
        }
        // Vertices were added in left and right pairs, so row j starts at first + 2 * j and two
        // triangles join it to the row below.
        for (std::size_t j = 0; j + 1 < k; ++j) {
            const auto a = static_cast<std::uint32_t>(first + 2 * j);
            mesh.triangle(a, a + 1, a + 2);
            mesh.triangle(a + 2, a + 1, a + 3);
        }
        prev_peak = pk;
    }
    mesh.paint(painter);
}

LaneResponse waveform_lane(const WaveformLane& lane, tk::Ui& ui, float width, float height) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    // A size that is not finite becomes 1, so the allocated rectangle is always finite and not
    // empty.
    const float w = std::isfinite(width) ? std::max(width, 1.0f) : 1.0f;
    const float h = std::isfinite(height) ? std::max(height, 1.0f) : 1.0f;
    const Rect rect = ui.allocate({w, h});
    const tk::Id id = ui.id(lane.salt);
    ui.add_item(id, rect);
    LaneResponse out;
    // Clicks, drags and focus; the focused lane keeps the horizontal arrows for its steps.
    constexpr auto kLaneSense =
        static_cast<tk::Sense>(static_cast<unsigned>(tk::Sense::ClickAndDrag) |
                               static_cast<unsigned>(tk::Sense::Focusable));
    out.response = lane.interactive
                       ? ui.interact(id, rect, kLaneSense, tk::KeyFilter{.horizontal = true})
                       : ui.interact(id, rect, tk::Sense::Hover);
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Slider;
    node.label = lane.label;
    {
        char buf[32];
        // The accessible value is the playhead as given, not clamped, except that a value that is
        // not finite reads as 0.
        const float v = std::isfinite(lane.playhead) ? lane.playhead : 0.0f;
        const auto done = std::to_chars(buf, buf + sizeof buf, v);
        node.value.assign(buf, done.ptr);
    }
    node.rect = rect;
    node.enabled = ui.enabled() && lane.interactive;
    node.focused = out.response.has_focus;
    ui.a11y().node(node);

    const Rect inner = lane_inner_rect(rect);
    out.inner = inner;
    const tk::Painter p = ui.painter().with_clip(rect);
    const float cy = (inner.min.y + inner.max.y) / 2.0f;
    // Drawn before the waveform, so it shows through where silent columns leave the mesh empty.
    p.line_segment({inner.min.x, cy}, {inner.max.x, cy}, {1.0f, palette.border});
    const float iw = inner.max.x - inner.min.x;
    for (const LaneRegion& g : lane.regions) {
        // Empty, reversed and non-finite regions are skipped. The rest are clamped to the lane, so
        // one from -0.2 to 0.3 is drawn from 0 to 0.3.
        if (!std::isfinite(g.start) || !std::isfinite(g.end) || !(g.end > g.start))
            continue;
        const float xs = inner.min.x + ink::clamp01(g.start) * iw;
        const float xe = inner.min.x + ink::clamp01(g.end) * iw;
        tk::Stroke stroke{1.0f, ink::times(g.colour, 0.75f)};
        if (g.emphasised) {
            p.rect_filled({{xs, inner.min.y}, {xe, inner.max.y}}, {}, ink::times(g.colour, 0.15f));
            stroke = {2.0f, g.colour};
        }
        p.line_segment({xs, inner.max.y + 2.0f}, {xe, inner.max.y + 2.0f}, stroke);
        p.line_segment({xs, inner.max.y - 1.0f}, {xs, inner.max.y + 2.0f}, stroke);
        p.line_segment({xe, inner.max.y - 1.0f}, {xe, inner.max.y + 2.0f}, stroke);
    }
    WaveformStyle style;
    if (lane.colours) {
        style.played = lane.colours->first;
        style.unplayed = lane.colours->second;
    } else {
        style.played = LaneColours::from(palette.accent);
        style.unplayed = LaneColours::from(ink::times(palette.muted, palette.dark ? 0.84f : 0.73f));
    }
    // The same clamped value goes to the mesh and to the marker below, so the change of colours
    // lies under the line.
    const float playhead = std::isfinite(lane.playhead) ? ink::clamp01(lane.playhead) : 0.0f;
    style.playhead = playhead;
    paint_waveform(style, p, PlotRect::of(inner), lane.peaks, lane.rms,
                   ui.ctx().viewport().pixels_per_point());
    const float x = inner.min.x + playhead * iw;
    // A wide faint line goes first as a halo, then the thin solid one over it and a small cap at
    // the top.
    p.line_segment({x, rect.min.y}, {x, rect.max.y}, {4.0f, ink::times(palette.text, 0.12f)});
    p.line_segment({x, rect.min.y}, {x, rect.max.y}, {1.25f, palette.text});
    p.rect_filled({{x - 2.5f, rect.min.y}, {x + 2.5f, rect.min.y + 2.0f}}, {}, palette.text);

    if (lane.interactive) {
        const tk::InputState& in = ui.ctx().input_state();
        if (out.response.hovered && in.pointer_present) {
            const float hx = std::clamp(in.pointer.x, inner.min.x, inner.max.x);
            p.line_segment({hx, inner.min.y}, {hx, inner.max.y},
                           {1.0f, ink::times(palette.text, 0.65f)});
        }
        // The press, the drag and the click all seek. The fraction is clamped, so dragging past an
        // end holds at 0 or 1; with the inner area from 2 to 198, a pointer at 100 gives 0.5.
        if ((out.response.clicked_by_pointer || out.response.dragged ||
             out.response.drag_started) &&
            in.pointer_present && in.pointer.is_finite() && iw > 0.0f) {
            out.seek = true;
            out.fraction = ink::clamp01((in.pointer.x - inner.min.x) / iw);
        }
        if (out.response.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    }
    return out;
}

std::pair<bool, std::uint64_t> keyboard_seek(const tk::Response& response, tk::Ui& ui,
                                             std::uint64_t value, std::uint64_t maximum) {
    if (!response.enabled || !ui.enabled())
        return {false, value};
    // Using the pointer also takes the focus, so the arrow keys work straight after a click.
    if (response.clicked_by_pointer || response.dragged || response.drag_started)
        ui.focus().request_focus(response.id);
    const bool window_focused = ui.ctx().input_state().window_focused;
    if (!window_focused || !ui.focus().has_focus(response.id))
        return {false, value};
    const kit::ThemePalette palette = kit::ui_theme(ui);
    const tk::Painter p = ui.painter();
    // The tint and frame appear only once the item has the focus in a focused window, as the
    // returns above come first.
    p.rect_filled(response.rect, {}, Color32{9, 9, 9, 9});
    p.rect_stroke(response.rect, {}, {1.0f, palette.accent_text}, tk::StrokeKind::Inside);
    bool changed = false;
    tk::FrameInput& input = ui.input();
    const auto& events = input.events();
    // Several presses in one frame add up, since each starts from the value the one before it
    // left.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (input.is_consumed(i))
            continue;
        const auto* k = std::get_if<tk::event::Key>(&events[i]);
        if (k == nullptr || !k->pressed)
            continue;
        const tk::Modifiers m = k->modifiers;
        // The step is 10 plain, 1000 with Shift alone and 1 with Alt alone. Other combinations
        // give no step, and their key stays unconsumed for other handlers.
        const bool none = !m.shift && !m.alt && !m.ctrl && !m.command;
        std::optional<std::uint64_t> step;
        if (none)
            step = 10;
        else if (m.shift && !m.alt && !m.ctrl && !m.command)
            step = 1000;
        else if (m.alt && !m.shift && !m.ctrl && !m.command)
            step = 1;
        bool handled = false;
        switch (k->key) {
            case tk::Key::ArrowLeft:
                if (step) {
                    // Stops at 0 instead of wrapping the unsigned value: 7 less 10 gives 0.
                    value = value > *step ? value - *step : 0;
                    handled = true;
                }
                break;
            case tk::Key::ArrowRight:
                if (step) {
                    // Compares the room left rather than the sum, which could overflow. With a
                    // maximum of 100, 95 plus 10 gives 100, and a value already above the maximum
                    // has no room and is brought down to it.
                    value = maximum - std::min(value, maximum) > *step ? value + *step : maximum;
                    handled = true;
                }
                break;
            case tk::Key::Home:
                if (none) {
                    value = 0;
                    handled = true;
                }
                break;
            case tk::Key::End:
                if (none) {
                    value = maximum;
                    handled = true;
                }
                break;
            default:
                break;
        }
        // A handled key reports a change even if the value was already at its limit, so Left at 0
        // returns true with 0.
        if (handled) {
            input.consume(i);
            changed = true;
        }
    }
    return {changed, value};
}

}  // namespace dizirev::studio
