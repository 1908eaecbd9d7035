/*
 * Tests the settings sheet on two levels: plain functions that turn a route, a buffer size, or a
 * row width into values, and the rows as drawn. For the drawn rows a fixture runs a few frames on
 * the headless harness, and the tests then look up roles and labels in the accessibility tree. The
 * test sets up the state before drawing, and whatever the rows ask for arrives as queued commands
 * instead of changing that state. The last test calls the opening function directly and draws
 * nothing.
 */
#include "app/views/settings_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

TEST(SettingsSheet, RouteChangesOnlyWhenTheWorkingRouteDiffers) {
    // The baseline for every case. Each of the last three cases differs from it in exactly one
    // field, so a comparison that overlooked the input, the output or the frame count would fail
    // its own case.
    const engine::Route current{.input = "Mic", .output = std::nullopt, .frames = 512};
    struct Case {
        const char* name;
        engine::Route working;
        bool queued;
    };
    const std::vector<Case> cases = {
        {"the size in effect", current, false},
        {"1024 frames", {.input = "Mic", .output = std::nullopt, .frames = 1024}, true},
        {"an output", {.input = "Mic", .output = "Studio A", .frames = 512}, true},
        {"the default input", {.input = std::nullopt, .output = std::nullopt, .frames = 512}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = route_change(current, c.working);
        // An unchanged route must give an empty optional, not a change equal to the current route.
        // A mismatch here ends the test before the route is read.
        ASSERT_EQ(change.has_value(), c.queued);
        if (change) {
            EXPECT_EQ(change->route, c.working);
        }
    }
}

// The labels are asked for in German, hence the capital S in "Samples"; the English row drawn
// further down says "512 samples".
TEST(SettingsSheet, BufferEntries) {
    const auto options = buffer_options(kit::Language::De);
    ASSERT_EQ(options.size(), 6u);
    EXPECT_EQ(options.front().label, "64 Samples");
    EXPECT_EQ(options.back().label, "2048 Samples");
    struct Case {
        std::uint32_t frames;
        std::size_t index;
    };
    // Sizes outside the list fall back to index 0 rather than to the nearest entry: 1000 gives 0,
    // although 1024 would be close.
    for (const Case c : {Case{64, 0}, Case{512, 3}, Case{2048, 5}, Case{1000, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(buffer_index(c.frames), c.index);
    }
    EXPECT_EQ(language_options().size(), static_cast<std::size_t>(kit::kLanguageCount));
    // Pins a position as well as a name: moving an entry across index 9 breaks this even when the
    // count still matches.
    EXPECT_EQ(language_options()[9].label, "Русский");
}

// Side by side, 446 - 248 - 4 leaves 194 for the label. At 300 the same sum gives 48, yet 60 is
// expected, so the label width is not simply the remainder there. One point less and the row
// stacks, with the label taking the full 299.
TEST(SettingsSheet, RowLayoutStacksBelow300Points) {
    struct Case {
        float width;
        bool stacked;
        float label_width;
    };
    // Item spacing 8: a gap of 4 between the label and the 248-point control.
    const std::vector<Case> cases = {
        {446.0f, false, 194.0f}, {300.0f, false, 60.0f}, {299.0f, true, 299.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const SettingsRowLayout l = settings_row_layout(c.width, kSettingsControlWidth, 8.0f);
        EXPECT_EQ(l.stacked, c.stacked);
        EXPECT_FLOAT_EQ(l.label_width, c.label_width);
        if (!c.stacked) {
            EXPECT_FLOAT_EQ(l.gap, 4.0f);
        }
    }
}

// The rows drawn for the program and for the plug-in's editor, read from the accessibility tree.
struct SettingsRows : ::testing::Test {
    tk::test::Harness h;
    // Null until a test assigns it, and draw() dereferences it, so the state comes first.
    // with_defaults(false) stands for the program, true for the plug-in's editor.
    std::unique_ptr<AppState> state;
    std::vector<AppCommand> commands;
    bool open = true;

    void draw() {
        h.viewport.screen_rect = {{0, 0}, {520, 700}};
        kit::register_fonts(h.ctx);
        for (int i = 0; i < 4; ++i) {
            // Cleared on each pass, so after draw() the list holds the last frame's commands
            // alone.
            commands.clear();
            h.frame({}, [&](tk::Ui& ui) {
                kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
                tk::Ui body = ui.child(tk::Rect{{20, 20}, {466, 680}}, tk::Layout{});
                audio_settings_rows(body, *state, open, commands);
            });
        }
    }
    // Needs role and label to match on one node; it says nothing about whether that control is
    // enabled.
    bool has(tk::Role role, std::string_view label) {
        return h.ctx.a11y().find(role, label) != nullptr;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& n : h.ctx.a11y().nodes())
            out.push_back(n.label);
        return out;
    }
};

TEST_F(SettingsRows, ProgramShowsDevicesAndAGoneDevice) {
    state = AppState::with_defaults(false);
    state->output_devices = {"Studio A", "Headphones"};
    state->input_devices = {"Mic", "Line"};
    state->devices_known = true;
    // A name missing from the known outputs above. The row must keep showing it, marked as
    // unavailable, instead of falling back to another device.
    state->route.output = "Gone box";
    draw();
    SCOPED_TRACE(testing::PrintToString(labels()));
    EXPECT_TRUE(has(tk::Role::Button, "Rescan devices"));
    EXPECT_TRUE(has(tk::Role::Button, "Live input"));
    EXPECT_TRUE(has(tk::Role::Button, "Demo"));
    EXPECT_TRUE(has(tk::Role::Button, "Reset mix"));
    const auto all = labels();
    // Searches for a part of any node's label, whatever its role, because a row's label may hold
    // more than the text looked for.
    const auto contains = [&](std::string_view text) {
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(contains("Device unavailable \u00b7 Gone box"));
    EXPECT_TRUE(contains("512 samples"));
    EXPECT_TRUE(contains("English"));
    // Nothing was chosen, so nothing is queued and the sheet stays open.
    for (const auto& c : commands)
        ADD_FAILURE() << "queued command " << c.index();
    EXPECT_TRUE(open);
}

TEST_F(SettingsRows, EditorShowsLanguageResetAndVersionOnly) {
    state = AppState::with_defaults(true);
    // The editor gets a known device as well, so the missing device rows come from the kind of
    // state and not from an empty list.
    state->output_devices = {"Studio A"};
    state->devices_known = true;
    draw();
    SCOPED_TRACE(testing::PrintToString(labels()));
    EXPECT_TRUE(has(tk::Role::Button, "Reset mix"));
    EXPECT_FALSE(has(tk::Role::Button, "Rescan devices"));
    EXPECT_FALSE(has(tk::Role::Button, "Live input"));
    EXPECT_FALSE(has(tk::Role::Button, "Demo"));
    const auto all = labels();
    // Covers the buffer size and the default device by their texts, in any role, where the button
    // checks above would miss them.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& l) {
                                return l.find("samples") != std::string::npos ||
                                       l.find("System default") != std::string::npos;
                            }),
              0);
}

TEST_F(SettingsRows, LiveInputTurnsTheButtonToStop) {
    state = AppState::with_defaults(false);
    state->live_input = true;
    state->input_dropouts = 3;
    draw();
    SCOPED_TRACE(testing::PrintToString(labels()));
    EXPECT_TRUE(has(tk::Role::Button, "Stop"));
    EXPECT_FALSE(has(tk::Role::Button, "Live input"));
}

// Nothing takes up the request between the two calls, so the second finds the sheet already asked
// for and must not queue another refresh.
TEST(SettingsSheetOpen, OpeningAsksForAFreshDeviceListOnce) {
    auto state = AppState::with_defaults(false);
    std::vector<AppCommand> commands;
    open_settings(*state, commands);
    open_settings(*state, commands);
    EXPECT_TRUE(state->settings_requested);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], AppCommand{cmd::RefreshDevices{}});
}

}  // namespace
}  // namespace dizirev::app
