// Throughput of the mix-bus chain on the demo clip, as multiples of realtime at 48 kHz, for the
// default patch and for the factory preset that engages the most of the chain; then that preset
// against Debian's x42-dpl true-peak limiter alone on the same file, side by side (`make bench`
// installs the peer: packages lv2file and x42-plugins).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/peer.hpp"
#include "dsp/denormals.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "engine/core/demo.hpp"

namespace {

using namespace dizirev;
namespace pid = dsp::param_id;

const std::vector<float>& material() {
    static const std::vector<float> samples = engine::synthesize_demo_samples();
    return samples;
}

// How much of the chain a patch puts to work: each stage that is switched on and not neutral,
// plus the mixes and depths that make it cost more.
float engagement(const dsp::Patch& p) {
    const auto on = [&](std::size_t id) { return p.switch_on(id); };
    if (on(pid::kBypass)) {
        return -1.0f;
    }
    const auto& v = p.values;
    float score = 0.0f;
    score += on(pid::kToneEnabled) &&
             (v[pid::kBass] != 0.0f || v[pid::kBody] != 0.0f || v[pid::kPresence] != 0.0f ||
              v[pid::kAir] != 0.0f || v[pid::kLowCut] > 0.0f);
    score += on(pid::kContourEnabled) &&
             (v[pid::kBassControl] + v[pid::kLowMidControl] + v[pid::kHarshnessControl]) > 0.0f;
    score += on(pid::kDynamicsEnabled) &&
             (v[pid::kCompressionMix] > 0.0f || v[pid::kTransients] != 0.0f);
    score += on(pid::kColourEnabled) && v[pid::kSaturationMix] > 0.0f;
    score += on(pid::kStereoEnabled) && (v[pid::kWidth] != 100.0f || v[pid::kMonoBass] > 0.0f ||
                                         v[pid::kBalance] != 0.0f || v[pid::kSideAir] != 0.0f);
    score += on(pid::kLimiterEnabled);
    // Among presets that engage every stage, prefer the hardest-working: louder make-up gain
    // keeps the limiter's exact reconstruction busy.
    return score * 1000.0f + v[pid::kGain] * 10.0f + v[pid::kCompressionMix] +
           v[pid::kSaturationMix];
}

std::size_t heaviest_preset() {
    const auto& presets = dsp::factory_presets();
    std::size_t best = 0;
    for (std::size_t i = 1; i < presets.size(); ++i) {
        if (engagement(presets[i]) > engagement(presets[best])) {
            best = i;
        }
    }
    return best;
}

void run_chain(benchmark::State& state, const dsp::Patch& patch) {
    const auto& x = material();
    const std::size_t frames = x.size() / 2;
    auto chain = std::make_unique<dsp::MixbusChain>(48000, patch);
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t n = 0; n < 4096; ++n) {
            const dsp::StereoFrame y = chain->process_frame({x[2 * i], x[2 * i + 1]}, true);
            benchmark::DoNotOptimize(y);
            i = i + 1 == frames ? 0 : i + 1;
        }
    }
    const double processed = static_cast<double>(state.iterations()) * 4096.0;
    state.counters["frames/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
    state.counters["x_realtime_48k"] =
        benchmark::Counter(processed / 48000.0, benchmark::Counter::kIsRate);
}

// The same through the block entry, 4096 frames a call, as the offline renders run it.
void run_chain_blocks(benchmark::State& state, const dsp::Patch& patch) {
    const auto& x = material();
    const std::size_t frames = x.size() / 2;
    auto chain = std::make_unique<dsp::MixbusChain>(48000, patch);
    std::vector<dsp::StereoFrame> in(4096);
    std::vector<dsp::StereoFrame> out(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& f : in) {
            f = {x[2 * i], x[2 * i + 1]};
            i = i + 1 == frames ? 0 : i + 1;
        }
        state.ResumeTiming();
        chain->process_block(in, out, true);
        benchmark::DoNotOptimize(out.data());
    }
    const double processed = static_cast<double>(state.iterations()) * 4096.0;
    state.counters["frames/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
    state.counters["x_realtime_48k"] =
        benchmark::Counter(processed / 48000.0, benchmark::Counter::kIsRate);
}

void BM_ChainDefaultPatch(benchmark::State& state) {
    run_chain(state, dsp::Patch::defaults());
}

void BM_ChainHeaviestPreset(benchmark::State& state) {
    const std::size_t index = heaviest_preset();
    state.SetLabel("factory preset " + std::to_string(index) + " \"" +
                   std::string(dsp::FACTORY_PRESETS[index].name) + "\"");
    run_chain(state, dsp::factory_presets()[index]);
}

void BM_ChainHeaviestPresetBlocks(benchmark::State& state) {
    const std::size_t index = heaviest_preset();
    state.SetLabel("factory preset " + std::to_string(index) + " \"" +
                   std::string(dsp::FACTORY_PRESETS[index].name) + "\"");
    run_chain_blocks(state, dsp::factory_presets()[index]);
}

void BM_ChainMonitoredDelta(benchmark::State& state) {
    const auto& x = material();
    const std::size_t frames = x.size() / 2;
    auto chain =
        std::make_unique<dsp::MixbusChain>(48000, dsp::factory_presets()[heaviest_preset()]);
    chain->set_monitor(true, dsp::ListenMode::Delta);
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t n = 0; n < 4096; ++n) {
            const dsp::StereoFrame y = chain->process_monitored({x[2 * i], x[2 * i + 1]});
            benchmark::DoNotOptimize(y);
            i = i + 1 == frames ? 0 : i + 1;
        }
    }
    const double processed = static_cast<double>(state.iterations()) * 4096.0;
    state.counters["x_realtime_48k"] =
        benchmark::Counter(processed / 48000.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ChainDefaultPatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainHeaviestPreset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainHeaviestPresetBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainMonitoredDelta)->Unit(benchmark::kMillisecond);

namespace {

// The heaviest preset on ten minutes of the demo clip (repeated) written to a raw file: our
// whole chain as an offline render runs it (block entry, and frame by frame for comparison)
// against x42-dpl through lv2file with its limiter set like the preset's (true peak on). In each
// round lv2file's own reading and writing is timed with a plug-in that does next to nothing, and
// subtracted from that round's x42-dpl time; the figure is the median of the rounds' ratios.
void compare_with_peer() {
    const std::size_t index = heaviest_preset();
    const dsp::Patch& patch = dsp::factory_presets()[index];
    const std::vector<float> samples = bench::repeated_to(material(), 600 * 48000);
    const std::size_t frames = samples.size() / 2;
    const double audio_seconds = static_cast<double>(frames) / 48000.0;
    bench::ScratchDir dir;
    const std::string input = dir.file("material.raw");
    if (!dir.ok() || !bench::write_raw(input, samples)) {
        std::printf("chain against x42-dpl: cannot write the material\n");
        return;
    }
    // What we process is what the peer reads: the file's own samples.
    std::vector<dsp::StereoFrame> x(frames);
    {
        std::ifstream in(input, std::ios::binary);
        in.read(reinterpret_cast<char*>(x.data()),
                static_cast<std::streamsize>(frames * sizeof(dsp::StereoFrame)));
    }
    // The output is written in place of memory already touched, as a render's reused block is.
    std::vector<dsp::StereoFrame> y(frames);
    const dsp::FlushDenormals flush_denormals;
    const auto ours_block = [&] {
        auto chain = std::make_unique<dsp::MixbusChain>(48000, patch);
        for (std::size_t i = 0; i < frames; i += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, frames - i);
            chain->process_block(std::span(x.data() + i, n), std::span(y.data() + i, n), true);
        }
        benchmark::DoNotOptimize(y.data());
        return true;
    };
    const auto ours_frames = [&] {
        auto chain = std::make_unique<dsp::MixbusChain>(48000, patch);
        for (std::size_t i = 0; i < frames; ++i) {
            y[i] = chain->process_frame(x[i], true);
        }
        benchmark::DoNotOptimize(y.data());
        return true;
    };

    const std::string output = dir.file("out.raw");
    const auto lv2file = [&](const std::string& uri, std::vector<std::string> controls) {
        return [&, uri, controls] {
            std::filesystem::remove(output);
            std::vector<std::string> args = {
                "lv2file", "--ignore-clipping", "-r", "48000", "-n", "2", "-i", input, "-o",
                output};
            for (const std::string& c : controls) {
                args.push_back("-p");
                args.push_back(c);
            }
            args.push_back(uri);
            return bench::run_program(args);
        };
    };
    namespace pid = dsp::param_id;
    const auto clamp = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    const std::vector<std::string> dpl_controls = {
        "truepeak:1", "gain:" + std::to_string(clamp(patch.values[pid::kGain], -10.0f, 30.0f)),
        "threshold:" + std::to_string(clamp(patch.values[pid::kCeiling], -10.0f, 0.0f)),
        "release:" +
            std::to_string(clamp(patch.values[pid::kLimiterRelease] / 1000.0f, 0.001f, 1.0f))};
    const bool peer = bench::installed("lv2file");
    const auto missing = [] { return false; };
    const auto t = bench::seconds_in_turn(
        bench::comparison_rounds(),
        {ours_block, ours_frames,
         peer ? std::function<bool()>(lv2file("http://gareus.org/oss/lv2/dpl#stereo", dpl_controls))
              : missing,
         peer ? std::function<bool()>(lv2file("http://gareus.org/oss/lv2/balance", {})) : missing});
    const auto dpl_alone = bench::minus_per_round(t[2], t[3]);

    std::printf(
        "\nThe chain against x42-dpl, one core, %.1f s of 48 kHz stereo (demo clip repeated),"
        " %d rounds in turn:\n",
        audio_seconds, bench::comparison_rounds());
    bench::print_conditions();
    const std::string name = std::string(dsp::FACTORY_PRESETS[index].name);
    bench::print_times(("dizirev chain, \"" + name + "\", block entry").c_str(), t[0],
                       audio_seconds);
    bench::print_times(("dizirev chain, \"" + name + "\", frame by frame").c_str(), t[1],
                       audio_seconds);
    bench::print_times("x42-dpl true-peak limiter alone (I/O taken off per round)", dpl_alone,
                       audio_seconds);
    bench::print_times("  lv2file with x42-dpl", t[2], audio_seconds);
    bench::print_times("  lv2file I/O (x42 balance, neutral)", t[3], audio_seconds);
    bench::print_ratio("our whole chain (block entry) against the peer limiter alone, speed",
                       bench::ratio_per_round(dpl_alone, t[0]));
    bench::print_ratio("our whole chain (frame by frame) against the peer limiter alone, speed",
                       bench::ratio_per_round(dpl_alone, t[1]));
}

}  // namespace

int main(int argc, char** argv) {
    return dizirev::bench::run_then_compare(argc, argv, compare_with_peer);
}
