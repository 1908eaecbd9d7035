#pragma once

// Decoding an audio file the user chose (WAV, AIFF, FLAC, MP3, Ogg, M4A and whatever else the
// container and codec libraries recognise) into one interleaved 32-bit float buffer, inside hard
// limits checked on the declared counts before decoding and on the decoded counts after every
// packet, so that a hostile or oversized file fails with a limit error instead of exhausting
// memory. Runs entirely on the calling thread (the files worker), reports no progress and holds
// no lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "documents/audio/codec_error.hpp"
#include "documents/audio/decode/source.hpp"
#include "dsp/pcm.hpp"
#include "engine/core/error.hpp"
#include "engine/core/track.hpp"

namespace dizirev::documents {

// The whole file as interleaved f32: mono for 1 channel, stereo for 2, Multi otherwise.
// Encoder delay and padding are decoded like any other frames.
// @return `InvalidInput` for unusable limits, a path that is not a regular file, a rate outside
//         the range or no channels; `LimitExceeded` for any count above its limit;
//         `AllocationFailed` when the samples' memory cannot be had; `Format` for a damaged AIFF
//         layout, an unrecognised file, no audio track, no decoder, a failed packet read or
//         decode, or a stream that changes rate or channel count; `Io` for reading failures.
// `cancelled`, when given, is asked before every packet; a true answer ends the decode with a
// `Format` error ("Decoding cancelled"), so a long file can be abandoned at once.
// A WAV file whose sample data ends before the size its header declares (a file cut short)
// decodes the frames it holds; `ends_early`, when given, then receives how many that was of how
// many were declared (and stays empty otherwise).
struct EndsEarly {
    std::uint64_t frames_read = 0;
    std::uint64_t frames_declared = 0;
    std::uint32_t sample_rate = 0;

    friend bool operator==(const EndsEarly&, const EndsEarly&) = default;
};
std::expected<dsp::AudioBuffer, CodecError> decode_audio_file(
    const std::filesystem::path& path, const DecodeLimits& limits,
    const std::function<bool()>& cancelled = {}, std::optional<EndsEarly>* ends_early = nullptr);

// An opened mix or reference track, and whether its file ended before its declared length.
struct ImportedAudio {
    engine::SharedTrack track;
    std::optional<EndsEarly> ends_early;
};

// The step of opening a mix or a reference track: the import limits, then the track.
// @return "Audio exceeds the memory or duration limit" for a limit or memory failure, "Cannot
//         decode this file" for every other decode failure, and the track's own refusals;
//         "Operation cancelled" when `cancelled` answered true during the decode. The failure's
//         details name the file and give the decoder's own reason.
std::expected<ImportedAudio, engine::Failure> import_audio_file(
    const std::filesystem::path& path, const std::function<bool()>& cancelled = {});

// [SECTION] The accumulator, exposed for tests of the limit arithmetic.

// One decoded packet as the decoder hands it over: `planes` holds one pointer per channel for
// planar data, or one pointer to the interleaved samples.
enum class DecodedSampleType : std::uint8_t { U8, U16, U24, U32, S8, S16, S24, S32, F32, F64 };

struct DecodedPacket {
    std::uint32_t sample_rate = 0;
    std::uint64_t channels = 0;
    std::uint64_t frame_capacity = 0;
    std::uint64_t frames = 0;
    DecodedSampleType type = DecodedSampleType::F32;
    bool planar = false;
    std::vector<const void*> planes;
};

class DecodeAccumulator {
  public:
    // `declared_frames` is the length to reserve for at the first growth: the one the container
    // states, if any (already within the limits and bounded by what the file can hold).
    DecodeAccumulator(const DecodeLimits& limits, std::optional<std::uint64_t> channels,
                      std::optional<std::uint32_t> sample_rate,
                      std::optional<std::uint64_t> declared_frames = std::nullopt)
        : limits_(limits),
          channels_(channels),
          sample_rate_(sample_rate),
          declared_frames_(declared_frames) {}

    // Checks the packet against the limits and the stream so far, grows the samples (at least
    // doubling, never past the ceiling the limits imply; the first growth makes room for the
    // declared length with a little to spare, so a long file is not copied at every doubling)
    // and appends it converted.
    std::expected<void, CodecError> append(const DecodedPacket& packet);

    // The appended samples; 44100 Hz and stereo stand in for a rate and count never learnt.
    // Room reserved far beyond what was appended is released.
    std::expected<dsp::AudioBuffer, CodecError> finish() &&;

    [[nodiscard]] std::uint64_t frames() const noexcept { return frames_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return samples_.capacity(); }

  private:
    // What `finish` leaves reserved besides twice the samples: the spare of a declared length.
    static constexpr std::uint64_t kSpareSamples = 2 * 65536;

    std::expected<void, CodecError> reserve(std::uint64_t needed, std::uint32_t rate,
                                            std::uint64_t channels);

    DecodeLimits limits_;
    std::optional<std::uint64_t> channels_;
    std::optional<std::uint32_t> sample_rate_;
    std::optional<std::uint64_t> declared_frames_;
    std::vector<float> samples_;
    std::vector<float> converted_;  // one packet, converted before it is appended
    std::uint64_t frames_ = 0;
};

// The rate and channel checks shared by the declared values and every packet.
std::expected<void, CodecError> check_rate(std::uint32_t rate, const DecodeLimits& limits);
std::expected<void, CodecError> check_channels(std::uint64_t channels, const DecodeLimits& limits);

}  // namespace dizirev::documents
