/*
 * Carries metering and scope data from rendering to the display. AnalysisBatch gathers peaks and
 * gains for each rendered frame, closes a meter frame about a hundred times a second and queues
 * samples in batches. AnalysisState::drain empties those queues on the interface side, shifts new
 * samples into a fixed-length scope buffer, and derives levels, smoothed spectra, history and
 * vector points from it. The two sides meet only in ScopeBuffers, where an overflow flag marks a
 * break in the sample series.
 */
#include "engine/service/scope.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.hpp"

namespace dizirev::engine {

namespace {

// Both sides clamp to this same range, so their intervals agree and the rate can be divided by
// without a zero check.
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;

// One drain's step of a display toward the fresh analysis of `frames` new samples.
void smooth_display(StereoSpectrum& display, const StereoSpectrum& fresh, std::uint64_t frames,
                    std::uint32_t rate) {
    for (std::size_t k = 0; k < kSpectrumPoints; ++k) {
        display.bins[k] = smooth_display_db(display.bins[k], fresh.bins[k]);
    }
    for (std::size_t b = 0; b < kLevelBandCount; ++b) {
        display.levels[b] = smooth_display_db(display.levels[b], fresh.levels[b]);
    }
    // Band powers are smoothed by elapsed time, so their speed does not depend on how often drain
    // runs. For 480 frames at 48 kHz (10 ms) the hold is about 0.80 rising and 0.94 falling.
    const double elapsed_s = static_cast<double>(frames) / static_cast<double>(rate);
    const auto hold_for = [elapsed_s](double tau_s) {
        return static_cast<float>(std::exp(-elapsed_s / tau_s));
    };
    const float rise_hold = hold_for(0.046);
    const float fall_hold = hold_for(0.17);
    for (std::size_t b = 0; b < kStereoBandCount; ++b) {
        BandAccumulator& stored = display.bands[b];
        const BandAccumulator& next = fresh.bands[b];
        // One coefficient serves all three powers. Separate ones could let the cross power outgrow
        // what left and right allow.
        const float p = next.left + next.right > stored.left + stored.right ? rise_hold : fall_hold;
        stored.left = next.left * (1.0f - p) + stored.left * p;
        stored.right = next.right * (1.0f - p) + stored.right * p;
        stored.cross = next.cross * (1.0f - p) + stored.cross * p;
    }
    display.correlation = 0.25f * fresh.correlation + 0.75f * display.correlation;
}

}  // namespace

float smooth_display_db(float stored, float fresh) {
    // A display resting at the bottom jumps straight to the fresh value instead of creeping up.
    // Otherwise -60 toward -20 gives -41.2, and -20 toward -60 gives -26.
    if (stored <= -110.0f) {
        return fresh;
    }
    return stored + (fresh - stored) * (fresh > stored ? 0.47f : 0.15f);
}

// [SECTION] Render side

AnalysisBatch::AnalysisBatch(std::shared_ptr<ScopeBuffers> buffers, std::uint32_t stream_rate)
    : buffers_(std::move(buffers)), sample_rate_(std::clamp(stream_rate, kMinRate, kMaxRate)) {}

// Call this once per frame, after the chain has processed it. The peaks are raised before the
// period check, so the frame that closes a period still counts in it.
void AnalysisBatch::push_frame(const dsp::MixbusChain& chain) noexcept {
    // 1. What the chain did with this frame.
    const dsp::StereoFrame in = chain.dry_frame();
    const dsp::StereoFrame out = chain.output_frame();
    const auto [compressor_gain, limiter_gain] = chain.gain_reduction();

    // 2. The period's peaks and smallest gains.
    dsp::raise_ignoring_nan(max_input_, dsp::abs_max(in[0], in[1]));
    dsp::raise_ignoring_nan(max_output_, dsp::abs_max(out[0], out[1]));
    dsp::raise_ignoring_nan(max_colour_input_, chain.colour_input_peak());
    dsp::raise_ignoring_nan(max_output_left_, std::fabs(out[0]));
    dsp::raise_ignoring_nan(max_output_right_, std::fabs(out[1]));
    dsp::raise_ignoring_nan(max_output_mid_, std::fabs((out[0] + out[1]) * 0.5f));
    dsp::lower_ignoring_nan(smallest_compressor_gain_, compressor_gain);
    dsp::lower_ignoring_nan(smallest_limiter_gain_, limiter_gain);

    // 3. A meter frame every rate/100 frames on average; the remainder stays in the phase.
    period_phase_ += 100;
    // At 11025 Hz the periods last 111, 110, 110 and 110 frames, which averages exactly 110.25
    // without drift.
    if (period_phase_ >= sample_rate_) {
        period_phase_ -= sample_rate_;
        emit_meter_frame(chain);
    }

    // 4.
    push({in[0], in[1], out[0], out[1]});
}

void AnalysisBatch::emit_meter_frame(const dsp::MixbusChain& chain) noexcept {
    const dsp::MeterSnapshot snapshot = chain.meter_snapshot();
    const MeterFrame frame{
        .momentary_lufs = snapshot.momentary_lufs,
        .short_term_lufs = snapshot.short_term_lufs,
        .input_peak_db = dsp::gain_to_db(max_input_),
        .colour_input_peak_db = dsp::gain_to_db(max_colour_input_),
        .output_left_peak = max_output_left_,
        .output_right_peak = max_output_right_,
        .output_mid_peak = max_output_mid_,
        .output_peak_db = dsp::gain_to_db(max_output_),
        .compressor_reduction_db = dsp::reduction_db(smallest_compressor_gain_),
        .limiter_reduction_db = dsp::reduction_db(smallest_limiter_gain_),
    };
    // Each period starts from the neutral values: zero for the maxima, and a gain of 1, meaning no
    // reduction, for the minima.
    max_input_ = 0.0f;
    max_output_ = 0.0f;
    max_colour_input_ = 0.0f;
    max_output_left_ = 0.0f;
    max_output_right_ = 0.0f;
    max_output_mid_ = 0.0f;
    smallest_compressor_gain_ = 1.0f;
    smallest_limiter_gain_ = 1.0f;
    buffers_->meter_frames.push(std::span(&frame, 1));
}

void AnalysisBatch::push(const ScopeSample& sample) noexcept {
    batch_[static_cast<std::size_t>(fill_)] = sample;
    if (++fill_ < kScopeBatch) {
        return;
    }
    // A batch that does not fit is not retried. The release store pairs with the exchange in
    // take_scope, which then treats the series as broken.
    if (!buffers_->scope.push_all(batch_)) {
        buffers_->scope_overflow.store(1, std::memory_order_release);
    }
    fill_ = 0;
}

void AnalysisBatch::push_snapshot(const dsp::MeterSnapshot& snapshot) noexcept {
    buffers_->snapshots.push(std::span(&snapshot, 1));
}

// [SECTION] Interface side

StereoFrame rms_db_pair(double sum_left, double sum_right, std::uint64_t count) {
    // A count of zero divides by 1, so empty sums give the level of silence rather than NaN.
    const double m = count == 0 ? 1.0 : static_cast<double>(count);
    return {dsp::gain_to_db(static_cast<float>(std::sqrt(sum_left / m))),
            dsp::gain_to_db(static_cast<float>(std::sqrt(sum_right / m)))};
}

AnalysisState::AnalysisState() : assist_(48000), scope_(kScopeFrames) {}

void AnalysisState::set_assist_mode(bool capture) {
    const std::uint8_t flag = capture ? 1 : 0;
    // Setting the same mode again must keep what the accumulator has gathered; only a real change
    // restarts it.
    if (flag == assist_capture_) {
        return;
    }
    assist_ = AssistAnalysis(sample_rate_);
    assist_capture_ = flag;
}

void AnalysisState::reset_meters(ScopeBuffers& buffers) {
    snapshot_ = dsp::MeterSnapshot{};
    history_.clear();
    buffers.request_meter_reset();
}

bool AnalysisState::has_signal() const {
    // Half a buffer of received samples is enough on its own, whatever they contain. Before that,
    // a displayed level above -75 dB decides.
    if (held_ > kScopeFrames / 2 - 1) {
        return true;
    }
    const auto loud = [](const StereoSpectrum& s) {
        return std::any_of(s.levels.begin(), s.levels.end(), [](float v) { return v > -75.0f; });
    };
    return loud(input_display_) || loud(output_display_);
}

bool AnalysisState::drain(ScopeBuffers& buffers) {
    // 1. A new rate starts everything that depends on it afresh.
    const std::uint32_t rate =
        std::clamp(buffers.sample_rate.load(std::memory_order_acquire), kMinRate, kMaxRate);
    if (rate != sample_rate_) {
        sample_rate_ = rate;
        assist_ = AssistAnalysis(rate);
        held_ = 0;
        std::fill(scope_.begin(), scope_.end(), ScopeSample{});
        input_display_ = StereoSpectrum{};
        output_display_ = StereoSpectrum{};
        spectrum_history_.clear();
        history_.clear();
        spectrum_phase_ = 0;
        // The scope has just been zeroed, so all of it counts as silent. The stored silent spectra
        // belong to the old rate and must go.
        silent_tail_ = kScopeFrames;
        silent_spectra_.reset();
    }

    // 2. Snapshots: the newest one taken counts.
    bool took = false;
    std::array<dsp::MeterSnapshot, kSnapshotBatch> snapshots;
    // The batch limit bounds the work of one call even if the render side keeps adding snapshots.
    for (std::size_t batch = 0; batch < kDrainBatches; ++batch) {
        const std::uint64_t got = buffers.snapshots.pop(snapshots);
        if (got == 0) {
            break;
        }
        snapshot_ = snapshots[static_cast<std::size_t>(got - 1)];
        took = true;
    }

    // 3. Meter frames into the 6 s history.
    std::array<MeterFrame, kMeterFrameBatch> frames;
    for (std::size_t batch = 0; batch < kDrainBatches; ++batch) {
        const auto got = static_cast<std::size_t>(buffers.meter_frames.pop(frames));
        if (got == 0) {
            break;
        }
        // Room is made before inserting, so the history stays within its limit as long as one
        // batch is no larger than that limit.
        while (!history_.empty() && history_.size() + got > kMeterHistory) {
            history_.pop_front();
        }
        history_.insert(history_.end(), frames.begin(),
                        frames.begin() + static_cast<std::ptrdiff_t>(got));
        took = true;
    }

    // 4. Scope samples.
    const std::uint64_t available = buffers.scope.available();
    if (available == 0) {
        return took;
    }
    take_scope(buffers, available);
    return true;
}

// A wholly silent buffer gives the same spectra every time at one rate, so they are computed once
// and reused. This holds only while the analysis depends on nothing but the rate and the samples.
std::pair<StereoSpectrum, StereoSpectrum> AnalysisState::analyze_scope() {
    const bool silent = silent_tail_ >= kScopeFrames;
    if (silent && silent_spectra_)
        return *silent_spectra_;
    std::pair<StereoSpectrum, StereoSpectrum> fresh{
        analyzer_.analyze_scope_input(sample_rate_, scope()),
        analyzer_.analyze_scope_output(sample_rate_, scope())};
    if (silent)
        silent_spectra_ = fresh;
    return fresh;
}

// Expects n to be at least 1 and already waiting in the ring. Samples arriving meanwhile are left
// for the next drain.
void AnalysisState::take_scope(ScopeBuffers& buffers, std::uint64_t n) {
    const bool overflow = buffers.scope_overflow.exchange(0, std::memory_order_acq_rel) != 0;

    // 5. After an overflow the accumulator's frames are no longer continuous: it restarts, and
    // only the newest samples are kept. Otherwise the excess feeds the accumulator in order.
    if (n > kScopeFrames) {
        const std::uint64_t excess = n - kScopeFrames;
        if (overflow) {
            buffers.scope.skip(excess);
        } else {
            std::array<ScopeSample, kScopeBatch> chunk;
            for (std::uint64_t left = excess; left > 0;) {
                const auto want = std::min<std::uint64_t>(left, kScopeBatch);
                const auto got = static_cast<std::size_t>(
                    buffers.scope.pop(std::span(chunk).first(static_cast<std::size_t>(want))));
                if (got == 0) {
                    break;
                }
                // The fresh spectra do not exist yet at this point, so these older samples go in
                // with the bands from the previous drain.
                assist_.push(std::span(chunk).first(got), input_display_.bands,
                             assist_capture_ != 0);
                left -= got;
            }
        }
    }
    if (overflow) {
        assist_ = AssistAnalysis(sample_rate_);
    }

    // 6. The newest k samples enter the end of the scope buffer.
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, kScopeFrames));
    // The copy moves samples toward the front, which std::copy permits for overlapping ranges.
    // When k fills the whole buffer, nothing is kept.
    std::copy(scope_.begin() + static_cast<std::ptrdiff_t>(k), scope_.end(), scope_.begin());
    const std::span<ScopeSample> tail = std::span(scope_).last(k);
    // The interface is the ring's only consumer, so the k samples it saw are there to take.
    const auto got = static_cast<std::size_t>(buffers.scope.pop(tail));
    std::fill(tail.begin() + static_cast<std::ptrdiff_t>(got), tail.end(), ScopeSample{});
    held_ = std::min<std::uint64_t>(held_ + k, kScopeFrames);
    samples_received_ += n;
    // Searches backwards for the newest sample that is not exactly zero. The distance from the end
    // is the length of the trailing silence, and a NaN counts as sound.
    const auto loud = std::find_if(tail.rbegin(), tail.rend(), [](const ScopeSample& s) {
        return s.input_left != 0.0f || s.input_right != 0.0f || s.output_left != 0.0f ||
               s.output_right != 0.0f;
    });
    const auto quiet = static_cast<std::uint64_t>(loud - tail.rbegin());
    // An all-zero tail extends the earlier silence; otherwise the count restarts. This must be
    // settled before analyze_scope, which would otherwise return the stored silent spectra for
    // audible input.
    silent_tail_ = quiet == k ? std::min<std::uint64_t>(silent_tail_ + k, kScopeFrames) : quiet;

    // 7. RMS over the last 125 ms (at most what is held).
    const std::uint64_t window =
        std::min<std::uint64_t>(std::max<std::uint32_t>(sample_rate_ / 8, 1), held_);
    std::array<double, 4> sums{};
    for (const ScopeSample& s : std::span(scope_).last(static_cast<std::size_t>(window))) {
        sums[0] += static_cast<double>(s.input_left) * s.input_left;
        sums[1] += static_cast<double>(s.input_right) * s.input_right;
        sums[2] += static_cast<double>(s.output_left) * s.output_left;
        sums[3] += static_cast<double>(s.output_right) * s.output_right;
    }
    input_rms_db_ = rms_db_pair(sums[0], sums[1], window);
    output_rms_db_ = rms_db_pair(sums[2], sums[3], window);

    // 8. Fresh analyses of the whole buffer; the accumulator takes the new samples with the
    // fresh input bands.
    const std::span<const ScopeSample, kScopeFrames> buffer = scope();
    const auto [fresh_input, fresh_output] = analyze_scope();
    // The overflow flag does not tell where the gap lies, so even the newest samples are withheld
    // and the restarted accumulator begins with the next drain.
    if (!overflow) {
        assist_.push(buffer.last(k), fresh_input.bands, assist_capture_ != 0);
    }

    // 9. Smoothing.
    smooth_display(input_display_, fresh_input, k, sample_rate_);
    smooth_display(output_display_, fresh_output, k, sample_rate_);

    // 10. The spectrum history takes the unsmoothed output about 24 times a second.
    spectrum_phase_ += n;
    const std::uint64_t gap = std::max<std::uint32_t>(sample_rate_ / 24, 1);
    if (spectrum_phase_ >= gap) {
        // At 48 kHz the gap is 2000 samples. A phase of 4500 adds a single entry and leaves 500,
        // so a long drain does not add duplicates.
        spectrum_phase_ %= gap;
        if (spectrum_history_.size() == kSpectrumHistory) {
            spectrum_history_.pop_back();
        }
        spectrum_history_.push_front({samples_received_, fresh_output.bins});
    }

    // 11. Vector points, newest first, spread over more of the buffer at high rates.
    const std::size_t step =
        sample_rate_ < 24000 ? 1 : std::min<std::size_t>(sample_rate_ / 24000, 12);
    // The step is 2 at 48 kHz and is capped at 12 for the highest rates. The last point's offset
    // must stay below kScopeFrames, or the unsigned index would wrap.
    for (std::size_t i = 0; i < kVectorPoints; ++i) {
        const ScopeSample& s = scope_[kScopeFrames - 1 - i * step];
        output_points_[i] = {s.output_left, s.output_right};
        input_points_[i] = {s.input_left, s.input_right};
    }
}

}  // namespace dizirev::engine
