// The comparison panel on a toolkit context with scripted input: which parts each state of the
// panel shows (scenes, Dov Uduzur's request and preview, the changes view wide and narrow, host
// mode), the scene cards' clicks and action buttons, the Blend slider's hover text, keys and
// double click, and how band differences, excerpt texts and the changes view's measures read.
#include "app/views/comparison.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "kit/fonts/kit_text.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/app/comparison_models.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Rect;
using tk::Vec2;
using tk::test::key;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

using comparison_models::measured_pair;
using comparison_models::preview_model;

// Holds one toolkit context and the queue the panel writes to. Commands pile up over frames until
// a test clears them, so each step that compares the whole queue either clears it first or starts
// with a new fixture.
struct ComparisonFixture {
    tk::test::Harness h;
    std::vector<AppCommand> commands;
    explicit ComparisonFixture(Vec2 size = {900, 480}) {
        h.viewport.screen_rect = {{0, 0}, size};
        kit::register_fonts(h.ctx);
        studio::register_typefaces(h.ctx);
    }
    std::function<void(tk::Ui&)> scene(const ComparisonModel& m) {
        // The model is copied into the function, so a later change to m shows only after scene(m)
        // is called again. The fixture is captured by pointer and has to outlive the function.
        return [this, m](tk::Ui& ui) { comparison_panel(ui, m, commands); };
    }
    const tk::A11yNode* find(tk::Role role, std::string_view label) {
        // Gives a pointer into the context's accessibility tree, or null when nothing matches. The
        // tests take what they need from a node before they drive another frame.
        return h.ctx.a11y().find(role, label);
    }
    // The first node whose label starts with `prefix`.
    const tk::A11yNode* find_prefix(std::string_view prefix) {
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (n.label.starts_with(prefix))
                return &n;
        return nullptr;
    }
    // Moving, pressing and releasing take a frame each, so the widget is hovered before the press
    // and sees press and release apart. The position is passed by value, so it does not depend on
    // a node that these frames may replace.
    void click(Vec2 at, const std::function<void(tk::Ui&)>& s) {
        h.frame({move_to(at)}, s);
        h.frame({press(at)}, s);
        h.frame({release(at)}, s);
    }
};

// [SECTION] States of the panel

TEST(ComparisonPanel, EachStateShowsItsOwnParts) {
    struct Case {
        const char* name;
        Vec2 size;
        // Changes a copy of preview_model(). Rows for the panel without a preview first replace it
        // with an empty ComparisonModel.
        std::function<void(ComparisonModel&)> setup;
        bool scenes;          // cards A and B and the Blend slider
        bool version_halves;  // the changes view's two measured halves
        bool tone_columns;    // the four tone statistics
        bool play_excerpt;
        std::string description;  // the description's accessible label, empty: none
    };
    const std::string wide_description =
        "Tuned to this track    song.wav\nSwitch between versions. Fine-tune below.";
    // The flags are separate because the parts come and go separately: while the sounds are still
    // being measured the two halves and the tone columns are missing, but the excerpt is known and
    // can already be played.
    const std::vector<Case> cases = {
        {"normal: scenes over the plot",
         {900, 480},
         [](ComparisonModel& m) {
             m = ComparisonModel{};
             m.program = engine::Program::starter();
         },
         true,
         false,
         false,
         false,
         ""},
        {"requested: the progress strip replaces the scenes",
         {900, 480},
         [](ComparisonModel& m) {
             m = ComparisonModel{};
             m.assist_requested = true;
         },
         false,
         false,
         false,
         false,
         ""},
        {"preview without the changes view: the plot",
         {900, 480},
         [](ComparisonModel& m) { m.changes = false; },
         false,
         false,
         false,
         false,
         ""},
        {"preview with changes",
         {900, 480},
         [](ComparisonModel&) {},
         false,
         true,
         true,
         true,
         wide_description},
        {"narrow preview with changes",
         {560, 300},
         [](ComparisonModel&) {},
         false,
         true,
         true,
         true,
         wide_description},
        {"still measuring",
         {900, 480},
         [](ComparisonModel& m) { m.report = nullptr; },
         false,
         false,
         false,
         true,
         wide_description},
        {"no excerpt",
         {900, 480},
         [](ComparisonModel& m) {
             m.report = nullptr;
             // With no excerpt there is nothing to play, so the play button goes as well, while
             // the description stays.
             m.excerpt = ComparisonExcerpt{};
         },
         false,
         false,
         false,
         false,
         wide_description},
        {"host mode: no excerpt playback",
         {900, 480},
         [](ComparisonModel& m) {
             m.host_mode = true;
             m.source_label = "Host input";
         },
         false,
         true,
         true,
         false,
         "Tuned to this track    Host input\nSwitch between versions. Fine-tune below."},
        {"live input: no excerpt playback",
         {900, 480},
         [](ComparisonModel& m) {
             m.live_input = true;
             // An excerpt kept from live input changes the description from "this track" to "this
             // input", and its play button is not offered.
             m.excerpt.kind = ExcerptKind::Input;
             m.source_label = "Live input";
         },
         false,
         true,
         true,
         false,
         "Tuned to this input    Live input\nSwitch between versions. Fine-tune below."},
        {"balanced without tone moves",
         {900, 480},
         [](ComparisonModel& m) { m.version = 0; },
         false,
         true,
         true,
         true,
         "Tuned to this track    song.wav\nUsing level and dynamics only"},
        {"bypassed: only Resume processing",
         {900, 480},
         [](ComparisonModel& m) { m.bypass = true; },
         false,
         true,
         true,
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonFixture f(c.size);
        ComparisonModel m = preview_model();
        c.setup(m);
        f.h.settle(f.scene(m));
        EXPECT_EQ(f.find(tk::Role::Button, "A") != nullptr, c.scenes);
        EXPECT_EQ(f.find(tk::Role::Button, "B") != nullptr, c.scenes);
        EXPECT_EQ(f.find(tk::Role::Slider, "Blend") != nullptr, c.scenes);
        // Names the two versions these cases use: index 0 is Balanced and index 1, from
        // preview_model(), is Warm.
        const std::string version = m.version == 0 ? "Balanced" : "Warm";
        // -13.2 LUFS and 0.4 dBTP belong to the second report of measured_pair(), so this also
        // fails if the halves show each other's figures.
        EXPECT_EQ(
            f.find_prefix(version + "\nIntegrated    -13.2 LUFS\nTrue peak    0.4 dBTP") != nullptr,
            c.version_halves);
        EXPECT_EQ(f.find_prefix("Tone at equal loudness\nBass  ") != nullptr, c.tone_columns);
        EXPECT_EQ(f.find(tk::Role::Button, "Play excerpt") != nullptr, c.play_excerpt);
        if (c.description.empty())
            EXPECT_EQ(f.find_prefix("Tuned to"), nullptr);
        else
            EXPECT_NE(f.find(tk::Role::Label, c.description), nullptr);
        EXPECT_EQ(f.find(tk::Role::Button, "Resume processing") != nullptr, m.bypass);
        // Drawing alone must queue nothing; commands come from input, and these frames had none.
        EXPECT_TRUE(f.commands.empty());
    }
}

TEST(ComparisonPanel, ClicksInTheChangesViewQueueTheirCommands) {
    ComparisonFixture f;
    ComparisonModel m = preview_model();
    f.h.settle(f.scene(m));
    const tk::A11yNode* play = f.find(tk::Role::Button, "Play excerpt");
    ASSERT_NE(play, nullptr);
    f.click(play->rect.center(), f.scene(m));
    ASSERT_EQ(f.commands.size(), 1u);
    // Starting the excerpt takes a single command, the selection of its passage; no PlayPause goes
    // with it.
    EXPECT_EQ(f.commands[0], AppCommand{cmd::SetSelection{m.excerpt.passage}});

    // Once the excerpt is the selection and plays, the same button pauses it.
    m.selection = m.excerpt.passage;
    // Both conditions are needed for "Pause": the selection equals the excerpt's passage, and
    // playback is running.
    m.playing = true;
    f.commands.clear();
    f.h.settle(f.scene(m));
    const tk::A11yNode* pause = f.find(tk::Role::Button, "Pause");
    ASSERT_NE(pause, nullptr);
    f.click(pause->rect.center(), f.scene(m));
    EXPECT_EQ(f.commands, std::vector<AppCommand>{cmd::PlayPause{}});

    // The upper half returns to the user's own sound, the lower one to the version.
    f.commands.clear();
    // The name is worked out as the panel's model does it, so the test does not depend on which
    // preset the starter program holds. The -14.2 LUFS searched for next is the first report's
    // loudness.
    const std::string scene_name(preset_display_name(kit::Language::En, m.program.scenes[0]));
    const tk::A11yNode* own = f.find_prefix(scene_name + "\nIntegrated    -14.2 LUFS");
    ASSERT_NE(own, nullptr) << "the upper half is named by the selected scene";
    f.click(own->rect.center(), f.scene(m));
    const tk::A11yNode* version = f.find_prefix("Warm\nIntegrated");
    ASSERT_NE(version, nullptr);
    f.click(version->rect.center(), f.scene(m));
    // The queue was not cleared between the two clicks, so this checks both commands and their
    // order.
    EXPECT_EQ(f.commands,
              (std::vector<AppCommand>{cmd::CompareAssist{1}, cmd::SelectAssistVersion{1}}));

    // Bypassed: "Resume processing" switches the bypass off.
    m.bypass = true;
    f.commands.clear();
    f.h.settle(f.scene(m));
    const tk::A11yNode* resume = f.find(tk::Role::Button, "Resume processing");
    ASSERT_NE(resume, nullptr);
    f.click(resume->rect.center(), f.scene(m));
    // The same parameter that Shift+B sets to 1.0 in the shortcut tests, here set back to 0.0.
    EXPECT_EQ(
        f.commands,
        (std::vector<AppCommand>{cmd::EditAudition{engine::AuditionRequest::SetValue{38, 0.0f}}}));
}

TEST(ComparisonPanel, TheUpperHalfIsTheBlendBetweenTheEnds) {
    for (const float morph : {0.0f, 0.4f, 1.0f}) {
        SCOPED_TRACE(morph);
        ComparisonFixture f;
        ComparisonModel m = preview_model();
        m.program.morph = morph;
        // B is selected for each blend, so at 0.0 the half is still expected to carry B's name: at
        // the ends the name follows the selection and not the blend position.
        m.program.selected = engine::kSceneB;
        f.h.settle(f.scene(m));
        const bool between = morph > 0.0f && morph < 1.0f;
        EXPECT_EQ(f.find_prefix("Blend\nIntegrated") != nullptr, between);
        const std::string scene_name(
            preset_display_name(kit::Language::En, m.program.scenes[engine::kSceneB]));
        EXPECT_EQ(f.find_prefix(scene_name + "\nIntegrated") != nullptr, !between);
    }
}

// [SECTION] Scene header

TEST(ComparisonPanel, ASceneHoldingAUserPresetReadsByItsName) {
    // Scene A holds the sound of the user's preset "Night drive": no factory preset, its own gain.
    const auto state = AppState::with_defaults(false);
    engine::Program program = engine::Program::starter();
    engine::Scene& a = program.scenes[engine::kSceneA];
    // Without a factory preset the scene holds no name of its own, so "Night drive" can only be
    // found through the library entry with the same patch. The unusual gain keeps that patch apart
    // from the starter sound.
    a.preset.reset();
    a.patch.values[dsp::param_id::kGain] = 2.5f;
    // The replacement can be refused, and the rest of the test would then look at the default
    // program.
    ASSERT_TRUE(state->audition.replace_program(program));
    documents::PresetEntry mine;
    mine.name = "Night drive";
    mine.patch = a.patch;
    state->library.entries = {mine};

    // The scene card's hover text.
    ComparisonModel m = comparison_model(*state, kit::Language::En, false);
    ComparisonFixture f;
    f.h.settle(f.scene(m));
    const tk::A11yNode* card = f.find(tk::Role::Button, "A");
    ASSERT_NE(card, nullptr);
    f.h.frame({move_to(card->rect.center())}, f.scene(m));
    // Hover text appears only after the pointer has rested for a while, so these frames without
    // input let that time pass.
    for (int i = 0; i < 90; ++i)
        f.h.frame({}, f.scene(m));
    EXPECT_NE(f.find(tk::Role::Label, "A   Night drive"), nullptr);

    // The changes view's upper half while a version is previewed.
    ComparisonModel preview = preview_model();
    // The program and the names come from the real state, while the measured pair and the excerpt
    // stay those of the sample preview that the changes view needs.
    preview.program = m.program;
    preview.scene_names = m.scene_names;
    ComparisonFixture g;
    g.h.settle(g.scene(preview));
    EXPECT_NE(g.find_prefix("Night drive\nIntegrated"), nullptr);
}

TEST(ComparisonPanel, SceneCardsSelectAndOfferTheirActionOnlyWhenWide) {
    struct Case {
        const char* name;
        float width;
        float morph;
        std::uint8_t selected;
        const char* action;  // the selected card's button, or none
    };
    // The action shows only on cards wider than 199 points. A card takes 0.305 of the panel, as
    // 244 of 800 in the width test shows, so 652 gives 198.86 and no button, and 653 gives 199.165
    // and a button. Which action it is depends on the blend: strictly between the ends it can be
    // kept, at an end the scene can be copied.
    const std::vector<Case> cases = {
        {"wide, at an end: copy", 900, 0.0f, 0, "Copy to other slot"},
        {"wide, at the other end: copy", 900, 1.0f, 1, "Copy to other slot"},
        {"wide, between the ends: keep blend", 900, 0.4f, 1, "Keep blend"},
        {"cards of 199 points: none", 652, 0.4f, 0, nullptr},
        {"cards just over 199 points", 653, 0.4f, 0, "Keep blend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonFixture f({c.width, 300});
        ComparisonModel m;
        m.program = engine::Program::starter();
        m.program.morph = c.morph;
        m.program.selected = c.selected;
        f.h.settle(f.scene(m));
        const tk::A11yNode* keep = f.find(tk::Role::Button, "Keep blend");
        const tk::A11yNode* copy = f.find(tk::Role::Button, "Copy to other slot");
        if (c.action == nullptr) {
            EXPECT_EQ(keep, nullptr);
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        const tk::A11yNode* button = f.find(tk::Role::Button, c.action);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(keep != nullptr && copy != nullptr, false) << "one action at a time";
        // The button sits on the selected card's inner side.
        const bool on_a = button->rect.center().x < c.width / 2.0f;
        EXPECT_EQ(on_a, c.selected == 0);
        f.click(button->rect.center(), f.scene(m));
        const AppCommand expected =
            std::string_view(c.action) == "Keep blend"
                ? AppCommand{cmd::EditAudition{engine::AuditionRequest::KeepBlend{}}}
                : AppCommand{cmd::EditAudition{engine::AuditionRequest::CopyToOther{}}};
        EXPECT_EQ(f.commands, std::vector<AppCommand>{expected});
    }

    // A click on a card selects its scene; the selected card says so.
    ComparisonFixture f;
    ComparisonModel m;
    m.program = engine::Program::starter();
    f.h.settle(f.scene(m));
    const tk::A11yNode* a = f.find(tk::Role::Button, "A");
    const tk::A11yNode* b = f.find(tk::Role::Button, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The starter program begins with scene A selected, so the click on B below asks for a change.
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    f.click(b->rect.center(), f.scene(m));
    EXPECT_EQ(f.commands, (std::vector<AppCommand>{cmd::EditAudition{
                              engine::AuditionRequest::Select{engine::kSceneB}}}));
}

TEST(ComparisonPanel, BlendHoverTextGivesBothShares) {
    struct Case {
        float morph;
        const char* text;
    };
    // The shares are whole percents that add up to 100: 0.006 is 0.6%, which rounds to 1 for B and
    // leaves 99 for A. A blend that is not a number reads as 0, all A.
    const Case cases[] = {
        {0.333f, "Blend    A 67%   \u00b7   B 33%"},
        {0.0f, "Blend    A 100%   \u00b7   B 0%"},
        {1.0f, "Blend    A 0%   \u00b7   B 100%"},
        {0.5f, "Blend    A 50%   \u00b7   B 50%"},
        {0.006f, "Blend    A 99%   \u00b7   B 1%"},
        {std::numeric_limits<float>::quiet_NaN(), "Blend    A 100%   \u00b7   B 0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.morph);
        EXPECT_EQ(blend_hover_text(kit::Language::En, c.morph), c.text);
    }
    // German puts a no-break space before the percent sign, so a number is not parted from its
    // sign at a line end.
    EXPECT_EQ(blend_hover_text(kit::Language::De, 0.333f),
              std::string(translate(kit::Language::De, "Blend")) +
                  "    A 67\u00a0%   \u00b7   B 33\u00a0%");
}

// The morph each SetMorph command asks for, in order.
std::vector<float> morphs(const std::vector<AppCommand>& commands) {
    std::vector<float> out;
    // Gesture marks and other edits are passed over, so the size of the result counts just the
    // values asked for.
    for (const AppCommand& c : commands)
        if (const auto* edit = std::get_if<cmd::EditAudition>(&c))
            if (const auto* set =
                    std::get_if<engine::AuditionRequest::SetMorph>(&edit->request.request))
                out.push_back(set->amount);
    return out;
}

TEST(ComparisonPanel, BlendSliderKeysAndDoubleClick) {
    ComparisonFixture f;
    ComparisonModel m;
    m.program = engine::Program::starter();
    m.program.morph = 0.25f;
    f.h.settle(f.scene(m));
    const tk::A11yNode* slider = f.find(tk::Role::Slider, "Blend");
    ASSERT_NE(slider, nullptr);
    // It lies between the cards.
    const float card = scene_card_width(900.0f);
    EXPECT_NEAR(slider->rect.min.x, card + 6.0f, 0.5f);
    EXPECT_NEAR(slider->rect.max.x, 900.0f - card - 6.0f, 0.5f);

    // A double click anywhere on it restores the even blend, within one gesture.
    const Vec2 at{slider->rect.min.x + 0.8f * slider->rect.width(), slider->rect.center().y};
    f.h.frame({move_to(at)}, f.scene(m));
    for (int i = 0; i < 2; ++i) {
        f.h.frame({press(at)}, f.scene(m));
        f.h.frame({release(at)}, f.scene(m));
    }
    f.h.frame({}, f.scene(m));
    ASSERT_FALSE(morphs(f.commands).empty());
    // The single presses may ask for values of their own first, so only the last one, which
    // decides the result, is compared.
    EXPECT_FLOAT_EQ(morphs(f.commands).back(), 0.5f);
    int begins = 0;
    int ends = 0;
    for (const AppCommand& c : f.commands)
        if (const auto* edit = std::get_if<cmd::EditAudition>(&c)) {
            begins += std::holds_alternative<engine::AuditionRequest::BeginGesture>(
                edit->request.request);
            ends +=
                std::holds_alternative<engine::AuditionRequest::EndGesture>(edit->request.request);
        }
    // A begin without its end would leave a gesture open after the button is released.
    EXPECT_EQ(begins, ends);

    // Keys, with the slider focused by the click: each edits the frame's morph.
    struct KeyCase {
        tk::Key key;
        tk::Modifiers modifiers;
        float expected;
    };
    // The model keeps its blend of 0.25 because nothing applies the commands, so each key starts
    // from there and not from the previous result. An arrow moves by 0.01, with Shift by 0.002,
    // and PageUp by 0.05; Home and End go straight to 0 and 1.
    const KeyCase keys[] = {
        {tk::Key::ArrowRight, {}, 0.26f}, {tk::Key::ArrowLeft, {}, 0.24f},
        {tk::Key::PageUp, {}, 0.30f},     {tk::Key::ArrowRight, {.shift = true}, 0.252f},
        {tk::Key::Home, {}, 0.0f},        {tk::Key::End, {}, 1.0f},
    };
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.key));
        f.commands.clear();
        f.h.frame({key(k.key, true, k.modifiers)}, f.scene(m));
        f.h.frame({key(k.key, false)}, f.scene(m));
        // Checked after the release frame too, so one press and its release together ask for
        // exactly one value.
        ASSERT_EQ(morphs(f.commands).size(), 1u);
        EXPECT_NEAR(morphs(f.commands)[0], k.expected, 1e-5f);
    }
}

// [SECTION] Texts and measures

TEST(ComparisonTexts, BandDifferencesAtTheirEdges) {
    struct Case {
        engine::BandDifference d;
        const char* text;
        float reach;
        bool cut;
    };
    // The reach is a quarter of the difference, held between -1 and 1: 2.34 dB gives 0.585, and -7
    // dB would give -1.75 and stops at -1. The cut flag needs a difference below -0.05, so -0.06
    // has it while -0.05 does not, although both read "-0.1 dB". A value that rounds to zero loses
    // its minus sign, and a band that is not shown gives a dash and no reach.
    const Case cases[] = {
        {{true, -0.04f}, "0.0 dB", -0.01f, false},    {{true, -0.06f}, "-0.1 dB", -0.015f, true},
        {{true, 0.04f}, "0.0 dB", 0.01f, false},      {{true, 0.05f}, "+0.1 dB", 0.0125f, false},
        {{true, -0.05f}, "-0.1 dB", -0.0125f, false}, {{true, 0.0f}, "0.0 dB", 0.0f, false},
        {{true, 2.34f}, "+2.3 dB", 0.585f, false},    {{true, -7.0f}, "-7.0 dB", -1.0f, true},
        {{true, 9.0f}, "+9.0 dB", 1.0f, false},       {{false, 3.0f}, "\u2014", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d.difference_db);
        const BandReading r = band_reading(kit::Language::En, c.d);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.shown, c.d.shown);
        EXPECT_NEAR(r.reach, c.reach, 1e-6f);
        EXPECT_EQ(r.cut, c.cut);
    }
    // 1.25 lies exactly halfway and goes to the even digit, 1,2. The 0.05 above is stored as a
    // float slightly over the half, which is why it rounds up to 0.1.
    EXPECT_EQ(band_reading(kit::Language::De, {true, 1.25f}).text,
              "+1,2 " + std::string(translate(kit::Language::De, "dB")));
}

TEST(ComparisonTexts, NarrowAndWideChangesView) {
    struct Case {
        Vec2 size;
        bool narrow;
    };
    // 600 by 315 is the smallest wide size. One dimension below its limit is enough for the narrow
    // form, so 900 by 314 is narrow despite its width.
    const Case cases[] = {
        {{600, 315}, false}, {{599, 400}, true}, {{900, 314}, true}, {{1200, 700}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.x);
        SCOPED_TRACE(c.size.y);
        const ChangesLayout l = changes_layout(c.size);
        EXPECT_EQ(l.narrow, c.narrow);
        EXPECT_EQ(l.margin, c.narrow ? 14.0f : 23.0f);
        EXPECT_EQ(l.row_height, c.narrow ? 43.0f : 56.0f);
        EXPECT_EQ(l.label_column, c.narrow ? 118.0f : 146.0f);
    }
}

TEST(ComparisonTexts, ExcerptTextsAndDescriptions) {
    struct Case {
        const char* name;
        std::function<void(ComparisonModel&)> setup;
        bool narrow;
        std::string excerpt;
        std::string tuned;
    };
    // The times are the passage's fractions of the 64-second track: 0.25 gives 16 s and 0.375
    // gives 24 s. Host mode, live input and the narrow form show the length in seconds instead,
    // from the excerpt's own value and not from the passage.
    const std::vector<Case> cases = {
        {"a track passage, wide: its start and end in the track", [](ComparisonModel&) {}, false,
         "Excerpt  00:16.0 \u2013 00:24.0", "Tuned to this track"},
        {"a track passage, narrow: its length", [](ComparisonModel&) {}, true, "8.0 s",
         "Tuned to this track"},
        {"German: the decimal comma",
         [](ComparisonModel& m) {
             m.language = kit::Language::De;
             // 0.2 of 64 seconds is 12.8, which puts a digit other than zero after the decimal
             // comma.
             m.excerpt.passage.start = 0.2f;
         },
         false, "Excerpt  00:12,8 \u2013 00:24,0", "Tuned to this track"},
        {"host mode: the length", [](ComparisonModel& m) { m.host_mode = true; }, false, "8.0 s",
         "Tuned to this track"},
        {"live input clip",
         [](ComparisonModel& m) {
             m.excerpt.kind = ExcerptKind::Input;
             m.excerpt.seconds = 6.04;
         },
         false, "6.0 s", "Tuned to this input"},
        {"no excerpt, live input",
         [](ComparisonModel& m) {
             m.excerpt = ComparisonExcerpt{};
             m.live_input = true;
         },
         false, "", "Tuned to this input"},
        {"no excerpt, a track", [](ComparisonModel& m) { m.excerpt = ComparisonExcerpt{}; }, false,
         "", "Tuned to this track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonModel m = preview_model();
        c.setup(m);
        std::string expected = c.excerpt;
        // Swaps the 7 letters of "Excerpt" for the German word and leaves the times alone. This
        // works because the one German row has a text that begins with that word.
        if (m.language == kit::Language::De)
            expected.replace(0, 7, translate(kit::Language::De, "Excerpt"));
        EXPECT_EQ(excerpt_text(m, c.narrow), expected);
        EXPECT_EQ(tuned_text(m), translate(m.language, c.tuned));
    }
}

TEST(ComparisonTexts, CardWidthsAndWaveformRects) {
    // Shows both limits of the card width: a narrow panel stops at 124 points and a broad one at
    // 315, and 800 lies in the range between them.
    EXPECT_EQ(scene_card_width(300.0f), 124.0f);
    EXPECT_EQ(scene_card_width(1200.0f), 315.0f);
    EXPECT_FLOAT_EQ(scene_card_width(800.0f), 244.0f);
    // The limit itself is excluded: 199 has no action and 199.5 has one. With false as the second
    // argument, even a card of 300 points has none.
    EXPECT_FALSE(card_has_action(199.0f, true));
    EXPECT_TRUE(card_has_action(199.5f, true));
    EXPECT_FALSE(card_has_action(300.0f, false));
    EXPECT_EQ(card_name_size(199.0f), 12.0f);
    EXPECT_EQ(card_name_size(200.0f), 13.0f);

    // Insets: a tenth of each half's height, at least 4 and at most 14 points.
    const std::array<Rect, 2> halves = {Rect{{10, 0}, {500, 30}}, Rect{{10, 30}, {500, 230}}};
    // The first half is 30 high, so a tenth would be 3 and is raised to 4, giving 4 to 26. The
    // second is 200 high, so 20 is lowered to 14, giving 44 to 216. Both start at 156, the left
    // edge of 10 plus the label column of 146.
    const std::array<Rect, 2> waves = inset_band_rects(10.0f, 146.0f, halves);
    EXPECT_EQ(waves[0], (Rect{{156, 4}, {500, 26}}));
    EXPECT_EQ(waves[1], (Rect{{156, 44}, {500, 216}}));
}

}  // namespace
}  // namespace dizirev::app
