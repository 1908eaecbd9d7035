// The keys the editor hands on to its host: which presses the editor's real frame leaves unused,
// and the relay that sends those (and their releases) on in the order they were typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin/edit_queue.hpp"
#include "plugin/editor/key_relay.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/param_store.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::plugin {
namespace {

using editor::KeyRelay;

// Tests two halves of handing keys to a host. The relay tests build raw X key events, queue them
// with add together with an origin number, and call settle to see which events come out and in
// what order. A frame reports back by origin: which presses it read, and which of those it left
// unused. The last test drives the host-mode editor on a display-free harness and checks that it
// reports those unused origins for real key events. Origin 0 means an event has no number to be
// reported by, so numbering starts at 1 throughout.
xcb_key_press_event_t relay_key(std::uint8_t keycode, bool pressed, bool sent = false) {
    xcb_key_press_event_t e{};
    // X marks an event that another client sent by setting the top bit of response_type, so a sent
    // press is the press code with 0x80 added.
    e.response_type =
        static_cast<std::uint8_t>((pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE) | (sent ? 0x80 : 0));
    e.detail = keycode;
    return e;
}

// "40+" is keycode 40 pressed, "40-" released.
std::string relayed(const std::vector<xcb_key_press_event_t>& keys) {
    std::string out;
    // The mask drops that sent bit before comparing; without it a sent press would be written as a
    // release.
    for (const auto& k : keys)
        out += (out.empty() ? "" : " ") + std::to_string(k.detail) +
               ((k.response_type & 0x7F) == XCB_KEY_PRESS ? "+" : "-");
    return out;
}

TEST(KeyRelay, TheHostGetsThePressesTheFrameLeftWithTheirReleasesInOrder) {
    // One round with the relay: the events are added, then settle is called once and its result
    // compared with the text in the last field.
    struct Step {
        std::vector<xcb_key_press_event_t> added;  // with origins 1, 2, ... for the presses
        std::vector<std::uint32_t> origins;        // of the added events, 0: none
        bool frame = true;                         // settled by a frame, or without one
        // Origins the frame has read. In each case the unused list below names only origins that
        // are also here.
        std::vector<std::uint32_t> seen;
        std::vector<std::uint32_t> unused;
        // Whether a text field had the keyboard in that frame. It reaches the relay only when a
        // frame settles the step; otherwise settle gets nullopt and this value is ignored.
        bool text = false;
        std::string sent;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const auto press = [](std::uint8_t k) { return relay_key(k, true); };
    const auto release = [](std::uint8_t k) { return relay_key(k, false); };
    // Ctrl+S traced: 37 goes down with origin 0, so it leaves without a frame. 39 has origin 1 and
    // waits, and both releases queue behind it, though they have no origin themselves. Once a
    // frame reports 1 as seen and unused, "39+ 39- 37-" comes out together. In the last case press
    // 65 is never reported; seven frames send nothing, and the eighth, which reports only origin
    // 2, lets 66 through without 65.
    const std::vector<Case> cases = {
        {"an unused press and its release go on",
         {{{press(65), release(65)}, {1, 0}, true, {1}, {1}, false, "65+ 65-"}}},
        {"a press the frame took stays, and so does its release",
         {{{press(56), release(56)}, {1, 0}, true, {1}, {}, false, ""}}},
        {"nothing goes on while a text field has the keyboard",
         {{{press(65), release(65)}, {1, 0}, true, {1}, {1}, true, ""}}},
        {"a press waits for the frame that reads it, and its release waits behind it",
         {{{press(65), release(65)}, {1, 0}, false, {}, {}, false, ""},
          {{}, {}, true, {1}, {1}, false, "65+ 65-"}}},
        {"a frame that has not read the press yet sends nothing",
         {{{press(65)}, {1}, true, {}, {}, false, ""}, {{}, {}, true, {1}, {1}, false, "65+"}}},
        {"a key the toolkit has no event for goes on without a frame",
         {{{press(50), release(50)}, {0, 0}, false, {}, {}, false, "50+ 50-"}}},
        {"a key the toolkit has no event for stays while a text field has the keyboard",
         {{{}, {}, true, {}, {}, true, ""},
          {{press(50), release(50)}, {0, 0}, false, {}, {}, false, ""}}},
        {"Ctrl+S: the modifier at once, the letter after its frame, in the order typed",
         {{{press(37), press(39), release(39), release(37)},
           {0, 1, 0, 0},
           false,
           {},
           {},
           false,
           "37+"},
          {{}, {}, true, {1}, {1}, false, "39+ 39- 37-"}}},
        {"a repeat goes where its first press went, even when the frame took it",
         {{{press(65), press(65), release(65)},
           {1, 2, 0},
           true,
           {1, 2},
           {1},
           false,
           "65+ 65+ 65-"}}},
        {"a repeat of a press that stayed stays, even when the frame left it",
         {{{press(56), press(56), release(56)}, {1, 2, 0}, true, {1, 2}, {2}, false, ""}}},
        {"a release whose press came before the window had the keyboard stays",
         {{{release(65)}, {0}, false, {}, {}, false, ""}}},
        {"keys another client sent are never sent back",
         {{{relay_key(65, true, true), relay_key(65, false, true)},
           {1, 0},
           true,
           {1},
           {1},
           false,
           ""}}},
        {"a press whose toolkit event never comes counts as used and lets the next one by",
         {{{press(65), release(65), press(66)}, {1, 0, 2}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {}, {}, false, ""},
          {{}, {}, true, {2}, {2}, false, "66+"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new relay for each case, but one relay for all its steps, because held presses and the
        // text field state carry from one step to the next.
        KeyRelay relay;
        std::string sent;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            // The two lists are read by the same index, so each added event needs an origin, even
            // if it is 0.
            for (std::size_t k = 0; k < s.added.size(); ++k)
                relay.add(s.added[k], s.origins[k]);
            const auto out = relay.settle(s.seen, s.unused,
                                          s.frame ? std::optional<bool>(s.text) : std::nullopt);
            // An exact match, so an event that is missing, extra or out of order fails; an empty
            // text means that nothing may leave.
            EXPECT_EQ(relayed(out), s.sent);
        }
    }
}

TEST(KeyRelay, KeysOfDroppedInputAreForgotten) {
    KeyRelay relay;
    relay.add(relay_key(65, true), 1);
    // The mark is taken with one press held. Dropping back to it forgets the release of 65 and the
    // press of 66 added since, so only "65+" comes out although the frame reports both origins.
    const std::size_t held = relay.waiting();
    relay.add(relay_key(65, false), 0);
    relay.add(relay_key(66, true), 2);
    relay.drop_after(held);
    EXPECT_EQ(relay.waiting(), 1u);
    EXPECT_EQ(relayed(relay.settle(std::vector<std::uint32_t>{1, 2},
                                   std::vector<std::uint32_t>{1, 2}, false)),
              "65+");
}

// The host-mode editor's own frame, on a display-free harness.
struct HostModeFrame {
    // The store and the queue must stay declared before the app, since members are initialised in
    // that order and the app is created from both.
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>();
    std::shared_ptr<EditQueue> edits = std::make_shared<EditQueue>();
    std::unique_ptr<HostEditorApp> app = HostEditorApp::create({store, edits});
    tk::test::Harness h;

    HostModeFrame() {
        h.viewport.screen_rect = {{0, 0}, {1080, 680}};
        // Four frames without input run first, so a test's own events never land in the first
        // frame.
        for (int i = 0; i < 4; ++i)
            frame({});
    }
    // The app goes first, while the harness context it drew with and the queue still exist; only
    // then is the queue shut down.
    ~HostModeFrame() {
        app.reset();
        edits->shutdown();
    }
    HostModeFrame(const HostModeFrame&) = delete;
    HostModeFrame& operator=(const HostModeFrame&) = delete;
    tk::FullOutput frame(std::vector<tk::Event> events) {
        app->prepare_frame(h.ctx);
        return h.frame(std::move(events), [&](tk::Ui& ui) { app->update(ui); });
    }
};

// Which presses the editor leaves for the host: its own shortcuts stay (the scenes, Bypass,
// Match level, undo, redo, the host-mode menu keys); Space, a host's save and keys the editor has
// no use for go on.
TEST(EditorKeys, TheEditorLeavesTheHostTheKeysItDoesNotUse) {
    HostModeFrame e;
    ASSERT_NE(e.app, nullptr);
    using K = tk::Key;
    const tk::Modifiers none{};
    const tk::Modifiers shift{.shift = true};
    const tk::Modifiers ctrl{.ctrl = true, .command = true};
    const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
    struct Case {
        K key;
        tk::Modifiers mods;
        bool used;
    };
    const std::vector<Case> cases = {
        {K::Space, none, false},     {K::S, ctrl, false},    {K::F5, none, false},
        {K::ArrowLeft, none, false}, {K::Num1, none, false}, {K::Q, none, false},
        {K::B, none, true},          {K::A, none, true},     {K::B, shift, true},
        {K::M, none, true},          {K::Z, ctrl, true},     {K::Z, ctrl_shift, true},
    };
    std::uint32_t origin = 0;
    // All cases run on one editor, so what a used shortcut changed is still in force for the next
    // case. Each press is followed by a frame with its release, so no key is still down when the
    // next case starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tk::key_name(c.key)) + (c.mods.ctrl ? " ctrl" : "") +
                     (c.mods.shift ? " shift" : ""));
        // Raised before use, so the twelve cases get origins 1 to 12 and none gets 0.
        ++origin;
        const tk::FullOutput out = e.frame({tk::event::Key{c.key, true, false, c.mods, origin}});
        EXPECT_EQ(out.platform.unused_keys.empty(), c.used);
        if (!c.used) {
            // Comparing the whole list also rejects a second report of the same press or a
            // leftover from an earlier frame.
            EXPECT_EQ(out.platform.unused_keys, std::vector<std::uint32_t>{origin});
        }
        EXPECT_FALSE(out.platform.ime_allowed);
        (void)e.frame({tk::event::Key{c.key, false, false, c.mods, 0}});
    }
    // A press without an origin is never reported.
    EXPECT_TRUE(
        e.frame({tk::event::Key{K::Space, true, false, none, 0}}).platform.unused_keys.empty());
    (void)e.frame({tk::event::Key{K::Space, false, false, none, 0}});

    // With the library's search field holding the keyboard, the frame says so: what is typed
    // there is the field's, a Space included.
    const auto find = [&](tk::Role role) -> std::optional<tk::Vec2> {
        // Looks through the accessibility nodes for one labelled "Search" whose centre lies in the
        // left 220 points of the 1080 wide screen, and returns that centre as the place to click.
        for (const tk::A11yNode& n : e.h.ctx.a11y().nodes())
            if (n.role == role && n.label == "Search" && n.rect.center().x < 220.0f)
                return n.rect.center();
        return std::nullopt;
    };
    // Press and release go in separate frames. The empty frame after them lets the result of the
    // click be drawn before find reads the nodes again.
    const auto click = [&](tk::Vec2 at) {
        (void)e.frame({tk::test::move_to(at), tk::test::press(at)});
        (void)e.frame({tk::test::release(at)});
        (void)e.frame({});
    };
    const auto toggle = find(tk::Role::Button);
    ASSERT_TRUE(toggle.has_value());
    click(*toggle);
    // Looked up only after the click on the button, as the nodes are those of the latest frame.
    const auto field = find(tk::Role::TextInput);
    ASSERT_TRUE(field.has_value());
    click(*field);
    const tk::FullOutput typed =
        e.frame({tk::event::Key{K::Space, true, false, none, ++origin}, tk::event::Text{" "}});
    // Only the flag is checked, not the unused list. In the relay cases above, a frame settled
    // with text set sends nothing even when it lists the press as unused.
    EXPECT_TRUE(typed.platform.ime_allowed);
}

}  // namespace
}  // namespace dizirev::plugin
