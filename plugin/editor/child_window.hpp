// The editor's own X11 child window inside the host's window: its connection to the display, the
// window and its graphics context, the pixel format of the host's visual, the size, the input state
// between frames and the keyboard. Created, used and dropped on the editor thread only; every
// operation checks that.
//
// Input (`pump_events`) lives in window_input.cpp, frame upload (`present_frame`) in present.cpp.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kit/tk/input.hpp"
#include "kit/tk/viewport.hpp"
#include "plugin/editor/key_relay.hpp"
#include "plugin/editor/keyboard.hpp"

namespace dizirev::plugin::editor {

inline constexpr std::uint32_t kMaxSide = 8192;
inline constexpr std::uint64_t kMaxPixels = 16'777'216;

// Whether a frame of `w` × `h` pixels is one the editor accepts (the zero side is the caller's
// concern: a window or a resize never asks for it).
[[nodiscard]] constexpr bool size_within_limits(std::uint64_t w, std::uint64_t h) {
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

struct ChildWindowError {
    enum class Kind {
        WrongThread,
        InvalidParent,
        InvalidSize,
        InvalidScale,
        BufferSizeMismatch,
        Unsupported,
        WindowClosed,
        OutOfMemory,
        X11Failure,
    };
    Kind kind;
    std::string detail;  // X11Failure: the failure's text; BufferSizeMismatch: the counts
    [[nodiscard]] std::string message() const;
};

template <class T = void>
using WindowResult = std::expected<T, ChildWindowError>;

struct PixelFormat {
    bool has_alpha = false;
    std::uint32_t alpha_shift = 0;
    std::uint32_t red_shift = 0;
    std::uint32_t green_shift = 0;
    std::uint32_t blue_shift = 0;
    std::uint8_t depth = 24;
    std::uint8_t msb_first = 0;
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// The facts of a visual that decide the pixel format (the server's visual type and pixmap format
// reduced to what matters here).
struct VisualFacts {
    std::uint8_t visual_class = XCB_VISUAL_CLASS_TRUE_COLOR;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    std::uint8_t format_depth = 24;
    std::uint8_t bits_per_pixel = 32;
    std::uint8_t scanline_pad = 32;
};
[[nodiscard]] std::optional<PixelFormat> pixel_format_for_visual(std::uint8_t depth,
                                                                 const VisualFacts& visual,
                                                                 std::uint8_t image_byte_order);

// Whether the format takes the renderer's 0xAARRGGBB words as they are.
[[nodiscard]] bool direct_layout(const PixelFormat& f);

// How a frame is cut into PutImage requests.
struct ChunkGeometry {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};
[[nodiscard]] std::optional<ChunkGeometry> chunk_geometry(std::uint64_t max_request_bytes,
                                                          std::uint32_t width,
                                                          std::uint32_t height);

// The state of the pointer, the buttons and the focus between two pumps.
struct InputState {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t mask = 0;
    std::array<bool, 5> buttons{};  // primary, secondary, middle, extra 1, extra 2
    bool has_focus = false;
    bool modal = false;
    [[nodiscard]] bool effective_focus() const { return has_focus && !modal; }

    void pointer_moved(std::vector<tk::Event>& out, std::int16_t px, std::int16_t py,
                       std::uint16_t state, float scale);
    // True when the button is one the focus request follows (1, 2, 3, 8, 9) and was handled.
    void pointer_button(std::vector<tk::Event>& out, std::uint8_t button, bool pressed,
                        std::int16_t px, std::int16_t py, std::uint16_t state, float scale);
    void release_buttons(std::vector<tk::Event>& out, float scale);
    void set_window_focus(std::vector<tk::Event>& out, bool focused, float scale);
    void set_modality(std::vector<tk::Event>& out, bool modal_on, float scale);
};

[[nodiscard]] tk::Modifiers modifiers_from_state(std::uint16_t state);

// One frame's input from the window.
struct WindowInput {
    std::vector<tk::Event> events;
    tk::ViewportInfo viewport;
    double time_s = 0.0;
};

struct XcbConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

class ChildWindow {
  public:
    // Makes and maps a child window of `parent` (an X11 window id) of `width` × `height` pixels.
    static WindowResult<std::unique_ptr<ChildWindow>> create(std::uint32_t parent,
                                                             std::uint32_t width,
                                                             std::uint32_t height);
    ~ChildWindow();
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    WindowResult<> resize(std::uint32_t width, std::uint32_t height);
    // Sleeps until the connection has data, `wake_fd` (when not -1) is readable, or the timeout has
    // passed. Returns at once when xcb already holds a read event in its queue: that event would
    // never make the socket readable again.
    void wait_for_events(std::chrono::nanoseconds timeout, int wake_fd = -1);
    // Drains waiting events (at most 512) into one frame's input.
    WindowResult<WindowInput> pump_events(float scale);
    // After the frame that read the key events of the toolkit origins `seen`: hands the presses
    // it left `unused` (and their releases) on to the host's window, unless a text field had the
    // keyboard (key_relay.hpp).
    WindowResult<> hand_on_unused_keys(std::span<const std::uint32_t> seen,
                                       std::span<const std::uint32_t> unused,
                                       bool text_has_keyboard);
    // Uploads a frame of width × height 0xAARRGGBB words.
    WindowResult<> present_frame(std::span<const std::uint32_t> pixels);

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] std::uint32_t parent_width() const { return parent_width_; }
    [[nodiscard]] std::uint32_t parent_height() const { return parent_height_; }
    [[nodiscard]] std::uint32_t window_id() const { return window_; }
    [[nodiscard]] const PixelFormat& pixel_format() const { return format_; }
    [[nodiscard]] bool destroyed() const { return destroyed_; }
    // Whether the connection to the display has failed (the server ended or dropped it): nothing
    // sent on it arrives, and nothing more will be read. Once the window is gone its events are no
    // longer pumped, so what arrives is read and dropped here: a server that ends destroys the
    // window before it closes the connection, and the end would otherwise go unnoticed.
    [[nodiscard]] bool connection_lost();
    // Read and clear the repaint flag (set at creation and on Expose).
    bool take_repaint() { return std::exchange(repaint_, false); }
    // Read and clear the flag telling that the server reported a new size for the window that
    // the editor did not ask for: the host sized its child window itself.
    bool take_host_resize() { return std::exchange(host_resized_, false); }
    // For tests: the number of PutImage requests of the last frame.
    [[nodiscard]] std::size_t last_frame_requests() const { return last_requests_; }

  private:
    ChildWindow() = default;
    WindowResult<> check_usable() const;
    WindowResult<WindowInput> pump(float scale);
    // Sends key events to the host's window as the server would have delivered them there.
    void send_to_host(std::span<const xcb_key_press_event_t> keys);
    WindowResult<> handle_event(const xcb_generic_event_t& e, float scale,
                                std::vector<tk::Event>& out, bool& key_seen, bool& expose_seen);

    XcbConnection conn_;
    xcb_window_t window_ = 0;
    xcb_window_t parent_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_atom_t xembed_ = 0;
    PixelFormat format_;
    std::uint64_t max_request_bytes_ = 0;
    std::uint32_t parent_width_ = 0;
    std::uint32_t parent_height_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint16_t last_configure_sequence_ = 0;
    bool configured_ = false;
    std::thread::id owner_;
    std::chrono::steady_clock::time_point created_;
    bool destroyed_ = false;
    bool repaint_ = true;
    bool host_resized_ = false;
    std::vector<std::uint8_t> conversion_;
    InputState input_;
    std::unique_ptr<Keyboard> keyboard_;
    KeyRelay relay_;
    std::uint32_t last_key_origin_ = 0;
    std::unique_ptr<xcb_generic_event_t, XcbFree> queued_;  // taken from xcb's queue by a wait
    std::size_t last_requests_ = 0;
};

}  // namespace dizirev::plugin::editor
