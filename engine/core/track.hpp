#pragma once

#include "dsp/mixbus/chain.hpp"
#include "dsp/pcm.hpp"
#include "engine/core/error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dizirev::engine {

inline constexpr std::uint64_t kMaxTrackSamples = 144'000'000;
inline constexpr std::uint64_t kMaxTrackFrames = kMaxTrackSamples / 2;
inline constexpr std::uint32_t kMinTrackRate = 8000;
inline constexpr std::uint32_t kMaxTrackRate = 384000;
// Frames played past the end of a range so that the chain's delayed output drains; the same
// count is subtracted from the cursor for the playhead.
inline constexpr std::uint64_t kChainLatencyFrames = dsp::MixbusChain::kLatency;

class Track;
using SharedTrack = std::shared_ptr<const Track>;
using StereoFrame = std::array<float, 2>;

// A piece of audio as the engine plays it: interleaved stereo f32 with a rate, built once and
// never changed, shared between the interface, the workers and the render thread.
// Every track holds 1..72,000,000 frames at 8000..384000 Hz, all samples finite.
class Track {
  public:
    // Takes the interleaved stereo samples over (they are released on error).
    static std::expected<SharedTrack, EngineError> from_interleaved(std::uint32_t rate,
                                                                    std::vector<float> samples);

    // Mono is doubled onto both sides and planar stereo interleaved; multichannel buffers are
    // refused.
    static std::expected<SharedTrack, EngineError> from_audio_buffer(dsp::AudioBuffer buffer);

    // The track at another rate; the same track when the rate already matches. Runs on a worker:
    // it converts the whole track at once, asking `cancelled` (when given) between chunks and
    // ending with `Cancelled` once it answers true.
    static std::expected<SharedTrack, EngineError> resample_to(
        const SharedTrack& track, std::uint32_t rate, const std::function<bool()>& cancelled = {});

    std::uint32_t sample_rate() const noexcept { return buffer_.sample_rate; }
    std::uint64_t frames() const noexcept { return buffer_.samples.size() / 2; }
    std::span<const float> samples() const noexcept { return buffer_.samples; }
    const dsp::AudioBuffer& buffer() const noexcept { return buffer_; }

    // Frame i; silence past the end.
    StereoFrame frame(std::uint64_t i) const noexcept {
        if (i >= frames()) {
            return {0.0f, 0.0f};
        }
        return {buffer_.samples[2 * i], buffer_.samples[2 * i + 1]};
    }

  private:
    struct Key {};

  public:
    Track(Key, dsp::AudioBuffer buffer) : buffer_(std::move(buffer)) {}
    // The samples' memory is kept for the next track a worker builds (see
    // dsp::release_samples): a project reopened or a file opened again is written into memory
    // that is already mapped.
    ~Track() { dsp::release_samples(std::move(buffer_.samples)); }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

  private:
    dsp::AudioBuffer buffer_;
};

// Frame index of a fraction f of a track of `frames` frames: round(f * frames) in f32, halves away
// from zero, saturated into u64 (negative and NaN give 0).
std::uint64_t frame_index(float fraction, std::uint64_t frames) noexcept;

// A part of a track as fractions of its length, with its loudness in LUFS.
struct Passage {
    float start = 0.0f;
    float end = 0.0f;
    float loudness = 0.0f;

    // Whether an excerpt can be cut from it: inside the track, a finite loudness and at least
    // 0.4 s long.
    bool usable_for(std::uint64_t frames, std::uint32_t rate) const noexcept;

    friend bool operator==(const Passage&, const Passage&) = default;
};

// The render thread's cursor over a track: the frames of a range (the selection or the whole
// track), with 4 ms fades at the edges of every pass, 10 ms crossfaded seeks, repeat, and a
// tail of silence after the end while the chain drains. Only the render thread touches it once
// playback runs; nothing in it allocates or locks.
class PlayRange {
  public:
    PlayRange(SharedTrack track, std::uint32_t render_rate, std::optional<Passage> selection,
              float position);

    // Carries out a seek or a new selection. An immediate one jumps (the pass fades in); otherwise
    // the old and new positions are crossfaded. A crossfaded update while one is running is
    // refused (false) and changes nothing.
    bool update(std::optional<Passage> selection, bool immediate, float target) noexcept;

    // The selection is gone: the range becomes the whole track and the cursor stays where it is.
    void clear_selection() noexcept {
        current_.range_start = 0;
        current_.range_end = track_->frames();
    }

    // The next frame to render; none once the tail after the range end has played out.
    std::optional<StereoFrame> next_frame(bool repeat) noexcept;

    // Counts down a pending meter reset by one frame; true on the frame it runs out.
    bool count_down_meter_reset() noexcept;

    const SharedTrack& track() const noexcept { return track_; }
    bool crossfading() const noexcept { return crossfading_; }
    std::uint64_t cursor() const noexcept { return current_.cursor; }
    std::uint64_t pass_start() const noexcept { return current_.pass_start; }
    std::uint64_t range_start() const noexcept { return current_.range_start; }
    std::uint64_t range_end() const noexcept { return current_.range_end; }
    float edge_gain() const noexcept { return current_.edge_gain; }
    std::uint64_t crossfade_length() const noexcept { return crossfade_length_; }
    std::uint64_t meter_reset_countdown() const noexcept { return meter_reset_countdown_; }
    std::uint64_t tail() const noexcept { return tail_; }
    float edge_step() const noexcept { return edge_step_; }

  private:
    struct Stream {
        std::uint64_t cursor = 0;
        std::uint64_t pass_start = 0;
        std::uint64_t range_start = 0;
        std::uint64_t range_end = 0;
        float edge_gain = 0.0f;
    };

    void place(const std::optional<Passage>& selection, float target) noexcept;
    // Reads frame b of a stream with its edge fades (silence at or past its range end).
    StereoFrame read(Stream& stream, std::uint64_t b) const noexcept;

    bool crossfading_ = false;
    Stream previous_;
    std::uint64_t crossfade_counter_ = 0;
    SharedTrack track_;
    Stream current_;
    std::uint64_t crossfade_length_;
    std::uint64_t meter_reset_countdown_ = 0;
    std::uint64_t tail_ = 0;
    float edge_step_;
};

// The position 0..1 the interface shows. The output lags the cursor by the chain's latency, and
// the playhead never shows a point before the current pass began.
float playhead_fraction(const PlayRange& range, bool ended) noexcept;

}  // namespace dizirev::engine
