// The program's spectrum analyser: 8192 stereo frames through a periodic Hann window and one
// complex transform that carries the left channel in the real part and the right channel in the
// imaginary part, measured as 241 log-spaced points from 20 Hz to 20 kHz, four broad band levels,
// 48 stereo band accumulators and the correlation of the frames.
//
// An analyser owns its prepared transform and work buffers; every analysis overwrites them, so
// one analyser belongs to one thread at a time (the interface thread owns the one in the live
// analysis state; track and comparison analyses build their own). Analyses allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/fft.hpp"
#include "dsp/numeric.hpp"
#include "engine/core/track.hpp"
#include "engine/service/field.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kAnalysisFrames = 8192;
inline constexpr std::size_t kSpectrumPoints = 241;
inline constexpr std::size_t kLevelBandCount = 4;

// One entry of the scope ring and of the scope buffer: the chain's dry input frame (delayed by
// the chain's latency) and the output frame the chain delivered for it.
struct ScopeSample {
    float input_left = 0.0f;
    float input_right = 0.0f;
    float output_left = 0.0f;
    float output_right = 0.0f;

    friend bool operator==(const ScopeSample&, const ScopeSample&) = default;
};

template <std::size_t N>
constexpr std::array<float, N> filled(float value) {
    std::array<float, N> a{};
    a.fill(value);
    return a;
}

struct StereoSpectrum {
    StereoBands bands{};
    // dB over 25-155 Hz, 155-950 Hz, 950-5300 Hz and 5300-18000 Hz.
    std::array<float, kLevelBandCount> levels = filled<kLevelBandCount>(dsp::kSilenceDb);
    // dB at 20·1000^(k/240) Hz: 80 points per decade from 20 Hz to 20 kHz.
    std::array<float, kSpectrumPoints> bins = filled<kSpectrumPoints>(dsp::kSilenceDb);
    // Σ left·right / sqrt(Σ left² · Σ right²) over the frames, not clamped.
    float correlation = 0.0f;
};

// Frequency of spectrum point k: 20·1000^(k/240) Hz in single precision.
float spectrum_point_hz(std::size_t k);

class SpectrumAnalyzer {
  public:
    SpectrumAnalyzer();

    // The input halves, respectively the output halves, of the 8192 scope entries (oldest first).
    StereoSpectrum analyze_scope_input(std::uint32_t rate,
                                       std::span<const ScopeSample, kAnalysisFrames> scope);
    StereoSpectrum analyze_scope_output(std::uint32_t rate,
                                        std::span<const ScopeSample, kAnalysisFrames> scope);
    // Frames start..start+8191 of the track; frames at or past its end count as silence.
    StereoSpectrum analyze_track(std::uint32_t rate, const Track& track, std::uint64_t start);
    // 8192 frames laid out by the caller (the comparison report's windows, oldest first).
    StereoSpectrum analyze_window(std::uint32_t rate,
                                  std::span<const StereoFrame, kAnalysisFrames> frames);

    // edge[k] = 20·1000^((k+1)/48) Hz: the upper edge of stereo band k (band 0 starts at 20 Hz).
    const std::array<float, kStereoBandCount>& band_edges() const { return edges_; }

  private:
    // Windows frames 0..frames-1 (`frame(i)` gives left and right) into the work buffers,
    // silence after them, then transforms and measures.
    template <class FrameAt>
    StereoSpectrum analyze_frames(std::uint32_t rate, std::size_t frames, FrameAt frame);

    dsp::PreparedFft fft_;
    std::vector<float> window_;
    std::vector<float> re_;
    std::vector<float> im_;
    std::vector<float> power_;  // P(j) for j = 0..4096
    std::array<float, kStereoBandCount> edges_{};
    std::array<float, kSpectrumPoints> point_hz_{};
};

}  // namespace dizirev::engine
