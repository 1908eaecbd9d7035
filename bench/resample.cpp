// Whole-track rate conversion of a five-minute stereo track (44.1 kHz to 48 kHz and back), as
// the output worker does when the device runs at another rate. The "realtime" counter is how
// many seconds of audio one second of conversion handles. Then the same conversions beside
// `sox rate -v` (the same quality class: very high, linear phase, 95 % passband) on the same
// file (ten minutes of it), in alternating rounds, with sox's own reading and writing timed in
// each round and taken off that round's time.
#include "dsp/resample.hpp"

#include <benchmark/benchmark.h>

#include "bench/peer.hpp"
#include "engine/core/track.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kSeconds = 300.0;

dizirev::dsp::AudioBuffer stereo_track(std::uint32_t rate, double seconds = kSeconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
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
    const dizirev::dsp::AudioBuffer track = stereo_track(source);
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

namespace {

void compare_with_sox() {
    constexpr double kPeerSeconds = 600.0;
    std::printf(
        "\nRate conversion beside sox rate -v, one core, %.0f s of stereo, %d rounds in turn:\n",
        kPeerSeconds, dizirev::bench::comparison_rounds());
    dizirev::bench::print_conditions();
    if (!dizirev::bench::installed("sox")) {
        std::printf("  sox is not installed\n");
        return;
    }
    dizirev::bench::ScratchDir dir;
    for (const auto& [source, target] : {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}}) {
        const dizirev::dsp::AudioBuffer track = stereo_track(source, kPeerSeconds);
        const std::string input = dir.file("in.raw");
        const std::string output = dir.file("out.raw");
        if (!dir.ok() || !dizirev::bench::write_raw(input, track.samples)) {
            std::printf("  cannot write the material\n");
            return;
        }
        const auto convert = [&] {
            const auto out = dizirev::dsp::convert_sample_rate(track, target);
            benchmark::DoNotOptimize(out);
            return out.has_value();
        };
        // As the output worker converts a track: into a new track, dropped again after the
        // round (as a program drops the track it replaces), whose memory the next one reuses.
        const auto source_track =
            dizirev::engine::Track::from_interleaved(source, track.samples).value();
        const auto convert_track = [&] {
            const auto out = dizirev::engine::Track::resample_to(source_track, target);
            benchmark::DoNotOptimize(out);
            return out.has_value();
        };
        const auto sox = [&](bool with_rate) {
            return [&, with_rate] {
                std::vector<std::string> args = {"sox", "-t", "f32", "-r", std::to_string(source),
                                                 "-c",  "2",  input, "-t", "f32",
                                                 output};
                if (with_rate) {
                    args.insert(args.end(), {"rate", "-v", std::to_string(target)});
                }
                return dizirev::bench::run_program(args);
            };
        };
        // In turns: ours twice, sox converting, and sox only reading and writing (taken off per
        // round). The first track conversion of the rounds starts without memory kept.
        dizirev::dsp::drop_spare_samples();
        const auto t = dizirev::bench::seconds_in_turn(
            dizirev::bench::comparison_rounds(), {convert, convert_track, sox(true), sox(false)});
        const auto alone = dizirev::bench::minus_per_round(t[2], t[3]);
        const std::string pair = std::to_string(source) + " -> " + std::to_string(target);
        dizirev::bench::print_times(("dizirev convert_sample_rate, " + pair).c_str(), t[0],
                                    kPeerSeconds);
        dizirev::bench::print_times(("sox rate -v, " + pair + " (I/O taken off per round)").c_str(),
                                    alone, kPeerSeconds);
        dizirev::bench::print_times(("dizirev Track::resample_to (memory kept), " + pair).c_str(),
                                    t[1], kPeerSeconds);
        dizirev::bench::print_times("  sox with its I/O", t[2], kPeerSeconds);
        dizirev::bench::print_times("  sox I/O alone (no effect)", t[3], kPeerSeconds);
        dizirev::bench::print_ratio(("convert_sample_rate against sox, speed, " + pair).c_str(),
                                    dizirev::bench::ratio_per_round(alone, t[0]));
        dizirev::bench::print_ratio(("Track::resample_to against sox, speed, " + pair).c_str(),
                                    dizirev::bench::ratio_per_round(alone, t[1]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    return dizirev::bench::run_then_compare(argc, argv, compare_with_sox);
}
