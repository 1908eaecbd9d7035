// WAV export: the headers byte by byte for the three formats, the seeded triangular dither, the
// round trip through the decoder, and the safe publication (no replacing, nothing left behind).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "documents/audio/decode/interleaved.hpp"
#include "documents/audio/wav/writer.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

namespace fs = std::filesystem;
using engine::EngineError;

// Checks WAV export at three levels. The in-memory tests build a small buffer with stereo, run it
// through write_to_memory and compare the bytes as hex text. The QuantizeSample test calls the
// rounding step directly, thousands of times on one running dither state. The WavExport tests call
// export_wav_file on a scratch directory and look at the files that result, at their decoded
// samples and at what remains after a refusal or a cancel. Samples are interleaved left, right
// unless a test changes the layout.
dsp::AudioBuffer stereo(std::uint32_t rate, std::vector<float> samples) {
    dsp::AudioBuffer b;
    b.sample_rate = rate;
    b.channels = dsp::Channels::Stereo;
    b.samples = std::move(samples);
    return b;
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Reading each byte as unsigned keeps values above 0x7f from becoming negative indexes: 0xfe
    // gives 15 and 14, so "fe".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Written {
    std::expected<void, CodecError> result;
    std::string bytes;
    float progress;
};

// Runs the writer with no file involved and gathers all that a test may check: the result, the
// bytes and the last reported progress. On failure the bytes are whatever had reached the sink by
// then.
Written write_to_memory(const dsp::AudioBuffer& buffer, WavExportFormat format,
                        std::optional<std::uint64_t> dither) {
    engine::JobControl control(nullptr);
    engine::NotifyClock clock;
    // The total is counted in frames, so two samples make one unit of progress.
    ExportProgress progress{control, clock, buffer.samples.size() / 2};
    OutputSink sink = OutputSink::memory();
    auto result = write_wav(sink, buffer, format, dither, progress);
    const auto& b = sink.bytes();
    // The bytes are copied into a string here because b refers to the local sink, which ends with
    // this function.
    return {result, std::string(reinterpret_cast<const char*>(b.data()), b.size()),
            control.progress.load()};
}

TEST(WavWriter, HeadersAreLaidOutByteForByte) {
    // Two frames at 48000 Hz of the samples 0.5, -0.25, 1.0, -1.0, without dither.
    const auto buffer = stereo(48000, {0.5f, -0.25f, 1.0f, -1.0f});
    // Both strings are hex, with adjacent literals joined per field. The second RIFF field is the
    // file size less 8: for Pcm24 the header takes 68 bytes and two frames take 12, so 68 + 12 - 8
    // = 72, or 0x48.
    struct Case {
        WavExportFormat format;
        std::string header;
        std::string samples;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {WavExportFormat::Pcm16,
         "52494646" "2c000000" "57415645" "666d7420" "10000000" "0100" "0200" "80bb0000"
         "00ee0200" "0400" "1000" "64617461" "08000000",
         "0040" "00e0" "ff7f" "0080"},
        {WavExportFormat::Pcm24,
         "52494646" "48000000" "57415645" "666d7420" "28000000" "feff" "0200" "80bb0000"
         "00650400" "0600" "1800" "1600" "1800" "03000000"
         "0100000000001000800000aa00389b71" "64617461" "0c000000",
         "000040" "0000e0" "ffff7f" "000080"},
        {WavExportFormat::Float32,
         "52494646" "4c000000" "57415645" "666d7420" "28000000" "feff" "0200" "80bb0000"
         "00dc0500" "0800" "2000" "1600" "2000" "03000000"
         "0300000000001000800000aa00389b71" "64617461" "10000000",
         "0000003f" "000080be" "0000803f" "000080bf"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto w = write_to_memory(buffer, c.format, std::nullopt);
        ASSERT_TRUE(w.result.has_value()) << w.result.error().message();
        EXPECT_EQ(hex(w.bytes), c.header + c.samples);
        EXPECT_EQ(w.progress, 1.0f);
    }
}

TEST(WavWriter, RefusesWhatRiffCannotHold) {
    struct Case {
        std::string name;
        dsp::AudioBuffer buffer;
        WavExportFormat format;
        std::optional<std::uint64_t> dither;
        std::string message;
    };
    // Three samples make one full stereo frame and half of another.
    dsp::AudioBuffer odd = stereo(48000, {0.0f, 0.0f, 0.0f});
    // The byte rate case fails on its rate, not on its length: 600,000,000 frames of 8 bytes are
    // 4,800,000,000 bytes a second, above the 4,294,967,295 that a 32-bit field holds.
    const std::vector<Case> cases = {
        {"partial frame", odd, WavExportFormat::Pcm16, std::nullopt,
         "PCM needs a sample rate and complete mono or stereo frames"},
        {"not finite", stereo(48000, {0.0f, NAN}), WavExportFormat::Pcm16, std::nullopt,
         "PCM contains a nonfinite sample"},
        {"dithered float", stereo(48000, {0.0f, 0.0f}), WavExportFormat::Float32, 1,
         "dither is only defined for integer PCM"},
        {"byte rate", stereo(600'000'000, {0.0f, 0.0f}), WavExportFormat::Float32, std::nullopt,
         "PCM payload or rate exceeds RIFF limits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = write_to_memory(c.buffer, c.format, c.dither);
        ASSERT_FALSE(w.result.has_value());
        EXPECT_EQ(w.result.error().kind, CodecErrorKind::InvalidInput);
        EXPECT_EQ(w.result.error().message(), c.message);
        // An empty sink shows that the input is checked before the first header byte goes out.
        EXPECT_TRUE(w.bytes.empty());
    }
}

TEST(WavWriter, PlanarStereoIsWrittenInterleaved) {
    auto planar = stereo(44100, {0.5f, 0.25f, -0.5f, -0.25f});  // L L R R
    planar.layout = dsp::SampleLayout::Planar;
    // The same two frames as the planar buffer, (0.5, -0.5) and (0.25, -0.25). Float32 without
    // dither involves no rounding, so only the sample order can make the bytes differ.
    const auto interleaved = stereo(44100, {0.5f, -0.5f, 0.25f, -0.25f});
    EXPECT_EQ(write_to_memory(planar, WavExportFormat::Float32, std::nullopt).bytes,
              write_to_memory(interleaved, WavExportFormat::Float32, std::nullopt).bytes);
}

TEST(QuantizeSample, FullScaleClampsAndDitherStaysWithinOneStep) {
    for (const auto& [bits, seed] :
         {std::pair{16u, kPcm16DitherSeed}, std::pair{24u, kPcm24DitherSeed}}) {
        SCOPED_TRACE(bits);
        // The largest positive code, 32767 for 16 bits and 8388607 for 24. The negative side
        // reaches one further, to -top - 1.
        const std::int32_t top = (1 << (bits - 1)) - 1;
        // One state serves all the calls of a bit depth, so the draws vary from call to call,
        // while the fixed seed makes the counts repeat on every run.
        std::optional<std::uint64_t> state = seed;
        std::map<std::int32_t, int> at_minus_one;
        std::map<std::int32_t, int> silence;
        for (int i = 0; i < 40000; ++i) {
            EXPECT_EQ(quantize_sample(bits, state, 1.0f), top);
            ++at_minus_one[quantize_sample(bits, state, -1.0f)];
            ++silence[quantize_sample(bits, state, 0.0f)];
        }
        // Dither around -1.0 would round to three neighbouring codes, but the lowest is out of
        // range and is clamped onto -top - 1, which leaves two.
        EXPECT_EQ(at_minus_one.size(), 2u);
        EXPECT_TRUE(at_minus_one.contains(-top - 1) && at_minus_one.contains(-top));
        // Triangular dither over (-1, 1) LSB rounds to -1 and +1 an eighth of the time each.
        ASSERT_EQ(silence.size(), 3u);
        // The triangle's tail beyond half a step has area 0.5 * 0.5 * 0.5 = 0.125. With 40000
        // draws the standard error is about 0.002, so a margin of 0.01 leaves room for chance.
        EXPECT_NEAR(silence[-1] / 40000.0, 0.125, 0.01);
        EXPECT_NEAR(silence[0] / 40000.0, 0.75, 0.01);
        EXPECT_NEAR(silence[1] / 40000.0, 0.125, 0.01);
    }
    std::optional<std::uint64_t> none;
    EXPECT_EQ(quantize_sample(16, none, 0.5f / 32768.0f), 1);  // halves away from zero
    EXPECT_EQ(quantize_sample(16, none, -0.5f / 32768.0f), -1);
    // The quantizer maps NaN to zero, whereas write_wav refuses a buffer that contains one.
    EXPECT_EQ(quantize_sample(16, none, NAN), 0);
}

class WavExport : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so scratch_ must precede dir_ and notifier_
    // must precede control_.
    test_support::ScratchDir scratch_{"dizirev-wav"};
    const fs::path dir_ = scratch_.path();
    std::shared_ptr<base::RepaintNotifier> notifier_ = base::RepaintNotifier::create();
    engine::JobControl control_{notifier_};
    engine::NotifyClock clock_;

    // Makes a repeatable stereo signal, or zeros when silent is set. The peaks of 0.5 and 0.25
    // stay far from full scale, so dither never meets the clamp, and the channels differ so that a
    // swap would show.
    dsp::AudioBuffer mix(std::size_t frames, bool silent = false) const {
        std::vector<float> samples(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[2 * i] = silent ? 0.0f : 0.5f * std::sin(0.01f * float(i));
            samples[2 * i + 1] = silent ? 0.0f : 0.25f * std::cos(0.013f * float(i));
        }
        return stereo(48000, std::move(samples));
    }
};

TEST_F(WavExport, TheSameMixExportsToTheSameBytes) {
    const auto rendered = mix(10000);
    for (auto format : {WavExportFormat::Pcm16, WavExportFormat::Pcm24, WavExportFormat::Float32}) {
        SCOPED_TRACE(static_cast<int>(format));
        const fs::path a = dir_ / ("a" + std::to_string(int(format)) + ".wav");
        const fs::path b = dir_ / ("b" + std::to_string(int(format)) + ".wav");
        ASSERT_TRUE(export_wav_file(rendered, a, format, control_, clock_).has_value());
        EXPECT_EQ(control_.progress.load(), 1.0f);
        // The second export needs its own path, since an existing target is refused. Equal bytes
        // mean that the dither restarts from the same point for each export.
        ASSERT_TRUE(export_wav_file(rendered, b, format, control_, clock_).has_value());
        EXPECT_EQ(test_support::read_file(a), test_support::read_file(b));
    }
    // The 2 in the name is the format's enum value. Float32 has a 68-byte header and 8 bytes per
    // stereo frame, which makes 80068 bytes.
    EXPECT_EQ(fs::file_size(dir_ / "a2.wav"), 68u + 10000u * 8u);
}

TEST_F(WavExport, ExportsDecodeBackToTheMix) {
    const auto rendered = mix(5000);
    for (auto format : {WavExportFormat::Pcm16, WavExportFormat::Pcm24, WavExportFormat::Float32}) {
        SCOPED_TRACE(static_cast<int>(format));
        const fs::path file = dir_ / ("mix" + std::to_string(int(format)) + ".wav");
        ASSERT_TRUE(export_wav_file(rendered, file, format, control_, clock_).has_value());
        auto decoded = decode_audio_file(file, DecodeLimits::import_limits());
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->sample_rate, 48000u);
        ASSERT_EQ(decoded->samples.size(), rendered.samples.size());
        // One quantizer step on the decoded scale. It is zero for Float32, which must therefore
        // come back exactly.
        const double step = format == WavExportFormat::Pcm16   ? 1.0 / 32768
                            : format == WavExportFormat::Pcm24 ? 1.0 / 8388608
                                                               : 0.0;
        for (std::size_t i = 0; i < decoded->samples.size(); ++i) {
            // Rounding adds at most half a step and the dither less than one, hence the bound of
            // 1.5 steps.
            ASSERT_LE(std::abs(double(decoded->samples[i]) - rendered.samples[i]), 1.5 * step) << i;
        }
    }
}

TEST_F(WavExport, SilenceDithersToOneStepAtMost) {
    const fs::path file = dir_ / "silence.wav";
    ASSERT_TRUE(export_wav_file(mix(20000, true), file, WavExportFormat::Pcm16, control_, clock_)
                    .has_value());
    const std::string bytes = test_support::read_file(file);
    std::map<std::int16_t, int> values;
    // Samples start at byte 44, after the Pcm16 header, and take two bytes each.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        ++values[v];
    }
    // Silence must give all three codes: a lone zero would mean that the file export applied no
    // dither.
    EXPECT_EQ(values.size(), 3u);
    EXPECT_TRUE(values.contains(-1) && values.contains(0) && values.contains(1));
}

TEST_F(WavExport, AnExistingTargetIsRefusedAndKept) {
    const fs::path file = dir_ / "master.wav";
    test_support::write_file(file, "mine");
    EXPECT_EQ(
        export_wav_file(mix(100), file, WavExportFormat::Pcm24, control_, clock_).error().error,
        EngineError::WriteFailed);
    EXPECT_EQ(test_support::read_file(file), "mine");
    // The listing also shows that the refused export left no temporary file beside the target.
    EXPECT_EQ(test_support::names_in(dir_), std::vector<std::string>{"master.wav"});
    // A missing parent directory is reported as the same error as an occupied target.
    EXPECT_EQ(export_wav_file(mix(100), dir_ / "no" / "such.wav", WavExportFormat::Pcm24, control_,
                              clock_)
                  .error()
                  .error,
              EngineError::WriteFailed);
}

TEST_F(WavExport, CancellingLeavesNoFile) {
    const fs::path file = dir_ / "master.wav";
    // The flag is up before the first progress report of the writing phase.
    control_.request_cancel();
    EXPECT_EQ(
        export_wav_file(mix(20000), file, WavExportFormat::Pcm16, control_, clock_).error().error,
        EngineError::Cancelled);
    // Neither the target nor a partly written file may remain in the directory.
    EXPECT_TRUE(test_support::names_in(dir_).empty());
    EXPECT_LT(control_.progress.load(), 1.0f);
}

}  // namespace
}  // namespace dizirev::documents
