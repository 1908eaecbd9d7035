/*
 * Reads bundles from disk, trusting each part only after an earlier one has vouched for it.
 * `read_verified_bundle` inspects the archive, reads the manifest, then uses the manifest's size
 * and digest to check the document; `read_bundle` parses the document that results. Assets are
 * left out of that pass: `open_declared_asset` opens the archive again and streams one of them
 * into the caller's sink. The first failed step ends the call with its error.
 */
#include "documents/bundle/reader.hpp"

#include <zip.h>

#include "documents/bundle/archive_io.hpp"
#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"

namespace dizirev::documents {

namespace {

// The view borrows the vector's memory, so the vector must outlive it and stay unchanged
// meanwhile.
std::string_view text_of(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <class Document, class Parse>
BundleResult<ReadBundle<Document>> read_bundle(const BundleProfile& profile,
                                               const std::filesystem::path& path, Parse parse) {
    // Parsing starts after the size, digest and header checks have passed, so an error from
    // `parse` concerns the document's content rather than a damaged copy.
    auto verified = read_verified_bundle(profile, path);
    if (!verified) {
        return std::unexpected(verified.error());
    }
    auto document = parse(text_of(verified->document));
    if (!document) {
        return std::unexpected(
            BundleError::json("deserializing the project document", document.error().message()));
    }
    // The path, profile and manifest travel with the document because `open_declared_asset` needs
    // all three to fetch an asset later.
    return ReadBundle<Document>{path, profile, std::move(verified->manifest), std::move(*document)};
}

}  // namespace

BundleResult<VerifiedBundle> read_verified_bundle(const BundleProfile& profile,
                                                  const std::filesystem::path& path) {
    // The profile comes first because its limits bound the reads that follow.
    if (auto r = profile.validate(); !r) {
        return std::unexpected(r.error());
    }
    auto opened = open_archive(path);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    // The archive's directory is checked against the profile before either entry is read, and is
    // kept for the comparison with the manifest below.
    auto directory = inspect_archive(*opened, profile);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    // The manifest has to be read before the document, since it holds the size, digest and schema
    // version the document is measured against.
    auto manifest_bytes =
        read_whole_entry(opened->archive.get(), path, kManifestEntry, profile.max_manifest_bytes);
    if (!manifest_bytes) {
        return std::unexpected(manifest_bytes.error());
    }
    auto manifest = read_bundle_manifest(text_of(*manifest_bytes));
    if (!manifest) {
        return std::unexpected(
            BundleError::json("deserializing the bundle manifest", manifest.error().message()));
    }
    if (auto r = verify_manifest(profile, *manifest); !r) {
        return std::unexpected(r.error());
    }
    // Comparing the archive's entries with the manifest here refuses a mismatched archive before
    // its document is read.
    if (auto r = check_entries_against_manifest(*directory, *manifest); !r) {
        return std::unexpected(r.error());
    }
    auto document =
        read_whole_entry(opened->archive.get(), path, kDocumentEntry, profile.max_document_bytes);
    if (!document) {
        return std::unexpected(document.error());
    }
    // The cheap size test goes before hashing, and its error names both lengths.
    if (document->size() != manifest->document.size_bytes) {
        return std::unexpected(BundleError::size_mismatch(
            std::string(kDocumentEntry), document->size(), manifest->document.size_bytes));
    }
    if (auto r = verify_digest(kDocumentEntry, *document, manifest->document.sha256); !r) {
        return std::unexpected(r.error());
    }
    auto header = check_document_header(profile, *document, false);
    if (!header) {
        return std::unexpected(header.error());
    }
    // The schema version is recorded in the document's header and in the manifest, and the two
    // must agree: a document of version 1 under a manifest saying 2 is refused, even if the
    // profile allows both.
    if (header->schema_version != manifest->document_schema_version) {
        return std::unexpected(BundleError::invalid_document(
            "schema version " + std::to_string(header->schema_version) +
            " does not match manifest version " +
            std::to_string(manifest->document_schema_version)));
    }
    return VerifiedBundle{std::move(*manifest), std::move(*document)};
}

BundleResult<ReadBundle<ProjectDocument>> read_project_bundle(const BundleProfile& profile,
                                                              const std::filesystem::path& path) {
    return read_bundle<ProjectDocument>(profile, path, read_project_document);
}

BundleResult<ReadBundle<PresetDocument>> read_preset_bundle(const BundleProfile& profile,
                                                            const std::filesystem::path& path) {
    return read_bundle<PresetDocument>(profile, path, read_preset_document);
}

BundleResult<void> open_declared_asset(const std::filesystem::path& bundle_path,
                                       const BundleProfile& profile, const BundleManifest& manifest,
                                       std::string_view entry, ByteSink& sink) {
    // The pointer refers into `manifest.assets`, so the manifest must stay alive and unchanged
    // until streaming ends. Looking the name up first means an undeclared asset fails without the
    // file being opened.
    const AssetManifest* asset = nullptr;
    for (const auto& a : manifest.assets) {
        if (a.entry == entry) {
            asset = &a;
            break;
        }
    }
    if (asset == nullptr) {
        return std::unexpected(BundleError::undeclared_asset(std::string(entry)));
    }
    auto opened = open_archive(bundle_path);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    // The file at this path may have changed since the manifest was read, so its directory is
    // inspected and compared again. The asset's content is covered by the digest check during the
    // copy.
    auto directory = inspect_archive(*opened, profile);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    if (auto r = check_entries_against_manifest(*directory, manifest); !r) {
        return r;
    }
    // The lookup gives a negative index for a missing name. That becomes a null reader below, so a
    // failed lookup and a failed open share one error path.
    zip_int64_t index =
        zip_name_locate(opened->archive.get(), asset->entry.c_str(), ZIP_FL_ENC_RAW);
    // The asset is stored (the checks above made sure), so its raw bytes are its content; reading
    // them raw leaves out the ZIP layer's CRC pass, which the SHA-256 check makes redundant.
    ZipEntryReader reader(index < 0 ? nullptr
                                    : zip_fopen_index(opened->archive.get(),
                                                      static_cast<zip_uint64_t>(index),
                                                      ZIP_FL_COMPRESSED));
    if (!reader) {
        return std::unexpected(
            BundleError::zip("opening a declared asset", zip_error_text(opened->archive.get())));
    }
    // Declared after `opened`, the source is destroyed before it, so the entry is closed while its
    // archive is still open.
    ZipEntrySource source(std::move(reader));
    return read_declared_asset(source, sink, *asset);
}

}  // namespace dizirev::documents
