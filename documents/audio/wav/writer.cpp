/*
 * Turns a buffer of float samples into a RIFF/WAVE stream and publishes it as a file.
 * `export_wav_file` picks the dither seed, opens the output and passes a sink to `write_wav`,
 * which checks the buffer and sends each sample, interleaved and quantized where the format is
 * integer, to `RiffWriter`. The writer holds on to the first sink error instead of returning it
 * per sample, so the sample loop polls for it, and polls for cancellation through `ExportProgress`
 * at the same points. `RiffWriter::finish` has to come last, since the sizes in the header are
 * known only then, and the commit follows it.
 */
#include "documents/audio/wav/writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "base/safe_output.hpp"

namespace dizirev::documents {

std::optional<std::uint64_t> dither_seed(WavExportFormat format) noexcept {
    switch (format) {
        case WavExportFormat::Pcm16:
            return kPcm16DitherSeed;
        case WavExportFormat::Pcm24:
            return kPcm24DitherSeed;
        case WavExportFormat::Float32:
            return std::nullopt;
    }
    // A value outside the three enumerators falls out of the switch and gets no dither.
    return std::nullopt;
}

std::expected<void, CodecError> ExportProgress::report(std::uint64_t frames_written) {
    // 1.
    const float fraction = total_frames == 0
                               ? 1.0F
                               : std::min(1.0F, 0.88F + 0.12F * static_cast<float>(frames_written) /
                                                            static_cast<float>(total_frames));
    control.progress.store(fraction);
    // 2.
    if (control.notifier) {
        // Ticks after the store, so that a repaint it asks for finds the new fraction.
        clock.tick(*control.notifier);
    }
    // 3.
    if (control.cancel_requested()) {
        // Lets `export_wav_file` tell a cancelled job from a failed one without comparing error
        // texts.
        cancelled = true;
        return std::unexpected(CodecError::encode("cancelled"));
    }
    return {};
}

namespace {

// SplitMix64: the state steps by an odd constant, so it passes through all 2^64 values before
// repeating, and the shifts and multiplications scramble a copy of it. The output depends on the
// state alone, which makes a sequence repeatable from its seed.
std::uint64_t splitmix64(std::uint64_t& state) noexcept {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

std::int32_t quantize_sample(unsigned bits, std::optional<std::uint64_t>& state, float x) noexcept {
    // 1.
    const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1);
    // The range is asymmetric, as in two's complement: 16 bits give -32768..32767. Without dither
    // 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 scales to 32768 and is clamped to 32767.
    const double low = -scale;
    const double high = scale - 1.0;
    // 2.
    double dither = 0.0;
    if (state) {
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor 2^-53
        // brings them into 0 up to but not including 1. The difference of two such draws lies
        // between -1 and 1 integer step and averages zero. Each sample takes exactly two draws, so
        // changing their number or order changes the exported bytes.
        const double u1 = static_cast<double>(splitmix64(*state) >> 11) * 0x1.0p-53;
        const double u2 = static_cast<double>(splitmix64(*state) >> 11) * 0x1.0p-53;
        dither = u1 - u2;
    }
    // 3. std::round rounds halves away from zero.
    const double v = std::round(static_cast<double>(x) * scale + dither);
    // 4.
    if (std::isnan(v)) {
        // Clamping would let a NaN through, and converting a NaN to an integer is undefined.
        return 0;
    }
    // Clamps while still in double, so that the conversion only sees values that fit.
    return static_cast<std::int32_t>(std::clamp(v, low, high));
}

namespace {

// The RIFF/WAVE writer: the header with both sizes zero, the samples through an 8 KiB buffer,
// and at the end both sizes filled in.
class RiffWriter {
  public:
    static constexpr std::size_t kBufferBytes = 8192;

    // Lays down a 44-byte header for plain PCM or a 68-byte one for the extensible form: 12 bytes
    // of RIFF/WAVE, 8 + 16 or 8 + 40 of format chunk, and 8 of data chunk header. The data size is
    // the last field, hence its offset of 40 or 64. `sink` is kept by reference and must outlive
    // the writer.
    RiffWriter(OutputSink& sink, std::uint16_t channels, std::uint32_t rate, unsigned bits,
               bool extensible, bool is_float)
        : sink_(sink),
          channels_(channels),
          bytes_per_sample_(bits / 8),
          data_size_offset_(extensible ? 64 : 40) {
        put4("RIFF");
        put32(0);
        put4("WAVE");
        put4("fmt ");
        put32(extensible ? 40 : 16);
        put16(extensible ? 0xFFFE : 1);
        put16(channels);
        put32(rate);
        // Bytes per second, such as 48000 x 2 x 3 = 288000 for 24-bit stereo. `write_wav` has
        // already refused rates for which this product would not fit 32 bits.
        put32(rate * channels * bytes_per_sample_);
        put16(static_cast<std::uint16_t>(channels * bytes_per_sample_));
        put16(static_cast<std::uint16_t>(bits));
        if (extensible) {
            // The length of the extension that follows: 2 bytes of valid bits, 4 of channel mask
            // and 16 of GUID.
            put16(22);
            put16(static_cast<std::uint16_t>(bits));
            // One speaker bit per channel from the lowest up: mono gives 1, stereo gives 3.
            put32(channels >= 18 ? 0x3FFFF : (1U << channels) - 1);
            // The sub-format GUID xxxxxxxx-0000-0010-8000-00AA00389B71: the first three
            // fields little-endian, the last eight bytes as they stand.
            put32(is_float ? 3 : 1);
            put16(0x0000);
            put16(0x0010);
            for (std::uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
                put(b);
            }
        }
        put4("data");
        put32(0);
        // The header is far shorter than the buffer, so nothing has been flushed yet and `used_`
        // is its whole length.
        header_bytes_ = used_;
    }

    // Writes the low bytes of the two's complement form, least significant first: -2 in 24 bits
    // becomes FE FF FF.
    void put_int(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (unsigned k = 0; k < bytes_per_sample_; ++k) {
            put(static_cast<std::uint8_t>(u >> (8 * k)));
        }
    }
    void put_float(float v) { put32(std::bit_cast<std::uint32_t>(v)); }

    [[nodiscard]] bool failed() const { return error_.has_value(); }

    std::expected<void, CodecError> finish() {
        // Flushes first, because `written_` counts only bytes handed to the sink and the patches
        // below go around the buffer.
        if (auto ok = flush(); !ok) {
            return ok;
        }
        const std::uint64_t data = written_ - header_bytes_;
        if (data % (std::uint64_t{channels_} * bytes_per_sample_) != 0) {
            return std::unexpected(CodecError::encode("data size is not a whole number of frames"));
        }
        // The RIFF size leaves out its own first 8 bytes: 1000 bytes of data after a 44-byte
        // header give 1036.
        const std::uint64_t riff = data + header_bytes_ - 8;
        if (auto ok = patch(4, static_cast<std::uint32_t>(riff)); !ok) {
            return ok;
        }
        if (auto ok = patch(data_size_offset_, static_cast<std::uint32_t>(data)); !ok) {
            return ok;
        }
        // The patches left the sink inside the header; this puts it back behind the data.
        if (auto pos = sink_.seek(SeekFrom::End, 0); !pos) {
            return std::unexpected(CodecError::from_io(pos.error()));
        }
        return {};
    }

    // The first failure of the sink, if any; writing stops at it.
    std::expected<void, CodecError> status() const {
        if (error_) {
            return std::unexpected(*error_);
        }
        return {};
    }

  private:
    void put(std::uint8_t b) {
        buffer_[used_++] = std::byte{b};
        // The result can be dropped because `flush` keeps the error in `error_`, where `status`
        // finds it.
        if (used_ == buffer_.size()) {
            (void)flush();
        }
    }
    void put4(const char* id) {
        for (int k = 0; k < 4; ++k) {
            put(static_cast<std::uint8_t>(id[k]));
        }
    }
    void put16(std::uint16_t v) {
        put(static_cast<std::uint8_t>(v));
        put(static_cast<std::uint8_t>(v >> 8));
    }
    void put32(std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v));
        put16(static_cast<std::uint16_t>(v >> 16));
    }

    std::expected<void, CodecError> flush() {
        if (!error_ && used_ != 0) {
            if (auto ok = sink_.write_all(std::span(buffer_.data(), used_)); !ok) {
                error_ = CodecError::from_io(ok.error());
            }
            written_ += used_;
        }
        // Emptied after an error too, so that further `put` calls stay within the buffer; their
        // bytes are discarded.
        used_ = 0;
        return status();
    }

    // Offsets count from the start of the sink, so the header must have been written at position
    // 0.
    std::expected<void, CodecError> patch(std::uint64_t offset, std::uint32_t value) {
        if (auto pos = sink_.seek(SeekFrom::Start, static_cast<std::int64_t>(offset)); !pos) {
            return std::unexpected(CodecError::from_io(pos.error()));
        }
        std::array<std::byte, 4> le{};
        for (unsigned k = 0; k < 4; ++k) {
            le[k] = static_cast<std::byte>(value >> (8 * k));
        }
        if (auto ok = sink_.write_all(le); !ok) {
            return std::unexpected(CodecError::from_io(ok.error()));
        }
        return {};
    }

    OutputSink& sink_;
    std::array<std::byte, kBufferBytes> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t header_bytes_ = 0;
    std::uint16_t channels_;
    unsigned bytes_per_sample_;
    std::uint64_t data_size_offset_;
    std::optional<CodecError> error_;
};

}  // namespace

std::expected<void, CodecError> write_wav(OutputSink& sink, const dsp::AudioBuffer& buffer,
                                          WavExportFormat format,
                                          std::optional<std::uint64_t> dither,
                                          ExportProgress& progress) {
    // 1.
    switch (buffer.validate()) {
        case dsp::PcmCheck::BadShape:
            return std::unexpected(CodecError::invalid_input(
                "PCM needs a sample rate and complete mono or stereo frames"));
        case dsp::PcmCheck::NonFinite:
            return std::unexpected(CodecError::invalid_input("PCM contains a nonfinite sample"));
        case dsp::PcmCheck::Valid:
            break;
    }
    // 2.
    const std::uint16_t c = buffer.channels == dsp::Channels::Mono ? 1 : 2;
    const unsigned bits = format == WavExportFormat::Pcm16   ? 16
                          : format == WavExportFormat::Pcm24 ? 24
                                                             : 32;
    const unsigned b = bits / 8;
    if (dither && format == WavExportFormat::Float32) {
        return std::unexpected(CodecError::invalid_input("dither is only defined for integer PCM"));
    }
    // 3.
    const CodecCount byte_rate = CodecCount{buffer.sample_rate} * c * b;
    const CodecCount payload = CodecCount{buffer.samples.size()} * b;
    // At the payload limit the longer header adds 68 - 8 = 60 to the RIFF size, which makes
    // 4,294,967,227 and still fits 32 bits.
    if (byte_rate > 0xFFFFFFFFU || payload > 4'294'967'167ULL) {
        return std::unexpected(
            CodecError::invalid_input("PCM payload or rate exceeds RIFF limits"));
    }
    // 4.
    RiffWriter writer(sink, c, buffer.sample_rate, bits, format != WavExportFormat::Pcm16,
                      format == WavExportFormat::Float32);
    // 5.
    std::optional<std::uint64_t> state = dither;
    const std::uint64_t frames = buffer.samples.size() / c;
    const bool planar = buffer.layout == dsp::SampleLayout::Planar;
    const float* samples = buffer.samples.data();
    for (std::uint64_t i = 0; i < frames; ++i) {
        // True at frame 0 as well, so a job cancelled beforehand stops before the first sample.
        if (i % 4096 == 0) {
            if (auto ok = progress.report(i); !ok) {
                return ok;
            }
            if (auto ok = writer.status(); !ok) {
                return ok;
            }
        }
        for (std::uint64_t j = 0; j < c; ++j) {
            // With 2 channels of 100 frames, frame 5 of the second channel is at 105 when planar
            // and at 11 when interleaved.
            const float x = planar ? samples[j * frames + i] : samples[i * c + j];
            if (format == WavExportFormat::Float32) {
                writer.put_float(x);
            } else {
                writer.put_int(quantize_sample(bits, state, x));
            }
        }
    }
    // Catches a sink failure in the frames since the last poll, before the full count is reported.
    if (auto ok = writer.status(); !ok) {
        return ok;
    }
    // 6.
    if (auto ok = progress.report(frames); !ok) {
        return ok;
    }
    return writer.finish();
}

std::expected<void, engine::Failure> export_wav_file(const dsp::AudioBuffer& rendered,
                                                     const std::filesystem::path& target,
                                                     WavExportFormat format,
                                                     engine::JobControl& control,
                                                     engine::NotifyClock& clock, bool replace) {
    using engine::EngineError;
    const auto cannot_write = [&target](std::string_view reason) {
        return engine::file_failure(EngineError::WriteFailed, target, reason);
    };
    const auto cancelled = [] {
        return std::unexpected(engine::Failure{EngineError::Cancelled, {}});
    };
    // 1.
    const auto seed = dither_seed(format);
    // 2.
    auto output = base::safe_write_output(target, replace);
    if (!output) {
        return cannot_write(output.error().message());
    }
    // 3. and 4. Dropping the output on failure deletes the temporary file.
    OutputSink sink = OutputSink::file(output->fd());
    ExportProgress progress{control, clock, rendered.samples.size() / 2};
    if (auto ok = write_wav(sink, rendered, format, seed, progress); !ok) {
        // Cancellation reaches here as an ordinary codec error, so the flag is looked at first.
        if (progress.cancelled) {
            return cancelled();
        }
        return cannot_write(ok.error().message());
    }
    // 5. The writer flushed its buffer when it finished.
    // 6.
    control.progress.store(1.0F);
    if (control.notifier) {
        clock.tick(*control.notifier);
    }
    // 7.
    if (control.cancel_requested()) {
        return cancelled();
    }
    // 8.
    if (auto committed = base::commit_safe_output(std::move(*output)); !committed) {
        return cannot_write(committed.error().message());
    }
    return {};
}

}  // namespace dizirev::documents
