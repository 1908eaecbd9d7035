/*
 * Expands compact preset records into full patches. Decoding starts from the patch defaults,
 * overwrites the values the record carries, then fills in the settings shared by its category. The
 * whole table is decoded on the first request and handed out by constant reference afterwards.
 */
#include "dsp/presets.hpp"

#include <algorithm>

namespace dizirev::dsp {

Patch FactoryPreset::decode() const {
    namespace id = param_id;
    // Starting from the defaults gives every parameter not written below a defined value.
    Patch p = Patch::defaults();
    auto tenths = [](int v) { return static_cast<float>(v) / 10.0f; };
    // Converts nothing itself: v must already be in the parameter's own unit, so tenths are
    // divided before the clamp. A ratio of 80 arrives as 8.0 and stays inside 1 to 10.
    auto set = [&p](std::size_t pid, float v, float lo, float hi) {
        p.values[pid] = std::clamp(v, lo, hi);
    };
    set(id::kBass, tenths(bass), -8.0f, 8.0f);
    set(id::kBody, tenths(body), -8.0f, 8.0f);
    set(id::kPresence, tenths(presence), -8.0f, 8.0f);
    set(id::kAir, tenths(air), -8.0f, 8.0f);
    set(id::kWidth, width, 0.0f, 200.0f);
    set(id::kTransients, transients, -100.0f, 100.0f);
    set(id::kThreshold, threshold, -48.0f, 0.0f);
    set(id::kRatio, tenths(ratio), 1.0f, 10.0f);
    set(id::kAttack, attack, 0.2f, 100.0f);
    set(id::kRelease, release, 20.0f, 1200.0f);
    set(id::kCompressionMix, compression_mix, 0.0f, 100.0f);
    set(id::kBassControl, bass_control, 0.0f, 100.0f);
    set(id::kLowMidControl, low_mid_control, 0.0f, 100.0f);
    set(id::kHarshnessControl, harshness_control, 0.0f, 100.0f);
    set(id::kDrive, drive, 0.0f, 24.0f);
    set(id::kAsymmetry, asymmetry, 0.0f, 100.0f);
    set(id::kSaturationMix, saturation_mix, 0.0f, 100.0f);
    set(id::kGain, tenths(gain), -12.0f, 18.0f);
    // A little of the air lift goes to the sides as well.
    set(id::kSideAir, 0.35f * static_cast<float>(air) / 10.0f, -8.0f, 8.0f);

    // The category code is used directly as the row number, so Club (2) reads the third row. These
    // values are stored without a clamp.
    const CategoryDefaults& c = category_defaults[static_cast<std::size_t>(category)];
    p.values[id::kHold] = c.hold;
    p.values[id::kLimiterRelease] = c.limiter_release;
    p.values[id::kMonoBass] = c.mono_bass;
    p.values[id::kSidechainLowCut] = c.sidechain_low_cut;
    p.values[id::kPresenceFrequency] = c.presence_frequency;
    p.values[id::kBodyFrequency] = c.body_frequency;
    p.values[id::kBassFrequency] = c.bass_frequency;
    p.values[id::kLowCut] = c.low_cut;
    return p;
}

const std::array<Patch, kFactoryPresetCount>& factory_presets() {
    // A function-local static is initialised exactly once; concurrent first callers block
    // until it is done and then all read the same table.
    static const std::array<Patch, kFactoryPresetCount> table = [] {
        std::array<Patch, kFactoryPresetCount> t;
        for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
            t[i] = FACTORY_PRESETS[i].decode();
        }
        return t;
    }();
    return table;
}

}  // namespace dizirev::dsp
