// Programme loudness and true-peak metering of a 10-minute stereo signal, side by side with
// libebur128 on the same signal. After the benchmark table, prints how many times faster our
// meters are (libebur128 time / our time).
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/programme.hpp"
#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/loudness/true_peak.hpp"

namespace {

using dizirev::dsp::ProgrammeLoudnessMeter;
using dizirev::dsp::TruePeakMeter;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = std::size_t{kRate} * 600;  // 10 minutes
constexpr std::size_t kChunk = 4800;                       // 100 ms, as a live meter is fed

const std::vector<float>& programme() {
    static const std::vector<float> signal = dizirev::bench::programme_signal(kRate, kFrames);
    return signal;
}

struct Reading {
    double integrated = 0.0;
    double momentary = 0.0;
    double short_term = 0.0;
    double true_peak = 0.0;
};

Reading run_ours(bool with_true_peak) {
    const std::vector<float>& x = programme();
    ProgrammeLoudnessMeter meter(kRate);
    TruePeakMeter tp_l;
    TruePeakMeter tp_r;
    float peak = 0.0f;
    for (std::size_t n = 0; n < kFrames; ++n) {
        const float l = x[2 * n];
        const float r = x[2 * n + 1];
        meter.push_frame(l, r);
        if (with_true_peak)
            peak = std::max(peak, std::max(tp_l.push(l), tp_r.push(r)));
    }
    if (with_true_peak) {
        for (int i = 0; i < 24; ++i)
            peak = std::max(peak, std::max(tp_l.push(0.0f), tp_r.push(0.0f)));
    }
    return {meter.integrated(), meter.momentary(), meter.short_term(), peak};
}

Reading run_libebur128(bool with_true_peak) {
    const std::vector<float>& x = programme();
    int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I;
    if (with_true_peak)
        mode |= EBUR128_MODE_TRUE_PEAK;
    ebur128_state* st = ebur128_init(2, kRate, mode);
    Reading out;
    for (std::size_t n = 0; n < kFrames; n += kChunk) {
        const std::size_t frames = std::min(kChunk, kFrames - n);
        ebur128_add_frames_float(st, x.data() + 2 * n, frames);
        // A live meter shows momentary and short-term every 100 ms.
        ebur128_loudness_momentary(st, &out.momentary);
        ebur128_loudness_shortterm(st, &out.short_term);
    }
    ebur128_loudness_global(st, &out.integrated);
    if (with_true_peak) {
        double l = 0.0;
        double r = 0.0;
        ebur128_true_peak(st, 0, &l);
        ebur128_true_peak(st, 1, &r);
        out.true_peak = std::max(l, r);
    }
    ebur128_destroy(&st);
    return out;
}

Reading run_true_peak_only() {
    const std::vector<float>& x = programme();
    TruePeakMeter tp_l;
    TruePeakMeter tp_r;
    float peak = 0.0f;
    for (std::size_t n = 0; n < kFrames; ++n) {
        peak = std::max(peak, std::max(tp_l.push(x[2 * n]), tp_r.push(x[2 * n + 1])));
    }
    Reading out;
    out.true_peak = peak;
    return out;
}

void run_benchmark(benchmark::State& state, const std::function<Reading()>& run) {
    programme();  // built outside the timed loop
    for (auto _ : state) {
        const Reading r = run();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 600.0, benchmark::Counter::kIsRate);
}

void BM_LoudnessMeter10Min(benchmark::State& s) {
    run_benchmark(s, [] { return run_ours(false); });
}
void BM_Libebur128Loudness10Min(benchmark::State& s) {
    run_benchmark(s, [] { return run_libebur128(false); });
}
void BM_TruePeakMeter10Min(benchmark::State& s) {
    run_benchmark(s, run_true_peak_only);
}
void BM_LoudnessAndTruePeak10Min(benchmark::State& s) {
    run_benchmark(s, [] { return run_ours(true); });
}
void BM_Libebur128LoudnessAndTruePeak10Min(benchmark::State& s) {
    run_benchmark(s, [] { return run_libebur128(true); });
}
BENCHMARK(BM_LoudnessMeter10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libebur128Loudness10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TruePeakMeter10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoudnessAndTruePeak10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libebur128LoudnessAndTruePeak10Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// Best of three wall-clock runs, in seconds.
double best_seconds(const std::function<Reading()>& run, Reading& reading) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        reading = run();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}

void side_by_side() {
    programme();
    Reading ours;
    Reading theirs;
    const double a = best_seconds([] { return run_ours(false); }, ours);
    const double b = best_seconds([] { return run_libebur128(false); }, theirs);
    std::printf("\n10-minute stereo programme at 48 kHz\n");
    std::printf("loudness (M, S, I):  ours %.1f ms, libebur128 %.1f ms, ratio %.2fx\n", a * 1e3,
                b * 1e3, b / a);
    std::printf("  integrated: ours %.3f LUFS, libebur128 %.3f LUFS (difference %.3f LU)\n",
                ours.integrated, theirs.integrated, ours.integrated - theirs.integrated);
    std::printf(
        "  last short-term: ours %.3f, libebur128 %.3f; last momentary: ours %.3f, "
        "libebur128 %.3f\n",
        ours.short_term, theirs.short_term, ours.momentary, theirs.momentary);
    const double c = best_seconds([] { return run_ours(true); }, ours);
    const double d = best_seconds([] { return run_libebur128(true); }, theirs);
    std::printf("loudness + true peak: ours %.1f ms, libebur128 %.1f ms, ratio %.2fx\n", c * 1e3,
                d * 1e3, d / c);
    std::printf("  true peak: ours %.2f dBTP, libebur128 %.2f dBTP\n",
                20.0 * std::log10(ours.true_peak), 20.0 * std::log10(theirs.true_peak));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    side_by_side();
    return 0;
}
