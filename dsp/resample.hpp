#pragma once

#include "dsp/pcm.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace dizirev::dsp {

struct ResampleError {
    enum class Kind : std::uint8_t {
        InvalidRate,          // the source or the target rate is 0
        UnsupportedChannels,  // a Multi buffer with 0 or more than 2 channels
        Failed,               // overflow, a resampler failure, or a short output
        Cancelled,            // the caller's cancel check answered true
    };

    Kind kind;
    std::string text;  // what went wrong (empty for InvalidRate)

    std::string message() const;
    friend bool operator==(const ResampleError&, const ResampleError&) = default;
};

// round(frames * target / source), rounding halves up, exact for every input; nullopt when the
// result does not fit in 64 bits (or source is 0).
std::optional<std::uint64_t> resampled_frames(std::uint64_t frames, std::uint32_t source,
                                              std::uint32_t target);

// Converts a whole buffer to target_rate in one pass with a linear-phase windowed-sinc
// resampler (passband to 0.95 of Nyquist). Output frame 0 lines up with input frame 0 and the
// result holds exactly round(frames * target / source) frames, interleaved, with the same
// channels. Equal rates give an unchanged copy. Runs on worker threads only: it allocates the
// result and the resampler's state. `cancelled`, when given, is asked before every chunk of
// input (16384 frames) so that a long track can be abandoned within milliseconds; a true answer
// ends the conversion with `Cancelled`.
std::expected<AudioBuffer, ResampleError> convert_sample_rate(
    const AudioBuffer& buffer, std::uint32_t target_rate,
    const std::function<bool()>& cancelled = {});

}  // namespace dizirev::dsp
