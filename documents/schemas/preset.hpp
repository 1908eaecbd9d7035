// The preset document: one user preset of the library, stored as "project.json" of a preset
// bundle and written in the pretty layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/version.hpp"
#include "documents/schemas/uuid.hpp"
#include "dsp/params.hpp"

namespace dizirev::documents {

inline constexpr std::uint32_t kPresetSchemaVersion = 1;

struct PresetDocument {
    std::string product{base::kProductId};
    std::uint32_t schema_version = kPresetSchemaVersion;
    Uuid revision;     // change token assigned by the preset store
    std::string name;  // as shown to the user
    dsp::Patch patch;

    friend bool operator==(const PresetDocument&, const PresetDocument&) = default;
};

// The pretty JSON text. Only running out of memory can make it fail.
[[nodiscard]] std::string write_preset_document(const PresetDocument& document);

// Parses the whole document; shape and member types only. A "revision" that is no UUID fails with
// an `InvalidValue` error whose detail begins "UUID parsing failed: ".
[[nodiscard]] base::JsonResult<PresetDocument> read_preset_document(std::string_view bytes);

}  // namespace dizirev::documents
