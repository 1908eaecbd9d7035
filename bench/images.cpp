// The kit's picture work on first use: decoding the product mark and a sprite sheet of the size
// the application ships (1254 x 1254), and halving a 1024 x 1024 print level. Each happens once
// per picture (decoding) or per level and print (halving), on the frame thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit/images/png_decode.hpp"
#include "kit/images/print.hpp"
#include "kit/images/product_mark.hpp"
#include "tests/kit/images/png_fixtures.hpp"

namespace {

using namespace dizirev;

// A 1254 x 1254 RGBA sheet with soft shapes, as a PNG.
std::vector<std::uint8_t> sheet_png() {
    constexpr int kSide = 1254;
    std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
            const double r = std::hypot(x % 157 - 78.0, y % 157 - 78.0);
            p[0] = static_cast<std::uint8_t>(x * 255 / kSide);
            p[1] = static_cast<std::uint8_t>(y * 255 / kSide);
            p[2] = 120;
            p[3] = r < 70.0 ? 255 : (r < 76.0 ? 128 : 0);
        }
    return kit::test::encode_rgba_png(kSide, kSide, rgba);
}

void BM_DecodeProductMark(benchmark::State& state) {
    kit::PngRules rules;
    rules.max_width = kit::kProductMarkMaxSide;
    rules.max_height = kit::kProductMarkMaxSide;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::decode_png(kit::product_mark_png(), rules));
}
BENCHMARK(BM_DecodeProductMark)->Unit(benchmark::kMillisecond);

void BM_DecodeSheet1254(benchmark::State& state) {
    const auto png = sheet_png();
    kit::PngRules rules;
    rules.expand = true;
    rules.accept_rgb = true;
    for (auto _ : state) {
        auto picture = kit::decode_png(png, rules);
        benchmark::DoNotOptimize(kit::premultiplied_image(*picture));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1254 * 1254 * 4);
}
BENCHMARK(BM_DecodeSheet1254)->Unit(benchmark::kMillisecond);

void BM_HalveImage1024(benchmark::State& state) {
    renderer::ImageDelta image;
    image.width = 1024;
    image.height = 1024;
    image.pixels.assign(1024 * 1024, {10, 20, 30, 255});
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::halve_image(image));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_HalveImage1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
