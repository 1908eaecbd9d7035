/*
 * Decides whether a bundle's names, sizes, document header, manifest and ZIP directory keep within
 * the limits of a BundleProfile. inspect_archive turns an open archive into a directory map,
 * verify_manifest judges the manifest on its own, and check_entries_against_manifest compares the
 * two. That comparison repeats none of the name and limit checks, so it relies on the other two
 * having passed. The small check functions are shared between them, and checking stops at the
 * first failure, so the order of the tests decides which error is reported.
 */
#include "documents/bundle/format.hpp"

#include <zip.h>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"
#include "documents/bundle/zip_archive.hpp"
#include "documents/bundle/zip_layout.hpp"

namespace dizirev::documents {

namespace {

// U+0000..U+001F and U+007F..U+009F, the latter two-byte sequences C2 80..C2 9F in UTF-8.
bool has_control_character(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // char may be signed, and then bytes from 0x80 up would be negative and count as below
        // 0x20.
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7f) {
            return true;
        }
        if (b == 0xc2 && i + 1 < s.size()) {
            auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}

bool has_any_of(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// The length is given because a view built from the bare literal would end at the NUL. The slash
// is absent here since it separates the parts of a path.
constexpr std::string_view kPathForbidden{"\\:\0", 3};
// Adds the slash: an original name is a single file name, not a path.
constexpr std::string_view kNameForbidden{"/\\:\0", 4};

}  // namespace

// Folds only A to Z and leaves other bytes alone, whatever the locale. Names that differ only in
// the case of a letter such as É therefore stay distinct in the duplicate checks.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Works only while both constants are written in lower case.
bool is_reserved_entry(std::string_view name) {
    std::string lower = ascii_lower(name);
    return lower == kManifestEntry || lower == kDocumentEntry;
}

// Accepts a relative path with '/' between its parts. The length counts bytes, not characters, and
// a name of exactly max bytes passes.
BundleResult<void> check_entry_path(std::string_view name, std::uint64_t max) {
    auto bad = [&] { return std::unexpected(BundleError::unsafe_entry_path(std::string(name))); };
    // The empty test has to come first, because front() and back() are undefined on an empty view.
    if (name.empty() || name.size() > max || name.front() == '/' || name.back() == '/' ||
        has_any_of(name, kPathForbidden) || has_control_character(name)) {
        return bad();
    }
    // Looks at each part between slashes: "a/../b" fails at its second part and "a//b" at the
    // empty one, while "a/.b" passes because only whole parts are compared.
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        std::string_view part = name.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return bad();
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return {};
}

// With slashes forbidden the name has one part, so comparing the whole of it with "." and ".." is
// enough.
BundleResult<void> check_original_name(std::string_view name, std::uint64_t max) {
    if (name.empty() || name.size() > max || name == "." || name == ".." ||
        has_any_of(name, kNameForbidden) || has_control_character(name)) {
        return std::unexpected(BundleError::unsafe_original_name(std::string(name)));
    }
    return {};
}

// Tests only the length, 1 to 255 bytes, and control characters. The entry is there to name the
// asset in the error.
BundleResult<void> check_media_type(std::string_view entry, std::string_view media_type) {
    if (media_type.empty() || media_type.size() > 255 || has_control_character(media_type)) {
        return std::unexpected(
            BundleError::invalid_media_type(std::string(entry), std::string(media_type)));
    }
    return {};
}

// SHA-256 gives 32 bytes, hence 64 hexadecimal digits. Both letter cases pass, so a digest that
// has been through here may be in either.
BundleResult<void> check_digest_format(std::string_view entry, std::string_view digest) {
    bool ok = digest.size() == 64;
    for (char c : digest) {
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
    if (!ok) {
        return std::unexpected(BundleError::invalid_digest(std::string(entry)));
    }
    return {};
}

BundleResult<void> check_entry_size(std::string_view name, std::uint64_t size,
                                    std::uint64_t limit) {
    if (size > limit) {
        return std::unexpected(BundleError::entry_too_large(std::string(name), size, limit));
    }
    return {};
}

// Multiplies instead of dividing, so nothing is lost to rounding and a compressed size of 0 needs
// no special case. With ratio 100 and 10 compressed bytes, 1000 bytes pass and 1001 are refused.
BundleResult<void> check_expansion(std::string_view name, std::uint64_t uncompressed,
                                   std::uint64_t compressed, std::uint64_t ratio) {
    // An empty entry expands to nothing, whatever its compressed form takes up.
    if (uncompressed == 0) {
        return {};
    }
    // If the product would not fit in 64 bits, it is larger than any possible uncompressed size,
    // so the entry is within the limit. Testing ratio first avoids a division by zero; a ratio of
    // 0 then refuses every entry that is not empty.
    if (ratio != 0 && compressed > std::numeric_limits<std::uint64_t>::max() / ratio) {
        return {};
    }
    if (uncompressed > compressed * ratio) {
        return std::unexpected(BundleError::compression_ratio_exceeded(
            std::string(name), compressed, uncompressed, ratio));
    }
    return {};
}

BundleResult<DocumentHeader> check_document_header(const BundleProfile& profile,
                                                   std::span<const std::byte> document,
                                                   bool exact) {
    const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
    // The strict reader tells what is wrong and where, in the words of every other document
    // failure; the tree below is then built from text known to be one well-formed JSON value.
    if (auto checked =
            base::JsonReader::read(text, [](base::JsonReader& r) { return r.skip_value(); });
        !checked) {
        return std::unexpected(
            BundleError::json("reading the project document header", checked.error().message()));
    }
    // With exceptions off, a failed parse gives a discarded value, which is not an object and so
    // ends in the next test instead of a throw.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        return std::unexpected(
            BundleError::invalid_document("top-level JSON value must be an object"));
    }
    auto product = value.find("product");
    if (product == value.end() || !product->is_string()) {
        return std::unexpected(BundleError::invalid_document("missing string field 'product'"));
    }
    // A reference into value, not a copy; the returned header takes its own copy.
    const auto& found = product->get_ref<const std::string&>();
    if (found != profile.product) {
        return std::unexpected(BundleError::product_mismatch(found, profile.product));
    }
    auto version = value.find("schemaVersion");
    // The library keeps non-negative integer literals as unsigned, so -1, 1.0 and "1" are all
    // refused here, with the same error as a missing field.
    if (version == value.end() || !version->is_number_unsigned()) {
        return std::unexpected(
            BundleError::invalid_document("missing unsigned integer field 'schemaVersion'"));
    }
    // Read at full width so that 4294967297 is compared as it is and not cut down to 1 before the
    // range check.
    auto v = version->get<std::uint64_t>();
    // With versions 2 to 5 supported, exact accepts only 5; otherwise 2, 3, 4 and 5 all pass.
    std::uint32_t lower = exact ? profile.max_schema_version : profile.min_schema_version;
    if (v < lower || v > profile.max_schema_version) {
        return std::unexpected(
            BundleError::unsupported_schema_version(v, lower, profile.max_schema_version));
    }
    return DocumentHeader{found, static_cast<std::uint32_t>(v)};
}

// Uses nothing but the manifest's own claims; no entry is opened and no digest computed here. An
// unknown bundle version is reported before any other field is judged.
BundleResult<void> verify_manifest(const BundleProfile& profile, const BundleManifest& manifest) {
    if (manifest.bundle_version != kBundleVersion) {
        return std::unexpected(
            BundleError::unsupported_bundle_version(manifest.bundle_version, kBundleVersion));
    }
    if (manifest.product != profile.product) {
        return std::unexpected(BundleError::product_mismatch(manifest.product, profile.product));
    }
    if (manifest.document_schema_version < profile.min_schema_version ||
        manifest.document_schema_version > profile.max_schema_version) {
        return std::unexpected(BundleError::unsupported_schema_version(
            manifest.document_schema_version, profile.min_schema_version,
            profile.max_schema_version));
    }
    // Compared by exact spelling, so "Project.json" is reported as a missing "project.json".
    if (manifest.document.entry != kDocumentEntry) {
        return std::unexpected(BundleError::missing_entry(std::string(kDocumentEntry)));
    }
    if (auto r = check_entry_size(kDocumentEntry, manifest.document.size_bytes,
                                  profile.max_document_bytes);
        !r) {
        return r;
    }
    if (auto r = check_digest_format(kDocumentEntry, manifest.document.sha256); !r) {
        return r;
    }
    // The 2 are the manifest and the document, which the asset list does not contain. With
    // max_entries at 100, 98 assets pass and 99 are refused as 101 entries.
    const std::uint64_t entries = static_cast<std::uint64_t>(manifest.assets.size()) + 2;
    if (entries > profile.max_entries) {
        return std::unexpected(BundleError::too_many_entries(entries, profile.max_entries));
    }
    // Holds lower-cased names, so "img/A.png" after "Img/a.png" is a duplicate. The error still
    // shows the spelling from the manifest.
    std::set<std::string> seen;
    for (const AssetManifest& asset : manifest.assets) {
        if (auto r = check_entry_path(asset.entry, profile.max_entry_path_bytes); !r) {
            return r;
        }
        // Without this an asset could claim the manifest or the document as its own data.
        if (is_reserved_entry(asset.entry)) {
            return std::unexpected(BundleError::reserved_entry(asset.entry));
        }
        if (!seen.insert(ascii_lower(asset.entry)).second) {
            return std::unexpected(BundleError::duplicate_entry(asset.entry));
        }
        // Original names are not compared with each other, so two assets may share one.
        if (auto r = check_original_name(asset.original_name, profile.max_original_name_bytes);
            !r) {
            return r;
        }
        if (auto r = check_media_type(asset.entry, asset.media_type); !r) {
            return r;
        }
        if (auto r = check_entry_size(asset.entry, asset.size_bytes, profile.max_asset_bytes); !r) {
            return r;
        }
        if (auto r = check_digest_format(asset.entry, asset.sha256); !r) {
            return r;
        }
    }
    return {};
}

BundleResult<void> check_entries_against_manifest(const ArchiveDirectory& directory,
                                                  const BundleManifest& manifest) {
    // The two fixed entries are put in first because no asset record names them; without them the
    // last loop would refuse every bundle.
    std::set<std::string> referenced{std::string(kManifestEntry), std::string(kDocumentEntry)};
    for (const AssetManifest& asset : manifest.assets) {
        referenced.insert(asset.entry);
        // The lookup is by exact bytes: a manifest that says "a.png" does not match an archive
        // entry "A.png".
        auto found = directory.find(asset.entry);
        if (found == directory.end()) {
            return std::unexpected(BundleError::missing_entry(asset.entry));
        }
        const DirectoryEntry& e = found->second;
        if (e.uncompressed_size != asset.size_bytes) {
            return std::unexpected(
                BundleError::size_mismatch(asset.entry, e.uncompressed_size, asset.size_bytes));
        }
        // Stored data takes as many bytes as it yields, so an entry marked as stored whose two
        // sizes differ is refused too.
        if (e.method != EntryMethod::Stored || e.compressed_size != e.uncompressed_size) {
            return std::unexpected(BundleError::compressed_asset(asset.entry));
        }
    }
    auto document = directory.find(std::string(kDocumentEntry));
    // An absent document counts as 0 bytes in the message. The condition below still tests for
    // absence by itself, or a document declared with 0 bytes could be absent unnoticed.
    std::uint64_t document_size =
        document == directory.end() ? 0 : document->second.uncompressed_size;
    if (document == directory.end() || document_size != manifest.document.size_bytes) {
        return std::unexpected(BundleError::size_mismatch(
            std::string(kDocumentEntry), document_size, manifest.document.size_bytes));
    }
    // The assets and the document have been found by now, so the name that can still be missing
    // here is the manifest's.
    for (const std::string& name : referenced) {
        if (!directory.contains(name)) {
            return std::unexpected(BundleError::missing_entry(name));
        }
    }
    // The opposite direction: whatever the archive holds beyond the declared names is refused, and
    // the first such name in byte order is the one reported.
    for (const auto& [name, entry] : directory) {
        if (!referenced.contains(name)) {
            return std::unexpected(BundleError::unreferenced_entry(name));
        }
    }
    return {};
}

BundleResult<ArchiveDirectory> inspect_archive(const OpenedArchive& opened,
                                               const BundleProfile& profile) {
    zip_t* archive = opened.archive.get();
    const std::uint64_t archive_length = opened.length;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    // Has to precede the cast below, which would turn -1 into an enormous count.
    if (count < 0) {
        return std::unexpected(
            BundleError::zip("reading a ZIP directory entry", zip_error_text(archive)));
    }
    // Refusing the count first bounds the work of the layout check and of the loop.
    if (static_cast<std::uint64_t>(count) > profile.max_entries) {
        return std::unexpected(
            BundleError::too_many_entries(static_cast<std::uint64_t>(count), profile.max_entries));
    }
    // Every local header against the directory, and no byte outside the entries, before any
    // entry is trusted.
    if (auto r = check_archive_layout(archive, opened.file.fd(), archive_length); !r) {
        return std::unexpected(r.error());
    }
    ArchiveDirectory directory;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // Opening the raw data refuses encrypted entries without needing a decompressor for
        // methods we refuse anyway.
        zip_stat_t st;
        // Clears the valid bits, so those tested below come from this entry's zip_stat_index call.
        zip_stat_init(&st);
        // Inside the loop this name hides the parameter opened, whose archive and length were
        // copied into locals above.
        ZipEntryReader opened(zip_fopen_index(archive, i, ZIP_FL_COMPRESSED));
        // ZIP_FL_ENC_RAW returns the name's bytes without character set conversion, so the map's
        // keys are the stored names. libzip marks in valid which fields it filled in, and all four
        // are needed below.
        if (!opened || zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0 ||
            (st.valid &
             (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD)) !=
                (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD)) {
            return std::unexpected(
                BundleError::zip("reading a ZIP directory entry", zip_error_text(archive)));
        }
        // Opening was the whole test; no data is read through this handle.
        opened.reset();
        std::string name(st.name);
        if (auto r = check_entry_path(name, profile.max_entry_path_bytes); !r) {
            return std::unexpected(r.error());
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes) != 0) {
            return std::unexpected(
                BundleError::zip("reading a ZIP directory entry", zip_error_text(archive)));
        }
        // Entries from other host systems count as regular, since their attributes are not
        // interpreted here.
        bool regular = true;
        if (opsys == ZIP_OPSYS_UNIX) {
            // The upper 16 bits hold the Unix mode. A regular file's type, 0100000, has none of
            // the masked bits, and neither has a mode without a type, so both pass. A directory
            // (0040000) leaves 0040000, and a symbolic link (0120000) leaves 0020000.
            regular = ((attributes >> 16) & 0070000u) == 0;
        } else if (opsys == ZIP_OPSYS_DOS) {
            // 0x10 is the DOS directory attribute.
            regular = (attributes & 0x10u) == 0;
        }
        if (!regular) {
            return std::unexpected(BundleError::not_regular_file(name));
        }
        if (!seen.insert(ascii_lower(name)).second) {
            return std::unexpected(BundleError::duplicate_entry(name));
        }
        // The limit is chosen by exact spelling; a name other than these two gets the asset limit.
        std::uint64_t limit = name == kManifestEntry   ? profile.max_manifest_bytes
                              : name == kDocumentEntry ? profile.max_document_bytes
                                                       : profile.max_asset_bytes;
        if (auto r = check_entry_size(name, st.size, limit); !r) {
            return std::unexpected(r.error());
        }
        // An entry's data cannot be longer than the file that holds it. The error gives the file's
        // length as the actual size and the claimed one as expected.
        if (st.comp_size > archive_length) {
            return std::unexpected(BundleError::size_mismatch(name, archive_length, st.comp_size));
        }
        // Tested by subtraction before the addition, because an unsigned sum would wrap to a small
        // number and slip under the limit below.
        if (total > std::numeric_limits<std::uint64_t>::max() - st.size) {
            return std::unexpected(BundleError::size_overflow());
        }
        total += st.size;
        if (total > profile.max_total_bytes) {
            return std::unexpected(BundleError::bundle_too_large(total, profile.max_total_bytes));
        }
        EntryMethod method = EntryMethod::Stored;
        // Only the manifest and the document may be deflated, so the expansion limit matters for
        // them alone; assets have to be stored.
        if (st.comp_method == ZIP_CM_DEFLATE) {
            if (name != kManifestEntry && name != kDocumentEntry) {
                return std::unexpected(BundleError::compressed_asset(name));
            }
            if (auto r =
                    check_expansion(name, st.size, st.comp_size, profile.max_compression_ratio);
                !r) {
                return std::unexpected(r.error());
            }
            method = EntryMethod::Deflate;
        } else if (st.comp_method != ZIP_CM_STORE) {
            return std::unexpected(BundleError::unsupported_compression(name));
        }
        // The name is moved only now because the errors above still need it. The insertion cannot
        // meet an existing key, since seen has already refused repeated names.
        directory.emplace(std::move(name), DirectoryEntry{st.size, st.comp_size, method});
    }
    return directory;
}

}  // namespace dizirev::documents
