// The editor's keys under a keymap of more than one layout, on an X server of the test's own whose
// keymap the test sets (a Latin layout first, then a Cyrillic and another Latin one): a key of the
// Cyrillic layout stands for its letter in the first Latin layout, so the letter shortcuts act,
// while what it types stays Cyrillic; a Latin layout keeps its own letters.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/edit_queue.hpp"
#include "plugin/editor/child_window.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/keyboard.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/param_store.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/keyboard_layouts.hpp"
#include "tests/support/own_display.hpp"

namespace dizirev::plugin::editor {
namespace {

using dizirev::test::eventually;

// The key-button state's bits: Shift, Control, Mod1 (Alt), and the layout group in bits 13-14.
constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kCtrl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t kCyrillic = 1u << 13;  // the second group: "ru"
constexpr std::uint16_t kFrench = 2u << 13;    // the third group: "fr"

// An X server of the test's own with a keymap of `layouts`, named by DISPLAY while it lives (the
// editor's connections find it there); it holds a connection, which keeps the keymap.
class LayoutsServer {
  public:
    explicit LayoutsServer(const std::string& layouts) {
        if (server_.name().empty())
            return;
        c_ = xcb_connect(server_.name().c_str(), nullptr);
        if (xcb_connection_has_error(c_) != 0)
            return;
        if (const char* d = std::getenv("DISPLAY"))
            kept_ = d;
        ::setenv("DISPLAY", server_.name().c_str(), 1);
        ready_ = test_support::set_keyboard_layouts(server_.name(), layouts);
    }
    ~LayoutsServer() {
        if (kept_)
            ::setenv("DISPLAY", kept_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        if (c_ != nullptr)
            xcb_disconnect(c_);
    }
    LayoutsServer(const LayoutsServer&) = delete;
    LayoutsServer& operator=(const LayoutsServer&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }
    xcb_connection_t* connection() const { return c_; }

    // The keycode whose first symbol (first group, first level) is `sym`, or 0.
    std::uint8_t keycode_of(xcb_keysym_t sym) const {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, XcbFree> map{
            xcb_get_keyboard_mapping_reply(
                c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr)};
        if (!map)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int k = 0; k < count; ++k)
            if (syms[k * map->keysyms_per_keycode] == sym)
                return static_cast<std::uint8_t>(setup->min_keycode + k);
        return 0;
    }

  private:
    test_support::OwnDisplay server_;
    xcb_connection_t* c_ = nullptr;
    std::optional<std::string> kept_;
    bool ready_ = false;
};

TEST(EditorLayouts, AKeyOfACyrillicLayoutIsItsLatinLetterAndTypesCyrillic) {
    const LayoutsServer server("us,ru,fr");
    ASSERT_TRUE(server.ready()) << "no X server with the layouts us, ru and fr";
    auto keyboard = Keyboard::create();
    ASSERT_TRUE(keyboard.has_value()) << keyboard.error();

    struct Case {
        const char* name;
        char us_key;  // the key, named by its letter in the first (Latin) layout
        std::uint16_t state;
        std::optional<tk::Key> key;
        std::string text;  // empty: none
        bool copies = false;
    };
    const Case cases[] = {
        {"и: B", 'b', kCyrillic, tk::Key::B, "и"},
        {"Shift+и (И): Shift+B", 'b', kCyrillic | kShift, tk::Key::B, "И"},
        {"ф: A", 'a', kCyrillic, tk::Key::A, "ф"},
        {"ь: M", 'm', kCyrillic, tk::Key::M, "ь"},
        {"Ctrl+я: Ctrl+Z", 'z', kCyrillic | kCtrl, tk::Key::Z, ""},
        {"Ctrl+Shift+я: Ctrl+Shift+Z", 'z', kCyrillic | kCtrl | kShift, tk::Key::Z, ""},
        {"Ctrl+Alt+ы: Ctrl+Alt+S", 's', kCyrillic | kCtrl | kAlt, tk::Key::S, ""},
        {"Ctrl+б: Ctrl+comma", ',', kCyrillic | kCtrl, tk::Key::Comma, ""},
        {"Ctrl+с: Ctrl+C, which copies", 'c', kCyrillic | kCtrl, tk::Key::C, "", true},
        // The Latin layout's character on that key names no key: none.
        {"ж on the key of ;", ';', kCyrillic, std::nullopt, "ж"},
        {"the Latin layout as is", 'b', 0, tk::Key::B, "b"},
        // A Latin layout keeps its own letters: AZERTY's a on the key of q is A, and its é on
        // the key of 2 names no key (not 2).
        {"AZERTY's a", 'q', kFrench, tk::Key::A, "a"},
        {"AZERTY's é", '2', kFrench, std::nullopt, "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t keycode = server.keycode_of(static_cast<xcb_keysym_t>(c.us_key));
        ASSERT_NE(keycode, 0);
        std::vector<tk::Event> out;
        keyboard.value()->translate_key_event(keycode, c.state, true, out);
        std::optional<tk::Key> key;
        tk::Modifiers modifiers;
        std::string text;
        bool copied = false;
        for (const tk::Event& e : out) {
            if (const auto* k = std::get_if<tk::event::Key>(&e)) {
                key = k->key;
                modifiers = k->modifiers;
            } else if (const auto* t = std::get_if<tk::event::Text>(&e)) {
                text += t->text;
            } else {
                copied = copied || std::holds_alternative<tk::event::Copy>(e);
            }
        }
        EXPECT_EQ(key, c.key);
        if (key) {
            EXPECT_EQ(modifiers.shift, (c.state & kShift) != 0);
            EXPECT_EQ(modifiers.ctrl, (c.state & kCtrl) != 0);
            EXPECT_EQ(modifiers.alt, (c.state & kAlt) != 0);
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(copied, c.copies);
        // The release names the key of the press.
        out.clear();
        keyboard.value()->translate_key_event(keycode, c.state, false, out);
        ASSERT_EQ(out.size(), key ? 1u : 0u);
        if (key) {
            EXPECT_EQ(std::get<tk::event::Key>(out[0]).key, *key);
        }
    }
}

// The program's selected scene as the editor last published it.
std::uint8_t published_scene(const ParamStore& store) {
    return store.read().program.selected;
}

// With the Russian layout active, the keys where B and Ctrl+Z sit choose scene B and take that
// back again, in the host-mode interface in its own child window.
TEST(EditorLayouts, BAndCtrlZActUnderACyrillicLayout) {
    const LayoutsServer server("us,ru");
    ASSERT_TRUE(server.ready()) << "no X server with the layouts us and ru";
    xcb_connection_t* c = server.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t parent = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 1080, 680, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, parent);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    auto store = std::make_shared<ParamStore>();
    auto edits = std::make_shared<EditQueue>();
    auto app = HostEditorApp::create({store, edits});
    ASSERT_NE(app, nullptr);
    auto editor = open_child_editor(std::move(app), parent, 1080, 680, 1.0f);
    ASSERT_TRUE(editor.has_value()) << editor.error();
    const EditorCounters& n = editor->counters();
    ASSERT_TRUE(eventually([&] { return n.frames.load() >= 2; }));
    std::unique_ptr<xcb_query_tree_reply_t, XcbFree> tree{
        xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)};
    ASSERT_TRUE(tree && xcb_query_tree_children_length(tree.get()) == 1);
    const xcb_window_t child = xcb_query_tree_children(tree.get())[0];
    ASSERT_EQ(published_scene(*store), engine::kSceneA);

    // A press and a release of a key with the Russian group in the state, as the server sends
    // them while that layout is active.
    const auto type = [&](char us_key, std::uint16_t state) {
        const std::uint8_t keycode = server.keycode_of(static_cast<xcb_keysym_t>(us_key));
        ASSERT_NE(keycode, 0);
        for (const std::uint8_t kind : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t e{};
            e.response_type = kind;
            e.detail = keycode;
            e.time = XCB_CURRENT_TIME;
            e.root = screen->root;
            e.event = child;
            e.same_screen = 1;
            e.event_x = 20;
            e.event_y = 20;
            e.state = static_cast<std::uint16_t>(state | kCyrillic);
            xcb_send_event(c, 0, child, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        }
        xcb_flush(c);
    };
    type('b', 0);  // и
    EXPECT_TRUE(eventually([&] { return published_scene(*store) == engine::kSceneB; }))
        << "B did not choose scene B";
    type('z', kCtrl);  // Ctrl+я
    EXPECT_TRUE(eventually([&] { return published_scene(*store) == engine::kSceneA; }))
        << "Ctrl+Z did not take the choice back";
    editor->close();
    edits->shutdown();
    xcb_destroy_window(c, parent);
    xcb_flush(c);
}

}  // namespace
}  // namespace dizirev::plugin::editor
