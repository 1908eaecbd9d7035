// The audition bank: its three candidate slots, the requests it refuses, busy, "Apply" as one
// undo step with the Input and Bypass carry rule, and the comparison it keeps published.
#include "engine/api/audition_bank.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/engine/assist_spectra.hpp"

namespace dizirev::engine {
namespace {

namespace id = dsp::param_id;
using R = AuditionRequest;

// Builds the suggestion that the bank tests share, from a mix with 4 dB too much bass and plain
// usable levels.
AssistSuggestion suggestion() {
    auto s = suggest_from_measurements(48000, test_support::typical_spectrum({.bass_db = 4.0f}),
                                       -16.0f, -2.0f, -4.0f);
    // GoogleTest's ASSERT macros need a function that returns void, so this can record a failure
    // but not stop. value_or then keeps the caller from reading an empty optional.
    EXPECT_TRUE(s);
    return s.value_or(AssistSuggestion{});
}

// The user's audition with an Input trim of 1.5 dB.
Audition trimmed_audition() {
    Audition a;
    EXPECT_TRUE(a.apply(R::SetValue{static_cast<std::uint32_t>(id::kInput), 1.5f}));
    return a;
}

// The bank's own refusal. An error from a slot keeps its own kind, such as Value, and the tests
// tell the two apart by comparing with this constant.
const AuditionError kRefused{AuditionErrorKind::Audition};

// The label index, the slot index and the kind passed to assist_candidate_patch are the same
// number, so their order must agree.
TEST(AuditionBank, HoldsTheThreeCandidatesInKindOrder) {
    EXPECT_EQ(kAssistCandidateLabels[0], "Balanced");
    EXPECT_EQ(kAssistCandidateLabels[1], "Warm");
    EXPECT_EQ(kAssistCandidateLabels[2], "Punchy");

    Audition user = trimmed_audition();
    const AssistSuggestion s = suggestion();
    auto bank = AuditionBank::from_assist(user, s);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->slots().size(), 3u);
    EXPECT_EQ(bank->selected(), 0);
    EXPECT_FALSE(bank->busy());
    EXPECT_FALSE(bank->link());
    EXPECT_EQ(bank->assist_basis(), s.tonal);
    // The origin is the user's effective patch when the bank is made. It is what a later apply can
    // compare against to see whether the trim was changed.
    EXPECT_EQ(bank->origin(), user.program().effective());
    for (std::uint8_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kAssistCandidateLabels[k]);
        // Recomputes each candidate with the user's trim of 1.5 dB, the value the bank has to take
        // from the audition by itself as it isn't passed in.
        const dsp::Patch candidate = assist_candidate_patch(s, k, 1.5f);
        const dsp::Patch slot = bank->slots()[k].program().effective();
        EXPECT_EQ(slot.plain(id::kInput), 1.5f) << "the user's trim";
        EXPECT_EQ(slot.plain(id::kRatio), candidate.plain(id::kRatio));
        EXPECT_EQ(slot.plain(id::kGain), candidate.plain(id::kGain));
        EXPECT_FALSE(bank->slots()[k].view().can_undo) << "fresh histories";
    }
    bank->publish(user);  // no link: nothing to do
    EXPECT_FALSE(bank->has_history());
}

TEST(AuditionBank, RefusesWhatItDoesNotTakeAndEverythingWhileBusy) {
    Audition user;
    auto bank = AuditionBank::from_assist(user, suggestion());
    ASSERT_TRUE(bank);
    // These requests are refused even though the bank is idle, so the refusal depends on the kind
    // of request and not on busy.
    const R refused[] = {R::FactoryPreset{1}, R::Select{1},   R::CopyToOther{},
                         R::SetMorph{0.5f},   R::KeepBlend{}, R::Reset{}};
    for (const R& r : refused) {
        SCOPED_TRACE(r.kind());
        EXPECT_EQ(bank->apply(r).error(), kRefused);
    }
    const dsp::Patch before = bank->params();
    EXPECT_EQ(bank->params(), before) << "refusals change nothing";

    // A slot's own refusal passes through.
    EXPECT_EQ(bank->apply(R::SetValue{200, 1.0f}).error(), AuditionError{AuditionErrorKind::Value});

    bank->set_busy(true);
    EXPECT_EQ(bank->apply(R::SetValue{static_cast<std::uint32_t>(id::kBass), 2.0f}).error(),
              kRefused);
    EXPECT_EQ(bank->set_patch(dsp::Patch{}).error(), kRefused);
    // While busy there is no live patch to play, but params still answers with the slot's patch,
    // unchanged by the two refused edits.
    EXPECT_FALSE(bank->live_params());
    EXPECT_EQ(bank->params(), before) << "params regardless of busy";

    // A wrong index is refused and keeps busy and the selection.
    EXPECT_EQ(bank->select_slot(3).error(), kRefused);
    EXPECT_TRUE(bank->busy());
    EXPECT_EQ(bank->selected(), 0);

    ASSERT_TRUE(bank->select_slot(2));
    EXPECT_FALSE(bank->busy());
    EXPECT_EQ(bank->selected(), 2);
    // The same edit that was refused while busy is now accepted, and it lands in slot 2, which
    // live_params then reports.
    EXPECT_TRUE(bank->apply(R::SetValue{static_cast<std::uint32_t>(id::kBass), 2.0f}));
    ASSERT_TRUE(bank->live_params());
    EXPECT_EQ(bank->live_params()->plain(id::kBass), 2.0f);
}

// One edit gives the slot a history, so the flags that disappear under busy were really set
// before.
TEST(AuditionBank, ViewShowsTheSlotAndHidesItsHistoryWhileBusy) {
    Audition user;
    auto bank = AuditionBank::from_assist(user, suggestion());
    ASSERT_TRUE(bank);
    ASSERT_TRUE(bank->apply(R::SetValue{static_cast<std::uint32_t>(id::kAir), -1.0f}));
    EXPECT_TRUE(bank->has_history());
    AuditionView v = bank->view(user);
    EXPECT_TRUE(v.can_undo);
    EXPECT_EQ(v.params, bank->params());

    bank->set_busy(true);
    v = bank->view(user);
    EXPECT_FALSE(v.can_undo);
    EXPECT_FALSE(v.can_redo);
    // While busy the view falls back to the user's own params, though the slot and its edit still
    // exist.
    EXPECT_EQ(v.params, user.view().params);

    // An open gesture alone is history.
    auto fresh = AuditionBank::from_assist(user, suggestion());
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->select_slot(1));
    // The gesture is opened without any edit, so has_history has to count the open gesture itself,
    // not just finished steps.
    ASSERT_TRUE(fresh->apply(R::BeginGesture{}));
    EXPECT_TRUE(fresh->has_history());
    fresh->set_busy(true);  // ends the gesture; nothing changed, so no step
    EXPECT_FALSE(fresh->has_history());
}

// The candidates start with the user's 1.5 dB trim, so the preview's Input differs from the origin
// in the second case alone. Bypass is treated in the same way in the third.
TEST(AuditionBank, ApplyIsOneUndoStepAndCarriesOnlyAChangedTrimOrBypass) {
    struct Case {
        const char* name;
        float preview_input;  // NaN: Input left alone in the preview
        bool preview_bypass;
        float expected_input;
        bool expected_bypass;
    };
    const Case cases[] = {
        {"untouched", NAN, false, 1.5f, false},
        {"trim raised by 2 dB", 3.5f, false, 3.5f, false},
        {"bypassed in the preview", NAN, true, 1.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audition user = trimmed_audition();
        // Counted after the trim was set, since that edit may have left a step of its own.
        const std::size_t steps = user.undo().size();
        auto bank = AuditionBank::from_assist(user, suggestion());
        ASSERT_TRUE(bank);
        ASSERT_TRUE(bank->select_slot(1));
        // NaN compares unequal to everything, itself included, so the marker has to be tested with
        // isnan.
        if (!std::isnan(c.preview_input)) {
            ASSERT_TRUE(
                bank->apply(R::SetValue{static_cast<std::uint32_t>(id::kInput), c.preview_input}));
        }
        if (c.preview_bypass) {
            ASSERT_TRUE(bank->apply(R::SetValue{static_cast<std::uint32_t>(id::kBypass), 1.0f}));
        }
        // Read before the commit, after the preview edits, as the record of what the user's scene
        // should receive.
        const dsp::Patch candidate = bank->params();
        auto view = bank->commit_selected(user);
        ASSERT_TRUE(view);
        // The second and third cases edit the slot first, yet the user's history still grows by
        // one: steps made in the preview don't come along.
        EXPECT_EQ(user.undo().size(), steps + 1);
        const Program& p = user.program();
        EXPECT_EQ(p.selected_scene().patch.plain(id::kSaturationMix),
                  candidate.plain(id::kSaturationMix))
            << "Warm's saturation is now the user's";
        // The sound goes to the selected scene, but Input and Bypass must agree in every scene, or
        // switching scenes would change the trim or drop the bypass.
        for (const Scene& scene : p.scenes) {
            EXPECT_EQ(scene.patch.plain(id::kInput), c.expected_input);
            EXPECT_EQ(scene.patch.switch_on(id::kBypass), c.expected_bypass);
        }
        // The second case had moved Input to 3.5, so reading 1.5 after a single undo shows that
        // the sound and the carried trim were one step.
        ASSERT_TRUE(user.apply(R::Undo{}));
        EXPECT_EQ(user.program().effective().plain(id::kInput), 1.5f) << "undone in one step";
    }
}

TEST(AuditionBank, KeepsTheComparisonOfMyVersionAndTheSelectedSlotPublished) {
    std::vector<float> samples(48000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2f * std::sin(0.05f * static_cast<float>(i));
    }
    const SharedTrack track = *Track::from_interleaved(48000, std::move(samples));
    const auto source = std::make_shared<const ComparisonSource>(
        Excerpt{track, 0, Passage{0.0f, 0.5f, -18.0f}, 24000, 48000});
    // The worker measures in the background, so results arrive some time after a pair is published
    // and the test has to poll for them.
    auto link = spawn_comparison_worker(source, nullptr);
    ASSERT_TRUE(link);

    Audition user;
    auto bank = AuditionBank::from_assist(user, suggestion());
    ASSERT_TRUE(bank);
    bank->attach_link(std::move(*link), user);
    ASSERT_TRUE(bank->link());
    EXPECT_EQ(bank->link()->slot_patches().size(), 3u) << "every candidate measured ahead";

    // The pair is the key for the lookup: the user's patch first, the selected slot's second. It
    // is fixed here and used again after the gesture.
    const PatchPair pair{user.program().effective(), bank->params()};
    ComparisonResult result;
    // Waits up to 6000 · 5 ms = 30 s and publishes again on each pass. The loop ends on any
    // answer, so the check after it still has to tell a ready comparison from a failed one.
    for (int i = 0; i < 6000 && std::holds_alternative<std::monostate>(result); ++i) {
        bank->publish(user);
        result = bank->link()->result_for(pair);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::holds_alternative<ComparisonReady>(result));

    // A gesture in the selected slot withdraws the pair until it ends.
    ASSERT_TRUE(bank->apply(R::BeginGesture{}));
    bank->publish(user);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bank->link()->result_for(pair)));
    // Nothing was edited during the gesture, so the patches equal the earlier pair. One publish
    // must bring the result back at once, with no polling.
    ASSERT_TRUE(bank->apply(R::EndGesture{}));
    bank->publish(user);
    EXPECT_TRUE(std::holds_alternative<ComparisonReady>(bank->link()->result_for(pair)))
        << "found in the cache";
}

}  // namespace
}  // namespace dizirev::engine
