/*
 * Fetches an offered installer into a per-product folder and verifies, deletes or reveals it
 * there. download_update derives the file name from the record, takes the folder's lock, and
 * returns early when verify_staged_file accepts what is already staged. Otherwise it hands an
 * InstallerHandler to the HTTP client, which pushes the body through it into a temporary file and
 * a running hash. The move to the final name comes last, after the length and digest check and the
 * sync. The folder on disk is what these operations share; no state stays in memory between calls.
 */
#include "updater/release/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "base/desktop.hpp"
#include "base/file_lock.hpp"
#include "base/safe_output.hpp"
#include "base/sha256.hpp"
#include "base/unique_fd.hpp"
#include "base/xdg.hpp"
#include "updater/system_error.hpp"

namespace dizirev::updater {

namespace {

constexpr std::string_view kDownloadLockFile = "download.lock";
constexpr base::TemporaryStyle kDownloadTemporary{".tmp", "", 0600};
constexpr std::size_t kVerifyBlockBytes = 65'536;

std::optional<ReleasePlatform> platform_named(std::string_view name) {
    for (const auto p : {ReleasePlatform::LinuxX64, ReleasePlatform::WindowsX64,
                         ReleasePlatform::MacosUniversal}) {
        if (platform_names(p).platform == name) {
            return p;
        }
    }
    return std::nullopt;
}

// The installer's name as the validation expects it, or none for a record that disagrees.
std::optional<std::string> staged_name(std::string_view product, const Download& release) {
    const auto platform = platform_named(release.platform);
    const auto version = parse_semver(release.version);
    if (!platform || !version || !is_product_identifier(product)) {
        return std::nullopt;
    }
    std::string name = installer_file_name(product, version->core_text(), *platform);
    // The parsed version must give back the record's own text, and the name built from it must
    // equal the record's. Any difference refuses the record, even if each field is valid by
    // itself.
    if (version->core_text() != release.version || name != release.file_name) {
        return std::nullopt;
    }
    return name;
}

// Streams the body into the temporary file, holding it to the record.
class InstallerHandler final : public ResponseHandler {
  public:
    InstallerHandler(const Download& release, base::SafeOutput& output,
                     const DownloadProgress& progress)
        : release_(release), output_(output), progress_(progress) {}

    // Only a plain 200 is taken, so a redirect or a partial reply ends here before any body byte.
    // For a record of 1,000 bytes an announced 999 is refused, while a missing length passes and
    // leaves the check to on_body and complete.
    Flow on_head(long status, std::optional<std::uint64_t> length) override {
        if (status != 200 || (length && *length != release_.size)) {
            failure_ = std::string(kUnexpectedResponseText);
            return Flow::Stop;
        }
        return Flow::Continue;
    }

    Flow on_body(std::span<const char> piece) override {
        received_ += piece.size();
        // With a record of 1,000 bytes and 900 received, a piece of 200 makes 1,100 and stops; a
        // piece of 100 lands exactly on the size and goes on.
        if (received_ > release_.size) {
            failure_ = std::string(kTooLargeText);
            return Flow::Stop;  // the piece is not written
        }
        const auto bytes = std::as_bytes(piece);
        if (auto written = output_.write_all(bytes); !written) {
            failure_ = system_error_at(written.error(), output_.temporary_path());
            return Flow::Stop;
        }
        hash_.update(bytes);
        if (progress_) {
            progress_(received_);
        }
        return Flow::Continue;
    }

    [[nodiscard]] const std::string& failure() const { return failure_; }
    // Asked after the transfer ended without failure. A short body fails on the count before the
    // hash is finished; the digests are compared as text, so letter case counts.
    [[nodiscard]] bool complete() {
        return received_ == release_.size && hash_.finish_hex() == release_.sha256;
    }

  private:
    const Download& release_;
    base::SafeOutput& output_;
    const DownloadProgress& progress_;
    base::Sha256 hash_;
    std::uint64_t received_ = 0;
    // Filled on every path that answers Stop, because the client reports Stopped without a text of
    // its own.
    std::string failure_;
};

}  // namespace

std::expected<std::filesystem::path, std::string> update_staging_dir(std::string_view product) {
    auto cache = base::user_cache_directory();
    if (!cache) {
        return std::unexpected(std::string(kNoCacheDirectoryText));
    }
    return *cache / "ostrun-software" / std::string(product) / "updates";
}

std::expected<std::filesystem::path, std::string> download_update(std::string_view product,
                                                                  const Download& release,
                                                                  const DownloadProgress& progress,
                                                                  const ClientSettings& settings,
                                                                  const std::atomic<bool>* cancel) {
    // 1. Staging folder and the installer's own name.
    auto staging = update_staging_dir(product);
    if (!staging) {
        return std::unexpected(staging.error());
    }
    const auto name = staged_name(product, release);
    if (!name) {
        return std::unexpected(std::string(kInconsistentReleaseText));
    }
    // 2. Client.
    auto client = build_release_client(settings);
    // Building the client sends nothing. Doing it before the folder is created means that a build
    // without an update service leaves no folder behind.
    if (!client) {
        return std::unexpected(client.error());
    }
    // 3.-5. Folder, lock file, the lock without waiting (held until return).
    std::error_code error;
    std::filesystem::create_directories(*staging, error);
    if (error) {
        return std::unexpected(system_error_text(base::IoError{error, {}}));
    }
    auto lock = base::open_lock_file(*staging / kDownloadLockFile);
    if (!lock) {
        return std::unexpected(system_error_text(lock.error()));
    }
    // Taken before the staged file is examined, so that a second download cannot replace it in
    // between. `lock` is declared ahead of `output` and therefore destroyed after it, which keeps
    // the lock held through the temporary file's clean-up.
    if (!base::lock_exclusive(lock->get(), base::LockWait::NoWait)) {
        return std::unexpected(std::string(kDownloadLockedText));
    }
    // 6.-7. An intact staged installer is used as it is.
    const std::filesystem::path target = *staging / *name;
    if (verify_staged_file(target, release)) {
        return target;
    }
    // 8. The temporary sibling.
    std::filesystem::path tried;
    auto output = base::safe_write_output(target, true, kDownloadTemporary, &tried);
    if (!output) {
        // The temporary file whose creation failed; a failure before any attempt (the target
        // refused) names the target.
        return std::unexpected(system_error_at(output.error(), tried.empty() ? target : tried));
    }
    // 9.-12. Request and body.
    InstallerHandler handler(release, *output, progress);
    // No total limit, since the time depends on size and line speed. The connect limit, the read
    // limit on silence and the cancel flag still end a stuck transfer.
    const HttpRequest request{release.url, std::nullopt, cancel};
    if (auto done = client->get(request, handler); !done) {
        return std::unexpected(done.error().kind == HttpFailureKind::Stopped
                                   ? handler.failure()
                                   : done.error().message);
    }
    // 13. Length and digest.
    if (!handler.complete()) {
        // Also reached by a body that ends early without a transfer error, such as 900 of 1,000
        // bytes in a reply that announced no length.
        return std::unexpected(std::string(kDigestMismatchText));
    }
    // 14.-15. Sync, then move over the installer's name.
    if (auto synced = output->sync(); !synced) {
        return std::unexpected(system_error_text(synced.error()));
    }
    // Coming after the sync, the move cannot put the final name on contents that are still
    // unsaved. The handler still refers to `output`, so it must not be used from here on.
    if (auto committed = base::commit_safe_output(std::move(*output)); !committed) {
        return std::unexpected(persist_failure_text(committed.error()));
    }
    return target;
}

bool verify_staged_file(const std::filesystem::path& path, const Download& release) {
    // Opened without following a link and checked on the descriptor, so the file checked is the
    // file read, whatever is swapped in at the path meanwhile.
    const int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        return false;
    }
    const base::UniqueFd fd(raw);
    struct stat info {};
    // O_NONBLOCK lets the open return at once on a FIFO, which the file type test then refuses.
    // The size test spares hashing a file that cannot match.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != release.size) {
        return false;
    }
    base::Sha256 hash;
    std::array<std::byte, kVerifyBlockBytes> block{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        hash.update(std::span(block.data(), static_cast<std::size_t>(n)));
    }
    return hash.finish_hex() == release.sha256;
}

void remove_staged_installer(std::string_view product, std::string_view version,
                             ReleasePlatform platform) {
    // The version may come from the settings file: only a real version names a file here.
    const auto parsed = parse_semver(version);
    auto staging = update_staging_dir(product);
    // Product and version both become part of the path, so both must pass before the unlink, which
    // removes a symbolic link itself and not its target.
    if (!parsed || !is_product_identifier(product) || !staging) {
        return;
    }
    (void)::unlink((*staging / installer_file_name(product, version, platform)).c_str());
}

std::string DesktopPathError::message() const {
    switch (kind) {
        case Kind::Missing:
            return "desktop delivery path does not exist: " + path;
        case Kind::NotAFile:
            return "desktop delivery path is not a file: " + path;
        case Kind::Unresolvable:
            return "could not resolve desktop delivery path " + path + ": " + error;
        case Kind::ServiceFailed:
            return std::string("could not ") + (reveal ? "reveal" : "open") + " desktop delivery " +
                   path + ": " + error;
    }
    return {};
}

std::expected<void, DesktopPathError> reveal_staged_installer(const std::filesystem::path& path) {
    using Kind = DesktopPathError::Kind;
    struct stat info {};
    // stat follows links, unlike the open in verify_staged_file, so a link to a regular file is
    // accepted and resolved below.
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(DesktopPathError{Kind::Missing, path.string(), {}});
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(DesktopPathError{Kind::NotAFile, path.string(), {}});
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(DesktopPathError{Kind::Unresolvable, path.string(),
                                                system_error_text(base::IoError{error, {}})});
    }
    if (auto shown = base::reveal_in_file_manager({canonical, base::DesktopPathMode::Reveal});
        !shown) {
        return std::unexpected(DesktopPathError{Kind::ServiceFailed, canonical.string(),
                                                system_error_text(shown.error()), true});
    }
    return {};
}

}  // namespace dizirev::updater
