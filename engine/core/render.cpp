/*
 * Runs a whole track offline through a newly built MixbusChain, once to produce the processed
 * track, or up to four times to find the gain that brings its loudness to a target. Both paths
 * feed process_frames and run kLatency frames beyond the track, so that the delayed end comes out
 * of the chain. Between blocks they report progress and stop if the job was cancelled. The level
 * search keeps meter readings, a loudness profile and the patch, but no audio.
 */
#include "engine/core/render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "dsp/denormals.hpp"

namespace dizirev::engine {

namespace {

using dsp::MixbusChain;
namespace pid = dsp::param_id;

// Output frame k of the chain belongs to input frame k - kLatency.
constexpr std::uint64_t kLatency = MixbusChain::kLatency;

// Frames [from, to) of the track, silence past its end, through the chain's block entry, metered
// from frame kLatency on; `out` receives to - from frames.
void process_frames(MixbusChain& chain, const Track& track, std::uint64_t from, std::uint64_t to,
                    std::span<StereoFrame> out) {
    constexpr std::uint64_t kBlockFrames = 1024;
    std::array<StereoFrame, kBlockFrames> in;
    while (from < to) {
        std::uint64_t end = std::min(to, from + kBlockFrames);
        // The metering flag covers a whole block, so a block must not straddle kLatency. With a
        // latency of 300, the blocks would be 0..300, then 300..1324.
        if (from < kLatency) {
            end = std::min(end, kLatency);
        }
        const auto n = static_cast<std::size_t>(end - from);
        for (std::size_t k = 0; k < n; ++k) {
            in[k] = track.frame(from + k);
        }
        chain.process_block(std::span(in.data(), n), out.first(n), from >= kLatency);
        out = out.subspan(n);
        from = end;
    }
}

// Returns null when memory runs out, which both callers report as AudioTooLarge.
std::unique_ptr<MixbusChain> make_chain(std::uint32_t rate, const dsp::Patch& patch) {
    try {
        return std::make_unique<MixbusChain>(rate, patch);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// `control` and `notify_clock` must be both null or both set: the clock is dereferenced whenever
// there is a control.
std::expected<RenderedTrack, EngineError> render(const Track& track, const dsp::Patch& patch,
                                                 JobControl* control, NotifyClock* notify_clock) {
    if (!patch.is_valid()) {
        return std::unexpected(EngineError::InvalidAudio);
    }
    const dsp::FlushDenormals flush_denormals;  // the track's silences must not slow the chain
    const std::uint64_t frames = track.frames();
    const std::uint32_t rate = track.sample_rate();
    auto chain = make_chain(rate, patch);
    std::vector<float> output;
    try {
        // Dividing the limit instead of doubling `frames` keeps the test free of overflow.
        if (!chain || frames > output.max_size() / 2) {
            return std::unexpected(EngineError::AudioTooLarge);
        }
        // Claims all the memory first, so a track that is too large fails before any rendering and
        // the appends below do not reallocate.
        output.reserve(static_cast<std::size_t>(2 * frames));
    } catch (const std::bad_alloc&) {
        return std::unexpected(EngineError::AudioTooLarge);
    } catch (const std::length_error&) {
        return std::unexpected(EngineError::AudioTooLarge);
    }

    const std::uint64_t total = frames + kLatency;
    std::array<StereoFrame, kRenderProgressFrames> block;
    for (std::uint64_t i = 0; i < total; i += kRenderProgressFrames) {
        if (control != nullptr) {
            // Rendering covers 0 to 0.88 of the progress, so the halfway point reads 0.44.
            const float fraction =
                std::fmin(1.0f, static_cast<float>(i) / static_cast<float>(total) * 0.88f);
            if (!progress_step(*control, *notify_clock, fraction)) {
                return std::unexpected(EngineError::Cancelled);
            }
        }
        const std::uint64_t end = std::min(total, i + kRenderProgressFrames);
        process_frames(*chain, track, i, end, std::span(block.data(), end - i));
        // Drops the first kLatency output frames, leaving exactly `frames`. With 1000 frames and a
        // latency of 64, 1064 are processed and 64..1063 kept.
        for (std::uint64_t k = std::max(i, kLatency); k < end; ++k) {
            output.push_back(block[k - i][0]);
            output.push_back(block[k - i][1]);
        }
    }
    if (control != nullptr && !progress_step(*control, *notify_clock, 0.88f)) {
        return std::unexpected(EngineError::Cancelled);
    }
    const dsp::MeterSnapshot meters = chain->flush_meters();
    // Frees the chain before the track is built; the meters must be read first.
    chain.reset();
    auto rendered = Track::from_interleaved(rate, std::move(output));
    if (!rendered) {
        return std::unexpected(rendered.error());
    }
    return RenderedTrack{std::move(*rendered), meters};
}

}  // namespace

std::expected<RenderedTrack, EngineError> render_track(const Track& track,
                                                       const dsp::Patch& patch) {
    return render(track, patch, nullptr, nullptr);
}

std::expected<RenderedTrack, EngineError> render_track_with_progress(const Track& track,
                                                                     const dsp::Patch& patch,
                                                                     JobControl& control,
                                                                     NotifyClock& notify_clock) {
    return render(track, patch, &control, &notify_clock);
}

// Points fall on ends of 100 ms blocks, spaced to give at most 768. Ten minutes at 48000 Hz are
// 6000 blocks of 4800 frames, so a point is taken every 8 blocks, 750 in all. A track shorter than
// one block gets none.
ProfileGeometry loudness_profile_geometry(std::uint64_t frames, std::uint32_t sample_rate) {
    const std::uint64_t block = (static_cast<std::uint64_t>(sample_rate) + 5) / 10;
    const std::uint64_t blocks = block == 0 ? 0 : frames / block;
    const std::uint64_t per_point = std::max<std::uint64_t>((blocks + 767) / 768, 1);
    return {block + kLatency - 1, per_point * block};
}

std::expected<LevelMatch, EngineError> match_output_level(const Track& track, dsp::Patch patch,
                                                          JobControl& control,
                                                          NotifyClock& notify_clock, float target) {
    const float amount = patch.values[pid::kAmount];
    // NaN needs its own test because it passes both range comparisons. The lower limit on `amount`
    // also bounds the division in the gain correction.
    if (!patch.is_valid() || std::isnan(target) || target < -32.0f || target > -6.0f ||
        patch.switch_on(pid::kBypass) || amount < 10.0f) {
        return std::unexpected(EngineError::InvalidAudio);
    }
    const dsp::FlushDenormals flush_denormals;
    // Changes the local copy, which is also the patch returned in the result.
    patch.switch_byte(pid::kLimiterEnabled) = 1;
    // Taken once from the caller's gain, so the passes together cannot raise it by more than 9.
    const float cap = patch.values[pid::kGain] + 9.0f;

    const std::uint64_t frames = track.frames();
    const std::uint32_t rate = track.sample_rate();
    const std::uint64_t total = frames + kLatency;
    const ProfileGeometry geometry = loudness_profile_geometry(frames, rate);

    std::optional<LevelMatch> candidate;
    float previous_distance = std::numeric_limits<float>::infinity();
    for (int n = 0; n < 4; ++n) {
        // A new chain per pass, so no filter or meter state carries over from the previous gain.
        auto chain = make_chain(rate, patch);
        if (!chain) {
            return std::unexpected(EngineError::AudioTooLarge);
        }
        std::vector<LoudnessPoint> profile;
        std::array<StereoFrame, kRenderProgressFrames> block;
        std::uint64_t next_point = geometry.first;  // the frame after which a point is taken
        for (std::uint64_t i = 0; i < total;) {
            if (i % kRenderProgressFrames == 0) {
                // Each pass fills a quarter: halfway through the second, (0.5 + 1) * 0.25 = 0.375.
                const float fraction = std::fmin(
                    1.0f,
                    (static_cast<float>(i) / static_cast<float>(total) + static_cast<float>(n)) *
                        0.25f);
                if (!progress_step(control, notify_clock, fraction)) {
                    return std::unexpected(EngineError::Cancelled);
                }
            }
            // Up to the next progress report or the next profile point, whichever comes first.
            std::uint64_t end =
                std::min(total, (i / kRenderProgressFrames + 1) * kRenderProgressFrames);
            // Ends the block right after the point's frame, so that the snapshot includes that
            // frame and nothing later.
            if (next_point >= i && next_point < end) {
                end = next_point + 1;
            }
            process_frames(*chain, track, i, end, std::span(block.data(), end - i));
            if (end == next_point + 1) {
                const dsp::MeterSnapshot s = chain->meter_snapshot();
                // fmax also turns NaN and minus infinity into -120.
                profile.push_back(
                    {std::fmax(s.momentary_lufs, -120.0f), std::fmax(s.short_term_lufs, -120.0f)});
                next_point += geometry.step;
            }
            i = end;
        }
        const dsp::MeterSnapshot meters = chain->flush_meters();
        const float loudness = meters.integrated_lufs;
        // Written as a negation so that NaN is refused along with near silence.
        if (!(loudness > -70.0f)) {
            return std::unexpected(EngineError::InvalidAudio);
        }
        const float d = target - loudness;
        if (std::fabs(d) >= previous_distance) {
            break;  // no closer than the previous render: keep that one
        }
        // Stored before the gain changes, so the meters, profile and patch describe the same
        // render.
        candidate = LevelMatch{meters, std::move(profile), target, patch};

        const float old_gain = patch.values[pid::kGain];
        // The correction is scaled up for a partial amount: 2 too quiet at amount 50 raises the
        // gain by 4.
        float gain = old_gain + d * 100.0f / amount;
        gain = std::isnan(gain) ? cap : std::fmin(gain, cap);
        gain = std::isfinite(gain) ? std::clamp(gain, -12.0f, 18.0f) : 0.0f;
        patch.values[pid::kGain] = gain;
        // Stops when close enough, or when the gain can hardly move, as when it already sits at
        // the cap.
        if (std::fabs(d) < 0.12f || std::fabs(gain - old_gain) < 0.01f) {
            break;
        }
        previous_distance = std::fabs(d);
    }
    // Also the last chance to cancel; a finished search is then discarded.
    if (!progress_step(control, notify_clock, 1.0f)) {
        return std::unexpected(EngineError::Cancelled);
    }
    return std::move(*candidate);
}

}  // namespace dizirev::engine
