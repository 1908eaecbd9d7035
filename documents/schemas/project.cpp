#include "documents/schemas/project.hpp"

#include <cmath>

#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

namespace {

constexpr std::array<JsonMember, 6> kDocumentMembers{{
    {"product"},
    {"schemaVersion"},
    {"source"},
    {"reference", true},
    {"program"},
    {"timeline"},
}};
constexpr std::array<JsonMember, 3> kAudioMembers{{{"name"}, {"rate"}, {"frames"}}};
constexpr std::array<JsonMember, 3> kProgramMembers{{{"scenes"}, {"selected"}, {"morph"}}};
constexpr std::array<JsonMember, 2> kSceneMembers{{{"patch"}, {"preset", true}}};
constexpr std::array<JsonMember, 3> kTimelineMembers{{
    {"position"},
    {"repeat"},
    {"selection", true},
}};
constexpr std::array<JsonMember, 3> kPassageMembers{{{"start"}, {"end"}, {"loudness"}}};
constexpr std::array<std::string_view, 2> kSceneNames{"A", "B"};

constexpr std::size_t kMaxTrackNameBytes = 1024;
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;
constexpr std::uint64_t kMaxFrames = 72'000'000;

bool is_valid_audio(const Audio& audio) {
    return is_valid_track_name(audio.name) && audio.rate >= kMinRate && audio.rate <= kMaxRate &&
           audio.frames >= 1 && audio.frames <= kMaxFrames;
}

}  // namespace

bool is_valid_track_name(std::string_view name) {
    if (name.size() > kMaxTrackNameBytes) {
        return false;
    }
    // Decode UTF-8 strictly (no overlong forms, no surrogates, nothing above U+10FFFF) and look
    // at every code point.
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1Fu;
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0Fu;
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07u;
            len = 4;
        } else {
            return false;
        }
        if (i + len > name.size()) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(name[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (b & 0x3Fu);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        if (cp <= 0x1F || cp == '/' || cp == '\\' || (cp >= 0x7F && cp <= 0x9F)) {
            return false;
        }
        i += len;
    }
    return true;
}

bool is_valid_project_document(const ProjectDocument& document) {
    if (!document.program.is_valid()) {
        return false;
    }
    const float position = document.timeline.position;
    if (!(position >= 0.0f && position <= 1.0f)) {
        return false;
    }
    if (const auto& s = document.timeline.selection) {
        if (!(s->start >= 0.0f && s->start < s->end && s->end <= 1.0f) ||
            !std::isfinite(s->loudness)) {
            return false;
        }
    }
    if (!is_valid_audio(document.source)) {
        return false;
    }
    return !document.reference || is_valid_audio(*document.reference);
}

void write_audio(JsonWriter& w, const Audio& audio) {
    w.begin_object();
    w.key("name");
    w.string(audio.name);
    w.key("rate");
    w.unsigned_integer(audio.rate);
    w.key("frames");
    w.unsigned_integer(audio.frames);
    w.end_object();
}

void write_scene(JsonWriter& w, const engine::Scene& scene) {
    w.begin_object();
    w.key("patch");
    write_patch(w, scene.patch);
    w.key("preset");
    if (scene.preset) {
        w.unsigned_integer(*scene.preset);
    } else {
        w.null();
    }
    w.end_object();
}

void write_program(JsonWriter& w, const engine::Program& program) {
    w.begin_object();
    w.key("scenes");
    w.begin_array();
    for (const engine::Scene& scene : program.scenes) {
        write_scene(w, scene);
    }
    w.end_array();
    w.key("selected");
    w.string(program.selected == engine::kSceneA ? "A" : "B");
    w.key("morph");
    w.f32(program.morph);
    w.end_object();
}

void write_passage(JsonWriter& w, const engine::Passage& passage) {
    w.begin_object();
    w.key("start");
    w.f32(passage.start);
    w.key("end");
    w.f32(passage.end);
    w.key("loudness");
    w.f32(passage.loudness);
    w.end_object();
}

void write_timeline(JsonWriter& w, const Timeline& timeline) {
    w.begin_object();
    w.key("position");
    w.f32(timeline.position);
    w.key("repeat");
    w.boolean(timeline.repeat);
    w.key("selection");
    if (timeline.selection) {
        write_passage(w, *timeline.selection);
    } else {
        w.null();
    }
    w.end_object();
}

std::string write_project_document(const ProjectDocument& document) {
    JsonWriter w(JsonLayout::Pretty, 4096);
    w.begin_object();
    w.key("product");
    w.string(document.product);
    w.key("schemaVersion");
    w.unsigned_integer(document.schema_version);
    w.key("source");
    write_audio(w, document.source);
    w.key("reference");
    if (document.reference) {
        write_audio(w, *document.reference);
    } else {
        w.null();
    }
    w.key("program");
    write_program(w, document.program);
    w.key("timeline");
    write_timeline(w, document.timeline);
    w.end_object();
    return w.take();
}

bool read_audio(JsonReader& r, Audio& out) {
    return r.read_record("Audio", kAudioMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return r.read_string(out.name);
            case 1:
                return r.read_unsigned(out.rate);
            default:
                return r.read_unsigned(out.frames);
        }
    });
}

bool read_scene(JsonReader& r, engine::Scene& out) {
    out.preset.reset();
    return r.read_record("Scene", kSceneMembers, [&](std::size_t i) {
        if (i == 0) {
            return read_patch(r, out.patch);
        }
        return r.read_optional(out.preset,
                               [&](std::uint8_t& index) { return r.read_unsigned(index); });
    });
}

bool read_scene_pair(JsonReader& r, std::array<engine::Scene, 2>& out) {
    return r.read_fixed_array(out.size(), [&](std::size_t i) { return read_scene(r, out[i]); });
}

bool read_program(JsonReader& r, engine::Program& out) {
    return r.read_record("Program", kProgramMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return read_scene_pair(r, out.scenes);
            case 1: {
                std::size_t index = 0;
                if (!r.read_unit_variant(kSceneNames, index)) {
                    return false;
                }
                out.selected = index == 0 ? engine::kSceneA : engine::kSceneB;
                return true;
            }
            default:
                return r.read_f32(out.morph);
        }
    });
}

bool read_passage(JsonReader& r, engine::Passage& out) {
    return r.read_record("Passage", kPassageMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return r.read_f32(out.start);
            case 1:
                return r.read_f32(out.end);
            default:
                return r.read_f32(out.loudness);
        }
    });
}

bool read_timeline(JsonReader& r, Timeline& out) {
    out.selection.reset();
    return r.read_record("Timeline", kTimelineMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return r.read_f32(out.position);
            case 1:
                return r.read_bool(out.repeat);
            default:
                return r.read_optional(out.selection,
                                       [&](engine::Passage& p) { return read_passage(r, p); });
        }
    });
}

JsonResult<ProjectDocument> read_project_document(std::string_view bytes) {
    ProjectDocument document;
    auto read = JsonReader::read(bytes, [&](JsonReader& r) {
        return r.read_record("Document", kDocumentMembers, [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_string(document.product);
                case 1:
                    return r.read_unsigned(document.schema_version);
                case 2:
                    return read_audio(r, document.source);
                case 3:
                    return r.read_optional(document.reference,
                                           [&](Audio& a) { return read_audio(r, a); });
                case 4:
                    return read_program(r, document.program);
                default:
                    return read_timeline(r, document.timeline);
            }
        });
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return document;
}

}  // namespace dizirev::documents
