// The kit's confirmation sheet: a plain sheet in the tone of the confirmation's kind with the
// kind's icon tile and title, an optional callout naming the thing concerned, the message and,
// when the request carries a token, a field in which the user types that token before Confirm
// unlocks (a caption with a matched / total counter and a bar that follows the typing). The
// footer holds Cancel, the confirm action and optionally a "Don’t ask again" checkbox.
//
// Memory under the request id: "qv-confirm-typed" (what was typed), "qv-confirm-focused" (the
// token field took the focus once), "qv-confirm-decision" (a decision of a discarded pass),
// "qv-confirm-match" (the bar's smoothed progress) and "qv-confirm-seen" (the pass it was last
// drawn in). The typed text and the focus flag are dropped when the dialog answers and when it
// is shown again after frames without it, so a reopened confirmation never starts with Confirm
// enabled: one Enter can never confirm a deletion typed for an earlier showing.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/controls/control_colors.hpp"
#include "kit/dialogs/dialog_texts.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// 0..4: a custom confirmation in that tone; then the presets.
enum class ConfirmKind : std::uint8_t {
    Neutral = 0,
    Accent = 1,
    Success = 2,
    Warning = 3,
    Danger = 4,
    Delete = 5,
    Replace = 6,
    Reset = 7,
    Clear = 8
};

struct ConfirmRequest {
    std::optional<std::string_view> title{};          // none: by kind
    std::optional<std::string_view> subject{};        // shown in a callout when not empty
    std::optional<std::string_view> confirm_label{};  // none: by kind
    std::optional<std::string_view> cancel_label{};   // none: "Cancel"
    std::optional<std::string_view> token{};          // to be typed exactly before confirming
    std::string_view message{};
    tk::Id id{};
    ConfirmKind kind = ConfirmKind::Accent;
    bool enter_cancels = false;
};

enum class ConfirmResult : std::uint8_t { None = 0, Confirmed = 1, Cancelled = 2 };

ConfirmResult typed_confirm_dialog(const ConfirmRequest& request, tk::Ui& ui,
                                   bool* dont_ask_again = nullptr);

// What a kind looks like and says by default.
struct ConfirmLook {
    Tone tone = Tone::Accent;
    Icon title_icon = kNoIcon;
    Icon callout_icon = kNoIcon;
    DialogText title = DialogText::Confirm;
    DialogText confirm = DialogText::Confirm;
    ButtonVariant confirm_variant = ButtonVariant::Accent;
    friend bool operator==(const ConfirmLook&, const ConfirmLook&) = default;
};
[[nodiscard]] ConfirmLook confirm_look(ConfirmKind kind);

// How far the typed text follows the token, in characters (Unicode scalar values, compared
// exactly).
struct TokenMatch {
    std::uint64_t matched = 0;  // common prefix
    std::uint64_t typed = 0;
    std::uint64_t token = 0;
    bool wrong = false;     // the typed text has left the token
    bool complete = false;  // the typed text is the token
    friend bool operator==(const TokenMatch&, const TokenMatch&) = default;
};
[[nodiscard]] TokenMatch token_match(std::string_view token, std::string_view typed);

// The counter's colour: success when complete, danger when wrong, muted while nothing matches,
// else the tone's colour.
[[nodiscard]] Color32 token_counter_color(const ThemePalette& palette, Tone tone,
                                          const TokenMatch& m);
// The bar's target: max(0.14, typed / token) when wrong, else matched / token (an empty token
// counts 1), at most 1.
[[nodiscard]] float token_bar_target(const TokenMatch& m);

// The 42-point icon tile in the tone beside the title at 16.5 points.
void icon_tile_header(tk::Ui& ui, const ThemePalette& palette, Icon icon, Tone tone,
                      std::string_view title);
// A card with the icon and `text` (12.5 points, strong) both in the tone's colour.
void tone_callout(tk::Ui& ui, const ThemePalette& palette, Icon icon, Tone tone,
                  std::string_view text);

}  // namespace dizirev::kit
