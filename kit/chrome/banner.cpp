/*
 * Draws a toned notice box and the top band and dimming layer of a dialog, in immediate mode. For
 * the notice, show_banner picks fill, stroke and colours from the tone, opens a frame and runs
 * banner_body in it; the body measures itself with banner_metrics, chooses a layout and records
 * clicks in a BannerResult that show_banner returns. Layout is worked out afresh on each call from
 * the width available at that moment. The band and the dimming layer share only the theme and
 * window queries with the notice.
 */
#include "kit/chrome/banner.hpp"

#include <algorithm>
#include <cstdint>

#include "kit/chrome/modal_surface.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/auto_id.hpp"

namespace dizirev::kit {

namespace {

constexpr float kTitlePt = 13.0f;
constexpr float kSubtitlePt = 12.0f;
// Used only to measure the caption in banner_metrics; action_button does not pass this size to the
// button.
constexpr float kActionCaptionPt = 12.0f;

// Without a style the corners count as rounded; the null test has to come first because the second
// operand dereferences the style.
bool square_form(const tk::Ui& ui) {
    return ui.style() != nullptr && ui.style()->square_corners();
}

// The title and subtitle, wrapping at the scope's width.
void banner_texts(tk::Ui& ui, const Banner& banner, const BannerColors& colors, float gap) {
    ui.label_wrapped(banner.title, font_with_size(ui, kTitlePt), colors.title_color);
    if (!banner.subtitle.empty()) {
        ui.space(gap);
        ui.label_wrapped(banner.subtitle, tk::FontId{.size_pt = kSubtitlePt},
                         colors.subtitle_color);
    }
}

// Dereferences the optional action, so callers must have checked that the banner has one.
void action_button(tk::Ui& ui, const Banner& banner, float min_width, BannerResult& result) {
    if (default_button(ui, *banner.action, min_width, banner.tone).clicked())
        result.acted = true;
}

}  // namespace

// Both layout decisions come from the text room. A closable banner 300 wide has 300 - 20 - 10 - 30
// = 240; a 76-wide action leaves 240 - 86 = 154, under 170, so it goes on its own row. From a
// width of 316 it fits inline.
BannerMetrics banner_metrics(tk::Ui& ui, const Banner& banner, float width) {
    BannerMetrics m;
    m.width = width;
    m.close_area = banner.closable ? 30.0f : 0.0f;
    if (banner.action) {
        const tk::FontId font = ui.fonts().font_of(kButtonFamily, kActionCaptionPt);
        // A caption 40 wide gives 62 and is raised to 76; one 60 wide gives 82.
        m.action_width =
            std::max(text_width(ui.ctx(), *banner.action, font) + 22.0f, kBannerMinActionWidth);
    }
    m.text_room = width - m.icon_column - m.gap - m.close_area;
    m.action_inline = !banner.action || m.text_room - (m.action_width + m.gap) >= 170.0f;
    m.one_row = m.text_room >= 88.0f;
    return m;
}

BannerColors banner_colors(const ThemePalette& palette, BadgeTone tone) {
    const Color32 c = badge_tone_color(palette, tone);
    // Tones without a case of their own, Neutral among them, fall through to icon 132.
    return BannerColors{.icon = tone == BadgeTone::Success   ? Icon{139}
                                : tone == BadgeTone::Warning ? Icon{133}
                                : tone == BadgeTone::Danger  ? Icon{134}
                                                             : Icon{132},
                        .icon_color = c,
                        .badge_color = c,
                        .title_color = palette.text,
                        .subtitle_color = palette.muted,
                        .dark = palette.dark};
}

void banner_body(tk::Ui& ui, const Banner& banner, const BannerColors& colors,
                 BannerResult& result) {
    // 1. Metrics for the inner width.
    const float w = std::max(1.0f, ui.available_size().x);
    const BannerMetrics m = banner_metrics(ui, banner, w);
    // action_inline is also true when there is no action, so the presence test is what keeps
    // action_button from dereferencing an empty optional.
    const bool inline_action = m.action_inline && banner.action.has_value();

    ui.vertical([&](tk::Ui& body) {
        body.set_min_width(w);
        if (m.one_row) {
            // 2. One row: badge, text column, then close and action from the right.
            body.horizontal([&](tk::Ui& row) {
                row.set_spacing({10.0f, row.spacing().y});
                const tk::Rect cell = row.allocate({24.0f, 22.0f});
                const tk::Painter p = row.painter();
                if (banner.tone != BadgeTone::Neutral) {
                    const Color32 disc = premultiply(colors.badge_color.r, colors.badge_color.g,
                                                     colors.badge_color.b, colors.dark ? 28 : 22);
                    p.circle_filled(cell.center(), 11.0f, disc);
                }
                // The icon box starts as a point at the cell's centre and grows by 7.75 on each
                // side, which keeps it concentric with the disc.
                paint_icon(colors.icon, p,
                           tk::Rect{cell.center(), cell.center()}.expand(15.5f * 0.5f),
                           colors.icon_color);
                const float reserved =
                    m.close_area +
                    (inline_action && m.action_width > 0.0f ? m.action_width + 10.0f : 0.0f);
                // The 20 + 4 is the badge cell and the 10 the row spacing. At w = 400 with a close
                // button and a 76-wide action, reserved is 30 + 86 = 116 and the column gets 250.
                const float column = std::max(1.0f, w - 20.0f - 4.0f - 10.0f - reserved);
                row.vertical([&](tk::Ui& text) {
                    text.set_spacing({text.spacing().x, 3.0f});
                    text.set_max_width(column);
                    text.set_min_width(column);
                    banner_texts(text, banner, colors, 0.0f);
                });
                if (banner.closable || inline_action) {
                    // Items are placed from the right edge inwards, so the close button must come
                    // first to stay outermost, with the action to its left.
                    row.right_to_left([&](tk::Ui& end) {
                        end.set_spacing({6.0f, end.spacing().y});
                        if (close_button(end, banner.closable, banner.close_label))
                            result.dismissed = true;
                        if (inline_action)
                            action_button(end, banner, m.action_width, result);
                    });
                }
            });
        } else {
            // 3. Stacked: icon and close on top, then the texts.
            body.horizontal([&](tk::Ui& top) {
                const tk::Rect cell = top.allocate({18.0f, 18.0f});
                paint_icon(colors.icon, top.painter(), cell, colors.icon_color);
                if (banner.closable) {
                    top.right_to_left([&](tk::Ui& end) {
                        if (close_button(end, true, banner.close_label))
                            result.dismissed = true;
                    });
                }
            });
            body.space(4.0f);
            body.vertical([&](tk::Ui& text) {
                // Here the gap passed to banner_texts separates title and subtitle, so item
                // spacing is zero; the one-row form does the reverse, with spacing 3 and gap 0.
                text.set_spacing({text.spacing().x, 0.0f});
                banner_texts(text, banner, colors, 2.0f);
            });
        }
        // 4. An action that does not fit beside the text gets its own row.
        if (!m.action_inline && banner.action) {
            body.space(8.0f);
            body.horizontal(
                [&](tk::Ui& row) { action_button(row, banner, m.action_width, result); });
        }
    });
}

BannerResult show_banner(tk::Ui& ui, const Banner& banner, const ThemePalette& palette) {
    const Color32 c = badge_tone_color(palette, banner.tone);
    tk::Frame frame;
    frame.inner_margin = {13.0f, 10.0f};
    frame.fill = blend_color(palette.surface, c, palette.dark ? 0.10f : 0.06f);
    frame.stroke = {1.0f, premultiply(c.r, c.g, c.b, palette.dark ? 90 : 70)};
    frame.radii = tk::CornerRadii::same(square_form(ui) ? 0.0f : 8.0f);
    BannerResult result;
    const BannerColors colors = banner_colors(palette, banner.tone);
    // Takes off the 13 margin on both sides: 326 available leaves 300 for the body.
    const float inner = std::max(1.0f, ui.available_size().x - 26.0f);
    // The lambda writes to locals by reference, and result is complete only once the body has run.
    ui.frame(tk::next_auto_id(ui, "banner"), frame, [&](tk::Ui& body) {
        body.set_max_width(inner);
        banner_body(body, banner, colors, result);
    });
    return result;
}

Color32 header_band_fill(const ThemePalette& palette) {
    return palette.dark ? blend_color(palette.raised, palette.surface, 0.24f) : palette.raised;
}

void header_band(tk::Ui& ui, const ThemePalette& palette,
                 const std::function<void(tk::Ui&)>& contents) {
    // The frame takes the right and bottom margins; the extra 4 left and 2 top are an offset
    // inside it.
    tk::Frame frame;
    frame.inner_margin = {16.0f, 13.0f};
    frame.fill = header_band_fill(palette);
    const float r = square_form(ui) ? 0.0f : 12.0f;
    frame.radii = tk::CornerRadii{.nw = r, .ne = r};
    // The 32 is the 16 margin on both sides; with 432 available this is 400, and the shifted body
    // gets 396.
    const float inner_width = std::max(0.0f, ui.available_size().x - 32.0f);
    ui.frame(tk::next_auto_id(ui, "header-band"), frame, [&](tk::Ui& inner) {
        const tk::Rect max = inner.max_rect();
        tk::Ui body = inner.child(tk::Rect{max.min + tk::Vec2{4.0f, 2.0f}, max.max}, tk::Layout{});
        body.set_min_width(std::max(0.0f, inner_width - 4.0f));
        contents(body);
        // Claims the area from the unshifted corner to the body's end, so the offset counts
        // towards the band's size. It must follow contents, since the finished rectangle depends
        // on what was drawn.
        inner.allocate_rect(tk::Rect{max.min, body.finished_rect().max});
    });
}

void paint_window_scrim(const tk::Context& ctx, const tk::Painter& painter, bool dark,
                        float open_fraction) {
    // The radius is narrowed to eight bits, which drops any fraction.
    const auto radius = static_cast<std::uint8_t>(window_corner_radius(ctx.viewport()));
    paint_scrim(painter, ctx.viewport().screen_rect, radius, dark, open_fraction);
}

}  // namespace dizirev::kit
