// The kit's startup stage (the welcome sheet) and its list of recent items.
//
// `startup_dialog` shows the product's mark, name and subtitle, a hint, a grid of large action
// cards, the recent section and a footer with a sample action and a dismiss action, on a sheet that
// appears without entrance motion. It returns one outcome in the frame the user chooses, carried
// across discarded passes under the id salted "decision".
//
// The recent section (`recent_section`) lists paths newest first: the kind of file as an icon, the
// file name (cut at its end) and the folder (cut at its start, so its end stays visible). The
// folder is shortened to "~" only for the current user's home folder. A path that is not valid
// UTF-8 is shown with replacement characters, and a click hands back its original bytes; the list
// keeps nothing but hover animations (never the paths) in the toolkit's memory.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialogs/dialog_texts.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// [SECTION] Recent list

struct RecentChoice {
    enum class Kind : std::uint8_t { None = 0, Open = 1, Clear = 2 };
    Kind kind = Kind::None;
    std::string path;  // Open: the row's path, byte for byte
    friend bool operator==(const RecentChoice&, const RecentChoice&) = default;
};

// The stage's part the recent section reads.
struct RecentStage {
    tk::Id id{};
    std::span<const std::string> paths{};
    bool clear_allowed = true;
    // The current user's home folder (empty: never shortened); `current_home_folder()` by default.
    std::string_view home{};
};

struct SplitPath {
    std::string_view name;
    std::optional<std::string_view> folder;
    friend bool operator==(const SplitPath&, const SplitPath&) = default;
};
// Name and folder: trailing "/" and "\" trimmed; the last separator splits ("/" alone at 0).
[[nodiscard]] SplitPath split_recent_path(std::string_view path);

// The folder with `home` (a folder equal to it, or starting with it and a "/") replaced by "~".
[[nodiscard]] std::string shorten_home(std::string_view folder, std::string_view home);

// $HOME without trailing slashes (empty when unset or "/"), read once.
[[nodiscard]] std::string_view current_home_folder();

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
[[nodiscard]] std::string displayable_utf8(std::string_view bytes);

// The longest tail of `folder` (whole characters) after "…" that fits `room` + 0.5 points, found
// by bisection; the folder whole when it fits; "…" alone when nothing does.
[[nodiscard]] std::string fit_folder_tail(tk::Context& ctx, std::string_view folder,
                                          tk::FontId font, float room);

// One 34-point row; true when clicked or activated this frame.
bool recent_path_row(tk::Ui& ui, const ThemePalette& palette, tk::Id id, std::string_view path,
                     std::string_view home);

RecentChoice recent_section(tk::Ui& ui, const ThemePalette& palette, const RecentStage& stage,
                            const DialogTexts& texts);

// [SECTION] Startup stage

struct StartupAction {
    std::optional<std::string_view> subtitle{};
    std::string_view action_id{};
    std::string_view title{};
    Icon icon = kNoIcon;
    bool primary = false;
};

struct StartupRequest {
    tk::Id id{};
    std::string_view title{};
    std::string_view subtitle{};
    std::vector<StartupAction> actions{};
    std::vector<std::string> recent{};
    std::optional<std::string_view> version{};
    std::optional<std::string_view> hint{};
    TilePainter logo{};
    std::string_view sample_caption{};
    std::optional<std::string_view> dismiss_caption{};
    float width = std::numeric_limits<float>::quiet_NaN();
    bool clear_recent_allowed = true;
};

struct StartupOutcome {
    enum class Kind : std::uint8_t {
        None = 0,
        Action = 1,
        Recent = 2,
        ClearRecent = 3,
        Sample = 4,
        Closed = 5
    };
    Kind kind = Kind::None;
    std::string text;  // the action id (Action) or the path (Recent)
    friend bool operator==(const StartupOutcome&, const StartupOutcome&) = default;
};

// Card widths for `count` actions in a grid `width` wide: one card spans it, several go two to a
// row, each max(⌊(width − 10) / 2⌋, 120).
[[nodiscard]] float startup_card_width(std::size_t count, float width);

// One 56-point action card; true when activated.
bool startup_action_card(tk::Ui& ui, const ThemePalette& palette, tk::Id id,
                         const StartupAction& action, float width);

// `show_on_launch`, when given, is bound to the footer's check box.
StartupOutcome startup_dialog(const StartupRequest& request, tk::Ui& ui,
                              bool* show_on_launch = nullptr);

}  // namespace dizirev::kit
