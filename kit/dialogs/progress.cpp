// Index:
// [SECTION] Colours
// [SECTION] Progress bar
// [SECTION] Readout
// [SECTION] Step list
// [SECTION] Dialog
#include "kit/dialogs/progress.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

tk::FontId progress_font(float size_pt, tk::FontFamily family = tk::FontFamily::Proportional,
                         tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = family, .weight = weight, .size_pt = size_pt};
}

// The sRGB decoding curve for a channel from 0 to 1: a straight line near black and a power curve
// above it. A stored 0.5 is only about 0.21 in linear light.
float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The same hue at f times its opacity, scaled in linear light.
Color32 fade_linear(Color32 c, float f) {
    // std::clamp lets NaN through, so a factor that is not finite is turned into 0 first, which
    // gives a fully transparent colour. With the factor inside 0 to 1, the alpha below cannot
    // leave its byte.
    f = std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, 1.0f);
    const auto channel = [&](std::uint8_t v) {
        // Decode, scale, encode. At f = 0.5 a channel of 255 becomes 188, not 128, while the alpha
        // of 255 does become 128.
        const float out = linear_to_srgb(srgb_to_linear(static_cast<float>(v) / 255.0f) * f);
        return static_cast<std::uint8_t>(std::clamp(std::lround(out * 255.0f), 0L, 255L));
    };
    return Color32{channel(c.r), channel(c.g), channel(c.b),
                   static_cast<std::uint8_t>(std::lround(static_cast<float>(c.a) * f))};
}

// Colours are held premultiplied, so white at opacity a has a in all four channels.
Color32 white_alpha(std::uint8_t a) {
    return Color32{a, a, a, a};
}

// Replaces the opacity instead of scaling it. The channels of `c` are taken as not yet multiplied,
// so `c` should be an opaque colour.
Color32 rgb_alpha(Color32 c, std::uint8_t a) {
    return Color32::from_rgba_unmultiplied(c.r, c.g, c.b, a);
}

// NaN and both infinities become 0, so a bad ratio such as 0 / 0 shows an empty bar rather than
// reaching the geometry.
float sanitised_fraction(float f) {
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

// [SECTION] Progress bar

ProgressBar progress_bar_new(std::string_view id_text, float fraction) {
    ProgressBar bar;
    bar.id = tk::Id::of(id_text);
    // Cleaned here for bars made this way; the drawing code cleans the value again, since the
    // field can be set directly.
    bar.fraction = sanitised_fraction(fraction);
    return bar;
}

// The caller's own text wins, even for a busy bar or with the percentage switched off. Without it,
// a busy bar has no text, because its fraction is not shown.
std::optional<std::string> progress_bar_value_text(const ProgressBar& bar, Language language) {
    if (bar.value_text)
        return std::string(*bar.value_text);
    if (bar.busy || !bar.show_percent)
        return std::nullopt;
    return format_percent(language, progress_percent(bar.fraction));
}

// Appends a horizontal gradient to the mesh: two vertices for each stop, top and bottom, and two
// triangles between neighbouring stops, with the colours blended across them. Stops must come in
// rising position, or the strips fold over each other. Three stops add 6 vertices and 12 indices.
void paint_stop_gradient(tk::shape::Mesh& mesh, tk::Rect rect,
                         std::span<const GradientStopAt> stops) {
    mesh.vertices.reserve(mesh.vertices.size() + 2 * stops.size());
    mesh.indices.reserve(mesh.indices.size() + 6 * stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const float x = rect.min.x + std::clamp(stops[i].position, 0.0f, 1.0f) * rect.width();
        // Indices count from what the mesh already holds, so several gradients can share one mesh.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        // base: (x, top), base + 1: (x, bottom)
        mesh.vertices.push_back({{x, rect.min.y}, {}, stops[i].color});
        mesh.vertices.push_back({{x, rect.max.y}, {}, stops[i].color});
        // The first stop has no strip on its left. For later stops, base - 2 and base - 1 are the
        // top and bottom vertices of the stop before.
        if (i > 0)
            mesh.indices.insert(mesh.indices.end(),
                                {base - 2, base - 1, base, base - 1, base + 1, base});
    }
}

void paint_progress_track(const ProgressBar& bar, tk::Ui& ui, tk::Rect rect, tk::Id region,
                          const ThemePalette& palette, Color32 fill) {
    // Written as a negated test so that a NaN size is refused too. The width is also a divisor
    // further down.
    if (!(rect.width() > 0.0f && rect.height() > 0.0f))
        return;
    const tk::Painter p = ui.painter().with_clip(rect);
    const Color32 track = blend_color(palette.surface, palette.border, 0.72f);
    p.rect_filled(rect, {}, track);
    const float target = bar.busy ? 0.0f : sanitised_fraction(bar.fraction);
    const tk::Id last_id = region.with("last-target");
    const float* last = ui.memory().get<float>(last_id);
    // On the first frame there is no earlier target, so the current one stands in and does not
    // count as a step back.
    const float previous = last != nullptr ? *last : target;
    ui.memory().insert<float>(last_id, target);
    // The fill eases only while it grows. A lower target, as when new work starts, jumps back at
    // once, and a finished bar is full at once instead of lagging behind.
    const bool instant =
        target < previous || target >= 1.0f || bar.busy || !ui.enabled() || palette.reduced_motion;
    const float t = context_transition(ui.ctx(), region.with("fill"), target, 0.2f,
                                       Easing::EaseOutCubic, false, instant);
    const Color32 end = blend_color(fill, palette.dark ? palette.on_accent : palette.text, 0.3f);
    tk::shape::Mesh mesh;
    if (!bar.busy) {
        // The eased value is held at or below the target, so the bar does not show more progress
        // than was reported.
        const float shown = std::clamp(t, 0.0f, target);
        if (shown > 0.0f) {
            const float w = rect.width();
            // The last stretch of the fill blends to the end colour: 10 points, or 35% of the fill
            // if that is shorter. In a 200-point bar, 0.5 puts the middle stop at 0.45, which is
            // 10 points before the end; 0.1 puts it at 0.065, which is 7 points.
            const GradientStopAt stops[] = {{0.0f, blend_color(fill, track, 0.24f)},
                                            {std::max(0.65f * shown, shown - 10.0f / w), fill},
                                            {shown, end}};
            paint_stop_gradient(mesh, rect, stops);
        }
    } else {
        const bool running = ui.enabled() && !palette.reduced_motion;
        const float phase =
            cycle_phase(ui.ctx(), region.with("busy"), palette.reduced_motion, running, 1.9f);
        // The cosine carries s from 0 to 1 and back over one cycle, so the band swings both ways
        // without a jump. When it may not move, 0.5 rests it in the middle.
        const float s =
            running ? 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase) : 0.5f;
        // Here w is half the band's width, as a share of the bar: 0.1 at either end of the swing
        // and 0.19 in the middle. The centre c runs from w to 1 - w, so the band covers 0 to 0.2
        // at s = 0 and 0.31 to 0.69 at s = 0.5 and stays within the bar. Its outer stops have the
        // track colour, which hides its edges.
        const float w = 0.1f + 0.09f * (1.0f - std::fabs(2.0f * s - 1.0f));
        const float c = w + (1.0f - 2.0f * w) * s;
        const GradientStopAt stops[] = {
            {c - w, track}, {c - 0.4f * w, fill}, {c, end}, {c + 0.4f * w, fill}, {c + w, track}};
        paint_stop_gradient(mesh, rect, stops);
    }
    if (!mesh.vertices.empty())
        p.mesh(std::move(mesh));
}

tk::Response show_progress_bar(const ProgressBar& bar, tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    // Joined with the surrounding id, so bars with the same id text in different parents keep
    // their own animation state.
    const tk::Id region = ui.id().with(bar.id.value());
    const Color32 fill = bar.tone == Tone::Neutral ? palette.muted : tone_color(palette, bar.tone);
    const std::optional<std::string> right =
        progress_bar_value_text(bar, active_language(ui.ctx()));
    tk::Response response;
    const tk::Rect used = ui.vertical([&](tk::Ui& body) {
        body.set_spacing({body.spacing().x, 5.0f});
        const float width = body.available_size().x;
        if (bar.label || right) {
            const tk::Rect row = body.allocate({width, 16.0f});
            float right_w = 0.0f;
            // The value is laid out before the label, because the label gets only the room left
            // over. In a row 200 wide, a value 30 wide leaves 162 after the 8-point gap, and the
            // label is shortened to that.
            if (right) {
                const tk::Galley g = layout_line(body.ctx(), *right,
                                                 progress_font(11.5f, tk::FontFamily::Monospace));
                right_w = g.size.x;
                paint_galley_at(body.painter(), g,
                                {row.max.x - g.size.x, row.center().y - g.size.y * 0.5f},
                                palette.muted);
            }
            const float room = row.width() - right_w - (right ? 8.0f : 0.0f);
            // Under 12 points there is no useful room for a shortened label, so it is left out and
            // the value stands alone.
            if (bar.label && room >= 12.0f) {
                const ElidedText l =
                    elide_to_width(body.ctx(), *bar.label, progress_font(12.0f), room);
                paint_galley_at(body.painter(), l.galley,
                                {row.min.x, row.center().y - l.galley.size.y * 0.5f}, palette.text);
            }
        }
        const tk::Rect track = body.allocate({width, std::max(bar.height, 0.0f)});
        const tk::Id track_id = region.with("track");
        // Visibility decides only about painting. The hover response and the accessibility node
        // are made either way, so a bar scrolled out of view is still described.
        const bool visible = body.add_item(track_id, track);
        response = body.interact(track_id, track, tk::Sense::Hover);
        tk::A11yNode node;
        node.id = track_id;
        node.role = tk::Role::ProgressIndicator;
        node.label = std::string(bar.accessible_label.value_or(bar.label.value_or("")));
        // A busy bar reports an empty value, because a number would claim progress that is not
        // known.
        node.value = bar.busy ? std::string{} : std::to_string(progress_percent(bar.fraction));
        node.rect = track;
        body.a11y().node(std::move(node));
        if (visible)
            paint_progress_track(bar, body, track, region, palette, fill);
    });
    // The response came from the track alone; its rectangle is widened to take in the label row as
    // well.
    response.rect = used;
    return response;
}

// [SECTION] Readout

void progress_readout(tk::Ui& ui, const ProgressRequest& request, const DialogTexts& texts,
                      bool narrow_header) {
    const ThemePalette palette = ui_theme(ui);
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    const float a = ui.available_size().x;
    std::optional<float> shown;
    // Without a fraction `shown` stays empty, which drops the percentage and selects the moving
    // band further down. With one, the number, the bar and the accessibility value all use the
    // same smoothed fraction and so agree.
    if (request.fraction) {
        const float f = sanitised_fraction(*request.fraction);
        shown =
            std::clamp(smooth_value(motion, request.id.with("pct").value(), f, 10.0f), 0.0f, 1.0f);
    }
    // The header gives up 32 points when the corner button needs them. With 480 available that
    // leaves 448; a percentage column of 58 then leaves 330 for the title, after 46 for the icon
    // and 14 for the gap.
    const float w1 = std::max(std::max(a, 220.0f) - (narrow_header ? 32.0f : 0.0f), 180.0f);
    std::optional<std::string> percent;
    float d = 0.0f;
    const tk::FontId percent_font =
        progress_font(22.0f, tk::FontFamily::Monospace, tk::FontWeight::SemiBold);
    if (shown) {
        percent = format_percent(active_language(ui.ctx()), progress_percent(*shown));
        // The minimum of 58 keeps the title's width steady while the number is short, so gaining a
        // digit need not wrap the title anew.
        d = std::max(text_width(ui.ctx(), *percent, percent_font) + 14.0f, 58.0f);
    }
    const float tw = std::max(w1 - 46.0f - 14.0f - d, 96.0f);
    const bool has_detail = request.detail && !is_blank(*request.detail);
    // Header row.
    const tk::Rect header_rect = tk::Rect::from_min_size(ui.cursor(), {w1, 46.0f});
    tk::Ui header = ui.child(header_rect, tk::Layout{tk::Direction::LeftToRight, false, 46.0f});
    header.set_spacing({12.0f, header.spacing().y});
    icon_tile(header, palette, request.icon, Tone::Accent, true, 46.0f, pulse_phase(motion, 1.4f));
    header.vertical([&](tk::Ui& col) {
        col.set_min_width(tw);
        col.set_max_width(tw);
        col.set_spacing({col.spacing().x, 2.0f});
        // A title with no detail line under it starts lower, nearer the middle of the 46-point
        // icon.
        col.space(has_detail ? 3.0f : 11.0f);
        col.label_wrapped(
            request.title,
            progress_font(15.5f, tk::FontFamily::Proportional, tk::FontWeight::SemiBold),
            palette.text);
        if (has_detail)
            col.label_wrapped(*request.detail, progress_font(12.0f), palette.muted);
    });
    if (percent)
        header.right_to_left(
            [&](tk::Ui& end) { end.label(*percent, percent_font, palette.accent_text); }, 46.0f);
    // The header was laid out in a child over this rectangle. The parent takes the same rectangle
    // here, so that the status text starts below it; the footer row does likewise.
    ui.allocate_rect(header_rect);
    // The parent's own item spacing is subtracted, so the whole gap comes to 14 points rather than
    // 14 plus the spacing.
    ui.space(14.0f - ui.spacing().y);
    ui.label_wrapped(is_blank(request.status) ? texts[DialogText::Working] : request.status,
                     progress_font(12.5f), palette.text);
    ui.space(10.0f - ui.spacing().y);
    // Bar.
    // On whole points: the fill, highlight and sheen edges then fall on pixel edges, where both
    // renderers agree.
    const tk::Rect slot = ui.allocate({std::max(a, 120.0f), 7.0f});
    const tk::Rect bar{{std::round(slot.min.x), std::round(slot.min.y)},
                       {std::round(slot.max.x), std::round(slot.min.y) + 7.0f}};
    const float bw = bar.width();
    const tk::Painter p = ui.painter();
    const tk::CornerRadii r4 = tk::CornerRadii::same(4.0f);
    p.rect_filled(bar, r4,
                  palette.dark ? blend_color(palette.background, Color32{0, 0, 0, 255}, 0.34f)
                               : blend_color(palette.border, palette.surface, 0.56f));
    p.rect_stroke(bar, r4, {1.0f, fade_linear(palette.border, 0.85f)}, tk::StrokeKind::Inside);
    if (shown) {
        // Next to nothing draws no fill. From there on the fill is at least 8 points wide, so
        // started work is visible: 1% of a 400-point bar would be 4 points and is drawn as 8. The
        // slot's 120-point minimum keeps the upper bound above 8, as std::clamp requires.
        if (*shown > 0.001f) {
            const float fw = std::clamp(*shown * bw, 8.0f, bw);
            const tk::Rect fill{bar.min, {bar.min.x + fw, bar.max.y}};
            p.rect_filled(fill, r4, palette.accent);
            // The highlight is inset by 3 points at both ends to stay clear of the rounded
            // corners, which leaves too little to draw at the minimum width.
            if (fw > 8.0f)
                p.line_segment({bar.min.x + 3.0f, bar.min.y + 1.0f},
                               {bar.min.x + fw - 3.0f, bar.min.y + 1.0f},
                               {1.0f, white_alpha(palette.dark ? 58 : 92)});
            if (fw > 22.0f && !palette.reduced_motion) {
                const float phase = pulse_phase(motion, 2.0f);
                const float i = std::clamp(0.28f * fw, 24.0f, 68.0f);
                // x is the centre of the sheen. It runs from one i before the fill to one i past
                // it, and the widest strip reaches only half of i to each side, so the sheen is
                // outside the clip when the cycle restarts. A 200-point fill has i = 56 and x from
                // -56 to 256, measured from the bar's left edge.
                const float x = (2.0f * i + fw) * phase + (bar.min.x - i);
                const tk::Painter clipped = p.with_clip(fill);
                // Three strips around the same centre, each narrower and more opaque than the
                // last, add up to a soft-edged glow.
                const float halves[] = {0.5f, 0.28f, 0.12f};
                const std::uint8_t alphas[] = {18, 34, 54};
                for (int k = 0; k < 3; ++k)
                    clipped.rect_filled(
                        {{x - halves[k] * i, bar.min.y}, {x + halves[k] * i, bar.max.y}}, {},
                        white_alpha(alphas[k]));
            }
        }
    } else {
        const float band = std::clamp(0.3f * bw, 44.0f, 128.0f);
        const tk::Painter clipped = p.with_clip(bar);
        // With reduced motion a still, fainter band in the middle stands for work of unknown
        // length.
        if (palette.reduced_motion) {
            const float x0 = bar.center().x - band * 0.5f;
            clipped.rect_filled({{x0, bar.min.y}, {x0 + band, bar.max.y}}, r4,
                                rgb_alpha(palette.accent, 145));
        } else {
            const float phase = pulse_phase(motion, 1.55f);
            // The half cosine moves the band one way, slow at both ends, from fully left of the
            // bar to fully right of it. It is clipped away at both extremes, so its return to the
            // start is not seen.
            const float x0 =
                (bw + band) * (0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * phase)) +
                (bar.min.x - band);
            clipped.rect_filled({{x0, bar.min.y}, {x0 + band, bar.max.y}}, r4, palette.accent);
            clipped.line_segment({x0 + 4.0f, bar.min.y + 1.0f},
                                 {x0 + band - 4.0f, bar.min.y + 1.0f},
                                 {1.0f, white_alpha(palette.dark ? 64 : 96)});
        }
    }
    tk::A11yNode node;
    node.id = request.id.with("bar");
    node.role = tk::Role::ProgressIndicator;
    node.label = std::string(request.title);
    node.value = shown ? std::to_string(progress_percent(*shown)) : std::string{};
    node.rect = bar;
    ui.a11y().node(std::move(node));
    ui.space(10.0f - ui.spacing().y);
    // Footer row.
    const tk::Rect footer_rect = tk::Rect::from_min_size(ui.cursor(), {std::max(a, 180.0f), 20.0f});
    tk::Ui footer = ui.child(footer_rect, tk::Layout{tk::Direction::LeftToRight, false, 20.0f});
    footer.set_spacing({6.0f, footer.spacing().y});
    footer.label(texts[DialogText::Elapsed], progress_font(11.5f), palette.muted);
    // Monospaced digits keep the time from shifting as it counts.
    footer.label(format_seconds_short(request.elapsed_seconds),
                 progress_font(11.5f, tk::FontFamily::Monospace), palette.text);
    if (request.footer_note && !is_blank(*request.footer_note))
        footer.right_to_left(
            [&](tk::Ui& end) {
                end.label(*request.footer_note, progress_font(11.5f, tk::FontFamily::Monospace),
                          palette.muted);
            },
            20.0f);
    ui.allocate_rect(footer_rect);
}

// [SECTION] Step list

float step_row_height(tk::Ui& ui, std::string_view label, float wrap_width) {
    // The height depends on the label and the width but not on the step's state, so a step that
    // becomes active or finishes does not move the rows below it. A label 32 points high gives 44;
    // a low single line gives the minimum of 30.
    const tk::Galley g = ui.fonts().layout(label, progress_font(12.2f), wrap_width);
    return std::max(g.size.y + 12.0f, 30.0f);
}

void progress_step_list(tk::Ui& ui, const ProgressRequest& request) {
    const std::vector<ProgressStep>& steps = request.steps;
    if (steps.empty())
        return;
    const ThemePalette palette = ui_theme(ui);
    ui.space(12.0f);
    hairline_divider(ui, palette);
    ui.space(12.0f);
    const float fw = std::max(ui.available_size().x, 200.0f);
    const float tw = std::max(fw - 36.0f - 10.0f, 80.0f);
    std::vector<float> heights;
    heights.reserve(steps.size());
    float total = 0.0f;
    for (const ProgressStep& s : steps) {
        // Measured 6 points narrower than the column the label is drawn in, which leaves some
        // slack for the wider semi-bold letters of active and failed steps.
        heights.push_back(step_row_height(ui, s.label, std::max(tw - 6.0f, 60.0f)));
        total += heights.back();
    }
    // There is one gap fewer than there are steps. The early return for an empty list matters
    // here, as size() - 1 would wrap around at zero. Three rows of 30 need 98 points.
    total += 4.0f * static_cast<float>(steps.size() - 1);
    // The whole list is taken at once; everything below is placed by its own rectangle inside it.
    const tk::Rect list = ui.allocate({fw, total});
    const bool any_active = std::any_of(steps.begin(), steps.end(), [](const ProgressStep& s) {
        return s.state == StepState::Active;
    });
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    const float phase = any_active ? pulse_phase(motion, 1.8f) : 0.5f;
    // Goes from 0 to 1 and back in each cycle. The halo grows from 10.1 to 12.9 points while its
    // strength falls to 0.35, so it seems to spread and fade.
    const float a = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase);
    const float halo_radius = 10.1f + 2.8f * a;
    const float halo_fade = 1.0f - 0.65f * a;
    std::vector<tk::Rect> rows;
    rows.reserve(steps.size());
    float y = list.min.y;
    for (float h : heights) {
        rows.push_back({{list.min.x, y}, {list.min.x + fw, y + h}});
        y += h + 4.0f;
    }
    const tk::Painter p = ui.painter();
    const auto centre = [&](std::size_t i) {
        return tk::Vec2{rows[i].min.x + 16.0f, rows[i].center().y};
    };
    // Row backgrounds come first, then the connecting lines, then markers and labels, because
    // later shapes cover earlier ones.
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].state == StepState::Active)
            p.rect_filled(rows[i], tk::CornerRadii::same(7.0f),
                          palette.dark ? blend_color(palette.surface, palette.subtle, 0.45f)
                                       : palette.surface);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        // The line starts and ends 9.5 points from the centres, one point clear of the 8.5-point
        // circles. Two rows of 30 have centres 34 apart, which leaves a line of 15.
        const tk::Vec2 from = centre(i) + tk::Vec2{0.0f, 9.5f};
        const tk::Vec2 to = centre(i + 1) - tk::Vec2{0.0f, 9.5f};
        if (to.y <= from.y)
            continue;
        // A line takes its colour from the step above it, so the finished part of the path reads
        // as one coloured run down to the current step.
        const Color32 c = steps[i].state == StepState::Done ? fade_linear(palette.success, 0.55f)
                          : steps[i].state == StepState::Failed ? fade_linear(palette.danger, 0.45f)
                                                                : palette.border;
        p.line_segment(from, to, {1.2f, c});
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const tk::Vec2 c = centre(i);
        const bool dark = palette.dark;
        switch (steps[i].state) {
            case StepState::Pending: {
                p.circle_filled(c, 8.5f, palette.background);
                p.circle_stroke(c, 8.5f, {1.0f, palette.border});
                const tk::Galley g = layout_line(ui.ctx(), std::to_string(i + 1),
                                                 progress_font(9.5f, tk::FontFamily::Monospace));
                paint_galley_at(p, g, c - g.size * 0.5f, palette.muted);
                break;
            }
            case StepState::Active:
                // The halo is the only moving part of a marker. With reduced motion the filled dot
                // and the ring still tell an active step from the others.
                if (!palette.reduced_motion) {
                    const float base = dark ? 105.0f : 80.0f;
                    p.circle_stroke(
                        c, halo_radius,
                        {1.2f, rgb_alpha(palette.accent_text,
                                         static_cast<std::uint8_t>(std::clamp(
                                             std::lround(base * halo_fade), 0L, 255L)))});
                }
                p.circle_filled(c, 8.5f,
                                blend_color(palette.surface, palette.accent, dark ? 0.26f : 0.16f));
                p.circle_stroke(c, 8.5f, {1.2f, palette.accent_text});
                p.circle_filled(c, 3.4f, palette.accent_text);
                break;
            case StepState::Done:
                p.circle_filled(
                    c, 8.5f, blend_color(palette.surface, palette.success, dark ? 0.22f : 0.15f));
                p.circle_stroke(c, 8.5f, {1.0f, fade_linear(palette.success, 0.65f)});
                paint_icon(Icon{131}, p,
                           tk::Rect::from_min_size(c - tk::Vec2{5.0f, 5.0f}, {10, 10}),
                           palette.success);
                break;
            case StepState::Failed: {
                p.circle_filled(c, 8.5f,
                                blend_color(palette.surface, palette.danger, dark ? 0.24f : 0.14f));
                p.circle_stroke(c, 8.5f, {1.1f, palette.danger});
                const tk::Galley g =
                    layout_line(ui.ctx(), "!", progress_font(11.0f, tk::FontFamily::Monospace));
                paint_galley_at(p, g, c - g.size * 0.5f, palette.danger);
                break;
            }
        }
        // Active and failed steps are the ones to notice, so they alone get the larger, heavier
        // type.
        const bool strong =
            steps[i].state == StepState::Active || steps[i].state == StepState::Failed;
        const Color32 color =
            steps[i].state == StepState::Pending  ? fade_linear(palette.muted, 0.86f)
            : steps[i].state == StepState::Active ? palette.text
            : steps[i].state == StepState::Done   ? blend_color(palette.text, palette.muted, 0.42f)
                                                  : palette.danger;
        // Labels start 36 points in. The markers are centred at 16 and the widest halo reaches
        // 12.9 further, to 28.9, so the two do not touch.
        const tk::Rect area{{rows[i].min.x + 36.0f, rows[i].min.y},
                            {rows[i].min.x + 36.0f + tw, rows[i].max.y}};
        tk::Ui label = ui.child(area, tk::Layout{tk::Direction::LeftToRight, false, area.height()});
        label.set_max_width(tw);
        label.label_wrapped(
            steps[i].label,
            progress_font(strong ? 12.2f : 12.0f, tk::FontFamily::Proportional,
                          strong ? tk::FontWeight::SemiBold : tk::FontWeight::Regular),
            color);
    }
}

// [SECTION] Dialog

bool progress_dialog(const ProgressRequest& request, tk::Ui& ui) {
    const DialogTexts& texts = dialog_texts(ui.ctx());
    const ThemePalette palette = ui_theme(ui);
    // Once a cancel is under way it cannot be asked for again: this one flag governs the corner
    // button, Escape, the footer button and the final answer.
    const bool can_cancel = request.cancellable && !request.cancelling;
    const std::string_view cancel = request.cancel_label.value_or(texts[DialogText::Cancel]);
    const SheetSpec spec{.mark = SheetMark::plain(Tone::Accent, can_cancel),
                         .id = request.id,
                         .close_label = cancel,
                         .width = dialog_sheet_width(request.width),
                         .dismiss_on_click_outside = false,
                         .dismiss_on_escape = can_cancel,
                         .skip_entrance = true};
    bool pressed = false;
    // The footer is also needed while cancelling, even for a request not marked cancellable,
    // because it then shows the message and the spinner.
    const bool with_footer = request.cancellable || request.cancelling;
    const SheetFooter footer = [&](tk::Ui& f) {
        f.set_min_width(f.available_size().x);
        const float w = std::max(f.available_size().x, 120.0f);
        const tk::Rect region = tk::Rect::from_min_size(f.cursor(), {w, 28.0f});
        // The row fills from the right, so the item added first, the message or the button, sits
        // at the right edge and the spinner lands to its left.
        tk::Ui row = f.child(region, tk::Layout{tk::Direction::RightToLeft, false, 28.0f});
        row.set_spacing({8.0f, row.spacing().y});
        if (request.cancelling) {
            row.label(texts[DialogText::Cancelling], progress_font(12.0f), palette.muted);
            spinner(row, 14.0f, palette.accent_text);
        } else if (request.cancellable && text_button(row, {.text = cancel,
                                                            .size = ButtonSize::Medium,
                                                            .variant = ButtonVariant::Quiet,
                                                            .leading_icon = Icon{76}})
                                              .clicked()) {
            // Set while present_sheet runs the footer, and read only after it has returned.
            pressed = true;
        }
        f.allocate_rect(region);
    };
    const auto outcome = present_sheet(
        spec, ui,
        [&](tk::Ui& b) {
            sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                // The header leaves room for the corner close button while it is shown.
                progress_readout(body, request, texts, can_cancel);
                progress_step_list(body, request);
                return 0;
            });
        },
        with_footer ? &footer : nullptr);
    // Dismissing the sheet and pressing the button give the same answer, and both are ignored
    // unless cancelling is allowed at this moment.
    const bool answer = can_cancel && (outcome.dismissed || pressed);
    // The answer passes through the memory kept under this id, in the same way as the notices
    // dialog's close. The dialog only reports the wish to cancel; what it shows next depends on
    // the request the caller passes in.
    return carry_decision(ui.ctx(), request.id.with("qv-prog-cancel"), false, answer);
}

}  // namespace dizirev::kit
