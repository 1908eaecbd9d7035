/*
 * Boils button clicks, keys and sheet dismissal down to one decision per call. The texts are
 * resolved from the request first, and the body, the footer and the sheet's close label all read
 * that one result, so they agree with each other. The footer writes a clicked button's answer into
 * a local variable of the dialog function. Keys and dismissal are consulted only once the sheet
 * has been presented, and only if no button answered. The request's saving flag blocks all three
 * routes.
 */
#include "kit/dialogs/unsaved_changes.hpp"

#include <algorithm>

#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/i18n/language.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::kit {

namespace {

tk::FontId unsaved_font(float size_pt, tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = tk::FontFamily::Proportional, .weight = weight, .size_pt = size_pt};
}

void unsaved_changes_body(tk::Ui& ui, const UnsavedChangesRequest& request, const UnsavedTexts& t,
                          const ThemePalette& palette, const DialogTexts& texts, Tone tone) {
    // The text column gets what is left after the 42 wide tile, the 14 gap and a further 32, but
    // at least 160: 300 available gives 212, while 200 would give 112 and becomes 160.
    const float w = std::max(ui.available_size().x - 42.0f - 14.0f - 32.0f, 160.0f);
    ui.horizontal([&](tk::Ui& row) {
        row.set_spacing({14.0f, row.spacing().y});
        icon_tile(row, palette, tone == Tone::Danger ? Icon{134} : Icon{133}, tone, false, 42.0f,
                  0.0f);
        row.vertical([&](tk::Ui& col) {
            col.set_min_width(w);
            col.set_max_width(w);
            col.set_spacing({col.spacing().x, 5.0f});
            col.label_wrapped(t.question, unsaved_font(16.5f, tk::FontWeight::SemiBold),
                              palette.text);
            if (!t.explanation.empty())
                col.label_wrapped(t.explanation, unsaved_font(12.5f), palette.muted);
        });
    });
    if (request.detail || request.second_detail) {
        ui.space(14.0f);
        card_frame(ui, palette, [&](tk::Ui& card) {
            document_card_content(card, {.name = request.detail,
                                         .badge = texts[DialogText::Unsaved],
                                         .name_color = palette.text,
                                         .icon_color = palette.muted,
                                         .second_line = request.second_detail,
                                         .second_color = palette.muted});
        });
    }
    if (request.saving) {
        ui.space(12.0f);
        ui.horizontal([&](tk::Ui& row) {
            saving_changes_row(row, palette.muted, palette.accent_text, texts);
        });
    }
}

void unsaved_footer(tk::Ui& ui, const UnsavedChangesRequest& request, const UnsavedTexts& t,
                    UnsavedDecision& decision) {
    const float h = ui.available_size().y;
    ui.set_min_width(ui.available_size().x);
    ui.set_enabled(!request.saving);
    // Draws one button and records its answer. The click test has to stand before the saving test:
    // with the two swapped, short-circuiting would skip text_button and the buttons would vanish
    // while a save runs.
    const auto button = [&](tk::Ui& at, std::string_view caption, ButtonVariant variant, Icon icon,
                            UnsavedDecision gives) {
        if (text_button(at, {.text = caption,
                             .size = ButtonSize::Medium,
                             .variant = variant,
                             .leading_icon = icon})
                .clicked() &&
            !request.saving)
            decision = gives;
    };
    ui.horizontal(
        [&](tk::Ui& row) {
            if (request.save_by_default)
                button(row, t.discard_caption, ButtonVariant::DangerSoft, kNoIcon,
                       UnsavedDecision::Discard);
            // Items here run from the right edge inwards, so the first button added ends up
            // rightmost: Save, or Discard when there is no save button, with Keep Editing to its
            // left.
            row.right_to_left(
                [&](tk::Ui& end) {
                    end.set_spacing({8.0f, end.spacing().y});
                    if (request.save_by_default) {
                        button(end, t.save_caption, ButtonVariant::Accent, Icon{65},
                               UnsavedDecision::Save);
                    } else {
                        button(end, t.discard_caption, ButtonVariant::Danger, kNoIcon,
                               UnsavedDecision::Discard);
                    }
                    button(end, t.keep_caption, ButtonVariant::Neutral, kNoIcon,
                           UnsavedDecision::KeepEditing);
                },
                h);
        },
        h);
}

}  // namespace

// Resolves the wording in one place for the dialog and for unsaved_decision_caption. Only the
// question is an owned string; the other fields are views, so the request's strings and the texts
// must outlive the result.
UnsavedTexts unsaved_texts(const UnsavedChangesRequest& request, const DialogTexts& texts) {
    UnsavedTexts t;
    switch (request.reason) {
        case UnsavedReason::Closing:
            t.question = replace_placeholder(texts[DialogText::SaveBeforeClosing], "product",
                                             request.subject);
            break;
        case UnsavedReason::Opening:
            t.question = std::string(texts[DialogText::SaveBeforeOpening]);
            break;
        case UnsavedReason::NewDocument:
            t.question = std::string(texts[DialogText::SaveBeforeNew]);
            break;
        case UnsavedReason::Switching:
            t.question = replace_placeholder(texts[DialogText::SaveBeforeSwitching], "target",
                                             request.subject);
            break;
        case UnsavedReason::Custom:
            t.question = std::string(request.subject);
            break;
    }
    // Custom wins over the save flag and takes its body as it is. An empty body gives an empty
    // explanation, for which the dialog's body draws no second label.
    t.explanation = request.reason == UnsavedReason::Custom ? request.custom_body
                    : request.save_by_default               ? texts[DialogText::EditsWillBeLost]
                                              : texts[DialogText::WorkspaceHasUnsavedEdits];
    // First match wins: a caption given by the caller, then save_as, then the reason. Closing with
    // save_as set therefore yields the SaveAs text, not SaveAndClose. A caption that is set but
    // empty still counts as given.
    t.save_caption = request.primary_caption ? *request.primary_caption
                     : request.save_as       ? texts[DialogText::SaveAs]
                     : request.reason == UnsavedReason::Closing
                         ? texts[DialogText::SaveAndClose]
                         : texts[DialogText::SaveAndContinue];
    t.discard_caption = request.discard_caption.value_or(texts[DialogText::DiscardChanges]);
    t.keep_caption = request.keep_caption.value_or(texts[DialogText::KeepEditing]);
    return t;
}

// Resolves all the texts and picks one, so the caller gets the same caption the button carries.
// The returned view does not point into the local t, which is gone by then.
std::string_view unsaved_decision_caption(const UnsavedChangesRequest& request,
                                          const DialogTexts& texts, UnsavedDecision decision) {
    const UnsavedTexts t = unsaved_texts(request, texts);
    switch (decision) {
        case UnsavedDecision::Save:
            return t.save_caption;
        case UnsavedDecision::Discard:
            return t.discard_caption;
        case UnsavedDecision::KeepEditing:
            return t.keep_caption;
        case UnsavedDecision::None:
            break;
    }
    return {};
}

UnsavedDecision unsaved_changes_dialog(const UnsavedChangesRequest& request, tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    const DialogTexts& texts = dialog_texts(ui.ctx());
    const UnsavedTexts t = unsaved_texts(request, texts);
    constexpr Tone tone = Tone::Warning;
    // The footer captures this by reference and runs inside present_sheet, so a click is already
    // visible here when that call returns.
    UnsavedDecision decision = UnsavedDecision::None;
    const SheetSpec spec{.mark = SheetMark::plain(tone, !request.saving),
                         .id = request.id,
                         .close_label = t.keep_caption,
                         .width = 496.0f,
                         .dismiss_on_click_outside = !request.saving,
                         .dismiss_on_escape = !request.saving};
    const SheetFooter footer = [&](tk::Ui& f) { unsaved_footer(f, request, t, decision); };
    const auto outcome = present_sheet(
        spec, ui,
        [&](tk::Ui& b) {
            sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                unsaved_changes_body(body, request, t, palette, texts, tone);
                return 0;
            });
        },
        &footer);
    // A clicked button outranks keys and dismissal. While saving, the whole block is skipped, so
    // the shortcut keys are not consumed either.
    if (decision == UnsavedDecision::None && !request.saving) {
        tk::FrameInput& input = ui.ctx().input();
        const bool popup_open = tk::open_popup_id(ui.ctx()).has_value();
        // With a popup open, Enter and the save shortcut are left unconsumed; only a dismissal of
        // the sheet still counts.
        if (popup_open) {
            if (outcome.dismissed)
                decision = UnsavedDecision::KeepEditing;
        } else if (request.save_by_default) {
            // Evaluation stops at the first match, so one call consumes at most one of these keys.
            // A key also beats a dismissal seen in the same call.
            if (input.consume_key({.ctrl = true}, tk::Key::S) ||
                input.consume_key({.command = true}, tk::Key::S) ||
                input.consume_key({}, tk::Key::Enter))
                decision = UnsavedDecision::Save;
            else if (outcome.dismissed)
                decision = UnsavedDecision::KeepEditing;
        } else if (input.consume_key({}, tk::Key::Enter) || outcome.dismissed) {
            // Enter means keep editing in this mode, so discarding takes the Discard button
            // itself.
            decision = UnsavedDecision::KeepEditing;
        }
    }
    // Called on undecided passes too, so that an answer given in a discarded pass can come back
    // from here even when this pass found none.
    return carry_decision(ui.ctx(), request.id.with("decision"), UnsavedDecision::None, decision);
}

}  // namespace dizirev::kit
