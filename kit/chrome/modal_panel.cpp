// Index:
// [SECTION] Geometry
// [SECTION] Header
// [SECTION] Panel (body, footer, surface)
// [SECTION] Presenter
#include "kit/chrome/modal_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/chrome/banner.hpp"
#include "kit/chrome/modal_surface.hpp"
#include "kit/controls/control_colors.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/area.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::kit {

namespace {

// The footer band's height as kept in the toolkit's memory. modal_footer writes it, and show_modal
// reads it through remembered_footer_height before the next layout.
struct ModalFooterHeight {
    float height = 0.0f;
};

tk::FontId modal_font(float size_pt, tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = tk::FontFamily::Proportional, .weight = weight, .size_pt = size_pt};
}

// A Ui without a style counts as rounded.
bool modal_square_corners(const tk::Ui& ui) {
    return ui.style() != nullptr && ui.style()->square_corners();
}

// A strip 1 point high across `width` with a 1-point line through its middle.
void modal_separator(tk::Ui& ui, float width, Color32 color) {
    const tk::Rect r = ui.allocate({width, 1.0f});
    const float y = r.center().y;
    ui.painter().line_segment({r.min.x, y}, {r.max.x, y}, {1.0f, color});
}

Color32 modal_separator_color(const ThemePalette& palette) {
    return palette.dark ? blend_color(palette.border, palette.raised, 0.3f) : palette.border;
}

Color32 modal_footer_fill(const ThemePalette& palette) {
    return palette.dark ? blend_color(palette.background, palette.surface, 0.48f) : palette.surface;
}

// The order is left, right, top, bottom, and callers fill it by position, so reordering the fields
// would silently change every band.
struct ModalMargins {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

// `content` inside the margins, over a fill painted (in a reserved slot) across the final
// rectangle, exactly `width` wide.
tk::Rect modal_band(tk::Ui& ui, ModalMargins m, Color32 fill, tk::CornerRadii radii, float width,
                    const std::function<void(tk::Ui&)>& content) {
    // The fill has to lie under the content, but its height is known only after the content has
    // run. The slot holds its place in the paint order until then.
    const tk::PaintSlot slot = ui.reserve_slot();
    const tk::Rect rem = ui.remaining_rect();
    const float inner_w = std::max(width - m.left - m.right, 0.0f);
    // The child is placed by hand inside the margins. The parent learns of the space used only
    // from allocate_rect at the end, so leaving that call out would let the next band overlap this
    // one.
    tk::Ui inner = ui.child({{rem.min.x + m.left, rem.min.y + m.top},
                             {rem.min.x + m.left + inner_w, rem.max.y - m.bottom}},
                            tk::Layout{});
    inner.set_min_width(inner_w);
    content(inner);
    const tk::Rect used = inner.finished_rect();
    // The height follows the content, the width does not: a header row 34 points high with margins
    // 15 and 13 gives a band of 62, still exactly `width` wide.
    const tk::Rect outer{{rem.min.x, used.min.y - m.top},
                         {rem.min.x + width, used.max.y + m.bottom}};
    if (fill.a != 0)
        ui.fill_slot(slot, [&](const tk::Painter& p) { p.rect_filled(outer, radii, fill); });
    else
        ui.fill_slot(slot, [](const tk::Painter&) {});
    ui.allocate_rect(outer);
    return outer;
}

}  // namespace

// [SECTION] Geometry

ModalPanelSize modal_panel_size(tk::Vec2 avail, float width, std::optional<float> max_height) {
    // The test for NaN is needed because std::min(avail.x, NaN) happens to return avail.x but the
    // reverse order would not; the explicit choice does not depend on argument order.
    const float w = std::isnan(width) ? avail.x : std::min(avail.x, width);
    const float h =
        max_height && !std::isnan(*max_height) ? std::min(avail.y, *max_height) : avail.y;
    // The floors give way to the available space: a requested width of 100 becomes 180 when 800 is
    // available, but 150 when only 150 is.
    return {std::max(w, std::min(avail.x, 180.0f)), std::max(h, std::min(avail.y, 120.0f))};
}

float modal_body_budget(float height_limit, float header_height, bool has_footer,
                        float footer_height) {
    // The gap is the body's own margins, 16 above plus 14 or 20 below as set in modal_body, so the
    // two places must change together. With a limit of 600, a header of 63 and a footer of 54, the
    // body gets 600 - 63 - 30 - 54 - 3 = 450. The line under the header is paid for out of the
    // last 3 points.
    const float gap = has_footer ? 30.0f : 36.0f;
    const float footer = has_footer ? footer_height : 0.0f;
    return std::max(height_limit - header_height - gap - footer - 3.0f, 0.0f);
}

float remembered_footer_height(tk::Context& ctx, tk::Id id) {
    const ModalFooterHeight* stored = ctx.memory().get<ModalFooterHeight>(id.with("footer-height"));
    // The fallback equals the floor that modal_footer puts under its measure, so a footer of
    // minimum height agrees with it at once and costs no extra pass.
    return stored != nullptr ? stored->height : kModalMinFooterHeight;
}

// [SECTION] Header

tk::Rect modal_header(tk::Ui& ui, const ThemePalette& palette, const ModalHeader& header,
                      bool& dismissed, float width) {
    const bool square = modal_square_corners(ui);
    const float r = square ? 0.0f : kModalRadius;
    // Only the exact value 5 hides the tile. Larger values are clamped to 4 on the next line and
    // still show one.
    const bool tile = header.tone != kModalNoIconTone;
    const Tone tone = static_cast<Tone>(std::min<std::uint8_t>(header.tone, 4));
    return modal_band(
        ui, {20.0f, 16.0f, 15.0f, 13.0f}, header_band_fill(palette), {.nw = r, .ne = r}, width,
        [&](tk::Ui& in) {
            // 36 is the sum of the band's left and right margins, 20 and 16.
            const float row_w = std::max(width - 36.0f, 40.0f);
            in.set_max_width(row_w);
            in.horizontal([&](tk::Ui& row) {
                const float gap = row.spacing().x;
                if (tile) {
                    // The 34-point tone tile: a tinted badge in the rounded style, the icon alone
                    // in the square one.
                    const tk::Rect cell = row.allocate({34.0f, 34.0f});
                    const Color32 c = tone_color(palette, tone);
                    const bool neutral = tone == Tone::Neutral;
                    if (!square) {
                        const float fill_x = palette.dark ? 0.15f : 0.09f;
                        const float edge_x = palette.dark ? 0.34f : 0.24f;
                        const Color32 fill =
                            neutral ? palette.surface : blend_color(palette.surface, c, fill_x);
                        const Color32 edge =
                            neutral ? palette.border : blend_color(palette.border, c, edge_x);
                        row.painter().rect_filled(cell, tk::CornerRadii::same(8.0f), fill);
                        row.painter().rect_stroke(cell, tk::CornerRadii::same(8.0f), {1.0f, edge},
                                                  tk::StrokeKind::Inside);
                    }
                    // Half of 16.5 is 8.25, which centres the glyph in the cell.
                    const tk::Rect glyph = tk::Rect::from_min_size(
                        cell.center() - tk::Vec2{8.25f, 8.25f}, {16.5f, 16.5f});
                    paint_icon(header.icon, row.painter(), glyph, c);
                    row.space(8.0f);
                }
                // The title column gets what the close button and the tile leave over. At width
                // 440 with a gap of 8, the button takes 38 and the tile 60, so the column is 440 -
                // 36 - 38 - 60 = 306. A change to the tile or button size has to be repeated in
                // these sums.
                const float c = header.show_close ? 30.0f + gap : 0.0f;
                const float t = tile ? 2.0f * gap + 44.0f : 0.0f;
                const float block_w = std::max(width - 36.0f - c - t, 32.0f);
                row.vertical([&](tk::Ui& col) {
                    // Equal minimum and maximum widths pin the column, so a short title does not
                    // pull the close button inward and a long one wraps.
                    col.set_min_width(block_w);
                    col.set_max_width(block_w);
                    col.set_spacing({col.spacing().x, 2.0f});
                    col.label_wrapped(header.title, modal_font(15.5f, tk::FontWeight::SemiBold),
                                      palette.text);
                    if (!header.subtitle.empty())
                        col.label_wrapped(header.subtitle, modal_font(12.0f), palette.muted);
                });
                if (header.show_close) {
                    row.right_to_left(
                        [&](tk::Ui& end) {
                            // The flag is only ever raised here, so a dismissal recorded earlier
                            // by the caller survives.
                            if (close_button(end, true, header.close_label))
                                dismissed = true;
                        },
                        34.0f);
                }
            });
        });
}

// [SECTION] Panel (body, footer, surface)

namespace {

// What the layout functions of one show_modal call share. It holds references to that call's
// arguments and locals, so it must not be kept beyond the call.
struct PanelInputs {
    const ModalSpec& spec;
    const ThemePalette& palette;
    ModalPanelSize size;
    bool has_footer;
    float footer_height;
    const ModalContent& body;
    // May be null or point to an empty function; has_footer must be checked before it is called.
    const ModalContent* footer;
    bool sizing;  // the toolkit is measuring the new panel's layer
    // Raised by the header's close button during layout, and by show_modal itself for Escape and
    // outside clicks.
    bool& dismissed;
};

// Lays out the scrolling body in a hand-placed child and then reserves the whole band in the
// parent, margins included. The scroll area is limited to `budget`, so long content scrolls
// instead of pushing the footer down.
void modal_body(tk::Ui& ui, const PanelInputs& in, float inner_w, float budget, tk::Vec2 spacing) {
    const float bottom = in.has_footer ? 14.0f : 20.0f;
    // The budget already keeps its 3 points of slack.
    const float max_h = budget;
    const tk::Rect rem = ui.remaining_rect();
    tk::Ui c =
        ui.child({{rem.min.x + 20.0f, rem.min.y + 16.0f}, {rem.min.x + 20.0f + inner_w, rem.max.y}},
                 tk::Layout{});
    // panel_layout has set the vertical spacing to 0 to stack the bands; the body's content gets
    // the original spacing back.
    c.set_spacing(spacing);
    c.set_min_width(inner_w);
    const float before = c.cursor().y;
    const tk::Rect content =
        c.scroll_area(in.spec.id.with("modal-body"), max_h, [&](tk::Ui& scroll) {
            scroll.set_spacing(spacing);
            scroll.set_min_width(inner_w);
            scroll.set_max_width(inner_w);
            in.body(scroll);
        });
    // A new scroll area does not know its content yet; the measuring pass reserves the rest so the
    // panel is measured (and placed) at its real height.
    if (in.sizing) {
        // With 300 points of content, a budget of 450, 64 points shown and a spacing of 6, the
        // filler is 300 - 64 - 6 = 230. The spacing is taken off because the layout adds it before
        // the filler.
        const float shown = c.min_rect().max.y - before;
        const float wanted = std::min(content.height(), max_h);
        if (wanted > shown + 0.5f)
            c.allocate({inner_w, wanted - shown - c.spacing().y});
    }
    const tk::Rect used = c.finished_rect();
    // Starts at the remaining rectangle's corner, not at the child's, so the 16 points above the
    // content are counted as well as the bottom margin.
    ui.allocate_rect({rem.min, {rem.min.x + in.size.width, used.max.y + bottom}});
}

// Draws the separator and the footer band, then compares their height with the one this pass was
// laid out with. The body's budget was computed before the footer existed, so a difference can
// only be put right by another pass.
void modal_footer(tk::Ui& ui, const PanelInputs& in, float inner_w, tk::Vec2 spacing) {
    const float w = in.size.width;
    modal_separator(ui, w, modal_separator_color(in.palette));
    const float r = modal_square_corners(ui) ? 0.0f : kModalRadius;
    const tk::Rect frame =
        modal_band(ui, {20.0f, 20.0f, 12.0f, 12.0f}, modal_footer_fill(in.palette),
                   {.sw = r, .se = r}, w, [&](tk::Ui& row_area) {
                       row_area.set_spacing(spacing);
                       const float row_h = std::max(ui.style()->interact_height, 28.0f);
                       const tk::Rect rem = row_area.remaining_rect();
                       const tk::Rect row = tk::Rect::from_min_size(rem.min, {inner_w, row_h});
                       tk::Ui c = row_area.child(row, tk::Layout{});
                       (*in.footer)(c);
                       // The union lets footer content taller than the row stretch the band, and
                       // so the height measured below.
                       row_area.allocate_rect(row.union_with(c.finished_rect()));
                   });
    // The added point is the separator above the band. Content 52 points high gives 52 + 24 + 1 =
    // 77.
    const float measured = std::max(frame.height() + 1.0f, kModalMinFooterHeight);
    // Differences up to half a point are ignored, so rounding does not cause repeated passes. The
    // new height is stored before the discard is requested, because the repeated pass reads it
    // back: going from 54 to 77 then takes 23 points from the body's budget.
    if (std::fabs(measured - in.footer_height) > 0.5f) {
        ui.memory().insert<ModalFooterHeight>(in.spec.id.with("footer-height"), {measured});
        ui.ctx().passes().request_discard(std::string(kModalFooterReason));
    }
}

void panel_layout(tk::Ui& ui, const PanelInputs& in) {
    const float w = in.size.width;
    ui.set_min_width(w);
    ui.set_max_width(w);
    // Saved before it is changed, since the body and the footer still need the original. A
    // vertical spacing of 0 makes header, separator, body and footer touch.
    const tk::Vec2 spacing = ui.spacing();
    ui.set_spacing({spacing.x, 0.0f});
    const tk::Rect header = modal_header(ui, in.palette,
                                         ModalHeader{.title = in.spec.title,
                                                     .subtitle = in.spec.subtitle,
                                                     .icon = in.spec.icon,
                                                     .tone = in.spec.tone,
                                                     .close_label = in.spec.close_label,
                                                     .show_close = in.spec.show_close},
                                         in.dismissed, w);
    modal_separator(ui, w, modal_separator_color(in.palette));
    // The header has to be laid out first: its title and subtitle can wrap, so its height is known
    // only now.
    const float budget =
        modal_body_budget(in.size.height_limit, header.height(), in.has_footer, in.footer_height);
    // 20 points on either side, matching the left offset in modal_body and the margins in
    // modal_footer.
    const float inner_w = std::max(w - 40.0f, 40.0f);
    modal_body(ui, in, inner_w, budget, spacing);
    if (in.has_footer)
        modal_footer(ui, in, inner_w, spacing);
}

// The scrim and the shadow, on the modal's backdrop layer under the panel: the panel sits where
// the toolkit places the layer, centred with the size it had in the last frame and moved by the
// slide, and its shadow reaches past the panel's own layer.
void panel_backdrop(const tk::Painter& p, tk::Context& ctx, const PanelInputs& in,
                    const ModalMotion& motion, std::optional<tk::Vec2> previous, float radius) {
    paint_window_scrim(ctx, p, in.palette.dark, motion.scrim);
    // In a new panel's first pass there is no size to place a shadow with, so only the scrim is
    // painted.
    if (!previous)
        return;
    // With a 1000 x 800 screen, a slide of 10 and a previous size of 400 x 300, the centre is 500,
    // 410 and the panel runs from 300, 260 to 700, 560.
    const tk::Vec2 centre = ctx.viewport().screen_rect.size() * 0.5f + tk::Vec2{0, motion.offset};
    const tk::Rect panel = tk::Rect::from_min_size(centre - *previous * 0.5f, *previous);
    // A progress that is not finite gives no shadow, while panel_surface leaves the panel at full
    // opacity for the same value.
    const float alpha = std::isfinite(motion.panel) ? std::clamp(motion.panel, 0.0f, 1.0f) : 0.0f;
    if (const auto shadow =
            paint_sheet_shadow(panel, static_cast<std::uint8_t>(radius), in.palette.dark, alpha))
        shadow->paint(p);
}

tk::Rect panel_surface(tk::Ui& area, const PanelInputs& in, const ModalMotion& motion,
                       float radius) {
    // The measuring pass of a start-up panel is thrown away, so the panel first appears at its
    // measured size.
    if (in.spec.startup && in.sizing)
        area.ctx().passes().request_discard(std::string(kModalStartupReason));
    tk::Rect panel;
    // The scope keeps the fade of the entrance away from whatever else is drawn in the area.
    area.scope(tk::Layout{}, [&](tk::Ui& scope) {
        float alpha = 1.0f;
        if (std::isfinite(motion.panel)) {
            alpha = std::clamp(motion.panel, 0.0f, 1.0f);
            scope.multiply_opacity(alpha);
        }
        // With zero margins the band serves as the panel's background: its fill goes under
        // everything panel_layout draws, and it returns the final rectangle.
        panel = modal_band(scope, {}, in.palette.raised, tk::CornerRadii::same(radius),
                           in.size.width, [&](tk::Ui& ui) { panel_layout(ui, in); });
        // Drawn after the content so that the outline lies on top of the bands' fills. The open
        // fraction is 1 because the scope's opacity already carries the fade.
        paint_sheet_frame(scope.painter(), panel, static_cast<std::uint8_t>(radius), in.palette,
                          1.0f);
    });
    return panel;
}

}  // namespace

// [SECTION] Presenter

ModalPanelOutcome show_modal(const ModalSpec& spec, tk::Ui& ui, const ModalContent& body,
                             const ModalContent* footer) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = context_theme(ctx);
    const tk::Rect avail = inset_screen_rect(ctx);
    const ModalPanelSize size = modal_panel_size(avail.size(), spec.width, spec.max_height);
    ContextMotion motion_memory(ctx, palette.reduced_motion);
    const ModalMotion motion = modal_enter_motion(motion_memory, spec.id.value(), spec.startup);
    // Read before the content runs. If the content closes its popup during this call, the same
    // Escape or click still belongs to the popup and does not dismiss the panel too.
    const bool popup_open = tk::open_popup_id(ctx).has_value();
    const bool has_footer = footer != nullptr && static_cast<bool>(*footer);
    const float footer_height = has_footer ? remembered_footer_height(ctx, spec.id) : 0.0f;
    const tk::Id layer = spec.id.with("dialog");
    // Read before the layer is laid out, so it is the size from an earlier pass. An empty value
    // marks the panel as new and turns on `sizing`.
    const std::optional<tk::Vec2> previous = tk::remembered_area_size(ctx, layer);
    const float radius = modal_square_corners(ui) ? 0.0f : kModalRadius;
    bool dismissed = false;
    const PanelInputs in{spec, palette, size,      has_footer, footer_height,
                         body, footer,  !previous, dismissed};
    const tk::Vec2 offset{0.0f, motion.offset};

    tk::Rect panel;
    // Content and backdrop are drawn inside this call. `panel` and `dismissed` are set by the
    // callbacks, so the checks below must stay after it.
    const tk::ModalResponse modal = tk::show_modal(
        ui, layer, Color32{},
        [&](tk::Ui& area) { panel = panel_surface(area, in, motion, radius); }, offset,
        [&](const tk::Painter& p, tk::Rect) {
            panel_backdrop(p, ctx, in, motion, previous, radius);
        });

    // 1. Escape.
    if (modal.is_top && spec.dismiss_on_escape && !popup_open) {
        // The key is consumed only once the tests above have passed; a panel that is covered or
        // has a popup open leaves it in the input.
        if (ctx.input().consume_every(tk::Modifiers{}, tk::Key::Escape))
            dismissed = true;
    }
    // 2. A panel whose size moved is laid out again before it is shown.
    if (previous) {
        const tk::Vec2 now = modal.rect.size();
        // The layer was placed and its shadow drawn with the previous size, so more than half a
        // point of change would show both off centre.
        if (std::max(std::fabs(previous->x - now.x), std::fabs(previous->y - now.y)) > 0.5f)
            ctx.passes().request_discard(std::string(kModalSizeReason));
    }
    // 3. A click outside the panel.
    if (modal.is_top && spec.dismiss_on_scrim && !popup_open &&
        scrim_click_outside(ctx, spec.id, modal.backdrop, panel))
        dismissed = true;
    return {panel, dismissed};
}

}  // namespace dizirev::kit
