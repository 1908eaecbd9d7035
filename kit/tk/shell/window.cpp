// Index:
// [SECTION] Errors and paths
// [SECTION] Opening and closing
// [SECTION] SDL events to toolkit events
// [SECTION] The loop and one frame
// [SECTION] Frame commands and memory
#include "kit/tk/shell/window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/xdg.hpp"
#include "kit/tk/layout_keys.hpp"
#include "kit/tk/shell/gl_renderer.hpp"

namespace dizirev::tk {

// [SECTION] Errors and paths

std::string ShellError::message() const {
    switch (kind) {
        case ShellErrorKind::VideoUnavailable:
            return "No display is available: " + detail;
        case ShellErrorKind::WindowFailed:
            return "The window could not be created: " + detail;
        case ShellErrorKind::GlContextFailed:
            return "OpenGL 3.3 is not available: " + detail;
        case ShellErrorKind::RendererFailed:
            return "The renderer could not start: " + detail;
    }
    return detail;
}

std::optional<std::filesystem::path> Window::default_memory_path() {
    const auto data = base::user_data_directory();
    if (!data)
        return std::nullopt;
    return *data / "dizirev" / "ui-memory.json";
}

// [SECTION] Opening and closing

namespace {

// The window whose memory is written when the display goes away, and the thread it lives on.
std::atomic<Window*> g_live_window{nullptr};
std::atomic<std::thread::id> g_live_thread{};
// Its title, which starts the line on standard error (copied at open: nothing is made on the way
// out).
char g_live_title[128] = "";

// Xlib calls this when the connection to the display is lost (the server ended or the session
// dropped). Its default ends the process through exit(), whose handlers (SDL's among them) wait
// on the dead connection for ever. This one never returns: it keeps the interface memory when it
// can (a file write, nothing that speaks to the display), says why on standard error and ends the
// process at once. A project is saved only by the user, so nothing else is written.
int lost_display(Display* display) {
    static std::atomic_flag once = ATOMIC_FLAG_INIT;
    if (!once.test_and_set()) {
        Window* window = g_live_window.load();
        // The memory belongs to the window's thread; another thread meeting the loss leaves it.
        if (window != nullptr && g_live_thread.load() == std::this_thread::get_id())
            (void)window->save_memory();
        const char* name = display != nullptr ? DisplayString(display) : nullptr;
        std::fprintf(stderr, "%s: The connection to the display %s was lost\n", g_live_title,
                     name != nullptr ? name : "");
        std::fflush(stderr);
    }
    ::_exit(1);
}

}  // namespace

namespace {

// SDL makes a key's text only while text input is on, and it decides as it reads the key from the
// display, all pending keys at once. A chord (a key with Ctrl, Alt or the Super key) may open a
// prompt or focus a field in the frame that reads it, and the keys typed right after it, read in
// the same go, are meant for that field: from the chord on, keys are made text until the frames
// after it have decided whether a field wants them. Called as SDL queues each event.
int keep_text_after_command(void* native, SDL_Event* e);

}  // namespace

struct Window::Native {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::optional<GlRenderer> renderer;
    Uint32 wake_event = 0;
    SDL_Cursor* cursors[9] = {};
    CursorIcon cursor = CursorIcon::Default;
    bool text_input = false;
    // The X keycode of the key event SDL reports next (0: none), from the raw X event SDL hands
    // over just before its own.
    unsigned x_keycode = 0;
    // Where the X server put the last primary, middle or secondary button that went down or up
    // in the window (its button number, then window units), for the SDL event that follows.
    std::optional<std::array<int, 3>> button_at;
    // Frames left in which keys are made text although no field asked for it (after a chord).
    int text_after_command = 0;

    ~Native() {
        renderer.reset();  // needs the context
        for (SDL_Cursor* c : cursors)
            if (c != nullptr)
                SDL_FreeCursor(c);
        if (gl != nullptr)
            SDL_GL_DeleteContext(gl);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        // SDL's video subsystem stays up for the process: tearing the X11 driver down and up again
        // for every window made later opens fail now and then.
    }
};

namespace {

int keep_text_after_command(void* native, SDL_Event* e) {
    // Keys come from the window's own thread; a worker's wake-up event is never a key.
    auto* n = static_cast<Window::Native*>(native);
    if (e->type == SDL_KEYDOWN && (e->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0 &&
        e->key.windowID == SDL_GetWindowID(n->window)) {
        if (!n->text_input && SDL_GetEventState(SDL_TEXTINPUT) != SDL_ENABLE)
            SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
        // The frame that reads the chord, the one that shows what it opened and the one where
        // that has taken the focus.
        n->text_after_command = 3;
    }
    return 1;
}

}  // namespace

Window::Window(WindowOptions options) : options_(std::move(options)) {}

std::expected<std::unique_ptr<Window>, ShellError> Window::open(WindowOptions options) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // The click that gives the window the focus acts as any other (a tab is chosen, a button
        // pressed, a double click on the title bar counts): SDL's X11 backend drops it unless
        // told otherwise.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return std::unexpected(ShellError{ShellErrorKind::VideoUnavailable, SDL_GetError()});
        // SDL (and the session bus connection it opened) is shut down when the process ends.
        static const bool quit_at_exit = [] { return std::atexit(SDL_Quit) == 0; }();
        (void)quit_at_exit;
        if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            XSetIOErrorHandler(lost_display);
    }
    std::unique_ptr<Window> w(new Window(std::move(options)));
    w->native_ = std::make_unique<Native>();
    Native& n = *w->native_;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (w->options_.undecorated)
        flags |= SDL_WINDOW_BORDERLESS;
    const auto size = [&](int pt) {
        return static_cast<int>(std::lround(static_cast<float>(pt) * w->options_.zoom));
    };
    n.window =
        SDL_CreateWindow(w->options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         size(w->options_.width_pt), size(w->options_.height_pt), flags);
    if (n.window == nullptr)
        return std::unexpected(ShellError{ShellErrorKind::WindowFailed, SDL_GetError()});
    n.gl = SDL_GL_CreateContext(n.window);
    if (n.gl == nullptr)
        return std::unexpected(ShellError{ShellErrorKind::GlContextFailed, SDL_GetError()});
    SDL_GL_MakeCurrent(n.window, n.gl);
    SDL_GL_SetSwapInterval(0);  // the loop sleeps by itself; never block in the driver
    auto renderer = GlRenderer::create();
    if (!renderer)
        return std::unexpected(ShellError{ShellErrorKind::RendererFailed, renderer.error()});
    n.renderer.emplace(std::move(*renderer));
    n.wake_event = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // The raw X events: the keycode of a key whose character in the active layout is not Latin,
    // and where the X server saw each button go down (see `translate`).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StopTextInput();
    SDL_AddEventWatch(keep_text_after_command, &n);

    w->ctx_ = std::make_unique<Context>(w->options_.clock ? w->options_.clock
                                                          : std::make_shared<SteadyClock>());
    w->ctx_->set_clipboard_source([] {
        char* text = SDL_GetClipboardText();
        std::string out = text != nullptr ? text : "";
        SDL_free(text);
        return out;
    });
    w->ctx_->set_clipboard_available(true);
    // Workers wake the loop with an SDL event; SDL_PushEvent may be called from any thread.
    w->notifier_ = base::RepaintNotifier::create();
    const Uint32 wake = n.wake_event;
    w->notifier_->install([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    if (w->options_.memory_path) {
        const auto& path = *w->options_.memory_path;
        // A damaged file is kept aside rather than replaced by an empty memory; one that cannot
        // be moved is never written over.
        const MemoryRestore restored = restore_memory_file(w->ctx_->memory(), path);
        w->memory_writable_ = restored.may_save();
        w->report(restored.message());
        w->last_saved_ = w->ctx_->memory().persisted_json();
    }
    g_live_thread.store(std::this_thread::get_id());
    std::snprintf(g_live_title, sizeof g_live_title, "%s", w->options_.title.c_str());
    g_live_window.store(w.get());
    return w;
}

Window::~Window() {
    if (native_ != nullptr)
        SDL_DelEventWatch(keep_text_after_command, native_.get());
    Window* self = this;
    g_live_window.compare_exchange_strong(self, nullptr);
    if (notifier_)
        notifier_->clear();
    if (options_.memory_path)
        (void)save_memory();
    ctx_.reset();
    native_.reset();
}

// [SECTION] SDL events to toolkit events

namespace {

// The byte offset of the `characters`-th character of UTF-8 `text` (its end when shorter).
int utf8_bytes_before(const char* text, int characters) {
    int at = 0;
    int seen = 0;
    for (; text[at] != '\0'; ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u) {
            if (seen == characters)
                return at;
            ++seen;
        }
    }
    return at;
}

std::optional<Key> key_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LEFT:
            return Key::ArrowLeft;
        case SDLK_RIGHT:
            return Key::ArrowRight;
        case SDLK_UP:
            return Key::ArrowUp;
        case SDLK_DOWN:
            return Key::ArrowDown;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_INSERT:
            return Key::Insert;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return Key::Minus;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            return Key::Plus;
        case SDLK_COMMA:
            return Key::Comma;
        case SDLK_PERIOD:
            return Key::Period;
        case SDLK_SLASH:
            return Key::Slash;
        default:
            return std::nullopt;
    }
}

// The key of an X keycode in the first layout where it gives a Latin character (the first level,
// no modifiers); none when no layout does or that character names no key. SDL names a key by its
// character in the active layout only.
std::optional<Key> latin_key_of(SDL_Window* window, unsigned keycode) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (keycode == 0 || SDL_GetWindowWMInfo(window, &info) == SDL_FALSE ||
        info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        // NoSymbol past the key's last group.
        const KeySym sym =
            XkbKeycodeToKeysym(info.info.x11.display, static_cast<KeyCode>(keycode), group, 0);
        if (sym >= 0x20 && sym <= 0x7E)
            return key_of(static_cast<SDL_Keycode>(sym));
    }
    return std::nullopt;
}

Modifiers modifiers_of(Uint16 mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    return {.ctrl = ctrl,
            .shift = (mod & KMOD_SHIFT) != 0,
            .alt = (mod & KMOD_ALT) != 0,
            .command = ctrl};
}

std::optional<PointerButton> button_of(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return PointerButton::Primary;
        case SDL_BUTTON_RIGHT:
            return PointerButton::Secondary;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

ViewportInfo Window::viewport_info() const {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(native_->window, &ww, &wh);
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(native_->window, &dw, &dh);
    ViewportInfo v;
    v.native_pixels_per_point = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    v.zoom = options_.zoom;
    const float ppp = v.pixels_per_point();
    v.screen_rect = {{0, 0}, {static_cast<float>(dw) / ppp, static_cast<float>(dh) / ppp}};
    const Uint32 flags = SDL_GetWindowFlags(native_->window);
    v.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    v.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    v.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    v.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    v.close_requested = close_requested_;
    // Window units are points at zoom 1 (SDL's logical size); the toolkit's points shrink and grow
    // with the zoom.
    const float to_pt = 1.0f / options_.zoom;
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(native_->window);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        v.monitor_size =
            Vec2{static_cast<float>(bounds.w) * to_pt, static_cast<float>(bounds.h) * to_pt};
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(native_->window, &x, &y);
    if (display >= 0)
        v.outer_position = Vec2{static_cast<float>(x - bounds.x) * to_pt,
                                static_cast<float>(y - bounds.y) * to_pt};
    return v;
}

void Window::translate(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    // Window coordinates to points: window units are pixels / native scale.
    const float to_pt = 1.0f / options_.zoom;
    switch (e.type) {
        case SDL_SYSWMEVENT:
            if (e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                native_->x_keycode =
                    x.type == KeyPress || x.type == KeyRelease ? x.xkey.keycode : 0;
                if ((x.type == ButtonPress || x.type == ButtonRelease) && x.xbutton.button <= 3)
                    native_->button_at = std::array<int, 3>{static_cast<int>(x.xbutton.button),
                                                            x.xbutton.x, x.xbutton.y};
            }
            return;  // nothing for the frames by itself
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            std::optional<Key> k = key_of(e.key.keysym.sym);
            if (!k && tk::needs_latin_key(static_cast<char32_t>(e.key.keysym.sym)))
                k = latin_key_of(native_->window, native_->x_keycode);
            native_->x_keycode = 0;
            if (k)
                queue_.push(event::Key{*k, e.type == SDL_KEYDOWN, e.key.repeat != 0,
                                       modifiers_of(e.key.keysym.mod)});
            break;
        }
        case SDL_TEXTINPUT:
            queue_.push(event::Text{e.text.text});
            break;
        case SDL_TEXTEDITING:
            // SDL counts the caret in characters; the toolkit's event counts bytes.
            queue_.push(
                event::ImePreedit{e.edit.text, utf8_bytes_before(e.edit.text, e.edit.start)});
            break;
        case SDL_MOUSEMOTION:
            queue_.push(event::PointerMoved{
                {static_cast<float>(e.motion.x) * to_pt, static_cast<float>(e.motion.y) * to_pt}});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (const auto b = button_of(e.button.button)) {
                // SDL places a button where it last saw the pointer move. While the window
                // manager moved the window, it saw nothing: a press with the hand still after a
                // drag would land where the drag was handed over, and the next drag would start
                // from there. The X server's own event tells.
                SDL_Point at{e.button.x, e.button.y};
                if (const auto& x = native_->button_at; x && (*x)[0] == e.button.button)
                    at = SDL_Point{(*x)[1], (*x)[2]};
                native_->button_at.reset();
                queue_.push(event::PointerButton{
                    {static_cast<float>(at.x) * to_pt, static_cast<float>(at.y) * to_pt},
                    *b,
                    e.type == SDL_MOUSEBUTTONDOWN,
                    modifiers_of(SDL_GetModState())});
            }
            break;
        case SDL_MOUSEWHEEL:
            queue_.push(event::Wheel{{e.wheel.preciseX * 40.0f, e.wheel.preciseY * 40.0f},
                                     modifiers_of(SDL_GetModState())});
            break;
        case SDL_DROPFILE:
            queue_.push(event::FilesDropped{{e.drop.file != nullptr ? e.drop.file : ""}});
            SDL_free(e.drop.file);
            break;
        case SDL_QUIT:
            close_requested_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    close_requested_ = true;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    queue_.push(event::PointerGone{});
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    queue_.push(event::WindowFocus{true});
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    queue_.push(event::WindowFocus{false});
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    frame_wanted_ = true;
}

// [SECTION] The loop and one frame

void Window::pump(double wait_s) {
    SDL_Event e;
    if (wait_s > 0.0) {
        const int ms = static_cast<int>(std::min(wait_s * 1000.0, 1e9));
        if (SDL_WaitEventTimeout(&e, std::max(1, ms)) != 0)
            translate(&e);
    }
    while (SDL_PollEvent(&e) != 0)
        translate(&e);
}

bool Window::move_pointer_away() {
    SDL_Window* const window = native_->window;
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0)
        return false;
    SDL_Rect frame{};
    SDL_GetWindowPosition(window, &frame.x, &frame.y);
    SDL_GetWindowSize(window, &frame.w, &frame.h);
    const SDL_Point corners[] = {{screen.x, screen.y},
                                 {screen.x + screen.w - 1, screen.y},
                                 {screen.x, screen.y + screen.h - 1},
                                 {screen.x + screen.w - 1, screen.y + screen.h - 1}};
    bool moved = false;
    for (const SDL_Point& c : corners) {
        if (SDL_PointInRect(&c, &frame) == SDL_FALSE) {
            SDL_WarpMouseGlobal(c.x, c.y);
            moved = true;
            break;
        }
    }
    // The server answers the warp with the pointer's crossing events (an enter from when the
    // window was mapped under it may still be queued before the leave); wait, bounded, until SDL
    // has seen the leave. Whatever arrives, the frames see the pointer gone last.
    for (int i = 0; moved && i < 100 && SDL_GetMouseFocus() == window; ++i)
        pump(0.01);
    pump(0.0);
    queue_.push(event::PointerGone{});
    return moved && SDL_GetMouseFocus() != window;
}

void Window::request_close() {
    close_requested_ = true;
}

bool Window::step(const std::function<void(Ui&)>& build, double max_wait_s) {
    if (!open_)
        return false;
    double wait = max_wait_s;
    if (const auto due = ctx_->repaint_scheduler().wait_s(ctx_->clock_now_s()))
        wait = std::min(wait, *due);
    const auto autosave_left =
        std::chrono::duration<double>(last_save_ + options_.autosave_interval -
                                      std::chrono::steady_clock::now())
            .count();
    if (options_.memory_path)
        wait = std::min(wait, std::max(0.0, autosave_left));
    if (frame_wanted_ || queue_.has_pending() || close_requested_)
        wait = 0.0;
    pump(wait);
    const auto due = ctx_->repaint_scheduler().wait_s(ctx_->clock_now_s());
    if (frame_wanted_ || queue_.has_pending() || close_requested_ || (due && *due <= 0.0))
        frame_now(build);
    autosave_if_due();
    return open_;
}

void Window::run(const std::function<void(Ui&)>& build) {
    while (step(build, 3600.0)) {
    }
}

FullOutput Window::frame_now(const std::function<void(Ui&)>& build,
                             std::vector<std::uint8_t>* capture) {
    pump(0.0);
    frame_wanted_ = false;
    const ViewportInfo info = viewport_info();
    FullOutput out = ctx_->run(queue_.take_frame(native_->text_input), info, build);
    SDL_GL_GetDrawableSize(native_->window, &width_px_, &height_px_);
    glViewport(0, 0, width_px_, height_px_);
    const Color32 c = options_.clear_color;
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    native_->renderer->paint(out.frame, width_px_, height_px_);
    if (options_.on_frame)
        options_.on_frame(out, width_px_, height_px_);
    if (capture != nullptr) {
        *capture = GlRenderer::read_pixels(width_px_, height_px_);
    }
    SDL_GL_SwapWindow(native_->window);
    apply(out);
    if (queue_.has_pending())
        frame_wanted_ = true;  // a held-back release
    return out;
}

// [SECTION] Frame commands and memory

namespace {

// _NET_WM_MOVERESIZE directions (Extended Window Manager Hints).
constexpr long kWmSizeTopLeft = 0;
constexpr long kWmSizeTop = 1;
constexpr long kWmSizeTopRight = 2;
constexpr long kWmSizeRight = 3;
constexpr long kWmSizeBottomRight = 4;
constexpr long kWmSizeBottom = 5;
constexpr long kWmSizeBottomLeft = 6;
constexpr long kWmSizeLeft = 7;
constexpr long kWmMove = 8;

long wm_direction(ResizeDirection d) {
    switch (d) {
        case ResizeDirection::North:
            return kWmSizeTop;
        case ResizeDirection::South:
            return kWmSizeBottom;
        case ResizeDirection::East:
            return kWmSizeRight;
        case ResizeDirection::West:
            return kWmSizeLeft;
        case ResizeDirection::NorthEast:
            return kWmSizeTopRight;
        case ResizeDirection::SouthEast:
            return kWmSizeBottomRight;
        case ResizeDirection::NorthWest:
            return kWmSizeTopLeft;
        case ResizeDirection::SouthWest:
            return kWmSizeBottomLeft;
    }
    return kWmMove;
}

// Hands a move or resize that the pointer started over to the window manager, as a decorated
// window's frame would: the pointer grab SDL holds since the press is released and the window
// manager is asked, through the root window, to follow the pointer from the press (`press`, in
// window units; where the pointer is now without one). The frame that notices a drag comes a
// frame or more after the press: told of the pointer's place by then, the window manager would
// leave the travel before it out, and the window would lag behind the hand. Only on X11 and only
// while the server still has the primary button down: the frame that asked may have been drawn
// before a quick release reached the program, and a window manager told of a button that is
// already up follows the pointer until the next click. False otherwise (the window then stays
// where it is).
bool begin_wm_drag(SDL_Window* window, long action, std::optional<SDL_Point> press) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    ::Window root = 0;
    ::Window child = 0;
    int x = 0;
    int y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display, info.info.x11.window, &root, &child, &x, &y, &window_x, &window_y,
                      &mask) == False ||
        (mask & Button1Mask) == 0)
        return false;
    XUngrabPointer(display, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    e.xclient.format = 32;
    // The window has not moved since the press: its corner on the screen is where the pointer is
    // less where it is in the window.
    e.xclient.data.l[0] = press ? x - window_x + press->x : x;
    e.xclient.data.l[1] = press ? y - window_y + press->y : y;
    e.xclient.data.l[2] = action;
    e.xclient.data.l[3] = Button1;
    e.xclient.data.l[4] = 1;  // asked by a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // The window manager takes the button's release, so SDL would hold the button down until the
    // next one, and drop the next press as no change: the first click after a move would be lost.
    // The window tells itself of the release.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.window = info.info.x11.window;
    release.xbutton.root = root;
    release.xbutton.x_root = x;
    release.xbutton.y_root = y;
    release.xbutton.x = window_x;
    release.xbutton.y = window_y;
    release.xbutton.state = mask;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    XSendEvent(display, info.info.x11.window, False, ButtonReleaseMask, &release);
    XFlush(display);
    return true;
}

}  // namespace

std::optional<std::uint64_t> Window::x11_window() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (native_ == nullptr || native_->window == nullptr ||
        SDL_GetWindowWMInfo(native_->window, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.info.x11.window);
}

void Window::apply(const FullOutput& out) {
    bool cancel_close = false;
    bool close = false;
    // The frame's sizes are points at the zoom it was drawn with, even if it also changes the zoom.
    const float zoom = options_.zoom;
    const auto window_units = [zoom](float pt) {
        return static_cast<int>(std::lround(std::isfinite(pt) ? pt * zoom : 0.0f));
    };
    for (const auto& cmd : out.platform.commands) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, viewport_command::Minimize>) {
                    SDL_MinimizeWindow(native_->window);
                } else if constexpr (std::is_same_v<T, viewport_command::Maximize>) {
                    if (c.maximized)
                        SDL_MaximizeWindow(native_->window);
                    else
                        SDL_RestoreWindow(native_->window);
                } else if constexpr (std::is_same_v<T, viewport_command::BeginMove> ||
                                     std::is_same_v<T, viewport_command::BeginResize>) {
                    long action = kWmMove;
                    if constexpr (std::is_same_v<T, viewport_command::BeginResize>)
                        action = wm_direction(c.direction);
                    std::optional<SDL_Point> press;
                    if (c.press && c.press->is_finite())
                        press = SDL_Point{window_units(c.press->x), window_units(c.press->y)};
                    if (begin_wm_drag(native_->window, action, press))
                        release_after_drag();
                } else if constexpr (std::is_same_v<T, viewport_command::SetTitle>) {
                    SDL_SetWindowTitle(native_->window, c.title.c_str());
                } else if constexpr (std::is_same_v<T, viewport_command::Close>) {
                    close = true;
                } else if constexpr (std::is_same_v<T, viewport_command::CancelClose>) {
                    cancel_close = true;
                } else if constexpr (std::is_same_v<T, viewport_command::OpenUrl>) {
                    if (const auto command = open_url_command(c.url))
                        (void)base::run_opener_worker(*command);
                } else if constexpr (std::is_same_v<T, viewport_command::SetMinInnerSize>) {
                    SDL_SetWindowMinimumSize(native_->window, window_units(c.size.x),
                                             window_units(c.size.y));
                } else if constexpr (std::is_same_v<T, viewport_command::SetInnerSize>) {
                    SDL_SetWindowSize(native_->window, window_units(c.size.x),
                                      window_units(c.size.y));
                    frame_wanted_ = true;
                } else if constexpr (std::is_same_v<T, viewport_command::SetOuterPosition>) {
                    SDL_Rect bounds{};
                    const int display = SDL_GetWindowDisplayIndex(native_->window);
                    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
                        SDL_SetWindowPosition(native_->window,
                                              bounds.x + window_units(c.position.x),
                                              bounds.y + window_units(c.position.y));
                } else if constexpr (std::is_same_v<T, viewport_command::SetZoom>) {
                    if (std::isfinite(c.zoom) && c.zoom > 0.0f) {
                        options_.zoom = c.zoom;
                        frame_wanted_ = true;
                    }
                } else if constexpr (std::is_same_v<T, viewport_command::ImeRect>) {
                    const float s = options_.zoom;
                    SDL_Rect r{static_cast<int>(c.rect.min.x * s),
                               static_cast<int>(c.rect.min.y * s),
                               static_cast<int>(c.rect.width() * s),
                               static_cast<int>(c.rect.height() * s)};
                    SDL_SetTextInputRect(&r);
                }
            },
            cmd);
    }
    if (out.platform.ime_allowed != native_->text_input) {
        native_->text_input = out.platform.ime_allowed;
        if (native_->text_input)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    if (native_->text_input) {
        native_->text_after_command = 0;
    } else if (native_->text_after_command > 0 && --native_->text_after_command == 0) {
        SDL_StopTextInput();
    } else if (native_->text_after_command > 0) {
        SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);  // a field that just let go stopped it
    }
    if (!out.platform.copied_text.empty())
        SDL_SetClipboardText(out.platform.copied_text.c_str());
    if (out.platform.cursor != native_->cursor) {
        native_->cursor = out.platform.cursor;
        static constexpr SDL_SystemCursor kCursors[] = {
            SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_IBEAM,
            SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENWSE,
            SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_SIZEALL,
        };
        const auto i = static_cast<std::size_t>(native_->cursor);
        if (native_->cursors[i] == nullptr)
            native_->cursors[i] = SDL_CreateSystemCursor(kCursors[i]);
        if (native_->cursors[i] != nullptr)
            SDL_SetCursor(native_->cursors[i]);
    }
    if (close || (close_requested_ && !cancel_close)) {
        open_ = false;
        if (options_.memory_path)
            (void)save_memory();
        SDL_HideWindow(native_->window);
    }
    close_requested_ = false;
}

void Window::release_after_drag() {
    // The window manager keeps the button's release; the interface must not think it still held.
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const float to_pt = 1.0f / options_.zoom;
    queue_.push(event::PointerButton{{static_cast<float>(x) * to_pt, static_cast<float>(y) * to_pt},
                                     PointerButton::Primary,
                                     false,
                                     {}});
    frame_wanted_ = true;
}

std::expected<void, base::IoError> Window::save_memory() noexcept {
    last_save_ = std::chrono::steady_clock::now();
    if (!options_.memory_path || !memory_writable_)
        return {};
    // Saving runs from the frame loop and the destructor: nothing may escape it.
    try {
        std::size_t left_out = 0;
        std::string text = ctx_->memory().persisted_json(&left_out);
        if (text == last_saved_)
            return {};  // unchanged: nothing to write
        auto saved = ctx_->memory().save_persisted(*options_.memory_path);
        if (saved) {
            last_saved_ = std::move(text);
            if (left_out > 0)
                report(
                    "The interface state would be larger than 1 MiB: " + std::to_string(left_out) +
                    " saved entries not used in this session were left out of it");
        } else {
            report("The interface state could not be saved to " + options_.memory_path->string() +
                   ": " + saved.error().message());
        }
        return saved;
    } catch (...) {  // only running out of memory can reach here
        return std::unexpected(base::IoError::from_errc(std::errc::not_enough_memory));
    }
}

void Window::report(const std::string& text) {
    // Once each: the autosave would repeat the same failure every 30 s.
    if (text.empty() || text == last_report_)
        return;
    last_report_ = text;
    std::fprintf(stderr, "%s: %s\n", options_.title.c_str(), text.c_str());
}

void Window::autosave_if_due() {
    if (options_.memory_path &&
        std::chrono::steady_clock::now() >= last_save_ + options_.autosave_interval)
        (void)save_memory();
}

}  // namespace dizirev::tk
