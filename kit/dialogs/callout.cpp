/*
 * Turns a CalloutSpec into one drawn card and reports, from the same call, whether its button was
 * clicked or the card is hovered. show_callout settles the colours and the icon first, lays out
 * icon, text column and button inside callout_frame, then paints the highlight and tests hover on
 * the rectangle the frame returned. Nothing is kept here between calls, so a caller has to read
 * the result of each call.
 */
#include "kit/dialogs/callout.hpp"

#include <algorithm>

#include "kit/controls/surfaces.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// The tone's foreground: the accent as text (its fill colour is too light to read on the
// callout's tint), every other tone its own colour.
Color32 callout_tone_color(const ThemePalette& p, Tone tone) {
    return tone == Tone::Accent ? p.accent_text : tone_color(p, tone);
}

}  // namespace

Icon callout_icon(Tone tone) {
    switch (tone) {
        case Tone::Success:
            return Icon{131};
        case Tone::Warning:
            return Icon{133};
        case Tone::Danger:
            return Icon{134};
        case Tone::Neutral:
        case Tone::Accent:
            break;
    }
    return Icon{132};
}

CalloutColors callout_colors(const ThemePalette& p, Tone tone) {
    CalloutColors c;
    c.tone = callout_tone_color(p, tone);
    if (tone == Tone::Neutral) {
        c.fill = p.surface;
        c.border = blend_color(p.surface, p.border, 0.35f);
    } else {
        c.fill = blend_color(p.raised, c.tone, p.dark ? 0.09f : 0.055f);
        // Blends from the tinted fill rather than from p.raised, so the fill must be set first;
        // the border then stays a step closer to the tone than the card it surrounds.
        c.border = blend_color(c.fill, c.tone, p.dark ? 0.18f : 0.14f);
    }
    c.secondary = blend_color(p.text, p.muted, 0.62f);
    return c;
}

CalloutResult show_callout(const CalloutSpec& spec, tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    const CalloutColors colors = callout_colors(palette, spec.tone);
    const tk::Id id = ui.id().with(spec.id.value());
    const Icon icon = spec.icon.value_or(callout_icon(spec.tone));
    CalloutResult out;
    const float w = ui.available_size().x;
    const tk::Rect card = callout_frame(ui, colors.fill, colors.border, [&](tk::Ui& inner) {
        const float inner_w = std::max(w - 26.0f, 120.0f);
        inner.set_min_width(inner_w);
        inner.horizontal([&](tk::Ui& row) {
            row.set_spacing({9.0f, row.spacing().y});
            const tk::Rect cell = row.allocate({16.0f, 16.0f});
            paint_icon(icon, row.painter(), cell, colors.tone);
            TextButtonSpec action{.text = spec.action_label,
                                  .size = ButtonSize::Small,
                                  .variant = ButtonVariant::Quiet};
            const float action_w = spec.action_label.empty() ? 0.0f : measure_button(action, row);
            // 25 is the 16-wide icon cell plus the 9 of spacing after it; a button takes its own
            // width plus another 9. With 400 available, inner_w is 374, and a 60-wide button
            // leaves 374 - 25 - 69 = 280 for the text. The floor of 80 keeps the column usable in
            // a narrow sheet, where the row may then be wider than the card.
            const float text_w =
                std::max(inner_w - 25.0f - (action_w > 0 ? action_w + 9.0f : 0.0f), 80.0f);
            row.vertical([&](tk::Ui& col) {
                col.set_min_width(text_w);
                col.set_max_width(text_w);
                col.set_spacing({col.spacing().x, 3.0f});
                if (spec.title)
                    col.label_wrapped(
                        *spec.title,
                        tk::FontId{.weight = tk::FontWeight::SemiBold, .size_pt = 12.5f},
                        spec.strong ? colors.tone : palette.text);
                if (!spec.message.empty())
                    col.label_wrapped(spec.message, tk::FontId{.size_pt = 12.0f},
                                      spec.title ? colors.secondary : palette.text);
                if (!spec.note.empty())
                    col.label_wrapped(spec.note, tk::FontId{.size_pt = 11.0f}, palette.muted);
            });
            // An empty label left action_w at 0, so the button is neither drawn nor able to report
            // a click.
            if (action_w > 0.0f && text_button(row, action).clicked())
                out.action = true;
        });
    });
    paint_top_highlight(ui.painter(), card, tk::CornerRadii::same(8.0f),
                        palette.dark ? Color32{12, 12, 12, 12} : Color32{95, 95, 95, 95});
    // The card's height depends on the wrapped texts, so its rectangle exists only after the frame
    // has run; hover and tooltip therefore come last.
    out.response = ui.interact(id.with("card"), card, tk::Sense::Hover);
    out.hovered = out.response.hovered;
    if (!spec.tooltip.empty())
        hover_tooltip(ui, out.response, spec.tooltip);
    return out;
}

}  // namespace dizirev::kit
