// The project document ("project.json" of a project bundle): everything about the saved work
// except the audio samples, which travel beside it as bundle assets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/version.hpp"
#include "documents/schemas/json_record.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/track.hpp"

namespace dizirev::documents {

inline constexpr std::uint32_t kProjectSchemaVersion = 1;

// A track whose samples are stored as an asset.
struct Audio {
    std::string name;  // display name: a file name without directory
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;

    friend bool operator==(const Audio&, const Audio&) = default;
};

// Transport state.
struct Timeline {
    float position = 0.0f;  // playhead as a fraction of the source track
    bool repeat = false;
    std::optional<engine::Passage> selection;  // none: the whole track plays
};

struct ProjectDocument {
    std::string product{base::kProductId};
    std::uint32_t schema_version = kProjectSchemaVersion;
    Audio source;
    std::optional<Audio> reference;
    engine::Program program;
    Timeline timeline;
};

// The pretty JSON text. Only running out of memory can make it fail; callers validate first.
[[nodiscard]] std::string write_project_document(const ProjectDocument& document);

// Parses the whole entry; shape and member types only (see `is_valid_project_document`).
[[nodiscard]] base::JsonResult<ProjectDocument> read_project_document(std::string_view bytes);

// A track name that can be stored: at most 1024 bytes of well-formed UTF-8 without control
// characters (U+0000..U+001F, U+007F..U+009F), slash or backslash. The empty name passes.
[[nodiscard]] bool is_valid_track_name(std::string_view name);

// What a saved or loaded project must satisfy: a valid program, position within 0..1, a selection
// with 0 <= start < end <= 1 and a finite loudness, and tracks with valid names, rates within
// 8000..384000 and 1..72,000,000 frames.
[[nodiscard]] bool is_valid_project_document(const ProjectDocument& document);

// The records, for the documents that reuse them. Writers write the record as the next value.
void write_audio(base::JsonWriter& writer, const Audio& audio);
void write_scene(base::JsonWriter& writer, const engine::Scene& scene);
void write_program(base::JsonWriter& writer, const engine::Program& program);
void write_passage(base::JsonWriter& writer, const engine::Passage& passage);
void write_timeline(base::JsonWriter& writer, const Timeline& timeline);

bool read_audio(base::JsonReader& reader, Audio& out);
bool read_scene(base::JsonReader& reader, engine::Scene& out);
bool read_program(base::JsonReader& reader, engine::Program& out);
bool read_passage(base::JsonReader& reader, engine::Passage& out);
bool read_timeline(base::JsonReader& reader, Timeline& out);

// The records as values of other records' members.
template <>
struct JsonValue<Audio> : JsonValueBy<read_audio, write_audio> {};
template <>
struct JsonValue<engine::Scene> : JsonValueBy<read_scene, write_scene> {};
template <>
struct JsonValue<engine::Program> : JsonValueBy<read_program, write_program> {};
template <>
struct JsonValue<engine::Passage> : JsonValueBy<read_passage, write_passage> {};
template <>
struct JsonValue<Timeline> : JsonValueBy<read_timeline, write_timeline> {};

}  // namespace dizirev::documents
