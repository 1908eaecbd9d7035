#include "documents/schemas/preset.hpp"

#include <array>

#include "documents/schemas/json_writer.hpp"
#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

namespace {
constexpr std::array<JsonMember, 5> kPresetMembers{{
    {"product"},
    {"schemaVersion"},
    {"revision"},
    {"name"},
    {"patch"},
}};
}  // namespace

std::string write_preset_document(const PresetDocument& document) {
    JsonWriter w(JsonLayout::Pretty, 1024);
    w.begin_object();
    w.key("product");
    w.string(document.product);
    w.key("schemaVersion");
    w.unsigned_integer(document.schema_version);
    w.key("revision");
    w.string(document.revision.to_string());
    w.key("name");
    w.string(document.name);
    write_patch_pretty(w, "patch", document.patch);
    w.end_object();
    return w.take();
}

JsonResult<PresetDocument> read_preset_document(std::string_view bytes) {
    PresetDocument document;
    auto read = JsonReader::read(bytes, [&](JsonReader& r) {
        return r.read_record("PresetDocument", kPresetMembers, [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_string(document.product);
                case 1:
                    return r.read_unsigned(document.schema_version);
                case 2: {
                    std::string text;
                    if (!r.read_string(text)) {
                        return false;
                    }
                    auto id = Uuid::parse(text);
                    if (!id) {
                        return r.fail(JsonErrorKind::InvalidValue, std::move(id.error()));
                    }
                    document.revision = *id;
                    return true;
                }
                case 3:
                    return r.read_string(document.name);
                default:
                    return read_patch(r, document.patch);
            }
        });
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return document;
}

}  // namespace dizirev::documents
