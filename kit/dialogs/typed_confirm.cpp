/*
 * Draws a confirmation sheet for one pass and reduces clicks, dismissal and the Enter key to a
 * single result. The kind of confirmation selects a look, which supplies the tone, icons, captions
 * and button style that the request leaves open. When a token is asked for, the typed text is read
 * from the toolkit's memory, edited by the field, compared with the token and stored again. That
 * comparison sets one local flag, and both the confirm button and Enter depend on it. The flag
 * starts false when there is a token, so the body has to run before the footer for the button to
 * unlock.
 */
#include "kit/dialogs/typed_confirm.hpp"

#include <algorithm>
#include <string>

#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/prompt_dialog.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fields/text_field.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// The byte length of the UTF-8 sequence led by `b` (a stray byte counts as one).
std::size_t confirm_seq_len(unsigned char b) {
    // Tested from the highest lead byte down: 0xE2 fails the first test and gives 3, while
    // 0x80..0xBF falls through to 1. The result is at least 1, so the loop in token_match always
    // advances.
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// The tone's foreground: the accent as text for neutral and accent, else the tone's colour.
Color32 confirm_tone_color(const ThemePalette& p, Tone tone) {
    return tone == Tone::Neutral || tone == Tone::Accent ? p.accent_text : tone_color(p, tone);
}

// What the dialog needs once the field is drawn: the id to focus, whether the text now equals the
// token, and whether the field lost the focus in this pass.
struct TokenField {
    tk::Id field{};
    bool complete = false;
    bool lost_focus = false;
};

TokenField confirm_token_field(tk::Ui& ui, const ThemePalette& palette, tk::Id id, Tone tone,
                               const DialogTexts& texts, std::string_view token,
                               std::string& typed) {
    const std::string hint = replace_placeholder(texts[DialogText::TypeToConfirm], "token", token);
    // Measured before the field runs, because the counter and the field's status are settled
    // before this pass's edit. They can therefore trail the typing by one pass.
    const TokenMatch m = token_match(token, typed);
    const float w = std::max(ui.available_size().x, 60.0f);
    ui.horizontal([&](tk::Ui& row) {
        row.set_min_width(w);
        row.label(hint, tk::FontId{.size_pt = 12.0f},
                  blend_color(palette.text, palette.muted, 0.14f));
        row.right_to_left([&](tk::Ui& end) {
            count_label(end, m.matched, m.token, token_counter_color(palette, tone, m));
        });
    });
    ui.space(5.0f);
    const tk::Response field =
        text_field(ui, TextFieldOptions{.status = m.complete ? FieldStatus::Valid
                                                  : m.wrong  ? FieldStatus::Error
                                                             : FieldStatus::None,
                                        .status_message = std::string_view{},
                                        .size = ButtonSize::Medium,
                                        .width = std::max(ui.available_size().x, 64.0f),
                                        .id_source = "confirm-typed",
                                        .text = typed,
                                        .hint = token,
                                        .accessible_label = hint});
    // Measured again because the field may have changed the text. The bar and the returned flag
    // use this newer match, so the confirm button follows the current text.
    const TokenMatch after = token_match(token, typed);
    ui.space(5.0f);
    // The strip takes 4 points of layout and the track fills 3 of them around its centre: a strip
    // from y 100 to 104 gives a track from 100.5 to 103.5.
    const tk::Rect strip = ui.allocate({std::max(ui.available_size().x, 60.0f), 4.0f});
    const float cy = strip.center().y;
    const tk::Rect track{{strip.min.x, cy - 1.5f}, {strip.max.x, cy + 1.5f}};
    ui.painter().rect_filled(
        track, tk::CornerRadii::same(1),
        blend_color(palette.surface, palette.border, palette.dark ? 0.42f : 0.54f));
    // The bar eases towards its target under its own id, and the clamp keeps the fill inside the
    // track whatever the smoothing returns.
    const float shown = std::clamp(smooth_step(ui.ctx(), id.with("qv-confirm-match"),
                                               token_bar_target(after), ui.ctx().time_s(), 20.0f),
                                   0.0f, 1.0f);
    const float fill_w = shown * track.width();
    // A fill of half a point or less is not drawn, so an empty bar shows just the track.
    if (fill_w > 0.5f) {
        const Color32 c = after.complete ? palette.success
                          : after.wrong  ? palette.danger
                                         : confirm_tone_color(palette, tone);
        ui.painter().rect_filled({track.min, {track.min.x + fill_w, track.max.y}},
                                 tk::CornerRadii::same(1), c);
    }
    return {field.id, after.complete, field.lost_focus};
}

// Memory keys derived from the request id, so confirmations with different ids keep separate text,
// focus flags and decisions.
struct ConfirmIds {
    tk::Id typed, focused, decision, seen;
};

}  // namespace

// Cases that list three values leave the captions and the button style to the defaults of
// ConfirmLook.
ConfirmLook confirm_look(ConfirmKind kind) {
    switch (kind) {
        case ConfirmKind::Neutral:
            return {Tone::Neutral, Icon{132}, Icon{215}};
        case ConfirmKind::Accent:
            return {Tone::Accent, Icon{132}, Icon{215}};
        case ConfirmKind::Success:
            return {Tone::Success, Icon{139}, Icon{215}};
        case ConfirmKind::Warning:
            return {Tone::Warning, Icon{133}, Icon{133}};
        case ConfirmKind::Danger:
            // The values are positional, so both captions are spelled out here just to reach the
            // button style behind them.
            return {Tone::Danger,        Icon{134},           Icon{134},
                    DialogText::Confirm, DialogText::Confirm, ButtonVariant::Danger};
        case ConfirmKind::Delete:
            return {Tone::Danger,       Icon{81},
                    Icon{81},           DialogText::DeletePermanently,
                    DialogText::Delete, ButtonVariant::Danger};
        case ConfirmKind::Replace:
            return {Tone::Warning, Icon{133}, Icon{54}, DialogText::ReplaceExisting,
                    DialogText::Replace};
        case ConfirmKind::Reset:
            return {Tone::Warning, Icon{93}, Icon{100}, DialogText::ResetToDefaults,
                    DialogText::Reset};
        case ConfirmKind::Clear:
            return {Tone::Warning, Icon{84}, Icon{84}, DialogText::ClearCurrentContent,
                    DialogText::ClearContent};
    }
    // Reached only by a value outside the enumerators, which gets the default look: accent tone
    // and no icons.
    return {};
}

// Walks both texts by the token's character lengths and stops at the first difference. For token
// "naïve" and typed "naive", two characters match, then the two bytes of "ï" differ from "iv", so
// matched is 2 of 5 and wrong is set.
TokenMatch token_match(std::string_view token, std::string_view typed) {
    TokenMatch m{.typed = char_count(typed), .token = char_count(token)};
    std::size_t i = 0;
    while (i < token.size() && i < typed.size()) {
        const std::size_t n = confirm_seq_len(static_cast<unsigned char>(token[i]));
        // substr cuts at the end of the text, so a sequence that is incomplete in the typed text
        // compares as different instead of reading past it.
        if (token.substr(i, n) != typed.substr(i, n))
            break;
        i += n;
        ++m.matched;
    }
    m.wrong = m.matched < m.typed;
    // Extra text after the token does not count as complete: "abcd" against "abc" has matched 3
    // but typed 4. An empty token is complete while nothing is typed.
    m.complete = m.matched >= m.typed && m.token == m.matched;
    return m;
}

// The order matters: wrong is tested before matched == 0, so a wrong first character shows danger
// and not the muted colour.
Color32 token_counter_color(const ThemePalette& palette, Tone tone, const TokenMatch& m) {
    if (m.complete)
        return palette.success;
    if (m.wrong)
        return palette.danger;
    if (m.matched == 0)
        return palette.muted;
    return confirm_tone_color(palette, tone);
}

float token_bar_target(const TokenMatch& m) {
    const float t = m.token == 0 ? 1.0f : static_cast<float>(m.token);
    const float f = m.wrong ? std::max(0.14f, static_cast<float>(m.typed) / t)
                            : static_cast<float>(m.matched) / t;
    return std::min(f, 1.0f);
}

void icon_tile_header(tk::Ui& ui, const ThemePalette& palette, Icon icon, Tone tone,
                      std::string_view title) {
    ui.horizontal([&](tk::Ui& row) {
        row.set_spacing({14.0f, row.spacing().y});
        icon_tile(row, palette, icon, tone, false, 42.0f, 0.0f);
        // Keeps 32 points free to the right of the title, so 400 points left after the tile give a
        // 368-point column, but the column is never narrower than 80.
        const float col_w = std::max(row.available_size().x - 32.0f, 80.0f);
        row.vertical([&](tk::Ui& col) {
            col.set_max_width(col_w);
            col.space(9.0f);
            col.label_wrapped(title,
                              tk::FontId{.weight = tk::FontWeight::SemiBold, .size_pt = 16.5f},
                              palette.text);
        });
    });
}

void tone_callout(tk::Ui& ui, const ThemePalette& palette, Icon icon, Tone tone,
                  std::string_view text) {
    // A neutral confirmation gets its callout in the accent text colour, as confirm_tone_color
    // treats both tones alike.
    const Color32 c = confirm_tone_color(palette, tone);
    card_frame(ui, palette,
               [&](tk::Ui& card) { callout_content(card, icon, c, text, c, /*strong=*/true); });
}

// Call it in every pass while the confirmation is shown; it returns None until there is an answer.
// The check box is bound straight to dont_ask_again, so a change there does not depend on the
// answer.
ConfirmResult typed_confirm_dialog(const ConfirmRequest& request, tk::Ui& ui,
                                   bool* dont_ask_again) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = ui_theme(ui);
    const DialogTexts& texts = dialog_texts(ctx);
    const ConfirmLook look = confirm_look(request.kind);
    // The defaults replace only absent values; a caption that is present but empty is used as it
    // is.
    const std::string_view title = request.title.value_or(texts[look.title]);
    const std::string_view confirm = request.confirm_label.value_or(texts[look.confirm]);
    const std::string_view cancel = request.cancel_label.value_or(texts[DialogText::Cancel]);
    const ConfirmIds ids{request.id.with("qv-confirm-typed"), request.id.with("qv-confirm-focused"),
                         request.id.with("qv-confirm-decision"),
                         request.id.with("qv-confirm-seen")};
    tk::Memory& memory = ctx.memory();
    // Shown again after an absence: what was typed for the earlier showing must never unlock
    // Confirm now.
    if (shown_after_absence(ctx, ids.seen)) {
        // Without the focus flag, the token field asks for the focus again in the new showing.
        memory.remove<std::string>(ids.typed);
        memory.remove<bool>(ids.focused);
    }
    // Read before the sheet is drawn, because a widget inside may use the key up before the check
    // at the end.
    const bool enter = ctx.input().plain_press(tk::Key::Enter);
    ConfirmResult footer_decision = ConfirmResult::None;
    bool match = !request.token.has_value();

    // shake_id must be the id given to set_shake_start below, or a refused Enter would not shake
    // this sheet.
    const SheetSpec spec{.mark = SheetMark::plain(look.tone, true),
                         .id = request.id,
                         .close_label = cancel,
                         .shake_id = request.id,
                         .width = 472.0f};
    const SheetFooter footer = [&](tk::Ui& f) {
        const float h = f.available_size().y;
        f.set_min_width(f.available_size().x);
        f.horizontal(
            [&](tk::Ui& row) {
                if (dont_ask_again != nullptr)
                    row.checkbox(texts[DialogText::DontAskAgain], *dont_ask_again);
                // Laid out from the right, so the confirm button, placed first, ends up outermost
                // with Cancel to its left.
                row.right_to_left(
                    [&](tk::Ui& end) {
                        end.set_spacing({8.0f, end.spacing().y});
                        // A child of its own confines the disabling to the confirm button, and
                        // Cancel stays usable while the token is incomplete.
                        tk::Ui cell = end.child(end.remaining_rect(), end.layout());
                        cell.set_enabled(match);
                        const tk::Response ok =
                            text_button(cell, {.text = confirm,
                                               .size = ButtonSize::Medium,
                                               .variant = look.confirm_variant});
                        // The child's button does not move this row's cursor, so its rectangle is
                        // claimed here; otherwise Cancel would be placed over it.
                        end.allocate_rect(ok.rect);
                        if (ok.clicked())
                            footer_decision = ConfirmResult::Confirmed;
                        if (text_button(end, {.text = cancel,
                                              .size = ButtonSize::Medium,
                                              .variant = ButtonVariant::Neutral})
                                .clicked())
                            footer_decision = ConfirmResult::Cancelled;
                    },
                    h);
            },
            std::max(h, 28.0f));
    };
    const auto outcome = present_sheet<bool>(
        spec, ui,
        [&](tk::Ui& b) {
            return sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                icon_tile_header(body, palette, look.title_icon, look.tone, title);
                body.space(12.0f);
                if (request.subject && !request.subject->empty()) {
                    tone_callout(body, palette, look.callout_icon, look.tone, *request.subject);
                    body.space(12.0f);
                }
                body.label_wrapped(request.message, tk::FontId{.size_pt = 13.0f},
                                   blend_color(palette.text, palette.muted, 0.25f));
                // Without a token, match keeps its initial true and no text is stored.
                if (!request.token)
                    return false;
                body.space(14.0f);
                // A local copy is edited and written back after the field, so no pointer into
                // memory is held while the widgets may add entries.
                std::string typed;
                if (const std::string* stored = memory.get<std::string>(ids.typed))
                    typed = *stored;
                const TokenField f = confirm_token_field(body, palette, request.id, look.tone,
                                                         texts, *request.token, typed);
                memory.insert<std::string>(ids.typed, std::move(typed));
                // Asked once per showing, after the field is drawn and its id is known. Asking in
                // every pass would pull the focus back whenever the user moved to a button.
                if (const bool* done = memory.get<bool>(ids.focused); done == nullptr || !*done) {
                    ctx.focus().request_focus(f.field, true);
                    memory.insert<bool>(ids.focused, true);
                }
                match = f.complete;
                return f.lost_focus;
            });
        },
        &footer);
    // Runs after the sheet so its widgets get Enter first; whatever plain press is left is taken
    // here and does not reach code that runs later.
    const bool consumed = ctx.input().consume_every({}, tk::Key::Enter);

    ConfirmResult decision = ConfirmResult::None;
    // A footer click outranks a dismissal, and both outrank Enter, so one pass yields one
    // decision.
    if (footer_decision != ConfirmResult::None) {
        decision = footer_decision;
    } else if (outcome.dismissed) {
        decision = ConfirmResult::Cancelled;
    } else if (consumed || (outcome.body && enter)) {
        // With enter_cancels set, Enter cancels even when the token is complete. Otherwise, with
        // token "reset" and "rese" typed, match is false, so the sheet shakes and the decision
        // stays None.
        if (request.enter_cancels)
            decision = ConfirmResult::Cancelled;
        else if (match)
            decision = ConfirmResult::Confirmed;
        else
            set_shake_start(ctx, request.id, ctx.time_s());
    }
    // The result may come from an earlier discarded pass, so the cleanup and the return use it and
    // not this pass's decision.
    const ConfirmResult result = carry_decision(ctx, ids.decision, ConfirmResult::None, decision);
    if (result != ConfirmResult::None) {
        memory.remove<std::string>(ids.typed);
        memory.remove<bool>(ids.focused);
    }
    return result;
}

}  // namespace dizirev::kit
