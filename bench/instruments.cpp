// The studio instruments' texture cache: the first frame of a window draws every knob cap and
// surface kind and so computes all 23 textures (16 caps of 136 × 136 pixels, 7 surfaces of up to
// 256 × 96); every later frame finds them cached and only adds shapes. Both run through a
// recording painter on one core; `BM_InstrumentCachedFrame` reports the first frame's time over
// its own as the "first_over_cached" counter (aim: the cached frame is the cheap one by far).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "kit/tk/context.hpp"
#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/texture.hpp"

namespace {

using namespace dizirev;

// One frame's worth of instruments: every cap style and every surface kind once.
void draw_every_instrument(tk::Context& ctx) {
    tk::RecordingSink sink;
    const tk::Painter painter(sink, tk::Rect{{0, 0}, {1200, 800}});
    for (int s = 0; s < studio::kCapStyleCount; ++s)
        studio::paint_cap(ctx, painter, static_cast<std::uint8_t>(s), tk::Color32{0, 255, 200, 255},
                          {40.0f + 60.0f * static_cast<float>(s), 40.0f}, 24.0f, {0.0f, -1.0f});
    for (int k = 0; k < studio::kSurfaceKindCount; ++k)
        studio::paint_surface_texture(ctx, painter,
                                      {{0, 100.0f + 90.0f * static_cast<float>(k)}, {600, 180}},
                                      static_cast<std::uint8_t>(k));
    benchmark::DoNotOptimize(sink.shapes.data());
}

double seconds_of(const auto& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_InstrumentFirstFrame(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto ctx = std::make_unique<tk::Context>();
        st.ResumeTiming();
        draw_every_instrument(*ctx);
        st.PauseTiming();
        ctx.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_InstrumentFirstFrame)->Unit(benchmark::kMillisecond);

void BM_InstrumentCachedFrame(benchmark::State& st) {
    tk::Context ctx;
    const double first = seconds_of([&] { draw_every_instrument(ctx); });
    double cached_total = 0.0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        cached_total += seconds_of([&] { draw_every_instrument(ctx); });
        ++frames;
    }
    st.counters["first_ms"] = first * 1e3;
    st.counters["textures_made"] = static_cast<double>(studio::instrument_textures_generated(ctx));
    if (frames > 0 && cached_total > 0.0)
        st.counters["first_over_cached"] = first / (cached_total / static_cast<double>(frames));
}
BENCHMARK(BM_InstrumentCachedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
