#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "documents/bundle/profile.hpp"
#include "documents/bundle/reader.hpp"
#include "documents/schemas/project.hpp"
#include "documents/stream/progress.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/error.hpp"
#include "engine/core/track.hpp"

namespace dizirev::documents {

inline constexpr std::string_view kSourceAssetEntry = "audio/source.f32";
inline constexpr std::string_view kReferenceAssetEntry = "audio/reference.f32";
inline constexpr std::string_view kStereoF32MediaType = "audio/x-interleaved-stereo-f32le";

struct NamedTrack {
    std::string name;
    engine::SharedTrack track;
};

// What a project save takes and a project load gives back.
struct ProjectSnapshot {
    std::string source_name;
    engine::SharedTrack source;
    std::optional<NamedTrack> reference;
    std::optional<engine::Passage> selection;
    float position = 0.0f;
    bool repeat = false;
    engine::Program program;
};

// Writes the snapshot as a project bundle; returns the path written (the target with
// ".cvproject" appended when it lacks that extension). A failed save leaves the target as it was;
// its details name the file and give the writer's own reason.
// Without `replace`, an existing file at the path written is kept and the save fails.
std::expected<std::filesystem::path, engine::Failure> save_project_file(
    const std::filesystem::path& target, const ProjectSnapshot& snapshot, const Progress& progress,
    bool replace = true);

// Reads a project bundle, verifying every byte; nothing is returned unless all of it is sound.
// A failure's details name the file and give the reader's own reason.
std::expected<ProjectSnapshot, engine::Failure> load_project_file(const std::filesystem::path& path,
                                                                  const Progress& progress);

// Streams one track asset of a read bundle into a new track.
std::expected<NamedTrack, engine::Failure> read_audio_asset(
    const ReadBundle<ProjectDocument>& bundle, std::string_view entry, const Audio& audio,
    const Progress& progress);

// Whether two snapshots hold the same unsaved state: the playhead does not count, and tracks
// compare by identity, not content.
bool project_document_eq(const ProjectSnapshot& a, const ProjectSnapshot& b);

}  // namespace dizirev::documents
