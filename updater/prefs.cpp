/*
 * Keeps the update preferences in a small JSON file that several processes and threads may change.
 * A change goes through modify_prefs: take the lock, read the record, apply a callback, write a
 * temporary file and rename it over the old one. The setters and the check claim are callbacks for
 * that path, so each decides on the record as it stands under the lock. Plain reads skip the lock
 * and rely on the rename to see either the old file or the new one. Errors come back as text.
 */
#include "updater/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "base/file_lock.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/safe_output.hpp"
#include "base/unique_fd.hpp"
#include "base/xdg.hpp"
#include "updater/release/semver.hpp"
#include "updater/system_error.hpp"

namespace dizirev::updater {

namespace {

constexpr std::string_view kPrefsFile = "updates.json";
constexpr std::string_view kPrefsLockFile = "updates.lock";
constexpr std::string_view kBadSuffix = ".bad";
constexpr base::TemporaryStyle kPrefsTemporary{".tmp", "", 0600};

// The order matters: an entry's position is the index that the switch in read_record receives, so
// a new key needs its case there too.
constexpr std::array<base::JsonMember, 3> kPrefsMembers{{
    {"automatic"},
    {"last_check"},
    {"pending", true},
}};

// Why a read failed: the file could not be read, or its bytes are no preferences record.
struct ReadFailure {
    // Decides what read_locked does: true lets it move the file aside and start again, false makes
    // the transaction fail and leaves the file alone.
    bool unparsable = false;
    std::string message;
};

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path) {
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) {
        return std::unexpected(base::IoError::from_errno(errno));
    }
    const base::UniqueFd fd(raw);
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal can interrupt the read before any byte arrives. That is no failure, so the
            // read is tried again.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(base::IoError::from_errno(errno));
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::expected<Prefs, ReadFailure> read_record(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        // A missing file is the normal first start and gives the defaults, with automatic checks
        // on. Other open or read errors are reported, so that a file which exists but cannot be
        // read is not mistaken for an absent one.
        if (bytes.error().is(std::errc::no_such_file_or_directory)) {
            return Prefs{};
        }
        return std::unexpected(ReadFailure{false, system_error_text(bytes.error())});
    }
    Prefs prefs;
    // Turned off before parsing, unlike the default for a missing file, so that only the file's
    // own value can switch automatic checks on.
    prefs.automatic = false;
    const auto read = base::JsonReader::read(*bytes, [&](base::JsonReader& r) {
        return r.read_record(
            "Prefs", kPrefsMembers,
            [&](std::size_t i) {
                switch (i) {
                    case 0:
                        return r.read_bool(prefs.automatic);
                    case 1:
                        return r.read_u64(prefs.last_check);
                    default:
                        return r.read_optional(prefs.pending,
                                               [&](std::string& s) { return r.read_string(s); });
                }
            },
            base::UnknownKeys::Skip);
    });
    if (!read) {
        return std::unexpected(ReadFailure{true, read.error().message()});
    }
    return prefs;
}

// Steps 1 to 4 of a transaction: the file's path and the held lock.
struct Locked {
    std::filesystem::path path;
    base::UniqueFd lock;
};

// The folder must exist before the lock file can be created in it. The lock sits on a separate
// file because each write renames a new file over the preferences, and a lock on the old one would
// no longer keep out a process that opens the new one.
std::expected<Locked, std::string> lock_prefs(std::string_view product) {
    auto path = prefs_path(product);
    if (!path) {
        return std::unexpected(path.error());
    }
    const std::filesystem::path folder = path->parent_path();
    if (folder.empty() || !path->has_relative_path()) {
        return std::unexpected("Invalid update settings directory");
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(system_error_text(base::IoError{error, {}}));
    }
    auto lock = base::open_lock_file(folder / kPrefsLockFile);
    if (!lock) {
        return std::unexpected(system_error_text(lock.error()));
    }
    if (auto locked = base::lock_exclusive(lock->get(), base::LockWait::Wait); !locked) {
        return std::unexpected(system_error_text(locked.error()));
    }
    return Locked{std::move(*path), std::move(*lock)};
}

// Step 5 under the lock. An unparsable file is kept aside as "updates.json.bad" and the defaults
// stand in, so that the next write repairs the file instead of every transaction failing on it.
std::expected<Prefs, std::string> read_locked(const std::filesystem::path& path) {
    auto prefs = read_record(path);
    if (prefs) {
        return *prefs;
    }
    // Only bytes that were read but did not parse justify moving the file. After a permission or
    // disk error it may hold good settings, so it stays in place.
    if (!prefs.error().unparsable) {
        return std::unexpected(prefs.error().message);
    }
    std::filesystem::path bad = path;
    bad += kBadSuffix;
    // The rename replaces an earlier ".bad" file, so only the latest unparsable one is kept.
    if (::rename(path.c_str(), bad.c_str()) != 0) {
        return std::unexpected(system_error_text(errno));
    }
    return Prefs{};
}

// Steps 7 to 10: temporary sibling, write, sync, rename.
std::expected<void, std::string> write_prefs(const std::filesystem::path& path,
                                             const Prefs& prefs) {
    auto output = base::safe_write_output(path, true, kPrefsTemporary);
    if (!output) {
        return std::unexpected(system_error_text(output.error()));
    }
    if (auto written = output->write_all(serialize_prefs(prefs)); !written) {
        return std::unexpected(system_error_at(written.error(), output->temporary_path()));
    }
    // Synced before the rename, so that after a crash the file's name does not point to contents
    // that never reached the disk. A failure in any earlier step leaves the old preferences in
    // place.
    if (auto synced = output->sync(); !synced) {
        return std::unexpected(system_error_text(synced.error()));
    }
    if (auto committed = base::commit_safe_output(std::move(*output)); !committed) {
        return std::unexpected(persist_failure_text(committed.error()));
    }
    return {};
}

}  // namespace

std::uint64_t now_unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock before 1970 gives a negative count, which would turn into a huge unsigned number and
    // make later checks look as if time had gone back.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::expected<std::filesystem::path, std::string> prefs_path(std::string_view product) {
    auto config = base::user_config_directory();
    if (!config) {
        return std::unexpected("No user configuration directory");
    }
    return *config / "ostrun-software" / std::string(product) / kPrefsFile;
}

// Defaults come out as {"automatic":true,"last_check":0,"pending":null}. An absent pending version
// is written as null, not left out.
std::string serialize_prefs(const Prefs& prefs) {
    base::JsonWriter writer(base::JsonLayout::Compact);
    writer.begin_object();
    writer.key("automatic");
    writer.boolean(prefs.automatic);
    writer.key("last_check");
    writer.unsigned_integer(prefs.last_check);
    writer.key("pending");
    if (prefs.pending) {
        writer.string(*prefs.pending);
    } else {
        writer.null();
    }
    writer.end_object();
    return writer.take();
}

std::expected<Prefs, std::string> read_prefs(const std::filesystem::path& path) {
    auto prefs = read_record(path);
    if (!prefs) {
        return std::unexpected(prefs.error().message);
    }
    return *prefs;
}

// The callback runs while the lock is held, so it must be short and must not start another
// transaction: that would open the lock file again and wait forever for the lock held here. The
// file is rewritten even when the callback changes nothing.
std::expected<Prefs, std::string> modify_prefs(std::string_view product,
                                               const std::function<void(Prefs&)>& change) {
    auto locked = lock_prefs(product);
    if (!locked) {
        return std::unexpected(locked.error());
    }
    auto prefs = read_locked(locked->path);
    if (!prefs) {
        return std::unexpected(prefs.error());
    }
    change(*prefs);
    if (auto written = write_prefs(locked->path, *prefs); !written) {
        return std::unexpected(written.error());
    }
    return *prefs;  // the lock goes with `locked`
}

std::expected<LoadedPrefs, std::string> load_prefs(std::string_view product,
                                                   std::string_view running) {
    auto path = prefs_path(product);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto read = read_prefs(*path);
    if (!read) {
        return std::unexpected(read.error());
    }
    const auto pending = read->pending ? parse_semver(*read->pending) : std::nullopt;
    const auto current = parse_semver(running);
    // With 1.5.0 pending, a running 1.4.0 compares below it and the record is returned as read;
    // 1.5.0 or 1.6.0 goes on to clear it. If either text is no valid version nothing is cleared,
    // so an odd value stays pending.
    if (!pending || !current || compare_with_build(*current, *pending) < 0) {
        return LoadedPrefs{*read, std::nullopt};
    }
    // The running version has reached the pending one: the install took effect.
    std::optional<std::string> cleared;
    const std::string seen = *read->pending;
    auto written = modify_prefs(product, [&](Prefs& prefs) {
        // The first read took no lock, so another instance may have stored a different version
        // since. Then that one stays, cleared remains empty and the caller removes no installer.
        if (prefs.pending == seen) {
            prefs.pending.reset();
            cleared = seen;  // a parsed version prints back as the same text
        }
    });
    if (!written) {
        return std::unexpected(written.error());
    }
    return LoadedPrefs{*written, cleared};
}

std::expected<Prefs, std::string> set_pending(std::string_view product, std::string_view version) {
    return modify_prefs(product, [&](Prefs& p) { p.pending = std::string(version); });
}

std::expected<Prefs, std::string> clear_pending(std::string_view product,
                                                std::string_view version) {
    return modify_prefs(product, [&](Prefs& p) {
        if (p.pending == version) {
            p.pending.reset();
        }
    });
}

std::expected<Prefs, std::string> set_automatic(std::string_view product, bool on) {
    return modify_prefs(product, [&](Prefs& p) { p.automatic = on; });
}

std::expected<Claim, std::string> claim_due_check(std::string_view product, bool automatic,
                                                  const UnixClock& clock) {
    bool due = false;
    auto prefs = modify_prefs(product, [&](Prefs& p) {
        // Read under the lock, so the time spent waiting for it counts. If two instances find a
        // check due together, the first stamps the file and the second then sees almost no time
        // passed and gets due false.
        const std::uint64_t now = clock();
        if (!automatic) {
            due = true;
        } else if (!p.automatic) {
            due = false;
        } else {
            // The order of the tests keeps the unsigned subtraction from wrapping. With last_check
            // 1,000,000, a check is due at 1,086,400 but not at 1,086,399, and it is due at
            // 999,999 because the clock went back; the new stamp then repairs the stored time.
            due = now < p.last_check || now - p.last_check >= kCheckIntervalSeconds;
        }
        if (due) {
            p.last_check = now;
        }
    });
    if (!prefs) {
        return std::unexpected(prefs.error());
    }
    return Claim{*prefs, due};
}

}  // namespace dizirev::updater
