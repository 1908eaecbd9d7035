// Whole-track analysis of a 10-minute stereo track at 48 kHz, as the files worker runs it for
// every opened file: printed as a multiple of realtime on one thread and on more, with the
// share of the per-frame meters (two true-peak meters and the loudness meter on their own) for
// comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/repaint.hpp"
#include "bench/programme.hpp"
#include "bench/timing.hpp"
#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/loudness/true_peak.hpp"
#include "engine/service/track.hpp"

namespace {

using namespace dizirev;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kSeconds = 600;
constexpr std::size_t kFrames = std::size_t{kRate} * kSeconds;

engine::SharedTrack programme() {
    return engine::Track::from_interleaved(kRate, bench::programme_signal(kRate, kFrames)).value();
}

using bench::best_seconds;

double analysis_seconds(const engine::SharedTrack& track, std::size_t threads) {
    return best_seconds(3, [&] {
        engine::JobControl control(base::RepaintNotifier::create());
        engine::NotifyClock clock;
        auto result = engine::compute_track_spectra(track, control, clock, {0.2f, 0.8f}, threads);
        benchmark::DoNotOptimize(result);
    });
}

}  // namespace

int main() {
    const engine::SharedTrack track = programme();
    const float* x = track->samples().data();
    std::printf("Whole-track analysis of a 10-minute stereo track at 48 kHz\n");

    const double meters = best_seconds(3, [&] {
        dsp::ProgrammeLoudnessMeter loudness(kRate);
        dsp::TruePeakMeter l;
        dsp::TruePeakMeter r;
        float peak = 0.0f;
        for (std::size_t n = 0; n < kFrames; ++n) {
            loudness.push_frame(x[2 * n], x[2 * n + 1]);
            peak = std::max(peak, std::max(l.push(x[2 * n]), r.push(x[2 * n + 1])));
        }
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(loudness.integrated());
    });
    std::printf("  per-frame meters alone (1 thread): %8.3f s  %7.0fx realtime\n", meters,
                kSeconds / meters);

    const double one = analysis_seconds(track, 1);
    std::printf("  analysis, 1 thread:               %8.3f s  %7.0fx realtime\n", one,
                kSeconds / one);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t threads = 2; threads <= cores; threads *= 2) {
        const double t = analysis_seconds(track, threads);
        std::printf("  analysis, %zu threads:              %8.3f s  %7.0fx realtime  (%.2fx one)\n",
                    threads, t, kSeconds / t, one / t);
    }
    return 0;
}
