// Side-by-side timing against peer programs: the same material written to a raw file, the peer
// run on it as a child process, and its wall-clock time. Benchmarks only.
#pragma once

#include <fcntl.h>
#include <sched.h>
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

// Rounds of each side-by-side comparison: at least five, seven unless DIZIREV_BENCH_ROUNDS asks
// for more.
inline int comparison_rounds() {
    const char* v = std::getenv("DIZIREV_BENCH_ROUNDS");
    const int asked = v != nullptr ? std::atoi(v) : 7;
    return std::max(asked, 5);
}

// At least ten minutes of material for every comparison with a peer, by repeating `one` (whole
// interleaved stereo passes) as often as it takes.
inline std::vector<float> repeated_to(const std::vector<float>& one, std::size_t frames) {
    std::vector<float> out;
    out.reserve(frames * 2 + one.size());
    while (out.size() < frames * 2 && !one.empty()) {
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The contenders run `rounds` times each, taking turns (the order reversed every other round,
// so that none always follows the same neighbour), so that a burst of load elsewhere on the
// machine falls on all of them alike. Each one's wall-clock seconds, round by round; nullopt for
// a contender one of whose runs failed (it is not run again). `settle`, when given, runs after
// each run, untimed: work a contender leaves to the background is done before the next one runs.
inline std::vector<std::optional<std::vector<double>>> seconds_in_turn(
    int rounds, const std::vector<std::function<bool()>>& contenders,
    const std::function<void()>& settle = {}) {
    std::vector<std::optional<std::vector<double>>> seconds(contenders.size(),
                                                            std::vector<double>{});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t c = round % 2 == 0 ? k : contenders.size() - 1 - k;
            if (!seconds[c]) {
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            if (!contenders[c]()) {
                seconds[c].reset();
                continue;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds[c]->push_back(took.count());
            if (settle) {
                settle();
            }
        }
    }
    return seconds;
}

// The median of a set of figures with its spread: the least and the greatest.
struct Spread {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
    std::size_t count = 0;
};

inline std::optional<Spread> spread_of(std::vector<double> v) {
    if (v.empty()) {
        return std::nullopt;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return Spread{median, v.front(), v.back(), n};
}

// Round by round, a over b; nullopt when either is missing.
inline std::optional<std::vector<double>> per_round(const std::optional<std::vector<double>>& a,
                                                    const std::optional<std::vector<double>>& b,
                                                    double (*combine)(double, double)) {
    if (!a || !b || a->size() != b->size()) {
        return std::nullopt;
    }
    std::vector<double> out;
    for (std::size_t r = 0; r < a->size(); ++r) {
        out.push_back(combine((*a)[r], (*b)[r]));
    }
    return out;
}

inline std::optional<std::vector<double>> ratio_per_round(
    const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b) {
    return per_round(a, b, [](double x, double y) { return x / y; });
}

// A peer's own time with its reading and writing (timed alone in the same round) taken off.
inline std::optional<std::vector<double>> minus_per_round(
    const std::optional<std::vector<double>>& with, const std::optional<std::vector<double>>& io) {
    return per_round(with, io, [](double x, double y) { return x - y; });
}

// The machine's load and the cores this process may run on, printed beside every comparison:
// the figures mean little without them.
inline void print_conditions() {
    double load[3] = {0.0, 0.0, 0.0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = load[1] = load[2] = -1.0;
        }
        std::fclose(f);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) {
                cores += (cores.empty() ? "" : ",") + std::to_string(c);
            }
        }
    }
    std::printf("  (load average %.2f %.2f %.2f over %ld cores; running on cores %s)\n", load[0],
                load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN), cores.c_str());
}

// One line per contender: its median time and spread over the rounds, and realtime multiple.
inline void print_times(const char* what, const std::optional<std::vector<double>>& seconds,
                        double audio_seconds) {
    const std::optional<Spread> s = seconds ? spread_of(*seconds) : std::nullopt;
    if (!s) {
        std::printf("  %-56s %s\n", what, "not measured (peer missing or failed)");
        return;
    }
    std::printf("  %-56s %8.3f s (%.3f..%.3f) %8.1fx realtime\n", what, s->median, s->low, s->high,
                audio_seconds / s->median);
}

// The median of the per-round ratios and their spread, e.g. "1.42x (1.31..1.55 over 7 rounds)".
inline void print_ratio(const char* what, const std::optional<std::vector<double>>& ratios) {
    const std::optional<Spread> s = ratios ? spread_of(*ratios) : std::nullopt;
    if (!s) {
        std::printf("  %s: not measured\n", what);
        return;
    }
    std::printf("  %s: median %.2fx (%.2f..%.2f over %zu rounds)\n", what, s->median, s->low,
                s->high, s->count);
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

// The program's benchmarks as usual, then its side-by-side comparison with the peers.
template <typename F>
int run_then_compare(int argc, char** argv, F&& compare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // DIZIREV_BENCH_PEERS=0 leaves the comparison out, e.g. while profiling one benchmark.
    if (const char* peers = std::getenv("DIZIREV_BENCH_PEERS");
        peers == nullptr || std::string(peers) != "0") {
        compare();
    }
    return 0;
}

}  // namespace dizirev::bench
