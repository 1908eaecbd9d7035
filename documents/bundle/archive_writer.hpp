#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/bundle/error.hpp"
#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"
#include "documents/stream/byte_stream.hpp"
#include "documents/stream/output_sink.hpp"

namespace dizirev::documents {

// Where an asset's bytes come from.
struct AssetSource {
    // A local file, opened read-only by the writer; bytes in memory; or an owned readable and
    // seekable stream.
    std::variant<std::filesystem::path, std::vector<std::byte>, std::unique_ptr<ByteSource>> from;

    static AssetSource file(std::filesystem::path path) { return AssetSource{std::move(path)}; }
    static AssetSource bytes(std::vector<std::byte> bytes) { return AssetSource{std::move(bytes)}; }
    static AssetSource stream(std::unique_ptr<ByteSource> stream) {
        return AssetSource{std::move(stream)};
    }
};

// One asset to write, as the caller declares it.
struct DeclaredAsset {
    AssetSource source;
    std::string entry;
    std::string original_name;
    std::string media_type;
};

// An asset measured and hashed, with its source ready to copy.
struct PreparedAsset {
    AssetManifest record;  // as declared, with the measured size and digest
    std::variant<std::vector<std::byte>, std::unique_ptr<ByteSource>> source;
    // The digest is taken while the asset is written (its bytes lie in memory and cannot change):
    // until then the record holds a placeholder of the digest's length.
    bool digest_pending = false;
};

// When prepare_assets() hashes assets whose bytes lie in memory and cannot change: at once, or
// while the archive writer copies them (one read of the bytes instead of two).
enum class InMemoryDigests { Now, WhileWriting };

// A manifest or document entry, held whole in memory.
struct WholeEntry {
    std::string_view name;
    std::span<const std::byte> bytes;
    EntryMethod method = EntryMethod::Deflate;
};

BundleResult<void> validate_declared_asset(const BundleProfile& profile,
                                           const DeclaredAsset& asset);
BundleResult<std::vector<PreparedAsset>> prepare_assets(
    const BundleProfile& profile, std::vector<DeclaredAsset> assets,
    InMemoryDigests in_memory = InMemoryDigests::Now);
// Takes the pending digests of prepared assets now.
BundleResult<void> take_pending_digests(std::vector<PreparedAsset>& assets);

// Deflate unless deflating would expand beyond the ratio; short entries deflate unmeasured.
BundleResult<EntryMethod> check_entry_ratio(std::string_view name, std::span<const std::byte> bytes,
                                            std::uint64_t ratio);

// The size of `bytes` deflated exactly as the archive writer deflates an entry.
BundleResult<std::uint64_t> deflated_size(std::string_view name, std::span<const std::byte> bytes);

// Writes the archive onto an output: the manifest, the document, then the assets in the given
// order, each asset re-counted and re-hashed against its record while it is copied (a pending
// digest is taken then and written into the record).
BundleResult<void> write_archive_to(OutputSink& output, const WholeEntry& manifest,
                                    const WholeEntry& document, std::vector<PreparedAsset>& assets);

// A manifest that can only be written once the assets' digests are known: its text is as long
// whatever the digests are, so its room at the archive's start is set aside first and filled
// last.
struct PendingManifest {
    std::string_view name;
    std::uint64_t length = 0;
    // The entry, once every asset's record holds its digest. Its bytes must stay valid until
    // the write returns.
    std::function<BundleResult<WholeEntry>()> build;
};

// The largest manifest text a PendingManifest may have: its room must be fillable exactly.
std::uint64_t largest_pending_manifest();

BundleResult<void> write_archive_to(OutputSink& output, const PendingManifest& manifest,
                                    const WholeEntry& document, std::vector<PreparedAsset>& assets);

}  // namespace dizirev::documents
