/*
 * Asks for one line of text in a modal sheet and reports each frame whether the user confirmed,
 * cancelled or has yet to decide. The text is scanned as UTF-8 scalars, and the length limit, the
 * blank check and the counter all build on that scan. One pass runs in a fixed order: stale flags
 * are dropped, the message is computed from the flags of earlier passes, the sheet is presented,
 * and then clicks, dismissal and Enter are weighed into one decision. Body and footer share the
 * answer to "may this be confirmed" through a reference, while focus and touched flags live in the
 * toolkit's memory between frames.
 */
#include "kit/dialogs/prompt_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fields/text_field.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// The scalar value starting at `text[i]`, advancing `i` past it (a malformed byte reads as itself).
char32_t prompt_next_scalar(std::string_view text, std::size_t& i) {
    // Needs `i < text.size()`; at least one byte is consumed per call, which is what makes the
    // callers' loops end.
    const auto b = static_cast<unsigned char>(text[i++]);
    // The lead byte gives the number of continuation bytes and the mask for its own payload. For
    // E2 80 83: `more` is 2 and `c` starts as 2, becomes 0x80, then 0x2003, an em space that
    // prompt_is_space accepts.
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : more == 1 ? b & 0x1Fu : b;
    for (; more > 0 && i < text.size(); --more) {
        const auto n = static_cast<unsigned char>(text[i]);
        // The byte that breaks a sequence is not consumed, so it is read as the start of the next
        // scalar.
        if ((n & 0xC0u) != 0x80u)
            break;
        c = (c << 6) | (n & 0x3Fu);
        ++i;
    }
    return c;
}

// The code points with Unicode's White_Space property. Zero-width space (U+200B) is not among
// them, so a text holding just that is not blank.
bool prompt_is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Blank in the Unicode sense: a text of no-break spaces is as empty as one of spaces.
bool prompt_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!prompt_is_space(prompt_next_scalar(text, i)))
            return false;
    // Reached for an empty text too, which therefore counts as blank.
    return true;
}

bool prompt_has_error(const PromptRequest& r) {
    return r.error && !r.error->empty();
}

// What prompt_dialog needs from the body once the sheet is drawn: whether the field gave up focus
// in this pass, which tells an Enter typed in it, and the field's id, to give the focus back after
// a refusal.
struct PromptBodyResult {
    bool lost_focus = false;
    tk::Id field{};
};

struct PromptIds {
    tk::Id focused, touched, decision, seen;
};

}  // namespace

// Combining marks count on their own: an "e" followed by U+0301 is 2, the precomposed letter is 1.
std::uint64_t char_count(std::string_view text) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        (void)prompt_next_scalar(text, i);
    return n;
}

// Tests the same conditions as prompt_message, but without the touched flag: an untouched blank
// prompt cannot be confirmed although it shows no message yet. Keep the two in step when adding a
// rule.
bool prompt_accepts(const PromptRequest& request, std::string_view text) {
    if (prompt_has_error(request))
        return false;
    if (request.max_chars && char_count(text) > *request.max_chars)
        return false;
    return request.allow_empty || !prompt_blank(text);
}

Tone prompt_counter_tone(std::uint64_t count, std::uint64_t max) {
    if (count > max)
        return Tone::Danger;
    // Compares count / max with 80 % in integers, as count * 100 against max * 80. With a limit of
    // 50 the threshold is 4000: 39 gives 3900 and stays neutral, 40 gives 4000 and warns. Both
    // products saturate, since a wrapped one could turn a huge value into a small one.
    const auto saturating_times_100 = [](std::uint64_t v) {
        return v > std::numeric_limits<std::uint64_t>::max() / 100
                   ? std::numeric_limits<std::uint64_t>::max()
                   : v * 100;
    };
    const auto max_times_80 = max > std::numeric_limits<std::uint64_t>::max() / 80
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : max * 80;
    // Without `max > 0`, an empty text under a limit of 0 would compare 0 >= 0 and warn.
    return max > 0 && saturating_times_100(count) >= max_times_80 ? Tone::Warning : Tone::Neutral;
}

// The first matching rule wins, so a text both over the limit and blank reports its length.
// Returns an owned string, independent of the request's views.
std::optional<std::string> prompt_message(const PromptRequest& request, std::string_view text,
                                          bool touched, tk::Context& ctx) {
    const DialogTexts& texts = dialog_texts(ctx);
    if (prompt_has_error(request))
        return std::string(*request.error);
    if (request.max_chars && char_count(text) > *request.max_chars)
        return replace_placeholder(texts[DialogText::MaximumLength], "max",
                                   std::to_string(*request.max_chars));
    if (touched && !request.allow_empty && prompt_blank(text))
        return std::string(texts[DialogText::EnterAName]);
    return std::nullopt;
}

void count_label(tk::Ui& ui, std::uint64_t count, std::uint64_t limit, Color32 color) {
    const std::string s = std::to_string(count) + " / " + std::to_string(limit);
    ui.label(s, tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 11.0f}, color);
}

namespace {
// The stamp of the last pass a dialog was drawn in.
struct DialogSeenPass {
    std::uint64_t pass = 0;
};
}  // namespace

bool shown_after_absence(tk::Context& ctx, tk::Id id) {
    // The old stamp has to be judged before the insert below replaces it; the new one is written
    // whatever the answer, so the next pass can compare against it.
    const std::uint64_t now = ctx.pass_number();
    const DialogSeenPass* seen = ctx.memory().get<DialogSeenPass>(id);
    const bool absent = seen == nullptr || !carried_into(seen->pass, now);
    ctx.memory().insert<DialogSeenPass>(id, {now});
    return absent;
}

namespace {

PromptBodyResult prompt_body(tk::Ui& ui, const PromptRequest& request, std::string& text,
                             const ThemePalette& palette, const std::optional<std::string>& message,
                             const PromptIds& ids, bool& can_confirm) {
    return sheet_body_contents(ui, ui.spacing(), [&](tk::Ui& body) {
        if (request.label || request.max_chars) {
            // The row is stretched to the full width so that the right-to-left part puts the
            // counter at the right edge, also when there is no caption.
            const float w = std::max(body.available_size().x, 60.0f);
            body.horizontal([&](tk::Ui& row) {
                row.set_min_width(w);
                if (request.label)
                    row.label(*request.label, tk::FontId{.size_pt = 12.0f},
                              blend_color(palette.text, palette.muted, 0.14f));
                if (request.max_chars)
                    row.right_to_left([&](tk::Ui& end) {
                        const std::uint64_t n = char_count(text);
                        count_label(
                            end, n, *request.max_chars,
                            tone_color(palette, prompt_counter_tone(n, *request.max_chars)));
                    });
            });
            body.space(5.0f);
        }
        const tk::Response field = text_field(
            body, TextFieldOptions{
                      .status = message ? FieldStatus::Error : FieldStatus::None,
                      .status_message =
                          message ? std::optional<std::string_view>(*message) : std::nullopt,
                      .size = ButtonSize::Medium,
                      .width = std::max(body.available_size().x, 64.0f),
                      .id_source = "prompt-input",
                      .text = text,
                      .hint = request.placeholder,
                      .accessible_label = request.label.value_or(request.title),
                  });
        tk::Memory& memory = body.ctx().memory();
        if (field.changed)
            memory.insert<bool>(ids.touched, true);
        // A missing flag counts as false. Asking just once per showing lets the user move the
        // focus elsewhere without the field pulling it back each frame; it comes after the field
        // because the id is taken from its response.
        if (const bool* f = memory.get<bool>(ids.focused); f == nullptr || !*f) {
            body.ctx().focus().request_focus(field.id, true);
            memory.insert<bool>(ids.focused, true);
        }
        // Evaluated after the field has run, whereas `message` was computed before the sheet was
        // presented.
        can_confirm = prompt_accepts(request, text);
        return PromptBodyResult{field.lost_focus, field.id};
    });
}

// Writes `decision` on a click and otherwise leaves it as it was.
void prompt_footer(tk::Ui& ui, std::string_view confirm, std::string_view cancel, bool can_confirm,
                   PromptResult& decision) {
    const float w = ui.available_size().x;
    const float h = ui.available_size().y;
    ui.set_min_width(w);
    ui.horizontal(
        [&](tk::Ui& row) {
            // Laid out from the right, so Confirm, placed first, is the rightmost button and
            // Cancel sits to its left.
            row.right_to_left(
                [&](tk::Ui& end) {
                    end.set_spacing({8.0f, end.spacing().y});
                    // Drawn inside a disabled scope while the text may not be confirmed; Cancel
                    // after it is enabled again.
                    tk::Ui cell = end.child(end.remaining_rect(), end.layout());
                    cell.set_enabled(can_confirm);
                    const tk::Response confirmed =
                        text_button(cell, {.text = confirm,
                                           .size = ButtonSize::Medium,
                                           .variant = ButtonVariant::Accent});
                    // Confirm was drawn in a child, so its rectangle is reserved in the parent
                    // here; Cancel would otherwise be placed over it.
                    end.allocate_rect(confirmed.rect);
                    if (confirmed.clicked())
                        decision = PromptResult::Confirmed;
                    if (text_button(end, {.text = cancel,
                                          .size = ButtonSize::Medium,
                                          .variant = ButtonVariant::Neutral})
                            .clicked())
                        decision = PromptResult::Cancelled;
                },
                h);
        },
        h);
}

}  // namespace

// `text` belongs to the caller and is not restored here on Cancelled; a caller that needs the
// former value keeps its own copy.
PromptResult prompt_dialog(const PromptRequest& request, tk::Ui& ui, std::string& text) {
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = ui_theme(ui);
    const DialogTexts& texts = dialog_texts(ctx);
    const std::string_view confirm = request.confirm_label.value_or(texts[DialogText::Confirm]);
    const std::string_view cancel = request.cancel_label.value_or(texts[DialogText::Cancel]);
    const PromptIds ids{request.id.with("qv-prompt-focused"), request.id.with("qv-prompt-touched"),
                        request.id.with("qv-prompt-decision"), request.id.with("qv-prompt-seen")};
    tk::Memory& memory = ctx.memory();
    // A prompt shown again after it was gone starts over: focus once more, nothing touched.
    if (shown_after_absence(ctx, ids.seen)) {
        memory.remove<bool>(ids.focused);
        memory.remove<bool>(ids.touched);
    }
    // Sampled before the sheet is drawn, since a control in it may use up the key press.
    const bool enter = ctx.input().plain_press(tk::Key::Enter);
    const bool* touched_flag = memory.get<bool>(ids.touched);
    // Uses the flag as earlier passes left it: an edit that empties the field sets `touched` in
    // this pass and brings up the message in the next.
    const std::optional<std::string> message =
        prompt_message(request, text, touched_flag != nullptr && *touched_flag, ctx);

    // Set by the body and read by the footer through captured references; the initial false keeps
    // Confirm disabled until the body has run.
    bool can_confirm = false;
    PromptResult footer_decision = PromptResult::None;
    // `shake_id` must be the id given to set_shake_start below, or a refused Enter would not shake
    // this sheet.
    const SheetSpec spec{.mark = SheetMark::header(request.icon, Tone::Accent, true, request.title,
                                                   request.subtitle.value_or(std::string_view{})),
                         .id = request.id,
                         .close_label = cancel,
                         .shake_id = request.id,
                         .width = dialog_sheet_width(request.width)};
    const SheetFooter footer = [&](tk::Ui& f) {
        prompt_footer(f, confirm, cancel, can_confirm, footer_decision);
    };
    const auto outcome = present_sheet<PromptBodyResult>(
        spec, ui,
        [&](tk::Ui& b) {
            return prompt_body(b, request, text, palette, message, ids, can_confirm);
        },
        &footer);
    // Runs after the sheet, so its controls see Enter first, and in every pass whatever the
    // decision, so a leftover press does not reach code that runs later.
    const bool consumed = ctx.input().consume_every({}, tk::Key::Enter);

    PromptResult decision = PromptResult::None;
    // A footer click outranks a dismissal, which outranks Enter, so one pass yields at most one
    // decision.
    if (footer_decision != PromptResult::None) {
        decision = footer_decision;
    } else if (outcome.dismissed) {
        decision = PromptResult::Cancelled;
    } else if ((enter && outcome.body.lost_focus) || consumed) {
        if (can_confirm) {
            decision = PromptResult::Confirmed;
        } else {
            // A refused Enter leaves the decision at None. With a limit of 20 and 25 characters
            // the sheet shakes, the field regains the focus and the prompt stays open; for a blank
            // text, `touched` also enables its message from the next pass.
            memory.insert<bool>(ids.touched, true);
            set_shake_start(ctx, request.id, ctx.time_s());
            ctx.focus().request_focus(outcome.body.field, true);
        }
    }
    const PromptResult result = carry_decision(ctx, ids.decision, PromptResult::None, decision);
    // Tests the carried result rather than this pass's decision, so the flags are also dropped
    // when the answer comes from a discarded pass.
    if (result != PromptResult::None) {
        memory.remove<bool>(ids.focused);
        memory.remove<bool>(ids.touched);
    }
    return result;
}

}  // namespace dizirev::kit
