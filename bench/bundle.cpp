// Saving and opening a ten-minute stereo project at 48 kHz (230,400,000 bytes of samples),
// side by side with `sha256sum` over the same number of bytes: one pass of SHA-256 over the
// audio is work no verified save or load can avoid, so the ratio to it is what matters; and
// `openssl dgst -sha256`, the same digest at its best (with the processor's SHA instructions).
// A save reads the audio once, hashing and checksumming each megabyte while a writer thread puts
// the one before into the file straight from the track, and a flusher thread syncs the file part
// by part, so the final fsync that publishes it finds little left; a load hashes and assembles
// the samples once.
// After the table, all in alternating rounds, each of ours as the median of its per-round
// multiples of the peers' times (the aim: at most 1.5 times openssl's), beside `dd conv=fsync`
// of the same bytes: no save that syncs its file can beat the disk.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/safe_output.hpp"
#include "bench/peer.hpp"
#include "documents/bundle/crc32.hpp"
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
            state.SkipWithError(r.error().details.c_str());
            break;
        }
        state.PauseTiming();
        base::wait_for_replaced_files();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

void BM_LoadProject(benchmark::State& state) {
    const auto path = saved_project();
    for (auto _ : state) {
        auto r = documents::load_project_file(path, documents::Progress());
        if (!r) {
            state.SkipWithError(r.error().details.c_str());
            break;
        }
        benchmark::DoNotOptimize(r->source.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

// The references: the openssl and sha256sum programs over a file of the asset's size (warm in
// the page cache, as the project file is for the load). openssl uses the processor's SHA
// instructions where there are any; sha256sum may not.
std::string samples_file() {
    const auto path = work_dir() / "samples.f32";
    if (!std::filesystem::exists(path)) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const auto samples = snapshot().source->samples();
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
    }
    return path.string();
}

void BM_OpensslSameBytes(benchmark::State& state) {
    const std::string path = samples_file();
    for (auto _ : state) {
        if (!bench::run_program({"openssl", "dgst", "-sha256", path})) {
            state.SkipWithError("openssl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

void BM_Sha256sumSameBytes(benchmark::State& state) {
    const std::string path = samples_file();
    for (auto _ : state) {
        if (!bench::run_program({"sha256sum", path})) {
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

// The zip checksum a save computes over every stored byte: ours (folded with carry-less
// multiplication where the processor has it; the label names the path taken) beside zlib's, over
// the same 64 MB of noise, more than any cache holds.
const std::vector<std::byte>& checksum_bytes() {
    static const std::vector<std::byte> bytes = [] {
        std::vector<std::byte> b(64u << 20);
        std::mt19937_64 rng(11);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

void BM_Crc32Ours(benchmark::State& state) {
    const auto& bytes = checksum_bytes();
    state.SetLabel(std::string(documents::name(documents::crc32_path())));
    for (auto _ : state) {
        benchmark::DoNotOptimize(documents::crc32_update(0, bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& bytes = checksum_bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_OpensslSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Sha256sumSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The directory's path is made before the cleanup is complete, so that it is destroyed after the
// cleanup has used it (statics go in the reverse order of their completion).
struct Cleanup {
    Cleanup() { (void)work_dir(); }
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(work_dir(), ec);
    }
} cleanup;

// Save, load and the two digest programs in alternating rounds; each of ours as the median of
// its per-round multiples of openssl's time.
void compare_with_digests() {
    const auto& snap = snapshot();
    const auto project = saved_project();
    const std::string bytes = samples_file();
    // The floor of any save that syncs: the same bytes copied to a file and synced, with no
    // hashing, checksums or archive at all.
    const auto copy = work_dir() / "copy.f32";
    std::printf(
        "\nSaving and loading 600 s of 48 kHz stereo (%.1f MB of samples), %d rounds in turn:\n",
        static_cast<double>(kFrames * 8) / 1e6, bench::comparison_rounds());
    bench::print_conditions();
    const auto t = bench::seconds_in_turn(
        bench::comparison_rounds(),
        {[&] {
             return documents::save_project_file(work_dir() / "save.cvproject", snap,
                                                 documents::Progress())
                 .has_value();
         },
         [&] {
             auto r = documents::load_project_file(project, documents::Progress());
             benchmark::DoNotOptimize(r);
             return r.has_value();
         },
         [&] {
             return bench::run_program({"openssl", "dgst", "-sha256", bytes});
         },
         [&] {
             return bench::run_program({"sha256sum", bytes});
         },
         [&] {
             return bench::run_program(
                 {"dd", "if=" + bytes, "of=" + copy.string(), "bs=1M", "conv=fsync"});
         }},
        // The file a save replaced is freed in the background, after the save has returned.
        base::wait_for_replaced_files);
    bench::print_times("dizirev save (with fsync)", t[0], 600.0);
    bench::print_times("dizirev load", t[1], 600.0);
    bench::print_times("openssl dgst -sha256 of the same bytes", t[2], 600.0);
    bench::print_times("sha256sum of the same bytes", t[3], 600.0);
    bench::print_times("dd of the same bytes to a file, with fsync", t[4], 600.0);
    bench::print_ratio("save time over openssl's", bench::ratio_per_round(t[0], t[2]));
    bench::print_ratio("load time over openssl's", bench::ratio_per_round(t[1], t[2]));
    bench::print_ratio("save time over sha256sum's", bench::ratio_per_round(t[0], t[3]));
    bench::print_ratio("load time over sha256sum's", bench::ratio_per_round(t[1], t[3]));
    bench::print_ratio("dd with fsync over openssl's (the floor of a synced save)",
                       bench::ratio_per_round(t[4], t[2]));
    bench::print_ratio("save time over dd with fsync", bench::ratio_per_round(t[0], t[4]));
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run_then_compare(argc, argv, compare_with_digests);
}
