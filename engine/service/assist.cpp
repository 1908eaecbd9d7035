/*
 * Cuts incoming stereo samples into fixed-length frames and measures each one as the samples pass
 * through. push fills current_ until it holds frame_length_ samples, then moves it into the
 * frames_ queue, whose oldest entry is dropped once kAssistFrames are held. One call may finish
 * several frames or only part of one, and the weighting filter keeps its state across them, so
 * samples have to arrive in stream order. The count of consecutive quiet frames is brought up to
 * date as each frame completes.
 */
#include "engine/service/assist.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/numeric.hpp"

namespace dizirev::engine {

AssistAnalysis::AssistAnalysis(std::uint32_t sample_rate)
    : weighting_(sample_rate),
      sample_rate_(sample_rate),
      frame_length_(std::max<std::uint32_t>(sample_rate / 10, 1)) {}

void AssistAnalysis::push(std::span<const ScopeSample> samples, const StereoBands& bands,
                          bool capture) {
    const std::uint32_t d = frame_length_;
    // With 4800-sample frames, 4000 already counted and 2000 arriving, 800 finish this frame and
    // 1200 open the next.
    while (!samples.empty()) {
        // 1. The part that fits into the current frame.
        const auto m = static_cast<std::uint32_t>(
            std::min<std::size_t>(d - current_.samples_counted, samples.size()));
        const std::span<const ScopeSample> part = samples.first(m);
        samples = samples.subspan(m);

        // 2. Captured samples go into an array of the frame's own.
        if (capture) {
            if (current_.samples.use_count() > 1) {
                current_.samples = std::make_shared<CapturedSamples>(*current_.samples);
            }
            CapturedSamples& kept = *current_.samples;
            if (kept.capacity() == 0) {
                kept.reserve(d);
            }
            for (const ScopeSample& s : part) {
                kept.push_back({s.input_left, s.input_right});
            }
        }

        // 3. Peak, raw sums and K-weighted energy.
        for (const ScopeSample& s : part) {
            const float l = s.input_left;
            const float r = s.input_right;
            dsp::raise_ignoring_nan(current_.peak, std::fabs(l));
            dsp::raise_ignoring_nan(current_.peak, std::fabs(r));
            current_.sum_ll += static_cast<double>(l) * l;
            current_.sum_rr += static_cast<double>(r) * r;
            current_.sum_lr += static_cast<double>(l) * r;
            // A NaN let into the filter would stay in its state and spoil the energy of later
            // samples, so it is weighted as 0.
            const double kl = weighting_.process(0, std::isfinite(l) ? l : 0.0);
            const double kr = weighting_.process(1, std::isfinite(r) ? r : 0.0);
            current_.energy += kl * kl + kr * kr;
        }

        // 4. The bands weighted by the share of the frame these samples make.
        const float share = static_cast<float>(m) / static_cast<float>(d);
        for (std::size_t i = 0; i < kStereoBandCount; ++i) {
            current_.bands[i].left += bands[i].left * share;
            current_.bands[i].right += bands[i].right * share;
            current_.bands[i].cross += bands[i].cross * share;
        }

        // 5. A full frame joins the queue; the filter state runs on into the next frame.
        current_.samples_counted += m;
        if (current_.samples_counted == d) {
            if (current_.energy > static_cast<double>(d) * kAssistQuietEnergy) {
                quiet_frames_ = 0;
            } else if (quiet_frames_ < std::numeric_limits<std::uint32_t>::max()) {
                ++quiet_frames_;
            }
            if (frames_.size() == kAssistFrames) {
                frames_.pop_front();
            }
            frames_.push_back(std::move(current_));
            // The move leaves the old frame's sample pointer null, so a new frame with its own
            // array must follow before the next capture.
            current_ = AssistFrame{};
        }
    }
}

}  // namespace dizirev::engine
