#pragma once

// The updater's preferences: whether automatic daily checks are on, when the last check was
// claimed, and which version an install waits to see at the next start. They live in
// "updates.json" in {config}/ostrun-software/{product}; every change is one read-modify-write
// transaction under the blocking flock on the sibling "updates.lock", written to a temporary
// sibling (".tmp" and 6 characters, mode 0600), synced and renamed over the file, so neither other
// instances nor the updater's own threads lose each other's changes and no reader sees a partial
// file. Any thread; a transaction blocks while another holds the lock.
//
// A file that cannot be parsed does not disable the updater for good: inside a transaction it is
// moved aside to "updates.json.bad" and the transaction starts from the defaults. The unlocked
// read at start-up still reports it, once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dizirev::updater {

struct Prefs {
    bool automatic = true;
    std::uint64_t last_check = 0;  // Unix seconds of the last claimed check
    std::optional<std::string> pending;

    friend bool operator==(const Prefs&, const Prefs&) = default;
};

inline constexpr std::uint64_t kCheckIntervalSeconds = 86'400;

// Seconds since 1970-01-01 UTC on the wall clock; 0 when the clock reads earlier.
std::uint64_t now_unix_seconds();

using UnixClock = std::function<std::uint64_t()>;

// {config}/ostrun-software/{product}/updates.json, or "No user configuration directory".
std::expected<std::filesystem::path, std::string> prefs_path(std::string_view product);

// The file's bytes for `prefs`: one object without white space, keys in fixed order.
std::string serialize_prefs(const Prefs& prefs);

// The record in the file; the defaults when there is none. Failures: the system error text, the
// JSON reader's text.
std::expected<Prefs, std::string> read_prefs(const std::filesystem::path& path);

struct LoadedPrefs {
    Prefs prefs;
    std::optional<std::string> cleared;  // the pending version the running one has reached
};

// At start: reads without the lock; when the running version has reached `pending`, clears it in
// a transaction (unless another instance changed it meanwhile) and reports it.
std::expected<LoadedPrefs, std::string> load_prefs(std::string_view product,
                                                   std::string_view running);

// One transaction: `change` is applied to the record read under the lock, and the result is
// written and returned. Failures: "No user configuration directory", "Invalid update settings
// directory", "failed to persist temporary file: …", system error texts (a failed write names the
// temporary file).
std::expected<Prefs, std::string> modify_prefs(std::string_view product,
                                               const std::function<void(Prefs&)>& change);

std::expected<Prefs, std::string> set_pending(std::string_view product, std::string_view version);
// Clears `pending` only when it is exactly `version`.
std::expected<Prefs, std::string> clear_pending(std::string_view product, std::string_view version);
std::expected<Prefs, std::string> set_automatic(std::string_view product, bool on);

struct Claim {
    Prefs prefs;
    bool due = false;
};

// A manual check (automatic false) is always due; an automatic one only while automatic checks
// are on and when the clock went back or a whole interval has passed since `last_check`. A due
// claim stamps `last_check` with the clock read after the record.
std::expected<Claim, std::string> claim_due_check(std::string_view product, bool automatic,
                                                  const UnixClock& clock = now_unix_seconds);

}  // namespace dizirev::updater
