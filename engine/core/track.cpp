/*
 * Turns audio buffers into checked, immutable stereo tracks and steps a playback cursor over them
 * one frame at a time. Newly built tracks pass through from_interleaved, which checks size, rate
 * and sample values; from_audio_buffer first brings other layouts into interleaved stereo, and
 * resample_to sends its converted audio back through that path. PlayRange holds two streams: the
 * current one, and the one a crossfaded seek is leaving. An update repositions the current stream,
 * next_frame then advances and mixes both, and playhead_fraction turns the cursor into the
 * position shown.
 */
#include "engine/core/track.hpp"

#include "dsp/resample.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace dizirev::engine {

namespace {

// Whether no sample is a NaN or an infinity, in stretches without an early exit, which the
// compiler turns into vector code: a whole track is checked at the speed of reading it.
bool all_finite(std::span<const float> samples) {
    constexpr std::size_t kStretch = 4096;
    // In IEEE 754 single precision, these eight exponent bits are all ones for infinities and NaNs
    // and for no finite value, so one integer test catches both.
    constexpr std::uint32_t kExponent = 0x7f800000u;
    for (std::size_t at = 0; at < samples.size(); at += kStretch) {
        const std::size_t n = std::min(kStretch, samples.size() - at);
        const float* s = samples.data() + at;
        std::uint32_t exponent_all_ones = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(s[i]);
            exponent_all_ones |= (bits & kExponent) == kExponent ? 1u : 0u;
        }
        if (exponent_all_ones != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<SharedTrack, EngineError> Track::from_interleaved(std::uint32_t rate,
                                                                std::vector<float> samples) {
    // Size is tested first, so an oversized buffer reports AudioTooLarge even if its rate is also
    // bad; the full scan of the samples comes after the cheap checks.
    if (samples.size() > kMaxTrackSamples) {
        return std::unexpected(EngineError::AudioTooLarge);
    }
    if (rate < kMinTrackRate || rate > kMaxTrackRate || samples.empty() ||
        samples.size() % 2 != 0) {
        return std::unexpected(EngineError::InvalidAudio);
    }
    if (!all_finite(samples)) {
        return std::unexpected(EngineError::InvalidAudio);
    }
    dsp::AudioBuffer buffer{rate, dsp::Channels::Stereo, std::move(samples),
                            dsp::SampleLayout::Interleaved};
    return std::make_shared<const Track>(Key{}, std::move(buffer));
}

std::expected<SharedTrack, EngineError> Track::from_audio_buffer(dsp::AudioBuffer buffer) {
    const std::uint64_t channels = buffer.channels.count();
    if (channels == 0) {
        return std::unexpected(EngineError::InvalidAudio);
    }
    // The division drops an incomplete last frame: 7 stereo samples count as 3 frames here, and
    // the odd count is refused further down.
    if (buffer.samples.size() / channels > kMaxTrackFrames) {
        return std::unexpected(EngineError::AudioTooLarge);
    }
    switch (buffer.channels.kind()) {
        case dsp::Channels::Kind::Multi:
            return std::unexpected(EngineError::InvalidAudio);
        case dsp::Channels::Kind::Stereo:
            if (buffer.layout == dsp::SampleLayout::Interleaved) {
                return from_interleaved(buffer.sample_rate, std::move(buffer.samples));
            }
            // Planar stereo must be interleaved before it can play; an odd count has no clear
            // split between the channels.
            if (buffer.samples.size() % 2 != 0) {
                return std::unexpected(EngineError::InvalidAudio);
            }
            break;
        case dsp::Channels::Kind::Mono:
            break;
    }
    // The rate is copied out before the buffer is moved from, because the order in which call
    // arguments are evaluated is unspecified.
    const std::uint32_t rate = buffer.sample_rate;
    return from_interleaved(rate, dsp::downmix_to_stereo(std::move(buffer)).samples);
}

std::expected<SharedTrack, EngineError> Track::resample_to(const SharedTrack& track,
                                                           std::uint32_t rate,
                                                           const std::function<bool()>& cancelled) {
    if (rate == track->sample_rate()) {
        return track;
    }
    // Both factors stay below 2^32 * 2^27, so the products fit in 64 bits.
    if (std::uint64_t{track->sample_rate()} * kMaxTrackFrames <
        std::uint64_t{rate} * track->frames()) {
        return std::unexpected(EngineError::AudioTooLarge);
    }
    auto converted = dsp::convert_sample_rate(track->buffer(), rate, cancelled);
    if (!converted) {
        return std::unexpected(converted.error().kind == dsp::ResampleError::Kind::Cancelled
                                   ? EngineError::Cancelled
                                   : EngineError::UnsupportedSampleRate);
    }
    // Going back through from_audio_buffer applies the rate, size and finiteness checks to the
    // converted audio too.
    return from_audio_buffer(std::move(*converted));
}

std::uint64_t frame_index(float fraction, std::uint64_t frames) noexcept {
    // Since f32 has 24 bits of precision, not every frame index is reachable in tracks longer than
    // 16,777,216 frames.
    const float x = std::round(fraction * static_cast<float>(frames));
    if (!(x > 0.0f)) {
        return 0;  // negative, zero or NaN
    }
    // The bound is 2^64; converting a float this large to a 64-bit integer would be undefined
    // behaviour.
    if (x >= 18446744073709551616.0f) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(x);
}

bool Passage::usable_for(std::uint64_t frames, std::uint32_t rate) const noexcept {
    // The negated comparisons also refuse a NaN start or end, which a plain `start < 0` would let
    // through.
    if (!(start >= 0.0f) || !(end <= 1.0f) || !std::isfinite(loudness)) {
        return false;
    }
    const float seconds = static_cast<float>(frames) / static_cast<float>(rate);
    return seconds * (end - start) >= 0.4f;
}

// At 48000 Hz the crossfade lasts 480 frames and the edge step is 1/192. The lower limits keep
// both divisors from reaching zero at very low rates.
PlayRange::PlayRange(SharedTrack track, std::uint32_t render_rate, std::optional<Passage> selection,
                     float position)
    : track_(std::move(track)),
      crossfade_length_(render_rate / 100 < 2 ? 1 : render_rate / 100),
      edge_step_(1.0f / std::max(static_cast<float>(render_rate) * 0.004f, 1.0f)) {
    place(selection, position);
}

void PlayRange::place(const std::optional<Passage>& selection, float target) noexcept {
    const std::uint64_t frames = track_->frames();
    std::uint64_t start = 0;
    std::uint64_t end = frames;
    if (selection) {
        // The range always keeps at least one frame: in a track of 1000 frames, a selection of 1.0
        // to 1.0 becomes frames 999 to 1000.
        start = std::min(frames - 1, frame_index(selection->start, frames));
        end = std::clamp(frame_index(selection->end, frames), start + 1, frames);
    }
    const std::uint64_t c = frame_index(target, frames);
    current_.range_start = start;
    current_.range_end = end;
    // A target outside the range falls back to its start: with range 250 to 500, target frame 750
    // puts the cursor at 250.
    current_.cursor = (start <= c && c < end) ? c : start;
    current_.pass_start = current_.cursor;
}

bool PlayRange::update(std::optional<Passage> selection, bool immediate, float target) noexcept {
    if (immediate) {
        place(selection, target);
        crossfading_ = false;
        current_.edge_gain = 0.0f;
        meter_reset_countdown_ = 0;
        tail_ = 0;
        return true;
    }
    // There is room for only one outgoing stream, so replacing it in mid-fade would make the sound
    // jump.
    if (crossfading_) {
        return false;
    }
    // The copy must precede place, which overwrites the current cursor and range.
    previous_ = current_;
    place(selection, target);
    tail_ = 0;
    current_.edge_gain = 1.0f;  // the crossfade covers the join
    crossfading_ = true;
    crossfade_counter_ = 0;
    // The wait covers the crossfade plus the chain's delay, so the reset falls after the last
    // blended frame has left the chain.
    meter_reset_countdown_ = crossfade_length_ + kChainLatencyFrames;
    return true;
}

StereoFrame PlayRange::read(Stream& stream, std::uint64_t b) const noexcept {
    const std::uint64_t e = stream.range_end;
    if (b >= e) {
        return {0.0f, 0.0f};
    }
    // The gain is used before it is stepped, so a pass that starts from 0 has a silent first
    // frame. At 48000 Hz the next gets 1/192, and the last frame before the range end is also held
    // to at most 1/192.
    const float a = stream.edge_gain;
    stream.edge_gain = std::min(a + edge_step_, 1.0f);
    // Fade in from 0 at the start of a pass, fade out over the last 4 ms before the range end.
    const float gain = std::fmin(a, static_cast<float>(e - b) * edge_step_);
    const StereoFrame f = track_->frame(b);
    return {f[0] * gain, f[1] * gain};
}

std::optional<StereoFrame> PlayRange::next_frame(bool repeat) noexcept {
    std::uint64_t b = current_.cursor;
    if (b >= current_.range_end) {
        if (repeat) {
            b = current_.range_start;
            current_.pass_start = current_.range_start;
            current_.edge_gain = 0.0f;
            tail_ = 0;
        } else if (!crossfading_) {
            // Testing before counting gives exactly kChainLatencyFrames silent frames. The cursor
            // keeps moving through them, which lets the playhead reach the range end.
            if (tail_ == kChainLatencyFrames) {
                return std::nullopt;
            }
            ++tail_;
        }
    }
    current_.cursor = b + 1;
    const StereoFrame next = read(current_, b);
    if (!crossfading_) {
        return next;
    }

    // The outgoing stream keeps its own cursor and edge fades; it never wraps, and gives silence
    // once past its range end.
    const std::uint64_t old_b = previous_.cursor;
    previous_.cursor = old_b + 1;
    const StereoFrame old = read(previous_, old_b);
    const std::uint64_t k = crossfade_counter_ + 1;
    crossfade_counter_ = k;
    // This smoothstep curve starts and ends with zero slope. With length 480, k = 240 gives x =
    // 0.5 and r = 0.5, and k = 480 gives r = 1, leaving only the new stream as the crossfade ends.
    const float x = static_cast<float>(k) / static_cast<float>(crossfade_length_);
    const float r = (3.0f - 2.0f * x) * x * x;
    if (k == crossfade_length_) {
        crossfading_ = false;
    }
    return StereoFrame{old[0] + r * (next[0] - old[0]), old[1] + r * (next[1] - old[1])};
}

bool PlayRange::count_down_meter_reset() noexcept {
    // Zero means no reset is pending, so each countdown answers true once: from 2, the calls give
    // false, true, then false.
    if (meter_reset_countdown_ == 0) {
        return false;
    }
    --meter_reset_countdown_;
    return meter_reset_countdown_ == 0;
}

float playhead_fraction(const PlayRange& range, bool ended) noexcept {
    const auto frames = static_cast<float>(range.track()->frames());
    if (ended) {
        return static_cast<float>(range.range_start()) / frames;
    }
    // The comparison keeps the unsigned subtraction from wrapping near the start of the track.
    // After a seek to frame 1000, the clamp holds the playhead there until the cursor is more than
    // the latency past it.
    std::uint64_t p =
        range.cursor() >= kChainLatencyFrames ? range.cursor() - kChainLatencyFrames : 0;
    p = std::clamp(p, range.pass_start(), range.range_end());
    return static_cast<float>(p) / frames;
}

}  // namespace dizirev::engine
