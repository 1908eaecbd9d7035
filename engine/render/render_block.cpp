#include "engine/render/render_block.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dsp/denormals.hpp"

namespace dizirev::engine {

RenderState::RenderState(std::uint32_t stream_rate, SharedTrack track, RenderSide side,
                         MeterHook meters)
    : receiver_(std::move(side.receiver)),
      transport_(std::move(side.transport)),
      chain_(stream_rate, side.initial.patch),
      meters_(meters),
      current_(side.initial),
      incoming_(side.initial),
      // A 4 ms fade; the floor keeps the step finite for a rate of 0.
      gain_step_(1.0f / std::max(static_cast<float>(stream_rate) * 0.004f, 1.0f)) {
    chain_.set_monitor(current_.level_match, current_.listen_mode);
    // Meter hook: the analysis rings learn the stream's rate (unclamped) here, before the stream
    // starts; the producer starts empty.
    if (track) {
        play_range_.emplace(std::move(track), stream_rate, current_.selection,
                            transport_->playhead());
    }
}

// Step 1: the newest settings, applied once per block.
void RenderState::apply_settings() noexcept {
    if (!receiver_.take(incoming_)) {
        return;
    }
    const std::optional<Passage>& was = current_.selection;
    const std::optional<Passage>& now = incoming_.selection;
    // A changed loudness with the same bounds counts as a new selection too: the interface chose
    // another passage that happens to cover the same frames.
    const bool new_selection = now.has_value() && (!was.has_value() || !(*was == *now));
    const bool selection_removed = !now.has_value() && was.has_value();

    current_ = incoming_;
    chain_.set_params(current_.patch);
    chain_.set_monitor(current_.level_match, current_.listen_mode);

    if (new_selection) {
        seek_pending_ = true;
        seek_target_ = now->start;
    } else if (selection_removed) {
        // Playback goes on from where it is and now runs to the end of the track.
        seek_pending_ = false;
        if (play_range_) {
            play_range_->clear_selection();
        }
    }
}

// A seek while paused and silent: jump, with a fresh chain.
void RenderState::seek_now() noexcept {
    if (play_range_ && play_range_->update(current_.selection, true, seek_target_)) {
        chain_.reset();
    }
    ended_ = false;
    seek_pending_ = false;
}

// A seek inside the frame loop: crossfaded while audible, a jump with a fresh chain while
// silent. It stays pending while an earlier crossfade still runs.
void RenderState::seek_in_frame() noexcept {
    if (play_range_) {
        const bool silent = output_gain_ == 0.0f;
        if (!play_range_->update(current_.selection, silent, seek_target_)) {
            return;
        }
        if (silent) {
            chain_.reset();
        }
    }
    ended_ = false;
    seek_pending_ = false;
}

// The block's one call into the chain, and the meter push that reads the chain right after it.
dsp::StereoFrame RenderState::process(dsp::StereoFrame x) noexcept {
    const dsp::StereoFrame y = chain_.process_monitored(x);
    meters_.push_frame(chain_);
    return y;
}

void render_block(RenderState& s, std::span<float> left, std::span<float> right) noexcept {
    const dsp::FlushDenormals flush_denormals;
    const std::size_t frames = std::min(left.size(), right.size());

    // 1. New settings.
    s.apply_settings();

    // 2. A seek request from the interface replaces a target from step 1.
    if (const std::optional<float> target = s.transport_->take_seek()) {
        s.seek_pending_ = true;
        s.seek_target_ = *target;
    }

    // 3. Meter reset request: the fresh snapshot goes out ahead of the block's own.
    if (s.meters_.take_meter_reset()) {
        s.chain_.reset_meters();
        s.meters_.push_snapshot(s.chain_.meter_snapshot());
    }

    // 4. One reading of the playing flag for the whole block.
    const bool playing = s.transport_->playing();

    if (playing) {
        // 5. Play pressed after the end: start again from the start of the play range.
        if (s.ended_ && !s.seek_pending_) {
            s.seek_pending_ = true;
            s.seek_target_ = 0.0f;
        }
    } else if (s.output_gain_ == 0.0f) {
        // 6. Paused and faded out: a pending seek jumps now; the block is silence, with no chain
        // processing, no analysis and no snapshot.
        if (s.seek_pending_) {
            s.seek_now();
        }
        std::fill_n(left.begin(), frames, 0.0f);
        std::fill_n(right.begin(), frames, 0.0f);
        if (s.play_range_) {
            s.transport_->set_playhead(playhead_fraction(*s.play_range_, s.ended_));
        }
        return;
    }

    // 7. Frame by frame.
    const bool repeat = s.current_.repeat || s.current_.selection.has_value();
    for (std::size_t i = 0; i < frames; ++i) {
        if (s.seek_pending_ && (playing || s.output_gain_ == 0.0f)) {
            s.seek_in_frame();
        }
        dsp::StereoFrame out{0.0f, 0.0f};
        if (!s.ended_ && (playing || s.output_gain_ != 0.0f)) {
            std::optional<dsp::StereoFrame> x = dsp::StereoFrame{left[i], right[i]};
            if (s.play_range_) {
                if (s.play_range_->count_down_meter_reset()) {
                    s.chain_.reset_meters();
                }
                x = s.play_range_->next_frame(repeat);
            }
            if (!x) {
                // The track has played out, tail included.
                s.transport_->set_playing(false);
                s.ended_ = true;
                s.output_gain_ = 0.0f;
            } else {
                const dsp::StereoFrame y = s.process(*x);
                const float g =
                    playing ? s.output_gain_ + s.gain_step_ : s.output_gain_ - s.gain_step_;
                s.output_gain_ = std::clamp(g, 0.0f, 1.0f);
                out = {y[0] * s.output_gain_, y[1] * s.output_gain_};
            }
        }
        left[i] = out[0];
        right[i] = out[1];
    }

    // 8. The block's snapshot, also for a block of no frames.
    s.meters_.push_snapshot(s.chain_.meter_snapshot());

    // 9. The playhead.
    if (s.play_range_) {
        s.transport_->set_playhead(playhead_fraction(*s.play_range_, s.ended_));
    }
}

}  // namespace dizirev::engine
