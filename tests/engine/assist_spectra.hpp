#pragma once

// Made measurements for the Dov Uduzur tests: a spectrum whose tonal profile is the typical one
// (each group of three bands at its mean level, the side-to-mid ratios at their means), with
// tone deviations shaped by the tone stage itself and a width change on the side power. Built
// band by band here, independently of the training script's mixes.

#include <array>
#include <cmath>

#include "dsp/mixbus/stage_settings.hpp"
#include "dsp/params.hpp"
#include "engine/service/assist.hpp"

namespace dizirev::test_support {

struct MixDeviation {
    float bass_db = 0.0f;
    float body_db = 0.0f;
    float presence_db = 0.0f;
    float air_db = 0.0f;
    float width_db = 0.0f;
    float correlation = 0.6f;
    bool mono = false;
};

inline float band_centre_hz(std::size_t i) {
    return 20.0f * std::pow(1000.0f, (static_cast<float>(i) + 0.5f) / 48.0f);
}

inline engine::StereoSpectrum typical_spectrum(const MixDeviation& d = {}) {
    // The mean group levels (minus the standardisation offsets), groups 0 and 15 a little below
    // their neighbours.
    constexpr std::array<float, 16> kGroupDb = {-9.08f, -3.08f, 9.20f,   7.75f,  7.00f,  5.62f,
                                                3.36f,  1.56f,  -1.34f,  -3.88f, -5.39f, -6.01f,
                                                -8.20f, -9.65f, -11.04f, -15.04f};
    constexpr std::array<float, 3> kSideDb = {-24.06f, -12.05f, -10.41f};

    dsp::Patch tone;
    tone.set_plain(dsp::param_id::kBass, d.bass_db);
    tone.set_plain(dsp::param_id::kBody, d.body_db);
    tone.set_plain(dsp::param_id::kPresence, d.presence_db);
    tone.set_plain(dsp::param_id::kAir, d.air_db);
    std::array<float, engine::kStereoBandCount> response{};
    for (std::size_t i = 0; i < response.size(); ++i) {
        response[i] = band_centre_hz(i);
    }
    dsp::tone_response_db(tone, 48000, response);

    engine::StereoSpectrum s;
    for (std::size_t i = 0; i < engine::kStereoBandCount; ++i) {
        const std::size_t region = i < 15 ? 0 : i < 32 ? 1 : 2;
        const float mid = 1e-3f * std::pow(10.0f, (kGroupDb[i / 3] + response[i]) / 10.0f) / 3.0f;
        const float side =
            d.mono ? 0.0f : mid * std::pow(10.0f, (kSideDb[region] + d.width_db) / 10.0f);
        s.bands[i] = {mid + side, mid + side, mid - side};
    }
    s.levels = {-20.0f, -20.0f, -22.0f, -30.0f};
    s.correlation = d.correlation;
    return s;
}

}  // namespace dizirev::test_support
