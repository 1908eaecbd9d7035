// The kit's entries in a real toolkit context's memory: defaults when absent, the persisted ones
// across two runs (saved and read back as the shell does), the animation clock, the language
// entries, the dialog records and the motion binding on a fixed clock.
#include "kit/memory/kit_memory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kit/dialogs/dialog_state.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Id;

// A later run: a new context whose memory is read back from the previous run's persisted file.
void next_run(tk::test::Harness& previous, tk::test::Harness& next) {
    ASSERT_TRUE(next.ctx.memory().load_persisted_json(previous.ctx.memory().persisted_json()));
}

TEST(KitMemory, AbsentEntriesReadAsTheirDefaults) {
    tk::test::Harness h;
    EXPECT_EQ(load_control_style(h.ctx), 2);
    EXPECT_FALSE(load_theme_entry(h.ctx).has_value());
    EXPECT_FALSE(window_controls_rect(h.ctx).has_value());
    EXPECT_FALSE(copy_feedback_start(h.ctx, Id::of("copy")).has_value());
    EXPECT_FALSE(shake_start(h.ctx, Id::of("sheet")).has_value());
    EXPECT_EQ(active_language(h.ctx), Language::None);
    EXPECT_FALSE(language_selection(h.ctx).has_value());
    // A value of another type under the id reads as absent.
    h.ctx.memory().insert<int>(Id::of(kControlStyleId), 1);
    h.ctx.memory().insert<double>(Id::of(kWindowControlsRectId), 1.0);
    EXPECT_EQ(load_control_style(h.ctx), 2);
    EXPECT_FALSE(window_controls_rect(h.ctx).has_value());
    h.ctx.memory().insert<ControlStyle>(Id::of(kControlStyleId), {3});
    EXPECT_EQ(load_control_style(h.ctx), 3);
}

TEST(KitMemory, WindowControlsRectIsReplaced) {
    tk::test::Harness h;
    store_window_controls_rect(h.ctx, 7, {{1, 2}, {3, 4}});
    store_window_controls_rect(h.ctx, 9, {{700, 0}, {800, 32}});
    const auto r = window_controls_rect(h.ctx);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->layer, 9u);
    EXPECT_EQ(r->rect.min.x, 700.0f);
    EXPECT_EQ(r->rect.max.y, 32.0f);
}

TEST(ContentZoom, FitsTheWindowAndFollowsTheUsersZoom) {
    using Pair = std::array<float, 2>;
    tk::test::Harness h;
    const Id id = Id::of(kContentZoomId);
    EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, 1.0f, 0.8123f), 0.81f);
    ASSERT_NE(h.ctx.memory().get<Pair>(id), nullptr);
    EXPECT_FLOAT_EQ((*h.ctx.memory().get<Pair>(id))[0], 1.0f);
    EXPECT_FLOAT_EQ((*h.ctx.memory().get<Pair>(id))[1], 0.81f);
    // The kit's own zoom in a later frame keeps the base; the window grew, so 0.9 fits.
    EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, 0.81f, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ((*h.ctx.memory().get<Pair>(id))[0], 1.0f);
    // Never above the base.
    EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, 0.9f, 3.0f), 1.0f);
    // The user zoomed to 1.2: that is the new base.
    EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, 1.2f, 3.0f), 1.2f);
    EXPECT_FLOAT_EQ((*h.ctx.memory().get<Pair>(id))[0], 1.2f);
    // Never below 0.5.
    EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, 1.2f, 0.3f), 0.5f);

    // The pair is persisted: the next run starts from it.
    tk::test::Harness later;
    next_run(h, later);
    EXPECT_FLOAT_EQ(store_content_zoom(later.ctx, 0.5f, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ((*later.ctx.memory().get<Pair>(id))[0], 1.2f);
}

TEST(ContentZoom, AStoredPairTheKitCouldNotHaveWrittenCountsAsAbsent) {
    using Pair = std::array<float, 2>;
    const Id id = Id::of(kContentZoomId);
    struct Case {
        const char* stored;
        float current;
        float fitting;
        float applied;
    };
    // Each as the memory file would bring it back; the result is what no stored pair gives.
    const Case cases[] = {
        {"[-3, 1.0]", 1.0f, 0.8123f, 0.81f},  // a negative base
        {"[-3, 1.0]", 1.0f, 3.0f, 1.0f},      // ... however large the window
        {"[0, 1.0]", 1.0f, 3.0f, 1.0f},       // a zero base
        {"[0.6, 1.5]", 1.5f, 3.0f, 1.5f},     // applied above its base
        {"[1e39, 1.0]", 1.0f, 3.0f, 1.0f},    // beyond the f32 range: infinite
        {"[1.0, 0.81]", 0.81f, 0.9f, 0.9f},   // a pair the kit wrote is used (base 1.0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        tk::test::Harness h;
        char id_text[17];
        std::snprintf(id_text, sizeof id_text, "%016llx",
                      static_cast<unsigned long long>(id.value()));
        const std::string file = std::string(R"({"format":1,"entries":[{"id":")") + id_text +
                                 R"(","type":"number pair","value":)" + c.stored + "}]}";
        ASSERT_TRUE(h.ctx.memory().load_persisted_json(file).has_value());
        EXPECT_FLOAT_EQ(store_content_zoom(h.ctx, c.current, c.fitting), c.applied);
        const Pair stored = *h.ctx.memory().get<Pair>(id);
        EXPECT_TRUE(std::isfinite(stored[0]) && std::isfinite(stored[1]));
        EXPECT_LE(stored[1], stored[0]);
    }
}

TEST(LaunchSize, FirstRunThenHandledThenEarlierRun) {
    const Id id = Id::of(kLaunchSizeId);
    tk::test::Harness first;
    EXPECT_EQ(launch_size_applied_once(first.ctx, id), 0);
    EXPECT_EQ(launch_size_applied_once(first.ctx, id), 2);
    EXPECT_EQ(launch_size_applied_once(first.ctx, id), 2);
    tk::test::Harness second;
    next_run(first, second);
    EXPECT_EQ(launch_size_applied_once(second.ctx, id), 1);
    EXPECT_EQ(launch_size_applied_once(second.ctx, id), 2);
    // The "handled in this run" flag is temporary: it is not in the saved file.
    EXPECT_EQ(second.ctx.memory().persisted_json().find("applied"), std::string::npos);
}

TEST(CyclePhase, RunsOnTheInputClockAndStopsCleanly) {
    tk::test::Harness h;
    const Id id = Id::of("busy");
    std::vector<float> phases;
    std::optional<double> repaint;
    for (int i = 0; i < 3; ++i) {
        const tk::FullOutput out = h.frame({}, [&](tk::Ui& ui) {
            phases.push_back(cycle_phase(ui.ctx(), id, false, true, 1.5f));
        });
        repaint = out.repaint_after_s;
    }
    // Frames 1/60 s apart: the phase moves by (1/60)/1.5 each frame from 0.
    EXPECT_FLOAT_EQ(phases[0], 0.0f);
    EXPECT_NEAR(phases[1], 1.0 / 90.0, 1e-6);
    EXPECT_NEAR(phases[2], 2.0 / 90.0, 1e-6);
    ASSERT_TRUE(repaint.has_value());
    EXPECT_NEAR(*repaint, 0.016, 1e-9);
    // After one and a third periods the phase wrapped.
    h.clock->advance(1.5);
    h.frame({},
            [&](tk::Ui& ui) { phases.push_back(cycle_phase(ui.ctx(), id, false, true, 1.5f)); });
    EXPECT_NEAR(phases.back(), 3.0 / 90.0, 1e-6);

    // Bad periods, reduced motion and a stopped animation give 0, forget the start and ask for
    // no frame.
    for (const float period : {0.0f, std::numeric_limits<float>::infinity(), -1.0f,
                               std::numeric_limits<float>::quiet_NaN(), 1e-40f}) {
        SCOPED_TRACE(period);
        float phase = -1.0f;
        const tk::FullOutput out = h.frame(
            {}, [&](tk::Ui& ui) { phase = cycle_phase(ui.ctx(), id, false, true, period); });
        EXPECT_EQ(phase, 0.0f);
        EXPECT_FALSE(out.repaint_after_s.has_value());
        EXPECT_EQ(h.ctx.memory().get<double>(id.with(kCycleSalt)), nullptr);
    }
    float phase = -1.0f;
    h.frame({}, [&](tk::Ui& ui) { phase = cycle_phase(ui.ctx(), id, true, true, 1.0f); });
    EXPECT_EQ(phase, 0.0f);
    // Restarted, the cycle begins at phase 0 again.
    h.frame({}, [&](tk::Ui& ui) { phase = cycle_phase(ui.ctx(), id, false, true, 1.0f); });
    EXPECT_EQ(phase, 0.0f);
}

TEST(CycleStart, AStartInTheFutureBecomesNow) {
    tk::test::Harness h;
    const Id id = Id::of("pulse");
    EXPECT_EQ(cycle_start(h.ctx, id, 10.0), 10.0);
    EXPECT_EQ(cycle_start(h.ctx, id, 12.0), 10.0);
    EXPECT_EQ(cycle_start(h.ctx, id, 5.0), 5.0);  // the clock went back
    EXPECT_EQ(cycle_start(h.ctx, id, 6.0), 5.0);
}

TEST(LanguageMemory, SelectionPersistsAndActiveLanguageIsChosenAtStart) {
    tk::test::Harness h;
    const LocaleSettings german{.lang = "de_DE.UTF-8"};
    init_language(h.ctx, german);
    EXPECT_EQ(active_language(h.ctx), Language::De);
    EXPECT_FALSE(language_selection(h.ctx).has_value());  // the start-up choice is not stored

    set_language(h.ctx, Language::ZhHant);
    EXPECT_EQ(active_language(h.ctx), Language::ZhHant);
    EXPECT_EQ(language_selection(h.ctx), "zh-Hant");
    EXPECT_EQ(&dialog_texts(h.ctx), &dialog_texts_for(Language::ZhHant));

    tk::test::Harness later;
    next_run(h, later);
    EXPECT_EQ(active_language(later.ctx), Language::None);  // the active language is temporary
    init_language(later.ctx, german);
    EXPECT_EQ(active_language(later.ctx), Language::ZhHant);

    // A stored selection that names no language falls back to the locale settings, then English.
    tk::test::Harness odd;
    odd.ctx.memory().insert_persisted<std::string>(Id::of(kLanguageSelectionId), "tlh");
    init_language(odd.ctx, german);
    EXPECT_EQ(active_language(odd.ctx), Language::De);
    init_language(odd.ctx, LocaleSettings{});
    EXPECT_EQ(active_language(odd.ctx), Language::En);
    EXPECT_EQ(language_selection(odd.ctx), "tlh");
}

TEST(DialogState, DecisionsAreTakenOnceAndNeverMix) {
    tk::test::Harness h;
    const Id id = Id::of("qv-about").with("decision");
    store_about_decision(h.ctx, id, 2);
    // Another dialog's decision under the same id is a different record.
    EXPECT_EQ(take_unsaved_decision(h.ctx, id), kNoUnsavedDecision);
    EXPECT_EQ(take_about_decision(h.ctx, id), 2);
    EXPECT_EQ(take_about_decision(h.ctx, id), kNoAboutDecision);
    store_error_decision(h.ctx, id, 4);
    store_unsaved_decision(h.ctx, id, 1);
    store_confirm_decision(h.ctx, id, 2);
    EXPECT_EQ(take_error_decision(h.ctx, id), 4);
    EXPECT_EQ(take_unsaved_decision(h.ctx, id), 1);
    EXPECT_EQ(take_confirm_decision(h.ctx, id), 2);
    EXPECT_EQ(take_confirm_decision(h.ctx, id), kNoConfirmDecision);
    EXPECT_EQ(take_error_decision(h.ctx, id), kNoErrorDecision);
}

TEST(DialogState, HoverSmoothAndTransitionSteps) {
    tk::test::Harness h;
    const Id hover = Id::of("b").with("qv-hover");
    EXPECT_EQ(hover_step(h.ctx, hover, 0.0f, 10.0, false), 0.0f);  // first sight: no animation
    EXPECT_NEAR(hover_step(h.ctx, hover, 1.0f, 10.016, true), 1.0 - std::exp(-0.288), 1e-6);
    // A long pause counts as 0.08 s.
    const float v = hover_step(h.ctx, hover, 1.0f, 15.0, true);
    EXPECT_NEAR(v, 1.0 - std::exp(-0.288) * std::exp(-18 * 0.08), 1e-5);

    const Id smooth = Id::of("m").with("qv-smooth");
    EXPECT_EQ(smooth_step(h.ctx, smooth, 0.0f, 1.0, 5.0f), 0.0f);
    EXPECT_NEAR(smooth_step(h.ctx, smooth, 1.0f, 5.0, 5.0f), 1.0 - std::exp(-0.5), 1e-6);

    const Id t = Id::of("x").with(kTransitionSalt);
    EXPECT_EQ(transition_step(h.ctx, t, 0.0f, 1.0, 1.0f, false, Easing::Linear, false).value, 0.0f);
    const Animated half = transition_step(h.ctx, t, 1.0f, 1.0, 1.0f, false, Easing::Linear, false);
    EXPECT_TRUE(half.animating);
    EXPECT_EQ(half.value, 0.0f);
    EXPECT_NEAR(transition_step(h.ctx, t, 1.0f, 1.5, 1.0f, false, Easing::Linear, false).value,
                0.5f, 1e-6);
    // Retargeted mid-way, it continues from the value shown then.
    const Animated back = transition_step(h.ctx, t, 0.0f, 1.5, 1.0f, false, Easing::Linear, false);
    EXPECT_NEAR(back.value, 0.5f, 1e-6);
    EXPECT_NEAR(transition_step(h.ctx, t, 0.0f, 2.0, 1.0f, false, Easing::Linear, false).value,
                0.25f, 1e-6);
    // A zero duration jumps.
    const Animated jump = transition_step(h.ctx, t, 1.0f, 2.0, 0.0f, false, Easing::Linear, false);
    EXPECT_FALSE(jump.animating);
    EXPECT_EQ(jump.value, 1.0f);
    // Records of other kinds under these ids stay apart.
    EXPECT_EQ(hover_step(h.ctx, t, 0.3f, 3.0, false), 0.3f);
}

TEST(ContextMotion, AnimatorsRunOnAContextAndItsClock) {
    tk::test::Harness h;
    const std::uint64_t button = Id::of("copy").value();
    const std::uint64_t sheet = Id::of("sheet").value();
    std::optional<double> repaint;
    // A copy, and a shake started by the sheet.
    tk::FullOutput out = h.frame({}, [&](tk::Ui& ui) {
        ContextMotion motion(ui.ctx(), false);
        mark_copied(motion, button);
        start_shake(motion, sheet);
        EXPECT_TRUE(copied_recently(motion, button));
    });
    EXPECT_TRUE(out.repaint_after_s.has_value());
    const double copied_at = h.ctx.time_s();
    EXPECT_EQ(copy_feedback_start(h.ctx, Id::of("copy")), copied_at);
    EXPECT_EQ(shake_start(h.ctx, Id::of("sheet")), copied_at);

    // 0.1 s later the shake has its value at 0.1 s; 2 s later the copy is no longer recent.
    h.clock->advance(0.1 - 1.0 / 60.0);
    float shake = 0.0f;
    h.frame({}, [&](tk::Ui& ui) {
        ContextMotion motion(ui.ctx(), false);
        shake = shake_offset(motion, sheet);
    });
    EXPECT_NEAR(shake, shake_offset_at(0.1), 1e-5);
    h.clock->advance(2.0);
    bool recent = true;
    h.frame({}, [&](tk::Ui& ui) {
        ContextMotion motion(ui.ctx(), false);
        recent = copied_recently(motion, button);
    });
    EXPECT_FALSE(recent);

    // A transition eases across frames and asks for frames until it lands.
    const std::uint64_t hover = Id::of("btn").with("hover").value();
    std::vector<float> values;
    for (int i = 0; i < 10; ++i) {
        out = h.frame({}, [&](tk::Ui& ui) {
            ContextMotion motion(ui.ctx(), false);
            values.push_back(
                transition_value(motion, hover, 1.0f, 0.1f, Easing::Linear, false, false).value);
        });
        repaint = out.repaint_after_s;
    }
    EXPECT_EQ(values.front(), 1.0f);  // first call: at rest on the target
    EXPECT_FALSE(repaint.has_value());
    h.frame({}, [&](tk::Ui& ui) {
        ContextMotion motion(ui.ctx(), false);
        values.push_back(
            transition_value(motion, hover, 0.0f, 0.1f, Easing::Linear, false, false).value);
    });
    h.frame({}, [&](tk::Ui& ui) {
        ContextMotion motion(ui.ctx(), false);
        values.push_back(
            transition_value(motion, hover, 0.0f, 0.1f, Easing::Linear, false, false).value);
    });
    EXPECT_EQ(values[10], 1.0f);
    EXPECT_NEAR(values[11], 1.0f - (1.0f / 60.0f) / 0.1f, 1e-4);
    // The pass counter moves by one per pass, so an entrance drawn every frame keeps its start.
    const std::uint64_t before = h.ctx.pass_number();
    h.frame({}, [](tk::Ui&) {});
    EXPECT_EQ(h.ctx.pass_number(), before + 1);
}

}  // namespace
}  // namespace dizirev::kit
