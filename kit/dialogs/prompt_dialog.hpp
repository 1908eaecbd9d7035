// The kit's text prompt: one line of text (a name) asked for in a sheet with a header band, an
// optional caption with a character counter, the text field with its message, and Cancel and
// Confirm in the footer. The caller owns the text and calls `prompt_dialog` every frame while it
// wants the prompt; it checks what the dialog cannot (a name already taken) itself and hands the
// result in as `error`, which blocks confirmation and is the only message shown.
//
// Memory under the request id: "qv-prompt-focused" (the field took the focus once),
// "qv-prompt-touched" (the user edited or tried to confirm: enables the empty-text message),
// "qv-prompt-decision" (a decision of a discarded pass) and "qv-prompt-seen" (the pass the prompt
// was last drawn in). The flags are dropped when the prompt answers and when it is shown again
// after frames without it, so a reopened prompt never starts touched or unfocused.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "kit/controls/control_colors.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct PromptRequest {
    std::optional<std::uint64_t> max_chars{};  // none: no limit and no counter
    tk::Id id{};
    std::string_view title{};
    std::string_view placeholder{};
    std::optional<std::string_view> subtitle{};
    std::optional<std::string_view> label{};
    std::optional<std::string_view> confirm_label{};        // none: "Confirm"
    std::optional<std::string_view> cancel_label{};         // none: "Cancel"
    std::optional<std::string_view> error{};                // an empty text counts as none
    float width = std::numeric_limits<float>::quiet_NaN();  // not finite: 520, else at least 240
    bool allow_empty = false;
    Icon icon = kNoIcon;
};

enum class PromptResult : std::uint8_t { None = 0, Confirmed = 1, Cancelled = 2 };

PromptResult prompt_dialog(const PromptRequest& request, tk::Ui& ui, std::string& text);

// Characters of UTF-8 `text` (Unicode scalar values, not bytes).
[[nodiscard]] std::uint64_t char_count(std::string_view text);

// Whether `text` may be confirmed: no error, not over the limit, and not blank unless allowed.
[[nodiscard]] bool prompt_accepts(const PromptRequest& request, std::string_view text);

// The counter's colour: danger over the limit, warning from 80 % of it (a limit of 0 never
// warns), else muted.
[[nodiscard]] Tone prompt_counter_tone(std::uint64_t count, std::uint64_t max);

// The field's message: the caller's error, else the length message over the limit, else "Please
// enter a name." for a touched blank text that may not be empty; none otherwise.
[[nodiscard]] std::optional<std::string> prompt_message(const PromptRequest& request,
                                                        std::string_view text, bool touched,
                                                        tk::Context& ctx);

// "count / limit" at 11 points, monospace, in `color`.
void count_label(tk::Ui& ui, std::uint64_t count, std::uint64_t limit, Color32 color);

// True when the dialog under `id` was not drawn in the pass right before this one (or never):
// the caller drops what a former showing left behind. Stamps this pass.
[[nodiscard]] bool shown_after_absence(tk::Context& ctx, tk::Id id);

}  // namespace dizirev::kit
