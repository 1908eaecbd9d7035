// The Dov Uduzur accumulator: the live input cut into 100 ms frames (K-weighted energy, raw
// channel sums, peak, the stereo bands of the live analysis weighted by the frame's share, and
// optionally the samples themselves), of which the newest 60 (6 s) are kept. The live analysis
// state feeds it on every drain; the suggestions are made from its frames.
//
// Dov Uduzur itself works from those frames or from a loaded track's analysis: it condenses the
// measurement into loudness, peaks, correlation and 48 mid and side band powers, turns the bands
// into a tonal profile, lets a small fixed network (assist_weights.hpp, made by
// scripts/train-assist-model) propose tone and width moves, trusted only as far as the profile
// looks like music, and builds the three candidates "Balanced", "Warm" and "Punchy" from those
// moves and the loudness figures. "Match tone" and the three suggested factory presets live here
// as well.
//
// The accumulator belongs to the interface thread (it lives inside the AnalysisState); it
// allocates as frames complete and while capturing. Everything else is a pure computation on the
// values handed in: nothing is kept between calls, nothing fails (an unusable measurement gives
// no suggestion), and only `summarize` allocates.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dsp/loudness/k_weighting.hpp"
#include "dsp/params.hpp"
#include "engine/core/track.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {

// [SECTION] The accumulator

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

struct AssistSuggestion;
struct AssistClip;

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

    // Readiness 0..1: 0 after more than 11 consecutive quiet frames, else the held signal frames
    // over 28 (at most 1). Dov Uduzur may run on live input at 1.
    float progress() const;
    // The suggestion from the signal frames held; none while not ready or when the measurement
    // is unusable (see suggest_from_measurements).
    std::optional<AssistSuggestion> suggest() const;
    // The captured audio from the first to the last signal frame, shared, not copied; none while
    // not ready or when a frame in that span was not captured whole.
    std::optional<AssistClip> summarize() const;

  private:
    std::deque<AssistFrame> frames_;
    AssistFrame current_;
    dsp::KWeighting weighting_;
    std::uint32_t sample_rate_;
    std::uint32_t frame_length_;
    std::uint32_t quiet_frames_ = 0;
};

// [SECTION] Suggestions

// Signal frames needed before a suggestion; more quiet frames in a row than this reset readiness.
inline constexpr std::size_t kAssistSignalFramesNeeded = 28;
inline constexpr std::uint32_t kAssistQuietFramesAllowed = 11;

// The candidates, in the audition bank's slot order.
inline constexpr std::size_t kAssistCandidates = 3;
inline constexpr std::array<std::string_view, kAssistCandidates> kAssistCandidateLabels = {
    "Balanced", "Warm", "Punchy"};

struct MidSide {
    float mid = 0.0f;
    float side = 0.0f;
};
using MidSideBands = std::array<MidSide, kStereoBandCount>;

// The moves: tone gains in dB for Bass, Body, Presence and Air, then a width change in dB.
using AssistMoves = std::array<float, 5>;

struct AssistSuggestion {
    std::uint8_t tonal = 0;  // 1 when `moves` come from the network, else the moves are zeros
    AssistMoves moves{};
    std::uint32_t rate = 0;
    MidSideBands mid_side{};
    float loudness = 0.0f;     // integrated, LUFS
    float peak = 0.0f;         // dB
    float robust_peak = 0.0f;  // dB, never above `peak`
};

// The held live audio handed to the comparison worker: one shared, read-only buffer of exactly
// `chunk_frames` stereo frames per 100 ms frame.
struct AssistClip {
    std::vector<std::shared_ptr<const CapturedSamples>> chunks;
    std::uint64_t chunk_frames = 0;  // rate / 10
    std::uint64_t frames = 0;        // chunks × chunk_frames
    std::uint32_t rate = 0;
};

// The mix's band balance relative to its own middle, and how much side it carries.
struct TonalProfile {
    // Groups of three bands in dB, relative to the mean of groups 2..13.
    std::array<float, 16> levels{};
    std::uint64_t active = 0;  // groups holding more than 1.2e-4 of the total power
    float side_low = 0.0f;     // side-to-mid ratios in dB over bands 0..14, 15..31, 32..47
    float side_mid = 0.0f;
    float side_high = 0.0f;
    float side_all = 0.0f;
};

// The network's table: 24 hidden rows of 18 weights and a bias, 5 output rows of 24 weights and
// a bias, Q12 integers.
struct AssistWeights {
    std::array<std::array<std::int16_t, 19>, 24> hidden;
    std::array<std::array<std::int16_t, 25>, 5> output;
};
// The table the program uses (assist_weights.hpp).
const AssistWeights& assist_weights();

struct AssistModelOutput {
    AssistMoves y{};          // raw outputs
    float confidence = 0.0f;  // in (0, 1]
};

struct AssistTonalMoves {
    std::uint8_t tonal = 0;
    AssistMoves moves{};
};

// The suggestion from one measurement; none unless the rate is 8000..384000 Hz, a level band is
// above -75 dB, the loudness is -60..30 LUFS, the peak -65..36 dB, the correlation finite and the
// bands give a profile.
std::optional<AssistSuggestion> suggest_from_measurements(std::uint32_t rate,
                                                          const StereoSpectrum& spectrum,
                                                          float loudness, float peak,
                                                          float robust_peak);

// Mid and side power of each band (never negative).
MidSideBands mid_side_bands(const StereoSpectrum& spectrum);
// None for a negative, NaN or infinite power, or when the total power is below 1e-8.
std::optional<TonalProfile> tonal_profile(const MidSideBands& pairs);
// The network over the profile; none when the profile is too far from music to trust (confidence
// 0).
std::optional<AssistModelOutput> assist_model(const TonalProfile& profile,
                                              const AssistWeights& weights = assist_weights());
// The shaped, gated and scaled moves; `tonal` 0 with zero moves when the spectrum or the network
// gives nothing to go on.
AssistTonalMoves assist_tonal_moves(const StereoSpectrum& spectrum,
                                    const AssistWeights& weights = assist_weights());
// The defaults with the tone and width moves in and the limiter off.
dsp::Patch tonal_base_patch(const AssistMoves& moves);
// Candidate `kind` (0 "Balanced", 1 "Warm", 2 "Punchy"; a larger kind is taken as 2) for a mix
// that runs through an input trim of `input_trim` dB.
dsp::Patch assist_candidate_patch(const AssistSuggestion& suggestion, std::uint8_t kind,
                                  float input_trim);
// "Match tone": `base` with Bass, Body, Presence and Air moving my band balance about two thirds
// of the way toward the reference's; none unless both spectra hold a level band above -75 dB.
std::optional<dsp::Patch> match_reference_bands(const StereoSpectrum& mine,
                                                const StereoSpectrum& reference,
                                                const dsp::Patch& base);
// Three factory preset indices that suit the spectrum's balance.
std::array<std::uint8_t, 3> suggested_presets(const StereoSpectrum& spectrum);

}  // namespace dizirev::engine
