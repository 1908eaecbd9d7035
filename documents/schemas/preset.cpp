/*
 * Turns a preset document into pretty JSON text and back, with one field list serving both
 * directions. The revision has its own pair of functions, because it is text in the file and a
 * UUID in memory. Product and schema version are read as plain values and are not compared with
 * the current ones here.
 */
#include "documents/schemas/preset.hpp"

#include "documents/schemas/json_record.hpp"
#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

namespace {

// A revision is a UUID in its text form; any other string is an invalid value.
bool read_revision(base::JsonReader& r, Uuid& out) {
    std::string text;
    if (!r.read_string(text)) {
        return false;
    }
    auto id = Uuid::parse(text);
    if (!id) {
        return r.fail(base::JsonErrorKind::InvalidValue, std::move(id.error()));
    }
    // Reached only with a parsed id, so a bad text leaves `out` as it was. A braced or uppercase
    // form is accepted and becomes 36 lowercase characters when written again.
    out = *id;
    return true;
}

void write_revision(base::JsonWriter& w, const Uuid& revision) {
    w.string(revision.to_string());
}

constexpr auto kPresetRecord = json_record<PresetDocument>(
    "PresetDocument", json_field<&PresetDocument::product>("product"),
    json_field<&PresetDocument::schema_version>("schemaVersion"),
    json_field<&PresetDocument::revision, read_revision, write_revision>("revision"),
    json_field<&PresetDocument::name>("name"), json_field<&PresetDocument::patch>("patch"));

}  // namespace

std::string write_preset_document(const PresetDocument& document) {
    return write_json_document(kPresetRecord, document, base::JsonLayout::Pretty, 1024);
}

base::JsonResult<PresetDocument> read_preset_document(std::string_view bytes) {
    return read_json_document(kPresetRecord, bytes);
}

}  // namespace dizirev::documents
