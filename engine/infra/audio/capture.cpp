/*
 * Moves live input from the device's capture callback to the output callback through one shared
 * ring. start_capture picks a device, a range and a buffer size, then starts a stream whose
 * callback runs capture_samples, which converts to stereo f32 and pushes. read_capture pops on the
 * other thread, filling or trimming the ring around a target taken from the larger of the two
 * callback sizes. The sides share the ring and three relaxed or sequential atomics: chunk size,
 * dropouts and failed; everything in CaptureReader belongs to the reading side.
 */
#include "engine/infra/audio/capture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace dizirev::engine {

namespace {

// The hold-and-decay factor of a dry input, per frame, and the level below which it is silence.
constexpr float kDecay = 0.96f;
constexpr float kDecayFloor = 1e-10f;
// Both piece sizes bound scratch arrays on the callback's stack, so a block of any length is
// handled in steps without allocating.
constexpr std::uint64_t kReadPiece = 512;
constexpr std::uint64_t kCapturePiece = 256;

// Full scale maps to -1..1 by dividing by the magnitude of the type's minimum. Thus i16 -32768
// gives exactly -1 and 32767 gives about 0.99997.
template <class T>
float to_f32(T x) noexcept {
    if constexpr (std::same_as<T, std::int16_t>) {
        return static_cast<float>(x) / 32768.0f;
    } else if constexpr (std::same_as<T, std::int32_t>) {
        // A float holds 24 significant bits, so the largest i32 rounds up to 2147483648 before the
        // division and gives exactly 1.
        return static_cast<float>(x) / 2147483648.0f;
    } else if constexpr (std::same_as<T, std::uint16_t>) {
        // Unsigned samples are centred on 32768: 0 gives -1, 32768 gives 0.
        return (static_cast<float>(x) - 32768.0f) / 32768.0f;
    } else {
        static_assert(std::same_as<T, float>);
        return x;
    }
}

// Applied once per missing frame to the previous output. From 1.0 the level passes the floor after
// about 565 frames and becomes exact zero, instead of shrinking on into denormals.
float held(float v) noexcept {
    const float d = v * kDecay;
    return std::fabs(d) < kDecayFloor ? 0.0f : d;
}

}  // namespace

std::shared_ptr<CaptureRing> new_capture_ring() {
    return std::make_shared<CaptureRing>();
}

void read_capture(CaptureReader& reader, std::span<float> left, std::span<float> right) noexcept {
    CaptureRing& ring = *reader.ring;
    const std::uint64_t n = std::min(left.size(), right.size());
    // 1.
    const std::uint64_t target = std::clamp<std::uint64_t>(
        std::max(ring.capture_chunk.load(std::memory_order_relaxed), reader.output_chunk), 128,
        16384);
    // 2.
    const std::uint64_t available = ring.ring.available();
    // 3.
    if (!reader.primed && available >= 2 * target) {
        // Waiting for two targets gives the ring a reserve against callback jitter. With a capture
        // chunk of 256 and an output chunk of 512 the target is 512, so reading begins at 1024
        // frames.
        reader.primed = true;
        reader.fade = kCaptureFade;
    }
    // 4. The input runs ahead: trim back to 2 x target.
    if (available > 4 * target) {
        // The fresh count caps the skip at what the ring reports now. With a target of 256 and
        // 1500 frames available, the limit of 1024 is passed and 988 are skipped, leaving 512 and
        // whatever has arrived since. At the largest target, 16384, the limit equals the ring's
        // 65536 frames.
        const std::uint64_t now = ring.ring.available();
        ring.ring.skip(std::min(now, available - 2 * target));
        reader.fade = kCaptureFade;
        ring.dropouts.fetch_add(1, std::memory_order_relaxed);
    }
    // 5.
    std::array<StereoFrame, kReadPiece> piece;
    for (std::uint64_t at = 0; at < n; at += kReadPiece) {
        const std::uint64_t w = std::min(kReadPiece, n - at);
        std::uint64_t count = 0;
        if (reader.primed) {
            // An unprimed reader leaves the ring untouched, so that it can fill up to the two
            // targets again.
            count = ring.ring.pop(std::span<StereoFrame>(piece.data(), w));
        }
        if (reader.primed && count < w) {
            // Clearing primed here makes one underrun count once: the later pieces of this block
            // no longer pop and just decay. Priming is tested once per call, so reading resumes in
            // a later block at the earliest.
            ring.dropouts.fetch_add(1, std::memory_order_relaxed);
            reader.primed = false;
        }
        for (std::uint64_t j = 0; j < w; ++j) {
            StereoFrame v =
                j < count ? piece[j] : StereoFrame{held(reader.last[0]), held(reader.last[1])};
            if (reader.fade > 0) {
                // The first faded frame has t = 64/64 and repeats the last output exactly; the
                // final one has t = 1/64. Because last is updated with each blended frame, every
                // step mixes with the previous output, not with a fixed frame from before the
                // seam.
                const float t = static_cast<float>(reader.fade) / static_cast<float>(kCaptureFade);
                v[0] = v[0] + (reader.last[0] - v[0]) * t;
                v[1] = v[1] + (reader.last[1] - v[1]) * t;
                --reader.fade;
            }
            left[at + j] = v[0];
            right[at + j] = v[1];
            // Keeping the frame actually output, after fading, lets both the decay and the next
            // crossfade continue from it without a jump, also across blocks.
            reader.last = v;
        }
    }
}

template <class T>
void capture_samples(CaptureRing& ring, std::span<const T> samples,
                     std::uint64_t channels) noexcept {
    // Guards the divisions by channels below.
    if (channels == 0) {
        return;
    }
    // 1.
    ring.capture_chunk.store(samples.size() / channels, std::memory_order_relaxed);
    // 2., 3.
    std::array<StereoFrame, kCapturePiece> frames;
    // A multiple of the channel count, so each chunk starts on a frame boundary.
    const std::uint64_t chunk = kCapturePiece * channels;
    for (std::uint64_t at = 0; at < samples.size(); at += chunk) {
        const std::uint64_t s = std::min<std::uint64_t>(chunk, samples.size() - at);
        // Rounds down, so the samples of an incomplete last frame are left out.
        const std::uint64_t n = s / channels;
        for (std::uint64_t i = 0; i < n; ++i) {
            const T* frame = samples.data() + at + i * channels;
            const float l = to_f32(frame[0]);
            // Mono is copied to both sides; of more than two channels, the first two are used.
            frames[i] = {l, channels == 1 ? l : to_f32(frame[1])};
        }
        if (ring.ring.push(std::span<const StereoFrame>(frames.data(), n)) < n) {
            ring.dropouts.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// The template's body is in this source file, so other translation units can link only to the
// types instantiated here.
template void capture_samples(CaptureRing&, std::span<const std::int16_t>, std::uint64_t);
template void capture_samples(CaptureRing&, std::span<const std::int32_t>, std::uint64_t);
template void capture_samples(CaptureRing&, std::span<const std::uint16_t>, std::uint64_t);
template void capture_samples(CaptureRing&, std::span<const float>, std::uint64_t);

// [SECTION] Capture stream

std::expected<ConfigRange, EngineError> choose_capture_range(const std::vector<ConfigRange>& ranges,
                                                             std::uint32_t rate) {
    std::vector<ConfigRange> usable;
    for (const ConfigRange& r : ranges) {
        // Must agree with the switch in build_input_stream, which has a callback for exactly these
        // four formats.
        const bool format_ok = r.format == SampleFormat::I16 || r.format == SampleFormat::I32 ||
                               r.format == SampleFormat::U16 || r.format == SampleFormat::F32;
        if (r.channels != 0 && r.min_rate <= rate && rate <= r.max_rate && format_ok) {
            usable.push_back(r);
        }
    }
    if (usable.empty()) {
        return std::unexpected(EngineError::UnsupportedSampleRate);
    }
    // Sort rank by channel count: stereo 0, more channels 1, mono 2.
    const auto group = [](const ConfigRange& r) {
        return r.channels == 2 ? 0 : r.channels > 2 ? 1 : 2;
    };
    // Channel group outweighs format: stereo I16 comes before six-channel F32, which comes before
    // mono F32. Ranges that tie keep the device's order because the sort is stable.
    std::stable_sort(usable.begin(), usable.end(), [&](const ConfigRange& a, const ConfigRange& b) {
        if (group(a) != group(b)) {
            return group(a) < group(b);
        }
        const bool fa = a.format == SampleFormat::F32;
        const bool fb = b.format == SampleFormat::F32;
        if (fa != fb) {
            return fa;
        }
        return a.channels < b.channels;
    });
    return usable.front();
}

std::optional<std::uint32_t> capture_buffer_frames(const std::optional<BufferSizeRange>& range) {
    constexpr std::uint32_t kFixed = 512;
    if (!range) {
        return std::nullopt;
    }
    // Sizes 1024..4096 give 1024, 64..256 give 256, and 64..4096 give 512.
    return range->min > kFixed ? range->min : std::min(kFixed, range->max);
}

namespace {

template <class T>
PcmStream::DataCallback capture_callback(std::shared_ptr<CaptureRing> ring,
                                         std::uint64_t channels) {
    // The closure owns a share of the ring, which therefore lives as long as the callback. T must
    // match the stream's format, since the untyped buffer is cast to it; count is in samples, not
    // frames.
    return [ring = std::move(ring), channels](void* samples, std::uint64_t count, std::uint32_t) {
        capture_samples<T>(*ring, std::span<const T>(static_cast<const T*>(samples), count),
                           channels);
    };
}

// The typed build for the range's sample format; only the four usable formats have one.
std::expected<std::unique_ptr<PcmStream>, std::string> build_input_stream(
    const PcmStreamConfig& config, const std::shared_ptr<CaptureRing>& ring) {
    PcmStream::DataCallback data;
    switch (config.format) {
        case SampleFormat::I16:
            data = capture_callback<std::int16_t>(ring, config.channels);
            break;
        case SampleFormat::I32:
            data = capture_callback<std::int32_t>(ring, config.channels);
            break;
        case SampleFormat::U16:
            data = capture_callback<std::uint16_t>(ring, config.channels);
            break;
        case SampleFormat::F32:
            data = capture_callback<float>(ring, config.channels);
            break;
        default:
            return std::unexpected(std::string("unusable capture format"));
    }
    // The error's own description is not kept: the session ends with "No suitable input device".
    auto error = [ring](StreamErrorKind) { ring->failed.store(1); };
    return PcmStream::build(config, std::move(data), std::move(error));
}

}  // namespace

std::expected<CaptureStream, EngineError> start_capture(std::shared_ptr<CaptureRing> ring,
                                                        const std::optional<std::string>& name,
                                                        std::uint32_t sample_rate) {
    // 1.
    const auto device = select_input_device(name);
    if (!device) {
        return std::unexpected(EngineError::NoInputDevice);
    }
    // 2.
    const auto ranges = supported_configs(*device, Direction::Input);
    if (!ranges) {
        return std::unexpected(EngineError::NoInputDevice);
    }
    // 3., 4.
    const auto range = choose_capture_range(*ranges, sample_rate);
    if (!range) {
        return std::unexpected(range.error());
    }
    // 5., 6.
    PcmStreamConfig config{device->name,  Direction::Input,
                           sample_rate,   range->channels,
                           range->format, capture_buffer_frames(range->buffer_size)};
    auto stream = build_input_stream(config, ring);
    // A device may refuse the requested period, so one more attempt leaves the choice to it.
    // Without a requested period the second attempt would be identical and is skipped.
    if (!stream && config.period_frames) {
        config.period_frames.reset();
        stream = build_input_stream(config, ring);
    }
    if (!stream) {
        return std::unexpected(EngineError::NoInputDevice);
    }
    // 7. A stream that does not start would leave live input silent without a word.
    if (!(*stream)->start()) {
        return std::unexpected(EngineError::NoInputDevice);
    }
    return std::move(*stream);
}

}  // namespace dizirev::engine
