// The comparison report and Dov Uduzur. Times one comparison of two 5-minute stereo tracks at
// 48 kHz (each rendered whole through a fresh chain and measured into a report, then compared
// band by band at equal loudness), the usual 8 s excerpt pair the comparison worker renders for
// a candidate, and one Dov Uduzur suggestion with its three candidates from a track's analysis
// and from 6 s of live input. Prints the figures and what they measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/repaint.hpp"
#include "bench/programme.hpp"
#include "bench/timing.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/comparison.hpp"
#include "engine/service/track.hpp"

namespace {

using namespace dizirev;

// Measures what comparison reports and assist suggestions cost on generated audio, and prints the
// times along with levels, band differences and candidate settings taken from the same runs. main
// builds two tracks once, then times full-length reports, a short excerpt pair, suggestions from a
// stored analysis and suggestions from pushed blocks. The first track feeds all four parts, and
// its analysis must exist before either suggestion part because both read it. The analysis and the
// pushing of blocks stay outside the timed lambdas.
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kSeconds = 300;
constexpr std::size_t kFrames = std::size_t{kRate} * kSeconds;

using bench::best_seconds;

// Two different mixes: the first and the second five minutes of the programme stand-in.
std::pair<engine::SharedTrack, engine::SharedTrack> two_tracks() {
    // Samples are interleaved left and right, so one track takes 2 * kFrames floats: the cut falls
    // at float 28,800,000, which is stereo frame 14,400,000. An odd cut would swap the sides of
    // the second track.
    std::vector<float> both = bench::programme_signal(kRate, 2 * kFrames);
    std::vector<float> first(both.begin(), both.begin() + 2 * kFrames);
    std::vector<float> second(both.begin() + 2 * kFrames, both.end());
    return {engine::Track::from_interleaved(kRate, std::move(first)).value(),
            engine::Track::from_interleaved(kRate, std::move(second)).value()};
}

// Takes the first `length` frames of the track, not necessarily all of it. The passage end is a
// fraction of the track: 384,000 of 14,400,000 frames gives about 0.027, and the full length gives
// 1. `length` must not exceed the track's frames, or the end passes 1.
engine::ComparisonSource whole(const engine::SharedTrack& track, std::uint64_t length) {
    return engine::ComparisonSource(engine::Excerpt{
        track, 0,
        engine::Passage{0.0f, static_cast<float>(length) / static_cast<float>(track->frames()),
                        -20.0f},
        length, kRate});
}

void print_candidates(const engine::AssistSuggestion& s) {
    namespace id = dsp::param_id;
    std::printf(
        "    tonal %u, moves Bass %+.2f Body %+.2f Presence %+.2f Air %+.2f width %+.2f dB\n",
        s.tonal, s.moves[0], s.moves[1], s.moves[2], s.moves[3], s.moves[4]);
    for (std::uint8_t k = 0; k < engine::kAssistCandidates; ++k) {
        // The patch is derived again for each k from the same suggestion, so the rows differ only
        // by candidate.
        const dsp::Patch p = engine::assist_candidate_patch(s, k, 0.0f);
        // %s reads up to a terminating zero, so each label's data() must be zero-terminated; its
        // size is not passed on.
        std::printf("    %-8s threshold %6.2f dB, ratio %.2f, mix %5.1f %%, gain %+.2f dB\n",
                    engine::kAssistCandidateLabels[k].data(), p.plain(id::kThreshold),
                    p.plain(id::kRatio), p.plain(id::kCompressionMix), p.plain(id::kGain));
    }
}

}  // namespace

int main() {
    const auto [mine, reference] = two_tracks();
    const dsp::Patch patch = dsp::Patch::defaults();
    const std::atomic<std::uint64_t> generation{0};

    std::printf("Comparison report of two 5-minute stereo tracks at 48 kHz (default patch)\n");
    std::array<engine::ComparisonReport, 2> reports{};
    // Each run overwrites both reports from the same inputs, so the levels and bands printed below
    // come from the last run. The comparison of the bands happens after the timing and is not part
    // of this figure.
    const double both = best_seconds(2, [&] {
        reports[0] =
            engine::compute_comparison_report(whole(mine, kFrames), patch, generation, 0).value();
        reports[1] =
            engine::compute_comparison_report(whole(reference, kFrames), patch, generation, 0)
                .value();
    });
    const auto pair = std::make_shared<const std::array<engine::ComparisonReport, 2>>(reports);
    const auto bands = engine::compare_reports(pair);
    // The speed counts the audio of both tracks: 600 s rendered in 3 s would print 200x.
    std::printf("  two whole-track reports:        %8.3f s  %6.0fx realtime (10 min of audio)\n",
                both, 2.0 * kSeconds / both);
    std::printf("    programme levels %.2f / %.2f LUFS; tone at equal loudness:",
                reports[0].meters.integrated_lufs, reports[1].meters.integrated_lufs);
    for (const auto& b : bands) {
        if (b.shown) {
            std::printf(" %+.2f", b.difference_db);
        } else {
            // A band that is not shown still takes its place in the row, so the position of a
            // figure tells its band.
            std::printf("  --");
        }
    }
    std::printf(" dB\n");

    const std::uint64_t excerpt = 8 * kRate;
    // Both reports cover the same first 8 s of the same track and differ only in the candidate's
    // bass setting. The time is for the two together, including the patch copy.
    const double pair_seconds = best_seconds(5, [&] {
        dsp::Patch candidate = patch;
        candidate.set_plain(dsp::param_id::kBass, 2.0f);
        auto a = engine::compute_comparison_report(whole(mine, excerpt), patch, generation, 0);
        auto b = engine::compute_comparison_report(whole(mine, excerpt), candidate, generation, 0);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    });
    std::printf("  an 8 s excerpt pair (worker):   %8.3f s\n", pair_seconds);

    std::printf("Dov Uduzur: one suggestion and its three candidates\n");
    engine::JobControl control(base::RepaintNotifier::create());
    engine::NotifyClock clock;
    const engine::TrackAnalysis analysis =
        engine::compute_track_spectra(mine, control, clock, {0.0f, 1.0f}).value();
    // Repacks the stored analysis into the spectrum type that suggest_from_measurements takes; no
    // audio is read again for it.
    engine::StereoSpectrum spectrum;
    spectrum.bands = analysis.mean_bands;
    spectrum.levels = analysis.band_levels;
    spectrum.bins = analysis.mean_spectrum;
    spectrum.correlation = analysis.correlation;
    // Declared outside the lambda so that the last suggestion outlives the timing and can be
    // printed.
    std::optional<engine::AssistSuggestion> from_track;
    constexpr int kRepeats = 1000;
    const double track_seconds = best_seconds(5, [&] {
        for (int i = 0; i < kRepeats; ++i) {
            from_track =
                engine::suggest_from_measurements(kRate, spectrum, analysis.integrated_lufs,
                                                  analysis.true_peak_db, analysis.peak_level_db);
            for (std::uint8_t k = 0; k < engine::kAssistCandidates; ++k) {
                benchmark::DoNotOptimize(engine::assist_candidate_patch(*from_track, k, 0.0f));
            }
        }
    });
    // Each timed run makes 1000 suggestions, so a run of 0.02 s prints as 20 us for one suggestion
    // with its candidates.
    std::printf("  from a track's analysis:        %8.1f us\n", track_seconds / kRepeats * 1e6);
    print_candidates(*from_track);

    // 6 s of the track as live input, 100 ms at a time, with the live bands of its spectrum.
    engine::AssistAnalysis live(kRate);
    std::vector<engine::ScopeSample> block(kRate / 10);
    const std::span<const float> x = mine->samples();
    for (std::size_t f = 0; f < engine::kAssistFrames; ++f) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Starts 60 s into the track; the factor 2 turns a frame into its left sample's index.
            // Block 1 begins at (2,880,000 + 4,800) * 2 = 5,769,600. The last block must end
            // within the 300 s track, as the span is not range-checked.
            const std::size_t n = (60 * kRate + f * block.size() + i) * 2;
            block[i] = {x[n], x[n + 1], x[n], x[n + 1]};
        }
        // Every block is pushed with the same bands, the mean of the track's analysis, while the
        // samples move on.
        live.push(block, analysis.mean_bands, false);
    }
    std::optional<engine::AssistSuggestion> from_live;
    const double live_seconds = best_seconds(5, [&] {
        for (int i = 0; i < kRepeats; ++i) {
            from_live = live.suggest();
            // suggest() may return nothing; testing from_live in the loop condition keeps the
            // empty optional from being dereferenced.
            for (std::uint8_t k = 0; k < engine::kAssistCandidates && from_live; ++k) {
                benchmark::DoNotOptimize(engine::assist_candidate_patch(*from_live, k, 0.0f));
            }
        }
    });
    std::printf("  from 6 s of live input:         %8.1f us  (progress %.2f)\n",
                live_seconds / kRepeats * 1e6, live.progress());
    if (from_live) {
        print_candidates(*from_live);
    }
    return 0;
}
