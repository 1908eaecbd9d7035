/*
 * Lays out and paints the small building blocks that dialogs are composed of. Both frames go
 * through `margined`, which runs the content first and paints the background afterwards into a
 * slot reserved beneath it, since the size is known only then. The icon tile and the spinner
 * allocate a fixed square and draw straight into it with the painter, while the callout and
 * document contents first pin the width and then arrange a row. No state is kept between calls,
 * and the spinner's angle comes from the context's clock.
 */
#include "kit/dialogs/frames.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/chip.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

tk::FontId frame_font(float size_pt, tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = tk::FontFamily::Proportional, .weight = weight, .size_pt = size_pt};
}

// Runs `content` inside margins, then fills the reserved slot under it with `paint` over the
// frame's final rectangle (so the fill follows the content this frame, with no pass to discard).
tk::Rect margined(tk::Ui& ui, tk::Vec2 margin, const std::function<void(tk::Ui&)>& content,
                  const std::function<void(const tk::Painter&, tk::Rect)>& under,
                  const std::function<void(const tk::Painter&, tk::Rect)>& over) {
    // Must be reserved before the content runs: the slot's place in the paint order is what puts
    // the fill beneath the content.
    const tk::PaintSlot slot = ui.reserve_slot();
    const tk::Rect rem = ui.remaining_rect();
    tk::Ui inner = ui.child({rem.min + margin, rem.max - margin}, tk::Layout{});
    content(inner);
    // The rectangle the content really used, not the space offered. Content of 100 × 20 with
    // margins of 14 × 11 gives a frame of 128 × 42.
    const tk::Rect used = inner.finished_rect();
    const tk::Rect outer{used.min - margin, used.max + margin};
    ui.fill_slot(slot, [&](const tk::Painter& p) { under(p, outer); });
    // Optional: the callout frame passes an empty function here.
    if (over)
        over(ui.painter(), outer);
    // Claims the frame in the parent's layout, which has to wait until the content has settled the
    // size.
    ui.allocate_rect(outer);
    return outer;
}

}  // namespace

// Empty text counts as blank too. Only the six ASCII white-space characters are skipped, so a
// no-break space makes the text non-blank.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// [SECTION] Card and callout frames

Color32 card_fill(const ThemePalette& palette) {
    return palette.dark ? palette.surface : palette.background;
}

// The outline is painted after the content and so lies on top of anything that reaches the edge.
tk::Rect card_frame(tk::Ui& ui, const ThemePalette& palette,
                    const std::function<void(tk::Ui&)>& content) {
    const tk::CornerRadii radii = tk::CornerRadii::same(9.0f);
    return margined(
        ui, {14.0f, 11.0f}, content,
        [&](const tk::Painter& p, tk::Rect r) { p.rect_filled(r, radii, card_fill(palette)); },
        [&](const tk::Painter& p, tk::Rect r) {
            p.rect_stroke(r, radii, {1.0f, palette.border}, tk::StrokeKind::Inside);
        });
}

// Unlike in `card_frame`, fill and outline both go into the slot beneath, so the content is
// painted over the outline.
tk::Rect callout_frame(tk::Ui& ui, Color32 fill, Color32 outline,
                       const std::function<void(tk::Ui&)>& content) {
    const tk::CornerRadii radii = tk::CornerRadii::same(8.0f);
    return margined(ui, {13.0f, 10.0f}, content,
                    [&](const tk::Painter& p, tk::Rect r) {
                        p.rect_filled(r, radii, fill);
                        p.rect_stroke(r, radii, {1.0f, outline}, tk::StrokeKind::Inside);
                    },
                    {});
}

// [SECTION] Icon tile

TileColors icon_tile_colors(const ThemePalette& palette, Tone tone) {
    const Color32 s = palette.surface;
    const Color32 b = palette.border;
    const bool dark = palette.dark;
    // Neutral and Accent have mixes of their own; the three status tones leave the switch and
    // share the formula below, differing only in their base colour.
    switch (tone) {
        case Tone::Neutral:
            return {palette.muted, dark ? blend_color(s, palette.raised, 0.45f) : s, b,
                    palette.muted};
        case Tone::Accent:
            return {palette.accent_text, blend_color(s, palette.accent, dark ? 0.18f : 0.10f),
                    blend_color(b, palette.accent, dark ? 0.42f : 0.28f), palette.accent_text};
        case Tone::Success:
        case Tone::Warning:
        case Tone::Danger:
            break;
    }
    const Color32 m = tone == Tone::Success   ? palette.success
                      : tone == Tone::Warning ? palette.warning
                                              : palette.danger;
    return {m, blend_color(s, m, dark ? 0.15f : 0.085f), blend_color(b, m, dark ? 0.34f : 0.22f),
            m};
}

// A 42-point tile gives 10.08, cut to 10. A 24-point tile gives 5 and is raised to 8; an 80-point
// one gives 19 and is lowered to 16.
float icon_tile_radius(float size) {
    const float whole = std::clamp(std::trunc(0.24f * size), 0.0f, 255.0f);
    return std::clamp(whole, 8.0f, 16.0f);
}

tk::Rect icon_tile(tk::Ui& ui, const ThemePalette& palette, const TileContent& content, Tone tone,
                   bool busy, float size, float phase) {
    const tk::Rect r = ui.allocate({size, size});
    const tk::Id id = ui.id("icon-tile");
    ui.add_item(id, r);
    (void)ui.interact(id, r, tk::Sense::Hover);
    // The clip leaves 4 points around the tile, which bounds what a caller's own picture painter
    // can cover outside it.
    const tk::Painter p =
        ui.painter().with_clip({r.min - tk::Vec2{4.0f, 4.0f}, r.max + tk::Vec2{4.0f, 4.0f}});
    const TileColors c = icon_tile_colors(palette, tone);
    const tk::CornerRadii radii = tk::CornerRadii::same(icon_tile_radius(size));
    p.rect_filled(r, radii, c.fill);
    p.rect_stroke(r, radii, {1.0f, c.outline}, tk::StrokeKind::Inside);
    // Close to the corner radius (10.08 against 10 for a 42-point tile), so the highlight spans
    // the straight part of the top edge and stays off the rounded corners.
    const float h = std::max(0.24f * size, 6.0f);
    const std::uint8_t a = palette.dark ? 22 : 180;
    p.line_segment({r.min.x + h, r.min.y + 1.5f}, {r.max.x - h, r.min.y + 1.5f},
                   {1.0f, Color32{a, a, a, a}});
    const tk::Vec2 c0 = r.center();
    if (busy) {
        // 17 points over 0.56π from the top at phase 0, turning clockwise with the phase.
        std::vector<tk::Vec2> arc;
        arc.reserve(17);
        // Screen y grows downwards, so subtracting a quarter turn starts at the top and growing
        // angles run clockwise.
        const float a0 = 2.0f * std::numbers::pi_v<float> * phase - std::numbers::pi_v<float> / 2;
        for (int i = 0; i <= 16; ++i) {
            const float ang =
                a0 + 0.56f * std::numbers::pi_v<float> * static_cast<float>(i) / 16.0f;
            arc.push_back(
                {c0.x + 0.44f * size * std::cos(ang), c0.y + 0.44f * size * std::sin(ang)});
        }
        // A fully transparent tone gets a line width of 0.
        p.polyline(arc, false, {c.tone.a == 0 ? 0.0f : 1.6f, c.tone});
    }
    // An empty `TilePainter` is skipped, because calling an empty `std::function` throws; the tile
    // then shows just its background.
    if (const Icon* icon = std::get_if<Icon>(&content)) {
        const float g = 0.46f * size;
        paint_icon(*icon, p, tk::Rect::from_min_size(c0 - tk::Vec2{g, g} * 0.5f, {g, g}), c.icon);
    } else if (const TilePainter* paint = std::get_if<TilePainter>(&content); paint && *paint) {
        (*paint)(p, {r.min + tk::Vec2{6.0f, 6.0f}, r.max - tk::Vec2{6.0f, 6.0f}});
    }
    return r;
}

// [SECTION] Spinner and saving row

tk::Rect spinner(tk::Ui& ui, float size, Color32 color) {
    const tk::Rect r = ui.allocate({size, size});
    const bool still = ui_theme(ui).reduced_motion;
    const double now = ui.ctx().time_s();
    // One turn per second: at 12.75 s the arc starts at 0.75 of a turn. The remainder is taken in
    // double precision before narrowing, so the motion stays smooth however large the clock value
    // grows; a negative time counts as 0.
    const float turn = still ? 0.25f : static_cast<float>(std::fmod(std::max(now, 0.0), 1.0));
    // Nothing moves under reduced motion, so no further frame is requested and the interface can
    // go idle.
    if (!still)
        ui.ctx().request_repaint();
    constexpr int kPoints = 25;
    std::vector<tk::Vec2> arc;
    arc.reserve(kPoints);
    // The inset keeps the stroke inside the square: at size 14 the radius is 6, and half of the
    // 1.6-point line reaches 6.8 of the 7 available.
    const float radius = size * 0.5f - 1.0f;
    const float a0 = 2.0f * std::numbers::pi_v<float> * turn;
    for (int i = 0; i < kPoints; ++i) {
        // Dividing by the number of steps, 24, puts the last point exactly at 270°, with 11.25°
        // between points.
        const float ang = a0 + 1.5f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                   static_cast<float>(kPoints - 1);
        arc.push_back(
            {r.center().x + radius * std::cos(ang), r.center().y + radius * std::sin(ang)});
    }
    ui.painter().polyline(arc, false, {1.6f, color});
    return r;
}

// Opens no row of its own: the items follow the direction of the `ui` passed in, and the changed
// spacing remains set on it afterwards.
void saving_changes_row(tk::Ui& ui, Color32 text_color, Color32 spinner_color,
                        const DialogTexts& texts) {
    ui.set_spacing({8.0f, ui.spacing().y});
    spinner(ui, 14.0f, spinner_color);
    ui.label(texts[DialogText::SavingChanges], frame_font(12.0f), text_color);
}

// [SECTION] Search panel

std::function<void(tk::Ui&)> panel_search_body(const SearchFieldSpec& spec) {
    // Captures the spec by value, so the returned function may outlive the argument; whatever the
    // spec merely refers to must still exist when the function runs.
    return [spec](tk::Ui& ui) { static_cast<void>(show_search_field(ui, spec)); };
}

tk::Rect search_panel(tk::Ui& ui, const ThemePalette& palette, const SearchFieldSpec& spec) {
    return card_frame(ui, palette, panel_search_body(spec));
}

// [SECTION] Card contents

void callout_content(tk::Ui& ui, Icon icon, Color32 icon_color, std::string_view text,
                     Color32 text_color, bool strong) {
    // Setting minimum and maximum to the same value makes the callout fill the available width
    // even when its text is short, but never less than 180 points.
    const float w = std::max(ui.available_size().x, 180.0f);
    ui.set_min_width(w);
    ui.set_max_width(w);
    ui.horizontal([&](tk::Ui& row) {
        row.set_spacing({9.0f, row.spacing().y});
        const tk::Rect cell = row.allocate({15.0f, strong ? 17.0f : 16.0f});
        // Half a point below the centre. The 14.5-point icon still fits, as even the 16-point cell
        // leaves 0.75 points above and below it.
        const tk::Vec2 c = cell.center() + tk::Vec2{0.0f, 0.5f};
        paint_icon(icon, row.painter(),
                   tk::Rect::from_min_size(c - tk::Vec2{7.25f, 7.25f}, {14.5f, 14.5f}), icon_color);
        // Read after the icon cell is allocated, so wrapped lines stay beside the icon instead of
        // running under it.
        const float tw = std::max(row.available_size().x, 80.0f);
        row.vertical([&](tk::Ui& col) {
            col.set_max_width(tw);
            col.label_wrapped(text,
                              frame_font(strong ? 12.5f : 12.0f, strong ? tk::FontWeight::SemiBold
                                                                        : tk::FontWeight::Regular),
                              text_color);
        });
    });
}

void document_card_content(tk::Ui& ui, const DocumentCard& card) {
    const float w = std::max(ui.available_size().x, 180.0f);
    ui.set_min_width(w);
    ui.set_max_width(w);
    ui.set_spacing({ui.spacing().x, 6.0f});
    ui.horizontal(
        [&](tk::Ui& row) {
            row.set_spacing({7.0f, row.spacing().y});
            // Without a name the file icon is left out too and the row holds only the badge.
            if (card.name) {
                // The badge is placed after the name, so its width is estimated beforehand to keep
                // room for it. With w = 300 and 28 points of badge text, 60 are reserved and the
                // name gets 300 - 60 - 26 = 214.
                const float badge_w = text_width(row.ctx(), card.badge, frame_font(11.0f)) + 32.0f;
                const float name_w = std::max(w - badge_w - 26.0f, 80.0f);
                const tk::Rect cell = row.allocate({14.0f, 14.0f});
                paint_icon(file_kind_badge(*card.name), row.painter(), cell, card.icon_color);
                const ElidedText name =
                    elide_to_width(row.ctx(), *card.name, frame_font(12.2f), name_w);
                // Takes the size of the elided text rather than the full `name_w`, so a short name
                // has a hover area no wider than itself.
                const tk::Rect nr = row.allocate(name.galley.size);
                const tk::Id nid = row.id("doc-name");
                const tk::Response resp = row.interact(nid, nr, tk::Sense::Hover);
                paint_galley_at(row.painter(), name.galley, nr.min, card.name_color);
                // Painted, not a label widget: a screen reader still reads the whole name.
                tk::A11yNode node;
                node.id = nid;
                node.label = std::string(*card.name);
                node.rect = nr;
                node.enabled = row.enabled();
                row.a11y().node(std::move(node));
                // The tooltip is offered only for a cut name; a complete one would just be
                // repeated.
                if (name.shortened)
                    hover_tooltip(row, resp, *card.name);
            }
            // Filling from the right keeps the badge at the card's right edge whatever the length
            // of the name.
            row.right_to_left(
                [&](tk::Ui& end) { tone_badge(end, {.text = card.badge, .tone = Tone::Neutral}); },
                20.0f);
        },
        20.0f);
    // Placed below the row, 6 points down through the spacing set above, and wrapped rather than
    // elided, so a long line makes the card taller.
    if (card.second_line)
        ui.label_wrapped(*card.second_line, frame_font(11.5f), card.second_color);
}

}  // namespace dizirev::kit
