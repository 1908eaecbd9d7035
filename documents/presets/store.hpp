#pragma once

// The user's preset library: one preset bundle per preset, named by the preset's id, in the
// preset directory under the user data directory, shared by every window and plug-in instance of
// every process. Every change takes ".library.lock" with `flock` on a fresh open of the file, so
// two windows of one process exclude each other as two processes do; a writer that finds the
// lock taken is told at once that the worker is busy rather than waiting. Listing takes no lock:
// files are replaced by rename, so a reader never sees half a preset. Nothing is cached: every
// request reads the directory afresh. `PresetRef` revisions turn a lost update into "The preset
// changed in another window".
//
// `handle_preset_request` runs on the presets worker (worker.hpp); the naming rules are pure and
// also serve the interface's naming dialog.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/io_error.hpp"
#include "documents/bundle/profile.hpp"
#include "documents/schemas/uuid.hpp"
#include "dsp/params.hpp"
#include "engine/core/error.hpp"

namespace dizirev::documents {

inline constexpr std::size_t kMaxPresetNameCharacters = 56;
inline constexpr std::string_view kLibraryLockName = ".library.lock";

// A stored preset as the interface saw it: `id` names its file for life, `revision` changes on
// every write.
struct PresetRef {
    Uuid id;
    Uuid revision;
    friend bool operator==(const PresetRef&, const PresetRef&) = default;
};

struct PresetEntry {
    std::string name;  // valid by `is_valid_preset_name`
    dsp::Patch patch;  // valid
    Uuid id;
    Uuid revision;

    [[nodiscard]] PresetRef ref() const { return {id, revision}; }
};

namespace preset_request {
struct List {};
struct Create {
    std::string name;
};
struct Rename {
    PresetRef preset;
    std::string name;
};
struct Update {
    PresetRef preset;
};
struct Delete {
    PresetRef preset;
};
}  // namespace preset_request

using PresetRequest =
    std::variant<preset_request::List, preset_request::Create, preset_request::Rename,
                 preset_request::Update, preset_request::Delete>;

// The reply to every successful request.
struct PresetLibrary {
    std::vector<PresetEntry> entries;  // by lower-cased name; equal names by file name
    std::uint64_t skipped = 0;         // preset files that could not be used
    std::optional<PresetRef> written;  // the preset a Create, Rename or Update just wrote
};

struct PresetStore {
    std::filesystem::path directory;
    BundleProfile profile;
};

// The user data directory: $XDG_DATA_HOME when set, non-empty and absolute, else
// $HOME/.local/share (the password database's home when HOME is unset).
// @return kind other "data directory" when there is none.
std::expected<std::filesystem::path, base::IoError> user_data_directory();

// The store over <data directory>/Ostrun Software/Dizirev/Presets with the preset profile.
// @return the errors of `user_data_directory`; kind invalid input "preset directory" when the
//         directory is not an absolute path.
std::expected<PresetStore, base::IoError> open_preset_store();

// One request, with the current effective patch (stored by Create and Update).
// @return `WriteFailed` when the directory or lock file cannot be made or opened, or the preset
//         file cannot be written or removed; `WorkerBusy` when another window or process holds
//         the lock; `NotAPresetFile` when the library cannot be listed, the patch to store is
//         invalid or a deleted id yields no file path; `InvalidPresetName`; `PresetNameTaken`;
//         `PresetChanged` when the reference matches no entry. File failures carry details
//         naming the file or folder and the system's or the writer's reason.
std::expected<PresetLibrary, engine::Failure> handle_preset_request(const PresetStore& store,
                                                                    const PresetRequest& request,
                                                                    const dsp::Patch& patch);

// The name trimmed of White_Space must be valid and, ignoring case (full Unicode lower-casing),
// differ from every entry's name but the excluded preset's.
// @return `InvalidPresetName` or `PresetNameTaken`.
std::expected<void, engine::EngineError> check_preset_name(std::span<const PresetEntry> entries,
                                                           std::string_view name,
                                                           std::optional<PresetRef> exclude);

// Non-empty, already trimmed, at most 56 scalar values, valid UTF-8, and free of the C0 and C1
// controls, DEL, the line and paragraph separators, the bidirectional embeddings and overrides
// (U+2028..U+202E) and the isolates (U+2066..U+2069).
[[nodiscard]] bool is_valid_preset_name(std::string_view name);

// All 32 values equal as floats (NaN is never equal) and the 7 switches equal.
[[nodiscard]] bool preset_patch_equals(const PresetEntry& entry, const dsp::Patch& patch);

}  // namespace dizirev::documents
