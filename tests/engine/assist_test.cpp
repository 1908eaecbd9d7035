// Dov Uduzur: readiness and the live measurement, the gates that make a suggestion absent, the
// candidates' settings, "Match tone", the suggested presets, and the tonal network's direction on
// made mixes it never saw in training.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/params.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/assist_weights.hpp"
#include "tests/engine/assist_spectra.hpp"

namespace dizirev::engine {
namespace {

namespace id = dsp::param_id;
using test_support::MixDeviation;
using test_support::typical_spectrum;

constexpr std::uint32_t kRate = 48000;
// 48000 / 10 gives 4800 samples, so one push stands for 100 ms and the frame counts in the tests
// below are tenths of a second.
constexpr std::size_t kFrame = kRate / 10;

// Pushes `count` frames of 100 ms: a 1 kHz sine at -26 dBFS, or silence. The level keeps the
// K-weighting's ringing after a burst well under the quiet threshold, so the first silent frame
// already counts as quiet.
constexpr float kAmplitude = 0.05f;

// Silent frames get the same typical band powers as the sine frames. What makes a frame quiet in
// these tests is therefore its samples, not its bands.
void push_frames(AssistAnalysis& a, std::size_t count, bool signal, bool capture = false) {
    const StereoBands bands = typical_spectrum().bands;
    std::vector<ScopeSample> samples(kFrame);
    for (std::size_t f = 0; f < count; ++f) {
        // The sine restarts at phase zero in every frame. 1 kHz makes 100 whole cycles in 4800
        // samples, so consecutive frames join without a jump that would add a click to the peak or
        // the loudness.
        for (std::size_t i = 0; i < kFrame; ++i) {
            const float v =
                signal ? kAmplitude * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f *
                                               static_cast<float>(i) / static_cast<float>(kRate))
                       : 0.0f;
            // The second channel runs at 0.8 of the first, so the mean squares stand as 1 to 0.64.
            // The loudness test relies on that ratio to show that both channels are summed.
            samples[i] = {v, 0.8f * v, v, v};
        }
        a.push(samples, bands, capture);
    }
}

// Walks the count across both of its edges: 27 to 28 signal frames, where the suggestion appears,
// and 11 to 12 quiet frames in a row, where it goes away again.
TEST(AssistAnalysis, ReadinessCountsSignalFramesAndFallsToZeroAfterTwelveQuietOnes) {
    AssistAnalysis a(kRate);
    push_frames(a, 27, true);
    // Progress is the share of the 28 signal frames needed, and one frame short of that there is
    // still no suggestion.
    EXPECT_FLOAT_EQ(a.progress(), 27.0f / 28.0f);
    EXPECT_FALSE(a.suggest());
    EXPECT_FALSE(a.summarize());

    push_frames(a, 1, true);
    EXPECT_EQ(a.progress(), 1.0f);
    EXPECT_TRUE(a.suggest());

    push_frames(a, 12, true);  // 40 signal frames
    push_frames(a, 11, false);
    // Stops the test here if the filter's ringing made the first silent frame count as signal. The
    // next push would then be the eleventh quiet frame rather than the twelfth, and the checks
    // after it would fail for the wrong reason.
    ASSERT_EQ(a.quiet_frames(), 11u);
    EXPECT_EQ(a.progress(), 1.0f) << "eleven quiet frames in a row are still allowed";
    EXPECT_TRUE(a.suggest());
    push_frames(a, 1, false);
    EXPECT_EQ(a.progress(), 0.0f);
    EXPECT_FALSE(a.suggest());
    EXPECT_FALSE(a.summarize());
}

// The five silent frames come first, so the measurement has something to leave out, and the 30
// sine frames after them pass the 28 needed.
TEST(AssistAnalysis, SuggestsFromTheSignalFramesOnly) {
    AssistAnalysis a(kRate);
    push_frames(a, 5, false);
    push_frames(a, 30, true);
    const auto s = a.suggest();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate, kRate);
    // A -26 dBFS sine at 1 kHz on the left and 0.8 of it on the right: the K-weighting lifts
    // 1 kHz by about the 0.691 dB that the loudness formula takes off again, so the loudness is
    // the two channels' summed mean squares; the quiet frames are left out.
    const double ms = kAmplitude * kAmplitude / 2.0 * (1.0 + 0.64);
    // Worked out: 0.05² / 2 · 1.64 = 0.00205, which is about -26.88 dB. Averaging over all 35
    // frames would read 10·log10(35/30), about 0.67 dB, lower, far outside the tolerance of 0.05.
    EXPECT_NEAR(s->loudness, 10.0 * std::log10(ms), 0.05);
    // A 1 kHz cycle is 48 samples long and its twelfth step lands on the crest, so the highest
    // sample is kAmplitude itself, about -26.02 dB. The reported peak is expected 0.8 dB above
    // that, about -25.22.
    EXPECT_NEAR(s->peak, 20.0f * std::log10(kAmplitude) + 0.8f, 0.01f);
    EXPECT_LE(s->robust_peak, s->peak);
}

// Pushes 39 frames. The first signal frame has index 3 and the last has index 34, so the clip must
// hold 34 - 3 + 1 = 32 chunks: the outer silence is trimmed and the two quiet frames in the middle
// stay.
TEST(AssistAnalysis, SummarizeSharesTheCapturedFramesFromFirstToLastSignal) {
    AssistAnalysis a(kRate);
    push_frames(a, 3, false, true);
    push_frames(a, 20, true, true);
    push_frames(a, 2, false, true);
    push_frames(a, 10, true, true);
    push_frames(a, 4, false, true);
    const auto clip = a.summarize();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->chunk_frames, kFrame);
    ASSERT_EQ(clip->chunks.size(), 32u) << "the quiet frames between signal frames belong in";
    EXPECT_EQ(clip->frames, 32u * kFrame);
    // Compares addresses, not contents: the first chunk must be the very buffer that the analysis
    // holds for frame 3.
    EXPECT_EQ(clip->chunks.front().get(), a.frames()[3].samples.get()) << "shared, not copied";

    // 30 signal frames are enough for readiness, so the missing clip here comes from pushing with
    // capture off.
    AssistAnalysis uncaptured(kRate);
    push_frames(uncaptured, 30, true, false);
    EXPECT_FALSE(uncaptured.summarize());
}

TEST(SuggestFromMeasurements, GatesRefuseUnusableMeasurements) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        float loudness;
        float peak;
        float band_db;
        bool present;
    };
    // Each refused row departs from the usable one in a single value. The neighbouring rows fix
    // which side of a limit is accepted: -60 LUFS and 8000 Hz pass, while a band at exactly -75 dB
    // does not count as above it.
    const Case cases[] = {
        {"usable", 48000, -14.0f, -1.0f, -20.0f, true},
        {"loudness -61 LUFS", 48000, -61.0f, -1.0f, -20.0f, false},
        {"loudness -60 LUFS", 48000, -60.0f, -1.0f, -20.0f, true},
        {"peak +37 dB", 48000, -14.0f, 37.0f, -20.0f, false},
        {"peak NaN", 48000, -14.0f, NAN, -20.0f, false},
        {"rate 7999 Hz", 7999, -14.0f, -1.0f, -20.0f, false},
        {"rate 8000 Hz", 8000, -14.0f, -1.0f, -20.0f, true},
        {"no band above -75 dB", 48000, -14.0f, -1.0f, -75.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StereoSpectrum s = typical_spectrum();
        // All four levels get the same value, so in the last row no band is left that could open
        // the gate alone.
        s.levels.fill(c.band_db);
        const auto suggestion = suggest_from_measurements(c.rate, s, c.loudness, c.peak, -2.0f);
        EXPECT_EQ(suggestion.has_value(), c.present);
    }
    // Correlation travels inside the spectrum and not as an argument, so it needs a case outside
    // the table. The other values are those of the usable row.
    StereoSpectrum nan_correlation = typical_spectrum();
    nan_correlation.correlation = NAN;
    EXPECT_FALSE(suggest_from_measurements(48000, nan_correlation, -14.0f, -1.0f, -2.0f));
    // A robust peak of 3 dB is passed with a peak of -1 dB. The suggestion is still made, with the
    // robust peak lowered to the peak.
    const auto robust = suggest_from_measurements(48000, typical_spectrum(), -14.0f, -1.0f, 3.0f);
    ASSERT_TRUE(robust);
    EXPECT_EQ(robust->robust_peak, -1.0f) << "never above the peak";
}

// Follows one set of measurements through the Balanced formulas by hand, so a changed constant or
// a changed order of terms shows up as a wrong number.
TEST(AssistCandidatePatch, BalancedWithoutTonalMovesFollowsTheWorkedExample) {
    AssistSuggestion s;
    // With tonal at 0 the network's moves play no part, which is why the tone and width checks
    // further down can ask for exact neutral values.
    s.tonal = 0;
    s.rate = 48000;
    s.loudness = -14.0f;
    s.peak = -1.0f;
    s.robust_peak = -2.0f;
    // Every band has the same mid power with a tenth of it, -10 dB, on the side.
    for (MidSide& band : s.mid_side) {
        band = {1e-3f, 1e-4f};
    }
    const dsp::Patch p = assist_candidate_patch(s, 0, 0.0f);
    // h = 8/9, g = 0.75, level = -14 (the flat tone changes nothing).
    EXPECT_NEAR(p.plain(id::kThreshold), -18.0f, 1e-4f);
    // 38 · 8/9 is about 33.78, so h scales the mix down from its full 38.
    EXPECT_NEAR(p.plain(id::kCompressionMix), 38.0f * 8.0f / 9.0f, 1e-3f);
    // The terms add up as 1.5 + 0.3733 + 0.06 + 0.1875 = 2.1208. The line below checks the same
    // sum against its rounded value, independently of how the terms are split.
    EXPECT_NEAR(p.plain(id::kGain), 1.5f + 0.42f * 8.0f / 9.0f + 0.06f + 0.1875f, 1e-3f);
    EXPECT_NEAR(p.plain(id::kGain), 2.12f, 0.005f);
    EXPECT_FLOAT_EQ(p.plain(id::kRatio), 1.6f);
    EXPECT_FLOAT_EQ(p.plain(id::kAttack), 32.0f);
    EXPECT_FLOAT_EQ(p.plain(id::kRelease), 165.0f);
    EXPECT_FLOAT_EQ(p.plain(id::kInput), 0.0f);
    EXPECT_FLOAT_EQ(p.plain(id::kCeiling), -1.0f);
    EXPECT_TRUE(p.switch_on(id::kLimiterEnabled));
    for (const std::size_t tone : {id::kBass, id::kBody, id::kPresence, id::kAir}) {
        EXPECT_EQ(p.plain(tone), 0.0f);
    }
    EXPECT_EQ(p.plain(id::kWidth), 100.0f);
    EXPECT_TRUE(p.is_valid());
}

// Uses the measurements of the Balanced example again, so the differences in the patches come from
// the kind index: 1 is Warm and 2 is Punchy.
TEST(AssistCandidatePatch, WarmAndPunchyAddTheirOwnCharacter) {
    AssistSuggestion s;
    s.rate = 48000;
    s.loudness = -14.0f;
    s.peak = -1.0f;
    s.robust_peak = -2.0f;
    for (MidSide& band : s.mid_side) {
        band = {1e-3f, 1e-4f};
    }
    const dsp::Patch warm = assist_candidate_patch(s, 1, 0.0f);
    EXPECT_FLOAT_EQ(warm.plain(id::kBody), 0.9f);
    EXPECT_FLOAT_EQ(warm.plain(id::kAir), -1.5f);
    EXPECT_FLOAT_EQ(warm.plain(id::kBass), 0.65f);
    EXPECT_FLOAT_EQ(warm.plain(id::kDrive), 8.6f);  // (0 - 1)·-0.6 + 8
    EXPECT_FLOAT_EQ(warm.plain(id::kAsymmetry), 68.0f);
    EXPECT_FLOAT_EQ(warm.plain(id::kSaturationMix), 44.0f);

    // g = clamp(-2 + 14 - 10.5 + 1.25, 0, 5) = 2.75, gn = 0.55.
    const dsp::Patch punchy = assist_candidate_patch(s, 2, 0.0f);
    EXPECT_FLOAT_EQ(punchy.plain(id::kPresence), 1.15f);
    // gn is g divided by its upper limit, 2.75 / 5 = 0.55, and shortens both times: the limiter
    // release becomes 68 - 17.6 = 50.4 and the hold 3 - 1.1 = 1.9.
    EXPECT_NEAR(punchy.plain(id::kLimiterRelease), 68.0f - 32.0f * 0.55f, 1e-4f);
    EXPECT_NEAR(punchy.plain(id::kHold), 3.0f - 2.0f * 0.55f, 1e-4f);
    EXPECT_FLOAT_EQ(punchy.plain(id::kBassControl), 22.0f);

    // The third argument is the Input trim. NaN falls back to 0 so that it can't reach the patch,
    // and 30 dB is held at 24.
    const dsp::Patch trimmed = assist_candidate_patch(s, 0, NAN);
    EXPECT_EQ(trimmed.plain(id::kInput), 0.0f);
    EXPECT_EQ(assist_candidate_patch(s, 0, 30.0f).plain(id::kInput), 24.0f);
}

// The expected gains follow from the level differences, reference minus mine: their mean is taken
// off, the rest is scaled by 0.63 and the result is limited to 4 dB either way. For more bass the
// differences are 6, 0, 0, 0 with mean 1.5, so Bass gets 4.5 · 0.63 = 2.835 and the others -1.5 ·
// 0.63 = -0.945.
TEST(MatchReferenceBands, MatchesBalanceNotLevel) {
    struct Case {
        const char* name;
        std::array<float, 4> mine;
        std::array<float, 4> reference;
        std::array<float, 4> gains;
    };
    const Case cases[] = {
        {"reference 3 dB louder everywhere",
         {-20, -22, -25, -30},
         {-17, -19, -22, -27},
         {0, 0, 0, 0}},
        {"more bass in the reference",
         {-20, -20, -20, -20},
         {-14, -20, -20, -20},
         {2.835f, -0.945f, -0.945f, -0.945f}},
        {"a band below -75 dB counts as no difference",
         {-20, -20, -20, -80},
         {-20, -20, -20, -10},
         {0, 0, 0, 0}},
        {"large differences stop at 4 dB",
         {-20, -20, -20, -20},
         {10, -50, -20, -20},
         {4, -4, 0, 0}},
    };
    // In the last row the differences 30 and -30 cancel in the mean, so each gives ±18.9 after
    // scaling and ends at the limit, while the two equal bands stay at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StereoSpectrum mine;
        StereoSpectrum reference;
        mine.levels = c.mine;
        reference.levels = c.reference;
        const auto patch = match_reference_bands(mine, reference, dsp::Patch{});
        ASSERT_TRUE(patch);
        const std::array<std::size_t, 4> ids = {id::kBass, id::kBody, id::kPresence, id::kAir};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(patch->plain(ids[k]), c.gains[k], 1e-4f) << "band " << k;
        }
    }
    // A default spectrum as my side gives no patch at all, rather than a patch without gains, even
    // though the reference is usable.
    StereoSpectrum silent;
    EXPECT_FALSE(match_reference_bands(silent, typical_spectrum(), dsp::Patch{}));
}

TEST(SuggestedPresets, FollowTheBandBalance) {
    struct Case {
        std::array<float, 4> levels;
        float correlation;
        std::array<std::uint8_t, 3> presets;
    };
    // The rows show which input reaches which place. Lowering the correlation from 0.5 to 0 on
    // flat levels changes the first preset alone, from 43 to 24, and so does dropping all the
    // levels to -80. Strongly tilted levels change all three.
    const Case cases[] = {
        {{-20, -20, -20, -20}, 0.5f, {43, 6, 19}}, {{-80, -80, -80, -80}, 0.5f, {0, 6, 19}},
        {{-20, -20, -20, -20}, 0.0f, {24, 6, 19}}, {{-5, -20, -30, -40}, 0.5f, {67, 13, 30}},
        {{-20, -20, -22, -40}, 0.5f, {25, 6, 19}}, {{-20, -20, -40, -45}, 0.5f, {67, 60, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        StereoSpectrum s;
        s.levels = c.levels;
        s.correlation = c.correlation;
        // Compares whole arrays, so the order of the three presets matters as well as their
        // numbers.
        EXPECT_EQ(suggested_presets(s), c.presets);
    }
}

// With mono set, both channels and the cross term equal the mid power, so the side power comes out
// as exactly 0. Its logarithm would be minus infinity, and the profile must give a finite floor of
// -48 instead.
TEST(TonalProfile, MonoMixHasNoSideAndNoWidthMove) {
    const StereoSpectrum mono = typical_spectrum({.mono = true});
    const auto p = tonal_profile(mid_side_bands(mono));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->side_low, -48.0f);
    EXPECT_EQ(p->side_mid, -48.0f);
    EXPECT_EQ(p->side_high, -48.0f);
    EXPECT_EQ(p->side_all, -48.0f);
    const AssistTonalMoves moves = assist_tonal_moves(mono);
    // Index 4 is the width move. It has to be exactly 0, since a mix with no side has nothing to
    // widen.
    EXPECT_EQ(moves.moves[4], 0.0f);
}

// Each variant starts from a copy of accepted pairs and changes one value in one band, so its
// outcome can be traced to that value.
TEST(TonalProfile, RefusesNegativeAndNonFinitePowersAndNearSilence) {
    MidSideBands pairs = mid_side_bands(typical_spectrum());
    EXPECT_TRUE(tonal_profile(pairs));
    MidSideBands negative = pairs;
    // The value is tiny on purpose: the sign alone is enough for refusal, whatever the size.
    negative[7].side = -1e-9f;
    EXPECT_FALSE(tonal_profile(negative));
    MidSideBands nan = pairs;
    nan[3].mid = NAN;
    EXPECT_FALSE(tonal_profile(nan));
    MidSideBands minus_zero = pairs;
    // Negative zero compares equal to zero, so it passes a test for values below zero. A test of
    // the sign bit would wrongly refuse it.
    minus_zero[3].side = -0.0f;
    EXPECT_TRUE(tonal_profile(minus_zero));
    MidSideBands silence{};
    EXPECT_FALSE(tonal_profile(silence));
}

// Bands 20 and 21 fall in groups 6 and 7, as there are three bands to a group. The profile exists,
// but so few groups are active that no tonal advice is given, while the suggestion itself must
// survive.
TEST(AssistTonalMoves, ASineToneHasTooFewActiveGroups) {
    StereoSpectrum sine;
    sine.bands[20] = {1e-2f, 1e-2f, 1e-2f};
    sine.bands[21] = {1e-3f, 1e-3f, 1e-3f};
    sine.levels = {-80.0f, -10.0f, -80.0f, -80.0f};
    sine.correlation = 1.0f;
    const auto p = tonal_profile(mid_side_bands(sine));
    ASSERT_TRUE(p);
    EXPECT_LT(p->active, 9u);
    const auto s = suggest_from_measurements(48000, sine, -14.0f, -1.0f, -2.0f);
    // The second level, -10 dB, is above the -75 dB gate, so the measurements stay usable and
    // tonal alone drops to 0.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tonal, 0);
    EXPECT_EQ(s->moves, AssistMoves{});
    // The candidates then differ only by their kind settings: no tone or width of their own.
    const dsp::Patch balanced = assist_candidate_patch(*s, 0, 0.0f);
    EXPECT_EQ(balanced.plain(id::kBass), 0.0f);
    EXPECT_EQ(balanced.plain(id::kWidth), 100.0f);
}

TEST(AssistModel, RulesAroundTheNetworkWithAnInjectedTable) {
    // Every output's bias alone: y = 4·bias/4096 whatever the inputs.
    AssistWeights w{};
    // Index 24 of an output row is its bias, and 4096 is 1.0 in Q12. With all other weights at
    // zero the network's answer is known, so the checks below exercise the rules around it.
    for (auto& row : w.output) {
        row[24] = 4096;  // y = 4: a decided boost
    }
    const StereoSpectrum typical = typical_spectrum();
    const auto model = assist_model(*tonal_profile(mid_side_bands(typical)), w);
    ASSERT_TRUE(model);
    EXPECT_GT(model->confidence, 0.9f) << "the typical profile is trusted";
    EXPECT_FLOAT_EQ(model->y[0], 4.0f);

    const AssistTonalMoves moves = assist_tonal_moves(typical, w);
    ASSERT_EQ(moves.tonal, 1);
    // The limit applies to the root of the summed squares of the four tone moves, not to each
    // move. Four equal moves could reach 1.25 dB each, since √(4 · 1.25²) = 2.5.
    float length = 0.0f;
    for (std::size_t m = 0; m < 4; ++m) {
        EXPECT_GT(moves.moves[m], 0.0f);
        length += moves.moves[m] * moves.moves[m];
    }
    EXPECT_LE(std::sqrt(length), 2.5f + 1e-5f) << "the tone moves together stay within 2.5 dB";
    EXPECT_GT(moves.moves[4], 0.0f);

    StereoSpectrum uncorrelated = typical;
    uncorrelated.correlation = 0.1f;
    EXPECT_EQ(assist_tonal_moves(uncorrelated, w).moves[4], 0.0f)
        << "no widening of nearly uncorrelated material";

    // A profile far from music (20 dB more in one group) is not trusted at all.
    StereoSpectrum odd = typical;
    // Bands 21 to 23 are group 7. A factor of 100 in power is 20 dB, and scaling left, right and
    // cross together keeps the side-to-mid ratio, so the group's level is what makes the profile
    // unusual.
    for (std::size_t i = 21; i < 24; ++i) {
        odd.bands[i].left *= 100.0f;
        odd.bands[i].right *= 100.0f;
        odd.bands[i].cross *= 100.0f;
    }
    EXPECT_FALSE(assist_model(*tonal_profile(mid_side_bands(odd)), w));
    EXPECT_EQ(assist_tonal_moves(odd, w).tonal, 0);
}

TEST(AssistWeightsTable, StaysWithinTheQ12RangesAndKeepsTheGivenFirstRow) {
    // Pins one complete row, so reordered or transposed weights are caught even when every value
    // stays in range.
    const std::array<std::int16_t, 19> first = {-830, -11,  713,   321,   -580, -34,  -628,
                                                -464, -164, 158,   -555,  465,  -226, -451,
                                                4441, 4158, -6496, -1199, -6179};
    EXPECT_EQ(kAssistHiddenWeights[0], first);
    // Divided by 4096, the hidden weights span about -2.08 to 2.28, and the output weights further
    // down about -0.72 to 0.80.
    for (const auto& row : kAssistHiddenWeights) {
        for (const std::int16_t v : row) {
            EXPECT_GE(v, -8504);
            EXPECT_LE(v, 9344);
        }
    }
    for (const auto& row : kAssistOutputWeights) {
        for (const std::int16_t v : row) {
            EXPECT_GE(v, -2957);
            EXPECT_LE(v, 3296);
        }
    }
}

// The trained table on mixes made here, not by the training script: a deviation from the
// typical profile is answered by the move that undoes it.
TEST(AssistTonalMoves, TheNetworkUndoesDeviationsFromTheTypicalProfile) {
    // The undisturbed mix is checked first because it sets the scale: its moves stay under 0.5 in
    // size, so a tone move beyond 0.5 below is an answer to the deviation.
    const AssistTonalMoves typical = assist_tonal_moves(typical_spectrum());
    ASSERT_EQ(typical.tonal, 1);
    for (std::size_t m = 0; m < 5; ++m) {
        EXPECT_LT(std::fabs(typical.moves[m]), 0.5f) << "a typical mix needs little, move " << m;
    }

    const AssistTonalMoves boomy = assist_tonal_moves(typical_spectrum({.bass_db = 6.0f}));
    ASSERT_EQ(boomy.tonal, 1);
    EXPECT_LT(boomy.moves[0], -0.5f) << "boosted bass gets a negative Bass move";

    const AssistTonalMoves dull = assist_tonal_moves(typical_spectrum({.air_db = -6.0f}));
    ASSERT_EQ(dull.tonal, 1);
    EXPECT_GT(dull.moves[3], 0.5f) << "a dull mix gets a positive Air move";

    const AssistTonalMoves harsh = assist_tonal_moves(typical_spectrum({.presence_db = 5.0f}));
    EXPECT_LT(harsh.moves[2], -0.5f);

    // Takes 10 dB off the side power but leaves the correlation field at 0.6. A low correlation
    // would suppress widening and hide the network's answer.
    const StereoSpectrum narrow_spectrum = typical_spectrum({.width_db = -10.0f});
    const AssistTonalMoves narrow = assist_tonal_moves(narrow_spectrum);
    ASSERT_EQ(narrow.tonal, 1);
    EXPECT_GT(narrow.moves[4], 0.2f) << "a narrow mix gets a positive width move";
    EXPECT_LE(narrow.moves[4], 1.7f);

    // The opposite deviation must turn the sign of the width move, so the network narrows as well
    // as widens.
    const AssistTonalMoves wide = assist_tonal_moves(typical_spectrum({.width_db = 8.0f}));
    EXPECT_LT(wide.moves[4], -0.2f);
}

}  // namespace
}  // namespace dizirev::engine
