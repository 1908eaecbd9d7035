#pragma once

// The realtime heart of playback: render_block fills one block of output on the audio device's
// callback thread from the loaded track (or the live input already in the block), the newest
// settings from the mailbox and the shared transport.
//
// Per block it takes the newest settings and applies them to the chain once, carries out seeks
// (crossfaded over 10 ms while audible, at once with a fresh chain while paused and silent), fades
// the output in and out over 4 ms on play and pause, loops a selection (and the whole track when
// repeat is on), plays the chain's 384-frame tail after the end and then clears the playing
// flag, hands meter data to the analysis rings and publishes the playhead.
//
// One RenderState per stream: the output worker builds it, then only the render thread uses it.
// render_block never allocates, frees, locks, waits, logs or fails; the state it holds (track,
// mailbox, transport, rings) outlives every block because the state itself owns a reference.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "dsp/mixbus/chain.hpp"
#include "engine/core/track.hpp"
#include "engine/render/mailbox.hpp"

namespace dizirev::engine {

// [SECTION] Meter hook
//
// The one place where the block hands its meters on. It stands where the analysis rings' producer
// (AnalysisBatch over the shared ScopeBuffers) will stand: the three calls below keep its names
// and are the only meter traffic of the block. Until the rings are part of the engine the hook
// passes nothing on and never asks for a meter reset.
class MeterHook {
  public:
    // Exchanges the rings' meter-reset request with 0; true when it was set.
    bool take_meter_reset() noexcept { return false; }
    // Once for every frame the chain processed.
    void push_frame(const dsp::MixbusChain& /*chain*/) noexcept {}
    // At the end of every rendered block, and at once after a meter reset.
    void push_snapshot(const dsp::MeterSnapshot& /*snapshot*/) noexcept {}
};

// [SECTION] Render state

class RenderState {
  public:
    // For a stream at `stream_rate`: the chain at that rate with the initial settings (a new
    // chain takes its monitor targets at once), a play range over `track` starting at the
    // transport's playhead (none for live input, when `track` is null), the output faded out.
    RenderState(std::uint32_t stream_rate, SharedTrack track, RenderSide side, MeterHook meters);
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    [[nodiscard]] const RenderSettings& current() const noexcept { return current_; }
    [[nodiscard]] const dsp::MixbusChain& chain() const noexcept { return chain_; }
    [[nodiscard]] const std::optional<PlayRange>& play_range() const noexcept {
        return play_range_;
    }
    [[nodiscard]] const TransportState& transport() const noexcept { return *transport_; }
    [[nodiscard]] const SettingsReceiver& receiver() const noexcept { return receiver_; }
    [[nodiscard]] float output_gain() const noexcept { return output_gain_; }
    [[nodiscard]] float gain_step() const noexcept { return gain_step_; }
    [[nodiscard]] bool ended() const noexcept { return ended_; }
    [[nodiscard]] bool seek_pending() const noexcept { return seek_pending_; }

  private:
    friend void render_block(RenderState& state, std::span<float> left,
                             std::span<float> right) noexcept;

    void apply_settings() noexcept;
    void seek_now() noexcept;
    void seek_in_frame() noexcept;
    dsp::StereoFrame process(dsp::StereoFrame x) noexcept;

    std::optional<PlayRange> play_range_;
    bool seek_pending_ = false;
    float seek_target_ = 0.0f;
    SettingsReceiver receiver_;
    std::shared_ptr<TransportState> transport_;
    dsp::MixbusChain chain_;
    MeterHook meters_;
    RenderSettings current_;
    RenderSettings incoming_;  // where a new record is copied before it is compared and applied
    float output_gain_ = 0.0f;
    float gain_step_;
    bool ended_ = false;
};

// Replaces the first min(left.size(), right.size()) frames of both arrays with output. Live
// input, when the state has no play range, is read from the arrays first.
void render_block(RenderState& state, std::span<float> left, std::span<float> right) noexcept;

}  // namespace dizirev::engine
