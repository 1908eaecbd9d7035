#include "dsp/resample.hpp"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace dizirev::dsp {

namespace {

ResampleError failed(std::string text) {
    return ResampleError{ResampleError::Kind::Failed, std::move(text)};
}

struct SoxrDeleter {
    void operator()(soxr_t s) const noexcept { soxr_delete(s); }
};

}  // namespace

// Without a 128-bit type: frames is split by the source rate so every partial product fits in 64
// bits, and only the final sum can overflow.
std::optional<std::uint64_t> resampled_frames(std::uint64_t frames, std::uint32_t source,
                                              std::uint32_t target) {
    if (source == 0) {
        return std::nullopt;
    }
    const std::uint64_t q = frames / source;
    const std::uint64_t r = frames % source;
    std::uint64_t whole = 0;
    if (__builtin_mul_overflow(q, std::uint64_t{target}, &whole)) {
        return std::nullopt;
    }
    const std::uint64_t rest = (r * target + source / 2) / source;
    std::uint64_t total = 0;
    if (__builtin_add_overflow(whole, rest, &total)) {
        return std::nullopt;
    }
    return total;
}

std::string ResampleError::message() const {
    switch (kind) {
        case Kind::InvalidRate:
            return "sample rate must be above 0 Hz";
        case Kind::Cancelled:
            return "resampling cancelled";
        case Kind::UnsupportedChannels:
        case Kind::Failed:
            return text;
    }
    return text;
}

std::expected<AudioBuffer, ResampleError> convert_sample_rate(
    const AudioBuffer& buffer, std::uint32_t target_rate, const std::function<bool()>& cancelled) {
    const std::uint32_t source_rate = buffer.sample_rate;
    if (source_rate == 0 || target_rate == 0) {
        return std::unexpected(ResampleError{ResampleError::Kind::InvalidRate, {}});
    }
    if (source_rate == target_rate) {
        return buffer;
    }
    const std::uint64_t channels = buffer.channels.count();
    if (channels == 0 || channels > 2) {
        return std::unexpected(ResampleError{ResampleError::Kind::UnsupportedChannels,
                                             "cannot resample " + std::to_string(channels) +
                                                 " channels: only mono and stereo are supported"});
    }

    const std::uint64_t frames = buffer.samples.size() / channels;
    const std::optional<std::uint64_t> out_frames =
        resampled_frames(frames, source_rate, target_rate);
    if (!out_frames || *out_frames > SIZE_MAX / channels / sizeof(float)) {
        return std::unexpected(failed("output frame count overflow"));
    }

    AudioBuffer out;
    out.sample_rate = target_rate;
    out.channels = buffer.channels;
    out.layout = SampleLayout::Interleaved;
    if (*out_frames == 0) {
        return out;
    }
    // Room for the whole result, left unwritten: the resampler writes each sample once, into a
    // stretch that is sized just before (its zeros land in cache, not in fresh memory).
    if (!reserve_samples(out.samples, *out_frames * channels)) {
        return std::unexpected(failed("cannot allocate the converted samples"));
    }

    // Very high quality, linear phase, passband to 0.95 of Nyquist. The resampler trims its own
    // filter delay, so the clip comes out aligned with its input, and the final call flushes the
    // filter's tail so the whole duration is delivered.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.passband_end = 0.95;
    const bool planar = buffer.layout == SampleLayout::Planar && channels == 2;
    const soxr_io_spec_t io =
        soxr_io_spec(planar ? SOXR_FLOAT32_S : SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);

    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, SoxrDeleter> resampler(
        soxr_create(source_rate, target_rate, static_cast<unsigned>(channels), &error, &io,
                    &quality, &runtime));
    if (error != nullptr) {
        return std::unexpected(failed(error));
    }

    const float* const data = buffer.samples.data();
    const std::size_t wanted = *out_frames;
    std::size_t total = 0;
    // The output stretch for one call: at most kStretchFrames after the samples given so far.
    constexpr std::size_t kStretchFrames = 8192;
    const auto stretch = [&] {
        const std::size_t room = std::min(kStretchFrames, wanted - total);
        out.samples.resize((total + room) * channels);  // within the reservation
        return room;
    };

    // The clip is followed by a little silence, as far as the filter reaches past its end: when
    // the exact duration ends part-way into the last output frame, that frame still comes out.
    const std::size_t padding = (source_rate + target_rate - 1) / target_rate + 258;
    const std::vector<float> silence(padding * channels, 0.0f);

    // One run of input frames: interleaved, or one contiguous run per channel for planar input
    // (a trailing partial frame is ignored).
    struct Run {
        const float* first;
        const float* second;  // planar input only
        std::size_t frames;
    };
    const std::array<Run, 2> runs{Run{data, planar ? data + frames : data, frames},
                                  Run{silence.data(), silence.data(), padding}};
    // The input goes in by chunks. Handed the whole track at once, the resampler copies all of it
    // into its own input buffer, growing that buffer step by step; a chunk of this size is
    // consumed at once, so the buffer stays small, and the output is the same sample for sample.
    constexpr std::size_t kChunkFrames = 16384;
    for (const Run& run : runs) {
        std::size_t used = 0;
        while (used < run.frames && total < wanted) {
            if (cancelled && cancelled()) {
                return std::unexpected(ResampleError{ResampleError::Kind::Cancelled, {}});
            }
            const std::array<const float*, 2> channel_runs{run.first + used, run.second + used};
            const void* input = planar ? static_cast<const void*>(channel_runs.data())
                                       : static_cast<const void*>(run.first + used * channels);
            std::size_t took = 0;
            std::size_t gave = 0;
            const std::size_t room = stretch();
            error = soxr_process(resampler.get(), input, std::min(run.frames - used, kChunkFrames),
                                 &took, out.samples.data() + total * channels, room, &gave);
            if (error != nullptr) {
                return std::unexpected(failed(error));
            }
            used += took;
            total += gave;
            out.samples.resize(total * channels);
            if (took == 0 && gave == 0) {
                break;
            }
        }
    }
    // The end of the input: the filter's tail is flushed.
    while (total < wanted) {
        std::size_t gave = 0;
        const std::size_t room = stretch();
        error = soxr_process(resampler.get(), nullptr, 0, nullptr,
                             out.samples.data() + total * channels, room, &gave);
        if (error != nullptr) {
            return std::unexpected(failed(error));
        }
        total += gave;
        out.samples.resize(total * channels);
        if (gave == 0) {
            break;  // nothing more will come
        }
    }
    if (total < wanted) {
        return std::unexpected(failed("resampler did not flush the complete output duration"));
    }
    return out;
}

}  // namespace dizirev::dsp
