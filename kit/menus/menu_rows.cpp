// Index:
// [SECTION] Menu rows
// [SECTION] Label rows
// [SECTION] Menu style and separator
// [SECTION] Popups of responses
#include "kit/menus/menu_rows.hpp"

#include <algorithm>
#include <cmath>

#include "kit/controls/access.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/menus/menu_nav.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// The label font is used both for drawing rows and for measuring them in menu_row_width, so a size
// changed here keeps the two widths in agreement.
constexpr tk::FontId kLabelFont{.size_pt = 13.0f};
constexpr tk::FontId kShortcutFont{.size_pt = 12.0f};
constexpr tk::FontId kDetailFont{.size_pt = 11.0f};

tk::Color32 attention_color(const ThemePalette& p) {
    return p.dark ? tk::Color32::from_rgb(251, 146, 60) : tk::Color32::from_rgb(194, 65, 12);
}

// The submenu marker: a small right-pointing triangle (the interface faces have no glyph for it).
void paint_submenu_marker(const tk::Painter& p, tk::Vec2 center, tk::Color32 color) {
    // The tip lies 3 points right of the centre and the back edge 2.5 left of it, so the marker is
    // 5.5 wide and 8 high.
    const tk::Vec2 pts[] = {{center.x - 2.5f, center.y - 4.0f},
                            {center.x + 3.0f, center.y},
                            {center.x - 2.5f, center.y + 4.0f}};
    p.convex_filled(pts, color);
}

// Expects a `ui` whose enabled state menu_row has already settled, because `row.enabled` is not
// read here. Measuring, allocating, registering and interaction come before the visibility check,
// so a row that is not visible still counts for the menu's width and stays reachable by the arrow
// keys; only painting is skipped.
tk::Response row_body(tk::Ui& ui, const MenuRowSpec& row) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = ui_theme(ui);
    const bool enabled_ui = ui.enabled();
    // 1. Measure, report the natural width, allocate at least the menu's width, register.
    const tk::Galley label = layout_line(ctx, row.label, kLabelFont);
    // A submenu entry drops its shortcut because the marker takes the right end of the row; the
    // empty text then adds nothing to the width.
    const std::string shortcut_text =
        row.shortcut && !row.submenu ? format_shortcut(ctx, *row.shortcut) : std::string();
    const tk::Galley shortcut = layout_line(ctx, shortcut_text, kShortcutFont);
    // The 64 points cover the label's left inset of 30, the shortcut's right inset of 9 and a gap
    // of 25 between the two texts. A label of 120 with a shortcut of 40 gives 224; a label of 90
    // alone gives 154, which is raised to 200.
    const float natural =
        std::max(label.size.x + (shortcut_text.empty() ? 0.0f : shortcut.size.x) + 64.0f, 200.0f);
    // The natural width is reported, not the allocated one. The allocated width is at least the
    // menu's own, so feeding it back would keep a menu from narrowing once its widest row is gone.
    menu_nav_set_extent(ui, natural);
    // The hover animation and the submenu popup are both keyed from this id, and so depend on the
    // label text.
    const tk::Id id = ui.id(row.label);
    // A row that outgrows the width decided last pass still gets its full natural width now: 260
    // in a menu 232 wide allocates 260.
    const tk::Rect rect = ui.allocate({std::max(natural, ui.max_rect().width()), kMenuRowHeight});
    const bool visible = ui.add_item(id, rect);
    tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
    register_menu_item(ui, r);
    report_widget_info(ui, r,
                       [&] { return button_access_info(enabled_ui, row.label, row.checked); });
    // The toolkit's rule for menus: the pointer on a plain row closes a submenu open beside it.
    if (!row.submenu && r.hovered && pointer_moved_this_frame(ui)) {
        if (const auto menu = tk::enclosing_menu(ui)) {
            // The record is a copy, so the reset below takes effect only through
            // store_menu_record.
            tk::MenuRecord rec = tk::menu_record(ctx, *menu);
            if (rec.open_submenu) {
                // A submenu in keyboard mode stays open when the pointer crosses a plain row; one
                // without a navigation record is treated as pointer-driven and closes.
                const auto sub = load_menu_nav(ctx, *rec.open_submenu);
                if (!sub || !sub->keyboard_mode) {
                    rec.open_submenu.reset();
                    tk::store_menu_record(ctx, *menu, rec);
                }
            }
        }
    }
    // 2.
    if (!visible)
        return r;
    // 3. Hover amount.
    const bool focus_visible = ui.focus().focus_visible() && r.has_focus;
    ContextMotion motion(ctx, palette.reduced_motion);
    // A submenu entry stays lit while its submenu is open beside it.
    const auto menu = tk::enclosing_menu(ui);
    // This matches only while the submenu's popup id is the entry's id salted with "submenu"; with
    // another salt the entry would go dark while its submenu is open.
    const bool submenu_open =
        row.submenu && menu && tk::menu_record(ctx, *menu).open_submenu == id.with("submenu");
    // The target is 1 if any of the three conditions holds, so moving from hover to keyboard focus
    // does not restart the fade. A disabled row does not light up under the pointer.
    const float amount =
        transition_value(motion, id.with("hover").value(),
                         (r.hovered && enabled_ui) || focus_visible || submenu_open ? 1.0f : 0.0f,
                         0.1f, Easing::EaseOutCubic, false, palette.reduced_motion)
            .value;
    const tk::Painter p = ui.painter();
    // 4. Highlight.
    if (amount > 0.0f) {
        // Half a point is trimmed at top and bottom, so the highlights of neighbouring rows do not
        // touch while one fades out and the next fades in.
        const tk::Rect hl{{rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.max.y - 0.5f}};
        // The attention fill reaches an alpha of 34 at full hover and 17 at half. It depends on
        // `attention` alone, so a row that is also destructive gets this fill under a label in the
        // danger colour.
        const tk::Color32 fill =
            row.attention ? premultiply(245, 158, 11, static_cast<int>(std::lround(34.0f * amount)))
                          : palette.accent_tint.gamma_multiply(amount);
        p.rect_filled(hl, tk::CornerRadii::same(3.0f), fill);
    }
    // 5. Focus ring.
    if (focus_visible)
        p.rect_stroke(rect.expand(-0.5f), tk::CornerRadii::same(4.0f), {1.0f, palette.accent},
                      tk::StrokeKind::Inside);
    // 6. Colours.
    tk::Color32 label_color = palette.text;
    // The order sets the precedence: disabled hides both special colours, and destructive wins
    // over attention.
    if (!enabled_ui)
        label_color = palette.muted.gamma_multiply(0.5f);
    else if (row.destructive)
        label_color = palette.danger;
    else if (row.attention)
        label_color = attention_color(palette);
    // 7. Icon or check mark.
    const Icon icon = row.checked ? kCheckMarkIcon : row.icon;
    // An ordinary icon brightens from the muted colour to the text colour in step with the
    // highlight.
    tk::Color32 icon_color = blend_color(palette.muted, palette.text, amount);
    // Checked is tested first, so an enabled checked row shows its mark in the accent colour even
    // when it is destructive or marked for attention.
    if (row.checked)
        icon_color = enabled_ui ? palette.accent_text : label_color;
    else if (row.destructive || row.attention || !enabled_ui)
        icon_color = label_color;
    // Icon, label and shortcut are all centred on this line. The icon spans 7 to 23 points from
    // the left edge, leaving 7 before the label at 30.
    const float mid = rect.center().y;
    paint_icon(icon, p, tk::Rect::from_min_size({rect.min.x + 7.0f, mid - 8.0f}, {16.0f, 16.0f}),
               icon_color);
    // 8. Label.
    paint_galley_at(p, label, {rect.min.x + 30.0f, mid - label.size.y * 0.5f}, label_color);
    // 9. Shortcut, or the submenu marker.
    const tk::Color32 muted = enabled_ui ? palette.muted : palette.muted.gamma_multiply(0.5f);
    // The marker's centre is 12 points from the right edge and its tip 3 further out, so the tip
    // ends at 9, in line with the right edge of the shortcuts in other rows.
    if (row.submenu)
        paint_submenu_marker(p, {rect.max.x - 12.0f, mid}, muted);
    else if (!shortcut_text.empty())
        paint_galley_at(p, shortcut,
                        {rect.max.x - 9.0f - shortcut.size.x, mid - shortcut.size.y * 0.5f}, muted);
    return r;
}

}  // namespace

// [SECTION] Menu rows

float menu_row_width(tk::Ui& ui, const MenuRowSpec& row) {
    const float label = text_width(ui.ctx(), row.label, kLabelFont);
    const float shortcut =
        row.shortcut && !row.submenu
            ? text_width(ui.ctx(), format_shortcut(ui.ctx(), *row.shortcut), kShortcutFont)
            : 0.0f;
    // Must stay equal to the natural width in row_body, or callers would size for a different row
    // than the one drawn. Nothing is allocated or registered here, so measuring does not affect
    // the menu.
    return std::max(label + shortcut + 64.0f, 200.0f);
}

tk::Response menu_row(tk::Ui& ui, const MenuRowSpec& row) {
    tk::Response r;
    // A `ui` that is already disabled needs no extra scope, since row_body takes the state from
    // `ui`. Only a disabled row in an enabled `ui` goes through the branch below.
    if (row.enabled || !ui.enabled()) {
        r = row_body(ui, row);
    } else {
        // Drawn as if enabled inside a disabled scope; the next row is enabled again.
        ui.scope(ui.layout(), [&](tk::Ui& disabled) {
            disabled.set_enabled(false);
            r = row_body(disabled, row);
        });
    }
    // Choosing a plain row closes the popup, while a submenu entry leaves it open because its
    // click concerns its own popup. The response is still returned, so the caller can act on the
    // click in the same pass.
    if (r.enabled && r.clicked() && !row.submenu && tk::enclosing_menu(ui))
        tk::close_popup(ui.ctx());
    return r;
}

tk::Response show_menu_entry(tk::Ui& ui, bool enabled, const MenuEntry& entry) {
    // Both flags must be true for the row to be enabled; the caller's flag cannot enable an entry
    // that is disabled itself.
    MenuRowSpec row = MenuRowSpec::named(entry.label, enabled && entry.enabled);
    row.shortcut = entry.shortcut;
    row.checked = entry.checked;
    row.destructive = entry.destructive;
    row.attention = entry.attention;
    row.icon = entry.icon;
    return menu_row(ui, row);
}

tk::Response show_menu_item(const MenuEntry& entry, tk::Ui& ui) {
    return show_menu_entry(ui, entry.enabled, entry);
}

// [SECTION] Label rows

namespace {

// One layout serves both the height query and the drawing, so a caller that reserves space by
// height gets the same wrapping when the row is drawn.
struct LabelRowLayout {
    float icon_column = 0.0f;
    float wrap = 0.0f;
    tk::Galley label;
    std::optional<tk::Galley> detail;
    float height = 0.0f;
};

LabelRowLayout layout_label_row(tk::Ui& ui, Icon icon, std::string_view label, float width,
                                std::optional<std::string_view> detail) {
    LabelRowLayout l;
    const bool has_icon = icon != kNoIcon;
    l.icon_column = has_icon ? 26.0f : 0.0f;
    // With an icon, a width of 240 leaves 214 for text. A width of 50 would leave 24 and is raised
    // to 40, so in very narrow rows the text may run past the given width.
    l.wrap = std::max(40.0f, width - l.icon_column);
    l.label = ui.fonts().layout(label, kLabelFont, l.wrap);
    float h = l.label.size.y;
    if (detail) {
        l.detail = ui.fonts().layout(*detail, kDetailFont, l.wrap);
        // The 2-point gap must match the offset used for the detail text in menu_label_row.
        h += l.detail->size.y + 2.0f;
    }
    l.height = std::max(h, has_icon ? 24.0f : 0.0f);
    return l;
}

}  // namespace

// Pass the same icon, texts and width as to menu_label_row; a different width can wrap differently
// and change the height.
float menu_label_row_height(tk::Ui& ui, Icon icon, std::string_view label, float width,
                            std::optional<std::string_view> detail) {
    return layout_label_row(ui, icon, label, width, detail).height;
}

tk::Response menu_label_row(tk::Ui& ui, const MenuLabelColors& colors, Icon icon,
                            std::string_view label, float width,
                            std::optional<std::string_view> detail) {
    const LabelRowLayout l = layout_label_row(ui, icon, label, width, detail);
    const tk::Id id = ui.id(label);
    const tk::Rect rect = ui.allocate({width, l.height});
    ui.add_item(id, rect);
    // The row senses hover only and is not registered with the menu, so it cannot be clicked and
    // the arrow keys pass over it.
    tk::Response r = ui.interact(id, rect, tk::Sense::Hover);
    const tk::Painter p = ui.painter();
    float x = rect.min.x;
    if (icon != kNoIcon) {
        // A 15-point icon centred in a 16 × 16 cell, then the item spacing of 10.
        const tk::Rect cell = tk::Rect::from_min_size({x, rect.center().y - 8.0f}, {16.0f, 16.0f});
        paint_icon(icon, p, cell.expand(-0.5f), colors.icon);
        x += l.icon_column;
    }
    // Each wrapped line carries its own offset within the layout, which is added to the row's
    // origin.
    for (const auto& row : l.label.rows)
        p.text({x + row.rect.min.x, rect.min.y + row.rect.min.y}, row.text, kLabelFont,
               colors.label);
    if (l.detail) {
        const float top = rect.min.y + l.label.size.y + 2.0f;
        for (const auto& row : l.detail->rows)
            p.text({x + row.rect.min.x, top + row.rect.min.y}, row.text, kDetailFont,
                   colors.detail);
    }
    // The node holds the full label and detail rather than the wrapped lines, so assistive tools
    // get each text in one piece.
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Label;
    node.label = std::string(label);
    node.description = detail ? std::string(*detail) : std::string();
    node.rect = rect;
    ui.a11y().node(std::move(node));
    return r;
}

// [SECTION] Menu style and separator

tk::Shadow popup_shadow(const ThemePalette& palette) {
    // The dark palette gets a far denser shadow, alpha 168 against 36, because black barely shows
    // on a dark ground.
    return palette.dark
               ? tk::Shadow{{0.0f, 18.0f},
                            44.0f,
                            0.0f,
                            tk::Color32::from_rgba_unmultiplied(0, 0, 0, 168)}
               : tk::Shadow{
                     {0.0f, 14.0f}, 36.0f, 0.0f, tk::Color32::from_rgba_unmultiplied(0, 0, 0, 36)};
}

// Changes the given style in place and leaves every field not set here as it was, including the
// horizontal item spacing.
void apply_menu_style(tk::Style& style, const ThemePalette& palette) {
    for (tk::WidgetVisuals* w : {&style.inactive, &style.hovered, &style.active, &style.open})
        w->bg_stroke = {0.0f, tk::Color32::transparent()};
    style.inactive.weak_bg_fill = tk::Color32::transparent();
    style.item_spacing.y = 2.0f;
    style.button_padding = {8.0f, 4.0f};
    style.interact_height = kMenuRowHeight;
    // Margin, radius, fill, stroke and shadow are repeated in menu_popup_frame; change both
    // together, or popups drawn by the two routes will differ.
    style.menu_margin = 6.0f;
    style.menu_radius = tk::CornerRadii::same(6.0f);
    style.window_fill = palette.raised;
    style.window_stroke = {1.0f, palette.border};
    style.popup_shadow = popup_shadow(palette);
    style.hovered.weak_bg_fill = palette.accent_tint;
    style.open.weak_bg_fill = palette.accent_tint;
    style.hovered.corner_radius = 3.0f;
}

tk::PopupFrame menu_popup_frame(const ThemePalette& palette, float width) {
    return tk::PopupFrame{.width = width,
                          .margin = {6.0f, 6.0f},
                          .fill = palette.raised,
                          .stroke = {1.0f, palette.border},
                          .radius = 6.0f,
                          .shadow = popup_shadow(palette)};
}

void use_menu_style(tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    // The current style is shared and read-only, so a copy is changed and installed; other holders
    // of the old style keep it unchanged.
    tk::Style style = *ui.style();
    apply_menu_style(style, palette);
    ui.set_style(std::make_shared<const tk::Style>(std::move(style)));
    // Read back after set_style, so this applies the menu's 2-point vertical spacing and not the
    // earlier value.
    ui.set_spacing(ui.style()->item_spacing);
}

void paint_separator(tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    const tk::Rect r = ui.allocate({ui.available_size().x, 1.0f});
    // The centre of a 1-point strip lies on a half point: a strip from 100 to 101 puts the line at
    // 100.5, and the 1-point stroke fills it exactly.
    const float y = r.center().y;
    ui.painter().line_segment({r.min.x, y}, {r.max.x, y},
                              {1.0f, palette.border.gamma_multiply(0.55f)});
}

// [SECTION] Popups of responses

namespace {

void show_response_popup(tk::Ui& ui, const tk::Response& response, tk::Id popup,
                         const std::function<void(tk::Ui&)>& contents, PopupContents as) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = ui_theme(ui);
    // With no parent menu and no bar, the popup stands alone; the response's widget is its opener.
    const MenuLink link{response.id, popup, std::nullopt, std::nullopt};
    tk::show_popup(ui, popup, response.rect, menu_popup_frame(palette, menu_min_width(ctx, popup)),
                   true, [&](tk::Ui& m) {
                       // Plain contents get the popup frame but neither the menu style nor
                       // menu_panel, so they must bring their own key handling.
                       if (as == PopupContents::Plain) {
                           contents(m);
                           return;
                       }
                       // The style is set before the panel runs, so the rows are laid out with it.
                       use_menu_style(m);
                       menu_panel(m, link, contents);
                   });
}

}  // namespace

void context_menu_popup(tk::Ui& ui, const tk::Response& response,
                        const std::function<void(tk::Ui&)>& contents) {
    // Deriving the id from the response gives each widget its own context menu without the caller
    // having to name one.
    const tk::Id popup = response.id.with("popup");
    // A second secondary click closes the menu again. The toggle comes before the show call, which
    // therefore works on the new state.
    if (response.secondary_clicked)
        tk::toggle_popup(ui.ctx(), popup);
    show_response_popup(ui, response, popup, contents, PopupContents::Menu);
}

void button_popup(tk::Ui& ui, const tk::Response& response, tk::Id popup,
                  const std::function<void(tk::Ui&)>& contents, PopupContents as) {
    // Unlike context_menu_popup, this reacts to an ordinary click and uses the caller's popup id,
    // so the caller must pass the same id on every pass.
    if (response.clicked())
        tk::toggle_popup(ui.ctx(), popup);
    show_response_popup(ui, response, popup, contents, as);
}

}  // namespace dizirev::kit
