/*
 * Turns a bundle manifest into JSON text and back, using one constant field table per record type
 * for both directions, with the document and asset records nested inside the bundle's.
 */
#include "documents/schemas/manifest.hpp"

#include "documents/schemas/json_record.hpp"

namespace dizirev::documents {

namespace {

constexpr auto kDocumentManifestRecord =
    json_record<DocumentManifest>("DocumentManifest", json_field<&DocumentManifest::entry>("entry"),
                                  json_field<&DocumentManifest::size_bytes>("sizeBytes"),
                                  json_field<&DocumentManifest::sha256>("sha256"));

// The order is part of the format: members are written in it, and a record given as a plain array
// is read by position.
constexpr auto kAssetManifestRecord =
    json_record<AssetManifest>("AssetManifest", json_field<&AssetManifest::entry>("entry"),
                               json_field<&AssetManifest::original_name>("originalName"),
                               json_field<&AssetManifest::media_type>("mediaType"),
                               json_field<&AssetManifest::size_bytes>("sizeBytes"),
                               json_field<&AssetManifest::sha256>("sha256"));

}  // namespace

// These specialisations must stand between the tables they use and `kBundleManifestRecord`, whose
// `document` and `assets` fields look up `JsonValue` for the nested types as that table is built.
template <>
struct JsonValue<DocumentManifest> : JsonRecordValue<kDocumentManifestRecord> {};
template <>
struct JsonValue<AssetManifest> : JsonRecordValue<kAssetManifestRecord> {};

namespace {

constexpr auto kBundleManifestRecord = json_record<BundleManifest>(
    "BundleManifest", json_field<&BundleManifest::bundle_version>("bundleVersion"),
    json_field<&BundleManifest::product>("product"),
    json_field<&BundleManifest::document_schema_version>("documentSchemaVersion"),
    json_field<&BundleManifest::document>("document"),
    json_field<&BundleManifest::assets>("assets"));

}  // namespace

std::string write_bundle_manifest(const BundleManifest& manifest) {
    return write_json_document(kBundleManifestRecord, manifest, base::JsonLayout::Pretty, 128);
}

// Parsing stops at the first error, and a partly filled manifest is not returned.
base::JsonResult<BundleManifest> read_bundle_manifest(std::string_view bytes) {
    return read_json_document(kBundleManifestRecord, bytes);
}

}  // namespace dizirev::documents
