#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "documents/bundle/error.hpp"
#include "documents/bundle/profile.hpp"
#include "documents/bundle/zip_archive.hpp"
#include "documents/schemas/manifest.hpp"

namespace dizirev::documents {

inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDocumentEntry = "project.json";
inline constexpr std::uint32_t kBundleVersion = 1;

enum class EntryMethod : std::uint8_t { Stored, Deflate };

struct DirectoryEntry {
    std::uint64_t uncompressed_size = 0;
    std::uint64_t compressed_size = 0;
    EntryMethod method = EntryMethod::Stored;
};

// Entry name exactly as stored → its sizes and method, in ascending byte order of the name.
using ArchiveDirectory = std::map<std::string, DirectoryEntry>;

// True for "manifest.json" and "project.json" in any ASCII letter case.
bool is_reserved_entry(std::string_view name);
std::string ascii_lower(std::string_view s);

BundleResult<void> check_entry_path(std::string_view name, std::uint64_t max);
BundleResult<void> check_original_name(std::string_view name, std::uint64_t max);
BundleResult<void> check_media_type(std::string_view entry, std::string_view media_type);
BundleResult<void> check_digest_format(std::string_view entry, std::string_view digest);
BundleResult<void> check_entry_size(std::string_view name, std::uint64_t size, std::uint64_t limit);
BundleResult<void> check_expansion(std::string_view name, std::uint64_t uncompressed,
                                   std::uint64_t compressed, std::uint64_t ratio);

struct DocumentHeader {
    std::string product;
    std::uint32_t schema_version = 0;
};

// The top of a document: an object with the profile's product and a schema version in range
// (exactly the newest one when `exact`, as writers need).
BundleResult<DocumentHeader> check_document_header(const BundleProfile& profile,
                                                   std::span<const std::byte> document, bool exact);

// The manifest against the profile: versions, product, the document record, then every asset.
BundleResult<void> verify_manifest(const BundleProfile& profile, const BundleManifest& manifest);

// The directory against the manifest: every declared entry present with its declared size and
// stored assets, and nothing in the archive that the manifest does not declare.
BundleResult<void> check_entries_against_manifest(const ArchiveDirectory& directory,
                                                  const BundleManifest& manifest);

// The directory of an open archive, refused at its first unsafe or oversized entry, and refused
// as a whole when the file's bytes are not laid out as its directory says (zip_layout.hpp).
BundleResult<ArchiveDirectory> inspect_archive(const OpenedArchive& opened,
                                               const BundleProfile& profile);

}  // namespace dizirev::documents
