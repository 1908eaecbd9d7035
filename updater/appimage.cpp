/*
 * Finds the AppImage the program was started from, and later puts a new release in its place by
 * renaming a finished copy over it. The device, inode, size and modification time recorded by
 * probe_appimage link the two halves: replace_appimage compares the installed file with them
 * before copying and again before the rename. Both halves open files through open_appimage, which
 * accepts only regular files with the AppImage header. Locating reports any failure as an empty
 * optional, while opening and replacing return an error text.
 */
#include "updater/appimage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "base/file_lock.hpp"
#include "base/safe_output.hpp"
#include "updater/release/download.hpp"
#include "updater/system_error.hpp"

namespace dizirev::updater {

namespace {

// Just enough to reach index 10, the last header byte that open_appimage checks.
constexpr std::size_t kMagicBytes = 11;
constexpr std::size_t kCopyBlockBytes = 65'536;
constexpr base::TemporaryStyle kAppImageTemporary{".tmp", "", 0600};

// The path is carried along for later use but is no part of the identity that same_identity
// compares.
RunningAppImage identity_of(const std::string& path, const struct stat& info) {
    return RunningAppImage{path,
                           static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino),
                           static_cast<std::int64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtim.tv_sec),
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Copies the value, since a later change to the environment may invalidate getenv's pointer. A
// variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Whether `path` lies inside `folder`, compared component by component.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Whole components are compared, so /a/usr/binary/x is not inside /a/usr/bin, although the
    // text begins the same way.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    // Something must be left over after the folder's components: the folder itself does not count
    // as inside.
    return p != path.end();
}

// Reads exactly `out.size()` bytes; a short file is a failure.
std::expected<void, std::string> read_exact(int fd, std::span<unsigned char> out) {
    std::size_t at = 0;
    // One read may return fewer bytes than asked for, so it goes on from where the last one
    // stopped.
    while (at < out.size()) {
        const ssize_t n = ::read(fd, out.data() + at, out.size() - at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error_text(errno));
        }
        if (n == 0) {
            return std::unexpected(std::string("failed to fill whole buffer"));
        }
        at += static_cast<std::size_t>(n);
    }
    return {};
}

// Copies from the descriptor's current position to the end of the file, so the caller must have it
// at the start. Here a read of zero bytes is the normal end, unlike in read_exact.
std::expected<void, std::string> copy_all(int from, base::SafeOutput& to) {
    std::array<std::byte, kCopyBlockBytes> block{};
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error_text(errno));
        }
        if (n == 0) {
            return {};
        }
        if (auto written = to.write_all(std::span(block.data(), static_cast<std::size_t>(n)));
            !written) {
            return std::unexpected(system_error_at(written.error(), to.temporary_path()));
        }
    }
}

}  // namespace

// The inode alone would not do: a file rewritten in place keeps it, and a deleted file's number
// can be used again. Size and modification time catch such changes.
bool RunningAppImage::same_identity(const RunningAppImage& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_seconds == other.modified_seconds &&
           modified_nanoseconds == other.modified_nanoseconds;
}

AppImageEnvironment AppImageEnvironment::current() {
    AppImageEnvironment e{env("APPIMAGE"), env("APPDIR"), std::nullopt};
    std::error_code error;
    // On Linux this link names the binary that is running. If it cannot be read, executable stays
    // empty and locate_running_appimage finds nothing.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        e.executable = std::move(executable);
    }
    return e;
}

std::optional<RunningAppImage> locate_running_appimage(const AppImageEnvironment& environment) {
    if (!environment.appimage || !environment.appdir || !environment.executable) {
        return std::nullopt;
    }
    std::error_code error;
    // Resolves links, because /proc/self/exe already gives a resolved path and the two are
    // compared by their components.
    const std::filesystem::path appdir = std::filesystem::canonical(*environment.appdir, error);
    // Only the root is its own parent. With an APPDIR of "/", every program in /usr/bin would seem
    // to run from the AppImage.
    if (error || appdir.parent_path() == appdir) {
        return std::nullopt;
    }
    // Child processes inherit APPIMAGE and APPDIR, so a program started from some other AppImage
    // sees them too. Only a binary under that mount's usr/bin belongs to it.
    if (!lies_inside(*environment.executable, appdir / "usr" / "bin")) {
        return std::nullopt;
    }
    return probe_appimage(*environment.appimage);
}

// Returns a descriptor placed at the start of the file. O_NONBLOCK keeps the open from waiting for
// a writer when the path is a FIFO, which the regular file check then refuses.
std::expected<base::UniqueFd, std::string> open_appimage(const std::filesystem::path& path) {
    // Opened without following a final link and checked on the descriptor: the file checked is
    // the file read, whatever is swapped in at the path meanwhile.
    const int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        // With O_NOFOLLOW this is the error for a symbolic link at the end of the path.
        if (errno == ELOOP) {
            return std::unexpected(std::string(kNotRegularText));
        }
        return std::unexpected(system_error_text(errno));
    }
    base::UniqueFd fd(raw);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(std::string(kNotRegularText));
    }
    std::array<unsigned char, kMagicBytes> magic{};
    if (auto read = read_exact(fd.get(), magic); !read) {
        return std::unexpected(read.error());
    }
    // An AppImage of type 2 is an ELF program with the bytes 'A', 'I', 2 at offsets 8 to 10.
    const bool elf = magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
    const bool type2 = magic[8] == 'A' && magic[9] == 'I' && magic[10] == 0x02;
    if (!elf || !type2) {
        return std::unexpected(std::string(kNotAppImageText));
    }
    // Reading the header left the position at 11. Without the rewind copy_all would leave out the
    // first 11 bytes.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    return fd;
}

std::optional<RunningAppImage> probe_appimage(const std::filesystem::path& path) {
    // A relative path would mean another file once the working directory changed, and the path is
    // used again at install time.
    if (path.empty() || !path.is_absolute()) {
        return std::nullopt;
    }
    auto fd = open_appimage(path);
    struct stat info {};
    // The identity is read from the descriptor that passed the checks, so both concern the same
    // file.
    if (!fd || ::fstat(fd->get(), &info) != 0) {
        return std::nullopt;
    }
    return identity_of(path.string(), info);
}

// `appimage` must be the identity recorded at start-up, not a fresh probe, or the comparisons
// below would prove nothing. The staged file is only read.
std::expected<void, std::string> replace_appimage(const RunningAppImage& appimage,
                                                  const std::filesystem::path& staged,
                                                  const Download& release) {
    const std::filesystem::path installed_path(appimage.path);
    // 1.-2. The installed file, locked against other instances (released when it closes).
    auto installed = open_appimage(installed_path);
    if (!installed) {
        return std::unexpected(installed.error());
    }
    // Locked before the identity is compared, so that another instance that takes the same lock
    // cannot replace the file between the check and the copy. A held lock is an error at once,
    // without waiting.
    if (!base::lock_exclusive(installed->get(), base::LockWait::NoWait)) {
        return std::unexpected(std::string(kReplaceLockedText));
    }
    // 3. Still the file found at start-up; keep its permission bits.
    struct stat info {};
    if (::fstat(installed->get(), &info) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    if (!identity_of(appimage.path, info).same_identity(appimage)) {
        return std::unexpected(std::string(kChangedAfterStartText));
    }
    // Keeps the nine read, write and execute bits and drops set-user-ID, set-group-ID and sticky.
    const mode_t mode = info.st_mode & 0777;
    // 4. Its folder.
    if (!installed_path.has_parent_path() || installed_path.parent_path() == installed_path) {
        return std::unexpected(std::string(kInvalidLocationText));
    }
    // 5. The new AppImage.
    auto source = open_appimage(staged);
    if (!source) {
        return std::unexpected(source.error());
    }
    // 6.-7. Copy into a temporary sibling of the installed file.
    auto output = base::safe_write_output(installed_path, true, kAppImageTemporary);
    // A sibling is on the same file system, which rename needs to swap the file in one step.
    if (!output) {
        return std::unexpected(system_error_text(output.error()));
    }
    if (auto copied = copy_all(source->get(), *output); !copied) {
        return std::unexpected(copied.error());
    }
    // 8. The copy itself is what must match the release.
    if (!verify_staged_file(output->temporary_path(), release)) {
        // The installed path is still untouched, so returning here leaves the old program in
        // place.
        return std::unexpected(std::string(kCopyUnverifiedText));
    }
    // 9.-10. Old permission bits, then to stable storage.
    if (::fchmod(output->fd(), mode) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    // Data must reach the disk before the rename. Otherwise a crash could leave the installed name
    // on an incomplete file.
    if (auto synced = output->sync(); !synced) {
        return std::unexpected(system_error_text(synced.error()));
    }
    // 11. Nobody replaced or touched the installed file while we copied.
    struct stat now {};
    // Looks at the path, not at the open descriptor, which would go on describing the old file
    // even after another one had been renamed over it.
    if (::lstat(installed_path.c_str(), &now) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    if (!identity_of(appimage.path, now).same_identity(appimage)) {
        return std::unexpected(std::string(kChangedAfterStartText));
    }
    // 12.-13. Rename over it; the commit then syncs the folder. By then the new file is in place,
    // so a failing folder sync is not a failed install.
    if (auto committed = base::commit_safe_output(std::move(*output)); !committed) {
        return std::unexpected(persist_failure_text(committed.error()));
    }
    return {};  // 14. the staged file and the old handle close here, releasing the lock
}

}  // namespace dizirev::updater
