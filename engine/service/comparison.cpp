// [SECTION] Source
// [SECTION] The report
// [SECTION] The worker
// [SECTION] The link
#include "engine/service/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <list>

#include "base/thread.hpp"
#include "dsp/numeric.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {

// [SECTION] Source

ComparisonSource::ComparisonSource(Excerpt excerpt)
    : content_(std::move(excerpt)),
      frames_(std::get<Excerpt>(content_).length),
      rate_(std::get<Excerpt>(content_).rate) {}

// The sizes are read back from content_, because clip has already been moved from by then. This
// holds only while content_ is declared ahead of frames_ and rate_, since members initialize in
// declaration order.
ComparisonSource::ComparisonSource(AssistClip clip)
    : content_(std::move(clip)),
      frames_(std::get<AssistClip>(content_).frames),
      rate_(std::get<AssistClip>(content_).rate) {}

std::optional<Passage> ComparisonSource::passage() const {
    if (const Excerpt* e = excerpt()) {
        return e->passage;
    }
    return std::nullopt;
}

// The part of a cache key that says which audio was measured. An excerpt is told apart by its
// passage's start, end and loudness behind a leading 1, while a live clip gets the default tag.
PassageTag ComparisonSource::passage_tag() const {
    if (const Excerpt* e = excerpt()) {
        return {1, e->passage.start, e->passage.end, e->passage.loudness};
    }
    return {};
}

StereoFrame source_frame(const ComparisonSource& source, std::uint64_t i) {
    // Frames past the end read as silence. The report relies on this when it runs beyond the
    // source to push the last real frames out of the chain.
    if (i >= source.frames_) {
        return {0.0f, 0.0f};
    }
    if (const Excerpt* e = source.excerpt()) {
        return e->track->frame(e->start + i);
    }
    const AssistClip& clip = std::get<AssistClip>(source.content_);
    // The clip is stored in chunks of equal length, so the quotient picks the chunk and the
    // remainder the frame inside it.
    const auto& chunk = *clip.chunks[i / clip.chunk_frames];
    return chunk[i % clip.chunk_frames];
}

// [SECTION] The report

std::expected<ComparisonReport, EngineError> compute_comparison_report(
    const ComparisonSource& source, const dsp::Patch& patch,
    const std::atomic<std::uint64_t>& generation, std::uint64_t g,
    std::atomic<std::uint64_t>* frames_checked) {
    // 1.
    const std::uint64_t n = source.frames();
    // An empty source must stop here, because the peak columns below divide by n.
    if (!patch.is_valid() || n == 0) {
        return std::unexpected(EngineError::InvalidAudio);
    }

    // 2. A fresh chain, the ring of the newest output frames and the analyser.
    const std::uint32_t rate = source.rate();
    dsp::MixbusChain chain(rate, patch);
    ComparisonReport report;
    std::vector<StereoFrame> ring(kAnalysisFrames, StereoFrame{0.0f, 0.0f});
    std::vector<StereoFrame> window(kAnalysisFrames, StereoFrame{0.0f, 0.0f});
    SpectrumAnalyzer analyzer;
    std::array<double, kLevelBandCount> band_sums{};
    std::uint64_t windows = 0;

    // 3. Window ends: min(n, 8192), then every hop while the end stays within n, so at most 48
    // windows whatever the length.
    const std::uint64_t hop = std::max<std::uint64_t>((n + 47) / 48, 4096);
    // The end is exclusive and counts output frames. For n = 480000 the hop is 10000 and the ends
    // are 8192, 18192 and so on up to 478192, which makes 48 windows. For n = 1000 the single
    // window ends at 1000.
    std::uint64_t next_end = std::min<std::uint64_t>(n, kAnalysisFrames);

    // 4. The source and 384 frames more, to flush the chain's latency.
    const std::uint64_t latency = dsp::MixbusChain::kLatency;
    for (std::uint64_t i = 0; i < n + latency; ++i) {
        // Checked at i = 0 too, so a request that is already outdated stops before any frame is
        // processed. The counter only shows progress and orders no other data, so a relaxed store
        // is enough.
        if (i % kComparisonCheckFrames == 0) {
            if (frames_checked != nullptr) {
                frames_checked->store(i, std::memory_order_relaxed);
            }
            if (generation.load(std::memory_order_acquire) != g) {
                return std::unexpected(EngineError::Cancelled);
            }
        }
        // The chain's output lags its input by the latency. The flag turns true at the same frame
        // from which the output is kept.
        const StereoFrame y = chain.process_frame(source_frame(source, i), i >= latency);
        if (i < latency) {
            continue;
        }
        // The output frame's index in source time, from 0 to n - 1, which keeps the column index
        // below kPeakColumns. A source with fewer frames than columns leaves some columns
        // untouched.
        const std::uint64_t j = i - latency;
        float& column = report.peaks[j * kPeakColumns / n];
        dsp::raise_ignoring_nan(column, std::max(std::fabs(y[0]), std::fabs(y[1])));
        ring[j % kAnalysisFrames] = y;
        if (j + 1 != next_end) {
            continue;
        }
        // By now the ring has been filled at least once. The slot after the newest frame holds the
        // oldest one: with j = 12287 that is slot 4096, so the copy starts there and wraps round.
        if (next_end >= kAnalysisFrames) {
            // The 8192 frames ending at j, oldest first.
            const std::uint64_t oldest = (j + 1) % kAnalysisFrames;
            std::rotate_copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(oldest),
                             ring.end(), window.begin());
        } else {
            // A short source: its frames centred, zeros around them.
            const std::uint64_t before = (kAnalysisFrames - n) / 2;
            // With n = 1000 the frames land at 3596 to 4595. Only one window is taken in this
            // case, because adding the hop moves the next end past n.
            std::fill(window.begin(), window.end(), StereoFrame{0.0f, 0.0f});
            std::copy_n(ring.begin(), n, window.begin() + static_cast<std::ptrdiff_t>(before));
        }
        const StereoSpectrum spectrum =
            analyzer.analyze_window(rate, std::span<const StereoFrame, kAnalysisFrames>(window));
        for (std::size_t b = 0; b < kLevelBandCount; ++b) {
            // Levels are averaged as power, not as decibels. Windows at 0 dB and -20 dB give (1 +
            // 0.01) / 2 = 0.505, about -3 dB, where a plain mean of the decibels would say -10.
            band_sums[b] += std::pow(10.0, static_cast<double>(spectrum.levels[b]) / 10.0);
        }
        ++windows;
        next_end += hop;
    }

    // 5. and 6.
    if (generation.load(std::memory_order_acquire) != g) {
        return std::unexpected(EngineError::Cancelled);
    }
    // Taken only after the whole source and the latency tail have gone through the chain.
    report.meters = chain.flush_meters();
    for (std::size_t b = 0; b < kLevelBandCount; ++b) {
        const double mean = windows > 0 ? band_sums[b] / static_cast<double>(windows) : 0.0;
        // The 1e-12 floor keeps the logarithm finite for a silent band, which then reads -120 dB.
        report.band_levels[b] = static_cast<float>(10.0 * std::log10(std::max(mean, 1e-12)));
    }
    return report;
}

// Tells how each band of the second report differs from the first once the overall loudness
// difference is taken out. If either side is at or below -70 LUFS, all bands keep their default
// value.
std::array<BandDifference, kLevelBandCount> compare_reports(const ComparisonPair& pair) {
    std::array<BandDifference, kLevelBandCount> out{};
    const ComparisonReport& a = (*pair)[0];
    const ComparisonReport& b = (*pair)[1];
    const float la = a.meters.integrated_lufs;
    const float lb = b.meters.integrated_lufs;
    if (la <= -70.0f || lb <= -70.0f) {
        return out;
    }
    for (std::size_t k = 0; k < kLevelBandCount; ++k) {
        // A band counts only if it lies less than 55 dB below its own side's loudness, on both
        // sides. With la = -20, lb = -14 and band levels of -40 and -31, both pass (-75 and -69
        // are the limits) and the difference is 9 - 6 = 3 dB.
        if (a.band_levels[k] > la - 55.0f && b.band_levels[k] > lb - 55.0f) {
            out[k] = {true, (b.band_levels[k] - a.band_levels[k]) - (lb - la)};
        }
    }
    return out;
}

// [SECTION] The worker

namespace {

// The worker's own reports, most recently used first: "My version" is usually measured once
// for all candidates.
class ReportCache {
  public:
    // Looks the report up by passage and patch, and measures only on a miss. It returns copies, so
    // a caller's report outlives the entry's eviction. Without a lock, the cache must stay with a
    // single thread.
    std::expected<ComparisonReport, EngineError> report_for_patch(
        const ComparisonSource& source, const dsp::Patch& patch, const ComparisonShared& shared,
        std::uint64_t g, std::atomic<std::uint64_t>& frames_checked) {
        const PassageTag tag = source.passage_tag();
        const auto hit = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.passage == tag && e.patch == patch;
        });
        if (hit != entries_.end()) {
            // Moves the entry to the front without copying it, which keeps the least recently used
            // one at the back for eviction.
            entries_.splice(entries_.begin(), entries_, hit);
            return entries_.front().report;
        }
        auto report =
            compute_comparison_report(source, patch, shared.generation, g, &frames_checked);
        if (!report) {
            return report;  // failures are never kept
        }
        if (entries_.size() == kWorkerCacheEntries) {
            entries_.pop_back();
        }
        entries_.push_front(Entry{tag, patch, *report});
        return report;
    }

  private:
    struct Entry {
        PassageTag passage;
        dsp::Patch patch;
        ComparisonReport report;
    };
    std::list<Entry> entries_;
};

// Measures both sides in order and stops at the first failure, so a pair is either complete or
// failed. If both patches are equal, the second lookup finds the report just stored by the first.
ComparisonResult report_pair(const ComparisonSource& source, const PatchPair& pair,
                             ComparisonShared& shared, std::uint64_t g, ReportCache& cache) {
    auto a = cache.report_for_patch(source, pair[0], shared, g, shared.frames_checked);
    if (!a) {
        return ComparisonFailed{a.error()};
    }
    auto b = cache.report_for_patch(source, pair[1], shared, g, shared.frames_checked);
    if (!b) {
        return ComparisonFailed{b.error()};
    }
    return ComparisonReady{
        std::make_shared<const std::array<ComparisonReport, 2>>(std::array{*a, *b})};
}

// Runs until the channel closes. Each wake-up handles the newest request in the shared state, and
// the generation number decides whether that request is still wanted.
void comparison_worker_main(Receiver<std::monostate> wake,
                            const std::shared_ptr<ComparisonShared>& shared,
                            const std::shared_ptr<base::RepaintNotifier>& notifier) {
    ReportCache cache;
    // 1. Wait for a wake message, until the link lets go of the channel.
    while (wake.recv()) {
        // 2. Take the whole batch.
        std::optional<ComparisonShared::Work> work;
        SharedComparisonSource source;
        std::uint64_t g = 0;
        {
            std::lock_guard guard(shared->lock);
            work = std::move(shared->pending);
            // A moved-from optional still counts as filled, so it must be cleared or the next
            // wake-up would take the same work again.
            shared->pending.reset();
            // Holding its own reference keeps the audio alive for the whole batch, even if the
            // link switches to another passage meanwhile.
            source = shared->request_source;
            g = shared->request_generation;
        }
        // A wake-up can find nothing to do: the request was withdrawn, or an earlier wake-up
        // already took the newer work while this message was waiting in the channel.
        if (!work || !source) {
            continue;
        }

        // 3. The first pair, then the further ones.
        std::vector<PatchPair> pairs;
        pairs.reserve(1 + work->further.size());
        pairs.push_back(work->first);
        pairs.insert(pairs.end(), work->further.begin(), work->further.end());
        for (std::size_t index = 0; index < pairs.size(); ++index) {
            // Ends the rest of the batch once a newer request, a withdrawal or closing has raised
            // the generation.
            if (shared->generation.load(std::memory_order_acquire) != g) {
                break;
            }
            ComparisonResult outcome = report_pair(*source, pairs[index], *shared, g, cache);
            {
                std::lock_guard guard(shared->lock);
                // Checked again under the lock, because publish() raises the generation while
                // holding it. An outdated outcome therefore cannot slip into the result after
                // publish() has cleared it.
                if (shared->generation.load(std::memory_order_acquire) != g) {
                    break;
                }
                if (const auto* ready = std::get_if<ComparisonReady>(&outcome)) {
                    const ComparisonKey key{source->passage_tag(), pairs[index]};
                    // Removing an equal key first keeps keys unique and moves the pair to the
                    // newest place, so trimming drops the oldest stored pairs.
                    std::erase_if(shared->cache, [&](const auto& e) { return e.first == key; });
                    while (shared->cache.size() >= kSharedCacheEntries) {
                        shared->cache.pop_back();
                    }
                    shared->cache.emplace_front(key, ready->pair);
                }
                // Only the first pair answers the request. The further ones just fill the cache,
                // so that publishing one of them later is answered at once.
                if (index == 0) {
                    shared->pending_key.reset();
                    shared->result.emplace(g, std::move(outcome));
                }
            }
            // Notified after the lock is released and the result is in place, so a repaint that
            // polls finds it.
            if (index == 0 && notifier) {
                notifier->notify();
            }
        }
    }
}

}  // namespace

// [SECTION] The link

std::expected<ComparisonLink, std::error_code> spawn_comparison_worker(
    SharedComparisonSource source, std::shared_ptr<base::RepaintNotifier> notifier) {
    auto shared = std::make_shared<ComparisonShared>();
    // One slot is enough, because the message carries no data and the request itself travels in
    // the shared state.
    auto [sender, receiver] = bounded_channel<std::monostate>(1);
    auto thread = base::spawn_named_thread(
        "Dizirev comparison",
        [receiver = std::move(receiver), shared, notifier = std::move(notifier)]() mutable {
            // Marks the end however the body leaves (an exception ends the thread quietly).
            struct Ended {
                ComparisonShared& shared;
                ~Ended() { shared.worker_ended.store(true, std::memory_order_release); }
            } ended{*shared};
            comparison_worker_main(std::move(receiver), shared, notifier);
        });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    ComparisonLink link;
    link.wake_.emplace(std::move(sender));
    link.source_ = std::move(source);
    link.shared_ = std::move(shared);
    link.worker_ = std::move(*thread);
    return link;
}

ComparisonLink& ComparisonLink::operator=(ComparisonLink&& other) noexcept {
    if (this != &other) {
        // Stops and joins this link's own worker before its channel and state are overwritten. The
        // self-assignment test matters, since closing would otherwise end the worker that is to be
        // kept.
        close();
        wake_ = std::move(other.wake_);
        // Moving leaves the optional filled, so the reset is what makes the other link see that it
        // has no channel.
        other.wake_.reset();
        slot_patches_ = std::move(other.slot_patches_);
        latest_ = std::move(other.latest_);
        published_ = std::move(other.published_);
        source_ = std::move(other.source_);
        shared_ = std::move(other.shared_);
        worker_ = std::move(other.worker_);
    }
    return *this;
}

// Lists the pairs worth measuring ahead: the current first patch against each slot patch, minus
// those cached or being published. The cache passed in is the shared one, so the caller must hold
// the lock.
std::vector<PatchPair> ComparisonLink::comparison_jobs(
    const PatchPair& pair,
    const std::deque<std::pair<ComparisonKey, ComparisonPair>>& cache) const {
    std::vector<PatchPair> jobs;
    const PassageTag tag = source_->passage_tag();
    for (const dsp::Patch& s : slot_patches_) {
        const PatchPair job{pair[0], s};
        const ComparisonKey key{tag, job};
        const bool cached =
            std::any_of(cache.begin(), cache.end(), [&](const auto& e) { return e.first == key; });
        if ((published_ && job == *published_) || cached) {
            continue;
        }
        jobs.push_back(job);
    }
    return jobs;
}

// Meant to be called repeatedly with the current pair: the first call starts the work or finds it
// cached, and later calls with the same pair collect the result. It does not wait for a
// measurement.
void ComparisonLink::publish(const std::optional<PatchPair>& pair) {
    if (!shared_) {
        return;  // moved from
    }
    // 1. A gesture is open: withdraw the published pair; a running report stops at its next
    // check.
    if (!pair) {
        if (!published_) {
            return;
        }
        published_.reset();
        latest_ = std::monostate{};
        std::lock_guard guard(shared_->lock);
        // Raising the generation and clearing the request happen under one lock, so the worker
        // sees either the old request or none.
        shared_->generation.fetch_add(1, std::memory_order_acq_rel);
        shared_->result.reset();
        shared_->pending.reset();
        shared_->pending_key.reset();
        return;
    }

    // 2. The same pair: poll for its result.
    if (published_ && *pair == *published_) {
        // An outcome already held, success or failure, is final for this pair until another pair
        // or a withdrawal replaces it.
        if (!std::holds_alternative<std::monostate>(latest_)) {
            return;
        }
        {
            std::lock_guard guard(shared_->lock);
            auto result = std::move(shared_->result);
            shared_->result.reset();
            // The worker tags its result with the generation it served, so one from an older
            // request is dropped here.
            if (result && result->first == shared_->generation.load(std::memory_order_acquire)) {
                latest_ = std::move(result->second);
            }
        }
        // Without this, a worker that ended without leaving a result would keep the pair waiting
        // forever.
        if (std::holds_alternative<std::monostate>(latest_) &&
            shared_->worker_ended.load(std::memory_order_acquire)) {
            latest_ = ComparisonFailed{EngineError::WorkerBusy};
        }
        return;
    }

    // 3. A new pair.
    latest_ = std::monostate{};
    // Set before the jobs are listed below, because comparison_jobs() skips the published pair to
    // avoid queuing it twice.
    published_ = *pair;
    {
        std::lock_guard guard(shared_->lock);
        const ComparisonKey key{source_->passage_tag(), *pair};
        const auto hit = std::find_if(shared_->cache.begin(), shared_->cache.end(),
                                      [&](const auto& e) { return e.first == key; });
        if (hit != shared_->cache.end()) {
            latest_ = ComparisonReady{hit->second};
            // Leaves the generation alone, so a batch that is still running can go on filling the
            // cache.
            return;
        }
        // Happens when the user goes to a cached pair and back before the measurement ends.
        // Restarting would throw away its progress; the next polls pick up the result instead.
        if (shared_->pending_key && *shared_->pending_key == key) {
            return;  // still being measured
        }
        // fetch_add returns the old value, so adding 1 gives the number of this request. The
        // request is stored in full before the wake-up is sent below.
        const std::uint64_t g = shared_->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
        shared_->result.reset();
        shared_->pending = ComparisonShared::Work{*pair, comparison_jobs(*pair, shared_->cache)};
        shared_->request_source = source_;
        shared_->request_generation = g;
        shared_->pending_key = key;
    }
    // A full channel already holds a wake-up; the worker reads the shared state anyway.
    if (!wake_) {
        latest_ = ComparisonFailed{EngineError::WorkerBusy};
        return;
    }
    auto sent = wake_->try_send(std::monostate{});
    if (!sent && sent.error().kind == SendErrorKind::Disconnected) {
        latest_ = ComparisonFailed{EngineError::WorkerBusy};
    }
}

// Switches to another passage of the same track. Nothing is measured until the next publish(),
// whose key carries the new passage tag and so cannot match results of the old one.
void ComparisonLink::set_passage(Passage& passage) {
    if (!wake_ || !source_) {
        return;
    }
    const Excerpt* current = source_->excerpt();
    if (current == nullptr) {
        return;  // a live clip has no passages
    }
    const auto same = [](const Passage& a, const Passage& b) {
        return a.start == b.start && a.end == b.end && a.loudness == b.loudness;
    };
    if (same(current->passage, passage)) {
        return;
    }
    std::optional<Excerpt> next = excerpt_for_passage(*current, passage);
    // Tested on the resulting passage as well, because a different request can still lead to the
    // excerpt already in use.
    if (!next || same(next->passage, current->passage)) {
        return;
    }
    // A new object replaces the old one instead of changing it, since the worker may still be
    // reading the old source.
    source_ = std::make_shared<const ComparisonSource>(std::move(*next));
    published_.reset();
    latest_ = std::monostate{};
}

// Answers only for the published pair. Any other pair gets the empty state, so a caller never
// shows one pair's result under another.
ComparisonResult ComparisonLink::result_for(const PatchPair& pair) const {
    if (published_ && *published_ == pair) {
        return latest_;
    }
    return std::monostate{};
}

// The order matters: the raised generation stops a running report at its next check, dropping the
// sender ends the wait for messages, and only then can the join return soon. A second call finds
// nothing left to join.
void ComparisonLink::close() noexcept {
    if (shared_) {
        shared_->generation.fetch_add(1, std::memory_order_acq_rel);
    }
    wake_.reset();  // the worker's wait ends
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace dizirev::engine
