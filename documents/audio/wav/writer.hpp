#pragma once

// WAV export: the processed mix as RIFF/WAVE in 16-bit or 24-bit integer PCM (with triangular
// dither from a SplitMix64 generator seeded per format, so the same mix exported twice gives the
// same bytes) or in 32-bit float. The file is written into a temporary sibling of the target and
// published only when everything succeeded; it never replaces an existing file. Runs on the files
// worker; the interface reads the progress and raises the cancel flag of the job's `JobControl`
// concurrently.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "documents/audio/codec_error.hpp"
#include "documents/stream/output_sink.hpp"
#include "dsp/pcm.hpp"
#include "engine/core/error.hpp"
#include "engine/core/job_control.hpp"

namespace dizirev::documents {

// The user's choice; the value is the index the application passes.
enum class WavExportFormat : std::uint8_t { Pcm16 = 0, Pcm24 = 1, Float32 = 2 };

inline constexpr std::uint64_t kPcm16DitherSeed = 0xF6778A7533;
inline constexpr std::uint64_t kPcm24DitherSeed = 0x4291F0842B;

// The seed the format's dither starts from; none for float.
std::optional<std::uint64_t> dither_seed(WavExportFormat format) noexcept;

// The writing phase's share of the export job: 0.88..1 of the progress, the cancel flag checked
// and repaints requested at most every 40 ms. `cancelled` records that writing stopped because
// the job was cancelled.
struct ExportProgress {
    engine::JobControl& control;
    engine::NotifyClock& clock;
    std::uint64_t total_frames = 0;  // the rendered buffer's sample count / 2
    bool cancelled = false;

    // Stores min(1, 0.88 + 0.12 x written / total) and answers `Encode` "cancelled" once the
    // job's cancel flag is up.
    std::expected<void, CodecError> report(std::uint64_t frames_written);
};

// The whole WAV file into `sink`, which must be empty and at position 0; `dither` is the seed of
// the integer formats' dither (none: no dither).
// @return `InvalidInput` with the buffer's validation text, "dither is only defined for integer
//         PCM" or "PCM payload or rate exceeds RIFF limits"; `Encode` "cancelled" when the job
//         was cancelled; `Io` when the sink fails.
std::expected<void, CodecError> write_wav(OutputSink& sink, const dsp::AudioBuffer& buffer,
                                          WavExportFormat format,
                                          std::optional<std::uint64_t> dither,
                                          ExportProgress& progress);

// One sample as a signed integer of `bits` bits: x scaled by 2^(bits-1), plus the triangular
// dither drawn from `state` when there is one, rounded half away from zero and clamped.
std::int32_t quantize_sample(unsigned bits, std::optional<std::uint64_t>& state, float x) noexcept;

// Writes `rendered` (the rendered stereo mix, such as the buffer of the offline render's track)
// as `target`. `clock` is the files worker's clock of its last repaint request.
// @return `Cancelled` ("Operation cancelled") when the job was cancelled while writing or before
//         the commit; `WriteFailed` ("Cannot write the selected file") for an existing target
//         (unless `replace`: the user confirmed replacing it), a
//         missing or unwritable folder, a refused buffer, and any write or commit failure, with
//         details naming the file and giving the writer's or the system's reason. No file is
//         left behind on failure.
std::expected<void, engine::Failure> export_wav_file(
    const dsp::AudioBuffer& rendered, const std::filesystem::path& target, WavExportFormat format,
    engine::JobControl& control, engine::NotifyClock& clock, bool replace = false);

}  // namespace dizirev::documents
