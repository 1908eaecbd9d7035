// Index:
// [SECTION] Geometry
// [SECTION] Bands and chrome
// [SECTION] Surface (panel, layout, body)
// [SECTION] Presenter
#include "kit/dialogs/sheet.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "kit/chrome/modal_surface.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/area.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::kit {

namespace {

// The footer band's height as measured in the last frame.
struct SheetFooterHeight {
    float height = 0.0f;
};

// Whether a popup was open when the primary button last went down: that press closed the popup,
// and the click it completes belongs to the popup, not to the sheet's scrim.
struct PressWhilePopupOpen {
    bool open = false;
};

bool primary_pressed(tk::Context& ctx) {
    bool pressed = false;
    ctx.input().for_each_unconsumed([&](std::size_t, const tk::Event& e) {
        const auto* b = std::get_if<tk::event::PointerButton>(&e);
        pressed =
            pressed || (b != nullptr && b->pressed && b->button == tk::PointerButton::Primary);
    });
    return pressed;
}

tk::FontId sheet_font(float size_pt, tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = tk::FontFamily::Proportional, .weight = weight, .size_pt = size_pt};
}

struct BandMargins {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

// A band: `content` inside the margins, over a fill painted (in a reserved slot) across the final
// rectangle, at least `min_width` wide.
tk::Rect sheet_band(tk::Ui& ui, BandMargins m, Color32 fill, tk::CornerRadii radii, float min_width,
                    const std::function<void(tk::Ui&)>& content) {
    const tk::PaintSlot slot = ui.reserve_slot();
    const tk::Rect rem = ui.remaining_rect();
    tk::Ui inner = ui.child(
        {{rem.min.x + m.left, rem.min.y + m.top}, {rem.max.x - m.right, rem.max.y - m.bottom}},
        tk::Layout{});
    inner.set_min_width(std::max(min_width - m.left - m.right, 0.0f));
    content(inner);
    const tk::Rect used = inner.finished_rect();
    const tk::Rect outer{{used.min.x - m.left, used.min.y - m.top},
                         {used.max.x + m.right, used.max.y + m.bottom}};
    ui.fill_slot(slot, [&](const tk::Painter& p) { p.rect_filled(outer, radii, fill); });
    ui.allocate_rect(outer);
    return outer;
}

// A 1-point line in `border` across a strip `width` wide.
void band_hairline(tk::Ui& ui, const ThemePalette& palette, float width) {
    const tk::Rect r = ui.allocate({width, 1.0f});
    const float y = r.center().y;
    ui.painter().line_segment({r.min.x, y}, {r.max.x, y}, {1.0f, palette.border});
}

void sheet_close_button(tk::Ui& ui, std::string_view label, bool& flag) {
    const tk::Response r = button_ui(ui, IconButtonSpec{.tooltip = label,
                                                        .glyph = Icon{76},
                                                        .variant = ButtonVariant::Quiet,
                                                        .size = ButtonSize::Medium,
                                                        .id_salt = "qv-sheet-close"});
    if (r.clicked())
        flag = true;
}

}  // namespace

// [SECTION] Geometry

SheetSize sheet_size(tk::Vec2 screen, float width, std::optional<float> max_height) {
    const float mx = std::min(0.04f * screen.x, 24.0f);
    const float my = std::min(0.04f * screen.y, 24.0f);
    const float aw = screen.x - 2.0f * mx;
    const float ah = screen.y - 2.0f * my;
    const float w1 = std::isnan(width) ? aw : std::min(width, aw);
    const float h1 = max_height && !std::isnan(*max_height) ? std::min(*max_height, ah) : ah;
    return {std::max(w1, std::min(aw, 200.0f)), std::max(h1, std::min(ah, 140.0f))};
}

SheetBodyBox sheet_body_box(float sheet_width, float sheet_height, float header_height,
                            bool has_header, bool has_footer, float footer_height) {
    SheetBodyBox b;
    b.width = std::max(sheet_width - 2.0f * kSheetBodyMargin, 60.0f);
    b.top = has_header ? 14.0f : 22.0f;
    b.bottom = has_footer ? 16.0f : 20.0f;
    const float footer = has_footer ? footer_height : 0.0f;
    b.max_height = std::max(sheet_height - header_height - b.top - b.bottom - footer - 4.0f, 40.0f);
    return b;
}

bool clicked_outside(tk::Context& ctx, const tk::Response& response, tk::Rect rect) {
    if (!response.clicked_by_keyboard && !response.clicked_by_pointer)
        return false;
    // The position the click itself was made at; the pointer may have moved on since.
    const tk::InputState& input = ctx.input_state();
    std::optional<tk::Vec2> at = response.interact_pointer_pos;
    if (!at && input.pointer_present)
        at = input.pointer;
    if (!at)
        return true;
    const tk::Vec2 p = *at;
    const bool inside = rect.min.x <= p.x && p.x <= rect.max.x && rect.min.y <= p.y &&
                        p.y <= rect.max.y;  // false for a NaN coordinate
    return !inside;
}

// [SECTION] Bands and chrome

Color32 sheet_header_fill(const ThemePalette& palette) {
    return palette.dark ? blend_color(palette.raised, palette.surface, 0.24f) : palette.raised;
}

Color32 sheet_footer_fill(const ThemePalette& palette) {
    return palette.dark ? blend_color(palette.background, palette.surface, 0.48f) : palette.surface;
}

HeaderBand sheet_header(tk::Ui& ui, const SheetMark& mark, const ThemePalette& palette,
                        std::string_view close_label, bool& dismissed, float sheet_width) {
    if (mark.kind != SheetMark::Kind::Header)
        return {0.0f, 22.0f};
    // The row is 6 points wider than the band's 22-point margins leave; the band gives it that
    // room on the right, where the close button sits.
    const float row_w = std::max(sheet_width - 38.0f, 40.0f);
    const tk::Rect band = sheet_band(
        ui, {22.0f, 16.0f, 16.0f, 14.0f}, sheet_header_fill(palette),
        {.nw = kSheetRadius, .ne = kSheetRadius}, sheet_width, [&](tk::Ui& in) {
            in.set_max_width(row_w);
            in.horizontal([&](tk::Ui& row) {
                row.set_spacing({12.0f, row.spacing().y});
                icon_tile(row, palette, mark.icon, mark.tone, false, 38.0f, 0.0f);
                const float c = mark.closable ? 38.0f : 0.0f;
                const float block_w = std::max(sheet_width - 38.0f - 50.0f - c, 60.0f);
                row.vertical([&](tk::Ui& col) {
                    col.set_min_width(block_w);
                    col.set_max_width(block_w);
                    col.set_spacing({col.spacing().x, 2.0f});
                    col.label_wrapped(mark.title, sheet_font(15.5f, tk::FontWeight::SemiBold),
                                      palette.text);
                    if (!mark.subtitle.empty())
                        col.label_wrapped(mark.subtitle, sheet_font(12.0f), palette.muted);
                });
                if (mark.closable)
                    row.right_to_left(
                        [&](tk::Ui& end) { sheet_close_button(end, close_label, dismissed); });
            });
        });
    band_hairline(ui, palette, sheet_width);
    return {band.height() + 1.0f, 14.0f};
}

void sheet_footer(tk::Ui& ui, tk::Id height_id, const ThemePalette& palette,
                  const SheetFooter& content, float sheet_width, float content_width,
                  tk::Vec2 spacing, float previous_height) {
    band_hairline(ui, palette, sheet_width);
    const tk::Rect band = sheet_band(
        ui, {22.0f, 22.0f, 13.0f, 13.0f}, sheet_footer_fill(palette),
        {.sw = kSheetRadius, .se = kSheetRadius}, sheet_width, [&](tk::Ui& in) {
            in.set_spacing(spacing);
            const float row_h = std::max(ui.style()->interact_height, 28.0f);
            const tk::Rect rem = in.remaining_rect();
            const tk::Rect row = tk::Rect::from_min_size(rem.min, {content_width, row_h});
            tk::Ui c = in.child(row, tk::Layout{});
            content(c);
            in.allocate_rect(row.union_with(c.finished_rect()));
        });
    const float h = std::max(band.height() + 1.0f, kDefaultFooterHeight);
    if (std::fabs(h - previous_height) > 0.5f) {
        ui.memory().insert<SheetFooterHeight>(height_id, {h});
        ui.ctx().request_repaint();
    }
}

void paint_sheet_backdrop(const tk::Painter& painter, const tk::ViewportInfo& viewport,
                          const ThemePalette& palette, float open_fraction) {
    const tk::Rect screen = tk::Rect::from_min_size({0, 0}, viewport.screen_rect.size());
    const std::uint8_t radius = viewport.maximized || viewport.fullscreen ? 0 : 10;
    paint_scrim(painter, screen, radius, palette.dark, open_fraction);
}

tk::Rect close_box(tk::Rect rect) {
    return tk::Rect::from_min_size({rect.max.x - 40.0f, rect.min.y + 10.0f}, {30.0f, 30.0f});
}

tk::Response button_in_box(tk::Ui& ui, tk::Rect rect, std::string_view label, bool& flag) {
    const tk::Rect area = close_box(rect);
    tk::Ui box = ui.child(area, tk::Layout{});
    const tk::Response r = button_ui(box, IconButtonSpec{.tooltip = label,
                                                         .glyph = Icon{76},
                                                         .variant = ButtonVariant::Quiet,
                                                         .size = ButtonSize::Medium,
                                                         .id_salt = "qv-sheet-close"});
    // The body's scroll area (a window of its own) overlaps the lower left of the box and would
    // take the pointer there; a press and its release inside the box count as a click anyway.
    const tk::Id armed_id = r.id.with("qv-close-armed");
    bool armed = ui.memory().get_or_default<bool>(armed_id);
    bool released_inside = false;
    ui.input().for_each_unconsumed([&](std::size_t, const tk::Event& e) {
        const auto* b = std::get_if<tk::event::PointerButton>(&e);
        if (b == nullptr || b->button != tk::PointerButton::Primary)
            return;
        const bool inside = area.contains(b->pos);
        if (b->pressed)
            armed = inside;
        else if (armed) {
            released_inside = inside;
            armed = false;
        }
    });
    ui.memory().insert<bool>(armed_id, armed);
    if (r.clicked() || released_inside)
        flag = true;
    return r;
}

// [SECTION] Surface (panel, layout, body)

namespace {

struct SurfaceInputs {
    const SheetSpec& spec;
    const ThemePalette& palette;
    const SheetMotion& motion;
    SheetSize size;
    bool& dismissed;
    bool has_footer;
    float footer_height;
    tk::Id footer_id;
    const std::function<void(tk::Ui&)>& body;
    const SheetFooter* footer;
    bool sizing;  // the toolkit is measuring the new sheet's layer
};

// The body: margins 22 at the sides, `top` and `bottom` (whole points in -128..127) above and
// below, the item spacing of the dialog restored, the width fixed to the body's, and the dialog's
// content in a scroll area at most `max_height` high.
void sheet_body_section(tk::Ui& ui, const SurfaceInputs& in, const SheetBodyBox& box,
                        tk::Vec2 spacing, bool sizing) {
    const auto margin = [](float v) { return std::trunc(std::clamp(v, -128.0f, 127.0f)); };
    const float top = margin(box.top);
    const float bottom = margin(box.bottom);
    const tk::Rect rem = ui.remaining_rect();
    tk::Ui c = ui.child({{rem.min.x + kSheetBodyMargin, rem.min.y + top},
                         {rem.min.x + kSheetBodyMargin + box.width, rem.max.y}},
                        tk::Layout{});
    c.set_spacing(spacing);
    c.set_min_width(box.width);
    const float before = c.cursor().y;
    const tk::Rect content =
        c.scroll_area(in.spec.id.with("qv-body-scroll"), box.max_height, [&](tk::Ui& scroll) {
            scroll.set_spacing(spacing);
            scroll.set_min_width(box.width);
            scroll.set_max_width(box.width);
            in.body(scroll);
        });
    // A new sheet's scroll area does not know its content yet and shows one point of it; the
    // measuring pass reserves the rest so the sheet is measured (and placed) at its real height.
    if (sizing) {
        const float shown = c.min_rect().max.y - before;
        const float wanted = std::min(content.height(), box.max_height);
        if (wanted > shown + 0.5f)
            c.allocate({box.width, wanted - shown - c.spacing().y});
    }
    const tk::Rect used = c.finished_rect();
    ui.allocate_rect({rem.min, {used.max.x + kSheetBodyMargin, used.max.y + bottom}});
}

void sheet_layout(tk::Ui& ui, const SurfaceInputs& in) {
    const float w = in.size.width;
    ui.set_min_width(w);
    ui.set_max_width(w);
    const tk::Vec2 spacing = ui.spacing();
    ui.set_spacing({spacing.x, 0.0f});
    const HeaderBand header =
        sheet_header(ui, in.spec.mark, in.palette, in.spec.close_label, in.dismissed, w);
    const SheetBodyBox box = sheet_body_box(w, in.size.height, header.height,
                                            in.spec.mark.kind == SheetMark::Kind::Header,
                                            in.has_footer, in.footer_height);
    sheet_body_section(ui, in, box, spacing, in.sizing);
    if (in.has_footer)
        sheet_footer(ui, in.footer_id, in.palette, *in.footer, w, box.width, spacing,
                     in.footer_height);
}

// Scrim and shadow, painted on the modal's backdrop layer under the panel. The panel sits where
// the toolkit places the layer: centred with the size it had in the last frame, moved by the
// shake and the slide.
void sheet_backdrop(const tk::Painter& p, tk::Context& ctx, const SurfaceInputs& in,
                    std::optional<tk::Vec2> previous, tk::Vec2 offset) {
    paint_sheet_backdrop(p, ctx.viewport(), in.palette, in.motion.scrim);
    if (!previous)
        return;
    const tk::Vec2 centre = ctx.viewport().screen_rect.size() * 0.5f + offset;
    const tk::Rect panel = tk::Rect::from_min_size(centre - *previous * 0.5f, *previous);
    if (const auto shadow = paint_sheet_shadow(panel, 12, in.palette.dark, in.motion.spring))
        shadow->paint(p);
}

// The sheet inside its modal layer: the measuring discard of a motionless sheet, the panel with
// its layout at the panel alpha, the outline over it, the corner close button of a plain mark.
tk::Rect sheet_surface(tk::Ui& area, const SurfaceInputs& in) {
    if (in.spec.skip_entrance && in.sizing)
        area.ctx().passes().request_discard(std::string(kSheetMeasureReason));
    const float alpha = in.motion.panel;
    tk::Rect panel;
    area.scope(tk::Layout{}, [&](tk::Ui& scope) {
        if (std::isfinite(alpha))
            scope.multiply_opacity(std::clamp(alpha, 0.0f, 1.0f));
        panel = sheet_band(scope, {}, in.palette.raised, tk::CornerRadii::same(kSheetRadius),
                           in.size.width, [&](tk::Ui& ui) { sheet_layout(ui, in); });
        paint_sheet_frame(scope.painter(), panel, 12, in.palette, 1.0f);
        if (in.spec.mark.kind == SheetMark::Kind::Plain && in.spec.mark.closable)
            button_in_box(scope, panel, in.spec.close_label, in.dismissed);
    });
    return panel;
}

}  // namespace

// [SECTION] Presenter

SheetOutcome<std::monostate> present_sheet_with(const SheetSpec& spec, tk::Ui& ui,
                                                const std::function<void(tk::Ui&)>& body,
                                                const SheetFooter* footer) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = ui_theme(ui);
    const SheetSize size =
        sheet_size(ctx.viewport().screen_rect.size(), spec.width, spec.max_height);
    ContextMotion motion_memory(ctx, palette.reduced_motion);
    const SheetMotion motion =
        sheet_entrance_motion(motion_memory, spec.id.value(), spec.skip_entrance);
    const float shake = spec.shake_id ? shake_offset(motion_memory, spec.shake_id->value()) : 0.0f;
    const bool popup_open = tk::open_popup_id(ctx).has_value();
    const tk::Id press_id = spec.id.with("qv-press-popup");
    if (primary_pressed(ctx))
        ctx.memory().insert<PressWhilePopupOpen>(press_id, {popup_open});
    const PressWhilePopupOpen* press = ctx.memory().get<PressWhilePopupOpen>(press_id);
    const bool press_closed_popup = press != nullptr && press->open;
    bool dismissed = false;
    const bool has_footer = footer != nullptr && static_cast<bool>(*footer);
    const tk::Id footer_id = spec.id.with("qv-footer-h");
    float footer_height = 0.0f;
    if (has_footer) {
        const SheetFooterHeight* stored = ctx.memory().get<SheetFooterHeight>(footer_id);
        footer_height = stored != nullptr ? stored->height : kDefaultFooterHeight;
    }
    const tk::Id layer = spec.id.with("dialog");
    const std::optional<tk::Vec2> previous = tk::remembered_area_size(ctx, layer);
    const SurfaceInputs in{spec,          palette,   motion, size,   dismissed, has_footer,
                           footer_height, footer_id, body,   footer, !previous};
    const tk::Vec2 offset{shake, motion.offset};

    tk::Rect panel;
    const tk::ModalResponse modal = tk::show_modal(
        ui, layer, Color32{}, [&](tk::Ui& area) { panel = sheet_surface(area, in); }, offset,
        [&](const tk::Painter& p, tk::Rect) { sheet_backdrop(p, ctx, in, previous, offset); });

    if (modal.is_top && spec.dismiss_on_escape && !popup_open) {
        if (ctx.input().consume_every(tk::Modifiers{}, tk::Key::Escape))
            dismissed = true;
    }
    if (previous) {
        const tk::Vec2 now = modal.rect.size();
        if (std::max(std::fabs(previous->x - now.x), std::fabs(previous->y - now.y)) > 0.5f)
            ctx.request_repaint();
        if (modal.is_top && spec.dismiss_on_click_outside && !popup_open && !press_closed_popup &&
            clicked_outside(ctx, modal.backdrop, panel))
            dismissed = true;
    }
    return {{}, panel, dismissed};
}

}  // namespace dizirev::kit
