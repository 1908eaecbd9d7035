// The SDL2 window shell of the standalone program: one window with an OpenGL 3.3 core context,
// its toolkit context and the OpenGL renderer. The event loop sleeps until an event arrives or the
// earliest repaint deadline passes; workers wake it through the `base::RepaintNotifier` the shell
// installs. It turns SDL's events into the toolkit's input list (keys with repeat and modifiers,
// text, input-method pre-edit, pointer, wheel, focus, dropped files), carries out the frame's
// commands (minimise, maximise or restore, title, close, cursor, clipboard, the input method's
// text rectangle, and on X11 a move or resize begun from the client-side decorations, handed to the
// window manager with _NET_WM_MOVERESIZE) and keeps the persisted toolkit memory: read before the
// first frame, written through the safe output write every 30 s and when the window closes.
//
// A close request from the window manager is shown to the next frame (`ViewportInfo::
// close_requested`); the window closes after it unless that frame answers `CancelClose`.
//
// The application's own window (title, size, undecorated frame, icon, hit-testing for move and
// resize) is built on this shell. A Window lives on the thread that opened it (SDL's video thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "base/repaint.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk {

struct WindowOptions {
    std::string title = "Dizirev";
    int width_pt = 800;
    int height_pt = 600;
    bool undecorated = false;
    float zoom = 1.0f;
    Color32 clear_color = Color32::from_rgb(12, 12, 12);
    // Where the persisted memory lives; none: nothing is persisted.
    std::optional<std::filesystem::path> memory_path = std::nullopt;
    std::chrono::milliseconds autosave_interval{30000};
    std::shared_ptr<const Clock> clock = nullptr;  // none: the steady clock
    // Called with every frame's output after the window drew it (a second renderer, a recorder),
    // with the drawable's size in pixels.
    std::function<void(const FullOutput&, int width_px, int height_px)> on_frame = nullptr;
};

enum class ShellErrorKind {
    VideoUnavailable,  // no display, or SDL could not start its video subsystem
    WindowFailed,
    GlContextFailed,  // no OpenGL 3.3 core context
    RendererFailed,   // the shaders did not build
};

struct ShellError {
    ShellErrorKind kind;
    std::string detail;
    [[nodiscard]] std::string message() const;
};

class Window {
  public:
    static std::expected<std::unique_ptr<Window>, ShellError> open(WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The file the program keeps its interface memory in: "ui-memory.json" in a "dizirev" folder
    // of the XDG data home ($XDG_DATA_HOME, or ~/.local/share with the home from HOME or the
    // password entry). None without a home: the memory is then not kept.
    static std::optional<std::filesystem::path> default_memory_path();

    // Runs frames until the window closes.
    void run(const std::function<void(Ui&)>& build);
    // Waits at most `max_wait_s` for an event or a repaint deadline, then runs a frame if one is
    // due. False once the window has closed.
    bool step(const std::function<void(Ui&)>& build, double max_wait_s);
    // Takes the events SDL has, runs a frame at once and presents it; with `capture`, the frame's
    // pixels (top row first, RGBA premultiplied) are read back before presenting.
    FullOutput frame_now(const std::function<void(Ui&)>& build,
                         std::vector<std::uint8_t>* capture = nullptr);

    // Scripted input for tests and the gallery, in points.
    void push_event(Event e) { queue_.push(std::move(e)); }
    // Moves the system pointer to a corner of the screen outside the window and lets the window
    // see it leave, so that pictures taken of scripted input do not depend on where the pointer
    // happened to rest (an X server puts it in the middle of the screen, where windows open).
    // False when the window covers the whole screen; the next frame sees the pointer gone anyway.
    bool move_pointer_away();
    // Asks to close as the window manager does.
    void request_close();

    [[nodiscard]] bool is_open() const { return open_; }
    [[nodiscard]] int width_px() const { return width_px_; }
    [[nodiscard]] int height_px() const { return height_px_; }
    Context& context() { return *ctx_; }
    [[nodiscard]] std::shared_ptr<base::RepaintNotifier> notifier() const { return notifier_; }
    // The window's X11 id, for the desktop's own dialogs to stand over it; none off X11.
    [[nodiscard]] std::optional<std::uint64_t> x11_window() const;
    std::expected<void, base::IoError> save_memory() noexcept;

    struct Native;  // SDL and OpenGL handles

  private:
    explicit Window(WindowOptions options);
    void pump(double wait_s);
    void translate(const void* sdl_event);
    void apply(const FullOutput& out);
    void release_after_drag();
    [[nodiscard]] ViewportInfo viewport_info() const;
    void autosave_if_due();
    // Tells the user about the memory file on standard error, after the window's title.
    void report(const std::string& text);

    WindowOptions options_;
    std::unique_ptr<Native> native_;
    std::unique_ptr<Context> ctx_;
    std::shared_ptr<base::RepaintNotifier> notifier_;
    InputQueue queue_;
    bool open_ = true;
    bool close_requested_ = false;
    bool frame_wanted_ = true;
    int width_px_ = 0;
    int height_px_ = 0;
    std::string last_saved_;
    bool memory_writable_ = true;  // false: a refused memory file lies under the name
    std::string last_report_;
    std::chrono::steady_clock::time_point last_save_ = std::chrono::steady_clock::now();
};

}  // namespace dizirev::tk
