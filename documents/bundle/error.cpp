/*
 * Builds BundleError values and turns them into one-line English text. The factories hand their
 * arguments to make, which puts them in the general slots name, other, n1, n2 and n3; message()
 * later picks the slots to print by kind. A factory and its case in message() therefore have to
 * agree on the slot order, because nothing but position tells the numbers apart. io_error alone
 * fills path and io as well. No text is composed until message() is called.
 */
#include "documents/bundle/error.hpp"

#include <utility>

#include "base/text.hpp"

namespace dizirev::documents {

namespace {

// Slots that a kind does not use stay empty or zero, and path and io keep their defaults. The
// strings come by value and are moved on, so a factory that moves its arguments in copies no text.
BundleError make(BundleErrorKind kind, std::string name = {}, std::string other = {},
                 std::uint64_t n1 = 0, std::uint64_t n2 = 0, std::uint64_t n3 = 0) {
    BundleError e;
    e.kind = kind;
    e.name = std::move(name);
    e.other = std::move(other);
    e.n1 = n1;
    e.n2 = n2;
    e.n3 = n3;
    return e;
}

// A name from outside the program, quoted, with what does not print escaped.
std::string q(const std::string& s) {
    // Escaping comes before the quotes are added, so the outer quotes are put around finished
    // text. The step and detail texts of InvalidSpecification, InvalidDocument, Zip and Json are
    // printed without this function.
    std::string out = "'";
    out += base::printable(s);
    out += '\'';
    return out;
}
std::string d(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

std::string BundleError::message() const {
    using K = BundleErrorKind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a new kind without text.
    switch (kind) {
        case K::InvalidSpecification:
            return "invalid bundle specification: " + name;
        case K::InvalidDocument:
            return "invalid project document: " + name;
        case K::ProductMismatch:
            return "project belongs to " + q(name) + ", expected " + q(other);
        case K::UnsupportedSchemaVersion:
            // Found version, lowest, highest: 7 against 2 to 5 reads "project schema version 7 is
            // unsupported; expected 2 through 5". Where one exact version is demanded, lowest and
            // highest are the same number.
            return "project schema version " + d(n1) + " is unsupported; expected " + d(n2) +
                   " through " + d(n3);
        case K::UnsupportedBundleVersion:
            return "bundle format version " + d(n1) + " is unsupported; expected " + d(n2);
        case K::UnsafeEntryPath:
            return "unsafe ZIP entry path " + q(name);
        case K::ReservedEntry:
            return "ZIP entry " + q(name) + " is reserved by the project bundle format";
        case K::DuplicateEntry:
            return "duplicate ZIP entry " + q(name);
        case K::UnsafeOriginalName:
            return "unsafe original asset name " + q(name);
        case K::InvalidMediaType:
            return "asset " + q(name) + " has invalid media type " + q(other);
        case K::InvalidDigest:
            return "entry " + q(name) + " has an invalid SHA-256 digest";
        case K::TooManyEntries:
            return "bundle has " + d(n1) + " entries; maximum is " + d(n2);
        case K::EntryTooLarge:
            return "entry " + q(name) + " has " + d(n1) + " bytes; maximum is " + d(n2);
        case K::BundleTooLarge:
            return "bundle expands to " + d(n1) + " bytes; maximum is " + d(n2);
        case K::CompressionRatioExceeded:
            // n1 is the compressed size, n2 the expanded size and n3 the permitted ratio: 10, 5000
            // and 100 read "expands from 10 to 5000 bytes, above the 100:1 limit".
            return "entry " + q(name) + " expands from " + d(n1) + " to " + d(n2) +
                   " bytes, above the " + d(n3) + ":1 limit";
        case K::UnsupportedCompression:
            return "entry " + q(name) + " uses unsupported ZIP compression";
        case K::CompressedAsset:
            return "asset entry " + q(name) + " must be stored without ZIP compression";
        case K::NotRegularFile:
            return "ZIP entry " + q(name) + " is not a regular file";
        case K::MissingEntry:
            return "bundle is missing entry " + q(name);
        case K::UnreferencedEntry:
            return "bundle contains unreferenced entry " + q(name);
        case K::SizeMismatch:
            // The size that was found comes first, the declared one second.
            return "entry " + q(name) + " has " + d(n1) + " bytes; expected " + d(n2);
        case K::DigestMismatch:
            return "entry " + q(name) + " failed SHA-256 verification";
        case K::UndeclaredAsset:
            return "bundle has no declared asset " + q(name);
        case K::SizeOverflow:
            return "bundle size calculation overflowed";
        case K::Io:
            // name is a step that has to read well after "while", such as "reading the project
            // document header".
            return "I/O error while " + name + " at " + base::printable_path(path) + ": " +
                   io.message();
        case K::Zip:
            return "ZIP error while " + name + ": " + other;
        case K::Json:
            return "JSON error while " + name + ": " + other;
    }
    // Reached only when kind holds a value outside the enumerators; the message is then empty.
    return {};
}

using K = BundleErrorKind;

BundleError BundleError::invalid_specification(std::string m) {
    return make(K::InvalidSpecification, std::move(m));
}
BundleError BundleError::invalid_document(std::string m) {
    return make(K::InvalidDocument, std::move(m));
}
BundleError BundleError::product_mismatch(std::string found, std::string expected) {
    return make(K::ProductMismatch, std::move(found), std::move(expected));
}
// The two empty strings skip name and other so that the numbers land in n1 to n3. The 32-bit
// bounds widen to 64 bits there without loss.
BundleError BundleError::unsupported_schema_version(std::uint64_t found, std::uint32_t min,
                                                    std::uint32_t max) {
    return make(K::UnsupportedSchemaVersion, {}, {}, found, min, max);
}
BundleError BundleError::unsupported_bundle_version(std::uint32_t found, std::uint32_t expected) {
    return make(K::UnsupportedBundleVersion, {}, {}, found, expected);
}
BundleError BundleError::unsafe_entry_path(std::string p) {
    return make(K::UnsafeEntryPath, std::move(p));
}
BundleError BundleError::reserved_entry(std::string n) {
    return make(K::ReservedEntry, std::move(n));
}
BundleError BundleError::duplicate_entry(std::string n) {
    return make(K::DuplicateEntry, std::move(n));
}
BundleError BundleError::unsafe_original_name(std::string n) {
    return make(K::UnsafeOriginalName, std::move(n));
}
// The entry goes to name and the media type to other, both of which message() quotes.
BundleError BundleError::invalid_media_type(std::string entry, std::string media_type) {
    return make(K::InvalidMediaType, std::move(entry), std::move(media_type));
}
BundleError BundleError::invalid_digest(std::string e) {
    return make(K::InvalidDigest, std::move(e));
}
BundleError BundleError::too_many_entries(std::uint64_t count, std::uint64_t max) {
    return make(K::TooManyEntries, {}, {}, count, max);
}
BundleError BundleError::entry_too_large(std::string entry, std::uint64_t size, std::uint64_t max) {
    return make(K::EntryTooLarge, std::move(entry), {}, size, max);
}
BundleError BundleError::bundle_too_large(std::uint64_t total, std::uint64_t max) {
    return make(K::BundleTooLarge, {}, {}, total, max);
}
// The compressed size comes before the uncompressed one, the reverse of check_expansion's
// parameters. Both are 64-bit integers, so a swapped call would still compile and print the sizes
// the wrong way round.
BundleError BundleError::compression_ratio_exceeded(std::string entry, std::uint64_t compressed,
                                                    std::uint64_t uncompressed,
                                                    std::uint64_t ratio) {
    return make(K::CompressionRatioExceeded, std::move(entry), {}, compressed, uncompressed, ratio);
}
BundleError BundleError::unsupported_compression(std::string e) {
    return make(K::UnsupportedCompression, std::move(e));
}
BundleError BundleError::compressed_asset(std::string e) {
    return make(K::CompressedAsset, std::move(e));
}
BundleError BundleError::not_regular_file(std::string e) {
    return make(K::NotRegularFile, std::move(e));
}
BundleError BundleError::missing_entry(std::string e) {
    return make(K::MissingEntry, std::move(e));
}
BundleError BundleError::unreferenced_entry(std::string e) {
    return make(K::UnreferencedEntry, std::move(e));
}
// Actual before expected; with the two swapped, the message would blame the wrong side.
BundleError BundleError::size_mismatch(std::string entry, std::uint64_t actual,
                                       std::uint64_t expected) {
    return make(K::SizeMismatch, std::move(entry), {}, actual, expected);
}
BundleError BundleError::digest_mismatch(std::string e) {
    return make(K::DigestMismatch, std::move(e));
}
BundleError BundleError::undeclared_asset(std::string e) {
    return make(K::UndeclaredAsset, std::move(e));
}
// Carries no number, since the sum that failed does not fit in 64 bits.
BundleError BundleError::size_overflow() {
    return make(K::SizeOverflow);
}
// make has no parameters for path and io, so they are filled in afterwards.
BundleError BundleError::io_error(std::string step, std::filesystem::path path, IoError error) {
    BundleError e = make(K::Io, std::move(step));
    e.path = std::move(path);
    e.io = std::move(error);
    return e;
}
// The lower layer's error arrives as finished text, so no handle or error object of the ZIP
// library has to outlive the failure.
BundleError BundleError::zip(std::string step, std::string error) {
    return make(K::Zip, std::move(step), std::move(error));
}
BundleError BundleError::json(std::string step, std::string error) {
    return make(K::Json, std::move(step), std::move(error));
}

}  // namespace dizirev::documents
