// Audio file decoding against real files made at test time with ffmpeg and sox: lossless formats
// bit for bit against ffmpeg's own f32 output, lossy formats by their shape, the AIFF chunk walk,
// every limit and the damaged inputs a user can bring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "documents/audio/decode/interleaved.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

namespace fs = std::filesystem;
using engine::EngineError;

// One second of two different tones, loud enough to use most of each format's range.
constexpr const char* kStereoTones =
    "-f lavfi -i "
    "'aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)+0.2*sin(2*PI*5000*t):s=44100:d=1'";

class AudioDecode : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-decode"};
    const fs::path dir_ = scratch_.path();

    // Runs a fixture-making command in the scratch directory; the test stops when it fails.
    fs::path make(const std::string& name, const std::string& command) const {
        const std::string full = "cd '" + dir_.string() + "' && (" + command + ") >/dev/null 2>&1";
        EXPECT_EQ(std::system(full.c_str()), 0) << full;
        return dir_ / name;
    }
    fs::path ffmpeg(const std::string& name, const std::string& input,
                    const std::string& args) const {
        return make(name, "ffmpeg -v error -y " + input + " " + args + " " + name);
    }

    // What ffmpeg itself decodes the file to, as f32 samples.
    static std::vector<float> reference(const fs::path& file) {
        const std::string bytes = test_support::run_command("ffmpeg -v error -i '" + file.string() +
                                                            "' -f f32le - 2>/dev/null");
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

TEST_F(AudioDecode, LosslessFormatsMatchTheReferenceDecodeBitForBit) {
    struct Case {
        std::string name;
        std::string args;
        std::uint32_t rate;
        dsp::Channels channels;
    };
    const std::vector<Case> cases = {
        {"s16.wav", "-c:a pcm_s16le", 44100, dsp::Channels::Stereo},
        {"s24.wav", "-c:a pcm_s24le", 44100, dsp::Channels::Stereo},
        {"f32.wav", "-c:a pcm_f32le", 44100, dsp::Channels::Stereo},
        {"u8.wav", "-c:a pcm_u8", 44100, dsp::Channels::Stereo},
        {"mono.wav", "-c:a pcm_s16le -ac 1 -ar 22050", 22050, dsp::Channels::Mono},
        {"s16.aiff", "-c:a pcm_s16be", 44100, dsp::Channels::Stereo},
        {"s24.aif", "-c:a pcm_s24be", 44100, dsp::Channels::Stereo},
        {"x.flac", "-c:a flac", 44100, dsp::Channels::Stereo},
        {"s24.flac", "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24", 44100,
         dsp::Channels::Stereo},
        {"alac.m4a", "-c:a alac", 44100, dsp::Channels::Stereo},
        {"x.caf", "-c:a pcm_s16le", 44100, dsp::Channels::Stereo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = ffmpeg(c.name, kStereoTones, c.args);
        auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->sample_rate, c.rate);
        EXPECT_EQ(decoded->channels, c.channels);
        EXPECT_EQ(decoded->layout, dsp::SampleLayout::Interleaved);
        EXPECT_EQ(decoded->frames(), c.rate);
        const auto expected = reference(file);
        ASSERT_EQ(decoded->samples.size(), expected.size());
        EXPECT_EQ(std::memcmp(decoded->samples.data(), expected.data(), expected.size() * 4), 0);
    }
}

TEST_F(AudioDecode, LossyFormatsKeepRateChannelsAndLevel) {
    struct Case {
        std::string name;
        std::string args;
        bool encoder_delay;  // the format marks frames a gapless player would trim
    };
    const std::vector<Case> cases = {
        {"x.mp3", "-c:a libmp3lame -b:a 192k", true},
        {"x.ogg", "-c:a libvorbis -q:a 6", false},
        {"aac.m4a", "-c:a aac -b:a 192k", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = ffmpeg(c.name, kStereoTones, c.args);
        auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->sample_rate, 44100u);
        EXPECT_EQ(decoded->channels, dsp::Channels::Stereo);
        // Encoder delay and padding are decoded too: at least the second, at most a few packets
        // more.
        EXPECT_GE(decoded->frames(), 44100u);
        EXPECT_LE(decoded->frames(), 44100u + 4096u);
        if (c.encoder_delay) {
            EXPECT_GT(decoded->frames(), reference(file).size() / 2);
        }
        double left = 0.0;
        for (std::size_t i = 0; i < decoded->samples.size(); i += 2) {
            left += double(decoded->samples[i]) * decoded->samples[i];
        }
        const double rms = std::sqrt(left / double(decoded->frames()));
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.02);
    }
}

TEST_F(AudioDecode, AiffKeepsEverySampleOfItsSoundChunk) {
    // sox writes the AIFF; its SSND chunk counts 8 bytes of offset and block size besides the
    // 44100 x 2 x 2 sample bytes, and every one of those samples must come out.
    const fs::path file =
        make("sox.aiff", "sox -n -r 44100 -c 2 -b 16 sox.aiff synth 1 sine 440 sine 660 gain -3");
    auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->frames(), 44100u);
    const auto expected = reference(file);
    ASSERT_EQ(decoded->samples.size(), expected.size());
    EXPECT_EQ(std::memcmp(decoded->samples.data(), expected.data(), expected.size() * 4), 0);
    // The last frame is the source's last frame, not silence.
    EXPECT_NE(decoded->samples.back(), 0.0f);
}

// A hand-made AIFF: chunks in the given order, 4 frames of mono 16-bit samples.
std::string aiff_bytes(bool comm_first, std::uint32_t form_size_delta = 0) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string comm = "COMM" + be32(18) + std::string("\x00\x01", 2) + be32(4) +
                       std::string("\x00\x10", 2) +
                       std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
    std::string ssnd = "SSND" + be32(8 + 8) + be32(0) + be32(0) + std::string(8, '\x11');
    std::string body = "AIFF" + (comm_first ? comm + ssnd : ssnd + comm);
    return "FORM" + be32(static_cast<std::uint32_t>(body.size()) + form_size_delta) + body;
}

TEST_F(AudioDecode, AiffChunkLayoutIsChecked) {
    struct Case {
        std::string name;
        std::string bytes;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"well-formed", aiff_bytes(true), true},
        {"sound before common", aiff_bytes(false), false},
        {"form larger than the file", aiff_bytes(true, 2), false},
        {"no sound chunk", aiff_bytes(true).substr(0, 12 + 26), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        if (c.name == "no sound chunk") {  // a FORM that ends after COMM
            bytes.replace(4, 4, std::string{0, 0, 0, char(4 + 26)});
        }
        const fs::path file = dir_ / "hand.aiff";
        test_support::write_file(file, bytes);
        auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
        if (c.ok) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
            EXPECT_EQ(decoded->frames(), 4u);
            EXPECT_EQ(decoded->channels, dsp::Channels::Mono);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().kind, CodecErrorKind::Format);
            EXPECT_EQ(decoded.error().message(), "invalid or truncated AIFF chunk");
            EXPECT_EQ(import_audio_file(file).error().error, EngineError::DecodeFailed);
        }
    }
}

TEST_F(AudioDecode, LimitsAreEnforcedOnDeclaredAndDecodedCounts) {
    const fs::path two_seconds =
        ffmpeg("two.wav", "-f lavfi -i 'sine=f=440:r=8000:d=2'", "-ac 2 -c:a pcm_s16le");
    // An MP3 without its info frame has no declared length: the limit is met while decoding.
    const fs::path undeclared = ffmpeg("undeclared.mp3", "-f lavfi -i 'sine=f=440:r=8000:d=2'",
                                       "-c:a libmp3lame -write_xing 0 -id3v2_version 0");
    const fs::path six =
        ffmpeg("six.wav", "-f lavfi -i 'sine=f=440:r=8000:d=0.1'", "-ac 6 -c:a pcm_s16le");
    const fs::path slow =
        ffmpeg("slow.wav", "-f lavfi -i 'sine=f=440:r=4000:d=0.1'", "-c:a pcm_s16le");
    const auto limits = DecodeLimits::import_limits();
    struct Case {
        std::string name;
        fs::path file;
        DecodeLimits limits;
        CodecErrorKind kind;
        std::string message;
        EngineError user;  // what the import shows, where the case uses the import limits
    };
    auto with = [&](auto edit) {
        DecodeLimits l = limits;
        edit(l);
        return l;
    };
    const std::vector<Case> cases = {
        {"six channels", six, limits, CodecErrorKind::LimitExceeded,
         "decoded channel count exceeds the limit: requested 6, limit 2",
         EngineError::AudioTooLarge},
        {"4000 Hz", slow, limits, CodecErrorKind::InvalidInput,
         "decoded sample rate 4000 Hz is outside 8000..=384000 Hz", EngineError::DecodeFailed},
        {"declared frames", two_seconds, with([](DecodeLimits& l) { l.max_frames = 15999; }),
         CodecErrorKind::LimitExceeded,
         "decoded frame count exceeds the limit: requested 16000, limit 15999",
         EngineError::AudioTooLarge},
        {"declared duration", two_seconds,
         with([](DecodeLimits& l) { l.max_duration_seconds = 1; }), CodecErrorKind::LimitExceeded,
         "decoded duration frame count exceeds the limit: requested 16000, limit 8000",
         EngineError::AudioTooLarge},
        {"declared samples", two_seconds, with([](DecodeLimits& l) { l.max_samples = 31999; }),
         CodecErrorKind::LimitExceeded,
         "decoded sample count exceeds the limit: requested 32000, limit 31999",
         EngineError::AudioTooLarge},
        {"input bytes", two_seconds, with([](DecodeLimits& l) { l.max_input_bytes = 1000; }),
         CodecErrorKind::LimitExceeded, "", EngineError::AudioTooLarge},
        {"unusable limits", two_seconds, with([](DecodeLimits& l) { l.min_sample_rate = 400000; }),
         CodecErrorKind::InvalidInput,
         "audio decode limits must be non-zero and have an ordered sample-rate range",
         EngineError::DecodeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_audio_file(c.file, c.limits);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().kind, c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(decoded.error().message(), c.message);
        }
        if (c.name == "six channels" || c.name == "4000 Hz") {  // the import limits themselves
            EXPECT_EQ(import_audio_file(c.file).error().error, c.user);
        }
    }

    // Undeclared length: decoding goes on until the decoded frames pass the limit.
    auto decoded =
        decode_audio_file(undeclared, with([](DecodeLimits& l) { l.max_frames = 8000; }));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, CodecErrorKind::LimitExceeded);
    EXPECT_EQ(decoded.error().text, "decoded frame count");
    EXPECT_TRUE(decode_audio_file(undeclared, limits).has_value());
}

TEST_F(AudioDecode, AFileAboveOneGibibyteFailsBeforeDecoding) {
    const fs::path big = dir_ / "big.wav";
    test_support::write_file(big, "");
    fs::resize_file(big, 1'073'741'825);  // sparse: nothing is written
    auto decoded = decode_audio_file(big, DecodeLimits::import_limits());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(),
              "encoded byte count exceeds the limit: requested 1073741825, limit 1073741824");
    EXPECT_EQ(import_audio_file(big).error().error, EngineError::AudioTooLarge);
}

TEST_F(AudioDecode, DamagedAndWrongInputsFail) {
    const fs::path directory = dir_ / "folder.wav";
    fs::create_directory(directory);
    const fs::path empty = dir_ / "empty.wav";
    test_support::write_file(empty, "");
    const fs::path random = dir_ / "random.flac";
    {
        std::mt19937 gen(7);
        std::string bytes(65536, '\0');
        for (auto& b : bytes) {
            b = static_cast<char>(gen());
        }
        test_support::write_file(random, bytes);
    }
    auto dir_result = decode_audio_file(directory, DecodeLimits::import_limits());
    ASSERT_FALSE(dir_result.has_value());
    EXPECT_EQ(dir_result.error().kind, CodecErrorKind::InvalidInput);
    EXPECT_EQ(dir_result.error().message(),
              "audio source '" + directory.string() + "' is not a regular file");
    for (const auto& file : {directory, empty, random, dir_ / "missing.wav"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(import_audio_file(file).error().error, EngineError::DecodeFailed);
    }
    auto missing = decode_audio_file(dir_ / "missing.wav", DecodeLimits::import_limits());
    EXPECT_EQ(missing.error().kind, CodecErrorKind::Io);
}

TEST_F(AudioDecode, ATruncatedFileYieldsTheFramesItHolds) {
    // Without metadata the header is the plain 44 bytes.
    const fs::path whole = ffmpeg("whole.wav", kStereoTones, "-fflags +bitexact -c:a pcm_s16le");
    const std::string bytes = test_support::read_file(whole);
    const fs::path cut = dir_ / "cut.wav";
    test_support::write_file(cut, bytes.substr(0, 44 + 1000 * 4 + 3));  // a partial frame too
    std::optional<EndsEarly> ends_early;
    auto decoded = decode_audio_file(cut, DecodeLimits::import_limits(), {}, &ends_early);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->frames(), 1000u);
    // The opener learns that the file ends early, and how much of it there was.
    EXPECT_EQ(ends_early, (EndsEarly{1000, 44100, 44100}));
    auto imported = import_audio_file(cut);
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->track->frames(), 1000u);
    EXPECT_EQ(imported->ends_early, (EndsEarly{1000, 44100, 44100}));
    // The whole file, and one written as a stream of unknown size, end where they say.
    ASSERT_TRUE(decode_audio_file(whole, DecodeLimits::import_limits(), {}, &ends_early));
    EXPECT_FALSE(ends_early.has_value());
    std::string streamed = bytes;
    streamed.replace(40, 4, std::string(4, '\xff'));
    test_support::write_file(dir_ / "streamed.wav", streamed.substr(0, 44 + 1000 * 4));
    auto unknown = import_audio_file(dir_ / "streamed.wav");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->track->frames(), 1000u);
    EXPECT_FALSE(unknown->ends_early.has_value());
    const auto expected = reference(cut);
    ASSERT_GE(expected.size(), decoded->samples.size());
    EXPECT_EQ(std::memcmp(decoded->samples.data(), expected.data(), decoded->samples.size() * 4),
              0);

    // A FLAC stream cut in the middle of a frame decodes what it can or fails; it never crashes.
    const fs::path flac = ffmpeg("whole.flac", kStereoTones, "-c:a flac");
    const std::string flac_bytes = test_support::read_file(flac);
    test_support::write_file(dir_ / "cut.flac", flac_bytes.substr(0, flac_bytes.size() / 2 + 7));
    auto partial = decode_audio_file(dir_ / "cut.flac", DecodeLimits::import_limits());
    if (partial) {
        EXPECT_LT(partial->frames(), 44100u);
    }
}

TEST_F(AudioDecode, ADecodeStopsAtTheFirstPacketAfterItIsCancelled) {
    // Ten seconds of FLAC: hundreds of packets, each one a place to stop.
    const fs::path file = ffmpeg(
        "long.flac", "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=10'", "-ac 2 -c:a flac");
    int asked = 0;
    const auto cancel_at_third = [&asked] { return ++asked >= 3; };
    auto decoded = decode_audio_file(file, DecodeLimits::import_limits(), cancel_at_third);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "Decoding cancelled");
    EXPECT_EQ(asked, 3);

    asked = 0;
    auto imported = import_audio_file(file, cancel_at_third);
    ASSERT_FALSE(imported);
    EXPECT_EQ(engine::message(imported.error().error), "Operation cancelled");

    // Never asked to stop, the same file decodes whole.
    auto whole = import_audio_file(file, [] { return false; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->track->frames(), 441000u);
}

TEST_F(AudioDecode, AStreamThatChangesRateFails) {
    const std::string args = "-c:a libmp3lame -write_xing 0 -id3v2_version 0";
    ffmpeg("a.mp3", "-f lavfi -i 'sine=f=440:r=44100:d=0.5'", args);
    ffmpeg("b.mp3", "-f lavfi -i 'sine=f=440:r=48000:d=0.5'", args);
    const fs::path both = make("both.mp3", "cat a.mp3 b.mp3 > both.mp3");
    auto decoded = decode_audio_file(both, DecodeLimits::import_limits());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(),
              "decoded stream changed sample rate or channel count between packets");
    EXPECT_EQ(import_audio_file(both).error().error, EngineError::DecodeFailed);
}

// Runs the decode from another working directory, as a user's shell might.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    fs::path previous_;
};

TEST_F(AudioDecode, AFileNeverMakesTheDecoderOpenAnotherFileOrTheNetwork) {
    // Each of these is a small text file that the libraries' own tools would follow to another
    // source: a playlist naming a local file, concatenation lists naming a file beside them or
    // themselves (without the guard: the named file's audio, or recursion until no descriptor is
    // left), and a session description (without the guard: name lookups and UDP ports bound).
    const fs::path segment =
        ffmpeg("segment.ts", "-f lavfi -i 'sine=f=440:r=44100:d=1'", "-c:a mp2 -f mpegts");
    ffmpeg("segment.wav", "-f lavfi -i 'sine=f=440:r=44100:d=1'", "-c:a pcm_s16le");
    ASSERT_TRUE(decode_audio_file(dir_ / "segment.wav", DecodeLimits::import_limits()));
    struct Case {
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + segment.string() +
                          "\n#EXT-X-ENDLIST\n"},
        {"concat.wav", "ffconcat version 1.0\nfile 'segment.wav'\n"},
        {"concat.flac", "ffconcat version 1.0\nfile segment.wav\nfile segment.wav\n"},
        {"itself.wav", "ffconcat version 1.0\nfile 'itself.wav'\n"},
        {"session.wav",
         "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n"},
    };
    const WorkingDirectory here(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(dir_ / c.name, c.text);
        auto decoded = decode_audio_file(c.name, DecodeLimits::import_limits());
        EXPECT_FALSE(decoded.has_value());
        if (decoded) {
            continue;
        }
        EXPECT_EQ(decoded.error().kind, CodecErrorKind::Format);
        EXPECT_TRUE(decoded.error().message().starts_with("Probe failed: "))
            << decoded.error().message();
        EXPECT_EQ(import_audio_file(c.name).error().error, EngineError::DecodeFailed);
    }
}

std::string le32_text(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// The bytes of a mono 8 kHz 16-bit WAV whose chunks are `chunks`, between "fmt " and "data",
// with 16 bytes of samples whatever the data chunk's size says.
std::string wav_with_chunks(const std::string& chunks, std::uint32_t data_bytes = 16) {
    const auto le32 = le32_text;
    const std::string fmt = std::string("fmt ") + le32(16) + std::string("\x01\x00\x01\x00", 4) +
                            le32(8000) + le32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string data = "data" + le32(data_bytes) + std::string(16, '\x01');
    const std::string body = "WAVE" + fmt + chunks + data;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST_F(AudioDecode, ChunkSizesAreCheckedAgainstTheFileBeforeTheDemuxerReadsThem) {
    // An 88-byte WAV whose information list claims 2 GiB: without the check the demuxer reserves
    // and clears 2 GiB before it finds the data missing.
    const std::string huge_info = wav_with_chunks("LIST" + le32_text(0x8000'0000u) + "INFO" +
                                                  "INAM" + le32_text(0x7FFF'FFF0u) + "mixdown!");
    ASSERT_EQ(huge_info.size(), 88u);
    test_support::write_file(dir_ / "info.wav", huge_info);
    // One chunk that runs past the end, of a kind the demuxer does not know.
    test_support::write_file(dir_ / "unknown.wav",
                             wav_with_chunks("junk" + le32_text(4096) + "abcd"));
    for (const std::string name : {"info.wav", "unknown.wav"}) {
        SCOPED_TRACE(name);
        auto decoded = decode_audio_file(dir_ / name, DecodeLimits::import_limits());
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().kind, CodecErrorKind::Format);
        EXPECT_EQ(decoded.error().message(), "invalid or truncated WAV chunk");
        EXPECT_EQ(import_audio_file(dir_ / name).error().error, EngineError::DecodeFailed);
    }
    // What stays readable: a list that fits, an odd-sized chunk with its pad byte, sample data
    // running past the end (a file cut short) or of unknown size (written as a stream), and a file
    // ffmpeg writes with its own information list.
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t frames;
    };
    const std::vector<Case> readable = {
        {"fits.wav",
         wav_with_chunks("LIST" + le32_text(16) + "INFO" + "INAM" + le32_text(4) + "mix!"), 8},
        {"odd.wav", wav_with_chunks("junk" + le32_text(3) + std::string("abc\0", 4)), 8},
        {"cut.wav", wav_with_chunks("", 4000), 8},
        {"stream.wav", wav_with_chunks("", 0xFFFF'FFFFu), 8},
    };
    for (const auto& c : readable) {
        SCOPED_TRACE(c.name);
        test_support::write_file(dir_ / c.name, c.bytes);
        auto decoded = decode_audio_file(dir_ / c.name, DecodeLimits::import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->frames(), c.frames);
    }
    const fs::path titled = ffmpeg("titled.wav", "-f lavfi -i 'sine=f=440:r=8000:d=0.5'",
                                   "-c:a pcm_s16le -metadata title=Mixdown -metadata artist=Me");
    ASSERT_NE(test_support::read_file(titled).find("LIST"), std::string::npos);
    auto decoded = decode_audio_file(titled, DecodeLimits::import_limits());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->frames(), 4000u);
}

TEST_F(AudioDecode, ContainersTheProgramDoesNotOpenAreRefused) {
    // Containers whose demuxers reserve by declared sizes or follow other sources, with audio
    // any of the accepted ones would decode; also under an accepted name.
    struct Case {
        std::string name;
        std::string args;
    };
    const std::vector<Case> cases = {
        {"video.avi", "-c:a pcm_s16le -f avi"},
        {"avi.wav", "-c:a pcm_s16le -f avi"},
        {"stream.ts", "-c:a mp2 -f mpegts"},
        {"movie.nut", "-c:a pcm_s16le -f nut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = ffmpeg(c.name, "-f lavfi -i 'sine=f=440:r=8000:d=0.5'", c.args);
        ASSERT_FALSE(reference(file).empty());
        auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
        EXPECT_FALSE(decoded.has_value());
        if (decoded) {
            continue;
        }
        EXPECT_EQ(decoded.error().kind, CodecErrorKind::Format);
        EXPECT_TRUE(decoded.error().message().starts_with("Probe failed: "))
            << decoded.error().message();
    }
}

TEST_F(AudioDecode, AStatedLengthReservesNoMoreThanTheFileCanHold) {
    // A short stereo FLAC whose stream information claims 28,000,000 frames (within every limit
    // at 8 kHz): the decode reserves by what 8.5 KB can hold, and keeps only what it decoded.
    const fs::path flac = ffmpeg("claims.flac", "-f lavfi -i 'anoisesrc=r=8000:d=0.05:c=white'",
                                 "-ac 2 -c:a flac -sample_fmt s16");
    std::string bytes = test_support::read_file(flac);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // Total samples: the low 4 bits of byte 21 and bytes 22..25 of the file.
    const std::uint32_t claimed = 28'000'000;
    bytes[21] = static_cast<char>(bytes[21] & 0xF0);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(22 + i)] = static_cast<char>(claimed >> (24 - 8 * i));
    }
    test_support::write_file(flac, bytes);
    auto decoded = decode_audio_file(flac, DecodeLimits::import_limits());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->frames(), 400u);
    EXPECT_LE(decoded->samples.capacity() * sizeof(float), std::size_t{1} << 20);
}

TEST_F(AudioDecode, AFileThatGrowsIsReadUpToItsLengthAtOpening) {
    const fs::path whole = ffmpeg("grow.wav", kStereoTones, "-c:a pcm_s16le");
    auto snapshot = FileSnapshot::open(whole, 1 << 30);
    ASSERT_TRUE(snapshot.has_value());
    const auto length = snapshot->length();
    {
        std::ofstream more(whole, std::ios::binary | std::ios::app);
        more << std::string(1000, 'x');
    }
    ASSERT_TRUE(snapshot->seek(SeekFrom::End, 0).has_value());
    std::array<std::byte, 16> buffer{};
    EXPECT_EQ(snapshot->read(buffer).value(), 0u);
    EXPECT_EQ(snapshot->position(), length);
    auto beyond = snapshot->seek(SeekFrom::End, 1);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_EQ(beyond.error().kind, CodecErrorKind::Io);
    EXPECT_EQ(beyond.error().message(),
              "audio decoder attempted to seek outside the inspected file snapshot");
    EXPECT_EQ(snapshot->position(), length);
}

// [SECTION] The accumulator on its own

template <class T>
DecodedPacket packet_of(const std::vector<T>& samples, DecodedSampleType type,
                        std::uint64_t channels = 1, std::uint32_t rate = 48000) {
    DecodedPacket p;
    p.sample_rate = rate;
    p.channels = channels;
    p.frames = samples.size() / channels;
    p.frame_capacity = p.frames;
    p.type = type;
    p.planes = {samples.data()};
    return p;
}

TEST(DecodeAccumulator, ConvertsEverySampleType) {
    struct Case {
        std::string name;
        DecodedPacket packet;
        std::vector<float> expected;
    };
    const std::vector<std::uint8_t> u8 = {0, 128, 255};
    const std::vector<std::int8_t> s8 = {-128, 0, 127};
    const std::vector<std::uint16_t> u16 = {0, 32768, 65535};
    const std::vector<std::int16_t> s16 = {-32768, 0, 16384};
    const std::vector<std::uint32_t> u24 = {0, 8388608, 20000000};
    const std::vector<std::int32_t> s24 = {-9000000, -8388608, 8388607};
    const std::vector<std::uint32_t> u32 = {0, 2147483648u, 4294967295u};
    const std::vector<std::int32_t> s32 = {-2147483647 - 1, 0, 1073741824};
    const std::vector<double> f64 = {0.1, -1.5, 1e-50};
    const std::vector<Case> cases = {
        {"u8", packet_of(u8, DecodedSampleType::U8), {-1.0f, 0.0f, 0.9921875f}},
        {"s8", packet_of(s8, DecodedSampleType::S8), {-1.0f, 0.0f, 127.0f / 128.0f}},
        {"u16", packet_of(u16, DecodedSampleType::U16), {-1.0f, 0.0f, 32767.0f / 32768.0f}},
        {"s16", packet_of(s16, DecodedSampleType::S16), {-1.0f, 0.0f, 0.5f}},
        {"u24", packet_of(u24, DecodedSampleType::U24), {-1.0f, 0.0f, 8388607.0f / 8388608.0f}},
        {"s24", packet_of(s24, DecodedSampleType::S24), {-1.0f, -1.0f, 8388607.0f / 8388608.0f}},
        {"u32",
         packet_of(u32, DecodedSampleType::U32),
         {-1.0f, 0.0f, static_cast<float>(4294967295.0 / 2147483648.0 - 1.0)}},
        {"s32", packet_of(s32, DecodedSampleType::S32), {-1.0f, 0.0f, 0.5f}},
        {"f64", packet_of(f64, DecodedSampleType::F64), {0.1f, -1.5f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeAccumulator acc(DecodeLimits::import_limits(), std::nullopt, std::nullopt);
        ASSERT_TRUE(acc.append(c.packet).has_value());
        auto buffer = std::move(acc).finish().value();
        EXPECT_EQ(buffer.samples, c.expected);
        EXPECT_EQ(buffer.sample_rate, 48000u);
        EXPECT_EQ(buffer.channels, dsp::Channels::Mono);
    }
}

TEST(DecodeAccumulator, InterleavesPlanarPacketsAndNeverGrowsPastTheCeiling) {
    DecodeLimits limits = DecodeLimits::import_limits();
    limits.max_samples = 10;
    DecodeAccumulator acc(limits, std::nullopt, std::nullopt);
    const std::vector<float> left = {1, 2, 3};
    const std::vector<float> right = {-1, -2, -3};
    DecodedPacket p;
    p.sample_rate = 8000;
    p.channels = 2;
    p.frames = 3;
    p.frame_capacity = 3;
    p.planar = true;
    p.planes = {left.data(), right.data()};
    ASSERT_TRUE(acc.append(p).has_value());
    EXPECT_EQ(acc.capacity(), 6u);
    // The doubling would ask for 12 samples; the ceiling of 10 holds it.
    p.frames = 2;
    p.frame_capacity = 2;
    ASSERT_TRUE(acc.append(p).has_value());
    EXPECT_EQ(acc.capacity(), 10u);
    auto too_many = acc.append(p);
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().text, "decoded sample count");
    auto buffer = std::move(acc).finish().value();
    EXPECT_EQ(buffer.samples, (std::vector<float>{1, -1, 2, -2, 3, -3, 1, -1, 2, -2}));
}

TEST(DecodeAccumulator, ADeclaredLengthIsReservedOnceWithRoomToSpare) {
    DecodeAccumulator acc(DecodeLimits::import_limits(), 1, 8000, 6400);
    const std::vector<std::int16_t> block(100, 0);
    for (int i = 0; i < 70; ++i) {  // 7000 frames: more than declared, as with encoder padding
        ASSERT_TRUE(acc.append(packet_of(block, DecodedSampleType::S16, 1, 8000)).has_value());
        EXPECT_EQ(acc.capacity(), 6400u + 100u + 65536u);
    }
    // Within the limits' ceiling all the same.
    DecodeLimits small = DecodeLimits::import_limits();
    small.max_samples = 500;
    DecodeAccumulator capped(small, 1, 8000, 400);
    ASSERT_TRUE(capped.append(packet_of(block, DecodedSampleType::S16, 1, 8000)).has_value());
    EXPECT_EQ(capped.capacity(), 500u);
}

TEST(DecodeAccumulator, RoomFarBeyondTheDecodedSamplesIsReleased) {
    // Declared 1,000,000 frames; ten packets of 100 came.
    DecodeAccumulator acc(DecodeLimits::import_limits(), 1, 8000, 1'000'000);
    const std::vector<std::int16_t> block(100, 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(acc.append(packet_of(block, DecodedSampleType::S16, 1, 8000)).has_value());
    }
    EXPECT_GT(acc.capacity(), 1'000'000u);
    EXPECT_EQ(std::move(acc).finish().value().samples.capacity(), 1000u);
    // Room within twice the samples and the spare of a declared length stays.
    DecodeAccumulator close(DecodeLimits::import_limits(), 1, 8000, 6400);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(close.append(packet_of(block, DecodedSampleType::S16, 1, 8000)).has_value());
    }
    EXPECT_EQ(std::move(close).finish().value().samples.capacity(), 6400u + 100u + 65536u);
}

TEST(DecodeAccumulator, NothingDecodedFinishesAsEmptyStereoAt44100) {
    DecodeAccumulator acc(DecodeLimits::import_limits(), std::nullopt, std::nullopt);
    auto buffer = std::move(acc).finish().value();
    EXPECT_EQ(buffer.sample_rate, 44100u);
    EXPECT_EQ(buffer.channels, dsp::Channels::Stereo);
    EXPECT_TRUE(buffer.samples.empty());
    EXPECT_EQ(engine::Track::from_audio_buffer(buffer).error(), EngineError::InvalidAudio);
}

}  // namespace
}  // namespace dizirev::documents
