// What the application remembers between runs, in the toolkit's persisted memory: the recent
// projects, the favourite factory and user presets, the audio route and whether the first-run
// welcome was closed. The program keeps no settings file of its own; the window shell writes the
// memory every 30 s and at close and restores it before the state is created.
//
// Every key is read once, when the state is created; afterwards the state keeps working copies
// and only writes. A stored text that does not read as its type counts as absent and stays in the
// memory unchanged until the next store under the same key replaces it. Texts (project paths,
// device names, preset identifiers) are stored losslessly whatever their bytes: a path in a legacy
// encoding comes back byte for byte and never stops the memory from being written.
//
// In the plug-in's editor the same accessors run on the editor's context; the state never reads
// or writes the route and the recent projects there.
//
// Called on the thread that runs the window's frames (the main thread of the program, the
// editor's thread in the plug-in); each accessor is one lookup or one store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/infra/audio/io_worker.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/memory.hpp"

namespace dizirev::app {

// [SECTION] Keys and value types

inline constexpr std::string_view kRecentProjectsKey = "dizirev.recent.projects";
inline constexpr std::string_view kPresetStarsKey = "dizirev.stars";
inline constexpr std::string_view kVoiceStarsKey = "dizirev.voicestars";
inline constexpr std::string_view kRouteKey = "dizirev.route";
inline constexpr std::string_view kWelcomeKey = "dizirev.welcome";

// The project paths of the recent list, newest first.
struct RecentProjects {
    std::vector<std::string> paths;
    friend bool operator==(const RecentProjects&, const RecentProjects&) = default;
};

// Indices of favourite factory presets, in the order they were starred.
struct PresetStars {
    std::vector<std::uint64_t> indices;
    friend bool operator==(const PresetStars&, const PresetStars&) = default;
};

// Favourite user presets, each the decimal text of the preset's 128-bit identifier.
struct VoiceStars {
    std::vector<std::string> ids;
    friend bool operator==(const VoiceStars&, const VoiceStars&) = default;
};

// The stored form of the audio route; the record and its sanitising are the engine's.
struct StoredRoute {
    engine::Route route;
    friend bool operator==(const StoredRoute&, const StoredRoute&) = default;
};

// The most recent projects the list keeps.
inline constexpr std::size_t kRecentProjectLimit = 8;
// Factory presets are 0..71.
inline constexpr std::uint64_t kLastFactoryPreset = 71;

// [SECTION] Accessors

[[nodiscard]] std::optional<RecentProjects> load_recent_projects(tk::Context& ctx);
void store_recent_projects(tk::Context& ctx, const RecentProjects& list);

[[nodiscard]] std::optional<PresetStars> load_preset_stars(tk::Context& ctx);
void store_preset_stars(tk::Context& ctx, const PresetStars& stars);

[[nodiscard]] std::optional<VoiceStars> load_voice_stars(tk::Context& ctx);
void store_voice_stars(tk::Context& ctx, const VoiceStars& stars);

[[nodiscard]] std::optional<engine::Route> load_route(tk::Context& ctx);
void store_route(tk::Context& ctx, const engine::Route& route);

// True, false, or absent (not yet welcomed).
[[nodiscard]] std::optional<bool> load_welcome(tk::Context& ctx);
// The flag is only ever stored true: a closed welcome never comes back.
void store_welcome(tk::Context& ctx);

// [SECTION] Start-up rules over the stored values

// The favourite set: indices above 71 dropped, sorted, repeats removed.
[[nodiscard]] std::vector<std::uint64_t> starred_factory_presets(
    const std::optional<PresetStars>& stored);

// The working route: the stored one (input none, output none, 512 frames when absent or
// unreadable) through `Route::sanitized`.
[[nodiscard]] engine::Route startup_route(const std::optional<engine::Route>& stored);

// Whether the welcome shows: unless the stored flag is true.
[[nodiscard]] bool welcome_shown(const std::optional<bool>& stored);

// Whether a path names a project: its extension is "cvproject", in any ASCII case.
[[nodiscard]] bool has_project_extension(std::string_view path);

// The working recent list: empty entries and paths without the project extension dropped, the
// first eight of the rest in stored order.
[[nodiscard]] std::vector<std::string> startup_recent_projects(
    const std::optional<RecentProjects>& stored);

// Puts `path` at the front of `list`, removing every entry byte for byte equal to it, and cuts
// the list to eight. Paths are kept whatever their bytes (they are stored losslessly).
void push_recent_project(std::vector<std::string>& list, std::string_view path);

// Starring: removes `value` when present, else appends it at the end.
void toggle_star(std::vector<std::uint64_t>& stars, std::uint64_t value);
void toggle_star(std::vector<std::string>& stars, std::string_view value);

// A user preset's identifier as stored: its 16 bytes read as one big-endian unsigned number,
// written in decimal without leading zeros.
[[nodiscard]] std::string voice_star_text(const std::array<std::uint8_t, 16>& identifier);

// [SECTION] Temporary entries (never written to disk)

inline constexpr std::string_view kLibraryFilterKey = "filter";
inline constexpr std::string_view kScrubGripKey = "scrub.grip";
inline constexpr std::string_view kScrubRelativeKey = "scrub.relative";
inline constexpr std::string_view kPresetCurveKey = "dizirev.response";

// The preset library's row list: stores the hash of the query and selection state under the
// library's id and tells whether it differs from the previous frame's (the list then scrolls back
// to its top). The first frame counts as a change.
bool store_library_temp_value(tk::Context& ctx, tk::Id library, std::uint64_t filter_hash);

// The dial page's scrub state under the dial's id: the grip offset taken when a drag starts and
// whether relative scrubbing is engaged for it.
void store_scrub_grip(tk::Context& ctx, tk::Id dial, float grip);
[[nodiscard]] std::optional<float> scrub_grip(tk::Context& ctx, tk::Id dial);
void store_scrub_relative(tk::Context& ctx, tk::Id dial, bool relative);
[[nodiscard]] bool scrub_relative(tk::Context& ctx, tk::Id dial);

// A preset's tone curve in the library, kept under its row's id with the generation it was made
// for: the kept curve while `generation` matches, else `compute()` is kept and returned.
inline constexpr std::size_t kPresetCurvePoints = 23;
using PresetCurve = std::array<float, kPresetCurvePoints>;
struct CachedPresetCurve {
    std::uint32_t generation = 0;
    PresetCurve values{};
};
const PresetCurve& cached_preset_curve(tk::Context& ctx, tk::Id row, std::uint32_t generation,
                                       const std::function<PresetCurve()>& compute);

}  // namespace dizirev::app

// [SECTION] Stored forms

namespace dizirev::tk {

// A list of texts: each a JSON string when it is UTF-8, else {"bytes": "<hex>"} (as a lone text).
template <>
struct Persist<app::RecentProjects> {
    static constexpr std::string_view kTypeName = "dizirev recent projects";
    static nlohmann::json save(const app::RecentProjects& v);
    static std::optional<app::RecentProjects> load(const nlohmann::json& j);
};

template <>
struct Persist<app::PresetStars> {
    static constexpr std::string_view kTypeName = "dizirev preset stars";
    static nlohmann::json save(const app::PresetStars& v);
    static std::optional<app::PresetStars> load(const nlohmann::json& j);
};

template <>
struct Persist<app::VoiceStars> {
    static constexpr std::string_view kTypeName = "dizirev voice stars";
    static nlohmann::json save(const app::VoiceStars& v);
    static std::optional<app::VoiceStars> load(const nlohmann::json& j);
};

// The record "Route" with its fields in order: {"record": "Route", "fields": [["input", text or
// null], ["output", text or null], ["frames", whole number]]}. The fields are a list of pairs
// rather than an object so that a field given twice is seen (and refused) instead of one copy
// silently winning. Reading: a missing device name is none, fields of other names are skipped;
// a missing or repeated field, a frames value that is not a whole number in 0..4294967295 or a
// device name that is not text makes the whole record unreadable.
template <>
struct Persist<app::StoredRoute> {
    static constexpr std::string_view kTypeName = "dizirev route";
    static nlohmann::json save(const app::StoredRoute& v);
    static std::optional<app::StoredRoute> load(const nlohmann::json& j);
};

}  // namespace dizirev::tk
