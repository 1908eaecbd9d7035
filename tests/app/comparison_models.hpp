// Comparison panels for the views' tests: two measured sounds and a preview of a version with
// the changes view chosen.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

#include "app/state/catalog.hpp"
#include "app/views/comparison.hpp"
#include "app/views/copy.hpp"

namespace dizirev::app::comparison_models {

// Two measured sounds: the version is 1 dB louder with a little more treble.
inline engine::ComparisonPair measured_pair() {
    auto pair = std::make_shared<std::array<engine::ComparisonReport, 2>>();
    for (std::size_t side = 0; side < 2; ++side) {
        engine::ComparisonReport& r = (*pair)[side];
        r.meters.integrated_lufs = side == 0 ? -14.2f : -13.2f;
        r.meters.true_peak_db = side == 0 ? -1.1f : 0.4f;
        for (std::size_t i = 0; i < r.peaks.size(); ++i)
            r.peaks[i] = 0.3f + 0.25f * std::sin(static_cast<float>(i) * 0.11f + side);
        r.band_levels = {-20.0f, -18.0f, -22.0f, side == 0 ? -30.0f : -28.0f};
        r.band_levels[0] += side == 0 ? 0.0f : 1.0f;
        r.band_levels[1] += side == 0 ? 0.0f : 1.0f;
        r.band_levels[2] += side == 0 ? 0.0f : 1.0f;
    }
    return pair;
}

// A preview of the Warm version on a passage of a loaded track, with the changes view chosen.
inline ComparisonModel preview_model() {
    ComparisonModel m;
    m.program = engine::Program::starter();
    m.preview = true;
    m.changes = true;
    m.version = 1;
    m.excerpt.kind = ExcerptKind::TrackPassage;
    m.excerpt.passage = engine::Passage{0.25f, 0.375f, -14.0f};
    m.excerpt.seconds = 8.0;
    m.track_seconds = 64.0;
    m.report = measured_pair();
    m.source_label = "song.wav";
    for (std::size_t slot = 0; slot < 2; ++slot)
        m.scene_names[slot] = preset_display_name(kit::Language::En, m.program.scenes[slot]);
    return m;
}

}  // namespace dizirev::app::comparison_models
