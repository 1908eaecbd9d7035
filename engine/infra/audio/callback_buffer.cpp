/*
 * Renders the audio for one device callback in the device's own sample type. The callback's frame
 * count goes to the watch and the capture reader first; then write_device_buffer gets the state's
 * left and right buffers and a function that fills them through render_callback_block. All the
 * steps share one CallbackState.
 */
#include "engine/infra/audio/callback_buffer.hpp"

namespace dizirev::engine {

void render_callback_block(CallbackState& state, std::span<float> left,
                           std::span<float> right) noexcept {
    // A stream that captures reads its input into left and right, and the block is rendered
    // over it.
    if (auto& reader = state.reader()) {
        read_capture(*reader, left, right);
    }
    render_block(state.render(), left, right);
}

// Whole frames come from an integer division, so 1025 samples in 2 channels count as 512 frames. A
// channel count of 0 is divided as 1.
template <DeviceSample T>
void render_device_buffer(std::span<T> buffer, CallbackState& state,
                          std::uint32_t sample_rate) noexcept {
    // The watch and the live-input reader learn this callback's whole frames.
    const std::uint64_t frames = buffer.size() / std::max<std::uint64_t>(state.channels(), 1);
    if (auto& watch = state.watch(); watch && !watch->done()) {
        watch->tick(frames, sample_rate);
    }
    if (auto& reader = state.reader()) {
        // Set before write_device_buffer, whose render function passes this same reader to
        // read_capture.
        reader->output_chunk = frames;
    }
    write_device_buffer(
        buffer, state.channels(), state.block_frames(), state.left(), state.right(),
        [&state](std::span<float> l, std::span<float> r) { render_callback_block(state, l, r); });
}

// The template's body is visible only in this source file, so each sample type needs its
// instantiation here. Using a type without one would fail at link time.
template void render_device_buffer(std::span<std::int8_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::uint8_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::int16_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::uint16_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::int32_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::uint32_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::int64_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<std::uint64_t>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<float>, CallbackState&, std::uint32_t);
template void render_device_buffer(std::span<double>, CallbackState&, std::uint32_t);

}  // namespace dizirev::engine
