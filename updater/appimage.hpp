#pragma once

// Finding the AppImage this process runs from and replacing it in place with a downloaded,
// verified one. An AppImage is one ELF file carrying the type-2 magic 'A' 'I' 0x02 at bytes 8 to
// 10; it announces itself through APPIMAGE (the file) and APPDIR (where its contents are
// mounted). The replacement refuses to act when the installed file changed since start-up
// (device, inode, size and modification time), while another instance replaces it (non-blocking
// flock on the installed file) or when anything fails to verify; the new file is copied into a
// temporary sibling, checked again by size and SHA-256, given the old permission bits, synced and
// renamed over the old one, so no partly written file ever carries the AppImage's name.
//
// `locate_running_appimage` runs once on the interface thread; `replace_appimage` on the install
// worker.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"
#include "updater/release/records.hpp"

namespace dizirev::updater {

inline constexpr std::string_view kNotRegularText = "The AppImage is not a regular file.";
inline constexpr std::string_view kNotAppImageText = "The file is not a supported AppImage.";
inline constexpr std::string_view kReplaceLockedText =
    "Another instance is replacing the AppImage.";
inline constexpr std::string_view kChangedAfterStartText =
    "The installed AppImage changed after startup. Reopen it and check for updates.";
inline constexpr std::string_view kInvalidLocationText = "Invalid AppImage location";
inline constexpr std::string_view kCopyUnverifiedText = "The staged AppImage failed verification.";

struct RunningAppImage {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    // Equal identities: all five numbers equal (the path does not count).
    [[nodiscard]] bool same_identity(const RunningAppImage& other) const;
};

// What the process knows about where it runs from.
struct AppImageEnvironment {
    std::optional<std::string> appimage;              // APPIMAGE
    std::optional<std::string> appdir;                // APPDIR
    std::optional<std::filesystem::path> executable;  // the target of /proc/self/exe

    static AppImageEnvironment current();
};

// None unless APPIMAGE and APPDIR are set, APPDIR resolves to a folder other than the root, the
// executable lies inside {APPDIR}/usr/bin and APPIMAGE (absolute) is an AppImage.
std::optional<RunningAppImage> locate_running_appimage(
    const AppImageEnvironment& environment = AppImageEnvironment::current());

// The file open for reading at offset 0, once it is a regular file (opened without following a
// link, checked on the descriptor) with the ELF and type-2 magic. Failures: kNotRegularText,
// kNotAppImageText, the system's text.
std::expected<base::UniqueFd, std::string> open_appimage(const std::filesystem::path& path);

// The identity of the AppImage at an absolute path, or none.
std::optional<RunningAppImage> probe_appimage(const std::filesystem::path& path);

// Replaces the installed file with the staged one, which must match `release`. A failure to sync
// the folder after the rename is not reported: the new file is in place by then, and saying
// otherwise would withdraw an install that happened.
std::expected<void, std::string> replace_appimage(const RunningAppImage& appimage,
                                                  const std::filesystem::path& staged,
                                                  const Download& release);

}  // namespace dizirev::updater
