/*
 * Tests sample-rate conversion from outside: how many frames come back, when a request is refused
 * or stopped, and whether the sound survives the change of rate. Two small builders wrap samples
 * in a buffer and make seeded noise, and each conversion yields either a buffer or an error, which
 * is checked before the samples are read. Expected lengths rest on the rounded ratio frames *
 * target / source, whose integer arithmetic has a test of its own. Expected signals come from an
 * impulse, a computed sine, the other channel layout and a reference made by driving soxr
 * directly, which must match bit for bit.
 */
#include "dsp/resample.hpp"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dizirev::dsp {
namespace {

// Checks nothing, so the refusal tests can build buffers with rate 0 or no channels. The sample
// vector is taken by value and moved in, which leaves a caller's named vector intact.
AudioBuffer make_audio(std::uint32_t rate, Channels channels, std::vector<float> samples,
                       SampleLayout layout = SampleLayout::Interleaved) {
    return AudioBuffer{rate, channels, std::move(samples), layout};
}

// The same seed gives the same samples on every run, so a failure can be repeated. Values stay
// within half of full scale.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

TEST(ConvertSampleRate, AsksTheCancelCheckBetweenChunksAndStopsOnTrue) {
    // Ten seconds: dozens of chunks, each one a place to stop.
    const AudioBuffer in = make_audio(44100, Channels::Stereo, noise(2 * 441000, 7));
    // Captured by reference, so it counts across all the calls. The third question gets true, and
    // the count of exactly 3 afterwards shows that nothing is asked again once the answer was to
    // stop.
    int asked = 0;
    const auto out = convert_sample_rate(in, 48000, [&asked] { return ++asked >= 3; });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ResampleError::Kind::Cancelled);
    EXPECT_EQ(out.error().message(), "resampling cancelled");
    EXPECT_EQ(asked, 3);

    asked = 0;
    const auto whole = convert_sample_rate(in, 48000, [&asked] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(whole);
    // 441000 input frames * 48000 / 44100 is exactly 480000 output frames, times two channels.
    EXPECT_EQ(whole->samples.size(), 2u * 480000u);
    // 441000 / 16384 is about 26.9, so a bound of 20 leaves room for small differences in how the
    // chunks are cut.
    EXPECT_GT(asked, 20);  // one question per chunk of 16384 frames
}

TEST(ResampledFrames, RoundsTheExactRatio) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t frames;
        std::uint32_t source, target;
        // Empty means that no answer exists, either because the source rate is zero or because the
        // result exceeds 64 bits.
        std::optional<std::uint64_t> want;
    };
    // The rows near kMax sit on both sides of the limit. Halving 2^64 - 1 gives 2^63 - 0.5, which
    // rounds up to 2^63. Doubling 2^63 - 1 gives 2^64 - 2, which still fits, while doubling 2^63
    // gives 2^64, which does not.
    const Case cases[] = {
        {44100, 44100, 48000, 48000},
        {1, 48000, 8000, 0},   // 1/6 rounds down
        {3, 48000, 8000, 1},   // exactly a half rounds up
        {7, 44100, 48000, 8},  // 7.62
        {12345, 48000, 44100, 11342},
        {0, 44100, 48000, 0},
        {kMax, 3, 3, kMax},  // large products stay exact
        {kMax, 2, 1, std::uint64_t{1} << 63},
        {kMax, 1, 2, std::nullopt},  // the result does not fit
        {kMax / 2 + 1, 1, 2, std::nullopt},
        {kMax / 2, 1, 2, kMax - 1},
        {5, 0, 48000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames " << c.source << " -> " << c.target);
        // Compares optional with optional, so a row without a result passes only if the function
        // returns none either.
        EXPECT_EQ(resampled_frames(c.frames, c.source, c.target), c.want);
    }
}

TEST(ConvertSampleRate, OutputHasTheRoundedLengthAndTheTargetRate) {
    struct Case {
        Channels channels;
        SampleLayout layout;
        std::uint64_t frames;
        std::uint32_t source, target;
        // Counted in frames; the check below multiplies by the channel count to get samples.
        std::uint64_t want_frames;
    };
    // A single frame from 48000 to 8000 is a sixth of a frame and rounds to 0, so success with an
    // empty buffer is a valid outcome. Multi(1) and Multi(2) are accepted here: the channel count
    // decides, not the way it was written.
    const Case cases[] = {
        {Channels::Stereo, SampleLayout::Interleaved, 44100, 44100, 48000, 48000},
        {Channels::Stereo, SampleLayout::Planar, 44100, 44100, 48000, 48000},
        {Channels::Mono, SampleLayout::Interleaved, 12345, 48000, 44100, 11342},
        {Channels::Multi(2), SampleLayout::Interleaved, 1000, 8000, 384000, 48000},
        {Channels::Multi(1), SampleLayout::Interleaved, 100, 96000, 44100, 46},
        {Channels::Stereo, SampleLayout::Interleaved, 1, 48000, 8000, 0},
        {Channels::Stereo, SampleLayout::Planar, 0, 44100, 48000, 0},
        // The exact duration ends half-way into the last output frame, which rounds up: the
        // resampler must still deliver that frame.
        {Channels::Stereo, SampleLayout::Interleaved, 240, 48000, 44100, 221},
        {Channels::Stereo, SampleLayout::Planar, 400, 48000, 44100, 368},
        {Channels::Mono, SampleLayout::Interleaved, 480, 96000, 44100, 221},
        {Channels::Stereo, SampleLayout::Interleaved, 960, 192000, 44100, 221},
        {Channels::Stereo, SampleLayout::Interleaved, 1000, 48000, 88200, 1838},
        {Channels::Stereo, SampleLayout::Interleaved, 48000, 96000, 11025, 5513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames " << c.source << " -> " << c.target);
        const auto out = convert_sample_rate(
            make_audio(c.source, c.channels, noise(c.frames * c.channels.count(), 7), c.layout),
            c.target);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // touched on a result that holds a value.
        ASSERT_TRUE(out.has_value()) << out.error().message();
        EXPECT_EQ(out->sample_rate, c.target);
        EXPECT_EQ(out->channels, c.channels);
        // Planar input also comes out interleaved once a real conversion takes place; only the
        // equal-rate copy below keeps its layout.
        EXPECT_EQ(out->layout, SampleLayout::Interleaved);
        EXPECT_EQ(out->samples.size(), c.want_frames * c.channels.count());
    }
}

TEST(ConvertSampleRate, EqualRatesGiveAnUnchangedCopy) {
    // Values up to 6 lie far beyond full scale, so exact equality also shows that the copy is not
    // clipped. Planar input shows that it is not reordered either.
    const AudioBuffer in =
        make_audio(48000, Channels::Stereo, {1, 2, 3, 4, 5, 6}, SampleLayout::Planar);
    const auto out = convert_sample_rate(in, 48000);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->samples, in.samples);
    EXPECT_EQ(out->layout, SampleLayout::Planar);
    EXPECT_EQ(out->channels, Channels::Stereo);
    EXPECT_EQ(out->sample_rate, 48000u);
}

// An impulse at input frame i must peak at output frame i * target / source, with a symmetric
// (linear-phase) response around it, on every channel.
TEST(ConvertSampleRate, ImpulseComesOutWithoutDelay) {
    struct Case {
        std::uint32_t source, target;
        std::uint64_t at, want_at;
    };
    // Each position maps to a whole output frame, for example 441 * 48000 / 44100 = 480. A
    // fractional position would put the true peak between two frames, and the samples on either
    // side would no longer mirror each other.
    const Case cases[] = {
        {44100, 48000, 441, 480},   {48000, 44100, 480, 441},  {44100, 96000, 441, 960},
        {96000, 48000, 2000, 1000}, {8000, 384000, 100, 4800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        // The impulse sits a quarter of the way in, which leaves silence on both sides for the
        // filter's response to spread into.
        const std::uint64_t frames = 4 * c.at;
        std::vector<float> samples(frames * 2, 0.0f);
        samples[2 * c.at] = 1.0f;
        samples[2 * c.at + 1] = -0.5f;
        const auto out =
            convert_sample_rate(make_audio(c.source, Channels::Stereo, samples), c.target);
        ASSERT_TRUE(out.has_value()) << out.error().message();
        const std::vector<float>& s = out->samples;
        std::uint64_t peak = 0;
        for (std::uint64_t j = 0; j < s.size() / 2; ++j) {
            // The strict comparison keeps the earliest of equal peaks. Only the left channel is
            // searched; the right one is then checked at the same place.
            if (std::abs(s[2 * j]) > std::abs(s[2 * peak]))
                peak = j;
        }
        EXPECT_EQ(peak, c.want_at);
        for (std::uint64_t d = 1; d <= 8; ++d) {
            EXPECT_NEAR(s[2 * (peak - d)], s[2 * (peak + d)], 1e-4f) << d;
        }
        // The right channel is the same response at -0.5.
        for (std::uint64_t j = peak - 8; j <= peak + 8; ++j) {
            EXPECT_NEAR(s[2 * j + 1], -0.5f * s[2 * j], 1e-5f) << j;
        }
    }
}

// A tone well inside the passband keeps its amplitude and phase: compare with the same tone
// generated directly at the target rate.
TEST(ConvertSampleRate, ToneIsCarriedAccurately) {
    constexpr double kHz = 997.0;
    // One second of input, so the output must hold exactly kTarget frames.
    constexpr std::uint32_t kSource = 44100, kTarget = 48000;
    std::vector<float> in(kSource);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(i) / kSource));
    }
    const auto out = convert_sample_rate(make_audio(kSource, Channels::Mono, in), kTarget);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->samples.size(), kTarget);
    // Away from the clip's edges, where the filter sees the cut-off signal.
    for (std::size_t j = 2000; j < kTarget - 2000; ++j) {
        // Output frame j stands at j / kTarget seconds, so the phase is compared as well as the
        // level. The tone moves by up to 0.5 * 2 * pi * 997 / 48000, about 0.065 per frame, so a
        // slip of even a hundredth of a frame would break the 1e-4 tolerance.
        const double want =
            0.5 * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(j) / kTarget);
        ASSERT_NEAR(out->samples[j], want, 1e-4) << j;
    }
}

TEST(ConvertSampleRate, PlanarAndInterleavedGiveIdenticalOutput) {
    const std::size_t frames = 3001;
    // Different seeds keep the channels unlike each other, so a swap or a mix-up of left and right
    // would show.
    const std::vector<float> left = noise(frames, 1);
    const std::vector<float> right = noise(frames, 2);
    std::vector<float> interleaved, planar(left);
    planar.insert(planar.end(), right.begin(), right.end());
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    // A trailing partial frame is ignored in both layouts.
    planar.push_back(0.25f);
    // Both vectors now hold 6003 samples, which is 3001 whole frames and one sample over. In the
    // planar buffer the right channel must still start at sample 3001.
    interleaved.push_back(0.25f);
    const auto a = convert_sample_rate(make_audio(44100, Channels::Stereo, interleaved), 48000);
    const auto b = convert_sample_rate(
        make_audio(44100, Channels::Stereo, planar, SampleLayout::Planar), 48000);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(a->samples, b->samples);

    // And each channel is converted on its own: the left side equals the mono conversion.
    const auto mono = convert_sample_rate(make_audio(44100, Channels::Mono, left), 48000);
    ASSERT_TRUE(mono.has_value());
    // Fatal on purpose, since the loop below indexes both buffers by the mono length.
    ASSERT_EQ(mono->samples.size() * 2, a->samples.size());
    for (std::size_t j = 0; j < mono->samples.size(); ++j) {
        ASSERT_NEAR(a->samples[2 * j], mono->samples[j], 1e-6f) << j;
    }
}

// The conversion in one call to the resampler: the whole input, then the silence past its end
// as far as the filter reaches, then the flush. Chunked feeding must give exactly this.
std::vector<float> convert_in_one_call(const AudioBuffer& in, std::uint32_t target) {
    // Expects interleaved input with at least one channel, a nonzero source rate and a length
    // whose result fits, because the frame count divides by the channels and the optional is
    // dereferenced unchecked.
    const std::size_t channels = in.channels.count();
    const std::size_t frames = in.samples.size() / channels;
    const std::size_t wanted = *resampled_frames(frames, in.sample_rate, target);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    // The quality recipe, the passband edge and the sample format all shape the output bits, so a
    // change to them in the converter needs the same change here.
    quality.passband_end = 0.95;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(in.sample_rate, target, static_cast<unsigned>(channels), &error, &io,
                           &quality, &runtime);
    EXPECT_EQ(error, nullptr);
    std::vector<float> out(wanted * channels);
    std::size_t total = 0;
    // The rate ratio rounded up plus a fixed reach, in input frames: 96000 to 44100 gives 3 + 258
    // = 261, and any upsampling gives 1 + 258 = 259.
    const std::size_t padding = (in.sample_rate + target - 1) / target + 258;
    const std::vector<float> silence(padding * channels, 0.0f);
    for (const auto& [data, n] :
         {std::pair{in.samples.data(), frames}, std::pair{silence.data(), padding}}) {
        std::size_t used = 0;
        // soxr may take only part of the input or fill only part of the output, so both counts
        // advance by what it reports. They are in frames, hence the factor of channels on the
        // pointers.
        while (used < n && total < wanted) {
            std::size_t took = 0;
            std::size_t gave = 0;
            soxr_process(s, data + used * channels, n - used, &took, out.data() + total * channels,
                         wanted - total, &gave);
            used += took;
            total += gave;
            // No progress on either side would otherwise loop forever.
            if (took == 0 && gave == 0)
                break;
        }
    }
    while (total < wanted) {
        std::size_t gave = 0;
        // Null input tells soxr that the signal has ended, so it hands out what it still holds.
        soxr_process(s, nullptr, 0, nullptr, out.data() + total * channels, wanted - total, &gave);
        total += gave;
        if (gave == 0)
            break;
    }
    soxr_delete(s);
    // Reports a flush that ran dry too early. It is not fatal because a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_EQ(total, wanted);
    return out;
}

// Lengths around the feeding chunk (16384 frames), up and down, mono and stereo.
TEST(ConvertSampleRate, ChunkedFeedingEqualsOneCall) {
    struct Case {
        std::uint32_t source, target;
        Channels channels;
        std::size_t frames;
    };
    // In chunks, 50000 frames are three full ones and 848 over, 2 * 16384 + 1 leaves a single
    // frame for the third, 16383 falls one short of a chunk and 16384 fills one exactly.
    const Case cases[] = {
        {44100, 48000, Channels::Stereo, 50000}, {48000, 44100, Channels::Mono, 2 * 16384 + 1},
        {96000, 44100, Channels::Stereo, 16383}, {22050, 96000, Channels::Stereo, 40000},
        {48000, 8000, Channels::Mono, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target) + ", " +
                     std::to_string(c.frames) + " frames");
        const AudioBuffer in =
            make_audio(c.source, c.channels, noise(c.frames * c.channels.count(), c.source));
        const auto out = convert_sample_rate(in, c.target);
        ASSERT_TRUE(out.has_value());
        const std::vector<float> reference = convert_in_one_call(in, c.target);
        // The sizes must agree first, or memcmp would read past the shorter buffer.
        ASSERT_EQ(out->samples.size(), reference.size());
        EXPECT_EQ(
            std::memcmp(out->samples.data(), reference.data(), reference.size() * sizeof(float)),
            0);
    }
}

TEST(ConvertSampleRate, RefusesWhatItCannotConvert) {
    using Kind = ResampleError::Kind;
    struct Case {
        const char* name;
        AudioBuffer in;
        std::uint32_t target;
        Kind want;
    };
    // The row with both rates 0 shows that a zero rate is refused even though the rates are equal,
    // which would otherwise mean a plain copy. The row without channels carries no samples, since
    // no frame count can be formed from zero channels.
    const std::vector<Case> cases = {
        {"source rate 0", make_audio(0, Channels::Stereo, {0, 0}), 48000, Kind::InvalidRate},
        {"target rate 0", make_audio(48000, Channels::Stereo, {0, 0}), 0, Kind::InvalidRate},
        {"both 0", make_audio(0, Channels::Mono, {0}), 0, Kind::InvalidRate},
        {"six channels", make_audio(44100, Channels::Multi(6), std::vector<float>(12)), 48000,
         Kind::UnsupportedChannels},
        {"no channels", make_audio(44100, Channels::Multi(0), {}), 48000,
         Kind::UnsupportedChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = convert_sample_rate(c.in, c.target);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().kind, c.want);
        EXPECT_FALSE(out.error().message().empty());
        if (c.want == Kind::UnsupportedChannels) {
            EXPECT_NE(out.error().message().find("only mono and stereo"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace dizirev::dsp
