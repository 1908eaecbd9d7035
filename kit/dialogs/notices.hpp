// The kit's notices dialog: the licence notices and attributions that come with the program, in a
// sheet with a search field, the notices in a tinted scrolling band (name, licence chip, text) and
// a footer with the maker's line and a Copy Notices button that copies the whole text.
//
// The notices are one plain text of blocks separated by blank lines. A block's first line is its
// heading, "Name — Licence" (or "Name - Licence"); the rest is its text. The heading is split only
// where the part after the separator reads as a licence name (it names a known licence word and is
// at most 56 bytes long); otherwise the whole heading is the name. `parse_notices` turns the text
// into entries that borrow from it; the dialog parses and filters again every frame.
//
// Memory under the request id: "qv-notices-query" (the search text, removed when the dialog
// closes) and "qv-notices-close" (a close decided in a discarded pass).
//
// Interface thread only.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialogs/dialog_texts.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct NoticeEntry {
    std::string_view title{};                   // never empty
    std::string_view body{};                    // may be empty
    std::optional<std::string_view> licence{};  // 1 to 56 bytes, as written
    friend bool operator==(const NoticeEntry&, const NoticeEntry&) = default;
};

// The entries of `text` in order; they borrow from it.
[[nodiscard]] std::vector<NoticeEntry> parse_notices(std::string_view text);
// One block, already trimmed and not empty.
[[nodiscard]] NoticeEntry parse_notice_block(std::string_view block);

// The entries that pass `query` (trimmed and lower-cased here): the name, then the licence, then
// the text must contain it; an empty query keeps them all.
[[nodiscard]] std::vector<NoticeEntry> matching_notices(const std::vector<NoticeEntry>& entries,
                                                        std::string_view query);

struct NoticesRequest {
    tk::Id id{};
    std::string_view text{};
    std::optional<std::string_view> title{};     // none: "Open-Source & Third-Party Notices"
    std::optional<std::string_view> subtitle{};  // none: "Licenses and attributions included…"
    float width = std::numeric_limits<float>::quiet_NaN();  // not finite: 520, else at least 240
};

// Shows the dialog for this frame; true in the frame in which the user closed it (its close
// button, Escape or a click outside).
bool notices_dialog(const NoticesRequest& request, tk::Ui& ui);

// The search text kept for the dialog under `id` (empty when none).
[[nodiscard]] std::string notices_query(tk::Context& ctx, tk::Id id);
void store_notices_query(tk::Context& ctx, tk::Id id, std::string query);
void clear_notices_query(tk::Context& ctx, tk::Id id);

// The width of an entry's name column: max(available, 180), less the licence chip (its text at
// 11 points + 30) when there is one, never under 120.
[[nodiscard]] float notice_title_width(float available, std::optional<float> licence_width);

}  // namespace dizirev::kit
