#include "engine/infra/audio/callback_buffer.hpp"

namespace dizirev::engine {

void render_callback_block(CallbackState& state, std::span<float> left,
                           std::span<float> right) noexcept {
    // Live-input hook: a stream that captures reads its input into left and right here, before
    // the block is rendered over it.
    render_block(state.render(), left, right);
}

template <DeviceSample T>
void render_device_buffer(std::span<T> buffer, CallbackState& state,
                          [[maybe_unused]] std::uint32_t sample_rate) noexcept {
    // Stream-watch hook: an armed watch is ticked here with this callback's whole frames
    // (buffer.size() / max(channels, 1)) and `sample_rate`; the live-input reader learns the same
    // frame count as its frames per callback.
    write_device_buffer(
        buffer, state.channels(), state.block_frames(), state.left(), state.right(),
        [&state](std::span<float> l, std::span<float> r) { render_callback_block(state, l, r); });
}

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
