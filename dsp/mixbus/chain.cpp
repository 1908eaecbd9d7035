#include "dsp/mixbus/chain.hpp"

#include "dsp/dispatch.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "dsp/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace dizirev::dsp {

namespace {

using namespace param_id;

// Loudness for display: -120 until the meter has a value (and for anything below).
float floored_lufs(float lufs) {
    return lufs > -120.0f ? lufs : -120.0f;
}

// Moves `value` toward `target` by at most `step`.
float approach(float value, float target, float step) {
    if (value < target) {
        return std::fmin(value + step, target);
    }
    if (value > target) {
        return std::fmax(value - step, target);
    }
    return value;
}

// A departing frame: the limited frame faded toward the unlimited one by the limiter fade, then
// toward the dry frame by the bypass fade.
StereoFrame mix_departing(StereoFrame limited, StereoFrame pre, StereoFrame dry, float limiter_fade,
                          float bypass_fade) {
    if (bypass_fade == 1.0f) {
        return dry;
    }
    const auto mix = [&](float lim, float p, float d) {
        const float y = limiter_fade == 1.0f ? lim : p + (lim - p) * limiter_fade;
        return y + (d - y) * bypass_fade;
    };
    return {mix(limited[0], pre[0], dry[0]), mix(limited[1], pre[1], dry[1])};
}

float switch_value(std::uint8_t byte) {
    return byte != 0 ? 1.0f : 0.0f;
}

bool silent_or_broken(float x) {
    return x == 0.0f || !std::isfinite(x);
}

}  // namespace

std::array<float, 16> MeterSnapshot::values() const {
    return {input_peak_db[0],
            input_peak_db[1],
            output_peak_db[0],
            output_peak_db[1],
            true_peak_db,
            momentary_lufs,
            short_term_lufs,
            integrated_lufs,
            correlation,
            match_gain_db,
            compressor_reduction_db,
            compressor_level_db,
            limiter_reduction_db,
            contour_reduction_db[0],
            contour_reduction_db[1],
            contour_reduction_db[2]};
}

SmoothedParams::SmoothedParams(float rate, const Patch& patch)
    : coefficient(1.0f - std::exp(-1000.0f / (1.125f * rate))), target(patch) {
    const float steps = std::ceil(rate * 0.09f * 0.125f);
    ramp_steps = steps <= 0.0f            ? 0u
                 : steps >= 4294967295.0f ? 4294967295u
                                          : static_cast<std::uint32_t>(steps);
    for (std::size_t id = 0; id < kParamCount; ++id) {
        values[id] = patch.plain(id);
    }
}

void SmoothedParams::step() {
    const std::uint32_t r = remaining;
    remaining = r - 1;
    if (r < 2) {
        // The last step lands on the target exactly, whatever the rounding of v + (t - v).
        for (std::size_t id = 0; id < kParamCount; ++id) {
            values[id] = target.plain(id);
        }
        return;
    }
    for (std::size_t id = 0; id < kParamCount; ++id) {
        const float t = target.plain(id);
        values[id] = values[id] + (t - values[id]) * coefficient;
    }
}

MixbusChain::MixbusChain(std::uint32_t sample_rate, const Patch& patch)
    : limiter_(LimiterSettings{}, static_cast<float>(std::clamp(sample_rate, kMinRate, kMaxRate))),
      programme_(std::clamp(sample_rate, kMinRate, kMaxRate)),
      match_weighting_(std::clamp(sample_rate, kMinRate, kMaxRate)),
      stereo_(static_cast<float>(std::clamp(sample_rate, kMinRate, kMaxRate))),
      sample_rate_(std::clamp(sample_rate, kMinRate, kMaxRate)),
      tone_(static_cast<float>(sample_rate_)),
      contour_(static_cast<float>(sample_rate_)),
      dynamics_(static_cast<float>(sample_rate_)),
      colour_(static_cast<float>(sample_rate_)),
      pending_(patch.is_valid() ? patch : Patch::defaults()) {
    const float fs = static_cast<float>(sample_rate_);
    // Time constants from the products rate * ms formed in 32-bit integers.
    const std::uint32_t peak_ms = sample_rate_ * 350u;
    const std::uint32_t correlation_ms = sample_rate_ * 260u;
    const std::uint32_t power_ms = sample_rate_ * 580u;
    const std::uint32_t match_ms = sample_rate_ * 90u;
    peak_decay_ = std::exp(-1000.0f / static_cast<float>(peak_ms));
    correlation_coefficient_ = 1.0f - std::exp(-1000.0f / static_cast<float>(correlation_ms));
    power_coefficient_ = 1.0 - std::exp(-1000.0 / static_cast<double>(power_ms));
    level_match_coefficient_ = 1.0f - std::exp(-1000.0f / static_cast<float>(match_ms));
    fade_step_ = 1.0f / (0.006f * fs);

    meter_ring_.fill(kFreshEntry);
    start_at_pending();
}

void MixbusChain::set_params(const Patch& patch) {
    if (patch == pending_) {
        return;
    }
    if (!patch.is_valid()) {
        return;
    }
    pending_ = patch;
    if (patch == smoothed_.target) {
        return;
    }
    smoothed_.target = patch;
    smoothed_.remaining = smoothed_.ramp_steps;
}

void MixbusChain::set_monitor(bool level_match, ListenMode mode) {
    level_match_ = level_match ? 1 : 0;
    listen_mode_ = mode;
    if (started_ == 0) {
        snap_monitor_fades();
    }
}

void MixbusChain::snap_monitor_fades() {
    monitor_fades_[0] = level_match_ != 0 ? 1.0f : 0.0f;
    monitor_fades_[1] = listen_mode_ == ListenMode::Mono ? 1.0f : 0.0f;
    monitor_fades_[2] = listen_mode_ == ListenMode::Sides ? 1.0f : 0.0f;
    monitor_fades_[3] = listen_mode_ == ListenMode::Delta ? 1.0f : 0.0f;
}

void MixbusChain::start_at_pending() {
    smoothed_ = SmoothedParams(static_cast<float>(sample_rate_), pending_);
    update_coefficients();
    limiter_.reset();
    bypass_fade_ = switch_value(pending_.switch_byte(kBypass));
    limiter_fade_ = switch_value(pending_.switch_byte(kLimiterEnabled));
}

void MixbusChain::update_coefficients() {
    const auto& v = smoothed_.values;
    input_gain_ = db_to_gain(v[kInput]);

    const ParamValues values(v);
    tone_.set(tone_settings(values));
    contour_.set_depths(contour_settings(values).depths());
    dynamics_.set(dynamics_settings(values));
    colour_.set(colour_settings(values));

    stereo_.set(stereo_settings(values));
    limiter_.update(limiter_settings(values));
}

DIZIREV_AVX2_CLONES StereoFrame MixbusChain::process_frame(StereoFrame x, bool metering) {
    if (started_ == 0) {
        if (silent_or_broken(x[0]) && silent_or_broken(x[1])) {
            output_frame_ = {};
            if (metering) {
                meter(output_frame_);
            }
            return output_frame_;
        }
        if (smoothed_.remaining > 0) {
            start_at_pending();
        }
        started_ = 1;
    }

    if (smoothed_.remaining > 0 && position_ % 8 == 0) {
        smoothed_.step();
        update_coefficients();
    }

    // The departing frame first: everything it is made of entered the rings 384 frames ago and
    // the limiter gains it needs are settled, so neither it nor its metering waits for this
    // frame's stages.
    const StereoFrame out = departing_frame();
    output_frame_ = out;

    float l = std::clamp(finite_or_zero(x[0]), -128.0f, 128.0f);
    float r = std::clamp(finite_or_zero(x[1]), -128.0f, 128.0f);
    dry_ring_[position_] = {l, r};

    // The new frame through the stages: one long chain of dependent arithmetic, where the
    // processor would mostly wait for each result. The departing frame's metering is
    // independent of it and is placed in between so that it runs in those waits.
    // Input trim, tone, contour, dynamics and colour work on both channels at once.
    StereoLanes v = stereo_lanes(l, r) * input_gain_;
    v = tone_.process(v);
    if (metering) {
        meter_true_peak(out);
    }
    v = contour_.process(v);
    if (metering) {
        meter_loudness(out, dry_frame_);
    }
    v = dynamics_.process(v);
    if (metering) {
        meter_levels(out, dry_frame_);
    }

    delayed_meter_ = meter_ring_[position_];
    const auto& reductions = contour_.reductions();
    meter_ring_[position_] = {dynamics_.output_gain(), dynamics_.detector_mean_square(),
                              reductions[0],           reductions[1],
                              reductions[2],           abs_max(v[0], v[1])};

    v = colour_.process(v);
    std::tie(l, r) = stereo_.process(v[0], v[1]);

    pre_limiter_ring_[position_] = {l, r};
    limiter_.push(l, r);
    position_ = (position_ + 1) % kLatency;
    return out;
}

StereoFrame MixbusChain::departing_frame(std::uint32_t ahead) {
    const std::uint32_t p = position_ + ahead;
    dry_frame_ = dry_ring_[p];
    const StereoFrame pre = pre_limiter_ring_[p];
    const auto [lim_l, lim_r] = limiter_.departing(ahead);

    const float bypass_target = switch_value(pending_.switch_byte(kBypass));
    const float limiter_target = switch_value(pending_.switch_byte(kLimiterEnabled));
    bypass_fade_ = approach(bypass_fade_, bypass_target, fade_step_);
    limiter_fade_ = approach(limiter_fade_, limiter_target, fade_step_);

    return mix_departing({lim_l, lim_r}, pre, dry_frame_, limiter_fade_, bypass_fade_);
}

void MixbusChain::meter(StereoFrame out) {
    meter_true_peak(out);
    meter_levels(out, dry_frame_);
    meter_loudness(out, dry_frame_);
}

void MixbusChain::meter_true_peak(StereoFrame out) {
    const std::array<float, 2> tp = true_peak_meter_.push(out[0], out[1]);
    true_peak_hold_ = detail::fold_peak(detail::fold_peak(true_peak_hold_, tp[0]), tp[1]);
}

[[gnu::always_inline]] inline void MixbusChain::weigh_programme(
    const LaneKWeighting<4>::Lanes& weighted, float out_l, float out_r) {
    if (loudness_shares_match_) {
        programme_.push_weighted(weighted[2], weighted[3]);
    } else {
        programme_.push_frame(out_l, out_r);
    }
}

namespace {

// The sample peaks' holds (dry L, dry R, output L, output R) and the correlation's three means
// after one frame, on state the caller keeps where it likes: a run keeps it in registers.
[[gnu::always_inline]] inline void level_step(std::array<float, 4>& holds, float& ll, float& rr,
                                              float& lr, float decay, float k, StereoFrame out,
                                              StereoFrame dry) {
    const std::array<float, 4> samples{dry[0], dry[1], out[0], out[1]};
    for (std::size_t i = 0; i < 4; ++i) {
        // max(|s|, decayed hold); a NaN sample leaves the decayed hold (the hold is never NaN).
        const float decayed = holds[i] * decay;
        const float a = std::fabs(samples[i]);
        holds[i] = a > decayed ? a : decayed;
    }
    ll += (out[0] * out[0] - ll) * k;
    rr += (out[1] * out[1] - rr) * k;
    lr += (out[0] * out[1] - lr) * k;
}

}  // namespace

[[gnu::always_inline]] inline void MixbusChain::meter_levels(StereoFrame out, StereoFrame dry) {
    level_step(peak_holds_, corr_ll_, corr_rr_, corr_lr_, peak_decay_, correlation_coefficient_,
               out, dry);
}

[[gnu::always_inline]] inline void MixbusChain::meter_loudness(StereoFrame out, StereoFrame dry) {
    const float ol = finite_or_zero(out[0]);
    const float or_ = finite_or_zero(out[1]);

    const LaneKWeighting<4>::Lanes x = {finite_or_zero(dry[0]), finite_or_zero(dry[1]), ol, or_};
    LaneKWeighting<4>::Lanes w;
    match_weighting_.process(x, w);
    weigh_programme(w, ol, or_);
    dry_power_ += (w[0] * w[0] + w[1] * w[1] - dry_power_) * power_coefficient_;
    output_power_ += (w[2] * w[2] + w[3] * w[3] - output_power_) * power_coefficient_;
    if (dry_power_ > 1e-8 && output_power_ > 1e-8) {
        const double target = std::clamp(std::sqrt(dry_power_ / output_power_), 0.0316, 3.98);
        level_match_gain_ +=
            (static_cast<float>(target) - level_match_gain_) * level_match_coefficient_;
    }
}

[[gnu::always_inline]] inline void MixbusChain::meter_run(const StereoFrame* out,
                                                          const StereoFrame* dry, std::uint32_t n,
                                                          float* gains) {
    // 1. The recursions: the weighting filters and the two powers, frame by frame, on local
    // copies that stay in registers (the programme meter's rare call to close a block would
    // otherwise send the members through memory on every frame).
    alignas(16) std::array<double, kRunFrames + 1> dry_powers;
    alignas(16) std::array<double, kRunFrames + 1> output_powers;
    LaneKWeighting<4> weighting = match_weighting_;
    double dry_power = dry_power_;
    double output_power = output_power_;
    const double c = power_coefficient_;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float ol = finite_or_zero(out[k][0]);
        const float or_ = finite_or_zero(out[k][1]);
        const LaneKWeighting<4>::Lanes x = {finite_or_zero(dry[k][0]), finite_or_zero(dry[k][1]),
                                            ol, or_};
        LaneKWeighting<4>::Lanes w;
        weighting.process(x, w);
        weigh_programme(w, ol, or_);
        dry_power += (w[0] * w[0] + w[1] * w[1] - dry_power) * c;
        output_power += (w[2] * w[2] + w[3] * w[3] - output_power) * c;
        dry_powers[k] = dry_power;
        output_powers[k] = output_power;
    }
    match_weighting_ = weighting;
    dry_power_ = dry_power;
    output_power_ = output_power;
    // 2. Each frame's target, two frames per division and square root (each lane correctly
    // rounded, as the scalar operations are). A frame whose powers fail the test in step 3
    // computes a target that is never used; an odd run's last pair is padded.
    dry_powers[n] = 1.0;
    output_powers[n] = 1.0;
    using Double2 = double __attribute__((vector_size(16)));
    alignas(16) std::array<float, kRunFrames + 1> targets;
    for (std::uint32_t k = 0; k < n; k += 2) {
        const Double2 d = {dry_powers[k], dry_powers[k + 1]};
        const Double2 o = {output_powers[k], output_powers[k + 1]};
        const Double2 q = d / o;
#if defined(__SSE2__)
        Double2 t = __builtin_ia32_sqrtpd(q);
#else
        Double2 t = {std::sqrt(q[0]), std::sqrt(q[1])};
#endif
        // std::clamp(t, 0.0316, 3.98) lane by lane: a NaN passes through as it does there.
        t = t < 0.0316 ? 0.0316 : t;
        t = 3.98 < t ? 3.98 : t;
        targets[k] = static_cast<float>(t[0]);
        targets[k + 1] = static_cast<float>(t[1]);
    }
    // 3. The gain's recursion, and beside it those of the sample peaks and the correlation's
    // means: each waits on its own last value, and side by side they wait together.
    float gain = level_match_gain_;
    std::array<float, 4> holds = peak_holds_;
    float ll = corr_ll_;
    float rr = corr_rr_;
    float lr = corr_lr_;
    const float decay = peak_decay_;
    const float kc = correlation_coefficient_;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (dry_powers[k] > 1e-8 && output_powers[k] > 1e-8) {
            gain += (targets[k] - gain) * level_match_coefficient_;
        }
        gains[k] = gain;
        level_step(holds, ll, rr, lr, decay, kc, out[k], dry[k]);
    }
    level_match_gain_ = gain;
    peak_holds_ = holds;
    corr_ll_ = ll;
    corr_rr_ = rr;
    corr_lr_ = lr;
}

StereoFrame MixbusChain::process_monitored(StereoFrame x) {
    const StereoFrame y = process_frame(x, true);
    return monitor(y, dry_frame_, bypass_fade_, level_match_gain_);
}

StereoFrame MixbusChain::monitor(StereoFrame y, StereoFrame dry, float bypass_fade,
                                 float match_gain) {
    const std::array<float, 4> targets{
        level_match_ != 0 ? 1.0f : 0.0f,
        listen_mode_ == ListenMode::Mono ? 1.0f : 0.0f,
        listen_mode_ == ListenMode::Sides ? 1.0f : 0.0f,
        listen_mode_ == ListenMode::Delta ? 1.0f : 0.0f,
    };
    for (std::size_t i = 0; i < 4; ++i) {
        monitor_fades_[i] = approach(monitor_fades_[i], targets[i], fade_step_);
    }
    if ((monitor_fades_[0] == 0.0f && monitor_fades_[1] == 0.0f && monitor_fades_[2] == 0.0f &&
         monitor_fades_[3] == 0.0f) ||
        bypass_fade == 1.0f) {
        return y;
    }

    const float g0 = match_gain;
    const float b = bypass_fade;
    const float m = (y[0] + y[1]) / 2.0f;
    const float g = (g0 - 1.0f) * monitor_fades_[0] * (1.0f - b) + 1.0f;
    const auto channel = [&](float ys, float d) {
        const float s = (ys + (m - ys) * monitor_fades_[1] - m * monitor_fades_[2]) * g;
        const float t = s + (g0 * ys - d - s) * monitor_fades_[3];
        return ys + (t - ys) * (1.0f - b);
    };
    return {channel(y[0], dry[0]), channel(y[1], dry[1])};
}

void MixbusChain::process_block(std::span<const StereoFrame> in, std::span<StereoFrame> out,
                                bool metering) {
    block(in, out, metering, false, {});
}

void MixbusChain::process_monitored_block(std::span<const StereoFrame> in,
                                          std::span<StereoFrame> out,
                                          std::span<StereoFrame> unmonitored) {
    block(in, out, true, true, unmonitored);
}

void MixbusChain::block(std::span<const StereoFrame> in, std::span<StereoFrame> out, bool metering,
                        bool monitored, std::span<StereoFrame> unmonitored) {
    const std::size_t frames = std::min(in.size(), out.size());
    const bool keep_unmonitored = unmonitored.size() >= frames;
    RunTrace trace;
    std::size_t i = 0;
    while (i < frames) {
        if (started_ == 0) {
            // Until the first audible frame the chain holds its patch without a ramp; frame by
            // frame is cheap here and keeps the start-up in one place.
            out[i] = monitored ? process_monitored(in[i]) : process_frame(in[i], metering);
            if (keep_unmonitored) {
                unmonitored[i] = output_frame_;
            }
            ++i;
            continue;
        }
        // Up to the next multiple of kRunFrames in the rings; while a ramp runs, up to the next
        // ramp step (every 8 frames), which the run then takes first.
        std::uint32_t n = kRunFrames - position_ % kRunFrames;
        if (smoothed_.remaining > 0) {
            n = std::min(n, 8 - position_ % 8);
        }
        n = static_cast<std::uint32_t>(std::min<std::size_t>(n, frames - i));
        // The run reads all of its input before it writes any output, so `out` may be `in`.
        process_run(in.data() + i, out.data() + i, n, metering, trace);
        if (keep_unmonitored) {
            std::copy_n(out.data() + i, n, unmonitored.data() + i);
        }
        if (monitored) {
            for (std::uint32_t k = 0; k < n; ++k) {
                out[i + k] = monitor(out[i + k], trace.dry[k], trace.bypass_fade[k],
                                     trace.level_match_gain[k]);
            }
        }
        i += n;
    }
}

DIZIREV_AVX2_CLONES void MixbusChain::process_run(const StereoFrame* in, StereoFrame* out,
                                                  std::uint32_t n, bool metering, RunTrace& trace) {
    if (smoothed_.remaining > 0 && position_ % 8 == 0) {
        smoothed_.step();
        update_coefficients();
    }
    const std::uint32_t p0 = position_;

    // 1. The departing frames. They were complete 384 frames ago and the limiter gains they need
    // are settled (the run stays in one limiter block), so all are taken before any new frame.
    std::array<StereoLanes, kRunFrames> v;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float l = std::clamp(finite_or_zero(in[k][0]), -128.0f, 128.0f);
        const float r = std::clamp(finite_or_zero(in[k][1]), -128.0f, 128.0f);
        v[k] = stereo_lanes(l, r);
    }
    std::array<StereoFrame, kRunFrames> departing{};
    if (bypass_fade_ == switch_value(pending_.switch_byte(kBypass)) &&
        limiter_fade_ == switch_value(pending_.switch_byte(kLimiterEnabled))) {
        // Fades at rest stay put over the whole run: the frames are mixed with fixed weights.
        limiter_.departing_run(n, departing.data());
        for (std::uint32_t k = 0; k < n; ++k) {
            const StereoFrame dry = dry_ring_[p0 + k];
            departing[k] = mix_departing(departing[k], pre_limiter_ring_[p0 + k], dry,
                                         limiter_fade_, bypass_fade_);
            trace.dry[k] = dry;
            trace.bypass_fade[k] = bypass_fade_;
        }
        dry_frame_ = trace.dry[n - 1];
    } else {
        for (std::uint32_t k = 0; k < n; ++k) {
            departing[k] = departing_frame(k);
            trace.dry[k] = dry_frame_;
            trace.bypass_fade[k] = bypass_fade_;
        }
    }
    output_frame_ = departing[n - 1];

    // 2. The meters, each over the whole run.
    if (metering) {
        true_peak_hold_ = true_peak_meter_.push(std::span(departing.data(), n), true_peak_hold_);
        meter_run(departing.data(), trace.dry.data(), n, trace.level_match_gain.data());
    } else {
        trace.level_match_gain.fill(level_match_gain_);
    }

    // 3. The new frames, stage by stage. Their meter entries replace the departing ones; the last
    // departing entry stays readable as delayed_meter_.
    delayed_meter_ = meter_ring_[p0 + n - 1];
    for (std::uint32_t k = 0; k < n; ++k) {
        dry_ring_[p0 + k] = {v[k][0], v[k][1]};
        v[k] = v[k] * input_gain_;
    }
    tone_.process_run(v.data(), n);
    Entry* entries = meter_ring_.data() + p0;
    contour_.process_run(v.data(), n, [entries](std::uint32_t k, int band, float reduction) {
        entries[k][2 + static_cast<std::size_t>(band)] = reduction;
    });
    dynamics_.process_run(
        v.data(), n,
        [entries](std::uint32_t k, float output_gain, float mean_square, StereoLanes y) {
            Entry& e = entries[k];
            e[0] = output_gain;
            e[1] = mean_square;
            e[5] = abs_max(y[0], y[1]);
        });
    // The stereo stage frame by frame inside the colour stage's recursion, so that the two
    // stages' recursions overlap; on a copy, whose state the frames' stores cannot reach.
    StereoStage stereo = stereo_;
    StereoStage::Run run(stereo, pre_limiter_ring_.data() + p0);
    colour_.process_run(v.data(), n,
                        [&run](std::uint32_t k, StereoLanes y) { run.push(k, y[0], y[1]); });
    run.finish(n);
    stereo_ = stereo;
    limiter_.push_run(pre_limiter_ring_.data() + p0, n);
    position_ = (p0 + n) % kLatency;
    std::copy_n(departing.data(), n, out);
}

float MixbusChain::limiter_gain() const {
    return limiter_.output_gain();
}

std::pair<float, float> MixbusChain::gain_reduction() const {
    const float b = bypass_fade_;
    const float gc = (delayed_meter_[0] - 1.0f) * (1.0f - b) + 1.0f;
    const float gl = limiter_fade_ * (1.0f - b) * (limiter_gain() - 1.0f) + 1.0f;
    return {gc, gl};
}

MeterSnapshot MixbusChain::meter_snapshot() const {
    MeterSnapshot s;
    s.input_peak_db = {gain_to_db(peak_holds_[0]), gain_to_db(peak_holds_[1])};
    s.output_peak_db = {gain_to_db(peak_holds_[2]), gain_to_db(peak_holds_[3])};
    s.true_peak_db = gain_to_db(true_peak_hold_);
    s.momentary_lufs = floored_lufs(programme_.momentary());
    s.short_term_lufs = floored_lufs(programme_.short_term());
    s.integrated_lufs = floored_lufs(programme_.integrated());
    const float denominator = std::fmax(std::sqrt(corr_ll_ * corr_rr_), 1e-15f);
    s.correlation = std::clamp(corr_lr_ / denominator, -1.0f, 1.0f);
    s.match_gain_db = gain_to_db(level_match_gain_);
    const auto [gc, gl] = gain_reduction();
    s.compressor_reduction_db = reduction_db(gc);
    s.compressor_level_db = gain_to_db(std::sqrt(delayed_meter_[1]));
    s.limiter_reduction_db = reduction_db(gl);
    const float b = bypass_fade_;
    for (std::size_t i = 0; i < 3; ++i) {
        s.contour_reduction_db[i] = reduction_db(1.0f - delayed_meter_[2 + i] * (1.0f - b));
    }
    return s;
}

MeterSnapshot MixbusChain::flush_meters() {
    // 24 zeros through both channels; the hold takes all of L's readings, then R's.
    std::array<std::array<float, 2>, 24> readings;
    for (auto& r : readings) {
        r = true_peak_meter_.push(0.0f, 0.0f);
    }
    for (std::size_t c = 0; c < 2; ++c) {
        for (const auto& r : readings) {
            true_peak_hold_ = detail::fold_peak(true_peak_hold_, r[c]);
        }
    }
    return meter_snapshot();
}

void MixbusChain::reset_meters() {
    programme_.reset();
    loudness_shares_match_ = match_weighting_.at_rest(2) && match_weighting_.at_rest(3);
    true_peak_meter_.reset();
    peak_holds_.fill(0.0f);
    true_peak_hold_ = 0.0f;
    corr_ll_ = 0.0f;
    corr_rr_ = 0.0f;
    corr_lr_ = 0.0f;
}

void MixbusChain::reset() {
    const float fs = static_cast<float>(sample_rate_);
    tone_ = ToneStage(fs);
    contour_ = ContourStage(fs);
    dynamics_ = DynamicsStage(fs);
    colour_ = ColourStage(fs);
    stereo_ = StereoStage(fs);
    start_at_pending();
    reset_meters();
    match_weighting_.reset();
    loudness_shares_match_ = true;
    dry_power_ = 0.0;
    output_power_ = 0.0;
    level_match_gain_ = 1.0f;
    dry_ring_.fill({});
    pre_limiter_ring_.fill({});
    meter_ring_.fill(kFreshEntry);
    dry_frame_ = {};
    output_frame_ = {};
    delayed_meter_ = kFreshEntry;
    position_ = 0;
    started_ = 0;
    snap_monitor_fades();
}

}  // namespace dizirev::dsp
