// The audio thread's feed of the analysis rings that the parameter store shares with the editor:
// per sample the frame of the chain the listener hears most of (the preview chain once the
// crossfade has passed half way, else the main chain), and at the end of each block that
// chain's meter snapshot. Only used while an editor holds the store's slot.
//
// Belongs to the plug-in engine, under the engine lock, on the audio thread; after construction
// it never allocates, locks or waits (a busy or full ring drops the record).
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/mixbus/chain.hpp"
#include "engine/service/scope.hpp"

namespace dizirev::plugin {

class AnalysisTap {
  public:
    // For an engine at `rate`; the meter period uses the rate clamped to 8000..384000.
    AnalysisTap(std::shared_ptr<engine::ScopeBuffers> rings, std::uint32_t rate)
        : batch_(std::move(rings), rate) {}

    // The chain the tap reads for a crossfade `position` (0 = main only, 1 = preview only).
    static const dsp::MixbusChain& heard(const dsp::MixbusChain& main,
                                         const dsp::MixbusChain& preview, float position) {
        return position >= 0.5f ? preview : main;
    }

    void feed(const dsp::MixbusChain& main, const dsp::MixbusChain& preview,
              float position) noexcept {
        batch_.push_frame(heard(main, preview, position));
    }
    void push_snapshot(const dsp::MixbusChain& main, const dsp::MixbusChain& preview,
                       float position) noexcept {
        batch_.push_snapshot(heard(main, preview, position).meter_snapshot());
    }

  private:
    engine::AnalysisBatch batch_;
};

}  // namespace dizirev::plugin
