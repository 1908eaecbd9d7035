// Index:
//   [SECTION] Widths
//   [SECTION] Keyboard
//   [SECTION] Control
//   [SECTION] Segment face
#include "kit/widgets/segmented.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "kit/controls/access.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// The result both measures the labels and paints them, so the natural widths match the text that
// is drawn.
float segment_font_pt(ButtonSize size, bool comfortable) {
    return by_size_class(size, comfortable, {.small = 12.0f, .medium = 12.5f, .large = 12.5f});
}

bool flat_control_style(tk::Context& ctx) {
    return (load_control_style(ctx) & 1u) != 0;
}

// The track's inner margin on each side.
constexpr float kTrackInset = 2.0f;

}  // namespace

// [SECTION] Widths

std::vector<float> segment_widths(std::span<const float> natural, float inner_width,
                                  bool flat_style) {
    const std::size_t n = natural.size();
    // The divisor is at least 1, so an empty list does not divide by zero; it simply yields an
    // empty result.
    const float share = inner_width / static_cast<float>(std::max<std::size_t>(n, 1));
    const float natural_sum = std::accumulate(natural.begin(), natural.end(), 0.0f);
    const bool fits_equal =
        std::all_of(natural.begin(), natural.end(), [share](float w) { return w <= share; });
    // A sum of zero must leave here, before the division below. With natural widths 40, 60 and 50
    // in 180 points, the flat style gives 60 each, since none exceeds the share; the other style
    // gives 48, 72 and 60.
    if (natural_sum <= 0.0f || (flat_style && fits_equal))
        return std::vector<float>(n, share);
    std::vector<float> widths(n);
    for (std::size_t k = 0; k < n; ++k)
        widths[k] = natural[k] / natural_sum * inner_width;
    return widths;
}

// Works against the equal share `total / n`: widths above it count as excess, widths below it as
// deficit, and comparing the two sums decides whether the wide ones can keep their size.
void fit_widths_to_total(std::span<float> widths, float total, float minimum) {
    const std::size_t n = widths.size();
    if (n == 0)
        return;
    if (!std::isfinite(total) || total <= 0.0f) {
        std::fill(widths.begin(), widths.end(), 0.0f);
        return;
    }
    const float share = total / static_cast<float>(n);
    // NaN is replaced first because a clamp cannot order it. Limiting the minimum to the share
    // ensures that n minimums never need more than `total`.
    const float m = std::clamp(std::isnan(minimum) ? 0.0f : minimum, 0.0f, share);
    // An infinite width also becomes the minimum, not the widest entry; otherwise the sums below
    // would not be finite.
    for (float& w : widths)
        w = std::isfinite(w) ? std::max(w, m) : m;

    double excess = 0.0;
    double deficit = 0.0;
    for (const float w : widths) {
        if (w > share)
            excess += w - share;
        else if (w < share)
            deficit += share - w;
    }
    // With no width above the share, equal shares hold everything. Leaving here also protects the
    // divisions below: from now on the excess is above zero and some width lies above the minimum.
    if (share <= m || excess == 0.0) {
        std::fill(widths.begin(), widths.end(), share);
        return;
    }
    if (excess <= deficit) {
        // The wide ones stay; the narrow ones give up what the wide ones take beyond a share.
        const double ratio = excess / deficit;
        // Narrow widths grow here, as the ratio is at most 1. For 80, 30 and 40 in 180 the share
        // is 60, excess 20, deficit 50 and ratio 0.4, giving 80, 48 and 52.
        for (float& w : widths)
            if (w < share)
                w = static_cast<float>(share - (share - w) * ratio);
        return;
    }
    // Too wide even with every narrow one at a full share: scale everything above the minimum.
    double above = 0.0;
    for (const float w : widths)
        above += w - m;
    // What remains after n minimums, divided by what the widths ask for above them. For 200, 70
    // and 30 in 180 with minimum 20, k is 120 / 240 = 0.5, giving 110, 45 and 25. The clamp
    // absorbs rounding.
    const double k = std::clamp((total - static_cast<double>(n) * m) / above, 0.0, 1.0);
    for (float& w : widths)
        w = static_cast<float>(m + (w - m) * k);
}

float segment_label_width(tk::FontRegistry& fonts, std::string_view text, float size_pt) {
    return fonts.text_width(text, tk::FontId{.size_pt = size_pt});
}

// [SECTION] Keyboard

tk::Id segments_id(tk::Id control_id) {
    // `focus_segment` expects this id, not the control's own, because the segment ids are derived
    // from it.
    return control_id.with("segments");
}

// `index` counts all segments, disabled ones included, unlike the positions that
// `segment_key_step` works with.
tk::Id segment_id(tk::Id segments, std::size_t index) {
    return segments.with("seg").with(static_cast<std::uint64_t>(index));
}

std::optional<std::size_t> segment_key_step(tk::FrameInput& input, std::size_t position,
                                            std::size_t enabled_count) {
    if (enabled_count == 0)
        return std::nullopt;
    const std::size_t n = enabled_count;
    if (input.consume_key({}, tk::Key::ArrowRight, true))
        return (position + 1) % n;
    // Adding n - 1 instead of subtracting 1 keeps the unsigned value from wrapping below zero:
    // position 0 of 3 becomes 2.
    if (input.consume_key({}, tk::Key::ArrowLeft, true))
        return (position + n - 1) % n;
    if (input.consume_key({}, tk::Key::Home, true))
        return 0;
    if (input.consume_key({}, tk::Key::End, true))
        return n - 1;
    return std::nullopt;
}

void focus_segment(tk::Context& ctx, tk::Id segments, std::size_t index) {
    ctx.focus().request_focus(segment_id(segments, index), true);
    ctx.request_repaint();
}

// [SECTION] Control

tk::Response show_segmented_control(tk::Ui& ui, const SegmentedControl& options,
                                    std::size_t& selection, std::span<const Segment> segments) {
    const ThemePalette palette = ui_theme(ui);
    const float font_pt = segment_font_pt(options.size, palette.comfortable);
    const float height = control_height(options.size, palette.comfortable);
    const bool flat = flat_control_style(ui.ctx());
    const bool square = square_controls(ui);
    const tk::Id control_id = ui.id(options.id_source);
    const tk::Id seg_ids = segments_id(control_id);

    // Layout: natural widths, then the control's width within the space left.
    std::vector<float> natural;
    natural.reserve(segments.size());
    // The padding is 22 points, plus 16 with an icon. Both exceed what `paint_segment` sets aside
    // around the text, so a label is not cut at its natural width. The 4 added to the total are
    // the track's two margins.
    for (const Segment& s : segments)
        natural.push_back(segment_label_width(ui.fonts(), s.label, font_pt) +
                          (static_cast<int>(s.icon) < kIconCount ? 38.0f : 22.0f));
    const float natural_total = std::accumulate(natural.begin(), natural.end(), 0.0f) + 4.0f;
    const float available = ui.available_size().x;
    float width = options.width.value_or(natural_total);
    // NaN is caught before `std::min`, whose result would depend on argument order. The floor of 4
    // on the next line keeps the inner width from going negative once both margins are taken off.
    width = std::isnan(width) ? available : std::min(width, available);
    width = std::max(width, 4.0f);

    const tk::Rect rect = ui.allocate({width, height});
    // Visibility gates only the painting. Focus, keys, clicks and accessibility reports still run
    // for a control that is out of view.
    const bool visible = ui.add_item(control_id, rect);
    // The track senses hover only, after the segments: the toolkit gives the pointer to the first
    // item that claims it, and the segments lie on the track.
    tk::Response all;

    if (visible) {
        const tk::Painter p = ui.painter();
        const tk::CornerRadii radii =
            tk::CornerRadii::same(square                              ? 0.0f
                                  : options.size == ButtonSize::Large ? 6.0f
                                                                      : 5.0f);
        if (!flat) {
            p.rect_filled(
                rect, radii,
                blend_color(palette.background, palette.surface, palette.dark ? 0.3f : 0.45f));
            p.rect_stroke(
                rect, radii,
                {1.0f, blend_color(palette.border, palette.muted, palette.dark ? 0.16f : 0.12f)},
                tk::StrokeKind::Inside);
        } else {
            p.rect_filled(rect, radii,
                          palette.dark ? palette.background
                                       : blend_color(palette.surface, palette.text, 0.055f));
        }
    }

    // Keyboard, before the segments are drawn, so they show the step at once.
    std::vector<std::size_t> enabled;
    // In a disabled ui the list stays empty, so no focused segment is found below and no key is
    // consumed.
    if (ui.enabled())
        for (std::size_t k = 0; k < segments.size(); ++k)
            if (segments[k].enabled)
                enabled.push_back(k);
    // Keys are consumed only while an enabled segment of this control has the focus, which leaves
    // them to other controls otherwise. The step starts at the focused segment, not the selected
    // one, so it also works when `selection` is out of range.
    if (const auto focused = ui.focus().focused()) {
        const auto at = std::find_if(enabled.begin(), enabled.end(), [&](std::size_t k) {
            return segment_id(seg_ids, k) == *focused;
        });
        if (at != enabled.end()) {
            const auto position = static_cast<std::size_t>(at - enabled.begin());
            if (const auto step = segment_key_step(ui.input(), position, enabled.size())) {
                // Translates the position among enabled segments back to a segment index. With
                // segments 0, 2 and 3 enabled and focus on 2, Right goes from position 1 to 2,
                // which is segment 3.
                const std::size_t chosen = enabled[*step];
                focus_segment(ui.ctx(), seg_ids, chosen);
                if (chosen != selection)
                    all.mark_changed();
                selection = chosen;
            }
        }
    }

    const float inner = width - 2.0f * kTrackInset;
    const std::vector<float> widths = segment_widths(natural, inner, flat);
    float x = rect.min.x + kTrackInset;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        const tk::Id id = segment_id(seg_ids, k);
        // Segments touch without gaps, so the track shows only in the margin around the row.
        const tk::Rect seg{{x, rect.min.y + kTrackInset},
                           {x + widths[k], rect.max.y - kTrackInset}};
        x += widths[k];

        tk::Response r;
        if (s.enabled) {
            r = ui.interact(id, seg, tk::Sense::ClickFocusable, tk::KeyFilter{.horizontal = true});
        } else {
            // A disabled segment interacts under its usual id through a child ui that is switched
            // off, which leaves `ui` itself enabled for the segments that follow.
            tk::Ui disabled = ui.child(seg, ui.layout());
            disabled.set_enabled(false);
            r = disabled.interact(id, seg, tk::Sense::ClickFocusable);
        }
        if (r.clicked()) {
            // By default a pointer click drops the focus. Otherwise the segment takes it unless
            // its focus is already visible, and the focus is requested as shown only when the
            // click came from the keyboard.
            if (!options.keep_focus_on_click && r.clicked_by_pointer)
                ui.focus().surrender_focus(id);
            else if (!focus_visible(ui, r))
                ui.focus().request_focus(id, r.clicked_by_keyboard);
            // The response was made before the focus changed, so the flag is read again for the
            // painting and the merge below.
            r.has_focus = ui.focus().has_focus(id);
            // Clicking the segment that is already selected does not mark the control changed.
            if (k != selection) {
                selection = k;
                all.mark_changed();
            }
            swallow_activation_keys(ui, r);
        }
        // Reported and painted after the click is handled, so a segment clicked in this frame
        // already appears as selected.
        report_widget_info(ui, r, [&] {
            return segment_access_info(ui.enabled() && s.enabled, s.label, k == selection);
        });
        if (visible)
            paint_segment(ui, palette,
                          SegmentFace{.track = rect,
                                      .rect = seg,
                                      .radius = square ? 0.0f : 4.0f,
                                      .label_size_pt = font_pt,
                                      .label = s.label,
                                      .icon = s.icon,
                                      .selected = k == selection},
                          r);

        // Merges the flags callers may test on the whole control. `changed` is not among them: it
        // is set directly on `all` where the selection moves.
        all.hovered = all.hovered || r.hovered;
        all.is_pointer_button_down_on =
            all.is_pointer_button_down_on || r.is_pointer_button_down_on;
        all.clicked_by_pointer = all.clicked_by_pointer || r.clicked_by_pointer;
        all.clicked_by_keyboard = all.clicked_by_keyboard || r.clicked_by_keyboard;
        all.has_focus = all.has_focus || r.has_focus;
        all.gained_focus = all.gained_focus || r.gained_focus;
        all.lost_focus = all.lost_focus || r.lost_focus;
    }
    const tk::Response track = ui.interact(control_id, rect, tk::Sense::Hover);
    all.id = track.id;
    all.rect = track.rect;
    all.enabled = track.enabled;
    all.hovered = all.hovered || track.hovered;
    return all;
}

// [SECTION] Segment face

float segment_icon_size(float segment_height) {
    // The control insets its segments by 2 points above and below, so the larger icon appears once
    // the control is taller than 25 points.
    return segment_height > 21.0f ? 15.0f : 13.5f;
}

void paint_segment(tk::Ui& ui, const ThemePalette& palette, const SegmentFace& face,
                   const tk::Response& response) {
    // Runs for unselected segments too, so the highlight fades out of the old segment while it
    // fades into the new one.
    const float t = eased_transition(ui, response.id.with("selection"), face.selected ? 1.0f : 0.0f,
                                     0.16f, palette.reduced_motion);
    // The extra dimming applies only to a disabled segment inside an enabled ui; when the whole ui
    // is disabled, nothing is dimmed here.
    const bool dimmed = !response.enabled && ui.enabled();
    const float opacity = dimmed ? 0.45f : 1.0f;
    const tk::Painter p = ui.painter().with_clip(face.rect).with_opacity(opacity);
    const tk::CornerRadii radii = tk::CornerRadii::same(face.radius);

    Color32 label_color;
    if (!flat_control_style(ui.ctx())) {
        if (t > 0.0f) {
            const float shown = std::min(t, 1.0f);
            // Made from the ui's painter again because `p` is clipped to the segment and would cut
            // the shadow off at its edge. The opacity therefore has to be applied once more.
            const tk::Painter shadow_p =
                ui.painter().with_clip(face.track).with_opacity(opacity * shown);
            shadow_p.shadow(
                face.rect, radii,
                tk::Shadow{
                    .offset = {0.0f, 1.0f},
                    .blur = palette.dark ? 4.0f : 3.0f,
                    .spread = 0.0f,
                    .color = Color32{0, 0, 0, palette.dark ? std::uint8_t{64} : std::uint8_t{13}}});
            const tk::Painter lit = p.with_opacity(shown);
            lit.rect_filled(
                face.rect, radii,
                palette.dark ? blend_color(palette.raised, palette.subtle, 0.65f) : palette.raised);
            // Four equal bytes are white premultiplied by its alpha, about 7 % in dark palettes
            // and 31 % in light ones.
            const std::uint8_t sheen = palette.dark ? 18 : 80;
            paint_top_highlight(lit, face.rect, radii, Color32{sheen, sheen, sheen, sheen});
        }
        // Follows `selected` and not `t`, so the label changes colour at once while the highlight
        // is still fading.
        label_color = face.selected || !response.enabled ? palette.text : palette.muted;
    } else {
        const Color32 highlight = palette.dark
                                      ? blend_color(palette.accent_tint, palette.accent_text, 0.13f)
                                      : palette.raised;
        // Drawn before the highlight, so on a hovered segment that has just lost the selection the
        // fading highlight lies over the hover fill.
        if (response.enabled && response.hovered && !face.selected)
            p.rect_filled(face.rect, radii, palette.subtle);
        if (t > 0.0f)
            p.rect_filled(face.rect, radii, highlight.gamma_multiply(t));
        label_color = face.selected                           ? palette.accent_text
                      : response.enabled && !response.hovered ? palette.muted
                                                              : palette.text;
    }

    // Label and icon, centred together; the text is cut to keep both 8 points inside.
    const bool has_icon = static_cast<int>(face.icon) < kIconCount;
    const float icon = segment_icon_size(face.rect.height());
    const float slot = has_icon ? icon + 6.0f : 0.0f;
    // With an icon in a segment 100 wide and 26 high, the slot is 21 and the text gets at most 71.
    // Icon and text then fill 92 points, and centring leaves 4 on each side. Very narrow segments
    // get a limit of zero, not a negative one.
    const float max_text = std::max(face.rect.width() - slot - 8.0f, 0.0f);
    const ElidedText text =
        elide_to_width(ui.ctx(), face.label, tk::FontId{.size_pt = face.label_size_pt}, max_text);
    const float content = slot + text.galley.size.x;
    const float left = face.rect.center().x - content * 0.5f;
    const float cy = face.rect.center().y;
    if (has_icon)
        paint_icon(face.icon, p, tk::Rect::from_min_size({left, cy - icon * 0.5f}, {icon, icon}),
                   label_color);
    paint_galley_at(p, text.galley, {left + slot, cy - text.galley.size.y * 0.5f}, label_color);

    // Painted last so that the fills do not cover it, and stroked inside the rectangle because the
    // clip would remove anything beyond the segment's edge.
    if (focus_visible(ui, response))
        p.rect_stroke(face.rect, radii, {1.5f, focus_ring_color(palette, ButtonVariant::Neutral)},
                      tk::StrokeKind::Inside);
}

}  // namespace dizirev::kit
