// The kit's error dialog: a plain sheet in the danger tone telling the user that something failed,
// with the ways out the caller allows (close, retry, reveal the log files) and a button that copies
// a diagnostics text for a support request. The caller builds an `ErrorDialogRequest` every frame
// while the error is shown and calls `error_dialog`, which returns the user's choice for that frame
// (carried across discarded passes). The dialog itself only copies to the clipboard; retrying,
// revealing the logs and dropping the error are the caller's reactions.
//
// Layout of the body: the danger icon tile (or the caller's header picture in it) beside the
// title with the summary under it; the message in a tinted band when it is not blank; the trace in
// the "Technical Details" disclosure (a line-numbered, scrolling view) when the details are not
// blank.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "kit/dialogs/dialog_texts.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct ErrorDialogRequest {
    std::optional<std::string_view> title{};  // none: "Something went wrong"
    std::optional<std::string_view> message{};
    std::optional<std::string_view> details{};      // a technical trace
    std::optional<std::string_view> retry_label{};  // none: "Retry"
    std::string_view product{};
    std::string_view version{};
    std::string_view summary{};
    tk::Id id{};
    float width = std::numeric_limits<float>::quiet_NaN();  // not finite: 520, else at least 240
    bool details_open = false;
    bool show_retry = false;
    bool show_reveal_logs = false;
    // The header tile's picture (the product's mark); empty: the danger glyph.
    TilePainter header_picture{};
};

// 0 nothing happened; 1 Close (the Close button, the corner button, Escape or a click outside);
// 2 Retry; 3 Reveal Logs; 4 the diagnostics text was copied to the clipboard.
enum class ErrorEvent : std::uint8_t {
    None = 0,
    Close = 1,
    Retry = 2,
    RevealLogs = 3,
    CopiedDiagnostics = 4
};

ErrorEvent error_dialog(const ErrorDialogRequest& request, tk::Ui& ui);

// "Product: <product> v<version>", "Build: …", "Platform: Linux · x86_64", "Summary: <summary>",
// joined by newlines; then "Details:" and the details untrimmed when they are not blank.
[[nodiscard]] std::string diagnostics_text(std::string_view product, std::string_view version,
                                           const DialogTexts& texts, std::string_view summary,
                                           std::optional<std::string_view> details);

// The trace view's measures: digits of the line numbers (at least 2) and the gutter width.
struct TraceGutter {
    int digits = 2;
    float width = 24.0f;
    friend bool operator==(const TraceGutter&, const TraceGutter&) = default;
};
[[nodiscard]] TraceGutter trace_gutter(std::size_t line_count);

}  // namespace dizirev::kit
