// Index:
// [SECTION] Action card
// [SECTION] Action row
#include "studio/components/analysis/action.hpp"

#include <algorithm>
#include <cmath>

#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

// [SECTION] Action card

namespace {
// Below this size a badge's text is not read but guessed at.
constexpr float kReadableBadgePt = 8.0f;
}  // namespace

// Stores the coordinates in any case, but keeps the artwork only when they span a real area. {0.5,
// 0, 0.5, 1} has no width, so the artwork is reset and action_card paints its plain ink
// background.
ActionCard card_with_artwork(ActionCard card, renderer::TextureId artwork,
                             std::array<float, 4> uv) {
    // The ordering tests below already fail for NaN but would let infinity through, as 0 <
    // infinity holds; hence the separate test.
    const bool finite = std::all_of(uv.begin(), uv.end(), [](float v) { return std::isfinite(v); });
    card.artwork_uv = uv;
    if (finite && uv[0] < uv[2] && uv[1] < uv[3])
        card.artwork = artwork;
    else
        card.artwork.reset();
    return card;
}

// Allots one bar per 3 points of width, held between 3 and 18: a span of 40 gives 13 bars, and 54
// or more gives 18.
std::vector<CardBar> action_card_bars(float span, std::span<const float> levels) {
    std::vector<CardBar> bars;
    // Written as a negation so that NaN also returns here, before it could reach the conversion to
    // an integer.
    if (!(span > 8.0f))
        return bars;
    const auto n = static_cast<std::size_t>(std::clamp(std::floor(span / 3.0f), 3.0f, 18.0f));
    const std::size_t N = levels.size();
    for (std::size_t i = 0; i < n; ++i) {
        CardBar b;
        // The start rounds down and the end rounds up, so neighbours may share a level and no bar
        // is left without one while there are levels. Five levels over three bars give 0..2, 1..4
        // and 3..5.
        b.first = i * N / n;
        b.end = std::min(((i + 1) * N + n - 1) / n, N);
        // Starts below the scale's bottom, so a bar with no finite level ends at fill 0. On that
        // scale −78 and lower give 0, −39 gives 0.5, and 0 or higher gives 1.
        float m = -120.0f;
        for (std::size_t k = b.first; k < b.end; ++k)
            if (std::isfinite(levels[k]))
                m = std::max(m, levels[k]);
        b.fill = std::clamp(m / 78.0f + 1.0f, 0.0f, 1.0f);
        bars.push_back(b);
    }
    return bars;
}

// The text gets 9 points of padding until the room runs out. With 40 points of room, a 50 point
// text containing a blank and a band of 26, the badge is 40 wide and 24 tall.
tk::Rect action_card_badge(float xl, float xr, float mb, float band_height, float text_width,
                           bool words) {
    const float room = xr - xl;
    const float bw = std::min(room, text_width + 9.0f);
    // The taller badge needs all three: a blank to break at, text that overflows one row, and a
    // band that can hold 24 points.
    const float half = words && text_width + 9.0f > room && band_height >= 24.0f ? 12.0f : 8.0f;
    return tk::Rect{{xl, mb - half}, {xl + bw, mb + half}};
}

// Tries the compact badge first and moves to a band-wide one only if the fitted text comes out in
// one row below the readable size. Each candidate is measured with fit_text, so the choice follows
// the size the text would really get.
tk::Rect action_card_badge_rect(tk::Context& ctx, float x0, float xl, float xr, float mb,
                                float band_height, std::string_view text, tk::FontId font) {
    const LabelFont label{"ui", font.size_pt, font};
    tk::Rect badge = action_card_badge(xl, xr, mb, band_height, kit::text_width(ctx, text, font),
                                       text.find(' ') != std::string_view::npos);
    // The inset of 1 matches the box action_card paints the text into; measuring another box could
    // choose a layout the painted text does not fit.
    const FittedText fitted = fit_text(ctx, badge.expand(-1), text, label);
    if (fitted.wrapped || fitted.galley.font.size_pt >= kReadableBadgePt)
        return badge.height() > 16.0f && !fitted.wrapped
                   ? tk::Rect{{badge.min.x, mb - 8}, {badge.max.x, mb + 8}}
                   : badge;
    // The long-text layout: the band's whole width, as tall as the band allows up to two rows.
    const float half = std::clamp(band_height, 16.0f, 28.0f) / 2.0f;
    // Starts near the card's left edge, not at xl, so it can reach over the artwork. The max keeps
    // the width from going negative when xr lies left of that start.
    const tk::Rect wide{{x0 + 6.0f, mb - half}, {std::max(x0 + 6.0f, xr), mb + half}};
    // Only where that gives the text more room than the badge had.
    if (!(wide.width() > badge.width()))
        return badge;
    // A text that stays on one row there (one without blanks) keeps the badge's one row.
    if (half > 8.0f && !fit_text(ctx, wide.expand(-1), text, label).wrapped)
        return tk::Rect{{wide.min.x, mb - 8}, {wide.max.x, mb + 8}};
    return wide;
}

std::string action_card_label(const ActionCard& card) {
    return card.badge ? card.title + "  " + *card.badge : card.title;
}

namespace {

constexpr Color32 kCardInk = hex(0x070832);
constexpr Color32 kCardCream = hex(0xFFEDC4);
constexpr Color32 kCardCyan = hex(0x30F2D9);
constexpr Color32 kCardAmber = hex(0xFFBE36);

// Shared by the card, the row and the row's action button. Single, double and triple clicks are
// joined in one condition, so a frame reports at most one Clicked event per response.
void report_a11y(tk::Ui& ui, const tk::Response& r, tk::Role role, const std::string& label,
                 bool selected) {
    tk::A11yNode node;
    node.id = r.id;
    node.role = role;
    node.label = label;
    node.rect = r.rect;
    node.selected = selected;
    node.enabled = ui.enabled();
    node.focused = r.has_focus;
    ui.a11y().node(std::move(node));
    if (r.clicked() || r.double_clicked || r.triple_clicked)
        ui.a11y().event(tk::a11y_event::Clicked{r.id});
    if (r.gained_focus)
        ui.a11y().event(tk::a11y_event::FocusGained{r.id});
}

}  // namespace

// Input, accessibility and the hover animation are handled before the visibility test, so a card
// outside the clip still takes part in them. Painting then goes from back to front: ink, artwork,
// title, icon, badge, bars and bottom line.
tk::Response action_card(tk::Ui& ui, const ActionCard& card, const LabelFont& title_font,
                         float height) {
    const tk::Rect rect = ui.allocate({ui.available_size().x, height});
    const tk::Id id = ui.id("action-card");
    const tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
    if (r.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    report_a11y(ui, r, tk::Role::Button, action_card_label(card), card.active != 0);
    const bool focused = keyboard_focused(ui.ctx(), r);
    const bool hot = r.hovered || focused;
    kit::ContextMotion motion(ui.ctx(), kit::context_theme(ui.ctx()).reduced_motion);
    // Keyboard focus drives the same transition as hovering. The resulting h runs between 0 and 1
    // and feeds the artwork's alpha, the title colour, the icon's shift and the bottom line.
    const kit::Animated anim = kit::transition_value(motion, id.value(), hot ? 1.0f : 0.0f, 0.13f,
                                                     kit::Easing::Linear, false, false);
    if (anim.animating)
        ui.ctx().request_repaint();
    const float h = anim.value;
    const bool visible = ui.clip().intersect(rect).is_positive();
    if (!visible || !(rect.width() > 0.0f) || !(rect.height() > 0.0f))
        return r;
    const tk::Painter p = ui.painter().with_clip(rect);
    const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
    const float W = rect.width(), H = rect.height();
    const float mid = (y0 + y1) / 2.0f;
    const float pr = r.is_pointer_button_down_on ? 1.0f : 0.0f;
    p.rect_filled(rect, {}, kCardInk);
    if (card.artwork) {
        // At rest the artwork has alpha 237, rising to 255 at full hover. A press overrides both
        // with 189, without waiting for the animation.
        const auto alpha =
            r.is_pointer_button_down_on
                ? std::uint8_t{189}
                : static_cast<std::uint8_t>(std::lround(255.0f * (0.93f + 0.07f * h)));
        p.image(
            *card.artwork, rect,
            {{card.artwork_uv[0], card.artwork_uv[1]}, {card.artwork_uv[2], card.artwork_uv[3]}},
            white_a(alpha));
        // Shades the artwork beneath the title and controls, which start at 51% of the width; the
        // alpha peaks at 99 at stop 0.61 and falls to 26 at the end.
        const GradientStop shade[] = {
            {0.45f, Color32{}}, {0.61f, Color32{3, 3, 20, 99}}, {1, Color32{1, 1, 5, 26}}};
        paint_linear_gradient(p, rect, true, shade);
    }
    // A press moves the title down by one point through pr. For a 200 × 60 card at the origin the
    // box covers x 102..195 and y 6.6..32.
    const tk::Rect T{{x0 + 0.51f * W, y0 + 0.11f * H + pr}, {x1 - 5, mid + 2 + pr}};
    // The ink copy sits 1.4 lower and is drawn first, so the title proper lies on top of its
    // shadow.
    paint_fitted_text(ui.ctx(), p, T.translate({0, 1.4f}), card.title, title_font, kCardInk);
    paint_fitted_text(ui.ctx(), p, T, card.title, title_font, mixed(kCardCream, hex(0xFFFFFF), h));
    const float yb0 = mid + 3, yb1 = y1 - 0.11f * H;
    const float mb = (yb0 + yb1) / 2.0f;
    // The icon slides right by up to 1.5 with h. As xr is taken from its left edge, the room for
    // badge and bars grows along with it.
    const tk::Rect icon = rect_centered({x1 - 19 + 1.5f * h, mb}, 8, 8);
    kit::paint_icon(
        kit::Icon{static_cast<std::uint8_t>(card.active != 0 || card.has_progress != 0 ? 76 : 10)},
        p, icon, card.active != 0 ? kCardCyan : kCardCream);
    const float xr = icon.min.x - 4;
    float xl = x0 + 0.51f * W + 5;
    if (card.badge) {
        const tk::FontId bf = kit::font_with_size(ui, 10.0f);
        const tk::Rect badge =
            action_card_badge_rect(ui.ctx(), x0, xl, xr, mb, yb1 - yb0, *card.badge, bf);
        p.rect_filled(badge, tk::CornerRadii::same(1), kCardAmber);
        paint_fitted_text(ui.ctx(), p, badge.expand(-1), *card.badge, {"ui", 10.0f, bf}, kCardInk);
        // The max stops a band-wide badge, which starts left of xl, from pulling the bars left.
        // When such a badge reaches xr the remaining span is negative and action_card_bars returns
        // none.
        xl = std::max(xl, badge.max.x) + 7;
    }
    const auto bars = action_card_bars(xr - xl, card.levels);
    const float hmax = std::min(yb1 - yb0, 22.0f);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Each bar stands in the middle of an equal slot: a span of 30 gives 10 bars at 1.5, 4.5
        // and so on up to 28.5.
        const float x =
            xl + (static_cast<float>(i) + 0.5f) / static_cast<float>(bars.size()) * (xr - xl);
        // This is half the bar's length. The added 1 keeps a silent bar visible as a short tick,
        // while fill 1 with hmax 22 gives 10.68.
        const float e = bars[i].fill * hmax * 0.44f + 1.0f;
        p.line_segment({x, mb - e}, {x, mb + e}, {1.6f, kCardCyan});
    }
    // Progress takes the place of the state underline, as both would lie on the card's bottom
    // edge.
    if (card.has_progress != 0) {
        p.line_segment({x0, y1 - 1.5f}, {x0 + W * card.progress, y1 - 1.5f}, {3.0f, kCardCyan});
    } else if (card.active != 0 || focused || h > 0.0f) {
        // Active or focused cards get the full line at once; otherwise its strength follows h, so
        // it fades out after the pointer leaves.
        const float e = card.active != 0 || focused ? 1.0f : h;
        p.line_segment({x0, y1 - 1}, {x1, y1 - 1}, {2.0f, scaled(kCardCyan, e)});
    }
    return r;
}

// [SECTION] Action row

ActionRowMetrics action_row_metrics(float width) {
    // The two limits are independent: a width of 200 takes the narrow layout with the 12.25 font,
    // and only below 195 does the font shrink as well.
    ActionRowMetrics m;
    m.narrow = width < 211.0f;
    m.font_size = width < 195.0f ? 11.75f : 12.25f;
    m.panel_width = m.narrow ? 33.0f : 50.0f;
    m.curve_width = m.narrow ? 19.0f : 31.0f;
    return m;
}

std::string action_row_label(const ActionRow& row) {
    return row.detail ? row.title + " \u00B7 " + *row.detail : row.title;
}

// Splits the row into a main zone and an optional action zone at its right end, each with its own
// response. The action response stays empty when action_state is 2.
ActionRowResponse action_row(const ActionRow& row, tk::Ui& ui) {
    ActionRowResponse out;
    const kit::ThemePalette pal = kit::ui_theme(ui);
    const tk::Rect rect = ui.allocate({ui.available_size().x, 30.0f});
    const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
    const float w = rect.width();
    const float cy = (y0 + y1) / 2.0f;
    const ActionRowMetrics m = action_row_metrics(w);
    const bool has_action = row.action_state != 2;
    // Under 28 points of width the max leaves the main zone empty instead of turning its rectangle
    // inside out.
    const float xr = has_action ? std::max(x0, x1 - 28.0f) : x1;
    // The salt tells rows of one ui apart, and the action's id is derived from the row's, so rows
    // sharing a salt would share both ids.
    const tk::Id row_id = ui.id().with(row.salt);
    out.row = ui.interact(row_id, {{x0, y0}, {xr, y1}}, tk::Sense::ClickFocusable);
    report_a11y(ui, out.row, tk::Role::Selectable, action_row_label(row), row.selected);
    bool action_hot = false;
    if (has_action) {
        tk::Response a =
            ui.interact(row_id.with("action"), {{xr, y0}, {x1, y1}}, tk::Sense::ClickFocusable);
        report_a11y(ui, a, tk::Role::Button, row.action_label, row.action_state == 1);
        kit::hover_tooltip(ui, a, row.action_label);
        if (a.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
        action_hot = a.hovered || keyboard_focused(ui.ctx(), a);
        out.action = a;
    }
    // Pointing at the action lights the whole row too, since the action lies outside the main zone
    // and would otherwise leave it unlit.
    const bool hot = out.row.hovered || keyboard_focused(ui.ctx(), out.row) || action_hot;
    if (out.row.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    if (!ui.clip().intersect(rect).is_positive())
        return out;
    const tk::Painter p = ui.painter().with_clip(rect);
    const Color32 k = row.tint.value_or(pal.accent_text);
    // The display look needs a curve and at least 160 points, the same width limit under which the
    // curve itself is dropped.
    const bool shown = row.display && w >= 160.0f && !row.curve.empty();
    const Color32 panel{13, 20, 25, 255};
    const Color32 lit{240, 226, 196, 255};
    const Color32 dark_ink{28, 31, 34, 255};
    if (hot || row.selected) {
        p.rect_filled(rect, {}, row.selected ? scaled(k, hot ? 0.19f : 0.11f) : pal.subtle);
        if (row.selected)
            p.rect_filled({{x0, y0}, {x0 + 2.5f, y1}}, {}, k);
    }
    if (shown) {
        const float pw = m.panel_width;
        p.rect_filled({{x0, y0}, {x0 + pw, y1}}, {}, panel);
        p.line_segment({x0 + pw, y0}, {x0 + pw, y1}, {1.0f, pal.dark ? white_a(36) : white_a(130)});
        if (row.selected) {
            p.rect_filled({{x0 + pw + 1, y0 + 1}, {x1, y1 - 1}}, {},
                          hot ? mixed(lit, hex(0xFFFFFF), 0.28f) : lit);
            p.line_segment({x0 + pw + 1, y0 + 1.5f}, {x1, y0 + 1.5f}, {1.0f, white_a(140)});
            p.line_segment({x0 + pw + 1, y1 - 1.5f}, {x1, y1 - 1.5f}, {1.0f, black_a(91)});
            // The panel has just covered the tint strip drawn with the background, so it is
            // painted again here. The hover branch below tints the panel for the same reason.
            p.rect_filled({{x0, y0}, {x0 + 3, y1}}, {}, k);
            // The triangle's tip reaches 4 points into the panel and its base overlaps the lit
            // plate by 1, so the two join without a gap.
            const Vec2 notch[3] = {{x0 + pw - 4, cy}, {x0 + pw + 2, cy - 4}, {x0 + pw + 2, cy + 4}};
            p.convex_filled(notch, lit);
        } else if (hot) {
            p.rect_filled({{x0, y0}, {x0 + pw, y1}}, {}, scaled(k, 0.13f));
        }
    }
    const float s = x0 + (m.narrow ? 9.0f : 13.0f);
    float tx = s;
    if (!row.curve.empty() && w >= 160.0f) {
        const float cl = shown ? s - 2 : s;
        const float cw = m.curve_width;
        const std::size_t n = row.curve.size();
        // One sample cannot make a line and would divide by zero below; its column is still
        // reserved, which keeps titles aligned between rows.
        if (n >= 2) {
            std::vector<Vec2> pts(n);
            for (std::size_t i = 0; i < n; ++i) {
                // A non-finite sample lands on the centre line. Positive values go up, because y
                // grows downwards; 1 lies 7.84 above the centre.
                const float v = std::clamp(finite_or_zero(row.curve[i]), -1.0f, 1.0f);
                pts[i] = {cl + cw * static_cast<float>(i) / static_cast<float>(n - 1),
                          cy - 0.49f * 16.0f * v};
            }
            const bool gradient = row.curve_colours.has_value();
            if (gradient) {
                Color32 a = row.curve_colours->first;
                Color32 b = row.curve_colours->second;
                // Selection replaces the row's own curve colours with its tint, while hovering
                // alone just raises the strength from 0.78 to 1.
                if ((hot || row.selected) && row.selected) {
                    a = k;
                    b = mixed(k, pal.text, 0.46f);
                }
                const float f = hot || row.selected ? 1.0f : 0.78f;
                tk::shape::Mesh strip;
                std::vector<Color32> cols(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const Color32 g = mixed(a, b, std::clamp((pts[i].x - cl) / cw, 0.0f, 1.0f));
                    strip.vertices.push_back({pts[i], {0, 0}, scaled(g, 0.48f * f)});
                    strip.vertices.push_back({{pts[i].x, cy}, {0, 0}, scaled(g, 0.1f * f)});
                    cols[i] = scaled(g, f);
                    if (i > 0) {
                        // Every point adds two vertices, on the curve (even index) and on the
                        // centre line (odd). For i = 1, q is 2 and the triangles are 0, 1, 2 and
                        // 2, 1, 3.
                        const auto q = static_cast<std::uint32_t>(2 * i);
                        strip.indices.insert(strip.indices.end(),
                                             {q - 2, q - 1, q, q, q - 1, q + 1});
                    }
                }
                p.mesh(std::move(strip));
                p.line_segment({cl, cy}, {cl + cw, cy}, {1.0f, scaled(b, 0.19f)});
                p.polyline_colored(pts, cols, 1.45f);
            } else {
                Color32 z = hot || row.selected ? k : scaled(mixed(k, pal.muted, 0.58f), 0.86f);
                // The panel stays dark in a light theme too, so the curve takes a fixed pale
                // colour there, even when hot or selected.
                if (shown && !pal.dark)
                    z = Color32{191, 184, 253, 255};
                p.line_segment({cl, cy}, {cl + cw, cy}, {1.0f, scaled(z, 0.2f)});
                p.polyline(pts, false, {1.4f, z});
            }
        }
        // In the wide layout the title starts 54 points from the left edge, or 58 with the
        // display, which is 8 past the 50 point panel.
        tx = cl + cw + (shown ? (m.narrow ? 12.0f : 16.0f) : (m.narrow ? 7.0f : 10.0f));
    }
    float re = has_action ? xr - 2 : xr - 11;
    if (row.detail) {
        // The detail appears in the row only as an icon; its text is given by the tooltip and the
        // accessibility label. Dark ink is needed on the lit plate.
        const Color32 c = shown && row.selected ? dark_ink
                          : hot || row.selected ? k
                                                : scaled(pal.muted, 0.78f);
        kit::paint_icon(kit::Icon{121}, p, rect_centered({re - 7, cy}, 6.5f, 6.5f), c);
        re -= m.narrow ? 16.0f : 20.0f;
    }
    const tk::FontId font{.size_pt = m.font_size};
    const kit::ElidedText title = kit::elide_to_width(ui.ctx(), row.title, font, re - tx);
    // The space left between curve and icons can be tiny or negative, so the title is skipped at
    // 10 points or less.
    if (re - tx > 10.0f) {
        const Color32 c = !row.selected ? pal.text : shown ? dark_ink : k;
        kit::paint_galley_at(p, title.galley, {tx, cy - title.galley.size.y / 2.0f}, c);
    }
    if (row.detail)
        kit::hover_tooltip(ui, out.row, action_row_label(row));
    else if (title.shortened)
        kit::hover_tooltip(ui, out.row, row.title);
    // The icon may be hidden while its zone still takes input; hovering or focusing it makes the
    // row hot and so reveals it.
    if (has_action && (hot || row.action_state == 1 || row.action_icon == 18)) {
        const Vec2 ac{(xr + x1) / 2.0f, cy};
        if (action_hot)
            p.circle_filled(ac, 11.0f, scaled(pal.text, 0.1f));
        const Color32 c = shown && row.selected   ? dark_ink
                          : row.action_state == 1 ? pal.warning
                          : hot                   ? pal.text
                                                  : pal.muted;
        kit::paint_icon(kit::Icon{row.action_icon}, p, rect_centered(ac, 7.5f, 7.5f), c);
    }
    return out;
}

}  // namespace dizirev::studio
