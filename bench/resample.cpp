// Whole-track rate conversion of a five-minute stereo track (44.1 kHz to 48 kHz and back), as
// the output worker does when the device runs at another rate. The "realtime" counter is how
// many seconds of audio one second of conversion handles.
#include "dsp/resample.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kSeconds = 300.0;

dizirev::dsp::AudioBuffer five_minutes(std::uint32_t rate) {
    const auto frames = static_cast<std::size_t>(kSeconds * rate);
    dizirev::dsp::AudioBuffer b;
    b.sample_rate = rate;
    b.channels = dizirev::dsp::Channels::Stereo;
    b.samples.resize(frames * 2);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    for (std::size_t i = 0; i < frames; ++i) {
        const float tone = 0.4f * std::sin(0.0625f * static_cast<float>(i % 100531));
        b.samples[2 * i] = tone + dist(rng);
        b.samples[2 * i + 1] = -tone + dist(rng);
    }
    return b;
}

void BM_ConvertFiveMinutes(benchmark::State& state) {
    const auto source = static_cast<std::uint32_t>(state.range(0));
    const auto target = static_cast<std::uint32_t>(state.range(1));
    const dizirev::dsp::AudioBuffer track = five_minutes(source);
    for (auto _ : state) {
        auto out = dizirev::dsp::convert_sample_rate(track, target);
        if (!out) {
            state.SkipWithError(out.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->samples.data());
    }
    state.counters["realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertFiveMinutes)
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({44100, 96000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
