// The whole-track analysis that runs once for every loaded track on the files worker: mean
// spectrum and its course over time, level bands, stereo bands, correlation, integrated loudness
// with its momentary and short-term history, true peak, the quiet and loud passages, the peak
// level from the block histogram, a waveform overview of 768 columns and scatter points.
//
// compute_track_spectra builds its analysers and meters afresh on every call and keeps nothing
// afterwards. It may spread the work over several threads of the process-wide pool; every value
// it gives is the same, bit for bit, whatever the number of threads, because each quantity is
// computed by the same operations in the same order either way (see track.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/job_control.hpp"
#include "engine/core/render.hpp"
#include "engine/core/track.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kOverviewColumns = 768;
inline constexpr std::size_t kSpectrumRows = 16;
inline constexpr std::size_t kScatterPoints = 2048;
// Progress, notification and cancellation are looked at every this many frames.
inline constexpr std::uint64_t kTrackCheckFrames = 8192;

using SpectrumRow = std::array<float, kSpectrumPoints>;

// The largest |left|, |right| and |(left + right)·0.5| of one overview column, linear.
struct ColumnExtremes {
    float left = 0.0f;
    float right = 0.0f;
    float mid = 0.0f;

    friend bool operator==(const ColumnExtremes&, const ColumnExtremes&) = default;
};

struct TrackAnalysis {
    std::optional<Passage> quiet_passage;
    std::optional<Passage> loud_passage;
    // The mean spectrum of up to 16 successive equal parts of the track, in track order.
    std::vector<SpectrumRow> spectra_over_time;
    // One pseudo-random frame from each of min(frames, 2048) equal parts, in track order; the
    // same frames on every run.
    std::vector<StereoFrame> scatter_points;
    std::vector<ColumnExtremes> column_extremes;  // 768
    // (momentary, short-term) LUFS floored at -120, one pair every `loudness_history_step_s`.
    std::vector<LoudnessPoint> loudness_history;
    StereoBands mean_bands{};
    std::array<float, kLevelBandCount> band_levels{};
    SpectrumRow mean_spectrum{};
    float correlation = 0.0f;
    std::vector<float> column_peak;  // 768, the larger of a column's |left| and |right|
    std::vector<float> column_rms;   // 768
    float integrated_lufs = -120.0f;
    float loudness_history_step_s = 0.0f;
    float block_duration_s = 0.0f;  // one 100 ms loudness block at the track's rate
    float true_peak_db = -120.0f;
    float peak_level_db = -120.0f;
};

// The collector of the spectra over time: up to 16 rows of mean power per point.
class SpectrumAccumulator {
  public:
    // Rows for a track that gives `analysis_frames` analyses: min(that, 16).
    explicit SpectrumAccumulator(std::uint64_t analysis_frames);

    std::size_t rows() const { return rows_.size(); }
    // Adds the powers (10^(dB/10)) of analysis number `index` to its row.
    void add(std::uint64_t index, std::span<const double, kSpectrumPoints> powers);
    // Per row and point: 10·log10(sum / count).
    std::vector<SpectrumRow> finish() const;

  private:
    struct Row {
        std::array<double, kSpectrumPoints> sums{};
        std::uint16_t count = 0;
    };
    std::vector<Row> rows_;
    std::uint64_t total_;
};

// sqrt(sums[j] / c) for column j of a track of `frames` frames, c being the column's frame count
// ceil((j+1)·F/768) - ceil(j·F/768), or 1 for an empty column.
float column_rms(std::span<const double, kOverviewColumns> sums, std::uint64_t frames,
                 std::size_t j);

// How a track of `frames` frames at `rate` Hz is measured.
struct TrackGeometry {
    std::uint64_t block_frames = 0;  // one 100 ms loudness block: (rate + 5) / 10
    std::uint64_t hop = 0;           // frames between spectrum analyses: max(F/240, 4096)
    std::uint64_t analyses = 0;      // ceil(F / hop)
    std::uint64_t rows = 0;          // spectra over time: min(analyses, 16)
    std::uint64_t stride = 0;        // blocks between loudness history pairs
};
TrackGeometry track_geometry(std::uint64_t frames, std::uint32_t rate);

// Where the analysis's progress lies in its job's progress: min(base + span·fraction, 1).
struct ProgressSpan {
    float base = 0.0f;
    float span = 1.0f;
};

// The analysis of a whole track, reporting progress into `control` every 8192 frames (waking the
// interface through its notifier at most every 40 ms of `notify_clock`) and at the end.
// `threads`: how many threads may work on it; 0 lets the process-wide pool decide.
// @return the analysis, or EngineError::Cancelled when the job's cancel flag was seen at a
// checkpoint; a cancelled analysis keeps nothing.
std::expected<TrackAnalysis, EngineError> compute_track_spectra(const SharedTrack& track,
                                                                JobControl& control,
                                                                NotifyClock& notify_clock,
                                                                ProgressSpan progress,
                                                                std::size_t threads = 0);

}  // namespace dizirev::engine
