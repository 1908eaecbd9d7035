// The prepared FFT against FFTW on the size the analysis uses (8192 points), both on separate
// real and imaginary arrays transformed in place.
#include "dsp/fft.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t kPoints = 8192;

void fill(float* re, float* im) {
    for (std::size_t i = 0; i < kPoints; ++i) {
        re[i] = std::sin(0.01f * static_cast<float>(i));
        im[i] = std::cos(0.037f * static_cast<float>(i));
    }
}

void BM_PreparedFft8192(benchmark::State& state) {
    const dizirev::dsp::PreparedFft fft(kPoints);
    std::vector<float> re(kPoints), im(kPoints);
    fill(re.data(), im.data());
    for (auto _ : state) {
        fft.process(re, im);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparedFft8192);

void BM_Fftw8192(benchmark::State& state) {
    float* re = fftwf_alloc_real(kPoints);
    float* im = fftwf_alloc_real(kPoints);
    fftwf_iodim dim{static_cast<int>(kPoints), 1, 1};
    // The split interface has no sign: it computes the forward transform.
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    fill(re, im);
    for (auto _ : state) {
        fftwf_execute_split_dft(plan, re, im, re, im);
        benchmark::DoNotOptimize(re);
        benchmark::DoNotOptimize(im);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(re);
    fftwf_free(im);
}
BENCHMARK(BM_Fftw8192);

}  // namespace

BENCHMARK_MAIN();
