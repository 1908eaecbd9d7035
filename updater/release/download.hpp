#pragma once

// Downloading an offered installer into the per-product staging folder
// {cache}/ostrun-software/{product}/updates, and the small operations on staged installers.
//
// A download holds the non-blocking flock on "download.lock" in the staging folder for its whole
// run (a second download, from this or another process, fails at once), reuses an installer that
// is already staged and verified without touching the network, streams the body into a temporary
// sibling (".tmp" and 6 characters, mode 0600) while holding its length to the record and
// computing its SHA-256, and moves only a verified, synced file to its final name. Every failure
// removes the temporary file; the installer's name is never touched by a failed download.
//
// `download_update` runs on the download worker; `verify_staged_file` on any thread;
// `remove_staged_installer` and `reveal_staged_installer` on the interface thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "updater/release/http.hpp"
#include "updater/release/records.hpp"

namespace dizirev::updater {

inline constexpr std::string_view kNoCacheDirectoryText = "No user cache directory";
inline constexpr std::string_view kDownloadLockedText =
    "Another instance is downloading this update.";
inline constexpr std::string_view kUnexpectedResponseText =
    "The download server returned an unexpected response.";
inline constexpr std::string_view kTooLargeText = "The update is larger than its release record.";
inline constexpr std::string_view kDigestMismatchText =
    "The update does not match the published SHA-256.";

// Called with the number of installer bytes received so far, after each piece is written.
using DownloadProgress = std::function<void(std::uint64_t received)>;

// {cache}/ostrun-software/{product}/updates, or kNoCacheDirectoryText. Creates nothing.
std::expected<std::filesystem::path, std::string> update_staging_dir(std::string_view product);

// The verified installer's path, or the failure's text (see the header comment and the constants
// above; transfer failures carry the HTTP client's text, file failures the system's). The file
// name is worked out here from the product, the version and the platform row, and a record whose
// `fileName` disagrees is refused, so no record can place a file outside the staging folder.
std::expected<std::filesystem::path, std::string> download_update(
    std::string_view product, const Download& release, const DownloadProgress& progress,
    const ClientSettings& settings = {}, const std::atomic<bool>* cancel = nullptr);

// True when `path` is a regular file (not a link to one) of the release's size and SHA-256. The
// file is opened without following a link and checked through the open descriptor.
bool verify_staged_file(const std::filesystem::path& path, const Download& release);

// Deletes {staging}/{product}-{version}-{suffix}. A version that is no semantic version, and
// every failure, is ignored.
void remove_staged_installer(std::string_view product, std::string_view version,
                             ReleasePlatform platform);

struct DesktopPathError {
    enum class Kind : std::uint8_t { Missing, NotAFile, Unresolvable, ServiceFailed };
    Kind kind = Kind::Missing;
    std::string path;
    std::string error;  // the system's text (Unresolvable, ServiceFailed)
    bool reveal = true;

    [[nodiscard]] std::string message() const;
};

// Shows the installer in the desktop's file manager; returns once the request was handed over.
std::expected<void, DesktopPathError> reveal_staged_installer(const std::filesystem::path& path);

}  // namespace dizirev::updater
