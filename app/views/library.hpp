// The preset library pane: the header with its search, favourites filter and group choice, three
// suggested factory presets that fit what is being heard, the user's own presets and the 72
// factory presets grouped by style, each row with its tone curve; a star on every factory row and
// a "Preset options" menu on every user row. The view changes nothing but its own `LibraryState`
// and the starred lists (which it persists at once); everything else it asks for by queuing
// commands.
//
// The row list is built every frame from the state (`library_rows`), so the filters, the empty
// states and the grouping are plain functions of it. Interface thread only, inside a frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "documents/presets/store.hpp"
#include "engine/core/audition.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// Group choices: 0 everything, 1 the user's presets, 2 + k the factory category k.
inline constexpr std::uint64_t kLibraryAll = 0;
inline constexpr std::uint64_t kLibraryMine = 1;
inline constexpr std::uint64_t kLibraryCategoryBase = 2;

// Below this height left for the list the suggestions are not shown.
inline constexpr float kSuggestionsMinHeight = 235.0f;
inline constexpr float kLibraryRowHeight = 30.0f;

// What the library pane keeps between frames. The starred lists are taken from the application
// state on the first frame and written to the window's memory on every change.
struct LibraryState {
    std::string query;
    std::uint64_t selection = kLibraryAll;
    bool favourites_only = false;
    bool search_open = false;
    std::vector<std::uint64_t> starred_presets;  // in the order they were starred
    std::vector<std::string> starred_voices;     // decimal texts of user preset identifiers
    bool stars_taken = false;
};

// [SECTION] Filtering

// The query as it is matched: trimmed of white space, then lower-cased (full Unicode mapping).
[[nodiscard]] std::string prepare_query(std::string_view query);
// Whether `text`, lower-cased, contains the prepared query; an empty query matches everything.
[[nodiscard]] bool matches_search(std::string_view prepared, std::string_view text);
[[nodiscard]] bool user_preset_visible(std::string_view prepared, bool favourites_only,
                                       std::span<const std::string> starred_voices,
                                       const documents::PresetEntry& entry);

// One line of the list.
struct LibraryRow {
    enum class Kind : std::uint8_t { Heading, Factory, User };
    Kind kind = Kind::Heading;
    std::string label;         // a heading's text
    std::uint64_t count = 0;   // a heading's count
    std::uint8_t factory = 0;  // a factory row's preset index
    std::size_t user = 0;      // a user row's index in the library's entries
    bool suggested = false;    // a factory row under "Suggested"
    friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

// The list below the suggestions: the user's presets (when the group allows them), then each
// category with at least one shown preset, each under its heading.
[[nodiscard]] std::vector<LibraryRow> library_rows(const LibraryState& library,
                                                   kit::Language language,
                                                   std::span<const documents::PresetEntry> user);

// Whether the suggestions are shown: no favourites filter, every group, a blank query and at
// least 235 points of height left.
[[nodiscard]] bool suggestions_shown(const LibraryState& library, float available_height);

// An empty list offers to save a preset when the user's own group is empty with no filter
// ("own-empty"), else to clear the search.
[[nodiscard]] bool library_own_empty(const LibraryState& library);
// "Clear search": everything shown again.
void clear_library_search(LibraryState& library);

// Starring: the star toggles the index (removed when present, else appended) and the list is
// stored in the window's memory.
void toggle_factory_star(tk::Context& ctx, LibraryState& library, std::uint64_t index);
void toggle_voice_star(tk::Context& ctx, LibraryState& library, std::string_view id_text);

// [SECTION] Suggestions

// With live input (or in the plug-in) the suggestions follow the live signal but hold still: the
// kept ones stay while they are younger than 6 seconds, while the pointer is on the pane and
// through silence (no level band above -75 dB); otherwise fresh ones are shown, and kept only
// when there is signal.
struct LiveSuggestionStep {
    bool keep = false;   // show the kept suggestions
    bool store = false;  // keep the fresh ones shown now
};
[[nodiscard]] LiveSuggestionStep live_suggestion_step(std::optional<double> stored_at, double now,
                                                      bool pointer_over, bool signal);

// The three factory presets suggested for what is heard: from the loaded track's analysis when
// there is one, else the live input's; with live input by the rule above.
[[nodiscard]] std::array<std::uint8_t, 3> library_suggestions(tk::Context& ctx, tk::Id library,
                                                              const AppState& state,
                                                              bool pointer_over);

// [SECTION] Names

// The user preset that holds the scene's patch: none for a factory scene; the selected user
// preset when it still holds it; none for the untouched default; else the first that does.
[[nodiscard]] const documents::PresetEntry* find_matching_user_preset(const AppState& state,
                                                                      const engine::Scene& scene);
// The matching user preset's name, else the scene's own display name.
[[nodiscard]] std::string patch_display_name(const AppState& state, const engine::Scene& scene,
                                             kit::Language language);

// [SECTION] Drawing

// The whole pane into `ui`'s rectangle.
void library_view(tk::Ui& ui, const AppState& state, LibraryState& library,
                  std::vector<AppCommand>& commands);

}  // namespace dizirev::app
