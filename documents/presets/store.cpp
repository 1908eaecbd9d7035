/*
 * Runs one preset request from start to finish: take the lock if the request changes anything,
 * read the directory, apply the change, sort the result and return it. The change is applied to
 * the disk first and then to the library just read, so the reply shows the new state without a
 * second read. Changes to a stored preset are matched by id and revision together, which works
 * only because the read happens while the lock is held. The name rules are applied both to new
 * names and to names found in files, so a name that can be saved can also be listed again.
 */
#include "documents/presets/store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/unicode.hpp"
#include "documents/bundle/reader.hpp"
#include "documents/bundle/writer.hpp"

namespace dizirev::documents {

namespace fs = std::filesystem;
using engine::EngineError;
using engine::Failure;

// [SECTION] Directory

std::expected<fs::path, base::IoError> user_data_directory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        fs::path path(xdg);
        if (path.is_absolute()) {
            return path;
        }
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else {
        // `pw_dir` points into this buffer, so the path is copied into `home` before the block
        // ends.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry is not an error for `getpwuid_r`: it returns 0 and leaves
        // `found` null. `home` then stays empty and the caller gets the "data directory" error.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        return std::unexpected(base::IoError::other("data directory"));
    }
    return fs::path(home) / ".local" / "share";
}

std::expected<PresetStore, base::IoError> open_preset_store() {
    auto data = user_data_directory();
    if (!data) {
        return std::unexpected(data.error());
    }
    fs::path directory = *data / "Ostrun Software" / "Dizirev" / "Presets";
    // Only XDG_DATA_HOME was tested for being absolute. A HOME of "work" gives
    // "work/.local/share/..." and is refused here, since it would depend on the current directory.
    if (!directory.is_absolute()) {
        return std::unexpected(base::IoError::invalid_input("preset directory"));
    }
    return PresetStore{std::move(directory), preset_profile()};
}

// [SECTION] Names

bool is_valid_preset_name(std::string_view name) {
    // The UTF-8 test comes before trimming and counting, so those see only well-formed text. The
    // byte scan below relies on it too.
    if (name.empty() || !base::is_valid_utf8(name) || base::trim_white_space(name) != name ||
        base::scalar_count(name) > kMaxPresetNameCharacters) {
        return false;
    }
    // Every forbidden character has a fixed UTF-8 form: one byte below 0x20 or 0x7F, the two
    // bytes C2 80..C2 9F, or E2 80 A8..AE and E2 81 A6..A9.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x20 || b == 0x7F) {
            return false;
        }
        // Past the end this gives 0, which lies in none of the ranges below. For example, U+202E
        // is E2 80 AE and is refused, while U+2027 is E2 80 A7, one below the range, and passes.
        const auto next = [&](std::size_t k) {
            return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
        };
        if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            return false;
        }
        if (b == 0xE2 && next(1) == 0x80 && next(2) >= 0xA8 && next(2) <= 0xAE) {
            return false;
        }
        if (b == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) {
            return false;
        }
    }
    return true;
}

std::expected<void, EngineError> check_preset_name(std::span<const PresetEntry> entries,
                                                   std::string_view name,
                                                   std::optional<PresetRef> exclude) {
    // 1.
    const std::string trimmed = base::trim_white_space(name);
    // The trimmed form is judged, so " Warm " passes as "Warm". `write_entry` trims again and
    // stores that same form.
    if (!is_valid_preset_name(trimmed)) {
        return std::unexpected(EngineError::InvalidPresetName);
    }
    // 2.
    const std::string lowered = base::lower_case(trimmed);
    for (const auto& entry : entries) {
        // Lets a preset keep its own name or change only its case: renaming "Warm" to "WARM" would
        // otherwise collide with itself.
        if (exclude && entry.ref() == *exclude) {
            continue;
        }
        if (base::lower_case(entry.name) == lowered) {
            return std::unexpected(EngineError::PresetNameTaken);
        }
    }
    return {};
}

bool preset_patch_equals(const PresetEntry& entry, const dsp::Patch& patch) {
    // Float comparison treats 0.0 and -0.0 as equal.
    return std::equal(entry.patch.values.begin(), entry.patch.values.end(), patch.values.begin()) &&
           entry.patch.switches == patch.switches;
}

// [SECTION] Requests

namespace {

// The lock file, open and locked; closing the descriptor releases the lock.
class LibraryLock {
  public:
    // Takes ownership of `fd`, whether or not it is locked yet.
    explicit LibraryLock(int fd) : fd_(fd) {}
    // The source is left with -1, which the destructor skips, so the descriptor is closed once, by
    // the last holder. A second close could hit an unrelated file that had been given the same
    // number.
    LibraryLock(LibraryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LibraryLock(const LibraryLock&) = delete;
    // Without assignment, a held descriptor cannot be overwritten and leaked.
    LibraryLock& operator=(const LibraryLock&) = delete;
    LibraryLock& operator=(LibraryLock&&) = delete;
    ~LibraryLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

  private:
    int fd_;
};

// The folder made with its missing parents; the system's error when it cannot be.
std::expected<void, Failure> make_directory(const fs::path& directory) {
    std::error_code ec;
    // `create_directories` also returns false when the folder already exists, so only `ec` tells a
    // failure from that normal case.
    if (!fs::create_directories(directory, ec) && ec) {
        return engine::file_failure(EngineError::WriteFailed, directory, ec.message());
    }
    return {};
}

// The failure of a system call on `path` that set errno.
std::unexpected<Failure> system_failure(EngineError error, const fs::path& path) {
    // Reads errno here, so call it directly after the failed system call, before anything else can
    // change the value.
    return engine::file_failure(error, path, std::generic_category().message(errno));
}

// Takes the lock without waiting. A fresh open each time: `flock` locks belong to the open file
// description, so this excludes other windows of this process too, which record locks would not.
std::expected<LibraryLock, Failure> lock_library(const fs::path& directory) {
    if (auto made = make_directory(directory); !made) {
        return std::unexpected(made.error());
    }
    const fs::path path = directory / kLibraryLockName;
    // The file is created once and reused afterwards; its content is never used. O_NOFOLLOW makes
    // a symbolic link under this name fail to open. O_CLOEXEC matters because a program started by
    // this process would otherwise inherit the descriptor and could keep the lock held after it is
    // closed here.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return system_failure(EngineError::WriteFailed, path);
    }
    // Owned before the lock is tried, so the busy return below closes the descriptor too.
    LibraryLock lock(fd);
    int rc = 0;
    do {
        // A signal can interrupt the call without saying anything about who holds the lock, so
        // EINTR means try again.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return std::unexpected(Failure{EngineError::WorkerBusy, {}});
    }
    return lock;
}

// Works in two passes: collect the bundles that can be read, then order them by file name and
// check their contents. Files that do not look like library entries are passed over silently;
// those that do but cannot be used add to `skipped`, so one bad file does not fail the request. A
// failure to list the directory does, and no partial library is returned.
std::expected<PresetLibrary, Failure> read_library(const PresetStore& store) {
    PresetLibrary library;
    std::error_code ec;
    // Holds `ec` by reference, so the message is that of the error current when it is called.
    const auto unreadable = [&store, &ec] {
        return engine::file_failure(EngineError::NotAPresetFile, store.directory, ec.message());
    };
    fs::directory_iterator it(store.directory, ec);
    if (ec) {
        // A library nobody has saved to yet is empty, not broken. Only List normally meets this,
        // as the other requests create the folder when they take the lock.
        if (ec == std::errc::no_such_file_or_directory) {
            return library;
        }
        return unreadable();
    }
    // `path::extension` includes the dot, so the text compared with it must too.
    const std::string extension = "." + store.profile.extension;
    struct Readable {
        std::string stem;
        PresetDocument document;
    };
    std::vector<Readable> readable;
    // A failed increment turns `it` into the end iterator and sets `ec`. The loop then ends as if
    // complete, and only the test after it reveals that files may be missing.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != extension) {
            continue;
        }
        const auto status = it->symlink_status(ec);
        if (ec) {
            return unreadable();
        }
        if (status.type() != fs::file_type::regular) {
            continue;  // symbolic links are neither followed nor used
        }
        const std::string stem = path.stem().string();
        // The path is not kept; the call only tests whether the stem can name a library entry.
        if (!base::is_valid_utf8(stem) ||
            !library_entry_path(store.directory, store.profile, stem)) {
            continue;
        }
        // List runs without the lock, so a file deleted since the directory was listed also ends
        // up here and is counted as skipped.
        auto bundle = read_preset_bundle(store.profile, path);
        if (!bundle) {
            ++library.skipped;
            continue;
        }
        readable.push_back({stem, std::move(bundle->document)});
    }
    if (ec) {
        return unreadable();
    }
    // Directory order is unspecified; sorting by stem makes the order of entries repeatable.
    std::sort(readable.begin(), readable.end(),
              [](const Readable& a, const Readable& b) { return a.stem < b.stem; });
    for (auto& r : readable) {
        auto id = Uuid::parse(r.stem);
        // The round trip demands the exact spelling `to_string` produces. Later writes and deletes
        // build the path from the id, so a file with another spelling of it would be listed but
        // never reached, and two files could claim one id.
        if (!id || id->to_string() != r.stem || !is_valid_preset_name(r.document.name) ||
            !r.document.patch.is_valid()) {
            ++library.skipped;
            continue;
        }
        // The id comes from the file name, the display name and revision from the document inside.
        library.entries.push_back(
            {std::move(r.document.name), r.document.patch, *id, r.document.revision});
    }
    return library;
}

// Shared by Create, Rename and Update, which have checked name and patch beforehand. `name` and
// `patch` must not refer into `library.entries`, because the old entry is erased before `patch` is
// copied into the new one.
std::expected<void, Failure> write_entry(const PresetStore& store, PresetLibrary& library,
                                         const Uuid& id, std::string_view name,
                                         const dsp::Patch& patch) {
    // 1. and 2.
    PresetDocument document;
    // A new revision on each write makes references to the previous state stop matching in
    // `find_entry`.
    document.revision = Uuid::random_v4();
    document.name = base::trim_white_space(name);
    document.patch = patch;
    // 3.
    auto path = library_entry_path(store.directory, store.profile, id.to_string());
    if (!path) {
        return engine::file_failure(EngineError::WriteFailed, store.directory,
                                    path.error().message());
    }
    if (auto made = make_directory(store.directory); !made) {
        return std::unexpected(made.error());
    }
    // The library in memory is changed only after the file has been written.
    if (auto written = write_preset_bundle(store.profile, *path, document); !written) {
        return engine::file_failure(EngineError::WriteFailed, *path, written.error().message());
    }
    // 4.
    std::erase_if(library.entries, [&](const PresetEntry& e) { return e.id == id; });
    // An update replaces the old entry, while a new id had none to erase. The new entry goes at
    // the end; the handler sorts afterwards.
    library.entries.push_back({document.name, patch, id, document.revision});
    library.written = PresetRef{id, document.revision};
    return {};
}

std::expected<std::size_t, Failure> find_entry(const PresetLibrary& library,
                                               const PresetRef& preset) {
    // Id and revision must both match. If two windows hold revision A and one saves, the file
    // carries B, so the other's request with A finds nothing and gets `PresetChanged`. A deleted
    // preset gives the same answer.
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        if (library.entries[i].ref() == preset) {
            return i;
        }
    }
    return std::unexpected(Failure{EngineError::PresetChanged, {}});
}

// Each branch finishes its checks before touching the disk, so a refused request leaves the files
// as they were.
std::expected<void, Failure> run_operation(const PresetStore& store, PresetLibrary& library,
                                           const PresetRequest& request, const dsp::Patch& patch) {
    using namespace preset_request;
    const auto refused = [](EngineError error) { return std::unexpected(Failure{error, {}}); };
    return std::visit(
        [&](const auto& r) -> std::expected<void, Failure> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, List>) {
                return {};
            } else if constexpr (std::is_same_v<R, Create>) {
                if (auto ok = check_preset_name(library.entries, r.name, std::nullopt); !ok) {
                    return refused(ok.error());
                }
                // `read_library` skips files with an invalid patch, so storing one would produce a
                // preset that never appears.
                if (!patch.is_valid()) {
                    return refused(EngineError::NotAPresetFile);
                }
                return write_entry(store, library, Uuid::random_v4(), r.name, patch);
            } else if constexpr (std::is_same_v<R, Rename>) {
                auto at = find_entry(library, r.preset);
                if (!at) {
                    return std::unexpected(at.error());
                }
                if (auto ok = check_preset_name(library.entries, r.name, r.preset); !ok) {
                    return refused(ok.error());
                }
                // A copy, not a reference: `write_entry` erases this element and still needs the
                // patch afterwards.
                const PresetEntry entry = library.entries[*at];
                return write_entry(store, library, entry.id, r.name, entry.patch);
            } else if constexpr (std::is_same_v<R, Update>) {
                auto at = find_entry(library, r.preset);
                if (!at) {
                    return std::unexpected(at.error());
                }
                if (!patch.is_valid()) {
                    return refused(EngineError::NotAPresetFile);
                }
                // Copied for the same reason as in Rename. The name stays as stored, so it needs
                // no new check.
                const PresetEntry entry = library.entries[*at];
                return write_entry(store, library, entry.id, entry.name, patch);
            } else {
                // This branch is Delete. A request type added to the variant needs its own branch
                // above, or it would be treated as a delete.
                auto at = find_entry(library, r.preset);
                if (!at) {
                    return std::unexpected(at.error());
                }
                auto path =
                    library_entry_path(store.directory, store.profile, r.preset.id.to_string());
                if (!path) {
                    return engine::file_failure(EngineError::NotAPresetFile, store.directory,
                                                path.error().message());
                }
                // The file goes first; if that fails, the request fails. Nothing has altered the
                // entries since the lookup, so the index is still good for the erase.
                if (::unlink(path->c_str()) != 0) {
                    return system_failure(EngineError::WriteFailed, *path);
                }
                library.entries.erase(library.entries.begin() + static_cast<std::ptrdiff_t>(*at));
                return {};
            }
        },
        request);
}

}  // namespace

std::expected<PresetLibrary, Failure> handle_preset_request(const PresetStore& store,
                                                            const PresetRequest& request,
                                                            const dsp::Patch& patch) {
    // 1. The lock lives until the reply is built.
    std::optional<LibraryLock> lock;
    // The lock must be taken before the library is read. Otherwise another writer could save
    // between the read and the write, and the revision check would pass on stale data.
    if (!std::holds_alternative<preset_request::List>(request)) {
        auto taken = lock_library(store.directory);
        if (!taken) {
            return std::unexpected(taken.error());
        }
        // Moves the descriptor into the outer scope, so the end of this block does not release the
        // lock.
        lock.emplace(std::move(*taken));
    }
    // 2.
    auto library = read_library(store);
    if (!library) {
        return library;
    }
    // 3.
    if (auto ok = run_operation(store, *library, request, patch); !ok) {
        return std::unexpected(ok.error());
    }
    // 4. Lower-cased once per entry; equal keys keep the order of the read.
    std::vector<std::pair<std::string, PresetEntry>> keyed;
    keyed.reserve(library->entries.size());
    for (auto& e : library->entries) {
        // The key is computed before the entry is moved, since the move itself takes place inside
        // `emplace_back`.
        keyed.emplace_back(base::lower_case(e.name), std::move(e));
    }
    // Keys compare byte by byte, not by the rules of a language: "alto" precedes "Bass" because
    // the keys are "alto" and "bass", but an accented first letter sorts after "z".
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the moved-from entries are replaced; `skipped` and `written` stay as set.
    library->entries.clear();
    for (auto& [key, e] : keyed) {
        library->entries.push_back(std::move(e));
    }
    // 5.
    return library;
}

}  // namespace dizirev::documents
