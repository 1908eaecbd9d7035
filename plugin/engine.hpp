// The audio state of one instance, used under the engine lock only: the main chain that plays
// the store's program, the preview chain crossfaded in for the editor's audition, and the
// write-back of automation into the store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "engine/core/audition.hpp"
#include "plugin/analysis_tap.hpp"
#include "plugin/param_store.hpp"

namespace dizirev::plugin {

// The preview chain's first frames are held back until its delay line has filled.
inline constexpr std::uint64_t kPreviewHold = dsp::MixbusChain::kLatency;

class PluginEngine {
  public:
    // A fresh engine for `rate` with scratch buffers of `max_block` samples.
    static std::unique_ptr<PluginEngine> rebuild(std::shared_ptr<ParamStore> store,
                                                 std::uint32_t rate, std::size_t max_block);
    PluginEngine(std::shared_ptr<ParamStore> store, std::uint32_t rate);

    // Start of a block: adopt a newer program and preview, monitor settings, meter resets.
    void prepare_block(bool offline) noexcept;
    // Before each sample: hands a changed program to the main chain.
    void tick() noexcept;
    // One automated value (host id, plain value) into the engine's program.
    void apply_automation(std::uint32_t id, float plain) noexcept;
    // One frame through the main chain and, while previewing, the preview crossfade.
    dsp::StereoFrame render(dsp::StereoFrame in) noexcept;
    // After each rendered sample: the heard chain's frame into the analysis rings while an
    // editor is open and the block is not part of a lasting silence.
    void feed_analysis_tap() noexcept {
        if (metering_ && feeding_)
            tap_.feed(*main_, *preview_, position_);
    }
    // Around each rendered block: whether its input is exact silence, then whether its input and
    // output both were. A host whose transport stands goes on calling process with silence; once
    // that has lasted long enough for the editor's spectrum to fall to its floor, the frames stop
    // reaching the analysis (its frame count, which turns the editor's reels, stands still) until
    // a sound comes in. The meter snapshot still goes out with every block, so the meters settle.
    void begin_feed(bool silent_input) noexcept {
        feeding_ = !silent_input || quiet_frames_ < quiet_limit_;
    }
    void end_feed(bool silent_block, std::uint64_t frames) noexcept {
        quiet_frames_ = silent_block ? std::min(quiet_frames_ + frames, quiet_limit_) : 0;
    }
    // render() for each frame in place, for a stretch without automation points: the main chain
    // takes the frames through its block entry (the preview crossfade, and an open editor's
    // metering, still go frame by frame).
    void render_block(std::span<dsp::StereoFrame> frames) noexcept;
    // End of a block: one attempt to write automation back into the store, and the meter
    // snapshot for an open editor.
    void finish_block() noexcept;
    // Activation: the store's program applied and all running state cleared.
    void reset() noexcept;

    std::vector<float>& scratch_left() { return scratch_left_; }
    std::vector<float>& scratch_right() { return scratch_right_; }
    const engine::Program& program() const { return program_; }
    float crossfade_position() const { return position_; }
    bool engaged() const { return engaged_; }
    const dsp::MixbusChain& main_chain() const { return *main_; }
    HostEcho& host_echo() noexcept { return store_->host_echo(); }
    // Whether the engine plays the store's latest program (no write is waiting to be adopted).
    bool current() const noexcept { return store_->sequence() == store_sequence_; }

  private:
    // One attempt to take a program the store holds newer than the engine's.
    void adopt_store_program() noexcept;

    std::vector<float> scratch_left_;
    std::vector<float> scratch_right_;
    std::uint64_t store_sequence_ = 0;
    std::shared_ptr<ParamStore> store_;
    AnalysisTap tap_;
    std::optional<dsp::Patch> preview_patch_;
    std::unique_ptr<dsp::MixbusChain> preview_;
    std::uint64_t preview_sequence_ = 0;
    std::uint64_t hold_ = 0;
    float position_ = 0.0f;
    float step_ = 0.0f;
    bool engaged_ = false;
    std::unique_ptr<dsp::MixbusChain> main_;
    engine::Program program_;
    bool metering_ = false;
    bool feeding_ = true;
    std::uint64_t quiet_frames_ = 0;  // frames of silence in and out, up to the limit
    std::uint64_t quiet_limit_ = 0;   // two seconds of frames
    bool offline_ = false;
    bool dirty_ = false;
    bool write_back_ = false;
};

}  // namespace dizirev::plugin
