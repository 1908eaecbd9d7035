// The whole-track analysis.
//
// Index
// - [SECTION] How the work is split
// - [SECTION] Spectra over time and column levels (SpectrumAccumulator, column_rms)
// - [SECTION] The plan and the shared results (Plan, Segment, Shared, InOrder)
// - [SECTION] Stage one: true peaks, columns and spectrum analyses of one segment
// - [SECTION] Stage two: loudness, correlation and sums, in track order
// - [SECTION] The result (scatter points, means, passages)
// - [SECTION] The analysis (compute_track_spectra on one thread or a pipeline)
//
// [SECTION] How the work is split
// The track is cut into segments of eight overview columns (96 segments). Each segment goes
// through two stages:
//  - measure_segment (any thread, segments side by side): the two true-peak meters, the columns'
//    sums and extremes, and the spectrum analyses whose start frame lies in the segment. The
//    true-peak meters hold only the newest 25 samples, so a meter that is fresh (zeros) and has
//    been fed the 24 frames before the segment is in exactly the state the continuous meter
//    would be in; its results are the same numbers. Each column lies in one segment, so its sum
//    runs over its frames in order as in one pass. Block peaks are maxima, which do not depend on
//    the order they are taken in.
//  - run_in_order (one segment after the other, in track order): the loudness meter, the
//    correlation sums, the block-closing work (histogram, momentary series, loudness history)
//    and the sums of the analyses, which are taken in track order. Progress, notification and the
//    cancel flag are looked at here, every 8192 frames, as a single pass would.
// On one thread both stages run segment by segment on the caller's thread; on several, a pipeline
// of the process-wide pool runs them. Either way every sum sees the same terms in the same
// order, so the results are identical.
#include "engine/service/track.hpp"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/loudness/true_peak.hpp"
#include "dsp/numeric.hpp"
#include "engine/service/passages.hpp"
#include "engine/service/peaks.hpp"

namespace dizirev::engine {

// [SECTION] Spectra over time and column levels

SpectrumAccumulator::SpectrumAccumulator(std::uint64_t analysis_frames)
    : rows_(static_cast<std::size_t>(std::min<std::uint64_t>(analysis_frames, kSpectrumRows))),
      total_(analysis_frames) {}

void SpectrumAccumulator::add(std::uint64_t index,
                              std::span<const double, kSpectrumPoints> powers) {
    if (index >= total_) {
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(index * rows_.size() / total_)];
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        row.sums[k] += powers[k];
    }
    ++row.count;
}

std::vector<SpectrumRow> SpectrumAccumulator::finish() const {
    std::vector<SpectrumRow> out(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
            // Every row receives at least one analysis (rows <= analyses); the guard keeps a
            // misuse from producing NaN.
            out[r][k] =
                rows_[r].count == 0
                    ? dsp::kSilenceDb
                    : static_cast<float>(10.0 * std::log10(rows_[r].sums[k] / rows_[r].count));
        }
    }
    return out;
}

namespace {

constexpr std::uint64_t kColumns = kOverviewColumns;

// Frame at which column c begins: ceil(c·F/768), so that column c holds the frames i with
// i·768/F = c.
std::uint64_t column_start(std::uint64_t c, std::uint64_t frames) {
    return (c * frames + kColumns - 1) / kColumns;
}

}  // namespace

float column_rms(std::span<const double, kOverviewColumns> sums, std::uint64_t frames,
                 std::size_t j) {
    const std::uint64_t count = column_start(j + 1, frames) - column_start(j, frames);
    return static_cast<float>(std::sqrt(sums[j] / static_cast<double>(count == 0 ? 1 : count)));
}

namespace {

// [SECTION] The plan and the shared results

constexpr std::size_t kColumnsPerSegment = 8;
constexpr std::size_t kSegmentCount = kColumns / kColumnsPerSegment;
// Zeros pushed after the last frame so that the true-peak meters give their last samples.
constexpr std::uint64_t kFlushFrames = 24;

struct Plan {
    const Track* track = nullptr;
    const float* samples = nullptr;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    std::uint64_t block = 0;     // frames of one 100 ms loudness block
    std::uint64_t hop = 0;       // frames between two spectrum analyses
    std::uint64_t analyses = 0;  // ceil(frames / hop)
    std::uint64_t stride = 0;    // blocks between two loudness history pairs
};

struct Segment {
    std::size_t first_column = 0;
    std::uint64_t begin = 0;  // frames of its columns
    std::uint64_t end = 0;
    bool last = false;
    std::uint64_t first_block = 0;  // block of its first frame
    // The largest true peak of each block its frames (and, for the last, the flush) touch.
    std::vector<float> block_peaks;
    bool measured = false;
};

// Written by measure_segment at disjoint places (its own columns and analyses), read by
// run_in_order after the segment's measurement finished.
struct Shared {
    std::array<double, kColumns> column_sums{};
    std::vector<ColumnExtremes> column_extremes = std::vector<ColumnExtremes>(kColumns);
    std::vector<StereoSpectrum> analyses;
    std::atomic<bool> stop{false};
};

// The state of the in-order stage, carried from segment to segment.
struct InOrder {
    explicit InOrder(const Plan& plan) : meter(plan.rate), spectrum_rows(plan.analyses) {
        momentary.reserve(static_cast<std::size_t>((plan.frames * 10 + plan.rate - 1) / plan.rate));
        history.reserve(kColumns);
        // Every block any frame or flush frame falls in.
        block_peaks.assign(
            static_cast<std::size_t>((plan.frames + kFlushFrames - 1) / plan.block) + 1, 0.0f);
    }

    dsp::ProgrammeLoudnessMeter meter;
    std::vector<float> block_peaks;
    std::uint64_t closed_blocks = 0;
    LevelHistogram histogram{};
    std::vector<float> momentary;
    std::vector<LoudnessPoint> history;
    float overall_peak = 0.0f;
    double sum_ll = 0.0;
    double sum_rr = 0.0;
    double sum_lr = 0.0;
    std::array<std::array<double, 3>, kStereoBandCount> band_sums{};
    std::array<double, kLevelBandCount> level_power_sums{};
    std::array<double, kSpectrumPoints> mean_power_sums{};
    SpectrumAccumulator spectrum_rows;
    std::uint64_t analysed = 0;
};

std::vector<Segment> plan_segments(const Plan& plan) {
    std::vector<Segment> segments(kSegmentCount);
    for (std::size_t g = 0; g < kSegmentCount; ++g) {
        Segment& s = segments[g];
        s.first_column = g * kColumnsPerSegment;
        s.begin = column_start(s.first_column, plan.frames);
        s.end = column_start(s.first_column + kColumnsPerSegment, plan.frames);
        s.last = g + 1 == kSegmentCount;
        const std::uint64_t peak_end = s.last ? s.end + kFlushFrames : s.end;
        s.first_block = s.begin / plan.block;
        if (peak_end > s.begin) {
            s.block_peaks.assign(
                static_cast<std::size_t>((peak_end - 1) / plan.block - s.first_block + 1), 0.0f);
        }
    }
    return segments;
}

// [SECTION] Stage one: true peaks, columns and spectrum analyses of one segment

void measure_segment(const Plan& plan, Shared& shared, Segment& segment,
                     SpectrumAnalyzer& analyzer) {
    if (shared.stop.load(std::memory_order_relaxed)) {
        return;
    }
    const float* x = plan.samples;
    dsp::TruePeakMeter meter_l;
    dsp::TruePeakMeter meter_r;
    for (std::uint64_t i = segment.begin >= kFlushFrames ? segment.begin - kFlushFrames : 0;
         i < segment.begin; ++i) {
        meter_l.push(x[2 * i]);
        meter_r.push(x[2 * i + 1]);
    }

    std::size_t slot = 0;
    std::uint64_t boundary = (segment.first_block + 1) * plan.block;
    float peak = 0.0f;
    const auto true_peak = [&](std::uint64_t i, float l, float r) {
        dsp::raise_ignoring_nan(peak, meter_l.push(l));
        dsp::raise_ignoring_nan(peak, meter_r.push(r));
        if (i + 1 == boundary) {
            segment.block_peaks[slot++] = peak;
            peak = 0.0f;
            boundary += plan.block;
        }
    };

    for (std::size_t c = segment.first_column; c < segment.first_column + kColumnsPerSegment; ++c) {
        const std::uint64_t end = column_start(c + 1, plan.frames);
        double sum = 0.0;
        ColumnExtremes extremes;
        for (std::uint64_t i = column_start(c, plan.frames); i < end; ++i) {
            const float l = x[2 * i];
            const float r = x[2 * i + 1];
            true_peak(i, l, r);
            sum += (static_cast<double>(l) * l + static_cast<double>(r) * r) * 0.5;
            extremes.left = std::max(extremes.left, std::fabs(l));
            extremes.right = std::max(extremes.right, std::fabs(r));
            extremes.mid = std::max(extremes.mid, std::fabs((l + r) * 0.5f));
        }
        shared.column_sums[c] = sum;
        shared.column_extremes[c] = extremes;
        if (shared.stop.load(std::memory_order_relaxed)) {
            return;
        }
    }
    if (segment.last) {
        for (std::uint64_t i = segment.end; i < segment.end + kFlushFrames; ++i) {
            true_peak(i, 0.0f, 0.0f);
        }
    }
    if (slot < segment.block_peaks.size()) {
        segment.block_peaks[slot] = peak;
    }

    for (std::uint64_t a = (segment.begin + plan.hop - 1) / plan.hop; a * plan.hop < segment.end;
         ++a) {
        shared.analyses[static_cast<std::size_t>(a)] =
            analyzer.analyze_track(plan.rate, *plan.track, a * plan.hop);
    }
    segment.measured = true;
}

// [SECTION] Stage two: loudness, correlation and sums, in track order

void close_block(const Plan& plan, InOrder& s) {
    const float block_peak = s.block_peaks[static_cast<std::size_t>(s.closed_blocks++)];
    level_histogram_add(s.histogram, dsp::gain_to_db(block_peak));
    const float m = std::max(s.meter.momentary(), dsp::kSilenceDb);
    const float st = std::max(s.meter.short_term(), dsp::kSilenceDb);
    if (s.momentary.size() % plan.stride == 0) {
        s.history.push_back({m, st});
    }
    dsp::raise_ignoring_nan(s.overall_peak, block_peak);
    s.momentary.push_back(m);
}

void add_analysis(const StereoSpectrum& x, std::uint64_t index, InOrder& s) {
    for (std::size_t b = 0; b < kStereoBandCount; ++b) {
        s.band_sums[b][0] += x.bands[b].left;
        s.band_sums[b][1] += x.bands[b].right;
        s.band_sums[b][2] += x.bands[b].cross;
    }
    for (std::size_t b = 0; b < kLevelBandCount; ++b) {
        s.level_power_sums[b] += std::pow(10.0, x.levels[b] / 10.0);
    }
    std::array<double, kSpectrumPoints> powers;
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        powers[k] = std::pow(10.0, x.bins[k] / 10.0);
        s.mean_power_sums[k] += powers[k];
    }
    s.spectrum_rows.add(index, powers);
    ++s.analysed;
}

float progress_at(ProgressSpan progress, std::uint64_t i, std::uint64_t frames) {
    const float fraction = static_cast<float>(i) / static_cast<float>(frames);
    return std::min(progress.base + progress.span * fraction, 1.0f);
}

// False when the job was cancelled at one of the segment's checkpoints.
bool run_in_order(const Plan& plan, Shared& shared, const Segment& segment, InOrder& s,
                  JobControl& control, NotifyClock& notify_clock, ProgressSpan progress) {
    if (!segment.measured) {
        return false;  // measurement stops early only after a cancel was seen
    }
    for (std::size_t k = 0; k < segment.block_peaks.size(); ++k) {
        float& held = s.block_peaks[static_cast<std::size_t>(segment.first_block) + k];
        held = std::max(held, segment.block_peaks[k]);
    }
    const float* x = plan.samples;
    std::uint64_t next_analysis = (segment.begin + plan.hop - 1) / plan.hop * plan.hop;
    for (std::uint64_t i = segment.begin; i < segment.end; ++i) {
        if (i % kTrackCheckFrames == 0 &&
            !progress_step(control, notify_clock, progress_at(progress, i, plan.frames))) {
            return false;
        }
        const float l = x[2 * i];
        const float r = x[2 * i + 1];
        if (s.meter.push_frame(l, r)) {
            close_block(plan, s);
        }
        s.sum_ll += static_cast<double>(l) * l;
        s.sum_rr += static_cast<double>(r) * r;
        s.sum_lr += static_cast<double>(l) * r;
        if (i == next_analysis) {
            const std::uint64_t index = i / plan.hop;
            add_analysis(shared.analyses[static_cast<std::size_t>(index)], index, s);
            next_analysis += plan.hop;
        }
    }
    return true;
}

// [SECTION] The result

std::vector<StereoFrame> scatter_points(const Plan& plan) {
    const std::uint64_t count = std::min<std::uint64_t>(plan.frames, kScatterPoints);
    std::vector<StereoFrame> points;
    points.reserve(static_cast<std::size_t>(count));
    std::uint32_t g = 1911226959u;
    for (std::uint64_t a = 0; a < count; ++a) {
        g = g * 1664525u + 1013904223u;
        const std::uint64_t lo = a * plan.frames / count;
        const std::uint64_t hi = (a + 1) * plan.frames / count;
        points.push_back(plan.track->frame(lo + (((hi - lo) * g) >> 32)));
    }
    return points;
}

TrackAnalysis finish(const Plan& plan, Shared& shared, InOrder& s) {
    TrackAnalysis out;
    // 5. The peak of the last, unclosed block (with the flush) and the means.
    for (std::size_t k = static_cast<std::size_t>(s.closed_blocks); k < s.block_peaks.size(); ++k) {
        dsp::raise_ignoring_nan(s.overall_peak, s.block_peaks[k]);
    }
    const auto analysed = static_cast<double>(s.analysed);
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        out.mean_spectrum[k] =
            static_cast<float>(10.0 * std::log10(s.mean_power_sums[k] / analysed));
    }
    for (std::size_t b = 0; b < kStereoBandCount; ++b) {
        out.mean_bands[b] = {static_cast<float>(s.band_sums[b][0] / analysed),
                             static_cast<float>(s.band_sums[b][1] / analysed),
                             static_cast<float>(s.band_sums[b][2] / analysed)};
    }
    for (std::size_t b = 0; b < kLevelBandCount; ++b) {
        out.band_levels[b] =
            static_cast<float>(10.0 * std::log10(s.level_power_sums[b] / analysed));
    }

    // 6. Peaks, loudness and passages; the two readers of the loudness see it unfloored.
    out.true_peak_db = dsp::gain_to_db(s.overall_peak);
    const float integrated = s.meter.integrated();
    out.peak_level_db = histogram_peak_level(s.histogram, integrated, out.true_peak_db);
    const auto duration_s =
        static_cast<float>(static_cast<double>(plan.frames) / static_cast<double>(plan.rate));
    const TrackPassages passages = find_passages(s.momentary, duration_s, integrated);
    out.quiet_passage = passages.quiet;
    out.loud_passage = passages.loud;
    out.integrated_lufs = std::max(integrated, dsp::kSilenceDb);

    // 7. and 8.
    out.scatter_points = scatter_points(plan);
    out.correlation =
        static_cast<float>(s.sum_lr / std::max(std::sqrt(s.sum_ll * s.sum_rr), 1e-20));
    out.column_extremes = std::move(shared.column_extremes);
    out.column_peak.resize(kColumns);
    out.column_rms.resize(kColumns);
    for (std::size_t j = 0; j < kColumns; ++j) {
        out.column_peak[j] = std::max(out.column_extremes[j].left, out.column_extremes[j].right);
        out.column_rms[j] = column_rms(shared.column_sums, plan.frames, j);
    }
    out.spectra_over_time = s.spectrum_rows.finish();
    out.loudness_history = std::move(s.history);
    out.block_duration_s = static_cast<float>(plan.block) / static_cast<float>(plan.rate);
    out.loudness_history_step_s = static_cast<float>(plan.stride) * out.block_duration_s;
    return out;
}

Plan make_plan(const Track& track) {
    const TrackGeometry g = track_geometry(track.frames(), track.sample_rate());
    Plan p;
    p.track = &track;
    p.samples = track.samples().data();
    p.frames = track.frames();
    p.rate = track.sample_rate();
    p.block = g.block_frames;
    p.hop = g.hop;
    p.analyses = g.analyses;
    p.stride = g.stride;
    return p;
}

}  // namespace

TrackGeometry track_geometry(std::uint64_t frames, std::uint32_t rate) {
    TrackGeometry g;
    g.block_frames = (static_cast<std::uint64_t>(rate) + 5) / 10;
    g.hop = std::max<std::uint64_t>(frames / 240, 4096);
    g.analyses = (frames + g.hop - 1) / g.hop;
    g.rows = std::min<std::uint64_t>(g.analyses, kSpectrumRows);
    g.stride = std::max<std::uint64_t>((frames / g.block_frames + kColumns - 1) / kColumns, 1);
    return g;
}

// [SECTION] The analysis

std::expected<TrackAnalysis, EngineError> compute_track_spectra(const SharedTrack& track,
                                                                JobControl& control,
                                                                NotifyClock& notify_clock,
                                                                ProgressSpan progress,
                                                                std::size_t threads) {
    const Plan plan = make_plan(*track);
    std::vector<Segment> segments = plan_segments(plan);
    Shared shared;
    shared.analyses.resize(static_cast<std::size_t>(plan.analyses));
    InOrder in_order(plan);

    bool cancelled = false;
    const auto next_in_order = [&](const Segment& segment) {
        if (cancelled) {
            return;
        }
        if (!run_in_order(plan, shared, segment, in_order, control, notify_clock, progress)) {
            cancelled = true;
            shared.stop.store(true, std::memory_order_relaxed);
        }
    };

    const std::size_t workers =
        threads != 0 ? threads : static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    if (workers <= 1) {
        SpectrumAnalyzer analyzer;
        for (Segment& segment : segments) {
            measure_segment(plan, shared, segment, analyzer);
            next_in_order(segment);
            if (cancelled) {
                break;
            }
        }
    } else {
        tbb::task_arena arena(static_cast<int>(workers));
        tbb::enumerable_thread_specific<SpectrumAnalyzer> analyzers;
        arena.execute([&] {
            std::size_t next = 0;
            tbb::parallel_pipeline(
                workers * 2, tbb::make_filter<void, Segment*>(
                                 tbb::filter_mode::serial_in_order,
                                 [&](tbb::flow_control& flow) -> Segment* {
                                     if (next == segments.size() || shared.stop.load()) {
                                         flow.stop();
                                         return nullptr;
                                     }
                                     return &segments[next++];
                                 }) &
                                 tbb::make_filter<Segment*, Segment*>(
                                     tbb::filter_mode::parallel,
                                     [&](Segment* segment) {
                                         measure_segment(plan, shared, *segment, analyzers.local());
                                         return segment;
                                     }) &
                                 tbb::make_filter<Segment*, void>(
                                     tbb::filter_mode::serial_in_order,
                                     [&](Segment* segment) { next_in_order(*segment); }));
        });
    }
    if (cancelled ||
        !progress_step(control, notify_clock, std::min(progress.base + progress.span, 1.0f))) {
        return std::unexpected(EngineError::Cancelled);
    }
    return finish(plan, shared, in_order);
}

}  // namespace dizirev::engine
