// The editor's own frame, as the editor thread runs it, against the program's: every row of its
// menus and every control of its title bar gives the sheet, the file dialog or the change it gives
// in the program, and keys typed into a text field or under a sheet never reach the shortcuts that
// change what plays. Clicks and keys go through the toolkit's input, headless, on a manual clock;
// file dialogs are answered by a scripted service, a reference by a real WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "app/state/file_dialog.hpp"
#include "app/views/about_chain.hpp"
#include "engine/core/audition.hpp"
#include "engine/service/scope.hpp"
#include "plugin/editor_app.hpp"
#include "tests/plugin/host.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ui_harness.hpp"
#include "tests/support/wav16.hpp"

namespace dizirev::plugin {
namespace {

namespace pid = dsp::param_id;
using engine::AuditionRequest;

constexpr tk::Modifiers kCtrl{.ctrl = true, .command = true};
constexpr tk::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};
constexpr float kTitleBarBottom = 44.0f;
// A sheet grows to its size over a few frames.
constexpr int kSheetFrames = 8;

// The editor at its default size on the headless toolkit, with a scripted file-dialog service.
struct Editor {
    testing::ComponentHandler handler;  // outlives the queue, which holds a reference to it
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>();
    std::shared_ptr<EditQueue> edits = std::make_shared<EditQueue>();
    std::shared_ptr<app::ScriptedDialogs> dialogs = std::make_shared<app::ScriptedDialogs>();
    std::unique_ptr<HostEditorApp> app;
    tk::test::Harness h;
    std::vector<std::string> urls;  // what the frames asked the editor to open

    Editor() {
        edits->set_handler(&handler);
        app = HostEditorApp::create({store, edits}, dialogs);
        h.viewport.screen_rect = {{0, 0}, {1080, 680}};
        frames(6);
    }
    ~Editor() {
        app.reset();
        edits->shutdown();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void frame(std::vector<tk::Event> events = {}) {
        // As the editor thread asks before each pass (the meters take what the audio measured).
        (void)app->needs_repaint();
        app->prepare_frame(h.ctx);
        const tk::FullOutput out = h.frame(std::move(events), [&](tk::Ui& ui) { app->update(ui); });
        for (const auto& command : out.platform.commands)
            if (const auto* url = std::get_if<tk::viewport_command::OpenUrl>(&command))
                urls.push_back(url->url);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    app::AppState& state() { return *app->application(); }
    void edit(AuditionRequest request) { state().dispatch(h.ctx, app::cmd::EditAudition{request}); }

    // The node labelled `label` that `where` accepts; the leftmost when several are (the
    // rightmost with `rightmost`).
    const tk::A11yNode* node(std::string_view label,
                             const std::function<bool(const tk::A11yNode&)>& where,
                             bool rightmost = false) {
        const tk::A11yNode* found = nullptr;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (n.label == label && where(n) &&
                (found == nullptr || (n.rect.min.x < found->rect.min.x) != rightmost))
                found = &n;
        return found;
    }
    std::set<std::uint64_t> node_ids() {
        std::set<std::uint64_t> ids;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            ids.insert(n.id.value());
        return ids;
    }
    // A primary click: the pointer's move, press and release each in a frame of its own, and a few
    // frames for what it opened to settle.
    void click(tk::Vec2 at) {
        frame({tk::test::move_to(at)});
        frame({tk::test::press(at)});
        frame({tk::test::release(at)});
        frames(4);
    }
    // Clicks the control of the title bar labelled `label` (a menu title with `menu`: the
    // titles come first, the editing controls after them); false when there is none.
    bool click_in_title_bar(std::string_view label, bool menu = false) {
        const tk::A11yNode* n = node(
            label, [](const tk::A11yNode& a) { return a.rect.max.y <= kTitleBarBottom + 1; },
            !menu);
        if (n == nullptr)
            return false;
        click(n->rect.center());
        return true;
    }
    // Opens the menu titled `menu` and clicks its row `row` (a node the open menu added).
    bool choose(std::string_view menu, std::string_view row) {
        const std::set<std::uint64_t> before = node_ids();
        if (!click_in_title_bar(menu, true))
            return false;
        const tk::A11yNode* n = node(row, [&](const tk::A11yNode& a) {
            return !before.contains(a.id.value()) && a.rect.min.y >= kTitleBarBottom;
        });
        if (n == nullptr)
            return false;
        click(n->rect.center());
        return true;
    }
    // Clicks a control the open sheet added (labelled `label`).
    bool click_new(const std::set<std::uint64_t>& before, std::string_view label) {
        const tk::A11yNode* n = node(label, [&](const tk::A11yNode& a) {
            return !before.contains(a.id.value()) && a.rect.min.y >= kTitleBarBottom;
        });
        if (n == nullptr)
            return false;
        click(n->rect.center());
        return true;
    }
    // Key presses (and releases), one frame each, with the text a keyboard types for them.
    void press(tk::Key key, tk::Modifiers m = {}, std::string text = {}) {
        std::vector<tk::Event> events{tk::test::key(key, true, m)};
        if (!text.empty())
            events.emplace_back(tk::event::Text{std::move(text)});
        frame(std::move(events));
        frame({tk::test::key(key, false, m)});
    }
    void type(std::string_view text) {
        for (const char c : text) {
            if (c == ' ') {
                press(tk::Key::Space, {}, " ");
            } else {
                const char lower = static_cast<char>(c | 0x20);
                const auto key = static_cast<tk::Key>(static_cast<int>(tk::Key::A) + (lower - 'a'));
                press(key, tk::Modifiers{.shift = c != lower}, std::string(1, c));
            }
        }
        frames(2);
    }
};

// What plays, and what the undo history could change of it.
struct Sound {
    engine::Program program;
    std::size_t undo = 0;
    std::size_t redo = 0;
    std::uint8_t match_level = 0;
    std::uint8_t listen_mode = 0;
    bool assist = false;
    friend bool operator==(const Sound& a, const Sound& b) {
        return !engine::program_changed(a.program, b.program) && a.undo == b.undo &&
               a.redo == b.redo && a.match_level == b.match_level &&
               a.listen_mode == b.listen_mode && a.assist == b.assist;
    }
};
Sound sound(app::AppState& s) {
    return Sound{s.audition.program(),
                 s.audition.undo().size(),
                 s.audition.redo().size(),
                 s.match_level,
                 s.listen_mode,
                 s.mix_assist_requested || s.mix_assist.has_value()};
}

// A reference loaded as the user loads one: through the dialog, answered with a real file.
void load_reference(Editor& e, const std::filesystem::path& wav) {
    e.state().pick_file(app::FileDialogKind::Reference);
    ASSERT_TRUE(e.dialogs->finish(wav));
    ASSERT_TRUE(test::eventually([&] {
        e.frame();
        return e.state().reference.has_value() && e.state().reference_analysis != nullptr;
    }));
    e.dialogs->requests.clear();
    e.frames(2);
}

// What the audio thread measures of a host's signal: a rough tone, in and out, for a second.
void play_signal(Editor& e) {
    engine::ScopeBuffers& rings = *e.store->analysis_rings();
    std::vector<engine::ScopeSample> samples(engine::kScopeBatch);
    for (int block = 0; block < 48000 / static_cast<int>(engine::kScopeBatch); ++block) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float v = (i % 64 < 32 ? 0.3f : -0.3f) + ((i * 7919) % 97) / 970.0f;
            samples[i] = {v, v, v, v};
        }
        (void)rings.scope.push(std::span<const engine::ScopeSample>(samples));
        if (block % 32 == 0)
            e.frame();
    }
    e.frames(4);
}

// Which of the window's sheets shows: its flag is up and its contents are drawn.
enum class Sheet : std::uint8_t { None, About, Shortcuts, Notices, Settings, NamePrompt };
std::ostream& operator<<(std::ostream& out, Sheet sheet) {
    constexpr std::array<const char*, 6> kNames = {"no sheet",    "About",    "the shortcuts",
                                                   "the notices", "Settings", "the name prompt"};
    return out << kNames[static_cast<std::size_t>(sheet)];
}

Sheet sheet_shown(Editor& e) {
    const auto has = [&](tk::Role role, std::string_view label) {
        return e.h.ctx.a11y().find(role, label) != nullptr;
    };
    const app::AppState& s = e.state();
    std::vector<Sheet> shown;
    if (s.settings_requested && has(tk::Role::Button, "Reset mix"))
        shown.push_back(Sheet::Settings);
    if (s.naming.kind.has_value() && e.h.ctx.top_modal().has_value())
        shown.push_back(Sheet::NamePrompt);
    switch (app::about_surface(e.app->view())) {
        case app::AboutSurface::About:
            if (has(tk::Role::Button, "Shortcuts") && has(tk::Role::Button, "Notices"))
                shown.push_back(Sheet::About);
            break;
        case app::AboutSurface::Shortcuts:
            if (e.h.ctx.top_modal().has_value())
                shown.push_back(Sheet::Shortcuts);
            break;
        case app::AboutSurface::Notices:
            if (e.h.ctx.top_modal().has_value())
                shown.push_back(Sheet::Notices);
            break;
        case app::AboutSurface::None:
            break;
    }
    if (shown.size() == 1)
        return shown.front();
    return Sheet::None;
}

// One control of the editor's window and what choosing it must give.
struct Control {
    const char* name;
    // How it is reached: a menu's row, a title-bar control, or a key with its modifiers.
    std::variant<std::pair<const char*, const char*>, const char*,
                 std::pair<tk::Key, tk::Modifiers>>
        reach;
    std::function<void(Editor&)> setup = [](Editor&) {};
    Sheet sheet = Sheet::None;
    const char* dialog = nullptr;  // the title of the one file dialog it opens
    // The change it makes, read after the frames that ran its command; none: what plays stays.
    std::function<bool(Editor&)> changed = {};
};

TEST(EditorFrame, EveryMenuRowAndTitleBarControlGivesWhatTheProgramGives) {
    test_support::ScratchDir dir("editor-frame");
    const std::filesystem::path wav = dir.path() / "reference.wav";
    {
        std::vector<std::int16_t> samples(48000 * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>((i / 2) % 64 < 32 ? 6000 : -6000);
        test_support::write_wav16(wav, samples, 48000);
    }
    const auto with_reference = [&wav](Editor& e) { load_reference(e, wav); };
    const auto playing_with_reference = [&wav](Editor& e) {
        load_reference(e, wav);
        play_signal(e);
    };
    // Drive away from its default, as one step of the history.
    constexpr float kDriven = 9.0f;
    const auto with_history = [](Editor& e) {
        e.edit(AuditionRequest::SetValue{pid::kDrive, kDriven});
    };
    const auto value = [](Editor& e, std::uint32_t id) {
        return e.state().audition.program().selected_scene().patch.plain(id);
    };
    const auto blend = [](Editor& e) { return e.state().audition.program().morph; };
    using Menu = std::pair<const char*, const char*>;
    using Keys = std::pair<tk::Key, tk::Modifiers>;
    const std::string about = "About Dizirev";

    const std::vector<Control> controls = {
        // The first menu, "Presets" in a host.
        {.name = "Open reference",
         .reach = Menu{"Presets", "Open reference"},
         .dialog = "Reference"},
        {.name = "Remove reference",
         .reach = Menu{"Presets", "Remove reference"},
         .setup = with_reference,
         .changed = [](Editor& e) { return !e.state().reference.has_value(); }},
        {.name = "Load preset", .reach = Menu{"Presets", "Load preset"}, .dialog = "Load preset"},
        {.name = "Save preset",
         .reach = Menu{"Presets", "Save preset"},
         .sheet = Sheet::NamePrompt},
        {.name = "Save preset file",
         .reach = Menu{"Presets", "Save preset file…"},
         .dialog = "Save preset"},
        {.name = "Settings", .reach = Menu{"Presets", "Settings"}, .sheet = Sheet::Settings},
        // Edit.
        {.name = "Undo",
         .reach = Menu{"Edit", "Undo"},
         .setup = with_history,
         .changed = [&](Editor& e) { return value(e, pid::kDrive) != kDriven; }},
        {.name = "Redo",
         .reach = Menu{"Edit", "Redo"},
         .setup =
             [&](Editor& e) {
                 with_history(e);
                 e.edit(AuditionRequest::Undo{});
             },
         .changed = [&](Editor& e) { return value(e, pid::kDrive) == kDriven; }},
        {.name = "Dov Uduzur",
         .reach = Menu{"Edit", "Dov Uduzur"},
         .changed = [](Editor& e) { return e.state().mix_assist_requested; }},
        {.name = "Copy to other slot",
         .reach = Menu{"Edit", "Copy to other slot"},
         .setup = with_history,
         .changed =
             [](Editor& e) {
                 return e.state().audition.program().scenes[1].patch.plain(pid::kDrive) == kDriven;
             }},
        {.name = "Keep blend",
         .reach = Menu{"Edit", "Keep blend"},
         .setup =
             [](Editor& e) {
                 e.edit(AuditionRequest::SetValue{pid::kDrive, kDriven});
                 e.edit(AuditionRequest::SetMorph{0.5f});
             },
         .changed = [&](Editor& e) { return blend(e) != 0.5f; }},
        {.name = "Match tone",
         .reach = Menu{"Edit", "Match tone"},
         .setup = playing_with_reference,
         .changed = [](Editor& e) { return !e.state().audition.undo().empty(); }},
        {.name = "Reset sound",
         .reach = Menu{"Edit", "Reset sound"},
         .setup = with_history,
         .changed = [&](Editor& e) { return value(e, pid::kDrive) != kDriven; }},
        // Listen.
        {.name = "Match level",
         .reach = Menu{"Listen", "Match level"},
         .changed = [](Editor& e) { return e.state().match_level != 0; }},
        {.name = "Bypass",
         .reach = Menu{"Listen", "Bypass"},
         .changed = [&](Editor& e) { return value(e, pid::kBypass) != 0.0f; }},
        {.name = "Mono",
         .reach = Menu{"Listen", "Mono"},
         .changed = [](Editor& e) { return e.state().listen_mode == 1; }},
        {.name = "Sides",
         .reach = Menu{"Listen", "Sides"},
         .changed = [](Editor& e) { return e.state().listen_mode == 2; }},
        {.name = "Delta",
         .reach = Menu{"Listen", "Delta"},
         .changed = [](Editor& e) { return e.state().listen_mode == 3; }},
        {.name = "Stereo",
         .reach = Menu{"Listen", "Stereo"},
         .setup = [](Editor& e) { e.state().listen_mode = 2; },
         .changed = [](Editor& e) { return e.state().listen_mode == 0; }},
        // View.
        {.name = "Presets pane",
         .reach = Menu{"View", "Presets"},
         .changed = [](Editor& e) { return e.app->view().library_hidden; }},
        {.name = "Loudness pane",
         .reach = Menu{"View", "Loudness"},
         .changed = [](Editor& e) { return e.app->view().loudness_hidden; }},
        {.name = "Reset meters",
         .reach = Menu{"View", "Reset meters"},
         .changed = [](Editor& e) { return e.store->analysis_rings()->take_meter_reset(); }},
        // Help.
        {.name = "Keyboard shortcuts",
         .reach = Menu{"Help", "Keyboard shortcuts"},
         .sheet = Sheet::Shortcuts},
        {.name = "About", .reach = Menu{"Help", "About Dizirev"}, .sheet = Sheet::About},
        // The title bar.
        {.name = "the logo", .reach = "About Dizirev", .sheet = Sheet::About},
        {.name = "Reference button", .reach = "Reference", .dialog = "Reference"},
        {.name = "Match tone button",
         .reach = "Match tone",
         .setup = playing_with_reference,
         .changed = [](Editor& e) { return !e.state().audition.undo().empty(); }},
        {.name = "Presets button",
         .reach = "Presets",
         .changed = [](Editor& e) { return e.app->view().library_hidden; }},
        {.name = "Undo button",
         .reach = "Undo",
         .setup = with_history,
         .changed = [&](Editor& e) { return value(e, pid::kDrive) != kDriven; }},
        {.name = "Redo button",
         .reach = "Redo",
         .setup =
             [&](Editor& e) {
                 with_history(e);
                 e.edit(AuditionRequest::Undo{});
             },
         .changed = [&](Editor& e) { return value(e, pid::kDrive) == kDriven; }},
        {.name = "Save preset button",
         .reach = "Save preset",
         .setup = [](Editor& e) { ASSERT_TRUE(e.click_in_title_bar("Presets")); },
         .sheet = Sheet::NamePrompt},
        {.name = "the listening button's Mono",
         .reach = Menu{"Stereo", "Mono"},
         .changed = [](Editor& e) { return e.state().listen_mode == 1; }},
        {.name = "Match level button",
         .reach = "Match level",
         .changed = [](Editor& e) { return e.state().match_level != 0; }},
        {.name = "Bypass button",
         .reach = "Bypass",
         .changed = [&](Editor& e) { return value(e, pid::kBypass) != 0.0f; }},
        // The keys of the same rows.
        {.name = "Ctrl+R", .reach = Keys{tk::Key::R, kCtrl}, .dialog = "Reference"},
        {.name = "Ctrl+L", .reach = Keys{tk::Key::L, kCtrl}, .dialog = "Load preset"},
        {.name = "Ctrl+,", .reach = Keys{tk::Key::Comma, kCtrl}, .sheet = Sheet::Settings},
        {.name = "Ctrl+Alt+S",
         .reach = Keys{tk::Key::S, tk::Modifiers{.ctrl = true, .alt = true, .command = true}},
         .sheet = Sheet::NamePrompt},
        {.name = "B",
         .reach = Keys{tk::Key::B, {}},
         .changed =
             [&](Editor& e) { return e.state().audition.program().selected == engine::kSceneB; }},
        {.name = "Ctrl+Z",
         .reach = Keys{tk::Key::Z, kCtrl},
         .setup = with_history,
         .changed = [&](Editor& e) { return value(e, pid::kDrive) != kDriven; }},
        {.name = "Ctrl+O is the host's", .reach = Keys{tk::Key::O, kCtrl}},
        {.name = "Space is the host's", .reach = Keys{tk::Key::Space, {}}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        Editor e;
        c.setup(e);
        e.frames(2);
        const Sound before = sound(e.state());
        if (const auto* row = std::get_if<Menu>(&c.reach)) {
            if (!e.choose(row->first, row->second)) {
                ADD_FAILURE() << "no row " << row->second;
                continue;
            }
        } else if (const auto* label = std::get_if<const char*>(&c.reach)) {
            if (!e.click_in_title_bar(*label)) {
                ADD_FAILURE() << "no control " << *label;
                continue;
            }
        } else {
            const auto& [key, modifiers] = std::get<Keys>(c.reach);
            e.press(key, modifiers);
        }
        e.frames(kSheetFrames);
        EXPECT_EQ(sheet_shown(e), c.sheet);
        std::vector<std::string> titles;
        for (const app::FileDialogRequest& r : e.dialogs->requests)
            titles.push_back(r.title.value_or(""));
        EXPECT_EQ(titles, c.dialog != nullptr ? std::vector<std::string>{c.dialog}
                                              : std::vector<std::string>{});
        if (c.changed)
            EXPECT_TRUE(c.changed(e)) << "nothing changed";
        else
            EXPECT_TRUE(sound(e.state()) == before) << "what plays changed";
    }
}

// About leads to the keyboard shortcuts and the notices and back, and its links leave the frame
// for the editor's `open_link`.
TEST(EditorFrame, AboutLeadsToItsSheetsAndItsLinksLeaveForTheDesktop) {
    Editor e;
    ASSERT_TRUE(e.choose("Help", "About Dizirev"));
    e.frames(kSheetFrames);
    ASSERT_EQ(sheet_shown(e), Sheet::About);
    for (const auto& [button, sheet] :
         {std::pair{"Shortcuts", Sheet::Shortcuts}, std::pair{"Notices", Sheet::Notices}}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(e.click_new({}, button));
        e.frames(kSheetFrames);
        EXPECT_EQ(sheet_shown(e), sheet);
        e.press(tk::Key::Escape);
        e.frames(kSheetFrames);
        EXPECT_EQ(sheet_shown(e), Sheet::About) << "closing it returns to About";
    }
    const tk::A11yNode* link = nullptr;
    for (const tk::A11yNode& n : e.h.ctx.a11y().nodes())
        if (n.role == tk::Role::Link && link == nullptr)
            link = &n;
    ASSERT_NE(link, nullptr);
    e.click(link->rect.center());
    ASSERT_EQ(e.urls.size(), 1u);
    EXPECT_TRUE(e.urls.front().starts_with("https://")) << e.urls.front();
}

// Typing into the preset name prompt, into the library's search field or under the Settings
// sheet changes nothing that plays: no scene, no value, no step of the undo history, no listening
// choice. The letters are those of the shortcuts that would (A and B switch scenes, M matches the
// level, Shift+B bypasses), then the undo, redo and Dov Uduzur keys.
TEST(EditorFrame, KeysTypedIntoATextFieldOrUnderASheetChangeNothingThatPlays) {
    struct Case {
        const char* name;
        std::function<void(Editor&)> open;
        // Where the typed text went (none: nowhere to type).
        std::function<std::optional<std::string>(Editor&)> typed;
    };
    const std::vector<Case> cases = {
        {"the preset name prompt",
         [](Editor& e) { ASSERT_TRUE(e.choose("Presets", "Save preset")); },
         [](Editor& e) { return std::optional<std::string>(e.state().naming.name); }},
        {"the library's search",
         [](Editor& e) {
             const tk::A11yNode* search = e.h.ctx.a11y().find(tk::Role::Button, "Search");
             ASSERT_NE(search, nullptr);
             e.click(search->rect.center());
             const tk::A11yNode* field = nullptr;
             for (const tk::A11yNode& n : e.h.ctx.a11y().nodes())
                 if (n.role == tk::Role::TextInput)
                     field = &n;
             ASSERT_NE(field, nullptr);
             e.click(field->rect.center());
         },
         [](Editor& e) { return std::optional<std::string>(e.app->view().library.query); }},
        {"the Settings sheet", [](Editor& e) { ASSERT_TRUE(e.choose("Presets", "Settings")); },
         [](Editor&) { return std::optional<std::string>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        // Scene B with a step to undo: every shortcut above would change something.
        e.edit(AuditionRequest::Select{engine::kSceneB});
        e.edit(AuditionRequest::SetValue{pid::kDrive, 9.0f});
        e.frames(2);
        const Sound before = sound(e.state());
        c.open(e);
        e.frames(kSheetFrames);
        e.type("Bass boost am");
        e.press(tk::Key::B, tk::Modifiers{.shift = true}, "B");
        if (const std::optional<std::string> typed = c.typed(e)) {
            EXPECT_EQ(*typed, "Bass boost amB");
        }
        e.press(tk::Key::Z, kCtrl);
        e.press(tk::Key::Z, kCtrlShift);
        e.press(tk::Key::M, kCtrlShift);
        e.frames(2);
        EXPECT_TRUE(sound(e.state()) == before);
        EXPECT_EQ(e.state().audition.program().selected, engine::kSceneB);
    }
}

// Escape ends a Dov Uduzur analysis that waits for the host's audio, before any other key.
TEST(EditorFrame, EscapeCancelsAWaitingAnalysis) {
    Editor e;
    ASSERT_TRUE(e.choose("Edit", "Dov Uduzur"));
    ASSERT_TRUE(e.state().mix_assist_requested);
    e.frame({tk::test::key(tk::Key::Escape), tk::test::key(tk::Key::B)});
    e.frames(2);
    EXPECT_FALSE(e.state().mix_assist_requested);
    EXPECT_FALSE(e.state().mix_assist.has_value());
    EXPECT_EQ(e.state().audition.program().selected, engine::kSceneA) << "B waited its turn";
}

}  // namespace
}  // namespace dizirev::plugin
