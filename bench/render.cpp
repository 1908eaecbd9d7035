// The cost of one 256-frame render block at 48 kHz with the factory preset "Redline", as a
// percentage of the block's own duration (5.33 ms): how much of a device callback's time the
// render path takes. The demo clip loops (repeat on), so every block carries music. Beside it:
// the same with the conversion into a 16-bit stereo device buffer, and the chain alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/presets.hpp"
#include "engine/core/demo.hpp"
#include "engine/infra/audio/callback_buffer.hpp"
#include "engine/render/mailbox.hpp"
#include "engine/render/render_block.hpp"

namespace {

using namespace dizirev;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 256;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

const dsp::Patch& redline() {
    const auto& table = dsp::FACTORY_PRESETS;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == std::string_view("Redline")) {
            return dsp::factory_presets()[i];
        }
    }
    return dsp::factory_presets()[0];
}

engine::CallbackState make_stream() {
    engine::RenderSettings settings;
    settings.patch = redline();
    settings.repeat = true;
    auto ends = engine::new_playback_session(settings, 0.0f);
    auto state = std::make_unique<engine::RenderState>(kRate, engine::synthesize_demo_clip(),
                                                       std::move(ends.render), engine::MeterHook{});
    return engine::CallbackState(std::move(state), 2, kBlock);
}

// Runs `block` once per iteration and reports the mean time of one as a percentage of one
// block's duration.
template <class Block>
void run_blocks(benchmark::State& state, Block&& block) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        block();
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetLabel("factory preset \"Redline\"");
    state.counters["percent_of_block"] = benchmark::Counter(100.0 * elapsed.count() / kBlockSeconds,
                                                            benchmark::Counter::kAvgIterations);
}

void BM_RenderBlock256(benchmark::State& state) {
    engine::CallbackState stream = make_stream();
    std::vector<float> left(kBlock), right(kBlock);
    run_blocks(state, [&] {
        engine::render_block(stream.render(), left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    });
}

void BM_DeviceCallback256I16(benchmark::State& state) {
    engine::CallbackState stream = make_stream();
    std::vector<std::int16_t> device(2 * kBlock);
    run_blocks(state, [&] {
        engine::render_device_buffer(std::span(device), stream, kRate);
        benchmark::DoNotOptimize(device.data());
    });
}

// The chain's own share: the same 256 frames through process_monitored alone, the track read
// in place, no fades, no play range.
void BM_ChainOnly256(benchmark::State& state) {
    const engine::SharedTrack track = engine::synthesize_demo_clip();
    const std::span<const float> x = track->samples();
    dsp::MixbusChain chain(kRate, redline());
    std::size_t at = 0;
    run_blocks(state, [&] {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const dsp::StereoFrame y = chain.process_monitored({x[2 * at], x[2 * at + 1]});
            benchmark::DoNotOptimize(y);
            at = 2 * (at + 1) < x.size() ? at + 1 : 0;
        }
    });
}

}  // namespace

BENCHMARK(BM_RenderBlock256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceCallback256I16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainOnly256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
