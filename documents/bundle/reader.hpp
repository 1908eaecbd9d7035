#pragma once

#include <filesystem>
#include <string_view>

#include "documents/bundle/error.hpp"
#include "documents/bundle/profile.hpp"
#include "documents/schemas/manifest.hpp"
#include "documents/schemas/preset.hpp"
#include "documents/schemas/project.hpp"
#include "documents/stream/byte_stream.hpp"

namespace dizirev::documents {

// A verified bundle: its manifest and parsed document. No file stays open; assets are read
// later, each by opening the bundle anew.
template <class Document>
struct ReadBundle {
    std::filesystem::path path;
    BundleProfile profile;
    BundleManifest manifest;
    Document document;
};

BundleResult<ReadBundle<ProjectDocument>> read_project_bundle(const BundleProfile& profile,
                                                              const std::filesystem::path& path);
BundleResult<ReadBundle<PresetDocument>> read_preset_bundle(const BundleProfile& profile,
                                                            const std::filesystem::path& path);

// The verified manifest and document bytes, before the document is parsed.
struct VerifiedBundle {
    BundleManifest manifest;
    std::vector<std::byte> document;
};
BundleResult<VerifiedBundle> read_verified_bundle(const BundleProfile& profile,
                                                  const std::filesystem::path& path);

// Streams one declared asset into a sink, after checking the archive against the manifest read
// first; its size and digest are verified while it streams. On failure the sink may hold part
// of the asset, which the caller discards.
BundleResult<void> open_declared_asset(const std::filesystem::path& bundle_path,
                                       const BundleProfile& profile, const BundleManifest& manifest,
                                       std::string_view entry, ByteSink& sink);

template <class Document>
BundleResult<void> open_declared_asset(const ReadBundle<Document>& bundle, std::string_view entry,
                                       ByteSink& sink) {
    return open_declared_asset(bundle.path, bundle.profile, bundle.manifest, entry, sink);
}

}  // namespace dizirev::documents
