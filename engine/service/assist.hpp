// The Dov Uduzur accumulator: the live input cut into 100 ms frames (K-weighted energy, raw
// channel sums, peak, the stereo bands of the live analysis weighted by the frame's share, and
// optionally the samples themselves), of which the newest 60 (6 s) are kept. The live analysis
// state feeds it on every drain; the suggestions are made from its frames.
//
// Belongs to the interface thread (it lives inside the AnalysisState); it allocates as frames
// complete and while capturing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "dsp/loudness/k_weighting.hpp"
#include "engine/core/track.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kAssistFrames = 60;
// A completed frame whose K-weighted energy is at or below its length times this is quiet.
inline constexpr double kAssistQuietEnergy = 1.2e-6;

// The input samples of a frame, captured while the capture flag is on. Shared so that a reader
// can hold a completed frame's samples cheaply; the accumulator copies before appending to an
// array someone else still holds.
using CapturedSamples = std::vector<StereoFrame>;

struct AssistFrame {
    std::shared_ptr<CapturedSamples> samples = std::make_shared<CapturedSamples>();
    double energy = 0.0;  // Σ kL² + kR² of the K-weighted input
    double sum_ll = 0.0;
    double sum_rr = 0.0;
    double sum_lr = 0.0;
    StereoBands bands{};  // each drain's bands times its share of the frame
    std::uint32_t samples_counted = 0;
    float peak = 0.0f;  // largest |left| or |right|
};

class AssistAnalysis {
  public:
    explicit AssistAnalysis(std::uint32_t sample_rate);

    // Adds the input halves of `samples`; `bands` are the analysis's current input bands and
    // `capture` whether the samples themselves are kept.
    void push(std::span<const ScopeSample> samples, const StereoBands& bands, bool capture);

    // Completed frames, oldest first (at most 60).
    const std::deque<AssistFrame>& frames() const { return frames_; }
    const AssistFrame& current() const { return current_; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    // Consecutive quiet completed frames, saturating.
    std::uint32_t quiet_frames() const { return quiet_frames_; }
    // 100 ms of samples at the rate (at least 1).
    std::uint32_t frame_length() const { return frame_length_; }

  private:
    std::deque<AssistFrame> frames_;
    AssistFrame current_;
    dsp::KWeighting weighting_;
    std::uint32_t sample_rate_;
    std::uint32_t frame_length_;
    std::uint32_t quiet_frames_ = 0;
};

}  // namespace dizirev::engine
