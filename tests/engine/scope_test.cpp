// The live analysis path: the render side's batching and meter frames, and the interface's drain
// with its per-call limits, history, smoothing, RMS, spectrum history and vector points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "engine/service/scope.hpp"
#include "tests/support/allocation_counter.hpp"

namespace dizirev::engine {

// Holds a ring side busy the way a second thread in the middle of an operation would.
template <class T>
struct SpscRingTestAccess {
    // Writes the ring's own busy flag, so a test can put the producer side in use without running
    // a second thread. While it is held, a push from the render side finds the side taken and
    // gives up instead of waiting. The test has to release it again, or later pushes keep failing.
    static void hold_producer(SpscRing<T>& ring, bool busy) {
        ring.producer_busy_.store(busy ? 1 : 0);
    }
};

namespace {

// Gives the four channels different values, so a swapped channel or a shifted index shows up in a
// comparison. The indices used here stay far below 2^24, so each one is exact as a float and can
// be compared with ==.
ScopeSample numbered(std::size_t i) {
    const float v = static_cast<float>(i);
    return {v, -v, 0.5f * v, -0.5f * v};
}

// Pushes `count` samples straight into the scope ring (as the render side's batches would).
void feed_scope(ScopeBuffers& b, std::size_t first, std::size_t count) {
    std::vector<ScopeSample> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        s[i] = numbered(first + i);
    }
    // A smaller count would mean the ring had no room for the whole feed. A failed ASSERT in a
    // helper leaves only the helper, and the calling test runs on.
    ASSERT_EQ(b.scope.push(s), count);
}

// Numbers the frames through momentary_lufs alone, which is the field the history test reads back
// to check order; the other fields keep their defaults.
void feed_meter_frames(ScopeBuffers& b, std::size_t first, std::size_t count) {
    std::vector<MeterFrame> f(count);
    for (std::size_t i = 0; i < count; ++i) {
        f[i].momentary_lufs = static_cast<float>(first + i);
    }
    ASSERT_EQ(b.meter_frames.push(f), count);
}

TEST(AnalysisBatch, EmitsAMeterFrameEveryHundredthOfASecondAtEveryRate) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t frames;
        std::uint64_t expected;
    };
    // At 22050 Hz a hundredth of a second is 220.5 frames: 220 frames per period give the expected
    // 100, while 221 would give 99. At 8000 Hz a period is 80 frames, so 7999 frames stop one
    // short of the hundredth. The last two rates behave as 8000 and 384000 would: 8000 / 80 = 100
    // and 38400 / 3840 = 10.
    const Case cases[] = {{48000, 48000, 100}, {44100, 44100, 100}, {22050, 22050, 100},
                          {8000, 7999, 99},    {384000, 3840, 1},   {1, 8000, 100},
                          {500000, 38400, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto buffers = ScopeBuffers::create();
        dsp::MixbusChain chain(c.rate, dsp::Patch::defaults());
        AnalysisBatch batch(buffers, c.rate);
        for (std::uint64_t i = 0; i < c.frames; ++i) {
            chain.process_monitored({0.1f, -0.1f});
            batch.push_frame(chain);
        }
        // The meter ring is not drained during the loop, so what is available at the end is the
        // number of frames emitted.
        EXPECT_EQ(buffers->meter_frames.available(), c.expected);
        // Whole batches only, up to the ring's capacity.
        EXPECT_EQ(buffers->scope.available(), std::min<std::uint64_t>(c.frames / 128 * 128, 16384));
    }
}

TEST(AnalysisBatch, MeterFramesCarryThePeriodsPeaksAndTheChainsLoudness) {
    const std::uint32_t rate = 48000;
    auto buffers = ScopeBuffers::create();
    dsp::MixbusChain chain(rate, dsp::Patch::defaults());
    AnalysisBatch batch(buffers, rate);
    float input_peak = 0.0f;
    float left_peak = 0.0f;
    float mid_peak = 0.0f;
    dsp::MeterSnapshot at_emission;
    for (std::uint64_t i = 0; i < rate; ++i) {
        const auto s =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
        chain.process_monitored({s, 0.25f * s});
        batch.push_frame(chain);
        // A period at 48 kHz is 480 frames and the hundredth ends on the last sample, so these
        // peaks cover just what the last meter frame covers. Peaks gathered from the start would
        // also take in the chain's settling.
        if (i >= rate - 480) {  // the last period
            input_peak = std::max(input_peak, std::fabs(chain.dry_frame()[0]));
            left_peak = std::max(left_peak, std::fabs(chain.output_frame()[0]));
            const auto out = chain.output_frame();
            mid_peak = std::max(mid_peak, std::fabs((out[0] + out[1]) * 0.5f));
        }
        // The 100th meter frame is emitted by the push just above, and the chain has not moved
        // since, so both hold the same loudness and can be compared exactly.
        if (i == rate - 1) {
            at_emission = chain.meter_snapshot();
        }
    }
    std::vector<MeterFrame> frames(100);
    ASSERT_EQ(buffers->meter_frames.pop(frames), 100u);
    const MeterFrame& last = frames.back();
    EXPECT_FLOAT_EQ(last.input_peak_db, 20.0f * std::log10(input_peak));
    EXPECT_NEAR(last.input_peak_db, -6.02f, 0.05f);
    EXPECT_FLOAT_EQ(last.output_left_peak, left_peak);
    EXPECT_FLOAT_EQ(last.output_mid_peak, mid_peak);
    EXPECT_EQ(last.momentary_lufs, at_emission.momentary_lufs);
    EXPECT_EQ(last.short_term_lufs, at_emission.short_term_lufs);
    EXPECT_GE(last.compressor_reduction_db, 0.0f);
    EXPECT_GE(last.limiter_reduction_db, 0.0f);
}

TEST(AnalysisBatch, ABatchGoesWholeOrFlagsTheOverflow) {
    auto buffers = ScopeBuffers::create();
    AnalysisBatch batch(buffers, 48000);
    for (std::size_t i = 0; i < 127; ++i) {
        batch.push(numbered(i));
    }
    // 127 samples are still held in the batch; the 128th completes it and sends all of them in one
    // push.
    EXPECT_EQ(buffers->scope.available(), 0u);
    batch.push(numbered(127));
    EXPECT_EQ(buffers->scope.available(), 128u);

    // Fill the ring up to 16384; the next batch finds no room and is dropped whole.
    for (std::size_t i = 128; i < 16384 + 128; ++i) {
        // These 16384 samples make 128 batches, but one batch is already in the ring, so 127 fit
        // and the last is dropped. The ring stays at exactly 16384, with no part of the dropped
        // batch in it.
        batch.push(numbered(i));
    }
    EXPECT_EQ(buffers->scope.available(), 16384u);
    EXPECT_EQ(buffers->scope_overflow.load(), 1);

    // A busy producer side drops the batch too.
    buffers->scope.skip(16384);
    // The flag stays set until someone clears it, so it has to be zeroed here for the next drop to
    // be seen on its own.
    buffers->scope_overflow.store(0);
    SpscRingTestAccess<ScopeSample>::hold_producer(buffers->scope, true);
    for (std::size_t i = 0; i < 128; ++i) {
        batch.push(numbered(i));
    }
    SpscRingTestAccess<ScopeSample>::hold_producer(buffers->scope, false);
    EXPECT_EQ(buffers->scope.available(), 0u);
    EXPECT_EQ(buffers->scope_overflow.load(), 1);

    // Snapshots beyond the ring's 512 are dropped.
    for (int i = 0; i < 600; ++i) {
        // Nothing pops during the loop, so the first 512 stay and the last 88 are lost.
        batch.push_snapshot(dsp::MeterSnapshot{});
    }
    EXPECT_EQ(buffers->snapshots.available(), 512u);
}

TEST(AnalysisBatch, TheRenderSideNeverAllocates) {
    auto buffers = ScopeBuffers::create();
    dsp::MixbusChain chain(48000, dsp::Patch::defaults());
    AnalysisBatch batch(buffers, 48000);
    // Counting starts after the buffers, the chain and the batch exist, since building them may
    // allocate. The 40000 frames fill 312 batches against room for 128, so the count covers the
    // dropping path as well as the normal one.
    test_support::start_counting_allocations();
    for (int i = 0; i < 40000; ++i) {  // overflows the scope ring on the way
        chain.process_monitored({0.3f, 0.2f});
        batch.push_frame(chain);
        if (i % 512 == 0) {
            batch.push_snapshot(chain.meter_snapshot());
        }
    }
    EXPECT_EQ(test_support::stop_counting_allocations(), 0u);
    EXPECT_EQ(buffers->scope_overflow.load(), 1);
}

TEST(AnalysisState, StartsEmptyWithTheDefaultSnapshot) {
    const AnalysisState s;
    const std::array<float, 16> expected = {-120, -120, -120, -120, -120, -120, -120, -120,
                                            0,    0,    0,    -120, 0,    0,    0,    0};
    EXPECT_EQ(s.snapshot().values(), expected);
    EXPECT_TRUE(s.history().empty());
    EXPECT_EQ(s.held(), 0u);
    EXPECT_EQ(s.sample_rate(), 48000u);
    EXPECT_EQ(s.input_rms_db(), (StereoFrame{-120.0f, -120.0f}));
    EXPECT_EQ(s.output_display().bins, filled<kSpectrumPoints>(-120.0f));
    EXPECT_FALSE(s.has_signal());
    // A count of zero must give the floor of -120 dB and not divide by zero.
    EXPECT_EQ(rms_db_pair(0.0, 0.0, 0), (StereoFrame{-120.0f, -120.0f}));
}

TEST(AnalysisState, ADrainWithoutScopeSamplesOnlyTakesMeters) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    EXPECT_FALSE(s.drain(*buffers));

    feed_scope(*buffers, 0, 8192);
    ASSERT_TRUE(s.drain(*buffers));
    // Copies of what the scope samples produced. The display is smoothed against its previous
    // value, so an extra analysis pass on a meter-only drain could move it, and the exact
    // comparisons below would catch that.
    const auto display = s.output_display().bins;
    const auto points = s.output_points();
    const auto rms = s.output_rms_db();
    const auto spectra = s.spectrum_history().size();

    dsp::MeterSnapshot snapshot;
    snapshot.true_peak_db = -3.0f;
    ASSERT_EQ(buffers->snapshots.push(std::span(&snapshot, 1)), 1u);
    EXPECT_TRUE(s.drain(*buffers));
    EXPECT_EQ(s.snapshot().true_peak_db, -3.0f);
    feed_meter_frames(*buffers, 0, 3);
    EXPECT_TRUE(s.drain(*buffers));
    EXPECT_EQ(s.history().size(), 3u);
    // Nothing has arrived since the last drain, so it reports no change.
    EXPECT_FALSE(s.drain(*buffers));

    EXPECT_EQ(s.output_display().bins, display);
    EXPECT_EQ(s.output_points(), points);
    EXPECT_EQ(s.output_rms_db(), rms);
    EXPECT_EQ(s.spectrum_history().size(), spectra);
}

TEST(AnalysisState, TheHistoryKeepsTheNewest600MeterFramesInOrder) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    feed_meter_frames(*buffers, 0, 700);
    ASSERT_TRUE(s.drain(*buffers));
    ASSERT_EQ(s.history().size(), 600u);
    for (std::size_t i = 0; i < 600; ++i) {
        // Frames 0 to 699 went in and 600 are kept, so the oldest one left is number 100.
        ASSERT_EQ(s.history()[i].momentary_lufs, static_cast<float>(100 + i));
    }
    // One drain takes at most 8 batches of 128: a full ring needs two.
    feed_meter_frames(*buffers, 700, 1024);
    // 1024 frames are exactly 8 batches of 128, so this one drain empties the ring. The last frame
    // is number 700 + 1024 - 1 = 1723.
    s.drain(*buffers);
    EXPECT_EQ(buffers->meter_frames.available(), 0u);
    EXPECT_EQ(s.history().back().momentary_lufs, 1723.0f);

    std::vector<dsp::MeterSnapshot> snapshots(512);
    snapshots.back().true_peak_db = -7.0f;
    ASSERT_EQ(buffers->snapshots.push(snapshots), 512u);
    s.drain(*buffers);
    EXPECT_EQ(buffers->snapshots.available(), 0u);
    EXPECT_EQ(s.snapshot().true_peak_db, -7.0f);  // the newest one taken counts
}

TEST(AnalysisState, SamplesBeyondTheScopeBufferFeedTheAccumulatorFirst) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    // Set before the feed, because changing the flag later would throw away the frames gathered so
    // far. It does not switch the accumulator on: the overflow test below never sets it and still
    // gets a frame.
    s.set_assist_mode(true);
    feed_scope(*buffers, 0, 12000);
    ASSERT_TRUE(s.drain(*buffers));
    EXPECT_EQ(s.samples_received(), 12000u);
    EXPECT_EQ(s.held(), 8192u);
    EXPECT_EQ(s.scope().front(), numbered(12000 - 8192));
    EXPECT_EQ(s.scope().back(), numbered(11999));

    // The accumulator saw all 12000 in order: two whole 100 ms frames and 2400 samples.
    const AssistAnalysis& a = s.assist();
    // A 100 ms frame at 48 kHz is 4800 samples, so 12000 make two frames with 2400 left over. The
    // 3808 samples that do not fit in the 8192-entry buffer must have been passed on before they
    // were lost.
    ASSERT_EQ(a.frames().size(), 2u);
    EXPECT_EQ(a.current().samples_counted, 2400u);
    std::vector<StereoFrame> captured;
    for (const AssistFrame& f : a.frames()) {
        captured.insert(captured.end(), f.samples->begin(), f.samples->end());
    }
    captured.insert(captured.end(), a.current().samples->begin(), a.current().samples->end());
    ASSERT_EQ(captured.size(), 12000u);
    // The stride is prime, so the checks land at different offsets within the batches and frames
    // instead of at the same place in each.
    for (std::size_t i = 0; i < captured.size(); i += 997) {
        EXPECT_EQ(captured[i], (StereoFrame{numbered(i).input_left, numbered(i).input_right}));
    }

    // The same flag keeps the frames; another starts afresh.
    s.set_assist_mode(true);
    EXPECT_EQ(s.assist().frames().size(), 2u);
    s.set_assist_mode(false);
    EXPECT_TRUE(s.assist().frames().empty());
}

TEST(AnalysisState, AfterAnOverflowOnlyTheNewestSamplesCountAndTheAccumulatorRestarts) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    feed_scope(*buffers, 0, 4800);
    s.drain(*buffers);
    // 4800 samples are one whole assist frame, which gives the overflow something to discard.
    ASSERT_EQ(s.assist().frames().size(), 1u);

    feed_scope(*buffers, 4800, 16384);
    // The feed fills the ring without dropping anything, so the flag is raised by hand as a failed
    // batch would raise it.
    buffers->scope_overflow.store(1);
    ASSERT_TRUE(s.drain(*buffers));
    EXPECT_EQ(buffers->scope_overflow.load(), 0);
    // The count includes the samples that were skipped, 21184 in all, although only the newest
    // 8192 are kept, starting at number 12992.
    EXPECT_EQ(s.samples_received(), 4800u + 16384u);
    EXPECT_EQ(s.scope().front(), numbered(4800 + 16384 - 8192));
    EXPECT_EQ(s.scope().back(), numbered(4800 + 16384 - 1));
    // A dropped batch leaves a gap in the sequence, so frames from before it cannot be continued
    // with samples from after it.
    EXPECT_TRUE(s.assist().frames().empty());
    EXPECT_EQ(s.assist().current().samples_counted, 0u);
}

TEST(AnalysisState, RmsCoversTheLast125MillisecondsOfWhatIsHeld) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    std::vector<ScopeSample> constant(100, ScopeSample{0.5f, 0.25f, 0.125f, 1.0f});
    ASSERT_EQ(buffers->scope.push(constant), 100u);
    s.drain(*buffers);
    EXPECT_EQ(s.held(), 100u);
    // Only the 100 held entries count (the zeros before them hold no samples).
    EXPECT_NEAR(s.input_rms_db()[0], -6.0206f, 1e-3f);
    EXPECT_NEAR(s.input_rms_db()[1], -12.0412f, 1e-3f);
    EXPECT_NEAR(s.output_rms_db()[0], -18.0618f, 1e-3f);
    EXPECT_NEAR(s.output_rms_db()[1], 0.0f, 1e-3f);

    // At 48 kHz the window is 6000 entries: 4000 silent ones halve the power of the rest.
    std::vector<ScopeSample> quiet(8092, ScopeSample{});
    std::copy(constant.begin(), constant.end(), quiet.end() - 100);
    std::fill(quiet.end() - 2000, quiet.end(), ScopeSample{0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_EQ(buffers->scope.push(quiet), quiet.size());
    s.drain(*buffers);
    // One third of the window is loud, so the mean power is a third of the constant signal's: 10 *
    // log10(1/3) = -4.7712 dB.
    EXPECT_NEAR(s.input_rms_db()[0], -6.0206f - 4.7712f, 1e-3f);
}

TEST(AnalysisState, DisplaysRiseFastAndFallSlowly) {
    struct Case {
        float stored;
        float fresh;
        float expected;
    };
    // The first two cases start near the floor and take the fresh value at once. Otherwise a rise
    // covers 47% of the distance, -100 + 0.47 * 60 = -71.8, and a fall 15%, -40 - 0.15 * 60 = -49.
    const Case cases[] = {{-115.0f, -40.0f, -40.0f},
                          {-110.0f, -90.0f, -90.0f},
                          {-100.0f, -40.0f, -71.8f},
                          {-40.0f, -100.0f, -49.0f},
                          {-20.0f, -20.0f, -20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_NEAR(smooth_display_db(c.stored, c.fresh), c.expected, 1e-4f);
    }
}

TEST(AnalysisState, VectorPointsSpreadOverTheBufferAtHighRates) {
    struct Case {
        std::uint32_t rate;
        std::size_t step;
    };
    // The steps fit rate / 24000 cut to a whole number and kept between 1 and 12: 44100 gives 1,
    // 96000 gives 4, and 384000 would give 16 but stays at 12. Point 639 at step 12 reaches back
    // 7668 entries, inside the buffer; a step of 13 would need 8307.
    const Case cases[] = {{22050, 1}, {44100, 1},   {48000, 2},
                          {96000, 4}, {288000, 12}, {384000, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto buffers = ScopeBuffers::create();
        buffers->sample_rate.store(c.rate);
        AnalysisState s;
        feed_scope(*buffers, 0, 8192);
        // This drain takes over the new rate before it reads the samples; the other way round, the
        // rate change would clear them.
        s.drain(*buffers);
        for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{639}}) {
            // Point 0 is the newest sample, and higher indices go back in time.
            const ScopeSample& e = s.scope()[8191 - i * c.step];
            EXPECT_EQ(s.output_points()[i], (StereoFrame{e.output_left, e.output_right}));
            EXPECT_EQ(s.input_points()[i], (StereoFrame{e.input_left, e.input_right}));
        }
    }
}

TEST(AnalysisState, TheSpectrumHistoryTakesAnEntryAbout24TimesASecondNewestFirst) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    for (int i = 0; i < 20; ++i) {  // 20 drains of 1500 samples: 30000 samples, one per 2000
        feed_scope(*buffers, 0, 1500);
        s.drain(*buffers);
    }
    // The remainder is carried between drains: 1500, then 3000 gives an entry and leaves 1000,
    // 2500 leaves 500, 2000 leaves 0. Four drains thus give three entries and twenty give 15, of
    // which the history holds the newest 12.
    ASSERT_EQ(s.spectrum_history().size(), 12u);
    EXPECT_EQ(s.spectrum_history().front().sample_position, 30000u);
    EXPECT_GT(s.spectrum_history().front().sample_position,
              s.spectrum_history().back().sample_position);
    EXPECT_EQ(s.spectrum_phase(), 0u);
}

TEST(AnalysisState, ARateChangeClearsWhatDependsOnTheRate) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    std::vector<ScopeSample> loud(8192);
    for (std::size_t i = 0; i < loud.size(); ++i) {
        const auto v = static_cast<float>(0.5 * std::sin(0.3 * static_cast<double>(i)));
        loud[i] = {v, v, v, v};
    }
    ASSERT_EQ(buffers->scope.push(loud), loud.size());
    feed_meter_frames(*buffers, 0, 10);
    dsp::MeterSnapshot snapshot;
    snapshot.momentary_lufs = -14.0f;
    buffers->snapshots.push(std::span(&snapshot, 1));
    s.drain(*buffers);
    ASSERT_TRUE(s.has_signal());
    ASSERT_FALSE(s.spectrum_history().empty());

    buffers->sample_rate.store(44100);
    // False although the state was just cleared: the result tells of new data, so a caller cannot
    // learn of a rate change from it.
    EXPECT_FALSE(s.drain(*buffers));
    EXPECT_EQ(s.sample_rate(), 44100u);
    EXPECT_TRUE(s.history().empty());
    EXPECT_TRUE(s.spectrum_history().empty());
    EXPECT_EQ(s.held(), 0u);
    EXPECT_EQ(s.scope().back(), ScopeSample{});
    EXPECT_EQ(s.input_display().levels, filled<kLevelBandCount>(-120.0f));
    EXPECT_EQ(s.output_display().bins, filled<kSpectrumPoints>(-120.0f));
    // The snapshot and the running sample count outlive the change; they are not derived from the
    // buffer that was cleared.
    EXPECT_EQ(s.snapshot().momentary_lufs, -14.0f);
    EXPECT_EQ(s.samples_received(), 8192u);
    EXPECT_FALSE(s.has_signal());
}

// A buffer of exact silence reuses its spectra instead of transforming again; every drain must
// still show the spectrum of what the buffer holds, including a lone sample about to leave it.
TEST(AnalysisState, SilenceShowsTheSameSpectraAsATransformOfTheBuffer) {
    // Four steps make up the 8192-entry buffer, so a sample fed at the start of one step is the
    // oldest entry after three more and is gone after the fourth.
    constexpr std::size_t kStep = 2048;  // above the history's gap at 48 kHz: an entry per drain
    struct Step {
        std::size_t samples;
        std::size_t loud_from;  // samples from here to `loud_to` carry a tone
        std::size_t loud_to;
    };
    const Step steps[] = {
        // Silence, then silence that reuses its spectra.
        {kScopeFrames, 0, 0},
        {kStep, 0, 0},
        // A tone, then silence until it has left the buffer.
        {kStep, 0, kStep},
        {kStep, 0, 0},
        {kStep, 0, 0},
        {kStep, 0, 0},
        {kStep, 0, 0},
        // One sample, which stays in the buffer for three more drains (the last as its oldest).
        {kStep, 0, 1},
        {kStep, 0, 0},
        {kStep, 0, 0},
        {kStep, 0, 0},
        {kStep, 0, 0},
        // The newest sample only.
        {kStep, kStep - 1, kStep},
        {kStep, 0, 0},
    };
    ScopeBuffers buffers;
    AnalysisState state;
    // A separate analyzer, so the expected spectrum does not depend on anything the state has kept
    // from earlier drains.
    SpectrumAnalyzer reference;
    // Runs on across the steps. If it restarted for each one, the lone sample would be sin(0) = 0
    // and test nothing; at t = 2048 it is about 0.24.
    std::size_t t = 0;
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        const Step& step = steps[n];
        std::vector<ScopeSample> samples(step.samples);
        for (std::size_t i = step.loud_from; i < step.loud_to; ++i, ++t) {
            const auto v = static_cast<float>(0.25 * std::sin(0.05 * static_cast<double>(t)));
            samples[i] = {v, 0.5f * v, v, -v};
        }
        ASSERT_EQ(buffers.scope.push(samples), samples.size());
        ASSERT_TRUE(state.drain(buffers));
        ASSERT_FALSE(state.spectrum_history().empty());
        const StereoSpectrum fresh = reference.analyze_scope_output(48000, state.scope());
        // The history keeps the spectrum before smoothing, so it can match a fresh transform
        // exactly even right after a tone has left. The smoothed display could not.
        EXPECT_EQ(state.spectrum_history().front().bins, fresh.bins);
    }
}

TEST(AnalysisState, SilenceCountsAsASignalOnceHalfTheBufferIsHeld) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    // One sample short of half of 8192. The samples are zeros, so it is the number held that
    // decides and not the level.
    buffers->scope.push(std::vector<ScopeSample>(4095));
    s.drain(*buffers);
    EXPECT_FALSE(s.has_signal());
    buffers->scope.push(std::vector<ScopeSample>(1));
    s.drain(*buffers);
    EXPECT_TRUE(s.has_signal());
}

TEST(AnalysisState, AMeterResetClearsTheInterfacesMetersAndAsksTheRenderSide) {
    auto buffers = ScopeBuffers::create();
    AnalysisState s;
    feed_meter_frames(*buffers, 0, 5);
    dsp::MeterSnapshot snapshot;
    snapshot.integrated_lufs = -9.0f;
    buffers->snapshots.push(std::span(&snapshot, 1));
    s.drain(*buffers);
    // Clears the interface's own copies at once and leaves a request in the shared buffers for the
    // render side, which owns the chain's meters.
    s.reset_meters(*buffers);
    EXPECT_TRUE(s.history().empty());
    EXPECT_EQ(s.snapshot(), dsp::MeterSnapshot{});
    // Taking the request also clears it, so the render side resets once per request; the second
    // call finds nothing.
    EXPECT_TRUE(buffers->take_meter_reset());
    EXPECT_FALSE(buffers->take_meter_reset());
}

}  // namespace
}  // namespace dizirev::engine
