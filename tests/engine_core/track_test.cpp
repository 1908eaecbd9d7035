/*
 * Checks how tracks are built from sample data, converted to another rate and played frame by
 * frame through PlayRange. Building and converting return either a shared track or an EngineError,
 * so the tests name the exact error expected. The PlayRange tests follow one cycle: the
 * constructor or update() places the range and cursor, next_frame() advances them, and the
 * accessors show the gain, tail and crossfade that result. Expected values are worked out by hand
 * from the rate, so at 48 kHz a 4 ms fade is 192 frames and a 10 ms crossfade is 480.
 */
#include "engine/core/track.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace dizirev::engine {
namespace {

using dsp::AudioBuffer;
using dsp::Channels;
using dsp::SampleLayout;

// Ordered comparisons with NaN are false, so a range check such as `x < low || x > high` lets it
// through. The tables below therefore give it cases of its own.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Unwraps the result for tests that need a valid track. A refusal is recorded as a test failure
// and yields a null track. EXPECT is used because ASSERT returns without a value, which does not
// compile in a function that returns one.
SharedTrack make_track(std::uint32_t rate, std::vector<float> samples) {
    auto t = Track::from_interleaved(rate, std::move(samples));
    EXPECT_TRUE(t.has_value());
    return t.value_or(nullptr);
}

// With constant samples the output shows the applied gain directly: left equals the gain and right
// is -0.5 times it. The channels differ in size and sign, so swapped or mixed channels show up
// too.
SharedTrack constant_track(std::uint64_t frames, float left = 1.0f, float right = -0.5f) {
    std::vector<float> s;
    for (std::uint64_t i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return make_track(48000, std::move(s));
}

// ---- Track ----

TEST(Track, FromInterleavedChecksLimits) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::vector<float> samples;
        std::optional<EngineError> error;
    };
    // Samples count single values, not frames, so {0, 0} is one stereo frame. Both rate limits are
    // inclusive: 8000 and 384000 pass, while 7999 and 384001 are refused.
    const std::vector<Case> cases = {
        {"one frame at 48 kHz", 48000, {0.5f, -0.5f}, std::nullopt},
        {"lowest rate", 8000, {0, 0}, std::nullopt},
        {"highest rate", 384000, {0, 0}, std::nullopt},
        {"rate just below", 7999, {0, 0}, EngineError::InvalidAudio},
        {"rate just above", 384001, {0, 0}, EngineError::InvalidAudio},
        {"rate 0", 0, {0, 0}, EngineError::InvalidAudio},
        {"no samples", 48000, {}, EngineError::InvalidAudio},
        {"odd count", 48000, {0, 0, 0}, EngineError::InvalidAudio},
        {"NaN sample", 48000, {0, 0, kNan, 0}, EngineError::InvalidAudio},
        {"infinite sample", 48000, {0, -kInf}, EngineError::InvalidAudio},
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure message. It matters most for the ASSERT lines, which
        // leave the whole test at once, so later cases do not run.
        SCOPED_TRACE(c.name);
        const auto t = Track::from_interleaved(c.rate, c.samples);
        if (c.error) {
            ASSERT_FALSE(t.has_value());
            EXPECT_EQ(t.error(), *c.error);
        } else {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ((*t)->sample_rate(), c.rate);
            EXPECT_EQ((*t)->frames(), c.samples.size() / 2);
            EXPECT_TRUE(std::ranges::equal((*t)->samples(), c.samples));
            EXPECT_EQ((*t)->buffer().channels, Channels::Stereo);
            EXPECT_EQ((*t)->buffer().layout, SampleLayout::Interleaved);
        }
    }
}

// The size limits need buffers at the limit itself (hundreds of megabytes), so they share one
// test that holds one such buffer at a time.
TEST(Track, SizeLimitsAtTheirEdges) {
    // Too many samples is reported before the odd count.
    EXPECT_EQ(Track::from_interleaved(48000, std::vector<float>(kMaxTrackSamples + 1)).error(),
              EngineError::AudioTooLarge);
    // A multichannel buffer one frame over the limit is too large rather than refused for its
    // layout.
    EXPECT_EQ(Track::from_audio_buffer(AudioBuffer{48000, Channels::Multi(1),
                                                   std::vector<float>(kMaxTrackFrames + 1),
                                                   SampleLayout::Interleaved})
                  .error(),
              EngineError::AudioTooLarge);

    // The limit itself is accepted. Two samples make a frame, so this silent track also has
    // exactly kMaxTrackFrames frames.
    const auto longest = Track::from_interleaved(44100, std::vector<float>(kMaxTrackSamples));
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ((*longest)->frames(), kMaxTrackFrames);
    // At 48 kHz the same duration would need more frames than a track may hold.
    EXPECT_EQ(Track::resample_to(*longest, 48000).error(), EngineError::AudioTooLarge);
    // Converting to the rate a track already has returns the same object, as the pointer
    // comparison shows. No second buffer is made, which counts for a track of this size.
    const auto same = Track::resample_to(*longest, 44100);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->get(), longest->get());
}

TEST(Track, FromAudioBufferAlwaysPlaysInterleavedStereo) {
    struct Case {
        const char* name;
        AudioBuffer in;
        std::optional<std::vector<float>> want;  // nullopt: InvalidAudio
    };
    // Planar input holds the whole left channel before the right, so {1, 2, 3, 10, 20, 30} is
    // three frames and comes out as 1, 10, 2, 20, 3, 30. The factor of ten makes a misplaced
    // sample easy to spot. Multi(2) is refused although it has two channels: here the channel tag
    // decides, not the count.
    const std::vector<Case> cases = {
        {"mono is doubled",
         {44100, Channels::Mono, {1, 2, 3}, SampleLayout::Interleaved},
         std::vector<float>{1, 1, 2, 2, 3, 3}},
        {"interleaved stereo as it is",
         {44100, Channels::Stereo, {1, 2, 3, 4}, SampleLayout::Interleaved},
         std::vector<float>{1, 2, 3, 4}},
        {"planar stereo is interleaved",
         {44100, Channels::Stereo, {1, 2, 3, 10, 20, 30}, SampleLayout::Planar},
         std::vector<float>{1, 10, 2, 20, 3, 30}},
        {"planar stereo of odd length",
         {44100, Channels::Stereo, {1, 2, 3}, SampleLayout::Planar},
         std::nullopt},
        {"interleaved stereo of odd length",
         {44100, Channels::Stereo, {1, 2, 3}, SampleLayout::Interleaved},
         std::nullopt},
        {"two-channel multichannel",
         {44100, Channels::Multi(2), {1, 2}, SampleLayout::Interleaved},
         std::nullopt},
        {"no channels",
         {44100, Channels::Multi(0), {1, 2}, SampleLayout::Interleaved},
         std::nullopt},
        {"empty mono", {44100, Channels::Mono, {}, SampleLayout::Interleaved}, std::nullopt},
        {"mono with NaN",
         {44100, Channels::Mono, {0, kNan}, SampleLayout::Interleaved},
         std::nullopt},
        {"mono at 7999 Hz", {7999, Channels::Mono, {0}, SampleLayout::Interleaved}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = Track::from_audio_buffer(c.in);
        if (!c.want) {
            ASSERT_FALSE(t.has_value());
            EXPECT_EQ(t.error(), EngineError::InvalidAudio);
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ((*t)->sample_rate(), 44100u);
        EXPECT_TRUE(std::ranges::equal((*t)->samples(), *c.want));
    }
}

TEST(Track, ResampleToConvertsOrReportsTheRate) {
    // A 441 Hz sine at 44.1 kHz has 100 frames per period. The 4410 frames last 0.1 s, which is
    // 4410 * 48000 / 44100 = 4800 frames after conversion. The right channel is the left one
    // inverted.
    std::vector<float> tone;
    for (int i = 0; i < 4410; ++i) {
        const auto x =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * i / 44100.0));
        tone.push_back(x);
        tone.push_back(-x);
    }
    const SharedTrack source = make_track(44100, tone);

    const auto up = Track::resample_to(source, 48000);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ((*up)->sample_rate(), 48000u);
    EXPECT_EQ((*up)->frames(), 4800u);
    // Frame 480 at 48 kHz is the same instant as frame 441 at 44.1 kHz.
    EXPECT_NEAR((*up)->frame(2400)[0], source->frame(2205)[0], 1e-3f);
    // Frame 2205 lies 22.05 periods into the tone, where left is about 0.155 and right about
    // -0.155. Swapped channels would miss by 0.31, far beyond the tolerance. The point is also
    // mid-track, away from both ends.
    EXPECT_NEAR((*up)->frame(2400)[1], source->frame(2205)[1], 1e-3f);

    // An unusable target rate has an error of its own, while a bad rate on the source audio is
    // InvalidAudio.
    EXPECT_EQ(Track::resample_to(source, 0).error(), EngineError::UnsupportedSampleRate);
    // A conversion nobody waits for any more stops at its first chunk.
    EXPECT_EQ(Track::resample_to(source, 48000, [] { return true; }).error(),
              EngineError::Cancelled);
    // Shorter than one output frame: there is nothing left to play.
    EXPECT_EQ(Track::resample_to(make_track(48000, {0.1f, 0.1f}), 8000).error(),
              EngineError::InvalidAudio);
}

// ---- Passages and frame indices ----

// The memory of a track that nobody holds any more is written by the next large job instead of
// memory fresh from the system; a track still held keeps its own.
TEST(Track, ADroppedTracksMemoryServesTheNextTrack) {
    // Other tests in the same process may have left spare memory behind. Starting from none makes
    // the zero expected below a statement about this track alone.
    dsp::drop_spare_samples();
    constexpr std::size_t kSamples = std::size_t{6} << 20;  // 24 MiB
    SharedTrack first = Track::from_interleaved(48000, std::vector<float>(kSamples, 0.5f)).value();
    // Kept only to compare addresses. The track that owns this memory is gone by the time of the
    // comparison, so it must not be read through.
    const float* memory = first->samples().data();
    SharedTrack holder = first;
    first.reset();
    EXPECT_EQ(dsp::spare_sample_bytes(), 0u);  // still played somewhere
    // The last reference goes here, and the sample memory becomes spare instead of being freed.
    // The check is for at least the track's size, since a vector may own more capacity than it
    // uses.
    holder.reset();
    EXPECT_GE(dsp::spare_sample_bytes(), kSamples * sizeof(float));

    // An equal address proves the spare memory was handed over. The vector has the capacity but no
    // elements, so none of the old track's samples appear as content.
    std::vector<float> next;
    ASSERT_TRUE(dsp::reserve_samples(next, kSamples));
    EXPECT_EQ(next.data(), memory);
    EXPECT_TRUE(next.empty());
    dsp::drop_spare_samples();
}

TEST(FrameIndex, RoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        float fraction;
        std::uint64_t frames, want;
    };
    // 0.0625 * 8 is exactly 0.5 and gives 1, where rounding half to even would give 0; 1.5 gives 2
    // under both rules. Negative and NaN fractions give 0 and huge ones the largest integer. These
    // need explicit handling, because converting an out-of-range float to an integer is undefined
    // behaviour.
    const Case cases[] = {
        {0.25f, 100, 25},
        {0.999f, 100, 100},
        {0.994f, 100, 99},
        {0.0625f, 8, 1},  // exactly half a frame
        {0.1875f, 8, 2},  // 1.5
        {-0.1f, 100, 0},
        {kNan, 100, 0},
        {1e30f, 100, std::numeric_limits<std::uint64_t>::max()},
        {kInf, 100, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " of " << c.frames);
        EXPECT_EQ(frame_index(c.fraction, c.frames), c.want);
    }
}

TEST(Passage, UsableForExcerptsWhenInsideFiniteAndLongEnough) {
    struct Case {
        Passage p;
        bool want;
    };
    // The track is 48000 frames at 48 kHz, so fractions read as seconds. 0.4 s is just long
    // enough, and 0.5 to 0.89 is 0.39 s and too short. The other refusals are a start below 0, an
    // end above 1, a loudness that is not finite, and an end before the start.
    const Case cases[] = {
        {{0.0f, 0.4f, -14.0f}, true},  // exactly 0.4 s of a 1 s track
        {{0.5f, 0.89f, -14.0f}, false}, {{-0.1f, 0.5f, -14.0f}, false},
        {{0.5f, 1.1f, -14.0f}, false},  {{0.0f, 1.0f, kNan}, false},
        {{0.0f, 1.0f, -kInf}, false},   {{0.6f, 0.1f, -14.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.start << ".." << c.p.end << " @ " << c.p.loudness);
        EXPECT_EQ(c.p.usable_for(48000, 48000), c.want);
    }
}

// ---- PlayRange ----

TEST(PlayRange, RangeAndCursorFollowTheSelection) {
    struct Case {
        std::optional<Passage> selection;
        float target;
        std::uint64_t start, end, cursor;
    };
    // With 100 frames a fraction times 100 is the frame. For 0.999 to 1.0 the start rounds to 100,
    // one past the last frame, and is held at 99 so that the range keeps one frame. The reversed
    // 0.7 to 0.3 starts at 70 and its end is raised to 71. A target of 1.0 without a selection is
    // frame 100, already outside the exclusive end, so the cursor goes to 0.
    const Case cases[] = {
        {Passage{0.25f, 0.5f, 0}, 0.3f, 25, 50, 30},
        {Passage{0.25f, 0.5f, 0}, 0.6f, 25, 50, 25},  // outside the selection: its start
        {Passage{0.25f, 0.5f, 0}, 0.5f, 25, 50, 25},  // the end is exclusive
        {Passage{0.999f, 1.0f, 0}, 0.0f, 99, 100, 99},
        {Passage{0.5f, 0.5f, 0}, 0.5f, 50, 51, 50},   // at least one frame
        {Passage{0.7f, 0.3f, 0}, 0.0f, 70, 71, 70},   // reversed
        {Passage{-1.0f, 2.0f, 0}, 0.9f, 0, 100, 90},  // clamped into the track
        {std::nullopt, 0.7f, 0, 100, 70},
        {std::nullopt, kNan, 0, 100, 0},
        {std::nullopt, 1.0f, 0, 100, 0},
    };
    const SharedTrack track = constant_track(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.selection ? c.selection->start : -9) << ".."
                     << (c.selection ? c.selection->end : -9) << " at " << c.target);
        // A new range begins its pass at the cursor, not at the range start, and at gain 0, so
        // playback fades in from any target.
        const PlayRange r(track, 48000, c.selection, c.target);
        EXPECT_EQ(r.range_start(), c.start);
        EXPECT_EQ(r.range_end(), c.end);
        EXPECT_EQ(r.cursor(), c.cursor);
        EXPECT_EQ(r.pass_start(), c.cursor);
        EXPECT_EQ(r.edge_gain(), 0.0f);
        EXPECT_FALSE(r.crossfading());

        // A seek lands on the same place.
        PlayRange moved(track, 48000, std::nullopt, 0.0f);
        // `true` asks for an immediate seek. Starting from the whole track, it must reach the same
        // range and cursor as building the range with this selection.
        ASSERT_TRUE(moved.update(c.selection, true, c.target));
        EXPECT_EQ(moved.range_start(), c.start);
        EXPECT_EQ(moved.range_end(), c.end);
        EXPECT_EQ(moved.cursor(), c.cursor);
    }
}

TEST(PlayRange, FadeAndCrossfadeLengthsFollowTheRenderRate) {
    struct Case {
        std::uint32_t rate;
        float step;
        std::uint64_t crossfade;
    };
    // The step is one over the fade's length in frames, left unrounded: 0.004 * 44100 = 176.4. At
    // 200 Hz the fade would last 0.8 frames, so the step is capped at 1. The crossfade is cut to
    // whole frames: 10 ms at 199 Hz is 1.99 frames and gives 1.
    const Case cases[] = {
        {48000, 1.0f / 192.0f, 480},
        {44100, 1.0f / 176.4f, 441},
        {8000, 1.0f / 32.0f, 80},
        {200, 1.0f, 2},
        {199, 1.0f, 1},  // below 2 frames the crossfade is one frame
        {150, 1.0f, 1},  // a fade shorter than a frame is a step of 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const PlayRange r(constant_track(10), c.rate, std::nullopt, 0.0f);
        EXPECT_FLOAT_EQ(r.edge_step(), c.step);
        EXPECT_EQ(r.crossfade_length(), c.crossfade);
    }
}

TEST(PlayRange, EveryPassFadesInAndOutOverFourMilliseconds) {
    PlayRange r(constant_track(1000), 48000, std::nullopt, 0.0f);
    const float g = r.edge_step();
    for (std::uint64_t j = 0; j < 1000; ++j) {
        const auto f = r.next_frame(false);
        ASSERT_TRUE(f.has_value());
        // The smallest of the rising ramp, full gain and the falling ramp. Frame 0 is silent,
        // frame 96 is at 0.5 and frame 192 reaches 1. The falling ramp counts the frames left, so
        // the last one, 999, still has a gain of 1/192 and zero would fall one frame later.
        const float want =
            std::min({static_cast<float>(j) * g, 1.0f, static_cast<float>(1000 - j) * g});
        ASSERT_NEAR((*f)[0], want, 1e-5f) << j;
        ASSERT_NEAR((*f)[1], -0.5f * want, 1e-5f) << j;
    }
}

TEST(PlayRange, WithoutRepeatATailOfSilenceDrainsThenPlaybackEnds) {
    PlayRange r(constant_track(10), 48000, std::nullopt, 0.0f);
    for (int j = 0; j < 10; ++j) {
        ASSERT_TRUE(r.next_frame(false).has_value());
    }
    // The processing chain delays its output by this many frames. Silence has to be fed in for
    // that long after the last sample, or the end of the audio would stay inside the chain.
    for (std::uint64_t j = 0; j < kChainLatencyFrames; ++j) {
        const auto f = r.next_frame(false);
        ASSERT_TRUE(f.has_value()) << j;
        // The parentheses around the frame are needed: the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        ASSERT_EQ(*f, (StereoFrame{0.0f, 0.0f})) << j;
    }
    EXPECT_EQ(r.tail(), kChainLatencyFrames);
    EXPECT_EQ(playhead_fraction(r, false), 1.0f);  // clamped to the range end
    // Asked twice, since the end must hold: a further call must not start a new tail or a new
    // pass.
    EXPECT_FALSE(r.next_frame(false).has_value());
    EXPECT_FALSE(r.next_frame(false).has_value());
    EXPECT_EQ(playhead_fraction(r, true), 0.0f);
}

TEST(PlayRange, RepeatStartsANewPassFromTheRangeStartAtGainZero) {
    // The selection covers frames 100 to 199, and the target 0 lies outside it, so the cursor
    // starts at 100. The 100 calls below use up exactly this range.
    PlayRange r(constant_track(500), 48000, Passage{0.2f, 0.4f, 0}, 0.0f);
    ASSERT_EQ(r.cursor(), 100u);
    for (int j = 0; j < 100; ++j) {
        ASSERT_TRUE(r.next_frame(true).has_value());
    }
    // A few tail frames without repeat, then repeat is switched on: the tail is forgotten.
    ASSERT_EQ(*r.next_frame(false), (StereoFrame{0.0f, 0.0f}));
    ASSERT_EQ(r.tail(), 1u);
    // This call reads frame 100 again at gain 0, which is why the cursor already stands at 101
    // while the pass start is 100. The next frame has a gain of one step.
    const auto first = r.next_frame(true);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (StereoFrame{0.0f, 0.0f}));
    EXPECT_EQ(r.cursor(), 101u);
    EXPECT_EQ(r.pass_start(), 100u);
    EXPECT_EQ(r.tail(), 0u);
    EXPECT_FLOAT_EQ((*r.next_frame(true))[0], r.edge_step());
}

TEST(PlayRange, ImmediateSeekJumpsAndFadesIn) {
    PlayRange r(constant_track(48000), 48000, std::nullopt, 0.0f);
    // 300 frames are more than the 192 of the fade-in, so the gain is full before the seek.
    // Otherwise the drop to 0 afterwards would prove little.
    for (int j = 0; j < 300; ++j)
        r.next_frame(false);
    ASSERT_EQ(r.edge_gain(), 1.0f);
    ASSERT_TRUE(r.update(std::nullopt, true, 0.5f));
    EXPECT_EQ(r.cursor(), 24000u);
    EXPECT_EQ(r.pass_start(), 24000u);
    // An immediate seek leaves no meter reset pending, unlike the crossfaded one in the next test.
    EXPECT_EQ(r.meter_reset_countdown(), 0u);
    EXPECT_FALSE(r.crossfading());
    EXPECT_EQ((*r.next_frame(false))[0], 0.0f);
    EXPECT_FLOAT_EQ((*r.next_frame(false))[0], r.edge_step());
}

TEST(PlayRange, CrossfadedSeekBlendsTheOldStreamIntoTheNew) {
    // Left is +1 in the first half and -1 in the second; right is half of left.
    std::vector<float> s;
    for (int i = 0; i < 48000; ++i) {
        const float x = i < 24000 ? 1.0f : -1.0f;
        s.push_back(x);
        s.push_back(0.5f * x);
    }
    PlayRange r(make_track(48000, s), 48000, std::nullopt, 0.0f);
    for (int j = 0; j < 300; ++j)
        r.next_frame(false);

    // `false` asks for a crossfade. The cursor moves to the target at once while the old stream
    // plays on from frame 300, and the gain stays at 1 because the blend takes the place of a
    // fade-in.
    ASSERT_TRUE(r.update(std::nullopt, false, 0.75f));
    EXPECT_TRUE(r.crossfading());
    EXPECT_EQ(r.cursor(), 36000u);
    EXPECT_EQ(r.edge_gain(), 1.0f);
    EXPECT_EQ(r.meter_reset_countdown(), 864u);  // 480 + the chain's 384

    // A second crossfaded seek must wait for this one to finish.
    EXPECT_FALSE(r.update(std::nullopt, false, 0.1f));
    EXPECT_EQ(r.cursor(), 36000u);
    EXPECT_EQ(r.meter_reset_countdown(), 864u);

    int resets = 0;
    for (std::uint64_t k = 1; k <= 480; ++k) {
        const auto f = r.next_frame(false);
        ASSERT_TRUE(f.has_value());
        const float x = static_cast<float>(k) / 480.0f;
        // A smooth curve from 0 to 1 that is flat at both ends. At k = 240 x is 0.5 and the blend
        // 0.5, so +1 and -1 cancel to 0 on the left. At k = 480 the blend is 1 and only the new
        // stream is left, which is when crossfading() turns false.
        const float blend = (3.0f - 2.0f * x) * x * x;
        ASSERT_NEAR((*f)[0], 1.0f - 2.0f * blend, 1e-5f) << k;
        ASSERT_NEAR((*f)[1], 0.5f - blend, 1e-5f) << k;
        ASSERT_EQ(r.crossfading(), k < 480) << k;
        resets += r.count_down_meter_reset() ? 1 : 0;
    }
    EXPECT_EQ((*r.next_frame(false))[0], -1.0f);
    for (int j = 0; j < 1000; ++j) {
        // The countdown moves with calls to this method, not with frames read. The loop above made
        // 480 calls, so 384 remain, and the last of them is index 383 here. The reset comes once,
        // when the final blended frame has had time to pass through the chain.
        if (r.count_down_meter_reset()) {
            ++resets;
            EXPECT_EQ(j, 864 - 480 - 1);  // the 864th frame after the seek
        }
    }
    EXPECT_EQ(resets, 1);

    // Now a crossfaded seek is taken again, and an immediate one ends a running crossfade.
    ASSERT_TRUE(r.update(std::nullopt, false, 0.1f));
    ASSERT_TRUE(r.update(std::nullopt, true, 0.2f));
    EXPECT_FALSE(r.crossfading());
    EXPECT_EQ(r.cursor(), 9600u);
}

TEST(PlayRange, CrossfadeFromBeyondTheOldRangeFadesUpFromSilence) {
    PlayRange r(constant_track(1000), 48000, std::nullopt, 0.0f);
    for (int j = 0; j < 1010; ++j)
        r.next_frame(false);  // into the tail
    ASSERT_EQ(r.tail(), 10u);
    // The cursor is past the end here, so the old stream has only silence to give and the new one
    // is blended up from zero. The first frame is about 0.000013; an old stream stuck on its last
    // sample would add almost 1.
    ASSERT_TRUE(r.update(std::nullopt, false, 0.1f));
    EXPECT_EQ(r.tail(), 0u);
    const auto f = r.next_frame(false);
    const float x = 1.0f / 480.0f;
    EXPECT_NEAR((*f)[0], (3.0f - 2.0f * x) * x * x, 1e-7f);
}

TEST(Playhead, WaitsAtTheSeekTargetUntilTheDelayedOutputReachesIt) {
    PlayRange r(constant_track(48000), 48000, Passage{0.25f, 0.75f, 0}, 0.5f);
    EXPECT_EQ(playhead_fraction(r, false), 0.5f);
    for (std::uint64_t j = 0; j < kChainLatencyFrames; ++j) {
        r.next_frame(false);
        ASSERT_EQ(playhead_fraction(r, false), 0.5f) << j;
    }
    r.next_frame(false);
    // 385 frames have been read from 24000, so the cursor is at 24385. Less the 384 frames of
    // delay, that is frame 24001, the first position past the target. Before this the difference
    // fell at or below the target, and the playhead was held there.
    EXPECT_EQ(playhead_fraction(r, false), 24001.0f / 48000.0f);
    // With the second argument true the answer is the start of the range, here 0.25, although the
    // cursor is far beyond it.
    EXPECT_EQ(playhead_fraction(r, true), 0.25f);
}

}  // namespace
}  // namespace dizirev::engine
