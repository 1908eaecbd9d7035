#pragma once

// A stream without a device for the render block's tests: a session, its render state and the
// two block buffers, driven block by block the way a device callback drives it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/core/track.hpp"
#include "engine/render/mailbox.hpp"
#include "engine/render/render_block.hpp"

namespace dizirev::engine::test_render {

inline constexpr std::uint32_t kRate = 48000;

// A 440 Hz sine at a quarter of full scale on both sides.
inline SharedTrack sine_track(std::uint64_t frames) {
    std::vector<float> samples(2 * frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float s = 0.25f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f *
                                         static_cast<float>(i) / static_cast<float>(kRate));
        samples[2 * i] = s;
        samples[2 * i + 1] = s;
    }
    return *Track::from_interleaved(kRate, std::move(samples));
}

class Player {
  public:
    Player(SharedTrack track, const RenderSettings& settings = {}, float position = 0.0f)
        : Player(new_playback_session(settings, position), std::move(track)) {}

    // Renders n frames; the output is left in left() and right(). Live input, for a player
    // without a track, is whatever the buffers hold (see input()).
    void render(std::size_t n) {
        left_.resize(n);
        right_.resize(n);
        render_block(*state_, left_, right_);
    }
    // Renders n frames one block at a time, each block one frame long.
    void render_frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            render(1);
        }
    }

    std::vector<float>& left() { return left_; }
    std::vector<float>& right() { return right_; }
    RenderState& state() { return *state_; }
    SettingsSender& sender() { return sender_; }
    TransportState& transport() { return *sender_.transport(); }
    const PlayRange& range() { return *state_->play_range(); }

  private:
    Player(SessionEnds ends, SharedTrack track)
        : sender_(std::move(ends.sender)),
          state_(std::make_unique<RenderState>(kRate, std::move(track), std::move(ends.render),
                                               MeterHook{})) {}

    SettingsSender sender_;
    std::unique_ptr<RenderState> state_;
    std::vector<float> left_;
    std::vector<float> right_;
};

}  // namespace dizirev::engine::test_render
