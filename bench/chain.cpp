// Throughput of the mix-bus chain on the demo clip, as multiples of realtime at 48 kHz, for the
// default patch and for the factory preset that engages the most of the chain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

BENCHMARK_MAIN();
