// The keyboard on the program's own frame: while the welcome sheet is open Tab starts among the
// sheet's controls and stays there, Enter works only them, and nothing behind the sheet (the
// library, its preview buttons, the page tabs) is reached or changed; a name typed right after
// the shortcut that opens the preset name prompt reaches the prompt whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/program_window.hpp"
#include "kit/tk/input.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

struct ProgramFrames {
    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);
    MainWindowView view;
    std::function<void(tk::Ui&)> build = [this](tk::Ui& ui) {
        program_frame(ui, *state, view, nullptr);
    };
    ProgramFrames() { h.viewport.screen_rect = {{0, 0}, {1180, 760}}; }
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i)
            h.frame({}, build);
    }
    // A key pressed in one frame and released in the next.
    void key(tk::Key k, tk::Modifiers m = {}) {
        h.frame({tk::test::key(k, true, m)}, build);
        h.frame({tk::test::key(k, false, m)}, build);
    }
    [[nodiscard]] const tk::A11yNode* focused() {
        const auto& nodes = h.ctx.a11y().nodes();
        const auto it =
            std::ranges::find_if(nodes, [](const tk::A11yNode& n) { return n.focused; });
        return it == nodes.end() ? nullptr : &*it;
    }
    // What the window behind the sheet shows and holds: the accessible states of its own
    // controls (`window`), the status, the preview, the page and the parameters.
    [[nodiscard]] std::string behind(const std::set<std::uint64_t>& window) {
        std::string out = state->status + ";";
        out += state->mix_assist.has_value() ? "preview;" : "";
        out += state->mix_assist_requested ? "preview asked;" : "";
        out += state->preset_request_sent.has_value() ? "preset asked;" : "";
        out += std::to_string(static_cast<int>(view.controls.page)) + ";";
        for (const float v : state->current_view().params.values)
            out += std::to_string(v) + ",";
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (window.contains(n.id.value()))
                out += "\n" + n.label + "=" + n.value + (n.selected ? " selected" : "") +
                       (n.checked.value_or(false) ? " checked" : "");
        return out;
    }
};

// The path (nothing focused, Tab ×6, Enter) and the same with a control behind holding
// the focus as the sheet opens, which gets it back when the sheet closes.
TEST(ProgramKeys, TabAndEnterStayInTheOpenWelcomeSheet) {
    for (const bool focus_behind : {false, true}) {
        SCOPED_TRACE(focus_behind ? "a control behind had the focus" : "nothing had the focus");
        ProgramFrames p;
        // Every control of the window itself, seen with no sheet open.
        p.state->welcome_visible = false;
        p.settle();
        std::set<std::uint64_t> window_controls;
        for (const tk::A11yNode& n : p.h.ctx.a11y().nodes())
            window_controls.insert(n.id.value());
        ASSERT_GT(window_controls.size(), 20u);
        std::optional<tk::Id> had_focus;
        if (focus_behind) {
            p.key(tk::Key::Tab);
            ASSERT_NE(p.focused(), nullptr);
            had_focus = p.focused()->id;
        }

        p.state->welcome_visible = true;
        p.settle();
        const std::string before = p.behind(window_controls);
        for (int tab = 1; tab <= 6; ++tab) {
            SCOPED_TRACE("Tab " + std::to_string(tab));
            p.key(tk::Key::Tab);
            const tk::A11yNode* stop = p.focused();
            ASSERT_NE(stop, nullptr);
            EXPECT_FALSE(window_controls.contains(stop->id.value()))
                << "\"" << stop->label << "\" lies behind the sheet";
        }
        p.key(tk::Key::Enter);
        p.settle(5);
        EXPECT_EQ(p.behind(window_controls), before);

        // Closed, the sheet gives the keyboard back to where it was.
        p.state->welcome_visible = false;
        p.settle(5);
        if (had_focus) {
            EXPECT_TRUE(p.h.ctx.focus().has_focus(*had_focus));
        }
    }
}

// Ctrl+Alt+S, then "Bass boost" at once, key by key through the shell's queue: the prompt gets
// every letter, and neither B (scene B) nor Space (play) reaches the window behind it.
TEST(ProgramKeys, ANameTypedRightAfterTheShortcutReachesThePrompt) {
    ProgramFrames p;
    p.settle();
    const std::string name = "Bass boost";
    tk::InputQueue q;
    const tk::Modifiers chord{.ctrl = true, .alt = true, .command = true};
    q.push(tk::test::key(tk::Key::S, true, chord));
    q.push(tk::test::key(tk::Key::S, false, chord));
    for (const char c : name) {
        const tk::Key k =
            c == ' ' ? tk::Key::Space
                     : static_cast<tk::Key>(static_cast<int>(tk::Key::A) + (std::tolower(c) - 'a'));
        const tk::Modifiers shift{.shift = std::isupper(c) != 0};
        q.push(tk::test::key(k, true, shift));
        q.push(tk::event::Text{std::string(1, c)});
        q.push(tk::test::key(k, false, shift));
    }
    bool typing = false;
    for (int frames = 0; q.has_pending() && frames < 100; ++frames)
        typing = p.h.frame(q.take_frame(typing), p.build).platform.ime_allowed;
    p.settle(3);
    EXPECT_EQ(p.state->naming.kind, std::optional<std::uint8_t>(0));
    EXPECT_EQ(p.state->naming.name, name);
    EXPECT_EQ(p.state->current_view().program.selected, engine::kSceneA);
    EXPECT_FALSE(p.state->playing);
}

}  // namespace
}  // namespace dizirev::app
