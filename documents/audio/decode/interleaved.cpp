// Index:
// [SECTION] Limit checks
// [SECTION] The accumulator (growth and sample conversion)
// [SECTION] The container and codec libraries (custom I/O over the snapshot, probe, packet loop)
// [SECTION] Entry points

#include "documents/audio/decode/interleaved.hpp"

#include "base/unicode.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace dizirev::documents {

// [SECTION] Limit checks

std::expected<void, CodecError> check_rate(std::uint32_t rate, const DecodeLimits& limits) {
    if (rate < limits.min_sample_rate || rate > limits.max_sample_rate) {
        return std::unexpected(
            CodecError::invalid_input("decoded sample rate " + std::to_string(rate) +
                                      " Hz is outside " + std::to_string(limits.min_sample_rate) +
                                      "..=" + std::to_string(limits.max_sample_rate) + " Hz"));
    }
    return {};
}

std::expected<void, CodecError> check_channels(std::uint64_t channels, const DecodeLimits& limits) {
    if (channels == 0) {
        return std::unexpected(CodecError::invalid_input("decoded audio contains no channels"));
    }
    if (channels > limits.max_channels) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded channel count", channels, limits.max_channels));
    }
    return {};
}

namespace {

// The three checks on a frame count: the frame limit, the duration at the rate (when known and
// the product fits) and the sample limit at the channel count (when known).
std::expected<void, CodecError> check_frame_count(std::uint64_t n,
                                                  std::optional<std::uint32_t> rate,
                                                  std::optional<std::uint64_t> channels,
                                                  const DecodeLimits& limits) {
    if (n > limits.max_frames) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded frame count", n, limits.max_frames));
    }
    std::uint64_t duration_frames = 0;
    if (rate &&
        !__builtin_mul_overflow(std::uint64_t{*rate}, limits.max_duration_seconds,
                                &duration_frames) &&
        duration_frames < n) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded duration frame count", n, duration_frames));
    }
    if (channels) {
        std::uint64_t samples = 0;
        if (__builtin_mul_overflow(n, *channels, &samples) || samples > limits.max_samples) {
            return std::unexpected(CodecError::limit_exceeded(
                "decoded sample count", CodecCount{n} * *channels, limits.max_samples));
        }
    }
    return {};
}

}  // namespace

// [SECTION] The accumulator (growth and sample conversion)

std::expected<void, CodecError> DecodeAccumulator::reserve(std::uint64_t needed, std::uint32_t rate,
                                                           std::uint64_t channels) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t by_duration = 0;
    if (__builtin_mul_overflow(std::uint64_t{rate}, limits_.max_duration_seconds, &by_duration)) {
        by_duration = kMax;
    }
    std::uint64_t ceiling = 0;
    if (__builtin_mul_overflow(std::min(by_duration, limits_.max_frames), channels, &ceiling)) {
        ceiling = kMax;
    }
    ceiling = std::min(ceiling, limits_.max_samples);
    if (ceiling < needed) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded sample capacity", needed, ceiling));
    }
    const std::uint64_t capacity = samples_.capacity();
    if (capacity < needed) {
        const std::uint64_t doubled = capacity > kMax / 2 ? kMax : 2 * capacity;
        std::uint64_t grown = std::max(doubled, needed);
        if (capacity == 0 && declared_frames_) {
            // Decoders may give a packet or two more than the container states (encoder delay
            // and padding), which a bare doubling would meet with a second array as large.
            const std::uint64_t f = *declared_frames_;
            std::uint64_t frames = 0;
            std::uint64_t expected = 0;
            if (__builtin_add_overflow(f, f / 64 + 65536, &frames) ||
                __builtin_mul_overflow(frames, channels, &expected)) {
                expected = kMax;
            }
            grown = std::max(grown, expected);
        }
        grown = std::min(grown, ceiling);
        // The old samples are copied once into the new room, which is written nowhere else
        // before the packets fill it.
        if (grown > std::numeric_limits<std::size_t>::max() ||
            !dsp::reserve_samples(samples_, static_cast<std::size_t>(grown))) {
            return std::unexpected(
                CodecError::allocation_failed(CodecCount{grown} * 4, "decoded audio samples"));
        }
    }
    return {};
}

namespace {

template <class T, class Convert>
void convert_into(float* out, const DecodedPacket& p, Convert convert) {
    const std::size_t c = static_cast<std::size_t>(p.channels);
    const std::size_t m = static_cast<std::size_t>(p.frames);
    if (!p.planar) {
        const T* in = static_cast<const T*>(p.planes[0]);
        for (std::size_t k = 0; k < m * c; ++k) {
            out[k] = convert(in[k]);
        }
        return;
    }
    if (c == 2) {
        const T* left = static_cast<const T*>(p.planes[0]);
        const T* right = static_cast<const T*>(p.planes[1]);
        for (std::size_t i = 0; i < m; ++i) {
            out[2 * i] = convert(left[i]);
            out[2 * i + 1] = convert(right[i]);
        }
        return;
    }
    for (std::size_t j = 0; j < c; ++j) {
        const T* in = static_cast<const T*>(p.planes[j]);
        for (std::size_t i = 0; i < m; ++i) {
            out[i * c + j] = convert(in[i]);
        }
    }
}

void convert_packet_samples(float* out, const DecodedPacket& p) {
    switch (p.type) {
        case DecodedSampleType::U8:
            convert_into<std::uint8_t>(out, p, [](std::uint8_t x) { return x / 128.0F - 1.0F; });
            break;
        case DecodedSampleType::U16:
            convert_into<std::uint16_t>(out, p,
                                        [](std::uint16_t x) { return x / 32768.0F - 1.0F; });
            break;
        case DecodedSampleType::U24:
            convert_into<std::uint32_t>(out, p, [](std::uint32_t x) {
                return static_cast<float>(std::min<std::uint32_t>(x, 16777215)) / 8388608.0F - 1.0F;
            });
            break;
        case DecodedSampleType::U32:
            convert_into<std::uint32_t>(
                out, p, [](std::uint32_t x) { return static_cast<float>(x / 2147483648.0 - 1.0); });
            break;
        case DecodedSampleType::S8:
            convert_into<std::int8_t>(out, p, [](std::int8_t x) { return x / 128.0F; });
            break;
        case DecodedSampleType::S16:
            convert_into<std::int16_t>(out, p, [](std::int16_t x) { return x / 32768.0F; });
            break;
        case DecodedSampleType::S24:
            convert_into<std::int32_t>(out, p, [](std::int32_t x) {
                return static_cast<float>(std::clamp(x, -8388608, 8388607)) / 8388608.0F;
            });
            break;
        case DecodedSampleType::S32:
            convert_into<std::int32_t>(
                out, p, [](std::int32_t x) { return static_cast<float>(x / 2147483648.0); });
            break;
        case DecodedSampleType::F32:
            convert_into<float>(out, p, [](float x) { return x; });
            break;
        case DecodedSampleType::F64:
            convert_into<double>(out, p, [](double x) { return static_cast<float>(x); });
            break;
    }
}

}  // namespace

std::expected<void, CodecError> DecodeAccumulator::append(const DecodedPacket& packet) {
    const std::uint32_t r = packet.sample_rate;
    const std::uint64_t c = packet.channels;
    const std::uint64_t cap = packet.frame_capacity;
    const std::uint64_t m = packet.frames;
    // 1.
    if (auto ok = check_rate(r, limits_); !ok) {
        return ok;
    }
    if (auto ok = check_channels(c, limits_); !ok) {
        return ok;
    }
    // 2.
    if ((channels_ && *channels_ != c) || (sample_rate_ && *sample_rate_ != r)) {
        return std::unexpected(CodecError::format(
            "decoded stream changed sample rate or channel count between packets"));
    }
    channels_ = c;
    sample_rate_ = r;
    // 3.
    std::uint64_t cap_samples = 0;
    if (__builtin_mul_overflow(cap, c, &cap_samples)) {
        return std::unexpected(
            CodecError::invalid_input("decoded packet capacity multiplication overflowed"));
    }
    if (cap > limits_.max_frames) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded packet frame capacity", cap, limits_.max_frames));
    }
    if (cap_samples > limits_.max_samples) {
        return std::unexpected(CodecError::limit_exceeded("decoded packet sample capacity",
                                                          cap_samples, limits_.max_samples));
    }
    // 4.
    std::uint64_t packet_samples = 0;
    if (__builtin_mul_overflow(m, c, &packet_samples)) {
        return std::unexpected(
            CodecError::invalid_input("decoded packet frame/channel multiplication overflowed"));
    }
    std::uint64_t t = 0;
    if (__builtin_add_overflow(frames_, m, &t)) {
        return std::unexpected(CodecError::invalid_input("decoded frame count overflowed"));
    }
    std::uint64_t u = 0;
    if (__builtin_add_overflow(std::uint64_t{samples_.size()}, packet_samples, &u)) {
        return std::unexpected(CodecError::invalid_input("decoded sample count overflowed"));
    }
    // 5.
    if (auto ok = check_frame_count(t, r, c, limits_); !ok) {
        return ok;
    }
    if (u > limits_.max_samples) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded sample count", u, limits_.max_samples));
    }
    // 6.
    if (auto ok = reserve(u, r, c); !ok) {
        return ok;
    }
    // 7. Converted into a small array that stays in cache, then appended: the capacity holds u
    // already, so this never reallocates, and the large array is written once.
    if (m != 0) {
        converted_.resize(static_cast<std::size_t>(packet_samples));
        convert_packet_samples(converted_.data(), packet);
        samples_.insert(samples_.end(), converted_.begin(), converted_.end());
    }
    frames_ = t;
    return {};
}

std::expected<dsp::AudioBuffer, CodecError> DecodeAccumulator::finish() && {
    const std::uint32_t rate = sample_rate_.value_or(44100);
    const std::uint64_t channels = channels_.value_or(2);
    if (auto ok = check_rate(rate, limits_); !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = check_channels(channels, limits_); !ok) {
        return std::unexpected(ok.error());
    }
    dsp::AudioBuffer buffer;
    buffer.sample_rate = rate;
    buffer.channels = channels == 1   ? dsp::Channels::Mono
                      : channels == 2 ? dsp::Channels::Stereo
                                      : dsp::Channels::Multi(channels);
    // A reservation far above what was decoded (a length the container overstated, packets
    // dropped as damaged) is given back rather than kept for the life of the track.
    if (samples_.capacity() > 2 * samples_.size() + kSpareSamples) {
        samples_.shrink_to_fit();
    }
    buffer.samples = std::move(samples_);
    buffer.layout = dsp::SampleLayout::Interleaved;
    return buffer;
}

// [SECTION] The container and codec libraries (custom I/O over the snapshot, probe, packet loop)

namespace {

constexpr int kStreamBufferBytes = 65536;

std::string av_error_text(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(code, text.data(), text.size()) != 0) {
        return "error " + std::to_string(code);
    }
    return text.data();
}

// The snapshot as the libraries read it. A read failure is kept so that it surfaces as `Io`
// rather than as whatever the demuxer makes of it.
struct SnapshotIo {
    FileSnapshot snapshot;
    std::optional<CodecError> read_failure;
};

int read_snapshot(void* opaque, std::uint8_t* buffer, int size) {
    auto* io = static_cast<SnapshotIo*>(opaque);
    auto n = io->snapshot.read(
        std::as_writable_bytes(std::span(buffer, static_cast<std::size_t>(std::max(size, 0)))));
    if (!n) {
        io->read_failure = n.error();
        return AVERROR(EIO);
    }
    return *n == 0 ? AVERROR_EOF : static_cast<int>(*n);
}

std::int64_t seek_snapshot(void* opaque, std::int64_t offset, int whence) {
    auto* io = static_cast<SnapshotIo*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        return static_cast<std::int64_t>(io->snapshot.length());
    }
    whence &= ~AVSEEK_FORCE;
    const SeekFrom from = whence == SEEK_SET   ? SeekFrom::Start
                          : whence == SEEK_END ? SeekFrom::End
                                               : SeekFrom::Current;
    auto pos = io->snapshot.seek(from, offset);
    if (!pos) {
        return AVERROR(EINVAL);
    }
    return static_cast<std::int64_t>(*pos);
}

// A file names no other file: playlists and concatenation lists that would have the demuxer
// open further paths or addresses are refused.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The containers the program opens, by the demuxers' names. Everything else (playlists,
// concatenation lists, session descriptions, streaming and video containers) is refused after
// the probe, so no file can make the demuxer open another file or a network address.
constexpr const char* kAllowedContainers = "wav,aiff,caf,mov,matroska,ogg,flac,mp3,aac";
// No protocol at all: the file is read through the snapshot alone, and a demuxer that would open
// a nested source (which copies these lists) finds nothing allowed. "none" names no protocol.
constexpr const char* kAllowedProtocols = "none";

struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

void quiet_library_logs() {
    // Damaged and hostile files are expected here; their diagnostics reach the user as one of
    // two texts, never as the libraries' console output.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::optional<DecodedSampleType> sample_type_of(AVSampleFormat format) {
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return DecodedSampleType::U8;
        case AV_SAMPLE_FMT_S16:
            return DecodedSampleType::S16;
        case AV_SAMPLE_FMT_S32:
            return DecodedSampleType::S32;
        case AV_SAMPLE_FMT_FLT:
            return DecodedSampleType::F32;
        case AV_SAMPLE_FMT_DBL:
            return DecodedSampleType::F64;
        default:
            return std::nullopt;
    }
}

struct Decoder {
    std::unique_ptr<SnapshotIo> io;
    std::unique_ptr<AVIOContext, IoContextDeleter> avio;
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    int stream_index = -1;
    std::optional<std::uint32_t> declared_rate;
    std::optional<std::uint64_t> declared_channels;
    std::optional<std::uint64_t> declared_frames;
};

CodecError library_failure(const Decoder& d, std::string message) {
    if (d.io->read_failure) {
        return *d.io->read_failure;
    }
    return CodecError::format(std::move(message));
}

std::expected<Decoder, CodecError> probe_audio_source(FileSnapshot snapshot,
                                                      const std::string& hint,
                                                      const DecodeLimits& limits) {
    Decoder d;
    d.io = std::make_unique<SnapshotIo>(SnapshotIo{std::move(snapshot), std::nullopt});
    auto* buffer = static_cast<unsigned char*>(av_malloc(kStreamBufferBytes));
    if (buffer == nullptr) {
        return std::unexpected(
            CodecError::allocation_failed(kStreamBufferBytes, "the stream buffer"));
    }
    AVIOContext* avio = avio_alloc_context(buffer, kStreamBufferBytes, 0, d.io.get(), read_snapshot,
                                           nullptr, seek_snapshot);
    if (avio == nullptr) {
        av_free(buffer);
        return std::unexpected(
            CodecError::allocation_failed(kStreamBufferBytes, "the stream buffer"));
    }
    d.avio.reset(avio);
    avio->seekable = AVIO_SEEKABLE_NORMAL;

    // 1. Probe. The name only carries the extension hint; nothing is opened by name.
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return std::unexpected(CodecError::format("Probe failed: out of memory"));
    }
    format->pb = avio;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuse_nested_open;
    if (av_opt_set(format, "format_whitelist", kAllowedContainers, 0) < 0 ||
        av_opt_set(format, "protocol_whitelist", kAllowedProtocols, 0) < 0) {
        avformat_free_context(format);
        return std::unexpected(CodecError::format("Probe failed: out of memory"));
    }
    const std::string url = hint.empty() ? std::string("audio") : "audio." + hint;
    int rc = avformat_open_input(&format, url.c_str(), nullptr, nullptr);
    if (rc < 0) {  // the context is freed by the failed open
        return std::unexpected(library_failure(d, "Probe failed: " + av_error_text(rc)));
    }
    d.format.reset(format);
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        return std::unexpected(library_failure(d, "Probe failed: " + av_error_text(rc)));
    }

    // 2.
    rc = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (rc < 0) {
        return std::unexpected(CodecError::format("No default track"));
    }
    d.stream_index = rc;
    const AVStream* stream = format->streams[rc];
    const AVCodecParameters* par = stream->codecpar;

    // 3. and 4.
    if (par->sample_rate > 0) {
        d.declared_rate = static_cast<std::uint32_t>(par->sample_rate);
        if (auto ok = check_rate(*d.declared_rate, limits); !ok) {
            return std::unexpected(ok.error());
        }
    }
    if (par->ch_layout.nb_channels > 0) {
        d.declared_channels = static_cast<std::uint64_t>(par->ch_layout.nb_channels);
        if (auto ok = check_channels(*d.declared_channels, limits); !ok) {
            return std::unexpected(ok.error());
        }
    }
    // 5. A length the container states; one guessed from the bit rate is no declaration.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && d.declared_rate &&
        format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        const std::int64_t n = av_rescale_q(stream->duration, stream->time_base,
                                            AVRational{1, static_cast<int>(*d.declared_rate)});
        if (n > 0) {
            d.declared_frames = static_cast<std::uint64_t>(n);
            if (auto ok = check_frame_count(static_cast<std::uint64_t>(n), d.declared_rate,
                                            d.declared_channels, limits);
                !ok) {
                return std::unexpected(ok.error());
            }
        }
    }
    // 6.
    if (par->frame_size > 0) {
        if (auto ok = check_frame_count(static_cast<std::uint64_t>(par->frame_size),
                                        d.declared_rate, d.declared_channels, limits);
            !ok) {
            return std::unexpected(ok.error());
        }
    }

    // 7. Encoder delay and padding stay in: the decoder reports them instead of trimming.
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
        return std::unexpected(CodecError::format("Decoder creation failed: no decoder for " +
                                                  std::string(avcodec_get_name(par->codec_id))));
    }
    d.codec.reset(avcodec_alloc_context3(codec));
    if (!d.codec) {
        return std::unexpected(CodecError::format("Decoder creation failed: out of memory"));
    }
    rc = avcodec_parameters_to_context(d.codec.get(), par);
    if (rc >= 0) {
        d.codec->pkt_timebase = stream->time_base;
        d.codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        rc = avcodec_open2(d.codec.get(), codec, nullptr);
    }
    if (rc < 0) {
        return std::unexpected(CodecError::format("Decoder creation failed: " + av_error_text(rc)));
    }
    return d;
}

std::expected<void, CodecError> append_frame(DecodeAccumulator& acc, const AVFrame& frame,
                                             DecodedPacket& packet) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const auto type = sample_type_of(format);
    if (!type) {
        const char* name = av_get_sample_fmt_name(format);
        return std::unexpected(CodecError::format(
            std::string("Decode error: unsupported sample format ") + (name ? name : "unknown")));
    }
    packet.sample_rate = frame.sample_rate > 0 ? static_cast<std::uint32_t>(frame.sample_rate) : 0;
    packet.channels = frame.ch_layout.nb_channels > 0
                          ? static_cast<std::uint64_t>(frame.ch_layout.nb_channels)
                          : 0;
    packet.frame_capacity = static_cast<std::uint64_t>(std::max(frame.nb_samples, 0));
    packet.frames = packet.frame_capacity;
    packet.type = *type;
    packet.planar = av_sample_fmt_is_planar(format) != 0;
    packet.planes.clear();
    // Planar data has one plane per channel, packed data one plane in all.
    const std::uint64_t planes = packet.planar ? packet.channels : 1;
    for (std::uint64_t j = 0; j < planes; ++j) {
        packet.planes.push_back(frame.extended_data[j]);
    }
    return acc.append(packet);
}

// Takes every frame the decoder has ready. A damaged packet's frame is dropped.
std::expected<void, CodecError> drain_frames(Decoder& d, DecodeAccumulator& acc, AVFrame& frame,
                                             DecodedPacket& packet) {
    for (;;) {
        const int rc = avcodec_receive_frame(d.codec.get(), &frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return {};
        }
        if (rc == AVERROR_INVALIDDATA) {
            continue;
        }
        if (rc < 0) {
            return std::unexpected(CodecError::format("Decode error: " + av_error_text(rc)));
        }
        auto ok = append_frame(acc, frame, packet);
        av_frame_unref(&frame);
        if (!ok) {
            return ok;
        }
    }
}

// A stated length is trusted for the first reservation only as far as the file could hold it:
// no codec the program opens gives more than this many samples for each byte of the file outside
// of contrived streams (silence, a few bytes a block), and those still decode, growing by
// doubling instead.
constexpr std::uint64_t kMostSamplesPerEncodedByte = 16;

std::optional<std::uint64_t> frames_to_reserve(const Decoder& d) {
    if (!d.declared_frames) {
        return std::nullopt;
    }
    const std::uint64_t channels = d.declared_channels.value_or(1);
    const std::uint64_t bytes = d.io->snapshot.length();
    std::uint64_t samples = 0;
    if (__builtin_mul_overflow(bytes, kMostSamplesPerEncodedByte, &samples)) {
        return d.declared_frames;
    }
    return std::min(*d.declared_frames, samples / channels);
}

std::expected<dsp::AudioBuffer, CodecError> decode_interleaved(
    Decoder& d, const DecodeLimits& limits, const std::function<bool()>& cancelled) {
    DecodeAccumulator acc(limits, d.declared_channels, d.declared_rate, frames_to_reserve(d));
    std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!pkt || !frame) {
        return std::unexpected(CodecError::allocation_failed(0, "decoder packets"));
    }
    DecodedPacket packet;
    for (;;) {
        if (cancelled && cancelled()) {
            return std::unexpected(CodecError::format("Decoding cancelled"));
        }
        // 1.
        int rc = av_read_frame(d.format.get(), pkt.get());
        if (rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            return std::unexpected(library_failure(d, "Packet error: " + av_error_text(rc)));
        }
        // 2.
        if (pkt->stream_index != d.stream_index) {
            av_packet_unref(pkt.get());
            continue;
        }
        // 3. The decoder keeps at most a frame or two; take them before each new packet.
        rc = avcodec_send_packet(d.codec.get(), pkt.get());
        av_packet_unref(pkt.get());
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) {
            return std::unexpected(CodecError::format("Decode error: " + av_error_text(rc)));
        }
        // 4.
        if (auto ok = drain_frames(d, acc, *frame, packet); !ok) {
            return std::unexpected(ok.error());
        }
    }
    // Frames the decoder still holds at the end of the data.
    if (avcodec_send_packet(d.codec.get(), nullptr) >= 0) {
        if (auto ok = drain_frames(d, acc, *frame, packet); !ok) {
            return std::unexpected(ok.error());
        }
    }
    return std::move(acc).finish();
}

// The frames a cut-short WAV declared: its declared sample bytes over the bytes of a frame for
// plain PCM; for any other coding, the frames read scaled by the bytes declared over the bytes
// there.
EndsEarly ends_early_of(const Decoder& d, const SampleDataShortfall& shortfall,
                        std::uint64_t frames_read, std::uint32_t rate) {
    EndsEarly out{frames_read, frames_read, rate};
    const AVCodecParameters* par = d.format->streams[d.stream_index]->codecpar;
    const int bits = av_get_bits_per_sample(par->codec_id);
    const int channels = par->ch_layout.nb_channels;
    if (bits > 0 && bits % 8 == 0 && channels > 0) {
        out.frames_declared =
            shortfall.declared_bytes / (static_cast<std::uint64_t>(bits / 8) * channels);
    } else if (shortfall.present_bytes > 0) {
        out.frames_declared =
            static_cast<std::uint64_t>(static_cast<CodecCount>(frames_read) *
                                       shortfall.declared_bytes / shortfall.present_bytes);
    }
    out.frames_declared = std::max(out.frames_declared, frames_read);
    return out;
}

}  // namespace

// [SECTION] Entry points

std::expected<dsp::AudioBuffer, CodecError> decode_audio_file(
    const std::filesystem::path& path, const DecodeLimits& limits,
    const std::function<bool()>& cancelled, std::optional<EndsEarly>* ends_early) {
    quiet_library_logs();
    if (ends_early != nullptr) {
        ends_early->reset();
    }
    std::optional<SampleDataShortfall> shortfall;
    if (auto ok = limits.validate(); !ok) {
        return std::unexpected(ok.error());
    }
    auto snapshot = open_file_snapshot(path, limits.max_input_bytes);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    if (snapshot->length() > 11) {
        std::array<std::byte, 12> head{};
        std::size_t got = 0;
        while (got < head.size()) {
            auto n = snapshot->read(std::span(head).subspan(got));
            if (!n) {
                return std::unexpected(n.error());
            }
            if (*n == 0) {
                break;
            }
            got += *n;
        }
        if (got == head.size()) {
            if (auto ok = scan_aiff_chunks(*snapshot, head); !ok) {
                return std::unexpected(ok.error());
            }
            auto riff = scan_riff_chunks(*snapshot, head);
            if (!riff) {
                return std::unexpected(riff.error());
            }
            shortfall = *riff;
        }
        if (auto pos = snapshot->seek(SeekFrom::Start, 0); !pos) {
            return std::unexpected(pos.error());
        }
    }
    std::string hint;
    if (path.has_extension()) {
        const std::string ext = path.extension().string().substr(1);
        // Only an extension that is valid UTF-8 is passed on, unchanged.
        if (base::is_valid_utf8(ext)) {
            hint = ext;
        }
    }
    auto decoder = probe_audio_source(std::move(*snapshot), hint, limits);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    auto decoded = decode_interleaved(*decoder, limits, cancelled);
    if (decoded && shortfall && ends_early != nullptr) {
        *ends_early = ends_early_of(*decoder, *shortfall, decoded->frames(), decoded->sample_rate);
    }
    return decoded;
}

std::expected<ImportedAudio, engine::Failure> import_audio_file(
    const std::filesystem::path& path, const std::function<bool()>& cancelled) {
    std::optional<EndsEarly> ends_early;
    auto buffer = decode_audio_file(path, DecodeLimits::import_limits(), cancelled, &ends_early);
    if (!buffer) {
        if (cancelled && cancelled()) {
            return std::unexpected(engine::Failure{engine::EngineError::Cancelled, {}});
        }
        const auto kind = buffer.error().kind;
        return engine::file_failure(
            kind == CodecErrorKind::LimitExceeded || kind == CodecErrorKind::AllocationFailed
                ? engine::EngineError::AudioTooLarge
                : engine::EngineError::DecodeFailed,
            path, buffer.error().message());
    }
    auto track = engine::Track::from_audio_buffer(std::move(*buffer));
    if (!track) {
        return engine::file_failure(track.error(), path, engine::message(track.error()));
    }
    return ImportedAudio{std::move(*track), ends_early};
}

}  // namespace dizirev::documents
