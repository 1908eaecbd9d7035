// Offline renders of a whole track through a fresh mix-bus chain, and the search for the limiter
// gain that brings the output to a loudness target. Both compensate the chain's latency: the
// output is aligned with the input and exactly as long.
#pragma once

#include <expected>
#include <memory>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "engine/core/error.hpp"
#include "engine/core/job_control.hpp"
#include "engine/core/track.hpp"

namespace dizirev::engine {

struct RenderedTrack {
    std::shared_ptr<const Track> track;  // same rate and frame count as the input
    dsp::MeterSnapshot meters;           // after the meters' look-ahead was flushed
};

// Momentary and short-term loudness in LUFS, each floored at -120.
struct LoudnessPoint {
    float momentary = -120.0f;
    float short_term = -120.0f;
};

struct LevelMatch {
    dsp::MeterSnapshot meters;                    // of the chosen render
    std::vector<LoudnessPoint> loudness_profile;  // one point per profile step of that render
    float target = 0.0f;                          // the requested integrated loudness, LUFS
    dsp::Patch patch;                             // "Gain" adjusted, "Limiter enabled" on
};

// Progress and cancel are looked at every this many frames.
inline constexpr std::uint64_t kRenderProgressFrames = 4096;

std::expected<RenderedTrack, EngineError> render_track(const Track& track, const dsp::Patch& patch);

// As render_track, reporting progress 0..0.88 (the writer of the result reports the rest) and
// stopping with `Cancelled` when the job is cancelled.
std::expected<RenderedTrack, EngineError> render_track_with_progress(const Track& track,
                                                                     const dsp::Patch& patch,
                                                                     JobControl& control,
                                                                     NotifyClock& notify_clock);

// Renders up to four times, moving the limiter's "Gain" by the loudness error, until the
// integrated loudness is within 0.12 LU of `target` (or stops improving). Progress runs 0..1.
std::expected<LevelMatch, EngineError> match_output_level(const Track& track, dsp::Patch patch,
                                                          JobControl& control,
                                                          NotifyClock& notify_clock, float target);

// Input frame indices at which the level match takes its loudness profile: the first after
// 100 ms of output, then every whole number of 100 ms blocks (at most about 768 points).
struct ProfileGeometry {
    std::uint64_t first = 0;
    std::uint64_t step = 1;
};
ProfileGeometry loudness_profile_geometry(std::uint64_t frames, std::uint32_t sample_rate);

}  // namespace dizirev::engine
