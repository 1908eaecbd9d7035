#pragma once

// The update dialog, the updater's only view: the kit's modal panel titled "Software Update", in
// which the user sees what the updater is doing, starts the next step, reveals the downloaded
// installer and switches the daily automatic check. It draws a snapshot of the controller's
// status and returns what the user asked for; it never touches the shared record, the network or
// the disk, and keeps nothing between frames except what the modal panel and its widgets keep in
// the toolkit's memory.
//
// The controller (updater/controller.hpp) calls it through `update_dialog(ui)` once per pass
// while the dialog is open and carries out the actions at once. Input reaches only the first pass
// of a frame, so an action is returned (and carried out) exactly once even when the toolkit lays
// the frame out again.
//
// Interface thread only, inside the frame's drawing step, with the window's content `Ui`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/tk/ui.hpp"
#include "updater/controller.hpp"
#include "updater/status.hpp"
#include "updater/ui/strings.hpp"

namespace dizirev::updater {

// The dialog's identity; the modal panel derives all its memory keys from it.
inline const tk::Id kUpdateDialogId = tk::Id::of("ostrun.website.update");

// The header's icon and tone (0 neutral … 4 danger) of a status.
struct UpdateHeaderMark {
    std::uint16_t icon = 0;
    std::uint8_t tone = 0;
    friend bool operator==(const UpdateHeaderMark&, const UpdateHeaderMark&) = default;
};
[[nodiscard]] UpdateHeaderMark update_header_mark(const UpdateStatus& status);

// Bytes as decimal megabytes with one digit after a full stop: 48234496 → "48.2 MB".
[[nodiscard]] std::string megabytes_text(std::uint64_t bytes);
// "12.5 / 48.2 MB".
[[nodiscard]] std::string download_progress_text(std::uint64_t received, std::uint64_t total);
// received / total, at most 1; 0 when total is 0.
[[nodiscard]] float download_fraction(std::uint64_t received, std::uint64_t total);

// A failure shown with the status it did not end (a failed install or reveal, or an automatic
// switch that could not be stored while work runs or a release is on offer); none without one.
[[nodiscard]] std::optional<std::string_view> status_notice(const UpdateStatus& status);

// Draws the dialog for this frame. `version` is the running version, `automatic` the stored
// automatic-check setting. The actions come in the order body first, then footer; dismissed is
// set by Escape, a click outside the panel, the header's close button or the footer's Close.
DialogOutcome show_update_dialog(tk::Ui& ui, tk::Id id, std::string_view version, bool automatic,
                                 const UpdateStatus& status, const UpdateStrings& strings);

// The dialog the controller shows in `ui`: each call draws `show_update_dialog` with the
// dialog's id and the texts of the kit's active language. The function refers to `ui`; use it
// within the pass it was made for:
//     controller.show_update_ui(updater::update_dialog(ui));
[[nodiscard]] UpdateDialog update_dialog(tk::Ui& ui);

}  // namespace dizirev::updater
