/*
 * Draws a header row that opens and closes a body below it, either plain or inside a card.
 * `show_disclosure` loads the open flag from the `Ui` memory, passes it by reference through
 * `disclosure_surface` to `disclosure_header`, and stores it afterwards. The header toggles the
 * flag first and then uses it for the chevron, the accessibility node and the body, so a click
 * takes effect in the same frame. A caller that keeps the flag itself can start at
 * `disclosure_surface`.
 */
#include "kit/widgets/disclosure.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/controls/surfaces.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {
namespace {

// Runs `body` inside margins (no frame is drawn); the body is at least as wide as the space.
void with_margins(tk::Ui& ui, float left, float right, float top, float bottom,
                  const DisclosureBody& body) {
    const tk::Rect rem = ui.remaining_rect();
    // In a space narrower than the margins the right edge stops at the left one: a space from 0 to
    // 20 with margins 24 and 4 gives 24 to 24, a width of zero and not a negative one.
    const tk::Rect inner{{rem.min.x + left, rem.min.y + top},
                         {std::max(rem.min.x + left, rem.max.x - right), rem.max.y}};
    tk::Ui c = ui.child(inner, tk::Layout{});
    c.set_min_width(inner.width());
    body(c);
    // The parent is given the body's real extent with the margins added back. In a card with 200
    // points of space the inner area is 12 to 188; a body that stays within it takes 0 to 200, and
    // one that reaches 220 takes 0 to 232.
    const tk::Rect used = c.finished_rect();
    ui.allocate_rect({{used.min.x - left, used.min.y - top},
                      {std::max(used.max.x, inner.max.x) + right, used.max.y + bottom}});
}

}  // namespace

float disclosure_header_height(const ThemePalette& palette) {
    return palette.comfortable ? 36.0f : 32.0f;
}

// The flag is stored sparsely: a disclosure never touched writes nothing and follows
// `default_open`. Say the default is closed: the first click stores true, and the second brings
// the flag back to the default. Without the check for a click that second change would not be
// written, and the stored true would open it again in the next frame.
DisclosureResult show_disclosure(const Disclosure& spec, tk::Ui& ui, const DisclosureBody& body) {
    // 1, 2. The id and the open state.
    const tk::Id id = ui.id(spec.id_source);
    const tk::Id open_id = id.with("open");
    const bool* stored = ui.memory().get<bool>(open_id);
    bool open = stored != nullptr ? *stored : spec.default_open;
    // 3. The surface, which may toggle it.
    const DisclosureResult result = disclosure_surface(spec, ui, open, body);
    // 4. Written when it differs from the default, or when the header was activated (even when
    // the toggle brought it back to the default).
    if (open != spec.default_open || result.header.clicked())
        ui.memory().insert<bool>(open_id, open);
    return result;
}

DisclosureResult disclosure_surface(const Disclosure& spec, tk::Ui& ui, bool& open,
                                    const DisclosureBody& body) {
    const ThemePalette palette = ui_theme(ui);
    const tk::Id id = ui.id(spec.id_source);
    DisclosureResult result;
    if (!spec.card) {
        // The header sets the vertical spacing to zero; the scope keeps that change away from the
        // caller's own layout.
        ui.scope(tk::Layout{}, [&](tk::Ui& plain) {
            result = disclosure_header(spec, id, palette, open, body, plain);
        });
        return result;
    }
    // Chosen before the header runs, so in the frame of a click the card still has the fill of the
    // old state.
    const Color32 fill =
        open ? palette.raised
             : blend_color(palette.raised, palette.surface, palette.dark ? 0.42f : 0.34f);
    const Color32 outline = blend_color(fill, palette.border, palette.dark ? 0.48f : 0.42f);
    const tk::CornerRadii radii = tk::CornerRadii::same(8.0f);
    const tk::Frame frame{
        .inner_margin = {0.0f, 0.0f}, .fill = fill, .stroke = {1.0f, outline}, .radii = radii};
    const tk::Rect outer = ui.frame(id.with("card"), frame, [&](tk::Ui& inside) {
        result = disclosure_header(spec, id, palette, open, body, inside);
    });
    // Comes after the frame because the card's outer rectangle is known only once its content has
    // been laid out.
    paint_top_highlight(ui.painter(), outer, radii,
                        palette.dark ? Color32{10, 10, 10, 10} : Color32{95, 95, 95, 95});
    return result;
}

// `id` is handed in and not derived from `ui`, which is a nested one here; this keeps it equal to
// the id `show_disclosure` stores the flag under. `open` may change during the call.
DisclosureResult disclosure_header(const Disclosure& spec, tk::Id id, const ThemePalette& palette,
                                   bool& open, const DisclosureBody& body, tk::Ui& ui) {
    DisclosureResult result;
    // 1. No spacing between the header and the body.
    ui.set_spacing({ui.spacing().x, 0.0f});
    // 2. The header row.
    const float height = disclosure_header_height(palette);
    // In a narrow space the row keeps `kDisclosureMinWidth` and may be wider than what is
    // available.
    const float width = std::max(ui.available_size().x, kDisclosureMinWidth);
    const tk::Rect row = ui.allocate({width, height});
    const bool visible = ui.add_item(id, row);
    tk::Response r = ui.interact(id, row, tk::Sense::ClickFocusable);
    // 3. Toggle on a click or a keyboard activation.
    if (ui.enabled() && r.clicked()) {
        // Has to come before the transition and the body, which both read the new value.
        open = !open;
        r.mark_changed();
        swallow_activation_keys(ui, r);
    }
    // 4. The chevron's turn.
    const float f =
        context_transition(ui.ctx(), id.with("anim"), open ? 1.0f : 0.0f, kDisclosureAnimation_s,
                           Easing::Smoothstep, true, palette.reduced_motion);
    // 5. The row.
    if (visible) {
        const tk::Painter painter = ui.painter();
        if (r.hovered && ui.enabled())
            painter.rect_filled(row, tk::CornerRadii::same(spec.card ? 7.0f : 6.0f),
                                palette.accent_tint.gamma_multiply(0.45f));
        // Everything in the row is offset from this. In a card the chevron is centred at 18, and
        // the icon, or the title without one, starts at 32; after an icon the title starts at 54.
        // Without a card each is 6 less.
        const float pad = spec.card ? 12.0f : 6.0f;
        const float cy = (row.min.y + row.max.y) * 0.5f;
        paint_disclosure_chevron(painter, palette.muted, row.min.x + pad + 6.0f, cy, f);
        float x = row.min.x + pad + 20.0f;
        if (spec.icon != kNoIcon) {
            paint_icon(spec.icon, painter, tk::Rect{{x, cy - 7.5f}, {x + 15.0f, cy + 7.5f}},
                       palette.accent_text);
            x += 22.0f;
        }
        const tk::Galley title = layout_line(ui.ctx(), spec.title, tk::FontId{.size_pt = 13.0f});
        paint_galley_at(painter, title, {x, cy - title.size.y * 0.5f}, palette.text);
        if (spec.detail) {
            const tk::Galley detail =
                layout_line(ui.ctx(), *spec.detail, tk::FontId{.size_pt = 12.0f});
            paint_galley_at(painter, detail,
                            {row.max.x - pad - detail.size.x, cy - detail.size.y * 0.5f},
                            palette.muted);
        }
        if (ui.ctx().input_state().window_focused && r.has_focus)
            painter.rect_stroke(row.expand(-1.0f), tk::CornerRadii::same(6.0f),
                                {1.5f, palette.accent}, tk::StrokeKind::Inside);
    }
    // Outside the visible branch, so a header scrolled out of view is still reported, with the
    // state after the toggle.
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Button;
    node.label = spec.title;
    node.value = open ? "expanded" : "collapsed";
    node.rect = row;
    node.enabled = ui.enabled();
    node.focused = r.has_focus;
    ui.a11y().node(node);
    // Copied only now, so that the caller also sees the changed mark set by a toggle.
    result.header = r;
    // 6. The body.
    if (open) {
        // Only the chevron is animated: the body appears or goes at once with the flag. In a card
        // a thin line, inset by 10 at both ends, parts it from the header.
        if (spec.card) {
            ui.painter().line_segment({row.min.x + 10.0f, row.max.y},
                                      {row.max.x - 10.0f, row.max.y},
                                      {1.0f, blend_color(palette.raised, palette.border, 0.45f)});
            with_margins(ui, 12.0f, 12.0f, 10.0f, 10.0f, body);
        } else {
            with_margins(ui, 24.0f, 4.0f, 6.0f, 8.0f, body);
        }
        result.body_drawn = true;
    }
    return result;
}

void paint_disclosure_chevron(const tk::Painter& painter, Color32 color, float cx, float cy,
                              float f) {
    // A colour of all zeros is fully transparent, so there is nothing to draw.
    if (color == Color32{})
        return;
    // Clamping does not remove a NaN, so a value that is not finite is treated as closed.
    const float t = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    const float a = t * std::numbers::pi_v<float> * 0.5f;
    const float s = std::sin(a);
    const float c = std::cos(a);
    // The corner points (-2, -4), (2.2, 0) and (-2, 4) turned about the centre by up to a quarter
    // turn. At `f` = 0 they point right; at 1 they become (4, -2), (0, 2.2) and (-4, -2), which
    // points down, as y grows downward.
    const tk::Vec2 points[] = {{cx - 2.0f * c + 4.0f * s, cy - 2.0f * s - 4.0f * c},
                               {cx + 2.2f * c, cy + 2.2f * s},
                               {cx - 2.0f * c - 4.0f * s, cy - 2.0f * s + 4.0f * c}};
    painter.polyline(points, false, {1.5f, color});
}

}  // namespace dizirev::kit
