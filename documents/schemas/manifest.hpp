// The manifest of a bundle ("manifest.json"): what the bundle holds, with sizes and digests.
// Values are not checked here; the bundle reader verifies them against its profile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace dizirev::documents {

// The document entry of a bundle.
struct DocumentManifest {
    std::string entry;  // always "project.json"
    std::uint64_t size_bytes = 0;
    std::string sha256;  // 64 hexadecimal digits, written in lowercase

    friend bool operator==(const DocumentManifest&, const DocumentManifest&) = default;
};

// One asset entry of a bundle.
struct AssetManifest {
    std::string entry;          // path inside the bundle, such as "audio/source.f32"
    std::string original_name;  // the single file name the asset is known by
    std::string media_type;
    std::uint64_t size_bytes = 0;
    std::string sha256;

    friend bool operator==(const AssetManifest&, const AssetManifest&) = default;
};

struct BundleManifest {
    std::uint32_t bundle_version = 1;
    std::string product;
    std::uint32_t document_schema_version = 1;
    DocumentManifest document;
    std::vector<AssetManifest> assets;  // ascending byte order of `entry`; may be empty

    friend bool operator==(const BundleManifest&, const BundleManifest&) = default;
};

// The pretty JSON text. Only running out of memory can make it fail.
[[nodiscard]] std::string write_bundle_manifest(const BundleManifest& manifest);

// Parses the whole "manifest.json" content; shape and member types only.
[[nodiscard]] base::JsonResult<BundleManifest> read_bundle_manifest(std::string_view bytes);

}  // namespace dizirev::documents
