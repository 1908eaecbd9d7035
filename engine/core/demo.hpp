#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/track.hpp"

namespace dizirev::engine {

// The built-in demo clip: eight bars of 4/4 at 104 beats per minute, synthesised on demand so
// that the program carries no audio file. The result is the same on every run.
inline constexpr std::uint32_t kDemoRate = 48000;
inline constexpr std::uint32_t kDemoFrames = 886154;  // 128 sixteenths at 104 BPM

// Start frame of an event `position` sixteenths after the start of the clip.
std::uint64_t demo_event_frame(float position);

// The normalised interleaved stereo samples of the clip (2 * kDemoFrames values, peak 0.78).
std::vector<float> synthesize_demo_samples();

// The clip as a track at 48000 Hz. It cannot fail; a refused clip is a programming error that
// stops the program.
SharedTrack synthesize_demo_clip();

}  // namespace dizirev::engine
