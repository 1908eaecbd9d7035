// The whole stereo processing path: input trim, tone, contour, dynamics, colour, stereo image and
// the look-ahead limiter, with parameter ramps, bypass and limiter fades, the monitor stage and
// the meters. One frame in, the processed frame 384 frames later out, at every sample rate.
//
// After construction a chain never allocates, locks or fails; it belongs to one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "dsp/loudness/k_weighting.hpp"
#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/loudness/true_peak.hpp"
#include "dsp/mixbus/colour.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/dynamics.hpp"
#include "dsp/mixbus/limiter.hpp"
#include "dsp/mixbus/stereo.hpp"
#include "dsp/mixbus/tone.hpp"
#include "dsp/params.hpp"

namespace dizirev::dsp {

// One stereo frame: L, R.
using StereoFrame = std::array<float, 2>;

// What the monitor stage lets the user hear (one byte).
enum class ListenMode : std::uint8_t {
    Stereo = 0,
    Mono = 1,   // both channels carry the mid signal
    Sides = 2,  // the side signal, inverted on R
    Delta = 3,  // the level-matched processed signal minus the dry signal
};

// The 16 values the meters show, in this order. Levels in dB (silence reads -120), loudness in
// LUFS floored at -120, correlation -1..1, reductions as positive dB.
struct MeterSnapshot {
    std::array<float, 2> input_peak_db{-120.0f, -120.0f};
    std::array<float, 2> output_peak_db{-120.0f, -120.0f};
    float true_peak_db = -120.0f;
    float momentary_lufs = -120.0f;
    float short_term_lufs = -120.0f;
    float integrated_lufs = -120.0f;
    float correlation = 0.0f;
    float match_gain_db = 0.0f;
    float compressor_reduction_db = 0.0f;
    float compressor_level_db = -120.0f;
    float limiter_reduction_db = 0.0f;
    std::array<float, 3> contour_reduction_db{0.0f, 0.0f, 0.0f};

    // The values as one array in snapshot order.
    [[nodiscard]] std::array<float, 16> values() const;
    friend bool operator==(const MeterSnapshot&, const MeterSnapshot&) = default;
};

// The parameter values the stages are set from, gliding toward the newest patch.
struct SmoothedParams {
    std::array<float, kParamCount> values{};  // id order, switches as 0.0 or 1.0
    float coefficient = 0.0f;
    std::uint32_t remaining = 0;  // ramp steps left
    std::uint32_t ramp_steps = 0;
    Patch target;

    SmoothedParams() = default;
    SmoothedParams(float rate, const Patch& patch);

    // One step of the ramp (taken every 8 frames); the last step lands exactly on the target.
    void step();
};

class MixbusChain {
  public:
    static constexpr std::size_t kLatency = 384;
    static constexpr std::uint32_t kMinRate = 8000;
    static constexpr std::uint32_t kMaxRate = 384000;

    // A ready chain for the rate (clamped to 8000..384000) and the patch (the defaults when the
    // patch is not valid), with no ramp pending.
    MixbusChain(std::uint32_t sample_rate, const Patch& patch);

    // Hands over a new parameter set; an invalid set is ignored. The stages glide to it over
    // 90 ms, or jump to it when no audible frame has been processed yet.
    void set_params(const Patch& patch);
    // Targets of the monitor stage (render block only).
    void set_monitor(bool level_match, ListenMode mode);

    // The processing path. Offline renders meter only after the latency's leading silence.
    StereoFrame process_frame(StereoFrame x, bool metering);
    // process_frame with metering, then the monitor stage (the playback path).
    StereoFrame process_monitored(StereoFrame x);

    // The block entries: bit for bit what process_frame(in[i], metering) or
    // process_monitored(in[i]) for each i in turn would return and leave behind, several times
    // faster: each stage runs over up to 64 frames at a time while its state stays in registers.
    // `out` has in.size() frames and may be `in` itself. `unmonitored`, when not empty, has
    // in.size() frames as well and receives the frames before the monitor stage (what
    // output_frame() gives after each).
    void process_block(std::span<const StereoFrame> in, std::span<StereoFrame> out, bool metering);
    void process_monitored_block(std::span<const StereoFrame> in, std::span<StereoFrame> out,
                                 std::span<StereoFrame> unmonitored = {});

    [[nodiscard]] MeterSnapshot meter_snapshot() const;
    // Pushes the true-peak meters' look-ahead through, then takes the snapshot.
    MeterSnapshot flush_meters();
    // Linear compressor and limiter gains of the snapshot's reductions (1.0 = none).
    [[nodiscard]] std::pair<float, float> gain_reduction() const;
    [[nodiscard]] StereoFrame dry_frame() const { return dry_frame_; }
    [[nodiscard]] StereoFrame output_frame() const { return output_frame_; }
    // The larger absolute sample at the colour stage's input, delayed with the output.
    [[nodiscard]] float colour_input_peak() const { return delayed_meter_[5]; }

    // Back to the not-started state with the pending patch and empty rings and meters.
    void reset();
    // Clears loudness, peaks and correlation; the level match keeps its state.
    void reset_meters();

    [[nodiscard]] std::uint32_t sample_rate() const { return sample_rate_; }
    [[nodiscard]] bool started() const { return started_ != 0; }
    [[nodiscard]] const SmoothedParams& smoothed() const { return smoothed_; }
    [[nodiscard]] const Patch& pending() const { return pending_; }
    [[nodiscard]] float bypass_fade() const { return bypass_fade_; }
    [[nodiscard]] float limiter_fade() const { return limiter_fade_; }
    [[nodiscard]] float level_match_gain() const { return level_match_gain_; }
    // Monitor fades: level match, mid, side, delta.
    [[nodiscard]] const std::array<float, 4>& monitor_fades() const { return monitor_fades_; }

  private:
    using Entry = std::array<float, 6>;
    static constexpr Entry kFreshEntry{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The longest run the block entries take through the stages at once. Runs start on multiples
    // of it in the rings, so a run never wraps a ring or crosses one of the limiter's blocks.
    static constexpr std::uint32_t kRunFrames = 64;
    static_assert(kLatency % kRunFrames == 0 && Limiter::kBlockFrames % kRunFrames == 0);

    // What the monitor stage needs of each frame of a run, besides the frame.
    struct RunTrace {
        std::array<StereoFrame, kRunFrames> dry;
        std::array<float, kRunFrames> bypass_fade;
        std::array<float, kRunFrames> level_match_gain;
    };

    void update_coefficients();
    // The stages at the pending patch with no ramp, the limiter empty and the bypass and limiter
    // fades at rest: how the chain starts, is reset, and takes its first audible frame.
    void start_at_pending();
    void snap_monitor_fades();
    // The output of the frame that leaves the latency `ahead` frames from now (within the run),
    // with the bypass and limiter fades; dry_frame_ becomes its dry frame.
    StereoFrame departing_frame(std::uint32_t ahead = 0);
    // The meters take one output frame and its dry frame in three independent parts (meter()
    // runs all three).
    void meter(StereoFrame out);
    void meter_true_peak(StereoFrame out);
    void meter_levels(StereoFrame out, StereoFrame dry);    // sample peaks and correlation
    void meter_loudness(StereoFrame out, StereoFrame dry);  // programme loudness, level match
    // meter_levels and meter_loudness over the n frames of a run, with the level-match gain
    // after each frame into gains[0..n).
    void meter_run(const StereoFrame* out, const StereoFrame* dry, std::uint32_t n, float* gains);
    // The programme meter takes the output's weighting from the level match's output lanes
    // while both filters run from the same state (true from a reset of both on, and again after
    // a meter reset that finds the level match's output lanes at rest); its own filters run
    // only while they differ.
    void weigh_programme(const LaneKWeighting<4>::Lanes& weighted, float out_l, float out_r);
    // The monitor stage on one processed frame, with that frame's dry frame, bypass fade and
    // level-match gain.
    StereoFrame monitor(StereoFrame y, StereoFrame dry, float bypass_fade, float match_gain);
    // Shared body of the block entries.
    void block(std::span<const StereoFrame> in, std::span<StereoFrame> out, bool metering,
               bool monitored, std::span<StereoFrame> unmonitored);
    // n frames (1..kRunFrames) of a started chain, starting at a ring position that leaves room
    // for them before the next multiple of kRunFrames, with no ramp step after the first frame.
    void process_run(const StereoFrame* in, StereoFrame* out, std::uint32_t n, bool metering,
                     RunTrace& trace);
    [[nodiscard]] float limiter_gain() const;

    // Rings of the latency, sharing one position.
    std::array<StereoFrame, kLatency> dry_ring_{};
    std::array<StereoFrame, kLatency> pre_limiter_ring_{};
    std::array<Entry, kLatency> meter_ring_{};
    std::array<float, 4> monitor_fades_{};
    Limiter limiter_;
    std::uint32_t position_ = 0;
    StereoFrame dry_frame_{};
    StereoFrame output_frame_{};

    ProgrammeLoudnessMeter programme_;
    // The level match's two pairs: dry L, R in lanes 0, 1 and output L, R in lanes 2, 3.
    LaneKWeighting<4> match_weighting_;
    StereoTruePeakMeter true_peak_meter_;
    std::array<float, 4> peak_holds_{};  // dry L, dry R, output L, output R
    double dry_power_ = 0.0;
    double output_power_ = 0.0;
    double power_coefficient_ = 0.0;
    float true_peak_hold_ = 0.0f;
    float peak_decay_ = 0.0f;
    float corr_ll_ = 0.0f;
    float corr_rr_ = 0.0f;
    float corr_lr_ = 0.0f;
    float correlation_coefficient_ = 0.0f;
    float level_match_gain_ = 1.0f;
    float level_match_coefficient_ = 0.0f;
    bool loudness_shares_match_ = true;

    StereoStage stereo_;
    std::uint32_t sample_rate_ = 48000;
    float input_gain_ = 1.0f;
    Entry delayed_meter_ = kFreshEntry;
    float bypass_fade_ = 0.0f;
    float limiter_fade_ = 0.0f;
    float fade_step_ = 0.0f;

    ToneStage tone_;
    ContourStage contour_;
    DynamicsStage dynamics_;
    ColourStage colour_;

    SmoothedParams smoothed_;
    Patch pending_;
    std::uint8_t level_match_ = 0;
    ListenMode listen_mode_ = ListenMode::Stereo;
    std::uint8_t started_ = 0;
};

}  // namespace dizirev::dsp
