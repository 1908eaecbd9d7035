#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "documents/bundle/error.hpp"

namespace dizirev::documents {

// Which kind of bundle an operation means, and the bounds of every count and size in it.
struct BundleProfile {
    std::string product;
    std::string extension;
    std::uint32_t min_schema_version = 1;
    std::uint32_t max_schema_version = 1;
    std::uint64_t max_entries = 64;
    std::uint64_t max_manifest_bytes = 2'097'152;
    std::uint64_t max_document_bytes = 33'554'432;
    std::uint64_t max_asset_bytes = 1'073'741'824;
    std::uint64_t max_total_bytes = 4'294'967'296;
    std::uint64_t max_compression_ratio = 200;
    std::uint64_t max_entry_path_bytes = 255;
    std::uint64_t max_original_name_bytes = 255;

    // Both schema bounds set to the version, every limit at its default.
    static BundleProfile make(std::string product, std::string extension,
                              std::uint32_t schema_version);

    BundleResult<void> validate() const;
    // The extension without its one leading ".", after the extension check.
    BundleResult<std::string> normalized_extension() const;
};

// Project files: "dizirev", "cvproject", schema 1, two tracks at most.
BundleProfile project_profile();
// Preset library entries: "dizirev", "cvvoice", schema 1, no assets.
BundleProfile preset_profile();

// The file of one library entry: directory / (id + "." + extension without leading dots).
BundleResult<std::filesystem::path> library_entry_path(const std::filesystem::path& directory,
                                                       const BundleProfile& profile,
                                                       std::string_view id);

}  // namespace dizirev::documents
