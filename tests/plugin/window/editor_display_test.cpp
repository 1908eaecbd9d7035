// The editor when the host's display goes away: on an X server of the test's own, which the test
// ends under the open editor. The editor thread ends by itself, says why, and the application
// hears that it closed; the host (this process) carries on.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/gallery_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/own_display.hpp"

namespace dizirev::plugin::editor {
namespace {

using dizirev::test::eventually;

TEST(EditorDisplay, TheEditorEndsWhenTheDisplayGoesAway) {
    std::optional<test_support::OwnDisplay> server(std::in_place);
    ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
    // The host's window, on the host's own connection.
    xcb_connection_t* host = xcb_connect(server->name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(host), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(host)).data;
    const xcb_window_t parent = xcb_generate_id(host);
    xcb_create_window(host, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 640, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(host, parent);
    std::free(xcb_get_input_focus_reply(host, xcb_get_input_focus(host), nullptr));

    // The editor connects to the display the host's environment names.
    const char* before = std::getenv("DISPLAY");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("DISPLAY", server->name().c_str(), 1);
    auto probe = std::make_shared<GalleryProbe>();
    auto editor = open_child_editor(std::make_unique<GalleryApp>(probe), parent, 640, 400, 1.0f);
    if (before != nullptr)
        ::setenv("DISPLAY", kept.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    ASSERT_TRUE(editor.has_value()) << editor.error();
    const EditorCounters& n = editor->counters();
    ASSERT_TRUE(eventually([&] { return n.frames.load() >= 1; }));
    EXPECT_TRUE(editor->running());

    // The server ends with the host's window still there (closing the host's connection first
    // would take the parent window, and the editor's with it, before the display goes).
    server.reset();
    // (Before, the loop woke at once on the dead connection, for ever, at a full core.)
    EXPECT_TRUE(eventually([&] { return !editor->running(); }))
        << "the editor still runs after its display went away";
    EXPECT_EQ(editor->failure(), "the connection to the display was lost");
    editor->close();
    EXPECT_EQ(probe->closes.load(), 1);
    xcb_disconnect(host);
}

}  // namespace
}  // namespace dizirev::plugin::editor
