// The sound of the program sessions: their test tones as 16-bit samples and WAV files, those
// samples rendered offline through the program's own chain, a recording lined up with that
// reference, and the level of a stretch of samples. Free of Xlib's macros: include it before
// program_session.hpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/render.hpp"
#include "engine/core/track.hpp"
#include "tests/support/paced_alsa.hpp"
#include "tests/support/wav16.hpp"

namespace dizirev::app::program_test {

// The sessions' sample rate: the paced devices' own.
inline constexpr std::uint32_t kRate = test_support::PacedAlsa::kRate;

// Two tones (440 Hz left, 660 Hz right) as 16-bit samples.
inline std::vector<std::int16_t> two_tones(std::uint32_t frames) {
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        samples.push_back(static_cast<std::int16_t>(
            std::lround(12000.0 * std::cos(2.0 * std::numbers::pi * 440.0 * t))));
        samples.push_back(static_cast<std::int16_t>(
            std::lround(9000.0 * std::cos(2.0 * std::numbers::pi * 660.0 * t))));
    }
    return samples;
}

inline void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    test_support::write_wav16(path, samples, kRate);
}

// The samples as a track, as the program reads them from the file; none when that fails.
inline engine::SharedTrack track_of(std::span<const std::int16_t> samples) {
    std::vector<float> floats;
    floats.reserve(samples.size());
    for (const std::int16_t s : samples)
        floats.push_back(static_cast<float>(s) / 32768.0f);
    auto track = engine::Track::from_interleaved(kRate, std::move(floats));
    EXPECT_TRUE(track.has_value());
    return track ? *track : nullptr;
}

// The samples through the chain with `patch`, offline, its latency compensated: what the program
// should play and export for them.
inline std::vector<float> render_offline(std::span<const std::int16_t> samples,
                                         const dsp::Patch& patch) {
    const engine::SharedTrack track = track_of(samples);
    if (!track)
        return {};
    auto rendered = engine::render_track(*track, patch);
    EXPECT_TRUE(rendered.has_value());
    if (!rendered)
        return {};
    const auto out = rendered->track->samples();
    return {out.begin(), out.end()};
}

// Where the reference sits in a recording (in frames), and how far apart they are there.
struct Alignment {
    std::size_t lag = 0;
    float largest = 0.0f;       // over the whole reference
    float largest_body = 0.0f;  // leaving out its first and last `edge` frames
};

// A recording starts with silence (the buffer rolled in before the stream started) and the
// chain's latency: the lag is searched around the first sound, for the one where the two agree
// best, and the difference measured there. `edge` leaves out what a playback pass adds at either
// end (its fades, and the ringing they set off). None when either holds no sound, or the
// recording's comes first.
inline std::optional<Alignment> align(const std::vector<float>& played,
                                      const std::vector<float>& reference, std::size_t edge) {
    const auto first_sound = [](const std::vector<float>& s) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < s.size(); i += 2)
            if (std::fabs(s[i]) > 1e-3f)
                return i / 2;
        return std::nullopt;
    };
    const auto onset_played = first_sound(played);
    const auto onset_reference = first_sound(reference);
    if (!onset_played || !onset_reference || *onset_played < *onset_reference)
        return std::nullopt;
    const std::size_t frames = reference.size() / 2;
    const std::size_t guess = *onset_played - *onset_reference;
    std::optional<Alignment> best;
    double best_error = 0.0;
    for (std::size_t lag = guess > 64 ? guess - 64 : 0; lag <= guess + 64; ++lag) {
        if ((lag + frames) * 2 > played.size())
            break;
        Alignment a{.lag = lag};
        double error = 0.0;
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const float d = std::fabs(played[lag * 2 + i] - reference[i]);
            error += d;
            a.largest = std::max(a.largest, d);
            if (i / 2 >= edge && i / 2 + edge < frames)
                a.largest_body = std::max(a.largest_body, d);
        }
        if (!best || error < best_error) {
            best = a;
            best_error = error;
        }
    }
    return best;
}

// The root mean square of the samples; 0 for none.
inline double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace dizirev::app::program_test
