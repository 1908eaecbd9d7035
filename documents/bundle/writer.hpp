#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "documents/bundle/archive_writer.hpp"
#include "documents/bundle/error.hpp"
#include "documents/bundle/profile.hpp"
#include "documents/schemas/manifest.hpp"
#include "documents/schemas/preset.hpp"
#include "documents/schemas/project.hpp"

namespace dizirev::documents {

// The path a bundle is written to: the target, with "." and the profile's extension appended
// unless its name already ends in that extension (any letter case). Its directory must exist.
BundleResult<std::filesystem::path> locate_bundle_target(const BundleProfile& profile,
                                                         const std::filesystem::path& target);

BundleResult<void> check_total_size(const BundleProfile& profile, std::uint64_t manifest_length,
                                    const BundleManifest& manifest);

// Validates, measures and hashes everything, then writes the archive into a temporary sibling
// of the target and moves it over the target once complete. Returns the path written.
BundleResult<std::filesystem::path> write_bundle(const BundleProfile& profile,
                                                 const std::filesystem::path& target,
                                                 const std::string& document,
                                                 std::vector<DeclaredAsset> assets,
                                                 bool replace = true);

BundleResult<std::filesystem::path> write_project_bundle(const BundleProfile& profile,
                                                         const std::filesystem::path& target,
                                                         const ProjectDocument& document,
                                                         std::vector<DeclaredAsset> assets,
                                                         bool replace = true);

BundleResult<std::filesystem::path> write_preset_bundle(const BundleProfile& profile,
                                                        const std::filesystem::path& target,
                                                        const PresetDocument& document);

// The archive itself, written through the safe output write.
BundleResult<void> write_archive(const std::filesystem::path& final_path,
                                 const WholeEntry& manifest, const WholeEntry& document,
                                 std::vector<PreparedAsset>& assets, bool replace);

}  // namespace dizirev::documents
