#pragma once

// Live input: a capture stream pushes what the input device delivers, as stereo f32 frames, into
// a ring of 65536 frames; on the output side read_capture fills each block from the ring before
// the render block runs over it. Two device clocks meet in the ring, so the reader keeps its fill
// between 2 and 4 times a target, counts every under- and overrun as a dropout, and hides the
// seams: a dry input holds the last frame and decays it (x 0.96 a frame) to silence, and every
// seam is crossfaded over 64 frames.
//
// Threads: the capture callback is the ring's only writer, the output callback its only reader,
// and the audio I/O worker watches the dropout counter and the failed flag. Neither callback
// allocates, locks or waits: each side takes its own busy byte and skips its work when it is
// taken.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/ring.hpp"
#include "engine/core/track.hpp"
#include "engine/infra/audio/alsa_device.hpp"
#include "engine/infra/audio/pcm_stream.hpp"

namespace dizirev::engine {

inline constexpr std::uint64_t kCaptureRingFrames = 65536;
inline constexpr std::uint64_t kCaptureFade = 64;

struct CaptureRing {
    SpscRing<StereoFrame> ring{kCaptureRingFrames};
    // Frames of the last capture callback; written by the capture side, read by the reader.
    std::atomic<std::uint64_t> capture_chunk{256};
    std::atomic<std::uint64_t> dropouts{0};
    std::atomic<std::uint8_t> failed{0};
};

std::shared_ptr<CaptureRing> new_capture_ring();

// The output side of the ring, touched only by the output callback thread.
struct CaptureReader {
    explicit CaptureReader(std::shared_ptr<CaptureRing> r) : ring(std::move(r)) {}
    std::shared_ptr<CaptureRing> ring;
    std::uint64_t output_chunk = 256;  // frames of the last output callback
    StereoFrame last{0.0f, 0.0f};
    std::uint64_t fade = 0;
    bool primed = false;
};

// Fills left and right (of equal length) with live input. Never allocates, locks or waits.
void read_capture(CaptureReader& reader, std::span<float> left, std::span<float> right) noexcept;

// The capture callback for a device sample type (i16, i32, u16 or f32): converts the interleaved
// samples of `channels` channels into stereo frames and pushes them, 256 frames at a time; a
// chunk that does not fit whole counts one dropout.
template <class T>
void capture_samples(CaptureRing& ring, std::span<const T> samples,
                     std::uint64_t channels) noexcept;

// [SECTION] Capture stream

// The input range to open at `rate`: usable formats only, stereo before more channels before
// mono, float first within a group, then fewer channels. Fails with UnsupportedSampleRate.
std::expected<ConfigRange, EngineError> choose_capture_range(const std::vector<ConfigRange>& ranges,
                                                             std::uint32_t rate);

// 512 frames clamped into the range's buffer sizes; none (the device's default) without them.
std::optional<std::uint32_t> capture_buffer_frames(const std::optional<BufferSizeRange>& range);

// The running capture stream; releasing it stops the capture callbacks.
using CaptureStream = std::unique_ptr<PcmStream>;

// Opens the input device (the default without a name) at the output stream's rate and starts it
// writing into the ring. Fails with NoInputDevice ("No suitable input device"), including when
// the stream does not start, or UnsupportedSampleRate.
std::expected<CaptureStream, EngineError> start_capture(std::shared_ptr<CaptureRing> ring,
                                                        const std::optional<std::string>& name,
                                                        std::uint32_t sample_rate);

}  // namespace dizirev::engine
