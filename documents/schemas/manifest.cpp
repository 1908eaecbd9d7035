#include "documents/schemas/manifest.hpp"

#include <array>

#include "documents/schemas/json_writer.hpp"

namespace dizirev::documents {

namespace {

constexpr std::array<JsonMember, 5> kManifestMembers{{
    {"bundleVersion"},
    {"product"},
    {"documentSchemaVersion"},
    {"document"},
    {"assets"},
}};
constexpr std::array<JsonMember, 3> kDocumentMembers{{{"entry"}, {"sizeBytes"}, {"sha256"}}};
constexpr std::array<JsonMember, 5> kAssetMembers{{
    {"entry"},
    {"originalName"},
    {"mediaType"},
    {"sizeBytes"},
    {"sha256"},
}};

bool read_document_manifest(JsonReader& r, DocumentManifest& out) {
    return r.read_record("DocumentManifest", kDocumentMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return r.read_string(out.entry);
            case 1:
                return r.read_unsigned(out.size_bytes);
            default:
                return r.read_string(out.sha256);
        }
    });
}

bool read_asset_manifest(JsonReader& r, AssetManifest& out) {
    return r.read_record("AssetManifest", kAssetMembers, [&](std::size_t i) {
        switch (i) {
            case 0:
                return r.read_string(out.entry);
            case 1:
                return r.read_string(out.original_name);
            case 2:
                return r.read_string(out.media_type);
            case 3:
                return r.read_unsigned(out.size_bytes);
            default:
                return r.read_string(out.sha256);
        }
    });
}

}  // namespace

std::string write_bundle_manifest(const BundleManifest& manifest) {
    JsonWriter w(JsonLayout::Pretty, 128);
    w.begin_object();
    w.key("bundleVersion");
    w.unsigned_integer(manifest.bundle_version);
    w.key("product");
    w.string(manifest.product);
    w.key("documentSchemaVersion");
    w.unsigned_integer(manifest.document_schema_version);
    w.key("document");
    w.begin_object();
    w.key("entry");
    w.string(manifest.document.entry);
    w.key("sizeBytes");
    w.unsigned_integer(manifest.document.size_bytes);
    w.key("sha256");
    w.string(manifest.document.sha256);
    w.end_object();
    w.key("assets");
    w.begin_array();
    for (const AssetManifest& asset : manifest.assets) {
        w.begin_object();
        w.key("entry");
        w.string(asset.entry);
        w.key("originalName");
        w.string(asset.original_name);
        w.key("mediaType");
        w.string(asset.media_type);
        w.key("sizeBytes");
        w.unsigned_integer(asset.size_bytes);
        w.key("sha256");
        w.string(asset.sha256);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

JsonResult<BundleManifest> read_bundle_manifest(std::string_view bytes) {
    BundleManifest manifest;
    auto read = JsonReader::read(bytes, [&](JsonReader& r) {
        return r.read_record("BundleManifest", kManifestMembers, [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_unsigned(manifest.bundle_version);
                case 1:
                    return r.read_string(manifest.product);
                case 2:
                    return r.read_unsigned(manifest.document_schema_version);
                case 3:
                    return read_document_manifest(r, manifest.document);
                default:
                    manifest.assets.clear();
                    return r.read_array([&] {
                        AssetManifest asset;
                        if (!read_asset_manifest(r, asset)) {
                            return false;
                        }
                        manifest.assets.push_back(std::move(asset));
                        return true;
                    });
            }
        });
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return manifest;
}

}  // namespace dizirev::documents
