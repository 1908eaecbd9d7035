#include "documents/bundle/archive_writer.hpp"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <set>

#include "documents/bundle/zip_archive.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

BundleResult<void> validate_declared_asset(const BundleProfile& profile,
                                           const DeclaredAsset& asset) {
    if (auto r = check_entry_path(asset.entry, profile.max_entry_path_bytes); !r) {
        return r;
    }
    if (is_reserved_entry(asset.entry)) {
        return std::unexpected(BundleError::reserved_entry(asset.entry));
    }
    if (auto r = check_original_name(asset.original_name, profile.max_original_name_bytes); !r) {
        return r;
    }
    return check_media_type(asset.entry, asset.media_type);
}

BundleResult<std::vector<PreparedAsset>> prepare_assets(const BundleProfile& profile,
                                                        std::vector<DeclaredAsset> assets) {
    std::vector<PreparedAsset> prepared;
    prepared.reserve(assets.size());
    std::set<std::string> seen;
    for (DeclaredAsset& asset : assets) {
        if (auto r = validate_declared_asset(profile, asset); !r) {
            return std::unexpected(r.error());
        }
        if (!seen.insert(ascii_lower(asset.entry)).second) {
            return std::unexpected(BundleError::duplicate_entry(asset.entry));
        }
        PreparedAsset p;
        p.record.entry = asset.entry;
        p.record.original_name = asset.original_name;
        p.record.media_type = asset.media_type;
        if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset.source.from)) {
            if (auto r = check_entry_size(asset.entry, bytes->size(), profile.max_asset_bytes);
                !r) {
                return std::unexpected(r.error());
            }
            p.record.size_bytes = bytes->size();
            p.record.sha256 = base::sha256_hex(*bytes);
            p.source = std::move(*bytes);
        } else {
            std::unique_ptr<ByteSource> stream;
            std::string label;
            std::uint64_t length = 0;
            if (auto* path = std::get_if<std::filesystem::path>(&asset.source.from)) {
                auto file = FileSource::open(*path);
                if (!file) {
                    return std::unexpected(
                        BundleError::io_error("opening a local asset", *path, file.error()));
                }
                auto meta = file->metadata();
                if (!meta) {
                    return std::unexpected(
                        BundleError::io_error("reading local asset metadata", *path, meta.error()));
                }
                if (!S_ISREG(meta->st_mode)) {
                    return std::unexpected(BundleError::not_regular_file(asset.entry));
                }
                length = static_cast<std::uint64_t>(meta->st_size);
                label = path->string();
                stream = std::make_unique<FileSource>(std::move(*file));
            } else {
                stream = std::move(std::get<std::unique_ptr<ByteSource>>(asset.source.from));
                auto end = stream->seek(SeekFrom::End, 0);
                if (!end) {
                    return std::unexpected(BundleError::io_error("measuring an asset stream",
                                                                 asset.original_name, end.error()));
                }
                length = *end;
                label = asset.original_name;
            }
            if (auto r = check_entry_size(asset.entry, length, profile.max_asset_bytes); !r) {
                return std::unexpected(r.error());
            }
            auto digest = hash_local_asset(*stream, label, length);
            if (!digest) {
                return std::unexpected(digest.error());
            }
            p.record.size_bytes = length;
            p.record.sha256 = std::move(*digest);
            p.source = std::move(stream);
        }
        prepared.push_back(std::move(p));
    }
    return prepared;
}

BundleResult<std::uint64_t> deflated_size(std::string_view, std::span<const std::byte> bytes) {
    // The archive writer deflates at its default level: best compression, raw stream, the
    // largest memory level.
    z_stream z{};
    int rc = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                          Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        return std::unexpected(BundleError::zip("measuring compressed entry size", zError(rc)));
    }
    std::vector<unsigned char> scratch(kCopyChunkBytes);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    do {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = deflate(&z, Z_FINISH);
    } while (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0));
    std::uint64_t size = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        return std::unexpected(BundleError::zip("verifying compressed entry ratio", zError(rc)));
    }
    return size;
}

BundleResult<EntryMethod> check_entry_ratio(std::string_view name, std::span<const std::byte> bytes,
                                            std::uint64_t ratio) {
    if (bytes.size() <= ratio) {
        return EntryMethod::Deflate;
    }
    auto compressed = deflated_size(name, bytes);
    if (!compressed) {
        return std::unexpected(compressed.error());
    }
    return check_expansion(name, bytes.size(), *compressed, ratio).has_value()
               ? EntryMethod::Deflate
               : EntryMethod::Stored;
}

namespace {

// What the write has met so far, shared by the output and the entry sources: the first error
// of ours (which outranks the ZIP layer's report of it) and the entry being copied.
struct WriteState {
    std::optional<BundleError> failure;
    const std::string* current_entry = nullptr;
    bool current_is_asset = false;
};

struct OutputContext {
    OutputSink& sink;
    WriteState& state;
    zip_error_t error{};
};

zip_int64_t output_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* ctx = static_cast<OutputContext*>(user);
    switch (cmd) {
        case ZIP_SOURCE_COMMIT_WRITE:
            // The gathered bytes go out before the archive counts as written.
            if (auto r = ctx->sink.flush(); !r) {
                if (!ctx->state.failure) {
                    ctx->state.failure = BundleError::io_error(
                        "writing a project bundle entry",
                        ctx->state.current_entry != nullptr ? *ctx->state.current_entry
                                                            : std::string("the archive directory"),
                        r.error());
                }
                zip_error_set(&ctx->error, ZIP_ER_WRITE,
                              r.error().code.category() == std::generic_category()
                                  ? r.error().code.value()
                                  : EIO);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ:
            return 0;  // the archive starts empty
        case ZIP_SOURCE_WRITE: {
            auto r = ctx->sink.write_all(
                std::span(static_cast<const std::byte*>(data), static_cast<std::size_t>(length)));
            if (!r) {
                if (!ctx->state.failure && ctx->state.current_entry != nullptr) {
                    ctx->state.failure = BundleError::io_error(
                        ctx->state.current_is_asset ? "writing a declared asset"
                                                    : "writing a project bundle entry",
                        *ctx->state.current_entry, r.error());
                }
                zip_error_set(&ctx->error, ZIP_ER_WRITE,
                              r.error().code.category() == std::generic_category()
                                  ? r.error().code.value()
                                  : EIO);
                return -1;
            }
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &ctx->error);
            if (args == nullptr) {
                return -1;
            }
            SeekFrom from = args->whence == SEEK_SET   ? SeekFrom::Start
                            : args->whence == SEEK_END ? SeekFrom::End
                                                       : SeekFrom::Current;
            if (!ctx->sink.seek(from, args->offset)) {
                zip_error_set(&ctx->error, ZIP_ER_SEEK, EINVAL);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            auto pos = ctx->sink.position();
            if (!pos) {
                zip_error_set(&ctx->error, ZIP_ER_TELL, EINVAL);
                return -1;
            }
            return static_cast<zip_int64_t>(*pos);
        }
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &ctx->error);
            if (st == nullptr) {
                return -1;
            }
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&ctx->error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&ctx->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// The data of one entry as the ZIP layer pulls it. A whole entry is served from memory; an
// asset is read from its source straight into the ZIP layer's buffer, at most 64 KiB at a time,
// and counted and hashed against the record there before the ZIP layer may use it: a failed check
// fails the read, so the bytes never reach the archive, and no chunk of our own is filled, zeroed
// or copied.
struct EntryContext {
    EntryContext(WriteState& write_state, std::string entry_name)
        : state(write_state), name(std::move(entry_name)) {}

    WriteState& state;
    std::string name;
    std::span<const std::byte> whole;
    PreparedAsset* asset = nullptr;
    std::optional<DeclaredCopy> copy;
    std::uint64_t served = 0;  // of the whole entry, or of an in-memory asset
    bool ended = false;
    zip_error_t error{};

    std::uint64_t size() const {
        return asset != nullptr ? asset->record.size_bytes : whole.size();
    }

    zip_int64_t fail(BundleError e) {
        if (!state.failure) {
            state.failure = std::move(e);
        }
        zip_error_set(&error, ZIP_ER_READ, EIO);
        return -1;
    }

    void open() {
        served = 0;
        ended = false;
        if (asset != nullptr) {
            // The record's digest was taken in the first pass; bytes that cannot have changed
            // since (held in memory, or a source that says so) are only counted again.
            const auto* stream = std::get_if<std::unique_ptr<ByteSource>>(&asset->source);
            copy.emplace(asset->record, stream == nullptr || (*stream)->unchanging());
        }
        state.current_entry = &name;
        state.current_is_asset = asset != nullptr;
    }

    zip_int64_t read(std::byte* out, std::size_t length) {
        if (asset == nullptr) {
            return static_cast<zip_int64_t>(take(whole, out, length));
        }
        if (ended) {
            return 0;
        }
        length = std::min(length, kCopyChunkBytes);
        std::size_t n = 0;
        if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset->source)) {
            n = take(*bytes, out, length);
        } else {
            auto& stream = std::get<std::unique_ptr<ByteSource>>(asset->source);
            auto r = stream->read(std::span(out, length));
            if (!r) {
                return fail(BundleError::io_error("reading a declared asset",
                                                  asset->record.original_name, r.error()));
            }
            n = *r;
        }
        if (n == 0) {
            ended = true;
            if (auto r = copy->finish(); !r) {
                return fail(r.error());
            }
            return 0;
        }
        if (auto r = copy->accept(std::span(out, n)); !r) {
            return fail(r.error());
        }
        return static_cast<zip_int64_t>(n);
    }

    // The next at most `length` bytes of `bytes`.
    std::size_t take(std::span<const std::byte> bytes, std::byte* out, std::size_t length) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size() - served));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(served), n, out);
        served += n;
        return n;
    }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* ctx = static_cast<EntryContext*>(user);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            ctx->open();
            return 0;
        case ZIP_SOURCE_READ:
            return ctx->read(static_cast<std::byte*>(data), static_cast<std::size_t>(length));
        case ZIP_SOURCE_CLOSE:
            if (ctx->state.current_entry == &ctx->name) {
                ctx->state.current_entry = nullptr;
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &ctx->error);
            if (st == nullptr) {
                return -1;
            }
            zip_stat_init(st);
            // A known size keeps the ZIP layer from reserving large-file fields.
            st->size = ctx->size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&ctx->error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            zip_error_set(&ctx->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

struct DosTime {
    zip_uint16_t time = 0;
    zip_uint16_t date = 0;
};

// Now, in UTC, in the ZIP directory's two-second resolution.
DosTime dos_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int year = std::clamp(utc.tm_year + 1900, 1980, 2107);
    DosTime t;
    t.time = static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
    t.date =
        static_cast<zip_uint16_t>(((year - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
    return t;
}

constexpr zip_uint32_t kRegularFile0600 = (S_IFREG | 0600u) << 16;

}  // namespace

BundleResult<void> write_archive_to(OutputSink& output, const WholeEntry& manifest,
                                    const WholeEntry& document,
                                    std::vector<PreparedAsset>& assets) {
    WriteState state;
    OutputContext out{output, state};
    zip_error_init(&out.error);
    std::vector<std::unique_ptr<EntryContext>> entries;  // outlive the archive below
    for (auto* e : {&manifest, &document}) {
        auto ctx = std::make_unique<EntryContext>(state, std::string(e->name));
        ctx->whole = e->bytes;
        entries.push_back(std::move(ctx));
    }
    for (PreparedAsset& asset : assets) {
        auto ctx = std::make_unique<EntryContext>(state, asset.record.entry);
        ctx->asset = &asset;
        entries.push_back(std::move(ctx));
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_function_create(output_callback, &out, &error);
    if (sink == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(BundleError::zip("starting a project bundle entry", text));
    }
    ZipArchive archive(zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(sink);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(BundleError::zip("starting a project bundle entry", text));
    }
    zip_error_fini(&error);

    const DosTime when = dos_time_now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EntryContext& ctx = *entries[i];
        const bool is_asset = ctx.asset != nullptr;
        const char* step = is_asset ? "starting an asset entry" : "starting a project bundle entry";
        if (is_asset) {
            if (auto* stream = std::get_if<std::unique_ptr<ByteSource>>(&ctx.asset->source)) {
                if (auto r = (*stream)->rewind(); !r) {
                    return std::unexpected(BundleError::io_error(
                        "rewinding a local asset", ctx.asset->record.original_name, r.error()));
                }
            }
        }
        zip_source_t* source = zip_source_function(archive.get(), entry_callback, &ctx);
        if (source == nullptr) {
            return std::unexpected(BundleError::zip(step, zip_error_text(archive.get())));
        }
        zip_int64_t index = zip_file_add(archive.get(), ctx.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return std::unexpected(BundleError::zip(step, zip_error_text(archive.get())));
        }
        auto at = static_cast<zip_uint64_t>(index);
        bool deflate =
            !is_asset && (i == 0 ? manifest.method : document.method) == EntryMethod::Deflate;
        if (zip_set_file_compression(archive.get(), at, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     0) != 0 ||
            zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX,
                                             kRegularFile0600) != 0 ||
            zip_file_set_dostime(archive.get(), at, when.time, when.date, 0) != 0) {
            return std::unexpected(BundleError::zip(step, zip_error_text(archive.get())));
        }
    }

    if (zip_close(archive.get()) != 0) {
        if (state.failure) {
            return std::unexpected(std::move(*state.failure));
        }
        return std::unexpected(
            BundleError::zip("finishing the project bundle", zip_error_text(archive.get())));
    }
    (void)archive.release();  // closed and freed by the ZIP layer
    if (auto r = output.flush(); !r) {
        return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                     "the archive directory", r.error()));
    }
    return {};
}

}  // namespace dizirev::documents
