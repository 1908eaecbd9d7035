// Side-by-side timing against peer programs: the same material written to a raw file, the peer
// run on it as a child process, and its wall-clock time. Benchmarks only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern char** environ;

namespace dizirev::bench {

// The contenders run `rounds` times each, taking turns, so that a burst of load elsewhere on
// the machine falls on all of them alike; each one's best wall-clock time in seconds (the least
// disturbed run), or nullopt when one of its runs failed.
inline std::vector<std::optional<double>> best_seconds_in_turn(
    int rounds, const std::vector<std::function<bool()>>& contenders) {
    std::vector<std::optional<double>> best(contenders.size());
    std::vector<bool> failed(contenders.size(), false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            if (failed[c]) {
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            if (!contenders[c]()) {
                failed[c] = true;
                best[c].reset();
                continue;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best[c] = best[c] ? std::min(*best[c], took.count()) : took.count();
        }
    }
    return best;
}

// Runs a program found on PATH with its output discarded; true when it exits with status 0.
inline bool run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a program is on PATH.
inline bool installed(const std::string& program) {
    return run_program({"sh", "-c", "command -v " + program});
}

// A fresh private directory for the material and the peers' outputs, removed on destruction.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dizirev-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Raw 32-bit float samples, native byte order, as the peers read them.
inline bool write_raw(const std::string& path, std::span<const float> samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size_bytes()));
    return static_cast<bool>(out);
}

inline void print_row(const char* what, std::optional<double> seconds, double audio_seconds) {
    if (seconds) {
        std::printf("  %-52s %8.3f s %9.1fx realtime\n", what, *seconds, audio_seconds / *seconds);
    } else {
        std::printf("  %-52s %s\n", what, "not measured (peer missing or failed)");
    }
}

// The program's benchmarks as usual, then its side-by-side comparison with the peers.
template <typename F>
int run_then_compare(int argc, char** argv, F&& compare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compare();
    return 0;
}

}  // namespace dizirev::bench
