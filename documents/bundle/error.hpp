#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "documents/stream/io_error.hpp"

namespace dizirev::documents {

// The kinds of bundle failure, in their fixed order.
enum class BundleErrorKind : std::uint8_t {
    InvalidSpecification,
    InvalidDocument,
    ProductMismatch,
    UnsupportedSchemaVersion,
    UnsupportedBundleVersion,
    UnsafeEntryPath,
    ReservedEntry,
    DuplicateEntry,
    UnsafeOriginalName,
    InvalidMediaType,
    InvalidDigest,
    TooManyEntries,
    EntryTooLarge,
    BundleTooLarge,
    CompressionRatioExceeded,
    UnsupportedCompression,
    CompressedAsset,
    NotRegularFile,
    MissingEntry,
    UnreferencedEntry,
    SizeMismatch,
    DigestMismatch,
    UndeclaredAsset,
    SizeOverflow,
    Io,
    Zip,
    Json,
};

// The error of every bundle operation. `name` holds the first text field of the kind (a message,
// a found product, an entry or a name, or the step of Io/Zip/Json); `other` the second (the
// expected product, a media type, or the lower layer's message for Zip and Json); the numbers
// are the kind's numeric fields in their display order.
struct BundleError {
    BundleErrorKind kind = BundleErrorKind::Io;
    std::string name;
    std::string other;
    std::uint64_t n1 = 0;
    std::uint64_t n2 = 0;
    std::uint64_t n3 = 0;
    std::filesystem::path path;  // Io only
    IoError io;                  // Io only

    std::string message() const;

    static BundleError invalid_specification(std::string message);
    static BundleError invalid_document(std::string message);
    static BundleError product_mismatch(std::string found, std::string expected);
    static BundleError unsupported_schema_version(std::uint64_t found, std::uint32_t min,
                                                  std::uint32_t max);
    static BundleError unsupported_bundle_version(std::uint32_t found, std::uint32_t expected);
    static BundleError unsafe_entry_path(std::string path);
    static BundleError reserved_entry(std::string name);
    static BundleError duplicate_entry(std::string name);
    static BundleError unsafe_original_name(std::string name);
    static BundleError invalid_media_type(std::string entry, std::string media_type);
    static BundleError invalid_digest(std::string entry);
    static BundleError too_many_entries(std::uint64_t count, std::uint64_t max);
    static BundleError entry_too_large(std::string entry, std::uint64_t size, std::uint64_t max);
    static BundleError bundle_too_large(std::uint64_t total, std::uint64_t max);
    static BundleError compression_ratio_exceeded(std::string entry, std::uint64_t compressed,
                                                  std::uint64_t uncompressed, std::uint64_t ratio);
    static BundleError unsupported_compression(std::string entry);
    static BundleError compressed_asset(std::string entry);
    static BundleError not_regular_file(std::string entry);
    static BundleError missing_entry(std::string entry);
    static BundleError unreferenced_entry(std::string entry);
    static BundleError size_mismatch(std::string entry, std::uint64_t actual,
                                     std::uint64_t expected);
    static BundleError digest_mismatch(std::string entry);
    static BundleError undeclared_asset(std::string entry);
    static BundleError size_overflow();
    static BundleError io_error(std::string step, std::filesystem::path path, IoError error);
    static BundleError zip(std::string step, std::string error);
    static BundleError json(std::string step, std::string error);
};

template <typename T>
using BundleResult = std::expected<T, BundleError>;

}  // namespace dizirev::documents
