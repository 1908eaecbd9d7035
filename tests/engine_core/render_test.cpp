/*
 * Checks the offline render and the level match built on it. The reference is a MixbusChain fed
 * frame by frame: its output comes 384 frames late, so the tests feed that many extra frames, drop
 * the first 384 results, and compare samples, meters and loudness profile exactly.
 * match_output_level renders up to four times, changing the gain to bring the loudness towards the
 * target, and each render covers a quarter of the progress. Job holds the notifier, control and
 * clock that the progress, cancel and match tests hand over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/repaint.hpp"
#include "dsp/denormals.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/presets.hpp"
#include "engine/core/render.hpp"
#include "engine/core/track.hpp"

namespace dizirev::engine {
namespace {

namespace pid = dsp::param_id;

// Samples are interleaved left and right. EXPECT is used because the ASSERT macros return without
// a value, which a function with a result cannot do.
SharedTrack make_track(std::vector<float> samples, std::uint32_t rate = 48000) {
    auto t = Track::from_interleaved(rate, std::move(samples));
    EXPECT_TRUE(t.has_value());
    return *t;
}

// Noise-like programme material at roughly `amplitude` peak.
SharedTrack programme(std::uint64_t frames, float amplitude, std::uint32_t rate = 48000) {
    std::vector<float> s(2 * frames);
    // A fixed seed gives the same noise on each run. It must not be 0, since the xorshift steps
    // below would then stay at 0.
    std::uint32_t x = 12345;
    for (std::uint64_t i = 0; i < frames; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The 32 bits read as a signed number and scaled by about 2^-31 land in -1..1.
        const float noise = static_cast<float>(static_cast<std::int32_t>(x)) * 4.656613e-10f;
        const float tone = std::sin(0.0628f * static_cast<float>(i));
        // The weights add up to 1, which keeps the peak within about amplitude. The noise has
        // opposite signs left and right, so the channels differ.
        s[2 * i] = amplitude * (0.6f * tone + 0.4f * noise);
        s[2 * i + 1] = amplitude * (0.6f * tone - 0.4f * noise);
    }
    return make_track(std::move(s), rate);
}

dsp::Patch with(dsp::Patch p, std::size_t id, float value) {
    p.set_plain(id, value);
    return p;
}

struct Job {
    // Declared before control, which is built from it; members are initialised in this order.
    std::shared_ptr<base::RepaintNotifier> notifier = base::RepaintNotifier::create();
    JobControl control{notifier};
    NotifyClock clock;
};

// The output is as long as the input and aligned with it: its first frame is the chain's
// response to the first input frame.
TEST(RenderTrack, KeepsLengthAndAlignment) {
    std::vector<float> samples;
    // Each frame has its own value and the channels differ, so a shift by one frame or a channel
    // swap would show.
    for (int i = 0; i < 10; ++i) {
        samples.push_back(0.05f * static_cast<float>(i + 1));
        samples.push_back(-0.03f * static_cast<float>(i + 1));
    }
    const SharedTrack track = make_track(samples);
    const dsp::Patch patch = with(dsp::Patch::defaults(), pid::kDrive, 18.0f);
    const dsp::Patch colourful = with(patch, pid::kSaturationMix, 60.0f);

    auto rendered = render_track(*track, colourful);
    ASSERT_TRUE(rendered.has_value());
    ASSERT_EQ(rendered->track->frames(), 10u);
    EXPECT_EQ(rendered->track->sample_rate(), 48000u);

    const dsp::FlushDenormals flush_denormals;  // as the render does
    auto chain = std::make_unique<dsp::MixbusChain>(48000, colourful);
    std::vector<float> expected;
    // Ten frames need 394 steps: steps 384 to 393 give output frames 0 to 9. The second argument
    // turns true at the same step from which output is kept.
    for (std::uint64_t i = 0; i < 10 + 384; ++i) {
        const auto y = chain->process_frame(track->frame(i), i >= 384);
        if (i >= 384) {
            expected.push_back(y[0]);
            expected.push_back(y[1]);
        }
    }
    const auto got = rendered->track->samples();
    EXPECT_EQ(std::vector<float>(got.begin(), got.end()), expected);
    EXPECT_EQ(rendered->meters, chain->flush_meters());

    // With the default patch the render is the input itself.
    auto plain = render_track(*track, dsp::Patch::defaults());
    ASSERT_TRUE(plain.has_value());
    const auto out = plain->track->samples();
    EXPECT_EQ(std::vector<float>(out.begin(), out.end()), samples);
}

// Over several progress blocks and a part block, with a preset that keeps every stage busy, the
// render and the level match's loudness profile are what the chain gives frame by frame.
TEST(RenderTrack, EqualsTheChainFrameByFrame) {
    const std::uint64_t frames = 12 * kRenderProgressFrames + 777;
    const SharedTrack track = programme(frames, 0.4f, 44100);
    const dsp::Patch patch = dsp::factory_presets()[57];
    auto rendered = render_track(*track, patch);
    ASSERT_TRUE(rendered.has_value());

    const dsp::FlushDenormals flush_denormals;
    auto chain = std::make_unique<dsp::MixbusChain>(44100, patch);
    const ProfileGeometry geometry = loudness_profile_geometry(frames, 44100);
    std::vector<float> expected;
    std::vector<LoudnessPoint> profile;
    for (std::uint64_t i = 0; i < frames + 384; ++i) {
        const auto y = chain->process_frame(track->frame(i), i >= 384);
        if (i >= 384) {
            expected.push_back(y[0]);
            expected.push_back(y[1]);
        }
        // Points are taken by input step, lag included. A one-second track at 44.1 kHz has first
        // 4793 and step 4410, so its points fall on steps 4793, 9203 and so on.
        if (i >= geometry.first && (i - geometry.first) % geometry.step == 0) {
            const dsp::MeterSnapshot s = chain->meter_snapshot();
            // fmax puts a floor of -120 under the readings and also replaces a NaN, since it then
            // returns the other argument.
            profile.push_back(
                {std::fmax(s.momentary_lufs, -120.0f), std::fmax(s.short_term_lufs, -120.0f)});
        }
    }
    const dsp::MeterSnapshot meters = chain->flush_meters();
    const auto got = rendered->track->samples();
    EXPECT_EQ(std::vector<float>(got.begin(), got.end()), expected);
    EXPECT_EQ(rendered->meters, meters);

    // A target the first render meets: its profile is the result's.
    Job job;
    // 0.05 lies inside the 0.12 LU window, so the match ends after one render and the patch keeps
    // its gain, as the next checks need.
    auto match =
        match_output_level(*track, patch, job.control, job.clock, meters.integrated_lufs + 0.05f);
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->patch, patch);
    ASSERT_EQ(match->loudness_profile.size(), profile.size());
    for (std::size_t k = 0; k < profile.size(); ++k) {
        EXPECT_EQ(match->loudness_profile[k].momentary, profile[k].momentary) << k;
        EXPECT_EQ(match->loudness_profile[k].short_term, profile[k].short_term) << k;
    }
}

TEST(RenderTrack, RefusesAnInvalidPatch) {
    dsp::Patch bad = dsp::Patch::defaults();
    // 24.5 is put straight into values, bypassing set_plain, so the render itself has to notice
    // it.
    bad.values[pid::kInput] = 24.5f;
    EXPECT_EQ(render_track(*programme(100, 0.1f), bad).error(), EngineError::InvalidAudio);
}

TEST(RenderTrackWithProgress, ReportsUpTo088AndCancels) {
    const SharedTrack track = programme(20000, 0.2f);
    {
        Job job;
        auto rendered =
            render_track_with_progress(*track, dsp::Patch::defaults(), job.control, job.clock);
        ASSERT_TRUE(rendered.has_value());
        EXPECT_EQ(rendered->track->frames(), 20000u);
        EXPECT_EQ(job.control.progress.load(), 0.88f);
    }
    {
        // A cancel is seen at the first progress step: nothing is rendered.
        Job job;
        job.control.request_cancel();
        auto rendered =
            render_track_with_progress(*track, dsp::Patch::defaults(), job.control, job.clock);
        ASSERT_FALSE(rendered.has_value());
        EXPECT_EQ(rendered.error(), EngineError::Cancelled);
        EXPECT_EQ(job.control.progress.load(), 0.0f);
    }
    {
        // A cancel raised while the render runs is seen at the next multiple of 4096 frames.
        Job job;
        int calls = 0;
        // The cancel comes from inside a progress wake, so no second thread or timing is needed.
        // Waiting for the second wake leaves some progress behind, which places the value between
        // 0 and 0.88.
        job.notifier->install([&] {
            if (++calls == 2) {
                job.control.request_cancel();
            }
        });
        auto rendered =
            render_track_with_progress(*track, dsp::Patch::defaults(), job.control, job.clock);
        ASSERT_FALSE(rendered.has_value());
        EXPECT_EQ(rendered.error(), EngineError::Cancelled);
        EXPECT_GT(job.control.progress.load(), 0.0f);
        EXPECT_LT(job.control.progress.load(), 0.88f);
    }
}

TEST(MatchOutputLevel, RefusesWhatItCannotMatch) {
    const SharedTrack track = programme(48000, 0.3f);
    dsp::Patch invalid = dsp::Patch::defaults();
    invalid.switches[0] = 2;
    struct Case {
        const char* name;
        dsp::Patch patch;
        float target;
    };
    // Each row breaks one rule and is valid otherwise; -5 and -33 lie just outside the target
    // range -32..-6.
    const std::vector<Case> cases = {
        {"target above -6", dsp::Patch::defaults(), -5.0f},
        {"target below -32", dsp::Patch::defaults(), -33.0f},
        {"target NaN", dsp::Patch::defaults(), std::nanf("")},
        {"bypass on", with(dsp::Patch::defaults(), pid::kBypass, 1.0f), -14.0f},
        {"amount below 10", with(dsp::Patch::defaults(), pid::kAmount, 9.5f), -14.0f},
        {"invalid patch", invalid, -14.0f},
    };
    for (const auto& c : cases) {
        Job job;
        auto result = match_output_level(*track, c.patch, job.control, job.clock, c.target);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), EngineError::InvalidAudio) << c.name;
        EXPECT_EQ(job.control.progress.load(), 0.0f) << c.name << ": refused before rendering";
    }
    // A silent track has no usable loudness: refused after its first render.
    Job job;
    const SharedTrack silent = make_track(std::vector<float>(2 * 48000, 0.0f));
    auto result =
        match_output_level(*silent, dsp::Patch::defaults(), job.control, job.clock, -14.0f);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), EngineError::InvalidAudio);
    // One render fills at most the first quarter, so a higher value would mean a second render was
    // started.
    EXPECT_LE(job.control.progress.load(), 0.25f);
}

TEST(MatchOutputLevel, ReachesTheTargetWithinFourRenders) {
    const SharedTrack track = programme(3 * 48000, 0.12f);
    // The limiter starts off so that the check on the result shows the match turning it on.
    const dsp::Patch start = with(dsp::Patch::defaults(), pid::kLimiterEnabled, 0.0f);
    Job job;
    float furthest = 0.0f;  // progress before the end: render n reports n/4 .. (n+1)/4
    job.notifier->install([&] {
        const float p = job.control.progress.load();
        if (p < 1.0f) {
            furthest = std::fmax(furthest, p);
        }
    });
    auto result = match_output_level(*track, start, job.control, job.clock, -14.0f);
    ASSERT_TRUE(result.has_value());
    // A highest value of 0.6 gives 0.6 / 0.25 = 2.4, cut to 2, plus 1: the third render was
    // running.
    const int renders = static_cast<int>(furthest / 0.25f) + 1;
    EXPECT_GE(renders, 2);
    EXPECT_LE(renders, 4);
    EXPECT_EQ(result->target, -14.0f);
    EXPECT_EQ(result->patch.switch_byte(pid::kLimiterEnabled), 1);
    EXPECT_NEAR(result->meters.integrated_lufs, -14.0f, 0.5f);
    EXPECT_GT(result->patch.values[pid::kGain], 0.0f);
    EXPECT_EQ(job.control.progress.load(), 1.0f);

    // The chosen render is the one its patch produces.
    auto check = render_track(*track, result->patch);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->meters, result->meters);

    // 3 s at 48 kHz: a profile point every 100 ms from the first 100 ms of output.
    EXPECT_EQ(result->loudness_profile.size(), 30u);
    // Momentary loudness needs a 400 ms window, which 100 ms of output cannot fill, so the floor
    // is stored.
    EXPECT_EQ(result->loudness_profile.front().momentary, -120.0f);
    // The 30th point falls on step 5183 + 29 * 4800 = 144383, the last one, when the 3 s
    // short-term window is just full.
    EXPECT_GT(result->loudness_profile.back().short_term, -20.0f);
}

// A first render within 0.12 LU of the target is the result, with its own gain, and the progress
// jumps from the first quarter to the end.
TEST(MatchOutputLevel, StopsAtOnceWhenTheFirstRenderIsClose) {
    const SharedTrack track = programme(2 * 48000, 0.2f);
    const auto measured = render_track(*track, dsp::Patch::defaults());
    ASSERT_TRUE(measured.has_value());
    const float loudness = measured->meters.integrated_lufs;
    // Outside this range the match would refuse the target, and the test would prove nothing about
    // stopping early.
    ASSERT_GT(loudness, -32.0f);
    ASSERT_LT(loudness, -6.0f);

    Job job;
    std::vector<float> seen;
    job.notifier->install([&] { seen.push_back(job.control.progress.load()); });
    auto result = match_output_level(*track, dsp::Patch::defaults(), job.control, job.clock,
                                     loudness + 0.05f);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->patch, dsp::Patch::defaults());
    EXPECT_EQ(result->meters, measured->meters);
    // Wake-ups see the first quarter, then only the end (a slow run may wake twice at the end).
    ASSERT_FALSE(seen.empty());
    const auto end = std::find(seen.begin(), seen.end(), 1.0f);
    ASSERT_NE(end, seen.end());
    for (auto it = seen.begin(); it != end; ++it) {
        EXPECT_LE(*it, 0.25f);
    }
    for (auto it = end; it != seen.end(); ++it) {
        EXPECT_EQ(*it, 1.0f);
    }
}

// The gain never rises more than 9 dB above the patch's own, nor leaves -12..18.
TEST(MatchOutputLevel, CapsTheGain) {
    // A peak near -50 dB needs far more than 9 dB to reach -6, so the cap decides the gain and the
    // result misses its target without an error.
    const SharedTrack quiet = programme(2 * 48000, 0.003f);
    struct Case {
        float gain;
        float ceiling;  // highest gain the result may carry
    };
    // From 0 the limit is 0 + 9 = 9; from 12 it would be 21, so the upper bound 18 applies.
    for (const Case c : {Case{0.0f, 9.0f}, Case{12.0f, 18.0f}}) {
        Job job;
        auto result = match_output_level(*quiet, with(dsp::Patch::defaults(), pid::kGain, c.gain),
                                         job.control, job.clock, -6.0f);
        ASSERT_TRUE(result.has_value());
        EXPECT_LE(result->patch.values[pid::kGain], c.ceiling);
        EXPECT_GE(result->patch.values[pid::kGain], c.gain);
    }
}

TEST(MatchOutputLevel, ProfileGeometry) {
    struct Case {
        std::uint64_t frames;
        std::uint32_t rate;
        std::uint64_t first;
        std::uint64_t step;
        std::uint64_t points;
    };
    // The first point is 100 ms plus 383 frames: 4800 + 383 = 5183. Sixty seconds give (2880383 -
    // 5183) / 4800 + 1 = 600 points. Twenty minutes would give 12000 at that step, so the step is
    // 16 times longer and 750 remain.
    const std::vector<Case> cases = {
        {60ull * 48000, 48000, 5183, 4800, 600},
        {20ull * 60 * 48000, 48000, 5183, 16 * 4800, 750},
        {44100, 44100, 4410 + 383, 4410, 10},
        {100, 48000, 5183, 4800, 0},
    };
    for (const auto& c : cases) {
        const ProfileGeometry g = loudness_profile_geometry(c.frames, c.rate);
        EXPECT_EQ(g.first, c.first);
        EXPECT_EQ(g.step, c.step);
        const std::uint64_t last = c.frames + 383;
        // The comparison must come before the unsigned subtraction, which would otherwise wrap:
        // 100 frames give last 483 against first 5183.
        const std::uint64_t points = last < g.first ? 0 : (last - g.first) / g.step + 1;
        EXPECT_EQ(points, c.points) << c.frames;
    }
}

}  // namespace
}  // namespace dizirev::engine
