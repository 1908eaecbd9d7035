#pragma once

// Every file the program produces is first written into a hidden temporary sibling of its target
// (".output-" + 6 random characters + ".part") and moved onto the target only once it is complete
// and on disk, so a failed or interrupted write never leaves a truncated file under the target's
// name. A write that must not replace anything fails when the target exists, also when another
// process created it after the write began.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/io_error.hpp"

namespace dizirev::base {

class SafeOutput;

// How the temporary sibling is named and created: `prefix`, 6 random letters and digits, then
// `suffix`, created exclusively with `mode` (before the process's file-creation mask).
struct TemporaryStyle {
    std::string_view prefix = ".output-";
    std::string_view suffix = ".part";
    unsigned mode = 0666;
};

// Starts a write of `target`. `replace` allows an existing target to be replaced at commit.
// When the temporary file cannot be created, `tried` (if given) receives the path whose creation
// failed, so the failure can name the file rather than its folder.
std::expected<SafeOutput, IoError> safe_write_output(const std::filesystem::path& target,
                                                     bool replace, const TemporaryStyle& style = {},
                                                     std::filesystem::path* tried = nullptr);

// Syncs and closes the temporary file, checks the target again and moves the file onto it (without
// replacing an existing target unless replace was given), then syncs the directory. On failure the
// temporary file is removed and the target keeps what it held.
std::expected<void, IoError> commit_safe_output(SafeOutput output);

// Waits until the files that commits replaced have been let go (the system frees a replaced
// file's space on a thread of its own, after the commit has returned).
void wait_for_replaced_files();

// Moves `from` onto `to` unless something already lies under `to` (then "already exists"); the
// test and the move are one step for the file system.
std::expected<void, IoError> move_without_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

// A write ended by a crash or a kill leaves its temporary file behind. This removes from
// `directory` (not below it) the ones the default style names (".output-", 6 letters or digits,
// ".part") that are regular files of this user, not links, left unchanged for at least `min_age`
// (a write in progress keeps changing its file). Nothing else is touched; errors are skipped.
// Returns how many were removed.
std::size_t remove_abandoned_outputs(const std::filesystem::path& directory,
                                     std::chrono::seconds min_age);

// How long a temporary file must have stood unchanged before a sweep takes it for abandoned: a
// write in progress keeps changing its file.
inline constexpr std::chrono::minutes kAbandonedOutputAge{10};

// `remove_abandoned_outputs` with `kAbandonedOutputAge` for each folder, on a detached thread of
// its own ("leftover sweep"): a slow or network folder holds up neither the interface nor a
// write. Nothing happens when the thread cannot be started.
void remove_abandoned_outputs_in_background(std::vector<std::filesystem::path> folders);

// The checks a write of `target` must pass, at its start and again at its commit.
std::expected<void, IoError> check_output_target(const std::filesystem::path& target, bool replace);

// A write in progress. The caller writes the whole content into the open temporary file. Dropping
// a handle that was not committed removes the temporary file and leaves the target untouched.
class SafeOutput {
  public:
    SafeOutput(SafeOutput&& other) noexcept;
    SafeOutput& operator=(SafeOutput&& other) noexcept;
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;
    ~SafeOutput();

    // The open temporary file, for writers that need the descriptor itself.
    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const noexcept {
        return temporary_;
    }
    [[nodiscard]] const std::filesystem::path& target() const noexcept { return target_; }
    [[nodiscard]] bool replace() const noexcept { return replace_; }

    // Appends all of `bytes` to the temporary file (retrying short writes and interruptions).
    std::expected<void, IoError> write_all(std::span<const std::byte> bytes);
    std::expected<void, IoError> write_all(std::string_view text) {
        return write_all(std::as_bytes(std::span(text.data(), text.size())));
    }

    // Flushes what was written to the storage device (the commit does it again, which is then
    // cheap). Lets a caller tell a failed flush from a failed move.
    std::expected<void, IoError> sync();

  private:
    friend std::expected<SafeOutput, IoError> safe_write_output(const std::filesystem::path&, bool,
                                                                const TemporaryStyle&,
                                                                std::filesystem::path*);
    friend std::expected<void, IoError> commit_safe_output(SafeOutput);

    SafeOutput(int fd, std::filesystem::path temporary, std::filesystem::path target,
               bool replace) noexcept;
    void discard() noexcept;

    int fd_ = -1;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    bool replace_ = false;
    bool pending_ = false;  // the temporary file exists and is ours to remove
};

}  // namespace dizirev::base
