// Saving and opening a ten-minute stereo project at 48 kHz (230,400,000 bytes of samples),
// side by side with `sha256sum` over the same number of bytes: one pass of SHA-256 over the
// audio is work no verified save or load can avoid, so the ratio to it is what matters.
// A save reads the audio twice (measure, then copy), hashing both times and checksumming the copy,
// and publishes the file with fsync; a load hashes and assembles the samples once. After the
// table, each of ours is printed as a multiple of the sha256sum time of the same run (the aim:
// at most 1.2).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "documents/bundle/integrity.hpp"
#include "documents/project_io.hpp"

namespace {

using namespace dizirev;

constexpr std::uint32_t kRate = 48'000;
constexpr std::uint64_t kFrames = 600ull * kRate;

const std::filesystem::path& work_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("dizirev_bench_bundle_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const documents::ProjectSnapshot& snapshot() {
    static const documents::ProjectSnapshot s = [] {
        std::vector<float> samples(kFrames * 2);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (std::uint64_t i = 0; i < kFrames; ++i) {
            const float tone = 0.4f * std::sin(0.0625f * static_cast<float>(i % 100531));
            samples[2 * i] = tone + noise(rng);
            samples[2 * i + 1] = -tone + noise(rng);
        }
        documents::ProjectSnapshot p;
        p.source_name = "ten minutes.wav";
        p.source = engine::Track::from_interleaved(kRate, std::move(samples)).value();
        p.program = engine::Program::starter();
        return p;
    }();
    return s;
}

std::filesystem::path saved_project() {
    auto path = work_dir() / "ten.cvproject";
    if (!std::filesystem::exists(path)) {
        (void)documents::save_project_file(path, snapshot(), documents::Progress());
    }
    return path;
}

void BM_SaveProject(benchmark::State& state) {
    const auto& s = snapshot();
    for (auto _ : state) {
        auto r =
            documents::save_project_file(work_dir() / "save.cvproject", s, documents::Progress());
        if (!r) {
            state.SkipWithError(std::string(engine::message(r.error())).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

void BM_LoadProject(benchmark::State& state) {
    const auto path = saved_project();
    for (auto _ : state) {
        auto r = documents::load_project_file(path, documents::Progress());
        if (!r) {
            state.SkipWithError(std::string(engine::message(r.error())).c_str());
            break;
        }
        benchmark::DoNotOptimize(r->source.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

// The reference: the sha256sum program over a file of the asset's size (warm in the page cache,
// as the project file is for the load).
void BM_Sha256sumSameBytes(benchmark::State& state) {
    const auto path = work_dir() / "samples.f32";
    if (!std::filesystem::exists(path)) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const auto samples = snapshot().source->samples();
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
    }
    const std::string command = "sha256sum " + path.string() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sha256sum failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

// The same digest in process, over the samples in memory.
void BM_Sha256InMemory(benchmark::State& state) {
    const auto samples = snapshot().source->samples();
    const auto bytes = std::as_bytes(samples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(base::sha256_hex(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Sha256sumSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(work_dir(), ec);
    }
} cleanup;

// The console table as usual, and each run's real time per iteration kept by its name.
class KeepingReporter final : public benchmark::ConsoleReporter {
  public:
    KeepingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                times_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times_ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& t = reporter.times_ms;
    if (auto peer = t.find("BM_Sha256sumSameBytes"); peer != t.end() && peer->second > 0.0) {
        for (const char* ours : {"BM_SaveProject", "BM_LoadProject"}) {
            if (auto it = t.find(ours); it != t.end()) {
                std::printf("%-16s %7.0f ms = %.2f x sha256sum of the same bytes (%.0f ms)\n",
                            ours + 3, it->second, it->second / peer->second, peer->second);
            }
        }
    }
    return 0;
}
