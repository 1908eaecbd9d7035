// The live-input path's share of a device callback at 48 kHz: one 256-frame capture callback
// pushing float stereo into the ring, one 256-frame read on the output side, and one tick of
// the stream clock watch, each as a percentage of the 5.33 ms the block lasts. Beside them, the
// whole output side of a callback (live input read, render block, 16-bit conversion) through the
// device callback adaptor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/infra/audio/callback_buffer.hpp"
#include "engine/infra/audio/capture.hpp"
#include "engine/infra/audio/stream_watch.hpp"
#include "engine/render/mailbox.hpp"
#include "engine/render/render_block.hpp"

namespace {

using namespace dizirev;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 256;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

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
    state.counters["percent_of_block"] = benchmark::Counter(100.0 * elapsed.count() / kBlockSeconds,
                                                            benchmark::Counter::kAvgIterations);
}

std::vector<float> captured_block() {
    std::vector<float> samples(2 * kBlock);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    }
    return samples;
}

void BM_CaptureAndReadBlock(benchmark::State& state) {
    auto ring = engine::new_capture_ring();
    engine::CaptureReader reader(ring);
    const auto samples = captured_block();
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    run_blocks(state, [&] {
        engine::capture_samples<float>(*ring, std::span<const float>(samples), 2);
        engine::read_capture(reader, left, right);
        benchmark::DoNotOptimize(left.data());
    });
}
BENCHMARK(BM_CaptureAndReadBlock);

void BM_ClockWatchTick(benchmark::State& state) {
    engine::StreamWatch watch(std::make_shared<engine::VerdictSlot>());
    engine::MonotonicInstant now{};
    run_blocks(state, [&] {
        // The instant never moves, so no window closes: the watch stays undecided and ticks on.
        watch.tick_at(now, kBlock, kRate);
        benchmark::DoNotOptimize(watch);
    });
}
BENCHMARK(BM_ClockWatchTick);

void BM_LiveInputCallbackInto16Bit(benchmark::State& state) {
    auto ring = engine::new_capture_ring();
    auto session = engine::new_playback_session(engine::RenderSettings{}, 0.0f);
    engine::CallbackState callback(
        std::make_unique<engine::RenderState>(kRate, nullptr, std::move(session.render),
                                              engine::ScopeBuffers::create()),
        2, kBlock, std::nullopt, engine::CaptureReader(ring));
    const auto samples = captured_block();
    std::vector<std::int16_t> device(2 * kBlock);
    run_blocks(state, [&] {
        engine::capture_samples<float>(*ring, std::span<const float>(samples), 2);
        engine::render_device_buffer<std::int16_t>(device, callback, kRate);
        benchmark::DoNotOptimize(device.data());
    });
}
BENCHMARK(BM_LiveInputCallbackInto16Bit);

}  // namespace

BENCHMARK_MAIN();
