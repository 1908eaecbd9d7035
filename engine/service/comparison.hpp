// The comparison of "My version" with a Dov Uduzur candidate: a background thread, "Dizirev
// comparison", renders a short piece of audio (an excerpt of the loaded track, or the live clip
// Dov Uduzur held) through a fresh mix-bus chain once per patch and measures each render into a
// ComparisonReport: loudness and meters, a peak overview of 360 columns and four band levels.
//
// The interface side is the ComparisonLink, owned by the audition bank on the interface thread.
// It publishes the pair to compare, finds results it already has, asks for the other candidates'
// pairs to be measured ahead, and picks up what the worker posted. It never waits for the worker:
// publishing takes the shared state's lock only for bookkeeping, and the worker renders without
// holding it. Every publication raises a generation counter; a report under an older generation
// stops within 1024 rendered frames, and closing the link (also what dropping it does) stops the
// running report the same way and joins the thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/repaint.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "engine/core/channel.hpp"
#include "engine/core/error.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/passages.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kPeakColumns = 360;
// The render looks at the generation every this many frames.
inline constexpr std::uint64_t kComparisonCheckFrames = 1024;
inline constexpr std::size_t kComparisonMaxWindows = 48;
inline constexpr std::size_t kSharedCacheEntries = 8;
inline constexpr std::size_t kWorkerCacheEntries = 10;

// A passage as the comparison stores it: a tag (1 = present) and three floats, compared as
// floats (so a NaN never matches).
struct PassageTag {
    std::uint32_t tag = 0;
    float start = 0.0f;
    float end = 0.0f;
    float loudness = 0.0f;

    friend bool operator==(const PassageTag&, const PassageTag&) = default;
};

// What is rendered: an excerpt of a track or the live clip. Built once and then only read.
class ComparisonSource {
  public:
    explicit ComparisonSource(Excerpt excerpt);
    explicit ComparisonSource(AssistClip clip);

    // The excerpt's passage; none for a clip.
    [[nodiscard]] std::optional<Passage> passage() const;
    [[nodiscard]] PassageTag passage_tag() const;
    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    [[nodiscard]] std::uint32_t rate() const { return rate_; }
    [[nodiscard]] const Excerpt* excerpt() const { return std::get_if<Excerpt>(&content_); }

  private:
    friend StereoFrame source_frame(const ComparisonSource& source, std::uint64_t i);

    std::variant<Excerpt, AssistClip> content_;
    std::uint64_t frames_ = 0;
    std::uint32_t rate_ = 0;
};
using SharedComparisonSource = std::shared_ptr<const ComparisonSource>;

// Frame i of the source; silence at or past its end (and past the end of an excerpt's track).
StereoFrame source_frame(const ComparisonSource& source, std::uint64_t i);

struct ComparisonReport {
    // The render's meters at its end; `integrated_lufs` is the report's programme level.
    dsp::MeterSnapshot meters;
    // Linear: the largest |left| or |right| of the output frames j with ⌊j·360/frames⌋ = c.
    std::array<float, kPeakColumns> peaks{};
    // dB over 25..155, 155..950, 950..5300 and 5300..18000 Hz, power-averaged over the windows.
    std::array<float, kLevelBandCount> band_levels{};
};

using PatchPair = std::array<dsp::Patch, 2>;
// The reports of patch A and patch B, shared read-only.
using ComparisonPair = std::shared_ptr<const std::array<ComparisonReport, 2>>;

struct ComparisonReady {
    ComparisonPair pair;
};
struct ComparisonFailed {
    EngineError error;
};
// Nothing yet (monostate), the pair's reports, or why they could not be made.
using ComparisonResult = std::variant<std::monostate, ComparisonReady, ComparisonFailed>;

struct ComparisonKey {
    PassageTag passage;
    PatchPair patches;

    friend bool operator==(const ComparisonKey&, const ComparisonKey&) = default;
};

// The state the link and its worker share. `generation` is read and raised without the lock;
// everything else only under `lock`, which neither side holds while rendering.
struct ComparisonShared {
    struct Work {
        PatchPair first;
        std::vector<PatchPair> further;
    };

    std::atomic<std::uint64_t> generation{0};
    std::mutex lock;
    std::deque<std::pair<ComparisonKey, ComparisonPair>> cache;  // newest first, at most 8
    std::optional<Work> pending;
    SharedComparisonSource request_source;
    std::uint64_t request_generation = 0;
    std::optional<ComparisonKey> pending_key;
    std::optional<std::pair<std::uint64_t, ComparisonResult>> result;

    // [Internal] observers for tests and diagnostics.
    std::atomic<bool> worker_ended{false};
    // The frame index of the running render's last generation check.
    std::atomic<std::uint64_t> frames_checked{0};
};

// The reports of one patch over the whole source. Fails with InvalidAudio for an invalid patch or
// an empty source, and with Cancelled once `generation` is no longer `g` at a check (every 1024
// frames and at the end).
std::expected<ComparisonReport, EngineError> compute_comparison_report(
    const ComparisonSource& source, const dsp::Patch& patch,
    const std::atomic<std::uint64_t>& generation, std::uint64_t g,
    std::atomic<std::uint64_t>* frames_checked = nullptr);

struct BandDifference {
    bool shown = false;          // both bands hold enough to compare
    float difference_db = 0.0f;  // B's tone change in the band with the loudness change taken out
};
// Per band (in band order) how B differs from A at equal loudness; no band is shown when either
// report's programme level is at or below -70 LUFS.
std::array<BandDifference, kLevelBandCount> compare_reports(const ComparisonPair& pair);

class ComparisonLink {
  public:
    ComparisonLink(ComparisonLink&&) noexcept = default;
    ComparisonLink& operator=(ComparisonLink&& other) noexcept;
    ComparisonLink(const ComparisonLink&) = delete;
    ComparisonLink& operator=(const ComparisonLink&) = delete;
    ~ComparisonLink() { close(); }

    // Publishes the pair to compare (none while a gesture is open). Posts work only for a pair
    // that is new, not cached and not being measured; the same pair again polls for its result.
    void publish(const std::optional<PatchPair>& pair);
    // Moves the comparison to another passage of the same track; nothing for a clip, an unusable
    // passage or the same passage. The passage's end may be moved in (see excerpt_for_passage).
    void set_passage(Passage& passage);
    // The latest result when `pair` is the published pair; nothing otherwise.
    [[nodiscard]] ComparisonResult result_for(const PatchPair& pair) const;
    // Stops a running report within 1024 frames, disconnects the worker and joins it.
    void close() noexcept;

    // The effective patches of the bank's first three slots, measured ahead of time.
    std::vector<dsp::Patch>& slot_patches() { return slot_patches_; }
    [[nodiscard]] const SharedComparisonSource& source() const { return source_; }
    [[nodiscard]] const std::shared_ptr<ComparisonShared>& shared() const { return shared_; }
    [[nodiscard]] bool closed() const { return !wake_; }

  private:
    friend std::expected<ComparisonLink, std::error_code> spawn_comparison_worker(
        SharedComparisonSource source, std::shared_ptr<base::RepaintNotifier> notifier);
    ComparisonLink() = default;

    // The further pairs: A against every slot patch that is neither published nor in `cache`
    // (read under the shared lock).
    std::vector<PatchPair> comparison_jobs(
        const PatchPair& pair,
        const std::deque<std::pair<ComparisonKey, ComparisonPair>>& cache) const;

    std::optional<Sender<std::monostate>> wake_;
    std::vector<dsp::Patch> slot_patches_;
    ComparisonResult latest_;
    std::optional<PatchPair> published_;
    SharedComparisonSource source_;
    std::shared_ptr<ComparisonShared> shared_;
    std::thread worker_;
};

// Starts "Dizirev comparison" for the source. Gives the operating system's error when the thread
// cannot be created; the interface then has no comparison.
std::expected<ComparisonLink, std::error_code> spawn_comparison_worker(
    SharedComparisonSource source, std::shared_ptr<base::RepaintNotifier> notifier);

}  // namespace dizirev::engine
