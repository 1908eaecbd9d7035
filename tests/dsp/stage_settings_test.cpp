/*
 * Checks how a flat array of parameter values becomes the settings of each processing stage, and
 * how a patch turns into the curves computed from it. The settings tests index the array by
 * parameter id, filling it by hand or from the default patch, and compare the resulting fields.
 * The curve test edits patches directly, through plain values or raw switch bytes, and looks at
 * what a switched-off stage or the bypass does to the result.
 */
#include "dsp/mixbus/stage_settings.hpp"

#include <gtest/gtest.h>

namespace dizirev::dsp {
using namespace param_id;
namespace {

// Each stage reads its own parameters: give every parameter a distinct value and check that each
// settings field picked the right one.
TEST(StageSettings, EachFieldReadsItsParameter) {
    std::array<float, kParamCount> v{};
    for (std::size_t id = 0; id < kParamCount; ++id)
        v[id] = 1000.0f + static_cast<float>(id);
    // The values are whole numbers that a float holds exactly, so plain equality works, and it
    // also shows that these fields are passed on without scaling or clamping. The amount is the
    // one value shared by all five stages.
    const ToneSettings t = tone_settings(v);
    EXPECT_EQ(t.enabled, v[kToneEnabled]);
    EXPECT_EQ(t.amount, v[kAmount]);
    EXPECT_EQ(t.low_cut, v[kLowCut]);
    EXPECT_EQ(t.bass_frequency, v[kBassFrequency]);
    EXPECT_EQ(t.bass, v[kBass]);
    EXPECT_EQ(t.body_frequency, v[kBodyFrequency]);
    EXPECT_EQ(t.body, v[kBody]);
    EXPECT_EQ(t.presence_frequency, v[kPresenceFrequency]);
    EXPECT_EQ(t.presence, v[kPresence]);
    EXPECT_EQ(t.air, v[kAir]);
    const ContourSettings c = contour_settings(v);
    EXPECT_EQ(c.enabled, v[kContourEnabled]);
    EXPECT_EQ(c.amount, v[kAmount]);
    EXPECT_EQ(c.bass_control, v[kBassControl]);
    EXPECT_EQ(c.low_mid_control, v[kLowMidControl]);
    EXPECT_EQ(c.harshness_control, v[kHarshnessControl]);
    const DynamicsSettings d = dynamics_settings(v);
    EXPECT_EQ(d.enabled, v[kDynamicsEnabled]);
    EXPECT_EQ(d.amount, v[kAmount]);
    EXPECT_EQ(d.threshold, v[kThreshold]);
    EXPECT_EQ(d.ratio, v[kRatio]);
    EXPECT_EQ(d.attack, v[kAttack]);
    EXPECT_EQ(d.release, v[kRelease]);
    EXPECT_EQ(d.sidechain_low_cut, v[kSidechainLowCut]);
    EXPECT_EQ(d.compression_mix, v[kCompressionMix]);
    EXPECT_EQ(d.transients, v[kTransients]);
    const ColourSettings k = colour_settings(v);
    EXPECT_EQ(k.enabled, v[kColourEnabled]);
    EXPECT_EQ(k.amount, v[kAmount]);
    EXPECT_EQ(k.drive, v[kDrive]);
    EXPECT_EQ(k.asymmetry, v[kAsymmetry]);
    EXPECT_EQ(k.saturation_mix, v[kSaturationMix]);
    const StereoSettings st = stereo_settings(v);
    EXPECT_EQ(st.enabled, v[kStereoEnabled]);
    EXPECT_EQ(st.amount, v[kAmount]);
    EXPECT_EQ(st.width, v[kWidth]);
    EXPECT_EQ(st.mono_bass, v[kMonoBass]);
    EXPECT_EQ(st.balance, v[kBalance]);
    EXPECT_EQ(st.side_air, v[kSideAir]);
}

TEST(StageSettings, LimiterSettingsFromValues) {
    auto v = patch_values(Patch::defaults());
    v[kAmount] = 150.0f;
    v[kGain] = 6.0f;
    v[kCeiling] = -3.0f;
    v[kLimiterRelease] = 200.0f;
    v[kHold] = 10.0f;
    v[kStereoLink] = 40.0f;
    const LimiterSettings s = limiter_settings(v);
    // The limiter's values are derived: a gain of 6 at an amount of 150 percent becomes 9 dB, the
    // ceiling of -3 lands 0.25 dB lower, and a link of 40 percent becomes 0.4 for both peak and
    // release. Release and hold pass through unchanged.
    EXPECT_FLOAT_EQ(s.gain_db, 9.0f);
    EXPECT_FLOAT_EQ(s.ceiling_db, -3.25f);
    EXPECT_EQ(s.release_ms, 200.0f);
    EXPECT_EQ(s.hold_ms, 10.0f);
    EXPECT_EQ(s.release_stretch, 0.35f);
    EXPECT_FLOAT_EQ(s.peak_link, 0.4f);
    EXPECT_FLOAT_EQ(s.release_link, 0.4f);
    EXPECT_EQ(s.transition_shape, 0.65f);
}

TEST(StageSettings, DefaultPatchGivesDefaultSettings) {
    const auto v = patch_values(Patch::defaults());
    const ToneSettings t = tone_settings(v);
    EXPECT_EQ(t.enabled, 1.0f);
    // Defaults exist twice, in the patch and in the settings structs' own initial values; these
    // checks tie the two together.
    EXPECT_EQ(t.bass_frequency, ToneSettings{}.bass_frequency);
    EXPECT_EQ(dynamics_settings(v).threshold, DynamicsSettings{}.threshold);
    EXPECT_EQ(colour_settings(v).drive, ColourSettings{}.drive);
    EXPECT_EQ(v[kBypass], 0.0f);
}

TEST(PatchCurves, SwitchesAndBypass) {
    Patch p = Patch::defaults();
    // With the mix at 100 the curve shows the full 4 dB of reduction at -10 dB.
    p.set_plain(kCompressionMix, 100.0f);
    EXPECT_NEAR(compressor_curve_db(p, -10.0f), -14.0f, 1e-4f);
    // Written as a raw byte, so a value other than 0 or 1 can be stored. It counts as off, and the
    // level comes back unchanged.
    p.switch_byte(kDynamicsEnabled) = 2;  // not a valid "on"
    EXPECT_EQ(compressor_curve_db(p, -10.0f), -10.0f);
    // The stage is switched on again so that the next check can only pass through the bypass.
    p.switch_byte(kDynamicsEnabled) = 1;
    p.set_plain(kBypass, 1.0f);
    EXPECT_EQ(compressor_curve_db(p, -10.0f), -10.0f);

    Patch q = Patch::defaults();
    for (std::size_t id : {kBassControl, kLowMidControl, kHarshnessControl})
        q.set_plain(id, 100.0f);
    EXPECT_NEAR(contour_band_gains(q)[1], 9.12f, 0.005f);
    q.set_plain(kBypass, 1.0f);
    EXPECT_EQ(contour_band_gains(q)[1], 0.0f);

    Patch r = Patch::defaults();
    r.set_plain(kAir, 8.0f);
    float f = 23000.0f;
    // The last argument is a pointer and a count, here one frequency. 23000 Hz lies just under
    // half the sample rate, and most of the 8 dB must already be reached there.
    EXPECT_GT(tone_response_db(r, 48000, {&f, 1}), 7.5f);

    Patch s = Patch::defaults();
    s.set_plain(kSaturationMix, 100.0f);
    s.set_plain(kDrive, 24.0f);
    // The same entry is read with and without bypass: above -65 with the drive at work, at or
    // below -110 once bypassed.
    EXPECT_GT(colour_harmonics(s, 48000, -30.0f)[130], -65.0f);
    s.set_plain(kBypass, 1.0f);
    EXPECT_LE(colour_harmonics(s, 48000, -30.0f)[130], -110.0f);
}

}  // namespace
}  // namespace dizirev::dsp
