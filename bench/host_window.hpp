// A host's parent window for the editor benchmarks: a top-level X11 window of the editor's launch
// size on the display DISPLAY names, mapped, as a host gives its plug-in's view to embed in.
// Without a display (or when the connection fails) there is none, and the benchmarks measure the
// host frame surface alone. Closing the connection destroys the window.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace dizirev::bench {

class HostWindow {
  public:
    HostWindow(int width_px, int height_px) {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) != 0)
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        window_ = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          static_cast<std::uint16_t>(width_px),
                          static_cast<std::uint16_t>(height_px), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(conn_, window_);
        xcb_flush(conn_);
    }
    ~HostWindow() {
        if (conn_ != nullptr)
            xcb_disconnect(conn_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The window's id; 0 when there is none.
    [[nodiscard]] xcb_window_t id() const { return window_; }

  private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t window_ = 0;
};

}  // namespace dizirev::bench
