// Per-frame cost of the filter stages' run entries (tone, contour) as the chain calls them: runs
// of 64 frames, built for AVX2 where the processor has it, as the chain's run is.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/dispatch.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/tone.hpp"

namespace {

using namespace dizirev::dsp;

constexpr std::uint32_t kFrames = 48000;
// kFrames must stay a multiple of this: 48000 / 64 gives 750 whole runs. The loops below never
// shorten the last run, so a remainder would reach past the end of the vectors.
constexpr std::uint32_t kRun = 64;

// The fixed seed makes every call build the same signal, scaled by the gain, so results can be
// compared between executions.
std::vector<StereoLanes> programme(float gain) {
    std::vector<StereoLanes> out(kFrames);
    std::uint32_t seed = 42;
    float lp = 0.0f;
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits of the seed become noise in [-1, 1): 12582912 / 8388608 - 1 = 0.5.
        // Moving lp by 0.3 of the remaining distance low-passes it.
        lp += (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f - lp) * 0.3f;
        const float tone = 0.5f * std::sin(0.0287f * static_cast<float>(n));
        // The sine enters the two sides with opposite signs, so the lanes carry different signals.
        out[n] = stereo_lanes(gain * (lp + tone), gain * (0.7f * lp - tone));
    }
    return out;
}

DIZIREV_AVX2_CLONES void tone_runs(ToneStage& stage, std::vector<StereoLanes>& v) {
    for (std::uint32_t start = 0; start < kFrames; start += kRun)
        stage.process_run(v.data() + start, kRun);
}

// The reductions go where the chain puts them: into each frame's meter entry.
DIZIREV_AVX2_CLONES void contour_runs(ContourStage& stage, std::vector<StereoLanes>& v,
                                      std::vector<std::array<float, 6>>& entries) {
    for (std::uint32_t start = 0; start < kFrames; start += kRun) {
        std::array<float, 6>* e = entries.data() + start;
        stage.process_run(v.data() + start, kRun, [e](std::uint32_t k, int band, float reduction) {
            // k counts from the start of the run, as e does. The offset of 2 means band must lie
            // in 0 to 3 to stay within the six floats.
            e[k][2 + static_cast<std::size_t>(band)] = reduction;
        });
    }
}

void BM_ToneRuns(benchmark::State& state) {
    ToneStage stage(48000.0f);
    stage.set({1.0f, 100.0f, 30.0f, 80.0f, 3.0f, 300.0f, -2.0f, 3000.0f, 2.0f, 4.0f});
    const std::vector<StereoLanes> x = programme(0.3f);
    std::vector<StereoLanes> v = x;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from the same input, copied off the clock; the stage keeps its
        // state from one iteration to the next.
        v = x;
        state.ResumeTiming();
        tone_runs(stage, v);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ToneRuns);

void BM_ContourRuns(benchmark::State& state) {
    ContourStage stage(48000.0f);
    stage.set_depths(ContourSettings{1.0f, 100.0f, 60.0f, 60.0f, 60.0f}.depths());
    const std::vector<StereoLanes> x = programme(0.5f);
    std::vector<StereoLanes> v = x;
    std::vector<std::array<float, 6>> entries(kFrames);
    for (auto _ : state) {
        state.PauseTiming();
        v = x;
        state.ResumeTiming();
        contour_runs(stage, v, entries);
        benchmark::DoNotOptimize(entries.data());
    }
    // Items are frames, so 48 million items/s means about 20.8 ns a frame.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ContourRuns);

}  // namespace

BENCHMARK_MAIN();
