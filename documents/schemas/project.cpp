/*
 * Maps the project document and its parts to JSON through constant field lists, and holds the
 * rules that a project must meet. Reading and validating are separate steps: parsing accepts any
 * values of the right shape, so a caller runs the validity check on the result, and also before
 * writing. The smaller records are exported as read and write pairs, which the header ties to
 * their types so that the larger lists can nest them.
 */
#include "documents/schemas/project.hpp"

#include <cmath>

#include "base/text.hpp"
#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

namespace {

// The order matters: the reader and the writer both take index 0 as scene A and index 1 as scene
// B.
constexpr std::array<std::string_view, 2> kSceneNames{"A", "B"};

constexpr std::size_t kMaxTrackNameBytes = 1024;
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;
// This bounds frames, not time: 72,000,000 frames last 25 minutes at a rate of 48000, but 150
// minutes at 8000.
constexpr std::uint64_t kMaxFrames = 72'000'000;

// Both ends of each range pass. An `Audio` left at its defaults fails, since its rate and frames
// are 0.
bool is_valid_audio(const Audio& audio) {
    return is_valid_track_name(audio.name) && audio.rate >= kMinRate && audio.rate <= kMaxRate &&
           audio.frames >= 1 && audio.frames <= kMaxFrames;
}

}  // namespace

bool is_valid_track_name(std::string_view name) {
    // The limit counts bytes, not characters: 341 three-byte characters (1023 bytes) fit, 342
    // (1026 bytes) do not.
    if (name.size() > kMaxTrackNameBytes) {
        return false;
    }
    // Every code point of strictly decoded UTF-8.
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = base::decode_utf8_at(name, i);
        if (!c) {
            return false;
        }
        const char32_t cp = c->value;
        // The test needs the decoded value, because bytes 0x80 to 0x9F also occur inside ordinary
        // characters: U+00C0 is stored as C3 80 and must pass.
        if (cp <= 0x1F || cp == '/' || cp == '\\' || (cp >= 0x7F && cp <= 0x9F)) {
            return false;
        }
        i += c->length;
    }
    return true;
}

// Product and schema version are not looked at, so a document passes with any values in them.
bool is_valid_project_document(const ProjectDocument& document) {
    if (!document.program.is_valid()) {
        return false;
    }
    const float position = document.timeline.position;
    // Negating the range test also refuses NaN, for which both comparisons are false; `position <
    // 0 || position > 1` would let it through.
    if (!(position >= 0.0f && position <= 1.0f)) {
        return false;
    }
    if (const auto& s = document.timeline.selection) {
        // The chained bounds already exclude NaN and infinity for start and end, so only the
        // loudness needs its own test. An empty selection, such as 0.5 to 0.5, fails on `start <
        // end`.
        if (!(s->start >= 0.0f && s->start < s->end && s->end <= 1.0f) ||
            !std::isfinite(s->loudness)) {
            return false;
        }
    }
    if (!is_valid_audio(document.source)) {
        return false;
    }
    // A missing reference is valid; one that is present must meet the same limits as the source.
    return !document.reference || is_valid_audio(*document.reference);
}

namespace {

// "selected" names the scene: "A" or "B".
bool read_scene_name(base::JsonReader& r, std::uint8_t& out) {
    std::size_t index = 0;
    if (!r.read_unit_variant(kSceneNames, index)) {
        return false;
    }
    out = index == 0 ? engine::kSceneA : engine::kSceneB;
    return true;
}

void write_scene_name(base::JsonWriter& w, std::uint8_t selected) {
    // Any value other than scene A is written as "B", which keeps the index within the two names.
    w.string(kSceneNames[selected == engine::kSceneA ? 0 : 1]);
}

constexpr auto kAudioRecord =
    json_record<Audio>("Audio", json_field<&Audio::name>("name"), json_field<&Audio::rate>("rate"),
                       json_field<&Audio::frames>("frames"));

constexpr auto kPassageRecord = json_record<engine::Passage>(
    "Passage", json_field<&engine::Passage::start>("start"),
    json_field<&engine::Passage::end>("end"), json_field<&engine::Passage::loudness>("loudness"));

constexpr auto kSceneRecord =
    json_record<engine::Scene>("Scene", json_field<&engine::Scene::patch>("patch"),
                               json_field<&engine::Scene::preset>("preset"));

// `selected` is a byte in memory but a name in the file, so it brings its own pair of functions.
constexpr auto kProgramRecord = json_record<engine::Program>(
    "Program", json_field<&engine::Program::scenes>("scenes"),
    json_field<&engine::Program::selected, read_scene_name, write_scene_name>("selected"),
    json_field<&engine::Program::morph>("morph"));

constexpr auto kTimelineRecord = json_record<Timeline>(
    "Timeline", json_field<&Timeline::position>("position"),
    json_field<&Timeline::repeat>("repeat"), json_field<&Timeline::selection>("selection"));

constexpr auto kDocumentRecord =
    json_record<ProjectDocument>("Document", json_field<&ProjectDocument::product>("product"),
                                 json_field<&ProjectDocument::schema_version>("schemaVersion"),
                                 json_field<&ProjectDocument::source>("source"),
                                 json_field<&ProjectDocument::reference>("reference"),
                                 json_field<&ProjectDocument::program>("program"),
                                 json_field<&ProjectDocument::timeline>("timeline"));

}  // namespace

void write_audio(base::JsonWriter& w, const Audio& audio) {
    write_json_record(w, kAudioRecord, audio);
}
void write_scene(base::JsonWriter& w, const engine::Scene& scene) {
    write_json_record(w, kSceneRecord, scene);
}
void write_program(base::JsonWriter& w, const engine::Program& program) {
    write_json_record(w, kProgramRecord, program);
}
void write_passage(base::JsonWriter& w, const engine::Passage& passage) {
    write_json_record(w, kPassageRecord, passage);
}
void write_timeline(base::JsonWriter& w, const Timeline& timeline) {
    write_json_record(w, kTimelineRecord, timeline);
}

bool read_audio(base::JsonReader& r, Audio& out) {
    return read_json_record(r, kAudioRecord, out);
}
bool read_scene(base::JsonReader& r, engine::Scene& out) {
    return read_json_record(r, kSceneRecord, out);
}
bool read_program(base::JsonReader& r, engine::Program& out) {
    return read_json_record(r, kProgramRecord, out);
}
bool read_passage(base::JsonReader& r, engine::Passage& out) {
    return read_json_record(r, kPassageRecord, out);
}
bool read_timeline(base::JsonReader& r, Timeline& out) {
    return read_json_record(r, kTimelineRecord, out);
}

std::string write_project_document(const ProjectDocument& document) {
    return write_json_document(kDocumentRecord, document, base::JsonLayout::Pretty, 4096);
}

base::JsonResult<ProjectDocument> read_project_document(std::string_view bytes) {
    // A source with a rate of 0 still parses here and is refused only by
    // `is_valid_project_document`.
    return read_json_document(kDocumentRecord, bytes);
}

}  // namespace dizirev::documents
