/*
 * Turns a document and its assets into a bundle file. `write_bundle` settles the path, checks
 * sizes and limits, builds the manifest from the prepared assets and picks one of two ways to
 * write: with each digest known beforehand, or with the manifest completed while the archive is
 * written. Both go through `write_archive_with`, which publishes the file after the whole archive
 * has been written. The project and preset functions serialize their document and pass it on.
 */
#include "documents/bundle/writer.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/safe_output.hpp"
#include "documents/bundle/integrity.hpp"

namespace dizirev::documents {

namespace {

// The span borrows the string's memory, so the string must outlive it and must not be reassigned
// while the span is in use.
std::span<const std::byte> bytes_of(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

}  // namespace

BundleResult<std::filesystem::path> locate_bundle_target(const BundleProfile& profile,
                                                         const std::filesystem::path& target) {
    auto extension = profile.normalized_extension();
    if (!extension) {
        return std::unexpected(extension.error());
    }
    const std::string name = target.filename().string();
    // These names denote no file, so appending an extension to them would invent one, such as
    // "...cvproject" from "..".
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(
            BundleError::invalid_specification("bundle target must have a file name"));
    }
    std::filesystem::path final_path = target;
    // Only the text after the last dot counts as the extension. For "cvproject", "song.CVPROJECT"
    // is kept, while "song.v2" becomes "song.v2.cvproject". A dot in first place marks a hidden
    // file rather than an extension, so ".cvproject" becomes ".cvproject.cvproject".
    std::size_t dot = name.rfind('.');
    // The profile's extension is plain ASCII, so a name whose extension matches it is also
    // valid UTF-8 there.
    bool has_extension =
        dot != std::string::npos && dot != 0 &&
        ascii_lower(std::string_view(name).substr(dot + 1)) == ascii_lower(*extension);
    if (!has_extension) {
        // The extension is appended to the whole path; `replace_extension` would drop the "v2" of
        // "song.v2".
        final_path = std::filesystem::path(target.native() + "." + *extension);
    }
    std::filesystem::path directory = final_path.parent_path();
    // A bare file name has an empty parent path, which `is_directory` would not accept, so it is
    // taken as the current directory.
    if (directory.empty()) {
        directory = ".";
    }
    std::error_code ec;
    // With the error code overload a failed lookup returns false instead of throwing, and ends in
    // the same error as a missing directory.
    if (!std::filesystem::is_directory(directory, ec)) {
        return std::unexpected(BundleError::io_error(
            "locating the bundle directory", directory,
            IoError{std::make_error_code(std::errc::no_such_file_or_directory),
                    "bundle directory does not exist"}));
    }
    return final_path;
}

// Adds up the manifest, document and asset sizes as content; the archive's own headers are not
// counted. A total equal to the limit passes.
BundleResult<void> check_total_size(const BundleProfile& profile, std::uint64_t manifest_length,
                                    const BundleManifest& manifest) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = manifest_length;
    auto add = [&](std::uint64_t n) {
        // Comparing with `kMax - n` detects the overflow before it happens; a refused size leaves
        // the total as it was.
        if (total > kMax - n) {
            return false;
        }
        total += n;
        return true;
    };
    if (!add(manifest.document.size_bytes)) {
        return std::unexpected(BundleError::size_overflow());
    }
    for (const auto& asset : manifest.assets) {
        if (!add(asset.size_bytes)) {
            return std::unexpected(BundleError::size_overflow());
        }
    }
    if (total > profile.max_total_bytes) {
        return std::unexpected(BundleError::bundle_too_large(total, profile.max_total_bytes));
    }
    return {};
}

namespace {

// The archive written by `write` onto the safe output write's temporary file, then published.
template <typename Write>
BundleResult<void> write_archive_with(const std::filesystem::path& final_path, bool replace,
                                      Write&& write) {
    // The pending output owns the temporary file and its descriptor, so it must stay alive until
    // `write` is done with the sink.
    auto output = base::safe_write_output(final_path, replace);
    if (!output) {
        return std::unexpected(
            BundleError::io_error("preparing a project bundle", final_path, output.error()));
    }
    OutputSink sink = OutputSink::file(output->fd());
    if (auto r = write(sink); !r) {
        return r;  // dropping the pending output removes the temporary file
    }
    // The commit must come after `write` has succeeded, or an incomplete archive would take the
    // target's place. It consumes the pending output, which is not used again.
    if (auto r = base::commit_safe_output(std::move(*output)); !r) {
        return std::unexpected(
            BundleError::io_error("publishing the project bundle", final_path, r.error()));
    }
    return {};
}

}  // namespace

BundleResult<void> write_archive(const std::filesystem::path& final_path,
                                 const WholeEntry& manifest, const WholeEntry& document,
                                 std::vector<PreparedAsset>& assets, bool replace) {
    return write_archive_with(final_path, replace, [&](OutputSink& sink) {
        return write_archive_to(sink, manifest, document, assets);
    });
}

BundleResult<std::filesystem::path> write_bundle(const BundleProfile& profile,
                                                 const std::filesystem::path& target,
                                                 const std::string& document,
                                                 std::vector<DeclaredAsset> assets, bool replace) {
    // The profile is checked before anything else because the path, the size checks and the entry
    // count all rely on its values.
    if (auto r = profile.validate(); !r) {
        return std::unexpected(r.error());
    }
    auto final_path = locate_bundle_target(profile, target);
    if (!final_path) {
        return std::unexpected(final_path.error());
    }
    // The size check comes before the header check, so an oversized document is refused without
    // being examined.
    if (auto r = check_entry_size(kDocumentEntry, document.size(), profile.max_document_bytes);
        !r) {
        return std::unexpected(r.error());
    }
    auto header = check_document_header(profile, bytes_of(document), true);
    if (!header) {
        return std::unexpected(header.error());
    }
    // Assets in memory are hashed while they are copied (one read of them instead of two), the
    // manifest written last into the room set aside for it at the archive's start.
    auto prepared = prepare_assets(profile, std::move(assets), InMemoryDigests::WhileWriting);
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    // Sorting by entry name makes the order independent of the order the caller gave. It must
    // happen before the manifest text is built, since the manifest and the archive writer both
    // take their order from this vector. The stable sort keeps assets with equal names in their
    // given order.
    std::stable_sort(prepared->begin(), prepared->end(),
                     [](const PreparedAsset& a, const PreparedAsset& b) {
                         return a.record.entry < b.record.entry;
                     });
    // The 2 stands for the manifest and the document. Under the project profile's limit of 4, two
    // assets fit and a third makes 5 and is refused.
    const std::uint64_t entries = static_cast<std::uint64_t>(prepared->size()) + 2;
    if (entries > profile.max_entries) {
        return std::unexpected(BundleError::too_many_entries(entries, profile.max_entries));
    }
    BundleManifest manifest;
    manifest.bundle_version = kBundleVersion;
    manifest.product = profile.product;
    // The version comes from the document's own header, so the reader's comparison of the two
    // holds for the bundle written here.
    manifest.document_schema_version = header->schema_version;
    manifest.document = DocumentManifest{std::string(kDocumentEntry), document.size(),
                                         base::sha256_hex(bytes_of(document))};
    // A pending digest's placeholder is as long as the digest: the text's length is final.
    const auto manifest_text = [&] {
        // The text is built more than once, so the list is emptied and the records copied again;
        // otherwise assets would be listed twice and keep their old digests.
        manifest.assets.clear();
        for (const auto& p : *prepared) {
            manifest.assets.push_back(p.record);
        }
        return write_bundle_manifest(manifest);
    };
    // This first text may still hold placeholders. It serves to measure the manifest, so the size
    // limits can be enforced before an output file is created.
    std::string text = manifest_text();
    if (auto r = check_entry_size(kManifestEntry, text.size(), profile.max_manifest_bytes); !r) {
        return std::unexpected(r.error());
    }
    if (auto r = check_total_size(profile, text.size(), manifest); !r) {
        return std::unexpected(r.error());
    }
    // Besides enforcing the ratio limit, the check yields the method the entry is to be written
    // with.
    auto document_method =
        check_entry_ratio(kDocumentEntry, bytes_of(document), profile.max_compression_ratio);
    if (!document_method) {
        return std::unexpected(document_method.error());
    }
    const WholeEntry document_entry{kDocumentEntry, bytes_of(document), *document_method};
    // The whole manifest entry once its text holds every digest.
    const auto manifest_entry = [&]() -> BundleResult<WholeEntry> {
        // The returned entry refers to the bytes of `text`, so `text` must not be rebuilt while
        // that entry is in use. The ratio is checked here, on the final text, because it depends
        // on the content and not just on the length.
        text = manifest_text();
        auto method =
            check_entry_ratio(kManifestEntry, bytes_of(text), profile.max_compression_ratio);
        if (!method) {
            return std::unexpected(method.error());
        }
        return WholeEntry{kManifestEntry, bytes_of(text), *method};
    };
    const bool pending =
        std::ranges::any_of(*prepared, [](const PreparedAsset& p) { return p.digest_pending; });
    // Without pending digests the manifest is already final. A manifest larger than the room that
    // can be set aside for it cannot be filled in afterwards, so its digests are taken first.
    // Either way the manifest is then written as an ordinary whole entry.
    if (!pending || text.size() > largest_pending_manifest()) {
        if (auto r = take_pending_digests(*prepared); !r) {
            return std::unexpected(r.error());
        }
        auto entry = manifest_entry();
        if (!entry) {
            return std::unexpected(entry.error());
        }
        if (auto r = write_archive(*final_path, *entry, document_entry, *prepared, replace); !r) {
            return std::unexpected(r.error());
        }
        return *final_path;
    }
    // The size measured earlier is given out ahead of the content, so the final text must have
    // exactly that length. `manifest_entry` refers to local variables here, which is sound because
    // the archive is completed before this function returns.
    const PendingManifest pending_manifest{kManifestEntry, text.size(), manifest_entry};
    if (auto r = write_archive_with(*final_path, replace,
                                    [&](OutputSink& sink) {
                                        return write_archive_to(sink, pending_manifest,
                                                                document_entry, *prepared);
                                    });
        !r) {
        // An error from building the manifest during the write also ends up here, before any
        // commit, so the target is left unpublished.
        return std::unexpected(r.error());
    }
    return *final_path;
}

BundleResult<std::filesystem::path> write_project_bundle(const BundleProfile& profile,
                                                         const std::filesystem::path& target,
                                                         const ProjectDocument& document,
                                                         std::vector<DeclaredAsset> assets,
                                                         bool replace) {
    // The document is serialized once, so the bytes that are measured, hashed and stored are the
    // same.
    return write_bundle(profile, target, write_project_document(document), std::move(assets),
                        replace);
}

BundleResult<std::filesystem::path> write_preset_bundle(const BundleProfile& profile,
                                                        const std::filesystem::path& target,
                                                        const PresetDocument& document) {
    // A preset carries no assets, and an existing file of that name is replaced without the caller
    // being given a choice.
    return write_bundle(profile, target, write_preset_document(document), {}, true);
}

}  // namespace dizirev::documents
