#pragma once

// The update dialog's own thirteen texts in the ten interface languages, apart from the kit's
// and the application's catalogues: the dialog takes all of its wording from here and only the
// close label from the kit. The texts are static data (nothing is allocated); `update_strings`
// reads the kit's active language afresh on every call, so a language switch shows in the next
// frame. Interface thread (it reads the toolkit's memory); `update_strings_for` on any thread.

#include <array>
#include <string_view>

#include "kit/i18n/language.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::updater {

struct UpdateStrings {
    std::string_view title;                 // the panel's title
    std::string_view automatic_label;       // the automatic-check switch row
    std::string_view check_label;           // footer button: check now
    std::string_view checking_label;        // the checking bar
    std::string_view up_to_date_label;      // the up-to-date card
    std::string_view new_version_label;     // heading of the available and downloaded cards
    std::string_view download_label;        // footer button: download
    std::string_view downloading_label;     // the download bar
    std::string_view show_installer_label;  // the downloaded card's reveal button
    std::string_view install_label;         // footer button: install
    std::string_view preparing_label;       // the installing bar
    std::string_view ready_message;         // title of the success callout
    std::string_view failed_title;          // title of the failure callouts

    // The fields in declaration order, for tables and checks.
    [[nodiscard]] std::array<std::string_view, 13> fields() const {
        return {title,          automatic_label,   check_label,
                checking_label, up_to_date_label,  new_version_label,
                download_label, downloading_label, show_installer_label,
                install_label,  preparing_label,   ready_message,
                failed_title};
    }
};

// The texts of `language`; `None` and any language without a column of its own read English.
[[nodiscard]] const UpdateStrings& update_strings_for(kit::Language language);

// The texts of the kit's active language (English when none is stored).
[[nodiscard]] const UpdateStrings& update_strings(tk::Context& ctx);

}  // namespace dizirev::updater
