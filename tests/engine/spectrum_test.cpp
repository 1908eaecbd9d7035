// The spectrum analyser against closed forms for windowed sines and against separate FFTW
// transforms of the two channels.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/core/track.hpp"
#include "engine/service/field.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {
namespace {

// The expected values below rest on a length of 8192: at 48 kHz one bin is then 48000 / 8192 =
// 5.859375 Hz wide.
constexpr std::size_t kN = kAnalysisFrames;

// The outputs carry the inputs with left and right swapped, so an analysis that read the output
// side would give its two channels the wrong way round. Both vectors need at least kN values; the
// loop does not check.
std::vector<ScopeSample> scope_of(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<ScopeSample> s(kN);
    for (std::size_t i = 0; i < kN; ++i) {
        s[i].input_left = left[i];
        s[i].input_right = right[i];
        s[i].output_left = right[i];
        s[i].output_right = left[i];
    }
    return s;
}

// The phase is worked out in double from the index for each sample, so no rounding error builds up
// along the tone; only the finished sample is narrowed to float.
std::vector<float> sine(double hz, double amplitude, std::uint32_t rate, std::size_t n = kN) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    }
    return x;
}

// A new analyser for each call keeps one result from depending on an earlier one. The samples stay
// in a named local because the span only points at them, and its fixed extent requires exactly kN
// of them.
StereoSpectrum analyze(std::uint32_t rate, const std::vector<float>& l,
                       const std::vector<float>& r) {
    SpectrumAnalyzer analyzer;
    const auto s = scope_of(l, r);
    return analyzer.analyze_scope_input(rate, std::span<const ScopeSample, kN>(s.data(), kN));
}

TEST(SpectrumAnalyzer, ABinCentredSineCarriesTheHannWindowsPowerInItsLevelBand) {
    // A sine on bin j spreads over bins j-1, j, j+1 with |W| = N/4, N/2, N/4: the level band
    // holds 3/8 of A² (twice the summed power of the two channels' bins).
    struct Case {
        std::uint32_t rate;
        std::size_t bin;
        std::size_t band;
    };
    // At 48 kHz the tones lie near 70, 586, 3000 and 11719 Hz. The last two cases change the hertz
    // a bin stands for: bin 512 is about 2756 Hz at 44.1 kHz, and bin 40 is 468.75 Hz at 96 kHz.
    const Case cases[] = {{48000, 12, 0},   {48000, 100, 1}, {48000, 512, 2},
                          {48000, 2000, 3}, {44100, 512, 2}, {96000, 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, bin " << c.bin);
        // A whole multiple of the bin spacing gives a whole number of cycles in the transform,
        // which keeps the tone from leaking past its two neighbour bins.
        const double hz = c.bin * static_cast<double>(c.rate) / kN;
        const double amplitude = 0.1;
        const auto x = sine(hz, amplitude, c.rate);
        const StereoSpectrum s = analyze(c.rate, x, x);
        // With amplitude 0.1 this is 10 log10(0.00375), about -24.26 dB, so the other bands must
        // stay below about -84.26 dB.
        const double expected = 10.0 * std::log10(3.0 / 8.0 * amplitude * amplitude);
        for (std::size_t b = 0; b < kLevelBandCount; ++b) {
            if (b == c.band) {
                EXPECT_NEAR(s.levels[b], expected, 0.01);
            } else {
                EXPECT_LT(s.levels[b], expected - 60.0);
            }
        }
        EXPECT_NEAR(s.correlation, 1.0f, 1e-6f);
        // The loudest point is the one nearest the tone.
        const auto loudest = std::max_element(s.bins.begin(), s.bins.end()) - s.bins.begin();
        // Points are spaced evenly in log frequency, 240 steps over the three decades from 20 Hz.
        // A 3000 Hz tone gives 80 * log10(150) = 174.1, so point 174 or 175 may be the loudest.
        const double k = 240.0 * std::log10(hz / 20.0) / 3.0;
        EXPECT_NEAR(static_cast<double>(loudest), k, 1.0);
    }
}

TEST(SpectrumAnalyzer, PointsBeyondTheTransformAreSilentAndTheTopPointSitsAtBin3413) {
    // At 48 kHz the bins are 5.859375 Hz apart and 20 kHz lies at bin 3413.3; a tone on bin 3413
    // lights the top point only. At 32 kHz points 233..240 (16 kHz and up) reach bin 4096.
    const auto tone = sine(3413 * 48000.0 / kN, 0.5, 48000);
    const StereoSpectrum high = analyze(48000, tone, tone);
    // The top point's triangle is 75 bins wide on each side; the next point's ends short of it.
    EXPECT_GT(high.bins[240], -40.0f);
    // Point 239 lies near 19433 Hz, or bin 3316.5. Its triangle ends about 73 bins higher, near
    // 3389, while the tone's lowest bin is 3412.
    EXPECT_EQ(high.bins[239], -120.0f);
    EXPECT_FLOAT_EQ(48000.0f / static_cast<float>(kN), 5.859375f);
    EXPECT_NEAR(spectrum_point_hz(240) / 5.859375f, 3413.33f, 0.01f);

    std::vector<float> noise(kN);
    std::uint32_t g = 1;
    for (float& v : noise) {
        // Unsigned overflow wraps, so the fixed seed gives the same noise on every run. The upper
        // 24 bits fit a float exactly and scale to -0.5 up to just under 0.5.
        g = g * 1664525u + 1013904223u;
        v = static_cast<float>(g >> 8) / 16777216.0f - 0.5f;
    }
    const StereoSpectrum s = analyze(32000, noise, noise);
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        SCOPED_TRACE(k);
        // Point 232 is at about 15887 Hz, below half the rate; point 233, at about 16350 Hz, is
        // above it and must read the floor exactly.
        if (k >= 233) {
            EXPECT_EQ(s.bins[k], -120.0f);
        } else {
            EXPECT_GT(s.bins[k], -100.0f);
        }
    }
}

TEST(SpectrumAnalyzer, EachPointAveragesTheBinsWithinAboutTwoPercentOfItsFrequency) {
    // A bin-centred tone is non-zero on three bins only; a point shows it exactly when its
    // triangle (2.2 % of its frequency wide on each side, at least one bin) reaches one of them.
    const std::size_t bin = 700;
    const auto tone = sine(bin * 48000.0 / kN, 0.5, 48000);
    const StereoSpectrum s = analyze(48000, tone, tone);
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        SCOPED_TRACE(k);
        const double t = spectrum_point_hz(k) / 5.859375;
        // Near bin 700 the half-width is about 15.4 bins. The minimum of one bin takes over below
        // about bin 45.5, where 2.2 % would be narrower than the bin spacing.
        const double m = std::max(0.022 * t, 1.0);
        // The comparison is strict because a triangle has no weight at its very edge. Only the
        // outer bins 699 and 701 need testing: at this width, a point that reaches 700 also
        // reaches one of them.
        const bool reaches = std::abs(t - (bin - 1.0)) < m || std::abs(t - (bin + 1.0)) < m;
        if (reaches) {
            EXPECT_GT(s.bins[k], -30.0f);
        } else {
            EXPECT_EQ(s.bins[k], -120.0f);
        }
    }
}

TEST(SpectrumAnalyzer, SilenceAndOppositeChannels) {
    const std::vector<float> zero(kN, 0.0f);
    const StereoSpectrum silent = analyze(48000, zero, zero);
    // Silence leaves no power to divide by, so the result must be a plain 0; a NaN would fail this
    // comparison.
    EXPECT_EQ(silent.correlation, 0.0f);
    for (float v : silent.bins) {
        EXPECT_EQ(v, -120.0f);
    }
    for (float v : silent.levels) {
        EXPECT_EQ(v, -120.0f);
    }
    for (const BandAccumulator& b : silent.bands) {
        EXPECT_EQ(b, BandAccumulator{});
    }

    auto x = sine(1000.0, 0.3, 48000);
    auto inverted = x;
    for (float& v : inverted) {
        v = -v;
    }
    EXPECT_NEAR(analyze(48000, x, inverted).correlation, -1.0f, 1e-6f);
}

TEST(SpectrumAnalyzer, StereoBandsEqualSeparateTransformsOfLeftAndRight) {
    // Independent check: FFTW transforms of the windowed left and right channels on their own.
    const std::uint32_t rate = 48000;
    std::vector<float> l(kN);
    std::vector<float> r(kN);
    std::uint32_t g = 7;
    const auto noise = [&g] {
        g = g * 1664525u + 1013904223u;
        return static_cast<float>(g >> 8) / 16777216.0f - 0.5f;
    };
    for (std::size_t i = 0; i < kN; ++i) {
        // The shared part makes the channels partly correlated, so the cross term is tested with a
        // value that is neither zero nor full.
        const float common = noise();
        l[i] = common + 0.5f * noise();
        r[i] = 0.7f * common - 0.3f * noise();
    }
    const StereoSpectrum s = analyze(rate, l, r);

    std::vector<double> window(kN);
    for (std::size_t i = 0; i < kN; ++i) {
        // Dividing by kN, not kN - 1, makes the window periodic over the transform.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kN);
    }
    const auto transform = [&](const std::vector<float>& x) {
        std::vector<double> in(kN);
        std::vector<std::complex<double>> out(kN / 2 + 1);
        for (std::size_t i = 0; i < kN; ++i) {
            in[i] = window[i] * x[i];
        }
        // FFTW_ESTIMATE plans without touching the arrays; a measuring plan would overwrite the
        // input filled in above.
        fftw_plan plan =
            fftw_plan_dft_r2c_1d(static_cast<int>(kN), in.data(),
                                 reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        return out;
    };
    const auto x = transform(l);
    const auto y = transform(r);

    std::array<double, 3 * kStereoBandCount> expected{};
    const double delta = static_cast<double>(rate) / kN;
    const double n2 = static_cast<double>(kN) * kN;
    // Bin 0 and bin kN / 2 are left out. For the others, a centred tone of amplitude A has
    // magnitude A * N / 4, so the factor 16 / N² turns its peak bin into A².
    for (std::size_t j = 1; j < kN / 2; ++j) {
        const double f = j * delta;
        if (f < 20.0 || f > 20000.0) {
            continue;
        }
        // There are 16 bands per decade: 1000 Hz gives 27.18 and so band 27. The small addend
        // keeps a frequency on a band edge from rounding down, and the cap puts 20 kHz itself into
        // band 47 instead of 48.
        const auto band = static_cast<std::size_t>(
            std::min(std::floor(48.0 * std::log10(f / 20.0) / 3.0 + 1e-9), 47.0));
        expected[3 * band] += 16.0 * std::norm(x[j]) / n2;
        expected[3 * band + 1] += 16.0 * std::norm(y[j]) / n2;
        expected[3 * band + 2] += 16.0 * (x[j] * std::conj(y[j])).real() / n2;
    }
    for (std::size_t b = 0; b < kStereoBandCount; ++b) {
        SCOPED_TRACE(b);
        // Band 0 runs from 20 to about 23.1 Hz and holds no bin, as bins 3 and 4 lie at 17.6 and
        // 23.4 Hz. The lower limit keeps its tolerance above zero.
        const double scale = std::max(expected[3 * b] + expected[3 * b + 1], 1e-12);
        EXPECT_NEAR(s.bands[b].left, expected[3 * b], 2e-4 * scale);
        EXPECT_NEAR(s.bands[b].right, expected[3 * b + 1], 2e-4 * scale);
        EXPECT_NEAR(s.bands[b].cross, expected[3 * b + 2], 2e-4 * scale);
    }
}

TEST(SpectrumAnalyzer, ATrackAnalysisCountsFramesPastTheEndAsSilence) {
    const auto x = sine(440.0, 0.25, 48000, 3000);
    std::vector<float> interleaved(6000);
    for (std::size_t i = 0; i < 3000; ++i) {
        interleaved[2 * i] = x[i];
        interleaved[2 * i + 1] = x[i] * 0.5f;
    }
    const auto track = Track::from_interleaved(48000, interleaved).value();
    SpectrumAnalyzer analyzer;

    std::vector<float> l(kN, 0.0f);
    std::vector<float> r(kN, 0.0f);
    // Starting at frame 1000 leaves 2000 real frames; the rest of the kN values stay zero, as the
    // track analysis must treat them.
    for (std::size_t i = 1000; i < 3000; ++i) {
        l[i - 1000] = x[i];
        r[i - 1000] = x[i] * 0.5f;
    }
    const StereoSpectrum from_track = analyzer.analyze_track(48000, *track, 1000);
    const StereoSpectrum padded = analyze(48000, l, r);
    EXPECT_EQ(from_track.bins, padded.bins);
    EXPECT_EQ(from_track.levels, padded.levels);
    EXPECT_EQ(from_track.correlation, padded.correlation);

    // Frame 5000 is past all 3000 frames, so the whole window is silence.
    const StereoSpectrum past = analyzer.analyze_track(48000, *track, 5000);
    EXPECT_EQ(past.bins, filled<kSpectrumPoints>(-120.0f));
    EXPECT_EQ(past.correlation, 0.0f);
}

}  // namespace
}  // namespace dizirev::engine
