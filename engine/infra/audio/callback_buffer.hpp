#pragma once

// The device output callback adaptor: render_device_buffer takes the device's interleaved buffer
// in the device's own sample type, cuts it into blocks of the stream's buffer size, has each block
// rendered into two planar f32 buffers (left, right) and writes the result back in the device's
// type. A mono device gets (L + R)·0.5, a device of more channels gets L, R and silence on every
// further channel; a trailing partial frame is silence. Every sample is prepared (NaN and
// infinities become 0, clamped to -1..1) and converted as sample_format.hpp says.
//
// Runs on the audio device layer's callback thread, possibly at realtime priority: it never
// allocates, frees, locks or waits. The block buffers are allocated with the callback state,
// before the stream starts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/infra/audio/capture.hpp"
#include "engine/infra/audio/sample_format.hpp"
#include "engine/infra/audio/stream_watch.hpp"
#include "engine/render/render_block.hpp"

namespace dizirev::engine {

// [SECTION] Block walk

// The adaptor's walk over one device buffer, for any block renderer: `render(left, right)` fills
// both spans (of equal length, at least one frame) with the next block. Chunks hold
// min(block_frames, left.size(), right.size()) frames; with none, the whole buffer is silence.
template <DeviceSample T, class RenderBlock>
void write_device_buffer(std::span<T> buffer, std::uint64_t channels, std::uint64_t block_frames,
                         std::span<float> left, std::span<float> right,
                         RenderBlock&& render) noexcept {
    const std::uint64_t e = std::max<std::uint64_t>(channels, 1);  // samples per frame
    const std::uint64_t b = std::min<std::uint64_t>({block_frames, left.size(), right.size()});
    if (b == 0) {
        std::fill(buffer.begin(), buffer.end(), silence_sample<T>());
        return;
    }
    const std::uint64_t chunk = b * e;
    for (std::uint64_t at = 0; at < buffer.size(); at += chunk) {
        const std::uint64_t s = std::min<std::uint64_t>(chunk, buffer.size() - at);
        const std::uint64_t f = s / e;  // whole frames in this chunk
        if (f >= 1) {
            render(left.first(f), right.first(f));
        }
        T* out = buffer.data() + at;
        for (std::uint64_t i = 0; i < f; ++i, out += e) {
            const float l = left[i];
            const float r = right[i];
            if (channels < 2) {
                out[0] = device_sample<T>((l + r) * 0.5f);
                continue;
            }
            out[0] = device_sample<T>(l);
            out[1] = device_sample<T>(r);
            std::fill(out + 2, out + e, silence_sample<T>());
        }
        // A trailing partial frame, when the buffer does not end on a frame boundary.
        std::fill(out, buffer.data() + at + s, silence_sample<T>());
    }
}

// [SECTION] Callback state

// What the stream's callback reads, built by the output worker before the stream starts and
// handed to the stream; only the callback thread touches it while the stream runs. Beside the
// render state it holds the stream watch, when the stream's clock is judged, and the live-input
// reader, when the stream plays captured audio.
class CallbackState {
  public:
    // Block buffers of `block_frames` frames each, zeroed.
    CallbackState(std::unique_ptr<RenderState> render, std::uint64_t channels,
                  std::uint64_t block_frames, std::optional<StreamWatch> watch = std::nullopt,
                  std::optional<CaptureReader> reader = std::nullopt)
        : render_(std::move(render)),
          left_(block_frames, 0.0f),
          right_(block_frames, 0.0f),
          channels_(channels),
          block_frames_(block_frames),
          watch_(std::move(watch)),
          reader_(std::move(reader)) {}

    [[nodiscard]] RenderState& render() noexcept { return *render_; }
    [[nodiscard]] std::uint64_t channels() const noexcept { return channels_; }
    [[nodiscard]] std::uint64_t block_frames() const noexcept { return block_frames_; }
    [[nodiscard]] std::span<float> left() noexcept { return left_; }
    [[nodiscard]] std::span<float> right() noexcept { return right_; }
    [[nodiscard]] std::optional<StreamWatch>& watch() noexcept { return watch_; }
    [[nodiscard]] std::optional<CaptureReader>& reader() noexcept { return reader_; }

  private:
    std::unique_ptr<RenderState> render_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::uint64_t channels_;
    std::uint64_t block_frames_;
    std::optional<StreamWatch> watch_;
    std::optional<CaptureReader> reader_;
};

// [SECTION] Device callback

// One block: live input into the buffers when the stream captures, then the render block.
void render_callback_block(CallbackState& state, std::span<float> left,
                           std::span<float> right) noexcept;

// The data callback for a device of sample type T; always fills the whole buffer. One adaptor
// per type, instantiated for the ten device types.
template <DeviceSample T>
void render_device_buffer(std::span<T> buffer, CallbackState& state,
                          std::uint32_t sample_rate) noexcept;

}  // namespace dizirev::engine
