// Programme loudness and true-peak metering of a 10-minute stereo signal at 48 kHz, side by
// side with libebur128 on the same signal, each asked only for what the scenario needs:
//  - file analysis: the integrated loudness and the true peak of the whole signal (libebur128
//    with only its integrated and true-peak modes, fed in the pieces it runs fastest with);
//  - live meter: the signal fed in 100 ms pieces, momentary and short-term read after every
//    piece and the integrated loudness at the end (both sides asked the same, no true peak).
// After the benchmark table, the two scenarios in alternating rounds, with the median of the
// per-round ratios (libebur128 time / our time) and their spread.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include "bench/peer.hpp"
#include "bench/programme.hpp"
#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/loudness/true_peak.hpp"

namespace {

using dizirev::dsp::ProgrammeLoudnessMeter;
using dizirev::dsp::StereoTruePeakMeter;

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

// File analysis: integrated loudness and true peak.
Reading analyse_ours() {
    const std::vector<float>& x = programme();
    ProgrammeLoudnessMeter meter(kRate);
    for (std::size_t n = 0; n < kFrames; ++n) {
        meter.push_frame(x[2 * n], x[2 * n + 1]);
    }
    StereoTruePeakMeter tp;
    const std::span<const std::array<float, 2>> frames(
        reinterpret_cast<const std::array<float, 2>*>(x.data()), kFrames);
    float peak = tp.push(frames, 0.0f);
    // The last samples' interpolated points come out with the following zeros.
    const std::array<std::array<float, 2>, 24> tail{};
    peak = tp.push(tail, peak);
    Reading out;
    out.integrated = meter.integrated();
    out.true_peak = peak;
    return out;
}

Reading analyse_libebur128() {
    const std::vector<float>& x = programme();
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // Fed in 100 ms pieces, the size it ran fastest with here (larger pieces cost it up to 20 %).
    for (std::size_t n = 0; n < kFrames; n += kChunk) {
        ebur128_add_frames_float(st, x.data() + 2 * n, std::min(kChunk, kFrames - n));
    }
    Reading out;
    ebur128_loudness_global(st, &out.integrated);
    double l = 0.0;
    double r = 0.0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    out.true_peak = std::max(l, r);
    ebur128_destroy(&st);
    return out;
}

// Live meter: momentary and short-term after every 100 ms, integrated at the end.
Reading live_ours() {
    const std::vector<float>& x = programme();
    ProgrammeLoudnessMeter meter(kRate);
    Reading out;
    for (std::size_t n = 0; n < kFrames; n += kChunk) {
        const std::size_t end = std::min(n + kChunk, kFrames);
        for (std::size_t i = n; i < end; ++i) {
            meter.push_frame(x[2 * i], x[2 * i + 1]);
        }
        out.momentary = meter.momentary();
        out.short_term = meter.short_term();
        benchmark::DoNotOptimize(out);
    }
    out.integrated = meter.integrated();
    return out;
}

Reading live_libebur128() {
    const std::vector<float>& x = programme();
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
    Reading out;
    for (std::size_t n = 0; n < kFrames; n += kChunk) {
        const std::size_t frames = std::min(kChunk, kFrames - n);
        ebur128_add_frames_float(st, x.data() + 2 * n, frames);
        ebur128_loudness_momentary(st, &out.momentary);
        ebur128_loudness_shortterm(st, &out.short_term);
        benchmark::DoNotOptimize(out);
    }
    ebur128_loudness_global(st, &out.integrated);
    ebur128_destroy(&st);
    return out;
}

void run_benchmark(benchmark::State& state, Reading (*run)()) {
    programme();  // built outside the timed loop
    for (auto _ : state) {
        const Reading r = run();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 600.0, benchmark::Counter::kIsRate);
}

void BM_FileAnalysis10Min(benchmark::State& s) {
    run_benchmark(s, analyse_ours);
}
void BM_Libebur128FileAnalysis10Min(benchmark::State& s) {
    run_benchmark(s, analyse_libebur128);
}
void BM_LiveMeter10Min(benchmark::State& s) {
    run_benchmark(s, live_ours);
}
void BM_Libebur128LiveMeter10Min(benchmark::State& s) {
    run_benchmark(s, live_libebur128);
}
BENCHMARK(BM_FileAnalysis10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libebur128FileAnalysis10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LiveMeter10Min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libebur128LiveMeter10Min)->Unit(benchmark::kMillisecond)->Iterations(3);

void compare(const char* scenario, Reading (*ours)(), Reading (*theirs)()) {
    Reading a;
    Reading b;
    const auto t =
        dizirev::bench::seconds_in_turn(dizirev::bench::comparison_rounds(), {[&] {
                                                                                  a = ours();
                                                                                  return true;
                                                                              },
                                                                              [&] {
                                                                                  b = theirs();
                                                                                  return true;
                                                                              }});
    std::printf("%s:\n", scenario);
    dizirev::bench::print_times("ours", t[0], 600.0);
    dizirev::bench::print_times("libebur128", t[1], 600.0);
    dizirev::bench::print_ratio("ours against libebur128, speed",
                                dizirev::bench::ratio_per_round(t[1], t[0]));
    std::printf("  integrated: ours %.3f LUFS, libebur128 %.3f LUFS (difference %.3f LU)\n",
                a.integrated, b.integrated, a.integrated - b.integrated);
    if (a.true_peak > 0.0 || b.true_peak > 0.0) {
        std::printf("  true peak: ours %.2f dBTP, libebur128 %.2f dBTP\n",
                    20.0 * std::log10(a.true_peak), 20.0 * std::log10(b.true_peak));
    } else {
        std::printf(
            "  last short-term: ours %.3f, libebur128 %.3f; last momentary: ours %.3f, "
            "libebur128 %.3f\n",
            a.short_term, b.short_term, a.momentary, b.momentary);
    }
}

void side_by_side() {
    programme();
    std::printf("\n10-minute stereo programme at 48 kHz, one core, %d rounds in turn\n",
                dizirev::bench::comparison_rounds());
    dizirev::bench::print_conditions();
    compare("file analysis (integrated loudness and true peak)", analyse_ours, analyse_libebur128);
    compare("live meter (momentary and short-term every 100 ms, integrated)", live_ours,
            live_libebur128);
}

}  // namespace

int main(int argc, char** argv) {
    return dizirev::bench::run_then_compare(argc, argv, side_by_side);
}
