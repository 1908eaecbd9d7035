// The SDL shell hands a move or resize begun from the client-side decorations to the window
// manager: a _NET_WM_MOVERESIZE message on the root window, seen here by a second X client of the
// fixture's Xvfb server (which runs no window manager), from where the press was, and the held
// button is let go; only while the server still holds the button down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

// Xlib last: its macros (None, Bool, Status) would otherwise reach the headers above.
#include <X11/Xlib.h>

namespace dizirev::tk {
namespace {

class ShellDrag : public OnXvfb {};

struct MoveResize {
    long x;
    long y;
    long action;
    long button;
};

// The _NET_WM_MOVERESIZE messages that reach the root window within `within`, until `count`
// arrived.
std::vector<MoveResize> wait_for_messages(Display* display, Atom atom, std::size_t count,
                                          std::chrono::seconds within = std::chrono::seconds(30)) {
    std::vector<MoveResize> seen;
    const auto give_up = std::chrono::steady_clock::now() + within;
    while (seen.size() < count && std::chrono::steady_clock::now() < give_up) {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && e.xclient.message_type == atom)
                seen.push_back({e.xclient.data.l[0], e.xclient.data.l[1], e.xclient.data.l[2],
                                e.xclient.data.l[3]});
        }
        if (seen.size() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

TEST_F(ShellDrag, MoveAndResizeGoToTheWindowManager) {
    auto w = open(
        WindowOptions{.title = "drag", .width_pt = 200, .height_pt = 150, .undecorated = true});
    ASSERT_NE(w, nullptr);
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    const Atom atom = XInternAtom(watcher, "_NET_WM_MOVERESIZE", False);
    XSync(watcher, False);

    std::vector<ViewportCommand> commands;
    const auto scene = [&](Ui& ui) {
        for (auto& c : commands)
            ui.ctx().platform().commands.push_back(std::move(c));
        commands.clear();
    };
    w->frame_now(scene);
    const auto own = w->x11_window();
    ASSERT_TRUE(own.has_value());
    int left = 0;
    int top = 0;
    ::Window child = 0;
    XTranslateCoordinates(watcher, static_cast<::Window>(*own), DefaultRootWindow(watcher), 0, 0,
                          &left, &top, &child);
    // The server holds the primary button down, as a hand does through a drag, and the pointer
    // has gone on from the press by the time the frame asks (a drag is noticed past a threshold,
    // a frame or more later): here to the screen's corner, off the window, which a press there
    // does not reach.
    ASSERT_EQ(std::system("xdotool mousemove 1 1 mousedown 1"), 0);
    w->push_event(event::PointerMoved{{3, 147}});
    w->push_event(event::PointerButton{{3, 147}, PointerButton::Primary, true, {}});
    commands = {viewport_command::BeginResize{ResizeDirection::SouthWest, Vec2{3, 147}},
                viewport_command::BeginMove{.press = Vec2{3, 147}}};
    w->frame_now(scene);
    EXPECT_TRUE(w->context().input_state().buttons_down[0]);
    w->frame_now(scene);  // the release the shell queued for the window manager's drag
    EXPECT_FALSE(w->context().input_state().buttons_down[0]);
    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);

    const std::vector<MoveResize> seen = wait_for_messages(watcher, atom, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].action, 6);  // bottom-left
    EXPECT_EQ(seen[1].action, 8);  // move
    EXPECT_EQ(seen[0].button, Button1);
    // Both from the press, on the screen: the window manager follows the pointer's whole travel.
    for (const MoveResize& m : seen) {
        EXPECT_EQ(m.x, left + 3);
        EXPECT_EQ(m.y, top + 147);
    }

    // Once the button is up on the server (a quick click whose release the frame had not seen
    // yet), nothing is handed over: the window manager would follow the pointer with no button
    // held.
    w->push_event(event::PointerButton{{3, 147}, PointerButton::Primary, true, {}});
    commands = {viewport_command::BeginMove{}};
    w->frame_now(scene);
    EXPECT_TRUE(wait_for_messages(watcher, atom, 1, std::chrono::seconds(2)).empty());
    XCloseDisplay(watcher);
}

}  // namespace
}  // namespace dizirev::tk
