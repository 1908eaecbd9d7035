// The comparison report and its worker: the report's windows, peaks and band levels against an
// independent render measured with FFTW, the band differences at equal loudness, the excerpts
// cut from passages, and the link's publication, caching, cancelling and closing with a real
// "Dizirev comparison" thread.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "engine/service/comparison.hpp"

namespace dizirev::engine {
namespace {

namespace id = dsp::param_id;

// The fixed seed gives the same noise on each run, so reports and independent renders can be
// compared exactly.
SharedTrack noise_track(std::uint32_t rate, std::uint64_t frames, float amplitude = 0.3f) {
    std::vector<float> samples(frames * 2);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, which is well
        // defined.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, and
        // subtracting 1 centres them, so samples lie in [-amplitude, amplitude).
        samples[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return *Track::from_interleaved(rate, std::move(samples));
}

// Builds the excerpt directly instead of through passage_for_selection, so tests can use lengths
// that it would change, from 0 or 1 frame up to a whole minute. The frame start and length are
// passed as integers, so rounding in the passage's fractions cannot shift them.
SharedComparisonSource excerpt_source(const SharedTrack& track, std::uint64_t start,
                                      std::uint64_t length) {
    const auto f = static_cast<float>(track->frames());
    const Passage passage{static_cast<float>(start) / f, static_cast<float>(start + length) / f,
                          -20.0f};
    return std::make_shared<const ComparisonSource>(
        Excerpt{track, start, passage, length, track->sample_rate()});
}

// The processed output of the source, aligned with it: a fresh chain, 384 frames of flush.
std::vector<StereoFrame> render(const ComparisonSource& source, const dsp::Patch& patch) {
    dsp::MixbusChain chain(source.rate(), patch);
    std::vector<StereoFrame> out;
    // The chain delays its output by 384 frames, so output i belongs to source frame i - 384. The
    // loop runs 384 frames longer and drops as many at the start, returning exactly
    // source.frames() frames.
    for (std::uint64_t i = 0; i < source.frames() + 384; ++i) {
        const StereoFrame y = chain.process_frame(source_frame(source, i), i >= 384);
        if (i >= 384) {
            out.push_back(y);
        }
    }
    return out;
}

// Band powers of 8192 frames (zeros where `frames` is shorter), periodic Hann, through FFTW:
// the left and right spectra separately, |X|² + |Y|² over both halves.
std::array<double, 4> band_powers(const std::vector<StereoFrame>& frames, std::uint32_t rate) {
    constexpr int n = 8192;
    std::vector<fftw_complex> in(n);
    std::vector<fftw_complex> out(n);
    // One plan serves both channels because the arrays stay in place and only their contents
    // change. FFTW_ESTIMATE plans without running trial transforms on them.
    fftw_plan plan = fftw_plan_dft_1d(n, in.data(), out.data(), FFTW_FORWARD, FFTW_ESTIMATE);
    std::array<double, 4> powers{};
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < n; ++i) {
            // Dividing by n rather than n - 1 makes the window periodic, and the report's levels
            // are compared with this exact shape.
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
            in[i][0] = w * frames[static_cast<std::size_t>(i)][static_cast<std::size_t>(ch)];
            in[i][1] = 0.0;
        }
        fftw_execute(plan);
        // Bin 0 (DC) and bin n/2 are left out. The input is real, so the upper half mirrors the
        // lower one and is covered by the factor 2 below.
        for (int k = 1; k < n / 2; ++k) {
            const double f = static_cast<double>(k) * rate / n;
            // At 48000 Hz bins are 5.859 Hz apart, so the first one used is bin 5 at 29.3 Hz. Bin
            // 3072 falls exactly on 18000 Hz and is kept, because the comparison is strict.
            if (f < 25.0 || f > 18000.0) {
                continue;
            }
            // A bin exactly on an edge belongs to the upper band. At 48000 Hz the lowest band is
            // bins 5 to 26, since bin 27 is at 158.2 Hz.
            const std::size_t band = f < 155.0 ? 0 : f < 950.0 ? 1 : f < 5300.0 ? 2 : 3;
            // |Z_k|² + |Z_(N-k)|² of the packed transform is 2·(|X_k|² + |Y_k|²).
            powers[band] += 2.0 * (out[k][0] * out[k][0] + out[k][1] * out[k][1]) /
                            (static_cast<double>(n) * n);
        }
    }
    fftw_destroy_plan(plan);
    return powers;
}

// The three lengths cover a source shorter than one window, one where the minimum hop of 4096
// applies, and one long enough for the hop to grow with the length.
TEST(ComparisonReport, WindowsPeaksAndBandsMatchAnIndependentMeasurement) {
    struct Case {
        std::uint64_t frames;
        std::vector<std::uint64_t>
            window_ends;  // the hop rule: first min(n, 8192), then max(⌈n/48⌉, 4096)
    };
    const Case cases[] = {
        {5000, {5000}},
        {20000, {8192, 12288, 16384}},
        {400000, {}},  // hop 8334: 48 windows, the most there can be
    };
    const SharedTrack track = noise_track(48000, 450000);
    dsp::Patch patch;
    // A non-default Bass makes the check sensitive to the patch: a report of the unprocessed
    // source would not match.
    patch.set_plain(id::kBass, 4.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const SharedComparisonSource source = excerpt_source(track, 1000, c.frames);
        // The counter equals the generation passed in and never changes, so the report cannot be
        // cancelled here.
        const std::atomic<std::uint64_t> generation{0};
        const auto report = compute_comparison_report(*source, patch, generation, 0);
        ASSERT_TRUE(report);

        const std::vector<StereoFrame> y = render(*source, patch);
        std::vector<std::uint64_t> ends = c.window_ends;
        if (ends.empty()) {
            // (400000 + 47) / 48 rounds up to 8334. The 48th window then ends at 8192 + 47 x 8334
            // = 399890, and a 49th would pass the end of the source.
            const std::uint64_t hop = std::max<std::uint64_t>((c.frames + 47) / 48, 4096);
            for (std::uint64_t e = 8192; e <= c.frames; e += hop) {
                ends.push_back(e);
            }
            ASSERT_EQ(ends.size(), 48u);
        }
        std::array<double, 4> sums{};
        for (const std::uint64_t e : ends) {
            // Starting from zeros provides the padding when the source is shorter than a window.
            std::vector<StereoFrame> window(8192, StereoFrame{0.0f, 0.0f});
            if (c.frames < 8192) {
                // Centred: 1596 zero frames before 5000 frames.
                std::copy(y.begin(), y.end(), window.begin() + (8192 - c.frames) / 2);
            } else {
                std::copy(y.begin() + static_cast<std::ptrdiff_t>(e - 8192),
                          y.begin() + static_cast<std::ptrdiff_t>(e), window.begin());
            }
            const auto p = band_powers(window, 48000);
            for (std::size_t b = 0; b < 4; ++b) {
                // Powers are summed across windows and converted to dB only after averaging.
                // Averaging dB values would give quiet windows too much weight.
                sums[b] += p[b];
            }
        }
        for (std::size_t b = 0; b < 4; ++b) {
            EXPECT_NEAR(report->band_levels[b], 10.0 * std::log10(sums[b] / ends.size()), 0.01)
                << "band " << b;
        }

        std::array<float, 360> peaks{};
        for (std::uint64_t j = 0; j < c.frames; ++j) {
            // Multiplying before dividing spreads the frames over all 360 columns. With 5000
            // frames the last one gives 4999 x 360 / 5000 = 359, so the index stays in range.
            float& p = peaks[j * 360 / c.frames];
            p = std::max({p, std::fabs(y[j][0]), std::fabs(y[j][1])});
        }
        // Exact equality is intended: both sides take maxima of the same float output, with no
        // further arithmetic that could round differently.
        EXPECT_EQ(report->peaks, peaks);

        // The meters live in the chain, and render discards its own, so a second chain is run over
        // the same frames. Its flag stays false for the first 384 frames, as in render.
        dsp::MixbusChain chain(48000, patch);
        for (std::uint64_t i = 0; i < c.frames + 384; ++i) {
            (void)chain.process_frame(source_frame(*source, i), i >= 384);
        }
        EXPECT_EQ(report->meters, chain.flush_meters());
    }
}

// A single source frame needs 385 chain steps before its output appears. Stopping at the source's
// end would leave only the delay's output.
TEST(ComparisonReport, OneFrameStillRendersTheLatencyAndFillsColumnZero) {
    const SharedTrack track = noise_track(48000, 48000);
    const SharedComparisonSource source = excerpt_source(track, 100, 1);
    // Generations are compared for equality, so a non-zero value works as long as both sides
    // agree.
    const std::atomic<std::uint64_t> generation{3};
    const auto report = compute_comparison_report(*source, dsp::Patch{}, generation, 3);
    ASSERT_TRUE(report);
    const std::vector<StereoFrame> y = render(*source, dsp::Patch{});
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(report->peaks[0], std::max(std::fabs(y[0][0]), std::fabs(y[0][1])));
    // A non-zero peak shows that column 0 holds the delayed source frame and not leftover silence.
    EXPECT_GT(report->peaks[0], 0.0f);
    for (std::size_t c = 1; c < 360; ++c) {
        ASSERT_EQ(report->peaks[c], 0.0f) << c;
    }
}

TEST(ComparisonReport, RefusesInvalidPatchesEmptySourcesAndOldGenerations) {
    const SharedTrack track = noise_track(48000, 48000);
    const std::atomic<std::uint64_t> generation{2};
    dsp::Patch invalid;
    // The value is written straight into the array, so the out-of-range 40 reaches the report
    // function unchanged.
    invalid.values[id::kBass] = 40.0f;
    EXPECT_EQ(
        compute_comparison_report(*excerpt_source(track, 0, 4800), invalid, generation, 2).error(),
        EngineError::InvalidAudio);
    EXPECT_EQ(compute_comparison_report(*excerpt_source(track, 0, 0), dsp::Patch{}, generation, 2)
                  .error(),
              EngineError::InvalidAudio);
    // The source and patch are valid here, so only the mismatch between the counter's 2 and the
    // requested 1 can cause the error. The calls above pass 2 and fail on their input alone.
    EXPECT_EQ(
        compute_comparison_report(*excerpt_source(track, 0, 4800), dsp::Patch{}, generation, 1)
            .error(),
        EngineError::Cancelled);
}

TEST(CompareReports, ToneChangeAtEqualLoudnessAndItsQuietRules) {
    // The two reports carry only loudness and band levels, the inputs these rules are tested on.
    // Index 0 is A and index 1 is B.
    const auto pair_of = [](float la, float lb, std::array<float, 4> a, std::array<float, 4> b) {
        std::array<ComparisonReport, 2> r{};
        r[0].meters.integrated_lufs = la;
        r[1].meters.integrated_lufs = lb;
        r[0].band_levels = a;
        r[1].band_levels = b;
        return std::make_shared<const std::array<ComparisonReport, 2>>(r);
    };
    // B 2 dB louder overall and 3 dB louder in the lowest band: a 1 dB tone change there.
    const auto d = compare_reports(pair_of(-14, -12, {-20, -22, -25, -30}, {-17, -20, -23, -28}));
    EXPECT_TRUE(d[0].shown);
    // Each band is taken relative to its own report's loudness, then A is subtracted from B: (-17
    // + 12) - (-20 + 14) = -5 + 6 = 1 dB.
    EXPECT_FLOAT_EQ(d[0].difference_db, 1.0f);
    // (-20 + 12) - (-22 + 14) = 0: the 2 dB gained here is just the overall loudness difference.
    EXPECT_FLOAT_EQ(d[1].difference_db, 0.0f);

    // One quiet side is enough to hide the whole comparison, whichever it is. The third pair shows
    // that -70 LUFS itself already counts as quiet.
    for (const auto& [la, lb] :
         {std::pair{-71.0f, -14.0f}, std::pair{-14.0f, -71.0f}, std::pair{-70.0f, -14.0f}}) {
        const auto quiet =
            compare_reports(pair_of(la, lb, {-20, -20, -20, -20}, {-20, -20, -20, -20}));
        for (const BandDifference& band : quiet) {
            EXPECT_FALSE(band.shown) << la << " " << lb;
        }
    }
    // A band 60 dB under its report's level hides only that band.
    const auto one = compare_reports(pair_of(-14, -14, {-20, -20, -74, -20}, {-20, -20, -20, -20}));
    EXPECT_TRUE(one[0].shown);
    // -74 lies exactly 60 dB below -14, so the limit itself hides the band.
    EXPECT_FALSE(one[2].shown);
    EXPECT_TRUE(one[3].shown);
}

TrackAnalysis analysis_with(std::optional<Passage> loud, std::size_t loudest_column) {
    TrackAnalysis a;
    a.loud_passage = loud;
    // The flat 0.1 with a single 0.5 leaves no doubt which column is the loudest.
    a.column_rms.assign(kOverviewColumns, 0.1f);
    a.column_rms[loudest_column] = 0.5f;
    a.integrated_lufs = -16.0f;
    return a;
}

TEST(PassageForSelection, CutsTheSelectionTheLoudPassageOrTheLoudestColumn) {
    const SharedTrack track = noise_track(48000, 48000 * 30, 0.01f);  // 30 s
    const std::uint64_t f = track->frames();
    const Passage loud{0.5f, 0.6f, -12.0f};

    // A 20 s selection: 8 s of it, the end moved to 8 s after its start.
    const Excerpt long_one = passage_for_selection(track, analysis_with(loud, 10),
                                                   Passage{0.1f, 0.1f + 20.0f / 30.0f, -15.0f});
    // 8 s x 48000 = 384000 frames.
    EXPECT_EQ(long_one.length, 384000u);
    EXPECT_EQ(long_one.start, frame_index(0.1f, f));
    // The passage end is recomputed from the shortened frames, about (144000 + 384000) / 1440000 =
    // 0.367, so the passage describes what is measured.
    EXPECT_FLOAT_EQ(long_one.passage.end, static_cast<float>(long_one.start + 384000) / f);
    EXPECT_FLOAT_EQ(long_one.passage.start, 0.1f);
    // The selection's loudness is carried over unchanged although its end moved.
    EXPECT_EQ(long_one.passage.loudness, -15.0f);

    // 0.3 s is too short to stand for itself: the loud passage instead.
    const Excerpt short_one = passage_for_selection(track, analysis_with(loud, 10),
                                                    Passage{0.2f, 0.2f + 0.3f / 30.0f, -15.0f});
    EXPECT_EQ(short_one.passage, loud);
    EXPECT_EQ(short_one.start, frame_index(0.5f, f));
    // The loud passage lasts about 3 s, under the 8 s limit, so it is used in full.
    EXPECT_EQ(short_one.length, frame_index(0.6f, f) - frame_index(0.5f, f));

    // No passage at all: 8 s centred on the loudest column's start, kept inside the track.
    const Excerpt fallback =
        passage_for_selection(track, analysis_with(std::nullopt, 400), std::nullopt);
    EXPECT_EQ(fallback.length, 384000u);
    // Column 400 starts at 400 x 1440000 / 768 = 750000. Half of 8 s is 192000 frames, so the
    // excerpt starts at 558000.
    EXPECT_EQ(fallback.start, 400 * f / 768 - 192000);
    // With no passage to take a loudness from, the track's integrated loudness stands in.
    EXPECT_EQ(fallback.passage.loudness, -16.0f);
    const Excerpt at_the_end =
        passage_for_selection(track, analysis_with(std::nullopt, 767), std::nullopt);
    // Centring on column 767 would end at frame 1630125, beyond the 1440000 available, so the
    // start moves back and the length stays 8 s.
    EXPECT_EQ(at_the_end.start, f - 384000);
    const Excerpt at_the_start =
        passage_for_selection(track, analysis_with(std::nullopt, 0), std::nullopt);
    // Centring on column 0 would start at -192000, which an unsigned frame index cannot hold, so
    // the start must be limited to 0.
    EXPECT_EQ(at_the_start.start, 0u);

    // excerpt_for_passage moves the caller's passage end in as well.
    Passage moved{0.1f, 0.9f, -15.0f};
    const auto next = excerpt_for_passage(long_one, moved);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->length, 384000u);
    // The passage is changed through the reference, so the caller holds the same end as the
    // excerpt.
    EXPECT_EQ(moved.end, next->passage.end);
    Passage unusable{0.1f, 0.1f + 0.3f / 30.0f, -15.0f};
    EXPECT_FALSE(excerpt_for_passage(long_one, unusable));
}

// Polls the link as the interface does once per frame until the published pair has a result.
ComparisonResult wait_for_result(ComparisonLink& link, const PatchPair& pair) {
    // 6000 polls of 5 ms limit the wait to about 30 s. After that monostate is returned and the
    // caller's check fails instead of hanging.
    for (int i = 0; i < 6000; ++i) {
        // Publishing in each round is harmless, because an unchanged pair is not posted again.
        link.publish(pair);
        ComparisonResult r = link.result_for(pair);
        // Monostate means there is no answer yet. A failure ends the wait just as a finished
        // result does.
        if (!std::holds_alternative<std::monostate>(r)) {
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::monostate{};
}

// Only Bass differs between A and B, so a band difference can be traced to it.
PatchPair pair_with_bass(float a, float b) {
    PatchPair pair{};
    pair[0].set_plain(id::kBass, a);
    pair[1].set_plain(id::kBass, b);
    return pair;
}

TEST(ComparisonLink, MeasuresOnceCachesAndRepublishesAfterAGesture) {
    const SharedTrack track = noise_track(48000, 48000);
    auto link = spawn_comparison_worker(excerpt_source(track, 0, 24000), nullptr);
    ASSERT_TRUE(link);
    const PatchPair pair = pair_with_bass(0.0f, 6.0f);
    link->publish(pair);
    // The generation rises with each posted job, so comparing it before and after a call shows
    // whether work was queued.
    const std::uint64_t posted = link->shared()->generation.load();
    link->publish(pair);
    EXPECT_EQ(link->shared()->generation.load(), posted) << "the same pair is posted once";

    const ComparisonResult result = wait_for_result(*link, pair);
    const auto* ready = std::get_if<ComparisonReady>(&result);
    ASSERT_NE(ready, nullptr);
    const auto bands = compare_reports(ready->pair);
    EXPECT_TRUE(bands[0].shown);
    EXPECT_GT(bands[0].difference_db, 1.0f) << "more bass in B";

    // A gesture withdraws the pair; publishing it again finds it in the cache at once.
    link->publish(std::nullopt);
    // A withdrawn pair gives no result even though its reports are still cached.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(link->result_for(pair)));
    link->publish(pair);
    const ComparisonResult again = link->result_for(pair);
    const auto* cached = std::get_if<ComparisonReady>(&again);
    ASSERT_NE(cached, nullptr);
    // The pair is a shared pointer, so equality means the very same reports came back, not a
    // second measurement with equal values.
    EXPECT_EQ(cached->pair, ready->pair);

    // This pair was never published, so asking for its result gives nothing.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(link->result_for(pair_with_bass(0, 1))));
}

TEST(ComparisonLink, MeasuresTheOtherCandidatesAheadAndKeepsEightPairs) {
    const SharedTrack track = noise_track(48000, 48000);
    auto link = spawn_comparison_worker(excerpt_source(track, 0, 4800), nullptr);
    ASSERT_TRUE(link);
    const std::vector<dsp::Patch> slots = {pair_with_bass(0, 1)[1], pair_with_bass(0, 2)[1],
                                           pair_with_bass(0, 3)[1]};
    // The candidates are set before the first publish, so the job posted by it can include them.
    // The first slot is the published pair itself, which makes three distinct pairs in all.
    link->slot_patches() = slots;
    ASSERT_TRUE(
        std::holds_alternative<ComparisonReady>(wait_for_result(*link, pair_with_bass(0, 1))));
    // The other two candidates follow the first pair in the same batch.
    for (int i = 0; i < 6000; ++i) {
        {
            // The inner scope releases the lock before the sleep, so the worker can add its
            // results in the meantime.
            std::lock_guard guard(link->shared()->lock);
            if (link->shared()->cache.size() == 3) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken after the batch has finished, so an increase would mean the switch caused a new job
    // instead of a cache hit.
    const std::uint64_t before = link->shared()->generation.load();
    link->publish(pair_with_bass(0, 3));
    EXPECT_TRUE(std::holds_alternative<ComparisonReady>(link->result_for(pair_with_bass(0, 3))))
        << "switching candidates finds the result at once";
    EXPECT_EQ(link->shared()->generation.load(), before) << "nothing posted";

    // With no candidates left, each pair below adds just one cache entry, which keeps the expected
    // order simple.
    link->slot_patches().clear();
    // Eight more pairs (Bass 2.25 .. 5.75 dB in B) push the first three out.
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(std::holds_alternative<ComparisonReady>(
            wait_for_result(*link, pair_with_bass(0, 2.25f + 0.5f * static_cast<float>(k)))));
    }
    std::lock_guard guard(link->shared()->lock);
    ASSERT_EQ(link->shared()->cache.size(), kSharedCacheEntries);
    // The cache key holds both patches, and B's Bass identifies which pair an entry belongs to.
    const auto b_bass = [](const auto& entry) { return entry.first.patches[1].plain(id::kBass); };
    // k = 7 gives 2.25 + 3.5 = 5.75, the last pair measured. Of the 11 pairs measured in total,
    // the three oldest are gone.
    EXPECT_EQ(b_bass(link->shared()->cache.front()), 5.75f) << "newest first";
    EXPECT_EQ(b_bass(link->shared()->cache.back()), 2.25f);
}

TEST(ComparisonLink, FailuresComeBackAndAClosedWorkerIsBusy) {
    const SharedTrack track = noise_track(48000, 48000);
    auto link = spawn_comparison_worker(excerpt_source(track, 0, 4800), nullptr);
    ASSERT_TRUE(link);
    PatchPair invalid = pair_with_bass(0.0f, 0.0f);
    invalid[1].values[id::kRatio] = 40.0f;  // out of range (a NaN would never equal itself)
    const ComparisonResult failed = wait_for_result(*link, invalid);
    ASSERT_TRUE(std::holds_alternative<ComparisonFailed>(failed));
    EXPECT_EQ(std::get<ComparisonFailed>(failed).error, EngineError::InvalidAudio);

    // Once closed, the link must answer a new pair with an error at once. Monostate would leave a
    // polling caller waiting for a result that cannot come.
    link->close();
    const PatchPair pair = pair_with_bass(1.0f, 2.0f);
    link->publish(pair);
    const ComparisonResult gone = link->result_for(pair);
    const auto* busy = std::get_if<ComparisonFailed>(&gone);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->error, EngineError::WorkerBusy);
}

TEST(ComparisonLink, ANewerPairCancelsAndClosingStopsALongReportWithin1024Frames) {
    // A minute: far longer to render than the test takes to publish three pairs.
    const SharedTrack track = noise_track(48000, 48000 * 60);
    auto link = spawn_comparison_worker(excerpt_source(track, 0, track->frames()), nullptr);
    ASSERT_TRUE(link);
    // A separate reference to the shared state, used to read its counters and result after the
    // link is closed.
    const std::shared_ptr<ComparisonShared> shared = link->shared();
    const PatchPair a = pair_with_bass(0.0f, 2.0f);
    const PatchPair b = pair_with_bass(0.0f, 4.0f);
    link->publish(a);
    link->publish(b);
    // Going back to A needs a new post: B has replaced it and nothing has been cached yet.
    link->publish(a);
    EXPECT_EQ(shared->generation.load(), 3u) << "A, B, A posts three times";
    {
        std::lock_guard guard(shared->lock);
        // A is still pending because a minute of audio cannot be finished this soon, and the
        // newest post is the one that counts.
        ASSERT_TRUE(shared->pending_key);
        EXPECT_EQ(shared->pending_key->patches, a);
    }

    // Wait until the worker renders, then stop it as close does first.
    while (shared->frames_checked.load() < 4096) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shared->generation.fetch_add(1);
    // Read after the generation changed, so the difference below covers only frames rendered after
    // the stop request.
    const std::uint64_t at_stop = shared->frames_checked.load();
    link->close();
    // The worker looks at the generation once per block of kComparisonCheckFrames, so it can run
    // on for at most one block.
    EXPECT_LE(shared->frames_checked.load() - at_stop, kComparisonCheckFrames);
    EXPECT_TRUE(shared->worker_ended.load()) << "joined";
    std::lock_guard guard(shared->lock);
    // Storing a partial report would let a later lookup of this pair return wrong values.
    EXPECT_FALSE(shared->result) << "a cancelled report leaves nothing";
    EXPECT_TRUE(shared->cache.empty());
}

TEST(ComparisonLink, APassageChangeMeasuresTheNewExcerpt) {
    const SharedTrack track = noise_track(48000, 48000 * 4);
    auto link = spawn_comparison_worker(excerpt_source(track, 0, 24000), nullptr);
    ASSERT_TRUE(link);
    const PatchPair pair = pair_with_bass(0.0f, 3.0f);
    ASSERT_TRUE(std::holds_alternative<ComparisonReady>(wait_for_result(*link, pair)));
    Passage next{0.5f, 0.75f, -18.0f};
    link->set_passage(next);
    // A quarter of the 192000 frames, from 0.5 to 0.75, is 48000.
    EXPECT_EQ(link->source()->frames(), 48000u);
    // The patches are unchanged, so only the excerpt separates this request from the cached one.
    // Results must be tied to both, or the old passage's reports would be shown.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(link->result_for(pair)));
    ASSERT_TRUE(std::holds_alternative<ComparisonReady>(wait_for_result(*link, pair)));

    // 0.001 of 4 s is about 192 frames, far too short to measure, so the previous excerpt stays in
    // use.
    Passage too_short{0.1f, 0.101f, -18.0f};
    link->set_passage(too_short);
    EXPECT_EQ(link->source()->frames(), 48000u) << "an unusable passage changes nothing";
}

}  // namespace
}  // namespace dizirev::engine
