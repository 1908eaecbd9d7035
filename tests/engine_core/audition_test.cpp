/*
 * Drives an edit session, Audition, through requests and checks what is heard, what is stored and
 * what the history holds afterwards. A session works on a Program of two scenes, a morph position
 * between them and a selected end. The tests send a request through apply_ok, or call a method of
 * the session directly, and compare the resulting view with factory presets or with a patch worked
 * out by hand. Undo and redo share one capped history, and a gesture groups a run of edits into a
 * single step of it.
 */
#include "engine/core/audition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "dsp/presets.hpp"

namespace {

using dizirev::dsp::factory_presets;
using dizirev::dsp::Patch;
using dizirev::engine::Audition;
using dizirev::engine::AuditionError;
using dizirev::engine::AuditionErrorKind;
using dizirev::engine::AuditionRequest;
using dizirev::engine::AuditionView;
using dizirev::engine::kUndoLimit;
using dizirev::engine::matching_factory_preset;
using dizirev::engine::Program;
using dizirev::engine::Scene;
using dizirev::engine::scenes_equal;
using R = AuditionRequest;

// NaN compares unequal even to itself, so a range check or an equality test written the wrong way
// round can let it through. That is why it turns up in the validity, refusal and comparison tests
// below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The floats are compared exactly, and a program holding a NaN value is not equal even to itself,
// because scenes_equal behaves that way. The result therefore means "unchanged", not "close
// enough".
bool same_program(const Program& a, const Program& b) {
    return a.morph == b.morph && a.selected == b.selected && scenes_equal(a.scenes, b.scenes);
}

// For requests that must be accepted. A refusal is reported with the request's kind number but
// does not stop the test: value_or falls back to the session's current view, so the later checks
// still have something to read.
AuditionView apply_ok(Audition& a, const AuditionRequest& r) {
    auto v = a.apply(r);
    EXPECT_TRUE(v.has_value()) << "request kind " << r.kind();
    return v.value_or(a.view());
}

// An audition on a given program with no history.
Audition on(const Program& p) {
    // replace_program empties both histories, so undo counts in the tests that use this helper
    // start from zero.
    Audition a;
    EXPECT_TRUE(a.replace_program(p).has_value());
    return a;
}

// A program whose scene A is the patch defaults (compression and saturation silent).
Program plain_program() {
    Program p = Program::starter();
    // Only scene A is replaced. The morph stays at 0, so the params of a view are those of this
    // scene until something moves the morph.
    p.scenes[0] = Scene{Patch::defaults(), std::nullopt};
    return p;
}

TEST(AuditionPrograms, StarterAndDefaultHoldTheirScenes) {
    const Program s = Program::starter();
    EXPECT_EQ(s.scenes[0].patch, factory_presets()[0]);
    EXPECT_EQ(s.scenes[0].preset, 0);
    EXPECT_EQ(s.scenes[1].patch, factory_presets()[19]);
    EXPECT_EQ(s.scenes[1].preset, 19);
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.morph, 0.0f);
    EXPECT_TRUE(s.is_valid());

    // Scene A of the default program is not Patch::defaults() itself: it has switch 5 off, which
    // is why the expected patch is adjusted before the comparison.
    const Program d = Program::defaults();
    Patch a = Patch::defaults();
    a.switches[5] = 0;  // Limiter enabled off
    EXPECT_EQ(d.scenes[0].patch, a);
    EXPECT_FALSE(d.scenes[0].preset.has_value());
    EXPECT_EQ(d.scenes[1].patch, factory_presets()[0]);
    EXPECT_EQ(d.scenes[1].preset, 0);
    EXPECT_EQ(d.selected, 0);
    EXPECT_EQ(d.morph, 0.0f);
}

TEST(AuditionPrograms, ValidityLooksAtPatchesPresetsAndMorph) {
    // Each row spoils one thing in a fresh starter program, so a wrong verdict points to a single
    // rule.
    struct Case {
        const char* what;
        void (*spoil)(Program&);
        bool valid;
    };
    // The rows sit on both sides of the limits: a morph of exactly 1 passes and 1.0001 fails,
    // preset 71 is the last index and 72 the first one outside. A switch byte must be 0 or 1.
    const Case cases[] = {
        {"starter", [](Program&) {}, true},
        {"morph 1", [](Program& p) { p.morph = 1.0f; }, true},
        {"selected is not examined", [](Program& p) { p.selected = 7; }, true},
        {"morph NaN", [](Program& p) { p.morph = kNaN; }, false},
        {"morph above 1", [](Program& p) { p.morph = 1.0001f; }, false},
        {"morph negative", [](Program& p) { p.morph = -0.1f; }, false},
        {"preset 72", [](Program& p) { p.scenes[1].preset = 72; }, false},
        {"preset 71", [](Program& p) { p.scenes[1].preset = 71; }, true},
        {"switch byte 2", [](Program& p) { p.scenes[1].patch.switches[0] = 2; }, false},
        {"NaN value", [](Program& p) { p.scenes[0].patch.values[9] = kNaN; }, false},
    };
    for (const auto& c : cases) {
        Program p = Program::starter();
        c.spoil(p);
        EXPECT_EQ(p.is_valid(), c.valid) << c.what;
    }
}

TEST(AuditionView, AFreshAuditionPlaysPresetZeroWithNoHistory) {
    const Audition a;
    const AuditionView v = a.view();
    EXPECT_EQ(v.params, factory_presets()[0]);
    EXPECT_TRUE(same_program(v.program, Program::starter()));
    EXPECT_FALSE(v.can_undo);
    EXPECT_FALSE(v.can_redo);
    EXPECT_FALSE(a.gesture().has_value());
}

TEST(AuditionSetValue, ShapingASilentSwitchedOffCompressorMakesItAudibleInOneStep) {
    Program p = plain_program();
    // Ids 32 to 38 address the switches, at index id minus 32, so id 34 is switches[2], which is
    // checked below. Lower ids index values directly.
    p.scenes[0].patch.set_plain(34, 0.0f);  // dynamics off, compression mix 0
    Audition a = on(p);
    // One request makes three changes here: value 13 becomes -20, switch 2 goes from 0 to 1, and
    // the mix in value 18 rises from 0 to 75 so that the edit can be heard. They have to share one
    // undo entry, or a single Undo would leave the scene half restored.
    const AuditionView v = apply_ok(a, R::SetValue{13, -20.0f});
    const Patch& s = v.program.scenes[0].patch;
    EXPECT_EQ(s.values[13], -20.0f);
    EXPECT_EQ(s.switches[2], 1);
    EXPECT_EQ(s.values[18], 75.0f);
    EXPECT_EQ(a.undo().size(), 1u);

    const AuditionView u = apply_ok(a, R::Undo{});
    EXPECT_TRUE(same_program(u.program, p));
    EXPECT_TRUE(u.can_redo);
    EXPECT_FALSE(u.can_undo);
}

TEST(AuditionSetValue, ConveniencesFollowTheEffectiveValuesBeforeTheEdit) {
    struct Case {
        std::uint32_t id;
        float value;
        float comp_mix_before;
        float sat_mix_before;
        float comp_mix_after;
        float sat_mix_after;
    };
    // A shaping control lifts its own mix only when that mix is 0: id 14 takes value 18 from 0 to
    // 75, while id 13 leaves a mix of 20 alone. The saturation pair works the same way, from 0 to
    // 50. Both mixes are checked in each row, so a control that lifted the wrong one would show.
    const Case cases[] = {
        {14, 4.0f, 0, 0, 75, 0},   {15, 3.0f, 0, 0, 75, 0},    {16, 300.0f, 0, 0, 75, 0},
        {17, 120.0f, 0, 0, 75, 0}, {13, -30.0f, 20, 0, 20, 0},  // already audible
        {18, 10.0f, 0, 0, 10, 0},                               // the mix itself
        {19, 30.0f, 0, 0, 0, 0},  // Transients is not one of the shaping controls
        {20, 12.0f, 0, 0, 0, 50},  {21, 60.0f, 0, 0, 0, 50},   {21, 60.0f, 0, 5, 0, 5},
        {22, 30.0f, 0, 0, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id);
        Program p = plain_program();
        p.scenes[0].patch.values[18] = c.comp_mix_before;
        p.scenes[0].patch.values[22] = c.sat_mix_before;
        Audition a = on(p);
        const AuditionView v = apply_ok(a, R::SetValue{c.id, c.value});
        EXPECT_EQ(v.params.values[c.id], c.value);
        EXPECT_EQ(v.params.values[18], c.comp_mix_after);
        EXPECT_EQ(v.params.values[22], c.sat_mix_after);
        EXPECT_EQ(a.undo().size(), 1u);
    }
}

TEST(AuditionSetValue, TouchingAControlOfASwitchedOffStageTurnsItOn) {
    struct Case {
        std::uint32_t id;
        std::size_t switch_index;
        bool turns_on;
    };
    // Id 23 appears twice on purpose: it must turn on switch 4 and leave switch 3 off. Ids 0 and 1
    // turn on nothing in their rows.
    const Case cases[] = {
        {4, 0, true},  {11, 1, true}, {19, 2, true}, {23, 3, false},  // Width: not Colour
        {23, 4, true}, {27, 5, true}, {0, 0, false}, {1, 0, false},
        {32, 0, true},  // the switch itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " switch " << c.switch_index);
        Program p = plain_program();
        p.scenes[0].patch.switches[c.switch_index] = 0;
        Audition a = on(p);
        // The ranges differ from control to control, so the control's own maximum gives an
        // accepted value for each row. Id 32 is a switch and is simply set to 1.
        const float value = c.id == 32 ? 1.0f : dizirev::dsp::param_descriptor(c.id).max;
        const AuditionView v = apply_ok(a, R::SetValue{c.id, value});
        EXPECT_EQ(v.params.switches[c.switch_index], c.turns_on ? 1 : 0);
    }
    // Turning a stage's own switch off leaves it off.
    Audition a = on(plain_program());
    // Id 35 is switches[3]. If the rule that wakes a touched stage also applied to the stage's own
    // switch, the stage could never be turned off.
    EXPECT_EQ(apply_ok(a, R::SetValue{35, 0.0f}).params.switches[3], 0);
}

TEST(AuditionSetValue, AValueEqualAfterClampingChangesNothing) {
    Program p = plain_program();
    p.scenes[0].patch.values[14] = 1.0f;
    Audition a = on(p);
    // 0.5 lies below the range of id 14 and is clamped to 1.0, the value already stored. The
    // comparison has to come after the clamping, otherwise dragging against the end of a control
    // would fill the history with empty steps.
    const AuditionView v = apply_ok(a, R::SetValue{14, 0.5f});
    EXPECT_TRUE(same_program(v.program, p));
    EXPECT_FALSE(v.can_undo);
    // Bypass 0.3 is off, as it already is.
    apply_ok(a, R::SetValue{38, 0.3f});
    EXPECT_FALSE(a.view().can_undo);
}

TEST(AuditionSetValue, InputAndBypassGoToBothScenesWithoutKeepingTheBlend) {
    Audition a;
    apply_ok(a, R::SetMorph{0.4f});
    // Input (id 1) and Bypass (id 38) are written to both scenes, so the edit has no need to
    // settle the blend first. The morph stays at 0.4 and both preset indices survive.
    const AuditionView v = apply_ok(a, R::SetValue{1, 6.0f});
    EXPECT_EQ(v.program.morph, 0.4f);
    EXPECT_EQ(v.program.scenes[0].patch.values[1], 6.0f);
    EXPECT_EQ(v.program.scenes[1].patch.values[1], 6.0f);
    EXPECT_EQ(v.program.scenes[0].preset, 0);
    EXPECT_EQ(v.program.scenes[1].preset, 19);
    const AuditionView w = apply_ok(a, R::SetValue{38, 1.0f});
    EXPECT_EQ(w.program.scenes[0].patch.switches[6], 1);
    EXPECT_EQ(w.program.scenes[1].patch.switches[6], 1);
    EXPECT_EQ(w.program.morph, 0.4f);
}

TEST(AuditionSetValue, AnyOtherValueFirstKeepsTheBlend) {
    Audition a;
    apply_ok(a, R::SetMorph{0.4f});
    // Has to be read before the edit, which writes the blend into a scene and moves the morph,
    // after which the blended patch can no longer be read from the view.
    const Patch heard = a.view().params;
    // Two things happen in order: the blend at 0.4 is stored in the selected scene A, which loses
    // its preset index and takes the morph to 0, and then value 4 is set on it. Setting the value
    // on the old scene A instead would make the sound jump from the blend to that scene.
    const AuditionView v = apply_ok(a, R::SetValue{4, 3.0f});
    EXPECT_EQ(v.program.morph, 0.0f);  // A is selected
    EXPECT_FALSE(v.program.scenes[0].preset.has_value());
    Patch expected = heard;
    expected.values[4] = 3.0f;
    EXPECT_EQ(v.program.scenes[0].patch, expected);
    EXPECT_EQ(v.program.scenes[1].patch, factory_presets()[19]);

    // With B selected the blend lands in B and the morph goes to 1.
    Audition b;
    apply_ok(b, R::Select{1});
    // The selection must come first, because Select moves the morph to 1. Setting 0.6 afterwards
    // leaves B selected, since only the two ends change the selection.
    apply_ok(b, R::SetMorph{0.6f});
    const AuditionView w = apply_ok(b, R::SetValue{4, 3.0f});
    EXPECT_EQ(w.program.morph, 1.0f);
    EXPECT_FALSE(w.program.scenes[1].preset.has_value());
    EXPECT_EQ(w.program.scenes[0].preset, 0);
}

TEST(AuditionSetValue, EditingKeepsThePresetIndex) {
    Audition a;
    const AuditionView v = apply_ok(a, R::SetValue{13, -30.0f});
    // The index stays as a record of where the scene came from; differs_from_preset tells whether
    // it still matches. Only storing a blend or putting in a foreign patch drops the index.
    EXPECT_EQ(v.program.scenes[0].preset, 0);
    EXPECT_TRUE(v.program.scenes[0].differs_from_preset());
}

TEST(AuditionMorph, SetMorphClampsAndSelectsAtTheEnds) {
    struct Case {
        float x;
        float morph;
        std::uint8_t selected;  // starting from B selected
    };
    const Case cases[] = {
        {0.25f, 0.25f, 1}, {1.7f, 1.0f, 1}, {-3.0f, 0.0f, 0}, {0.0f, 0.0f, 0}, {-0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Audition a;
        // Starting from B shows that 0.25 leaves the selection alone, and that 0 and anything
        // clamped to it, such as -3, moves it to A.
        apply_ok(a, R::Select{1});
        const AuditionView v = apply_ok(a, R::SetMorph{c.x});
        EXPECT_EQ(v.program.morph, c.morph);
        EXPECT_EQ(v.program.selected, c.selected);
    }
    Audition a;
    // The table starts with B selected, so it cannot show that the upper end selects B. This
    // session starts with A selected: 1.7 is clamped to 1 and the selection moves.
    EXPECT_EQ(apply_ok(a, R::SetMorph{1.7f}).program.selected, 1);
    const Patch mid = apply_ok(a, R::SetMorph{0.5f}).params;
    EXPECT_EQ(mid, Patch::morph(factory_presets()[0], factory_presets()[19], 0.5f));
}

TEST(AuditionSelect, JumpsTheMorphToTheSelectedScene) {
    Audition a;
    apply_ok(a, R::SetMorph{0.3f});
    EXPECT_EQ(apply_ok(a, R::Select{1}).program.morph, 1.0f);
    EXPECT_EQ(apply_ok(a, R::Select{0}).program.morph, 0.0f);
    EXPECT_EQ(a.view().params, factory_presets()[0]);
}

TEST(AuditionBlend, KeepBlendAndCopyToOther) {
    Audition a;
    // At an end nothing changes and nothing is recorded.
    apply_ok(a, R::KeepBlend{});
    EXPECT_FALSE(a.view().can_undo);

    apply_ok(a, R::SetMorph{0.5f});
    const Patch heard = a.view().params;
    const AuditionView v = apply_ok(a, R::KeepBlend{});
    EXPECT_EQ(v.program.scenes[0].patch, heard);
    EXPECT_FALSE(v.program.scenes[0].preset.has_value());
    EXPECT_EQ(v.program.morph, 0.0f);
    // Keeping the blend must not be audible: the patch moves from a mix of two scenes into one of
    // them, and the view plays the same params as before.
    EXPECT_EQ(v.params, heard);

    Audition c;
    apply_ok(c, R::Select{1});
    apply_ok(c, R::SetMorph{0.5f});
    const Patch heard_c = c.view().params;
    // With B selected the blend is first kept in B, then B is copied over A. Both scenes end up
    // with the heard patch and no preset index, and the morph rests at B's end.
    const AuditionView w = apply_ok(c, R::CopyToOther{});
    EXPECT_EQ(w.program.morph, 1.0f);
    EXPECT_EQ(w.program.selected, 1);
    EXPECT_EQ(w.program.scenes[0].patch, heard_c);
    EXPECT_EQ(w.program.scenes[1].patch, heard_c);
    EXPECT_FALSE(w.program.scenes[0].preset.has_value());

    // Without a blend the preset index is copied too.
    Audition d;
    const AuditionView x = apply_ok(d, R::CopyToOther{});
    EXPECT_EQ(x.program.scenes[1].preset, 0);
    EXPECT_EQ(x.program.scenes[1].patch, factory_presets()[0]);
}

TEST(AuditionPresets, LoadingAPresetKeepsInputAndBypassAndGoesToTheSelectedEnd) {
    Audition a;
    apply_ok(a, R::SetValue{1, 6.0f});
    apply_ok(a, R::SetValue{38, 1.0f});
    apply_ok(a, R::Select{1});
    apply_ok(a, R::SetMorph{0.3f});
    // Unlike a value edit, loading a preset does not keep the blend at 0.3: the selected scene is
    // overwritten and the morph goes to its end. Input and Bypass are carried over, so the
    // loudness trim and the bypass state do not jump with the preset.
    const AuditionView v = apply_ok(a, R::FactoryPreset{5});
    EXPECT_EQ(v.program.morph, 1.0f);
    EXPECT_EQ(v.program.scenes[1].preset, 5);
    Patch expected = factory_presets()[5];
    expected.values[1] = 6.0f;
    expected.switches[6] = 1;
    EXPECT_EQ(v.program.scenes[1].patch, expected);
    // Bypass is not part of the comparison, but the kept Input trim is.
    EXPECT_TRUE(v.program.scenes[1].differs_from_preset());
}

TEST(AuditionPresets, ResetStageAndReset) {
    Audition a;
    apply_ok(a, R::SetMorph{0.5f});
    const Patch heard = a.view().params;
    // Stage 2 is Dynamics. The blend is kept first and the stage's defaults are then copied over
    // it, so the other stages go on as they were heard.
    const AuditionView v = apply_ok(a, R::ResetStage{2});
    Patch expected = heard;
    expected.copy_stage(Patch::defaults(), dizirev::dsp::ParamStage::Dynamics);
    EXPECT_EQ(v.program.scenes[0].patch, expected);
    EXPECT_EQ(v.program.morph, 0.0f);

    Audition g;
    apply_ok(g, R::SetValue{38, 1.0f});
    apply_ok(g, R::SetValue{0, 120.0f});
    const AuditionView w = apply_ok(g, R::ResetStage{6});
    EXPECT_EQ(w.params.switches[6], 0);
    EXPECT_EQ(w.params.values[0], 120.0f);  // Amount is never reset

    // Reset puts back the whole default program, both scenes included. It is an ordinary undo
    // step, unlike replace_program, which drops the history.
    const AuditionView r = apply_ok(g, R::Reset{});
    EXPECT_TRUE(same_program(r.program, Program::defaults()));
    EXPECT_TRUE(r.can_undo);
}

TEST(AuditionHistory, UndoIsCappedAndANewEditClearsRedo) {
    Audition a;
    // An undo entry holds the program as it was before an edit. The edits write 21 to 150, so the
    // 130 entries hold the preset's own value and then 21 to 149, with the current 150 in none of
    // them.
    for (int i = 0; i < 130; ++i) {
        apply_ok(a, R::SetValue{16, 21.0f + static_cast<float>(i)});
    }
    // An assertion that stops the test, because front() and back() below must not be called on an
    // empty history.
    ASSERT_EQ(a.undo().size(), kUndoLimit);
    // The two oldest steps (preset 0's release and 21 ms) were dropped.
    EXPECT_EQ(a.undo().front().scenes[0].patch.values[16], 22.0f);
    EXPECT_EQ(a.undo().back().scenes[0].patch.values[16], 149.0f);

    // Going from 150 back to 148 moves two entries across: 126 to undo and 2 to redo, still 128 in
    // all. The Redo that follows gives 127 and 1.
    apply_ok(a, R::Undo{});
    apply_ok(a, R::Undo{});
    EXPECT_EQ(a.undo().size(), 126u);
    EXPECT_EQ(a.redo().size(), 2u);
    EXPECT_EQ(a.view().params.values[16], 148.0f);
    const AuditionView r = apply_ok(a, R::Redo{});
    EXPECT_EQ(r.params.values[16], 149.0f);
    EXPECT_EQ(a.undo().size() + a.redo().size(), kUndoLimit);

    // The 127 undo entries left after the Redo gain one and the redo entry is dropped, so the
    // total is again exactly the limit.
    const AuditionView v = apply_ok(a, R::SetValue{16, 500.0f});
    EXPECT_FALSE(v.can_redo);
    EXPECT_EQ(a.undo().size(), kUndoLimit);
}

TEST(AuditionHistory, TheTwoHistoriesTogetherNeverExceedTheCap) {
    Audition a;
    for (int i = 0; i < 140; ++i) {
        // The remainder keeps the values between -1 and -40 while making each differ from the one
        // before it. An edit that changed nothing would not be recorded, and the history might not
        // fill up.
        apply_ok(a, R::SetValue{13, -1.0f - static_cast<float>(i % 40)});
    }
    // More rounds than there can be entries, so the last ones also run on an empty history and
    // must be accepted without effect. The loop below does the same with Redo.
    for (int i = 0; i < 200; ++i) {
        apply_ok(a, R::Undo{});
        EXPECT_LE(a.undo().size() + a.redo().size(), kUndoLimit);
    }
    EXPECT_FALSE(a.view().can_undo);
    for (int i = 0; i < 200; ++i) {
        apply_ok(a, R::Redo{});
        EXPECT_LE(a.undo().size() + a.redo().size(), kUndoLimit);
    }
    EXPECT_EQ(a.undo().size(), kUndoLimit);
    EXPECT_FALSE(a.view().can_redo);
}

TEST(AuditionHistory, UndoAndRedoOnEmptyHistoriesDoNothing) {
    Audition a;
    const AuditionView u = apply_ok(a, R::Undo{});
    const AuditionView r = apply_ok(a, R::Redo{});
    EXPECT_TRUE(same_program(u.program, Program::starter()));
    EXPECT_TRUE(same_program(r.program, Program::starter()));
    EXPECT_FALSE(r.can_undo || r.can_redo);
}

TEST(AuditionGesture, ADragIsOneUndoStep) {
    Audition a;
    apply_ok(a, R::BeginGesture{});
    for (int i = 0; i < 10; ++i) {
        apply_ok(a, R::SetValue{13, -20.0f - static_cast<float>(i)});
    }
    // Moving the morph is a drag step like setting a value, so it joins the open gesture. The
    // history stays empty until the gesture ends; then the program from before the drag goes in as
    // one entry, and a single Undo undoes the value and the morph together.
    apply_ok(a, R::SetMorph{0.3f});
    EXPECT_TRUE(a.undo().empty());
    EXPECT_TRUE(a.gesture().has_value());
    const AuditionView v = apply_ok(a, R::EndGesture{});
    EXPECT_EQ(a.undo().size(), 1u);
    EXPECT_FALSE(a.gesture().has_value());
    EXPECT_EQ(v.program.scenes[0].patch.values[13], -29.0f);
    EXPECT_TRUE(same_program(apply_ok(a, R::Undo{}).program, Program::starter()));
}

TEST(AuditionGesture, AnEmptyGestureRecordsNothing) {
    Audition a;
    apply_ok(a, R::BeginGesture{});
    apply_ok(a, R::EndGesture{});
    EXPECT_FALSE(a.view().can_undo);
    // A drag that returns to where it began records nothing either.
    apply_ok(a, R::BeginGesture{});
    apply_ok(a, R::SetMorph{0.5f});
    // Returning to 0 also selects A again, so the program equals the one from the start of the
    // drag. The end of a gesture compares the two programs and does not ask whether any edits took
    // place.
    apply_ok(a, R::SetMorph{0.0f});
    a.end_gesture();
    EXPECT_FALSE(a.view().can_undo);
    a.end_gesture();  // nothing open: nothing happens
    EXPECT_FALSE(a.view().can_undo);
}

TEST(AuditionGesture, AnyOtherRequestClosesTheGestureFirst) {
    Audition a;
    apply_ok(a, R::BeginGesture{});
    apply_ok(a, R::SetValue{13, -30.0f});
    apply_ok(a, R::Select{1});  // closes the drag (one step), then records itself
    EXPECT_FALSE(a.gesture().has_value());
    EXPECT_EQ(a.undo().size(), 2u);

    // Even a request that is then refused closes (and records) the gesture.
    Audition b;
    apply_ok(b, R::BeginGesture{});
    apply_ok(b, R::SetValue{13, -30.0f});
    // The gesture is closed before the argument is checked, so the one entry found below is the
    // drag itself and not the refused preset.
    EXPECT_FALSE(b.apply(R::FactoryPreset{99}).has_value());
    EXPECT_FALSE(b.gesture().has_value());
    EXPECT_EQ(b.undo().size(), 1u);

    // A refused drag step leaves the gesture open.
    Audition c;
    apply_ok(c, R::BeginGesture{});
    // Setting a value and setting the morph are the requests that continue a drag, so a refusal of
    // either must not end it: the next step of the same drag still belongs to the same undo entry.
    EXPECT_FALSE(c.apply(R::SetValue{13, kNaN}).has_value());
    EXPECT_FALSE(c.apply(R::SetMorph{kInf}).has_value());
    EXPECT_TRUE(c.gesture().has_value());

    // Undo inside a drag first records the drag, then steps back over it.
    Audition d;
    apply_ok(d, R::BeginGesture{});
    apply_ok(d, R::SetValue{13, -30.0f});
    // If the open drag were not recorded first, Undo would find an empty history and the edit
    // would stay. Recorded first, it is the entry that Undo takes back, and it can be redone.
    const AuditionView u = apply_ok(d, R::Undo{});
    EXPECT_TRUE(same_program(u.program, Program::starter()));
    EXPECT_TRUE(u.can_redo);
}

TEST(AuditionErrors, RefusedArgumentsNameTheirContextAndChangeNothing) {
    struct Case {
        const char* context;
        std::function<std::string(Audition&)> call;
    };
    // Generic because the calls return different results: with_scene yields a new session where
    // the others yield a view. A call that is wrongly accepted gives "accepted", which matches no
    // expected context and reads clearly in the failure.
    auto ctx = [](const auto& result) {
        return result.has_value() ? std::string("accepted") : std::string(result.error().context());
    };
    Patch bad_patch;
    // Index 1 is Input, which set_patch replaces with the user's own value in a patch it accepts.
    // Spoiling it still gets the patch refused.
    bad_patch.values[1] = 24.5f;
    Program bad_program = Program::starter();
    bad_program.morph = kNaN;
    Program bad_preset = Program::starter();
    bad_preset.scenes[1].preset = 72;
    // A local type with nothing but a patch, which is all that apply_user_preset asks of its
    // argument.
    struct Stored {
        Patch patch;
    };
    const Case cases[] = {
        {"preset", [&](Audition& a) { return ctx(a.apply(R::FactoryPreset{72})); }},
        {"preset",
         [&](Audition& a) {
             // The largest index guards the bounds check against a conversion: as a signed number
             // it would become -1, which passes a test for "less than 72" alone.
             return ctx(a.apply(R::FactoryPreset{std::numeric_limits<std::uint64_t>::max()}));
         }},
        {"value",
         [&](Audition& a) {
             return ctx(a.apply(R::SetValue{13, kNaN}));
         }},
        {"value",
         [&](Audition& a) {
             // Infinity is refused, not clamped, although a finite value outside the range is
             // clamped.
             return ctx(a.apply(R::SetValue{13, -kInf}));
         }},
        {"position", [&](Audition& a) { return ctx(a.apply(R::SetMorph{kNaN})); }},
        {"position", [&](Audition& a) { return ctx(a.apply(R::SetMorph{kInf})); }},
        {"curve", [&](Audition& a) { return ctx(a.set_patch(bad_patch)); }},
        {"curve", [&](Audition& a) { return ctx(a.apply_user_preset(Stored{bad_patch})); }},
        {"program", [&](Audition& a) { return ctx(a.commit_program(bad_program)); }},
        {"program", [&](Audition& a) { return ctx(a.commit_program(bad_preset)); }},
        {"program", [&](Audition& a) { return ctx(a.replace_program(bad_program)); }},
        {"program",
         [&](Audition& a) {
             Scene s{bad_patch, std::nullopt};
             s.patch.values[1] = 0.0f;  // Input is replaced anyway: spoil another value
             s.patch.values[9] = kNaN;
             return ctx(a.with_scene(s));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        Audition a;
        // Two edits and one Undo leave one entry on each side. With an empty redo history, a
        // refused call that cleared it would go unnoticed.
        apply_ok(a, R::SetValue{13, -30.0f});
        apply_ok(a, R::SetValue{13, -31.0f});
        apply_ok(a, R::Undo{});
        const AuditionView before = a.view();
        EXPECT_EQ(c.call(a), c.context);
        const AuditionView after = a.view();
        EXPECT_TRUE(same_program(after.program, before.program));
        EXPECT_EQ(a.undo().size(), 1u);
        EXPECT_EQ(a.redo().size(), 1u);
    }
    Audition a;
    EXPECT_EQ(a.apply(R::FactoryPreset{72}).error(), AuditionError{AuditionErrorKind::Preset});
}

TEST(AuditionErrors, EveryKindSaysItsCodeAndContext) {
    using K = AuditionErrorKind;
    const std::pair<K, std::string_view> cases[] = {
        {K::Curve, "curve"}, {K::Program, "program"},   {K::Preset, "preset"},
        {K::Value, "value"}, {K::Position, "position"}, {K::Scene, "scene"},
        {K::Stage, "stage"}, {K::Audition, "audition"},
    };
    for (const auto& [kind, context] : cases) {
        SCOPED_TRACE(context);
        const AuditionError e{kind};
        // The code is the same for each kind listed, so callers tell the kinds apart by context.
        // The message joins the two, as in "invalid_argument: curve".
        EXPECT_EQ(e.code(), "invalid_argument");
        EXPECT_EQ(e.context(), context);
        EXPECT_EQ(e.message(), "invalid_argument: " + std::string(context));
    }
}

TEST(AuditionPrograms, CommitReplaceAndWithScene) {
    Audition a;
    Program next = Program::starter();
    next.morph = 0.5f;
    const AuditionView v = a.commit_program(next).value();
    EXPECT_TRUE(v.can_undo);
    EXPECT_EQ(a.commit_program(next).value().program.morph, 0.5f);
    EXPECT_EQ(a.undo().size(), 1u);  // an unchanged commit records nothing

    // Leaves a changed, unfinished drag open on top of one undo entry, so there is something to
    // lose. replace_program must discard the drag and not record it, and empty both histories.
    apply_ok(a, R::BeginGesture{});
    apply_ok(a, R::SetMorph{0.2f});
    ASSERT_TRUE(a.replace_program(Program::defaults()).has_value());
    EXPECT_TRUE(a.undo().empty());
    EXPECT_TRUE(a.redo().empty());
    EXPECT_FALSE(a.gesture().has_value());
    EXPECT_TRUE(same_program(a.program(), Program::defaults()));

    Audition b;
    apply_ok(b, R::SetValue{1, -3.0f});
    const Scene incoming{factory_presets()[40], 40};
    // with_scene leaves its source alone and returns a new session without history. The scene
    // keeps its preset index 40, but its Input is taken from the source, here -3.
    const Audition c = b.with_scene(incoming).value();
    EXPECT_FALSE(c.view().can_undo);
    EXPECT_EQ(c.program().scenes[0].preset, 40);
    EXPECT_EQ(c.program().scenes[0].patch.values[1], -3.0f);
    EXPECT_EQ(b.program().scenes[0].preset, 0);  // the source is untouched
    EXPECT_TRUE(b.view().can_undo);
}

TEST(AuditionPrograms, SetPatchPutsAPatchWithoutPresetAsOneStep) {
    Audition a;
    apply_ok(a, R::SetValue{1, 4.0f});
    Patch incoming = factory_presets()[30];
    incoming.values[1] = -10.0f;  // replaced by the Input the user has
    const AuditionView v = a.set_patch(incoming).value();
    EXPECT_FALSE(v.program.scenes[0].preset.has_value());
    EXPECT_EQ(v.program.scenes[0].patch.values[1], 4.0f);
    // With Input brought into line, the whole patch can be compared, which shows that nothing else
    // in the incoming patch was altered.
    incoming.values[1] = 4.0f;
    EXPECT_EQ(v.program.scenes[0].patch, incoming);
    EXPECT_EQ(a.undo().size(), 2u);
}

TEST(AuditionPresetRecognition, BypassIsIgnoredAndTinyDifferencesAreNot) {
    Scene s{factory_presets()[7], 7};
    EXPECT_FALSE(s.differs_from_preset());
    s.patch.switches[6] = 1;
    EXPECT_FALSE(s.differs_from_preset());
    s.patch.values[13] += 0.01f;
    EXPECT_TRUE(s.differs_from_preset());

    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces. A scene without a preset index counts as different even when its patch equals
    // a preset, and so does one whose index, 72, lies outside the table.
    EXPECT_TRUE((Scene{factory_presets()[7], std::nullopt}.differs_from_preset()));
    EXPECT_TRUE((Scene{factory_presets()[7], 72}.differs_from_preset()));
    Scene n{factory_presets()[7], 7};
    n.patch.values[4] = kNaN;
    // A test such as "difference greater than a tolerance" is false for NaN and would call this
    // scene unchanged.
    EXPECT_TRUE(n.differs_from_preset());

    Program p = Program::starter();
    EXPECT_EQ(matching_factory_preset(p), 0);
    // Only the morph is moved and selected stays 0, yet the answer changes to B's preset 19: what
    // counts is the end being heard. Between the ends there is no match, because a blend is not a
    // preset.
    p.morph = 1.0f;
    EXPECT_EQ(matching_factory_preset(p), 19);
    p.morph = 0.5f;
    EXPECT_FALSE(matching_factory_preset(p).has_value());
    p.morph = 0.0f;
    p.scenes[0].patch.switches[6] = 1;
    EXPECT_EQ(matching_factory_preset(p), 0);
}

TEST(AuditionPrograms, ScenesEqualComparesValuesBytesAndPresets) {
    const auto base = Program::starter().scenes;
    auto other = base;
    EXPECT_TRUE(scenes_equal(base, other));
    other[1].preset.reset();
    EXPECT_FALSE(scenes_equal(base, other));
    other = base;
    // 2 is no valid switch value, but it must count as different from both 0 and 1, so the bytes
    // are compared as they are and not as on or off.
    other[0].patch.switches[3] = 2;
    EXPECT_FALSE(scenes_equal(base, other));
    auto nan = base;
    nan[0].patch.values[0] = kNaN;
    // Passing the same object twice rules out a shortcut by address or by raw memory, either of
    // which would call the scenes equal.
    EXPECT_FALSE(scenes_equal(nan, nan));
}

TEST(AuditionContract, PayloadsOutsideTheTablesAreRefusedAndChangeNothing) {
    struct Case {
        AuditionRequest request;
        const char* context;
    };
    // Each payload is the first one past its table: ids end at 38, scenes at 1 and stages at 6.
    const Case cases[] = {
        {R::SetValue{39, 0.0f}, "value"},
        {R::Select{2}, "scene"},
        {R::ResetStage{7}, "stage"},
    };
    for (const auto& c : cases) {
        Audition a;
        (void)a.apply(R::SetValue{0, 3.0f});
        const Program before = a.program();
        const auto undo_depth = a.undo().size();
        const auto result = a.apply(c.request);
        // Stops the test, since error() may only be read from a refused result.
        ASSERT_FALSE(result.has_value()) << c.context;
        EXPECT_EQ(result.error().code(), "invalid_argument");
        EXPECT_EQ(result.error().context(), c.context);
        EXPECT_TRUE(scenes_equal(a.program().scenes, before.scenes)) << c.context;
        EXPECT_EQ(a.undo().size(), undo_depth) << c.context;
    }
}

// The kind number is the position of the alternative in the variant, so adding or moving one in
// the middle shifts the numbers after it. apply_ok prints this number when a request is refused.
TEST(AuditionRequest, KindNumbersFollowTheVariantOrder) {
    EXPECT_EQ(AuditionRequest(R::FactoryPreset{0}).kind(), 0u);
    EXPECT_EQ(AuditionRequest(R::SetValue{0, 0}).kind(), 1u);
    EXPECT_EQ(AuditionRequest(R::SetMorph{0}).kind(), 4u);
    EXPECT_EQ(AuditionRequest(R::Reset{}).kind(), 7u);
    EXPECT_EQ(AuditionRequest(R::EndGesture{}).kind(), 11u);
}

}  // namespace
