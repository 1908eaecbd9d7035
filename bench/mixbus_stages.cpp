// Per-frame cost of each processing stage on one second of stereo programme at 48 kHz, with
// settings that make every stage work. The limiter runs twice: on material that never reaches
// the ceiling (cheap bound only) and on loud material (the exact reconstruction runs).
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dsp/denormals.hpp"
#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/mixbus/colour.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/dynamics.hpp"
#include "dsp/mixbus/limiter.hpp"
#include "dsp/mixbus/stereo.hpp"
#include "dsp/mixbus/tone.hpp"

namespace {

using namespace dizirev::dsp;

// One second at the 48000 Hz each stage is built with, counted in stereo frames, so an interleaved
// buffer holds twice as many floats.
constexpr int kFrames = 48000;

// Interleaved stereo of low-passed noise plus a sine. The seed restarts on each call, so equal
// gains give identical samples and the stages are timed on repeatable material. Before gain a
// sample stays within 1.5: at most 1 from the noise and 0.5 from the sine.
std::vector<float> programme(float gain) {
    std::vector<float> out(2 * kFrames);
    std::uint32_t seed = 42;
    float lp = 0.0f;
    for (int n = 0; n < kFrames; ++n) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and subtracting
        // 1 maps them to -1 up to just below 1. The rest is a one-pole low-pass moving 30 % of the
        // way to each new value.
        lp += (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f - lp) * 0.3f;
        // 0.0287 radians per frame is about 219 Hz at 48 kHz.
        const float tone = 0.5f * std::sin(0.0287f * static_cast<float>(n));
        out[2 * n] = gain * (lp + tone);
        // The sine is inverted here while the noise keeps its sign, so the sum and the difference
        // of the channels both carry signal.
        out[2 * n + 1] = gain * (0.7f * lp - tone);
    }
    return out;
}

// The callers' lambdas capture their stage by reference, so its state carries over from one pass
// to the next and the signal repeats as a loop.
template <typename Process>
void run(benchmark::State& state, float gain, Process process) {
    const std::vector<float> x = programme(gain);
    for (auto _ : state) {
        // Summing the outputs keeps every call's result in use, with one optimisation barrier per
        // pass instead of one per frame.
        float acc = 0.0f;
        for (int n = 0; n < kFrames; ++n) {
            const auto [l, r] = process(x[2 * n], x[2 * n + 1]);
            acc += l + r;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ToneStage(benchmark::State& state) {
    ToneStage stage(48000.0f);
    stage.set({1.0f, 100.0f, 30.0f, 80.0f, 3.0f, 300.0f, -2.0f, 3000.0f, 2.0f, 4.0f});
    // This stage takes one channel at a time, unlike the others; the braces guarantee left is
    // processed before right.
    run(state, 0.3f, [&](float l, float r) {
        return std::pair{stage.process(0, l), stage.process(1, r)};
    });
}
BENCHMARK(BM_ToneStage);

void BM_ContourStage(benchmark::State& state) {
    ContourStage stage(48000.0f);
    // The depths are worked out before timing starts, so the loop measures frame processing alone.
    stage.set_depths(ContourSettings{1.0f, 100.0f, 60.0f, 60.0f, 60.0f}.depths());
    run(state, 0.5f, [&](float l, float r) { return stage.process(l, r); });
}
BENCHMARK(BM_ContourStage);

void BM_DynamicsStage(benchmark::State& state) {
    DynamicsStage stage(48000.0f);
    stage.set({1.0f, 100.0f, -24.0f, 3.0f, 10.0f, 150.0f, 85.0f, 60.0f, 30.0f});
    run(state, 0.5f, [&](float l, float r) { return stage.process(l, r); });
}
BENCHMARK(BM_DynamicsStage);

void BM_ColourStage(benchmark::State& state) {
    ColourStage stage(48000.0f);
    stage.set({1.0f, 100.0f, 12.0f, 30.0f, 50.0f});
    run(state, 0.5f, [&](float l, float r) { return stage.process(l, r); });
}
BENCHMARK(BM_ColourStage);

void BM_StereoStage(benchmark::State& state) {
    StereoStage stage(48000.0f);
    stage.set({1.0f, 100.0f, 120.0f, 120.0f, 10.0f, 2.0f});
    run(state, 0.5f, [&](float l, float r) { return stage.process(l, r); });
}
BENCHMARK(BM_StereoStage);

void BM_LimiterQuiet(benchmark::State& state) {
    // At gain 0.2 samples stay within 0.3, far below -1.25 dB, which is about 0.87.
    Limiter limiter({0.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f}, 48000.0f);
    run(state, 0.2f, [&](float l, float r) { return limiter.process(l, r); });
    state.counters["exact_share"] =
        static_cast<double>(limiter.reconstructor().exact_evaluations()) /
        static_cast<double>(limiter.frames());
}
BENCHMARK(BM_LimiterQuiet);

void BM_LimiterLoud(benchmark::State& state) {
    // 9 dB multiplies by about 2.8, so input at gain 0.8 is driven well past the ceiling.
    Limiter limiter({9.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f}, 48000.0f);
    run(state, 0.8f, [&](float l, float r) { return limiter.process(l, r); });
    state.counters["exact_share"] =
        static_cast<double>(limiter.reconstructor().exact_evaluations()) /
        static_cast<double>(limiter.frames());
}
BENCHMARK(BM_LimiterLoud);

// Silence after programme: the filters' states decay into subnormal numbers. Argument 1 holds a
// FlushDenormals while processing.
void BM_ToneAndMeterOnSilence(benchmark::State& state) {
    ToneStage stage(48000.0f);
    stage.set({1.0f, 100.0f, 30.0f, 80.0f, 3.0f, 300.0f, -2.0f, 3000.0f, 2.0f, 4.0f});
    ProgrammeLoudnessMeter meter(48000);
    const std::vector<float> x = programme(0.5f);
    for (int n = 0; n < kFrames; ++n) {
        meter.push_frame(stage.process(0, x[2 * n]), stage.process(1, x[2 * n + 1]));
    }
    // Ten untimed seconds of zeros let the states decay first, without the guard for either
    // argument, so both start from the same point.
    for (int n = 0; n < 10 * kFrames; ++n)
        meter.push_frame(stage.process(0, 0.0f), stage.process(1, 0.0f));
    const bool flush = state.range(0) != 0;
    for (auto _ : state) {
        // Tested once per pass, outside the frame loop, so the choice adds nothing per frame.
        if (flush) {
            const FlushDenormals guard;
            for (int n = 0; n < kFrames; ++n)
                meter.push_frame(stage.process(0, 0.0f), stage.process(1, 0.0f));
        } else {
            for (int n = 0; n < kFrames; ++n)
                meter.push_frame(stage.process(0, 0.0f), stage.process(1, 0.0f));
        }
    }
    benchmark::DoNotOptimize(meter.momentary());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ToneAndMeterOnSilence)->Arg(0)->Arg(1);

// The limiter's output measured by an independent 4x true-peak meter (libebur128), against the
// limiter's effective ceiling (Ceiling −1 dB less 0.25 dB and the 0.98078525 margin). Other
// interpolators than the limiter's own read slightly differently; the margin keeps them under −1.
void limiter_output_check() {
    // The same settings and input gain as BM_LimiterLoud.
    const LimiterSettings settings{9.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f};
    Limiter limiter(settings, 48000.0f);
    ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_TRUE_PEAK);
    const std::vector<float> x = programme(0.8f);
    std::vector<float> y(x.size());
    // Limiter and meter both persist across the passes, so the reading is the highest peak over
    // five continuous seconds, the limiter's start included.
    for (int pass = 0; pass < 5; ++pass) {
        for (int n = 0; n < kFrames; ++n) {
            const auto [l, r] = limiter.process(x[2 * n], x[2 * n + 1]);
            y[2 * n] = l;
            y[2 * n + 1] = r;
        }
        ebur128_add_frames_float(st, y.data(), kFrames);
    }
    double l = 0.0;
    double r = 0.0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    ebur128_destroy(&st);
    std::printf(
        "\nlimiter at +9 dB gain, Ceiling -1 dB (effective %.2f dBTP, %.4f): libebur128 reads "
        "%.3f dBTP on its output\n",
        20.0 * std::log10(limiter.ceiling_factor()), limiter.ceiling_factor(),
        20.0 * std::log10(std::max(l, r)));
}

}  // namespace

// Written out because the limiter check has to follow the benchmarks; it only prints, so its
// reading does not affect the exit status.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    limiter_output_check();
    return 0;
}
