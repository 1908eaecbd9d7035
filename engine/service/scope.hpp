// The live measurement path between the realtime render thread and the interface.
//
// The render side feeds every processed frame into an AnalysisBatch, which packs three kinds of
// records into the three rings of one shared ScopeBuffers set: raw scope samples (in batches of
// 128, all or nothing), one MeterSnapshot per block and one MeterFrame per 10 ms of frames. Once
// per interface frame AnalysisState::drain empties the rings into the interface's AnalysisState:
// a 6 s meter history, the newest snapshot, an 8192-sample scope buffer with RMS levels, smoothed
// input and output spectra, a short spectrum history, vector-scope points and the Dov Uduzur
// accumulator.
//
// Threads: the render thread is the only producer of the rings and the only user of its
// AnalysisBatch, whose operations never allocate, lock or wait (a busy ring side or a full ring
// drops the record). The interface thread is the only consumer and the only user of the
// AnalysisState; a drain's work is bounded (8 batches per meter ring, 8192 scope samples plus the
// accumulator feed of any excess, two spectrum analyses).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "engine/core/ring.hpp"
#include "engine/core/track.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {

// [SECTION] Records and sizes

inline constexpr std::uint64_t kScopeRingCapacity = 16384;
inline constexpr std::uint64_t kSnapshotRingCapacity = 512;
inline constexpr std::uint64_t kMeterFrameRingCapacity = 1024;
inline constexpr std::size_t kScopeBatch = 128;
inline constexpr std::size_t kScopeFrames = kAnalysisFrames;  // the interface's scope buffer
inline constexpr std::size_t kMeterHistory = 600;             // 6 s of meter frames
inline constexpr std::size_t kSpectrumHistory = 12;
inline constexpr std::size_t kVectorPoints = 640;
// Per drain: batches taken from each meter ring, and records per batch.
inline constexpr std::size_t kDrainBatches = 8;
inline constexpr std::size_t kSnapshotBatch = 64;
inline constexpr std::size_t kMeterFrameBatch = 128;

// Snapshots cross the ring as 64-byte records.
static_assert(sizeof(dsp::MeterSnapshot) == 64);

// What the meters show for one 10 ms period of frames.
struct MeterFrame {
    float momentary_lufs = 0.0f;   // from the chain's snapshot at emission, floored at -120
    float short_term_lufs = 0.0f;  // likewise
    float input_peak_db = 0.0f;    // largest |input left| or |input right|
    float colour_input_peak_db = 0.0f;
    float output_left_peak = 0.0f;  // linear
    float output_right_peak = 0.0f;
    float output_mid_peak = 0.0f;  // largest |(left + right)·0.5|
    float output_peak_db = 0.0f;
    float compressor_reduction_db = 0.0f;  // positive, of the period's smallest gain
    float limiter_reduction_db = 0.0f;

    friend bool operator==(const MeterFrame&, const MeterFrame&) = default;
};

// The set of rings shared (reference-counted) by the render side and the interface. A new set is
// made, with a fresh AnalysisState, whenever the interface replaces the loaded audio.
struct ScopeBuffers {
    static std::shared_ptr<ScopeBuffers> create() { return std::make_shared<ScopeBuffers>(); }

    SpscRing<ScopeSample> scope{kScopeRingCapacity};
    SpscRing<dsp::MeterSnapshot> snapshots{kSnapshotRingCapacity};
    SpscRing<MeterFrame> meter_frames{kMeterFrameRingCapacity};
    // The stream's rate as the render side was built for it (unclamped); written before a
    // stream starts.
    std::atomic<std::uint32_t> sample_rate{48000};
    // 1 asks the render side to reset the chain's meters; it exchanges the byte with 0 once per
    // block.
    std::atomic<std::uint8_t> meter_reset{0};
    // 1 when a scope batch found no room since the last drain; the drain exchanges it with 0.
    std::atomic<std::uint8_t> scope_overflow{0};

    void request_meter_reset() noexcept { meter_reset.store(1, std::memory_order_release); }
    bool take_meter_reset() noexcept {
        return meter_reset.exchange(0, std::memory_order_acq_rel) != 0;
    }
    // Whether any ring holds a record the interface has not taken yet.
    [[nodiscard]] bool has_unread() const noexcept {
        return scope.available() != 0 || snapshots.available() != 0 ||
               meter_frames.available() != 0;
    }
};

// [SECTION] Render side

// The render thread's producer state. Never allocates, locks, waits or fails after construction.
class AnalysisBatch {
  public:
    // For a stream at `stream_rate` (clamped to 8000..384000 for the meter period).
    AnalysisBatch(std::shared_ptr<ScopeBuffers> buffers, std::uint32_t stream_rate);

    // Once for every frame after the chain processed it: the period's peaks and gains, a
    // MeterFrame every rate/100 frames on average, and the scope sample.
    void push_frame(const dsp::MixbusChain& chain) noexcept;
    // Appends one scope sample; a full batch of 128 goes into the scope ring whole or, when the
    // ring's producer side is busy or has no room for all of it, not at all (the overflow flag is
    // raised).
    void push(const ScopeSample& sample) noexcept;
    // One snapshot into the snapshot ring; dropped when its side is busy or it is full.
    void push_snapshot(const dsp::MeterSnapshot& snapshot) noexcept;

    const std::shared_ptr<ScopeBuffers>& buffers() const noexcept { return buffers_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }

  private:
    void emit_meter_frame(const dsp::MixbusChain& chain) noexcept;

    std::shared_ptr<ScopeBuffers> buffers_;
    std::array<ScopeSample, kScopeBatch> batch_{};
    float smallest_compressor_gain_ = 1.0f;
    float smallest_limiter_gain_ = 1.0f;
    std::uint32_t sample_rate_;
    std::uint32_t period_phase_ = 0;
    float max_input_ = 0.0f;
    float max_output_ = 0.0f;
    float max_colour_input_ = 0.0f;
    float max_output_left_ = 0.0f;
    float max_output_right_ = 0.0f;
    float max_output_mid_ = 0.0f;
    std::uint64_t fill_ = 0;
};

// [SECTION] Interface side

struct SpectrumHistoryEntry {
    std::uint64_t sample_position = 0;  // samples received when the entry was made
    std::array<float, kSpectrumPoints> bins{};
};

// One step of a displayed dB value toward a fresh one: a value at or below -110 (nothing shown
// yet) takes the fresh one; otherwise it moves 47 % of the way up or 15 % of the way down.
float smooth_display_db(float stored, float fresh);

// 20·log10(max(sqrt(sum / m), 1e-6)) for both sums, m = count or 1 when count is 0.
StereoFrame rms_db_pair(double sum_left, double sum_right, std::uint64_t count);

// The interface's view of the live signal. Belongs to the interface thread.
class AnalysisState {
  public:
    AnalysisState();

    // Called every frame before the drain: a change of the Dov Uduzur capture flag restarts the
    // accumulator at the state's rate.
    void set_assist_mode(bool capture);
    // Empties the rings into the state (bounded work per call). True when any snapshot, meter
    // frame or scope sample was taken.
    bool drain(ScopeBuffers& buffers);
    // True when the scope buffer is at least half full or a display band level is above -75 dB.
    [[nodiscard]] bool has_signal() const;
    // The interface's meter reset: the default snapshot, an empty history, and a reset request
    // to the render side.
    void reset_meters(ScopeBuffers& buffers);

    // What the views draw.
    const std::deque<MeterFrame>& history() const { return history_; }  // oldest first
    const std::deque<SpectrumHistoryEntry>& spectrum_history() const {  // newest first
        return spectrum_history_;
    }
    const AssistAnalysis& assist() const { return assist_; }
    std::span<const ScopeSample, kScopeFrames> scope() const {  // oldest first
        return std::span<const ScopeSample, kScopeFrames>(scope_.data(), kScopeFrames);
    }
    const StereoSpectrum& input_display() const { return input_display_; }
    const StereoSpectrum& output_display() const { return output_display_; }
    const dsp::MeterSnapshot& snapshot() const { return snapshot_; }
    StereoFrame input_rms_db() const { return input_rms_db_; }  // over the last 125 ms
    StereoFrame output_rms_db() const { return output_rms_db_; }
    std::uint64_t samples_received() const { return samples_received_; }   // dropped ones too
    const std::array<StereoFrame, kVectorPoints>& output_points() const {  // newest first
        return output_points_;
    }
    const std::array<StereoFrame, kVectorPoints>& input_points() const { return input_points_; }
    std::uint64_t spectrum_phase() const { return spectrum_phase_; }
    std::uint64_t held() const { return held_; }  // scope entries holding real samples
    std::uint32_t sample_rate() const { return sample_rate_; }
    bool assist_capture() const { return assist_capture_ != 0; }

  private:
    void take_scope(ScopeBuffers& buffers, std::uint64_t available);
    // The fresh input and output spectra of the scope buffer. A buffer of exact silence always
    // analyses the same way at a rate, so its spectra are worked out once and then reused: a host
    // playing silence through an idle editor costs no transforms.
    std::pair<StereoSpectrum, StereoSpectrum> analyze_scope();

    std::deque<MeterFrame> history_;
    std::deque<SpectrumHistoryEntry> spectrum_history_;
    SpectrumAnalyzer analyzer_;
    AssistAnalysis assist_;
    std::vector<ScopeSample> scope_;
    StereoSpectrum input_display_;
    StereoSpectrum output_display_;
    dsp::MeterSnapshot snapshot_;
    StereoFrame input_rms_db_{dsp::kSilenceDb, dsp::kSilenceDb};
    StereoFrame output_rms_db_{dsp::kSilenceDb, dsp::kSilenceDb};
    std::uint64_t samples_received_ = 0;
    std::array<StereoFrame, kVectorPoints> output_points_{};
    std::array<StereoFrame, kVectorPoints> input_points_{};
    std::uint64_t spectrum_phase_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t silent_tail_ = kScopeFrames;  // newest scope entries that are exact silence
    std::optional<std::pair<StereoSpectrum, StereoSpectrum>> silent_spectra_;  // at sample_rate_
    std::uint32_t sample_rate_ = 48000;
    std::uint8_t assist_capture_ = 0;
};

}  // namespace dizirev::engine
