/*
 * Defines the limits and names that tell one kind of bundle from another, and checks them. `make`
 * fills a profile without checking it; the two ready-made profiles then tighten its default
 * limits, and `validate` tests the result. The extension rules are shared by `validate` and
 * `normalized_extension`, so both accept the same extensions.
 */
#include "documents/bundle/profile.hpp"

#include <utility>

namespace dizirev::documents {

namespace {

bool is_lower_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_alnum(char c) {
    return is_lower_alnum(c) || (c >= 'A' && c <= 'Z');
}

// Takes off a single dot: ".cvproject" becomes "cvproject", but "..cvproject" keeps one dot, which
// `valid_extension` then rejects as a character.
std::string_view strip_one_dot(std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') {
        ext.remove_prefix(1);
    }
    return ext;
}

bool valid_extension(std::string_view ext) {
    ext = strip_one_dot(ext);
    // The length is measured after the dot is gone, so a dot followed by 32 characters still
    // passes.
    if (ext.empty() || ext.size() > 32) {
        return false;
    }
    for (char c : ext) {
        if (!is_alnum(c) && c != '-') {
            return false;
        }
    }
    return true;
}

const char* const kExtensionMessage =
    "extension must contain only ASCII letters, digits, or hyphens";

}  // namespace

BundleProfile BundleProfile::make(std::string product, std::string extension,
                                  std::uint32_t schema_version) {
    BundleProfile p;
    p.product = std::move(product);
    p.extension = std::move(extension);
    p.min_schema_version = schema_version;
    p.max_schema_version = schema_version;
    return p;
}

BundleResult<void> BundleProfile::validate() const {
    // The emptiness test must stay first: `front` and `back` are undefined on an empty string, and
    // the short circuit keeps them from running.
    bool product_ok = !product.empty() && product.size() <= 128 && product.front() != '-' &&
                      product.back() != '-';
    for (char c : product) {
        product_ok = product_ok && (is_lower_alnum(c) || c == '-');
    }
    if (!product_ok) {
        return std::unexpected(BundleError::invalid_specification(
            "product must be a non-empty kebab-case identifier"));
    }
    if (!valid_extension(extension)) {
        return std::unexpected(BundleError::invalid_specification(kExtensionMessage));
    }
    // Together the two tests also keep the upper bound at 1 or more. Equal bounds are accepted,
    // which is what `make` produces.
    if (min_schema_version < 1 || min_schema_version > max_schema_version) {
        return std::unexpected(
            BundleError::invalid_specification("schema range must be non-zero and ordered"));
    }
    // The two reserved entries are the manifest and the document, so a limit of 2 describes a
    // bundle without assets.
    if (max_entries < 2 || max_manifest_bytes < 1 || max_document_bytes < 1 ||
        max_asset_bytes < 1 || max_total_bytes < 1 || max_compression_ratio < 1 ||
        max_entry_path_bytes < 1 || max_original_name_bytes < 1) {
        return std::unexpected(BundleError::invalid_specification(
            "all limits must be non-zero and max_entries must include two reserved entries"));
    }
    return {};
}

BundleResult<std::string> BundleProfile::normalized_extension() const {
    if (!valid_extension(extension)) {
        return std::unexpected(BundleError::invalid_specification(kExtensionMessage));
    }
    return std::string(strip_one_dot(extension));
}

BundleProfile project_profile() {
    // The limits depend on each other: 4 entries are the two reserved ones plus two assets, and
    // the total is 2 x 576,000,000 + 16,384 + 32,768 = 1,152,049,152. Changing one size limit
    // means working out the total again.
    BundleProfile p = BundleProfile::make("dizirev", "cvproject", 1);
    p.max_entries = 4;
    p.max_manifest_bytes = 16'384;
    p.max_document_bytes = 32'768;
    p.max_asset_bytes = 576'000'000;
    p.max_total_bytes = 1'152'049'152;
    p.max_compression_ratio = 200;
    p.max_entry_path_bytes = 255;
    p.max_original_name_bytes = 255;
    return p;
}

BundleProfile preset_profile() {
    // Two entries leave no room for an asset. The asset limit is still 1 because `validate`
    // refuses zero, and the total is 8,192 + 16,384 = 24,576.
    BundleProfile p = BundleProfile::make("dizirev", "cvvoice", 1);
    p.max_entries = 2;
    p.max_manifest_bytes = 8'192;
    p.max_document_bytes = 16'384;
    p.max_asset_bytes = 1;
    p.max_total_bytes = 24'576;
    p.max_compression_ratio = 200;
    p.max_entry_path_bytes = 255;
    p.max_original_name_bytes = 255;
    return p;
}

BundleResult<std::filesystem::path> library_entry_path(const std::filesystem::path& directory,
                                                       const BundleProfile& profile,
                                                       std::string_view id) {
    // Dots and path separators are refused, so the ID stays a single file name directly inside the
    // directory.
    bool ok = !id.empty() && id.size() <= 96;
    for (char c : id) {
        ok = ok && (is_alnum(c) || c == '_' || c == '-');
    }
    if (!ok) {
        return std::unexpected(BundleError::invalid_document("invalid library entry ID"));
    }
    std::string_view ext = profile.extension;
    // All leading dots go here, unlike in `strip_one_dot`, so the file name has one dot between ID
    // and extension.
    while (!ext.empty() && ext.front() == '.') {
        ext.remove_prefix(1);
    }
    return directory / (std::string(id) + "." + std::string(ext));
}

}  // namespace dizirev::documents
