#include "app/views/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/catalog.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/window_keys.hpp"
#include "engine/core/render.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/widgets/small_widgets.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Rect;

void expect_rect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.min.x, want.min.x, 0.01f);
    EXPECT_NEAR(got.min.y, want.min.y, 0.01f);
    EXPECT_NEAR(got.max.x, want.max.x, 0.01f);
    EXPECT_NEAR(got.max.y, want.max.y, 0.01f);
}

// The bands of the window: title 44, transport 44 (none in the editor), status 29 at the bottom.
TEST(MainWindowLayout, WindowBands) {
    struct Case {
        bool host;
        Rect title, transport, central, status;
    };
    const Rect content{{0, 0}, {1180, 760}};
    const std::vector<Case> cases = {
        {false,
         {{0, 0}, {1180, 44}},
         {{0, 44}, {1180, 88}},
         {{0, 88}, {1180, 731}},
         {{0, 731}, {1180, 760}}},
        {true,
         {{0, 0}, {1180, 44}},
         {{0, 44}, {1180, 44}},
         {{0, 44}, {1180, 731}},
         {{0, 731}, {1180, 760}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? "editor" : "program");
        const WindowRegions r = window_regions(content, c.host);
        expect_rect(r.title_bar, c.title);
        expect_rect(r.transport, c.transport);
        expect_rect(r.central, c.central);
        expect_rect(r.status, c.status);
    }
}

// The library appears from 800 points of central width, squeezed to its proportional share
// until its default fits; the loudness page needs 640 points of what remains.
TEST(MainWindowLayout, WorkspacePanesFollowTheWidth) {
    struct Case {
        float width;
        bool library_hidden, loudness_hidden;
        std::optional<float> library_width;   // none: no library pane
        std::optional<float> loudness_width;  // none: no loudness page
    };
    const float squeezed = static_cast<float>(178.0 * 792.0 / 838.0);
    const std::vector<Case> cases = {
        {799, false, false, std::nullopt, 162},
        {800, false, false, squeezed, std::nullopt},
        {857, false, false, 189, 162},
        {858, false, false, 190, 162},
        {1059, false, false, 190, 184},
        {1060, false, false, 218, 184},
        {1400, true, false, std::nullopt, 184},
        {1400, false, true, 218, std::nullopt},
        {639, true, false, std::nullopt, std::nullopt},
        {640, true, false, std::nullopt, 152.0f * 632.0f / 642.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << " library hidden " << c.library_hidden
                     << " loudness hidden " << c.loudness_hidden);
        const Rect central{{0, 88}, {c.width, 731}};
        const WorkspaceRects w = workspace_rects(central, c.library_hidden, c.loudness_hidden);
        ASSERT_EQ(w.library.has_value(), c.library_width.has_value());
        float left = 0.0f;
        if (c.library_width) {
            EXPECT_NEAR(w.library->width(), *c.library_width, 0.01f);
            EXPECT_EQ(w.library->min.x, 0.0f);
            left = w.library->max.x + 8.0f;
        }
        ASSERT_EQ(w.loudness.has_value(), c.loudness_width.has_value());
        float right = c.width;
        if (c.loudness_width) {
            EXPECT_NEAR(w.loudness->width(), *c.loudness_width, 0.01f);
            EXPECT_EQ(w.loudness->max.x, c.width);
            right = w.loudness->min.x - 8.0f;
        }
        // The detail area takes the rest: comparison above the divider, controls below.
        EXPECT_NEAR(w.comparison.min.x, left, 0.01f);
        EXPECT_NEAR(w.comparison.max.x, right, 0.01f);
        EXPECT_NEAR(w.controls.max.y, 731.0f, 0.01f);
        EXPECT_NEAR(w.comparison.max.y + 8.0f, w.controls.min.y, 0.01f);
    }
}

// The primary side's size: remembered when it fits, else clamped; a proportional share when the
// two minimums do not fit; the controls' default follows the height.
TEST(MainWindowLayout, SplitSizes) {
    struct Case {
        const char* name;
        SplitSpec spec;
        float extent;
        std::optional<float> stored;
        float size;
    };
    const std::vector<Case> cases = {
        {"library default", library_split_spec(900), 900, std::nullopt, 190},
        {"library remembered", library_split_spec(900), 900, 200.0f, 200},
        {"library above its range", library_split_spec(900), 900, 500.0f, 892 - 660},
        {"library below its minimum", library_split_spec(900), 900, 20.0f, 178},
        {"library not finite", library_split_spec(900), 900, NAN, 190},
        {"library squeezed ignores memory", library_split_spec(800), 800, 300.0f,
         static_cast<float>(178.0 * 792.0 / 838.0)},
        {"controls short", controls_split_spec(400), 400, std::nullopt, 146.0f * 392 / 416},
        {"controls share", controls_split_spec(700), 700, std::nullopt, 210},
        {"controls tall", controls_split_spec(1000), 1000, std::nullopt, 228},
        {"controls low", controls_split_spec(500), 500, std::nullopt, 158},
        {"loudness narrow default", loudness_split_spec(700), 700, std::nullopt, 162},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(split_primary_size(c.spec, c.extent, c.stored), c.size, 0.01f);
    }
    EXPECT_EQ(controls_split_spec(INFINITY).default_size, 240.0f);
}

// The brand gives up the subtitle, then the name, as its room shrinks.
TEST(MainWindowLayout, BrandFitsItsRoom) {
    struct Case {
        float room;
        std::optional<float> subtitle;
        bool name;
        float width, subtitle_width;
    };
    const std::vector<Case> cases = {
        {600, 80.0f, true, 60 + 44 + 80 + 14, 80},
        {600, 400.0f, true, 60 + 44 + 220 + 14, 220},
        {600, std::nullopt, true, 104, 0},
        {166, 80.0f, true, 166, 48},  // the subtitle gets exactly 48
        {150, 80.0f, true, 104, 0},   // less than 48 left: no subtitle
        {100, 80.0f, true, 96, 0},    // the name is cut to room - 48
        {95, 80.0f, false, 32, 0},    // room - 48 < 48: the logo alone
        {0, 80.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room);
        const BrandLayout b = brand_layout(c.room, 60.0f, c.subtitle);
        EXPECT_EQ(b.show_name, c.name);
        EXPECT_NEAR(b.width, c.width, 0.01f);
        EXPECT_NEAR(b.subtitle_width, c.subtitle_width, 0.01f);
    }
}

// The title's name: project file, else source, else the demo; the editor never marks changes.
TEST(MainWindowLayout, DocumentTitle) {
    auto state = AppState::with_defaults(false);
    EXPECT_EQ(document_title(*state, "Demo"), "Demo");
    state->source_name = "tone.wav";
    EXPECT_EQ(document_title(*state, "Demo"), "tone.wav");
    state->project_path = "/tmp/song.cvproject";
    EXPECT_EQ(document_title(*state, "Demo"), "song.cvproject");
}

// The program's window at its launch size, drawn on the display-free toolkit and settled, with
// the commands its frames have queued since; with `keys`, each frame also runs the window's
// keyboard step, as the program's loop does.
struct DrawnWindow {
    explicit DrawnWindow(bool keys = false) : keys(keys) {
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        h.settle(build);
        commands.clear();
    }
    // A primary click: the pointer's move, press and release each in a frame of its own.
    void click(tk::Vec2 at) {
        h.frame({tk::test::move_to(at)}, build);
        h.frame({tk::test::press(at)}, build);
        h.frame({tk::test::release(at)}, build);
    }

    bool keys;
    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);
    MainWindowView view;
    std::vector<AppCommand> commands;
    std::function<void(tk::Ui&)> build = [this](tk::Ui& ui) {
        auto c = draw_main_window(ui, *state, view);
        if (keys)
            keyboard_step(ui.ctx(), *state, false, c);
        commands.insert(commands.end(), c.begin(), c.end());
    };
};

// A Dov Uduzur preview that starts shows the changes view; "Spectrum" closes it for the rest of
// that preview, and the next preview opens it again.
TEST(MainWindowDrawing, APreviewThatStartsShowsTheChanges) {
    DrawnWindow w;
    const auto start_preview = [&] {
        auto bank = engine::AuditionBank::from_assist(w.state->audition,
                                                      engine::AssistSuggestion{.rate = 48000});
        ASSERT_TRUE(bank);
        w.state->mix_assist.emplace(std::move(*bank));
    };
    const auto changes_shown = [&] {
        return w.h.ctx.a11y().find(tk::Role::Button, "Spectrum") != nullptr;
    };
    EXPECT_FALSE(w.view.controls.changes_view);

    start_preview();
    w.h.settle(w.build);
    EXPECT_TRUE(changes_shown()) << "the preview started on the plot";

    w.click(w.h.ctx.a11y().find(tk::Role::Button, "Spectrum")->rect.center());
    w.h.settle(w.build);
    EXPECT_FALSE(changes_shown()) << "the changes view came back within the preview";
    EXPECT_NE(w.h.ctx.a11y().find(tk::Role::Button, "Show changes"), nullptr);

    w.state->mix_assist.reset();
    w.h.settle(w.build);
    start_preview();
    w.h.settle(w.build);
    EXPECT_TRUE(changes_shown()) << "the next preview started on the plot";
}

// Drawn on the display-free toolkit: a press on the Close button queues Quit; a click on the
// brand opens About; a double click on the title bar asks to maximise, a drag to move from the
// press.
TEST(MainWindowDrawing, TitleBarActions) {
    DrawnWindow w;

    // The close disc: the buttons' area ends 12 from the right edge, close is the last of three.
    w.click({1180 - 12 - 55 + 6.5f + 42.0f, 9 + 13});
    ASSERT_EQ(w.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cmd::Quit>(w.commands[0]));

    EXPECT_FALSE(w.view.about_open);
    w.click({14 + 8 + 55 + 13, 22});  // the brand
    EXPECT_TRUE(w.view.about_open);

    const tk::Vec2 empty{600, 22};
    bool maximise = false;
    for (int i = 0; i < 2; ++i) {
        for (const auto& out :
             {w.h.frame({tk::test::move_to(empty), tk::test::press(empty)}, w.build),
              w.h.frame({tk::test::release(empty)}, w.build)})
            for (const auto& c : out.platform.commands)
                if (auto* m = std::get_if<tk::viewport_command::Maximize>(&c))
                    maximise = m->maximized;
    }
    EXPECT_TRUE(maximise);

    // A drag asks for a move from where the press was: the window manager counts the pointer's
    // travel from there, also the way it went before the frame saw the drag.
    const tk::Vec2 grip{700, 22};
    std::optional<tk::Vec2> moved_from;
    int moves = 0;
    for (const auto& out : {w.h.frame({tk::test::move_to(grip), tk::test::press(grip)}, w.build),
                            w.h.frame({tk::test::move_to({740, 50})}, w.build),
                            w.h.frame({tk::test::move_to({780, 70})}, w.build),
                            w.h.frame({tk::test::release({780, 70})}, w.build)})
        for (const auto& c : out.platform.commands)
            if (auto* m = std::get_if<tk::viewport_command::BeginMove>(&c)) {
                moved_from = m->press;
                ++moves;
            }
    EXPECT_EQ(moves, 1);
    ASSERT_TRUE(moved_from.has_value());
    EXPECT_EQ(moved_from->x, grip.x);
    EXPECT_EQ(moved_from->y, grip.y);
}

TEST(MainWindowDrawing, TheDetailAreaHoldsTheComparisonAboveTheControls) {
    DrawnWindow w;
    const WorkspaceRects rects =
        workspace_rects(window_regions({{0, 0}, {1180, 760}}, false).central, false, false);
    const tk::Rect comparison = rects.comparison.expand(0.5f);
    for (const std::string_view label : {"A", "B"}) {
        SCOPED_TRACE(label);
        const tk::A11yNode* card = w.h.ctx.a11y().find(tk::Role::Button, label);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(comparison.contains(card->rect.min));
        EXPECT_TRUE(comparison.contains(card->rect.max));
        EXPECT_LT(card->rect.max.y, rects.controls.min.y);
    }
    const tk::A11yNode* blend = w.h.ctx.a11y().find(tk::Role::Slider, "Blend");
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(comparison.contains(blend->rect.center()));

    // A click at the centre of either card selects its scene, and nothing else.
    for (const auto& [label, slot] : {std::pair{"A", engine::kSceneA}, {"B", engine::kSceneB}}) {
        SCOPED_TRACE(label);
        w.commands.clear();
        w.click(w.h.ctx.a11y().find(tk::Role::Button, label)->rect.center());
        EXPECT_EQ(
            w.commands,
            (std::vector<AppCommand>{cmd::EditAudition{engine::AuditionRequest::Select{slot}}}));
    }
}

// Space plays while a value control holds the focus (it takes only its arrows), and while a
// button holds a focus that a click gave it: only a focus the keyboard moved there takes Space.
TEST(MainWindowDrawing, SpacePlaysWhileTheBlendSliderHasTheFocus) {
    DrawnWindow w(true);
    const auto plays = [&] {
        return std::count(w.commands.begin(), w.commands.end(), AppCommand{cmd::PlayPause{}});
    };
    const struct {
        const char* name;
        tk::Role role;
        const char* label;
        long plays;
    } cases[] = {
        {"the Blend slider", tk::Role::Slider, "Blend", 1},
        {"scene card B", tk::Role::Button, "B", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tk::A11yNode* node = w.h.ctx.a11y().find(c.role, c.label);
        ASSERT_NE(node, nullptr);
        w.click(node->rect.center());
        w.h.frame({tk::test::move_to({600, 22})}, w.build);
        ASSERT_TRUE(w.h.ctx.focus().has_focus(w.h.ctx.a11y().find(c.role, c.label)->id));
        w.commands.clear();
        w.h.frame({tk::test::key(tk::Key::Space), tk::test::key(tk::Key::Space, false)}, w.build);
        EXPECT_EQ(plays(), c.plays);
    }
}

// In the plug-in's editor the editing row follows the menu titles in the title bar: it starts
// after the last title as drawn, at the editor's usual and smallest widths.
TEST(MainWindowDrawing, TheEditorsEditingRowStartsAfterTheMenuTitles) {
    for (const float width : {1080.0f, 900.0f}) {
        SCOPED_TRACE(width);
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {width, 680}};
        auto state = AppState::with_defaults(true);
        MainWindowView view;
        const auto build = [&](tk::Ui& ui) { (void)draw_main_window(ui, *state, view); };
        h.settle(build);
        const tk::A11yNode* help = h.ctx.a11y().find(tk::Role::Button, "Help");
        ASSERT_NE(help, nullptr);
        // "Presets" titles the first menu and labels the row's library toggle: the toggle is the
        // one further right.
        std::optional<tk::Rect> toggle;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (n.label == "Presets" && n.rect.max.y <= kTitleBarHeight &&
                (!toggle || n.rect.min.x > toggle->min.x))
                toggle = n.rect;
        ASSERT_TRUE(toggle.has_value());
        EXPECT_GT(toggle->min.x, help->rect.max.x + 5.0f)
            << "the row's first button lies over the Help title";
    }
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

// "Measured" shows what was measured while it still speaks for the mix, and "Ready" once the mix
// moved on, live input runs or a Dov Uduzur bank is open.
TEST(MainWindowStatus, MeasuredShowsTheMeasurementWhileItHolds) {
    auto state = AppState::with_defaults(false);
    auto result = std::make_shared<engine::LevelMatch>();
    result->patch = state->audition.program().effective();
    result->target = -14.0f;
    result->meters.integrated_lufs = -14.2f;
    result->meters.true_peak_db = -1.04f;
    state->level_measurement = result;
    state->status = "Measured";
    const std::string measured = format_level_db(kit::Language::En, -14.2) + " LUFS";
    EXPECT_EQ(status_text(*state, kit::Language::En),
              "Target  " + format_number(kit::Language::En, 0, -14.0) +
                  " LUFS    \u00b7    Measured  " + measured + "    \u00b7    " +
                  format_level_db(kit::Language::En, -1.04) + " dBTP");
    EXPECT_NE(status_text(*state, kit::Language::De).find("Ziel  "), std::string::npos);

    struct Case {
        const char* name;
        std::function<void(AppState&)> change;
    };
    const std::vector<Case> cases = {
        {"a control moved",
         [](AppState& s) {
             (void)s.audition.apply(engine::AuditionRequest::SetValue{2, 0.5f});
         }},
        {"live input", [](AppState& s) { s.live_input = true; }},
        {"no measurement", [](AppState& s) { s.level_measurement.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = AppState::with_defaults(false);
        changed->level_measurement = result;
        changed->status = "Measured";
        c.change(*changed);
        EXPECT_EQ(status_text(*changed, kit::Language::En), "Ready");
        EXPECT_EQ(status_text(*changed, kit::Language::ZhCn),
                  translate(kit::Language::ZhCn, "Ready"));
    }
}

// The rate and the latency of 384 frames at the device's rate (a rate of 0 counts as 1).
TEST(MainWindowStatus, RateText) {
    auto state = AppState::with_defaults(false);
    for (const auto& [rate, text] :
         {std::pair<std::uint32_t, std::string>{48000, "48.0 kHz    \u00b7    8.0 ms"},
          {44100, "44.1 kHz    \u00b7    8.7 ms"},
          {0, "0.0 kHz    \u00b7    384000.0 ms"}}) {
        state->device_rate = rate;
        EXPECT_EQ(rate_text(*state, kit::Language::En), text);
    }
}

// The status bar is the kit's status shell holding the status line, translated as it is drawn:
// a status set before the language changed follows the language.
TEST(MainWindowStatus, TheStatusBarTranslatesWhenItDraws) {
    DrawnWindow w;
    const auto status_label = [&](std::string_view text) -> const tk::A11yNode* {
        const tk::A11yNode* n = w.h.ctx.a11y().find(tk::Role::Label, text);
        return n != nullptr && n->rect.min.y >= 760.0f - kit::kStatusPanelHeight - 0.5f ? n
                                                                                        : nullptr;
    };
    EXPECT_NE(status_label("Ready"), nullptr);

    w.state->status = "Host input";
    kit::set_language(w.h.ctx, kit::Language::De);
    w.h.settle(w.build);
    EXPECT_NE(status_label("Host-Eingang"), nullptr);

    w.state->status = "Ready";
    kit::set_language(w.h.ctx, kit::Language::ZhCn);
    w.h.settle(w.build);
    EXPECT_NE(status_label(translate(kit::Language::ZhCn, "Ready")), nullptr);
}

// The status bar shows the measurement while it speaks for what plays, and "Ready" while a Dov
// Uduzur preview is open (its versions play instead), then the measurement again once the
// preview closes on the measured mix.
TEST(MainWindowStatus, TheStatusBarHidesTheMeasurementWhileAPreviewIsOpen) {
    DrawnWindow w;
    auto result = std::make_shared<engine::LevelMatch>();
    result->patch = w.state->audition.program().effective();
    result->target = -14.0f;
    result->meters.integrated_lufs = -14.2f;
    result->meters.true_peak_db = -1.04f;
    w.state->level_measurement = result;
    w.state->status = "Measured";
    const std::string measured = status_text(*w.state, kit::Language::En);
    ASSERT_NE(measured, "Ready");
    const auto status_bar_shows = [&](std::string_view text) {
        const tk::A11yNode* n = w.h.ctx.a11y().find(tk::Role::Label, text);
        return n != nullptr && n->rect.min.y >= 760.0f - kit::kStatusPanelHeight - 0.5f;
    };
    w.h.settle(w.build);
    EXPECT_TRUE(status_bar_shows(measured));

    auto bank = engine::AuditionBank::from_assist(w.state->audition,
                                                  engine::AssistSuggestion{.rate = 48000});
    ASSERT_TRUE(bank);
    w.state->mix_assist.emplace(std::move(*bank));
    ASSERT_EQ(w.state->audition.program().effective(), result->patch);
    w.h.settle(w.build);
    EXPECT_TRUE(status_bar_shows("Ready"));
    EXPECT_FALSE(status_bar_shows(measured));

    w.state->mix_assist.reset();
    w.h.settle(w.build);
    EXPECT_TRUE(status_bar_shows(measured));
}

// The product's name in the title bar is set in "barlow" at 19 points once the application's
// faces are registered.
TEST(MainWindowLayout, TheBrandIsSetInItsOwnFace) {
    tk::test::Harness h;
    register_interface_faces(h.ctx);
    tk::FontId font;
    h.frame({}, [&](tk::Ui& ui) { font = brand_name_font(ui); });
    EXPECT_EQ(font, h.ctx.fonts().font_of("barlow", 19.0f));
    EXPECT_NE(font.file_family, 0);
}

}  // namespace
}  // namespace dizirev::app
