// The real program's window on an X server of its own (tests/support/own_display.hpp): the
// largest mapped top-level window. Shared by the scripted sessions of the program and the bench
// of its start-up.
//
// Include last: Xlib's macros (None, Bool, Status...) would rename words in later headers.
#pragma once

#include <optional>

#include <X11/Xlib.h>

namespace dizirev::test_support {

// The program's windows can go at any moment (a popup closing, the program quitting or starting
// again): a request about a window that is gone then fails, and the caller sees the failure,
// instead of Xlib's default of ending the process.
inline int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The largest mapped top-level window of the server, if any.
inline std::optional<::Window> program_window(Display* display) {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
        0)
        return std::nullopt;
    std::optional<::Window> best;
    int best_area = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        if (attributes.width * attributes.height > best_area) {
            best_area = attributes.width * attributes.height;
            best = children[i];
        }
    }
    if (children != nullptr)
        XFree(children);
    return best;
}

}  // namespace dizirev::test_support
