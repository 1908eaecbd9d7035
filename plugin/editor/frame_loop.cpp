/*
 * Runs the editor's frame loop on its own thread and gives the host a handle to steer it. The
 * handle's commands land in atomic slots of `EditorShared`, and an eventfd wakes the loop, which
 * empties the slots, reads input from the window or the surface, runs the toolkit, renders and
 * presents, then waits as long as `pass_timeout` says. Opening blocks the host until the thread
 * has replied through a promise. Closing raises the stop flag, wakes the loop and joins the
 * thread. A failure is written into the same shared state, so the handle can still read it
 * afterwards.
 */
#include "plugin/editor/frame_loop.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>

#include "plugin/editor/child_window.hpp"
#include "renderer/frame/pipeline.hpp"
#include "renderer/surface/words.hpp"

namespace dizirev::plugin::editor {

using Clock = std::chrono::steady_clock;

// What the host's thread and the editor thread share. Commands are single slots holding the newest
// value of their kind (0: none), so that sending never waits on the editor.
struct EditorShared {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> resize{0};  // width << 32 | height
    std::atomic<std::uint64_t> scale{0};   // kPending | float bits
    std::atomic<int> focus{-1};            // -1 none, 0 or 1
    int wake_fd = -1;
    EditorCounters counters;
    mutable std::mutex failure_lock;
    std::string failure;

    // Marks a scale slot as filled. The bits of 0.0f are all zero and would otherwise read as
    // "none"; the mark sits above the 32 float bits, so a cast to 32 bits drops it.
    static constexpr std::uint64_t kPending = std::uint64_t{1} << 32;

    // Non-blocking, so that draining a counter that is already zero returns at once instead of
    // hanging the loop. Close-on-exec keeps the descriptor out of programs the host process
    // starts.
    EditorShared() : wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EditorShared() {
        if (wake_fd >= 0)
            ::close(wake_fd);
    }
    // A copy would close the same descriptor a second time.
    EditorShared(const EditorShared&) = delete;
    EditorShared& operator=(const EditorShared&) = delete;

    // Called after the command is stored. Without an eventfd it does nothing, and `sleep` then
    // simply runs to its timeout before the slots are read.
    void wake() const {
        if (wake_fd < 0)
            return;
        const std::uint64_t one = 1;
        // Non-blocking: a counter that is already high stays high, which is all a wake needs.
        [[maybe_unused]] const auto n = ::write(wake_fd, &one, sizeof one);
    }
    // One read takes the whole eventfd counter back to zero, so ten wakes since the last pass cost
    // one read and cause one pass.
    void drain_wake() const {
        std::uint64_t v = 0;
        if (wake_fd >= 0) [[maybe_unused]]
            const auto n = ::read(wake_fd, &v, sizeof v);
    }
    // Sleeps until woken or the timeout passes.
    void sleep(std::chrono::nanoseconds timeout) const {
        // A wake sent before the poll begins still ends it at once, since the counter stays
        // readable until drained. With no eventfd the count of 0 makes this a plain timed sleep.
        // The timeout is cut to whole milliseconds: 10.7 ms sleeps 10.
        pollfd fd{wake_fd, POLLIN, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        ::poll(&fd, wake_fd >= 0 ? 1 : 0, static_cast<int>(ms));
    }
};

// The scale only has to be finite here, because `Loop` clamps it to 0.5 to 4. The check for zero
// sides matters to the resize slot too, where 0 means that nothing is waiting.
bool open_arguments_valid(std::uint32_t width, std::uint32_t height, float scale) {
    return width >= 1 && height >= 1 && size_within_limits(width, height) && std::isfinite(scale);
}

// After a drawn frame the wait is the longer of the rest of the frame budget and the time to the
// deadline. 5 ms into a pass, no deadline or a due one gives 11 ms, and a deadline 20 ms away
// gives 20. Without a frame, a deadline 3 ms away gives 3, and none gives the idle 25.
std::chrono::nanoseconds pass_timeout(bool frame, std::chrono::nanoseconds since_start,
                                      std::optional<std::chrono::nanoseconds> until_deadline) {
    using std::chrono::nanoseconds;
    nanoseconds t{};
    const nanoseconds left =
        until_deadline ? std::max(nanoseconds{0}, *until_deadline) : nanoseconds{0};
    if (frame) {
        const nanoseconds budget =
            std::max(nanoseconds{0}, nanoseconds{kFrameBudget} - since_start);
        t = until_deadline ? std::max(budget, left) : budget;
    } else {
        t = until_deadline ? left : nanoseconds{kIdleWake};
    }
    // The cap keeps the loop passing even when a deadline is far off; such passes draw nothing
    // until it is due.
    return std::min(t, nanoseconds{kIdleWake});
}

namespace {

void report_failure(EditorShared& shared, std::string text);

// The frame loop's state: everything lives on the editor thread.
class Loop {
  public:
    // Members are initialised in the order of their declaration, so `window_` is already filled
    // when `renderer_` is created from it. It must be the member that is tested, as the parameter
    // has been moved from by then. Exactly one of window and surface is set.
    Loop(std::shared_ptr<EditorShared> shared, std::unique_ptr<EditorApp> app,
         std::unique_ptr<ChildWindow> window, std::unique_ptr<FrameSurface> surface,
         std::uint32_t width, std::uint32_t height, float scale)
        : shared_(std::move(shared)),
          app_(std::move(app)),
          window_(std::move(window)),
          surface_(std::move(surface)),
          width_(std::max<std::uint32_t>(width, 1)),
          height_(std::max<std::uint32_t>(height, 1)),
          scale_(std::clamp(scale, 0.5f, 4.0f)),
          renderer_(renderer::Renderer::create(window_ != nullptr, {.threads = 2})) {
        pixels_.assign(std::size_t{width_} * height_, 0);
        deadline_ = Clock::now();
        publish();
        if (window_)
            ctx_.memory().insert<std::uint64_t>(tk::Id::of(kEditorWindowKey), window_->window_id());
    }

    // The stop flag is looked at before the commands, after them and after the pass, so a closing
    // host waits for no further pass and no sleep.
    void run() {
        while (!stopped()) {
            const auto start = Clock::now();
            if (!drain_commands())
                return;
            const bool frame = pass();
            shared_->counters.passes.fetch_add(1, std::memory_order_relaxed);
            if (stopped())
                return;
            wait(frame, start);
        }
    }

    // Once, however the loop ended.
    void end() {
        if (app_ && !ended_) {
            // Set before the call: if `on_close` throws, the second `end` in `editor_thread` does
            // not call it again.
            ended_ = true;
            app_->on_close();
        }
    }

  private:
    // The acquire pairs with the release stores in `ChildEditor::close` and `report_failure`.
    [[nodiscard]] bool stopped() const { return shared_->stop.load(std::memory_order_acquire); }

    void publish() {
        shared_->counters.width.store(width_, std::memory_order_relaxed);
        shared_->counters.height.store(height_, std::memory_order_relaxed);
        shared_->counters.scale.store(scale_, std::memory_order_relaxed);
    }

    // False when the loop must end.
    bool drain_commands() {
        // Drained before the slots are emptied. A command stored after this point writes to the
        // eventfd again and cuts the next sleep short; draining last could swallow the wake of a
        // command that was not read.
        shared_->drain_wake();
        bool any = false;
        // Taking the value and leaving 0 is one atomic step, so a newer size cannot be lost
        // between them. 800 × 600 arrives as 800 << 32 | 600: the shift gives 800, the cast keeps
        // 600.
        if (const std::uint64_t r = shared_->resize.exchange(0)) {
            width_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(r >> 32), 1);
            height_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(r), 1);
            if (window_)
                (void)window_->resize(width_, height_);
            any = true;
        }
        if (const std::uint64_t s = shared_->scale.exchange(0)) {
            const float v = std::bit_cast<float>(static_cast<std::uint32_t>(s));
            // The host's scale is checked only for being finite, so 0 or a negative one ends up as
            // 0.5 and 10 as 4.
            scale_ = std::min(4.0f, std::max(0.5f, v));
            any = true;
        }
        if (const int f = shared_->focus.exchange(-1); f >= 0) {
            host_focus_ = f == 1;
            any = true;
        }
        if (any) {
            // A deadline that is already due makes the following `pass` draw, even without input.
            deadline_ = Clock::now();
            publish();
        }
        return !stopped();
    }

    // One pass after the commands; true when it drew a frame.
    bool pass() {
        bool target_repaint = false;
        std::vector<tk::Event> events;
        // Input comes from the surface or, without one, from the editor's own window.
        if (surface_) {
            auto polled = surface_->poll_input(ctx_);
            events = std::move(polled.events);
            target_repaint = polled.repaint;
        } else {
            auto in = window_->pump_events(scale_);
            if (!in) {
                if (in.error().kind == ChildWindowError::Kind::WindowClosed)
                    window_closed_ = true;
                // The display went away (the host's session ended or its server died): nothing can
                // be shown or read any more, and a dead connection would wake the loop at once,
                // for ever. The editor ends without another word to the server; what becomes of
                // the host is the host's own affair.
                if (window_->connection_lost())
                    report_failure(*shared_, "the connection to the display was lost");
                return false;
            }
            events = std::move(in->events);
            target_repaint = window_->take_repaint();
            // Hosts that embed without telling the view its size (some open the view while their
            // window is still tiny, then size the child window themselves) decide the size: the
            // editor follows the window rather than forcing its old size back on it.
            if (window_->take_host_resize()) {
                width_ = window_->width();
                height_ = window_->height();
                publish();
                target_repaint = true;
            }
        }
        // A press and its release in one batch reach the toolkit in two frames (it sees held
        // state), so what the queue holds back asks for the next frame at once.
        for (auto& e : events)
            queue_.push(std::move(e));
        events = queue_.take_frame(typing_);
        if (queue_.has_pending())
            deadline_ = Clock::now();

        // Asked ahead of the condition below, where short-circuiting would skip the question
        // whenever input had already decided for a frame.
        const bool app_repaint = app_->needs_repaint();
        const auto now = Clock::now();
        bool draw = !first_drawn_ || !events.empty() || app_repaint || target_repaint;
        // A due deadline is used up here, so it asks for one frame and not for one on every pass.
        if (deadline_ && *deadline_ <= now) {
            deadline_.reset();
            draw = true;
        }
        if (!draw || window_closed_)
            return false;

        app_->prepare_frame(ctx_);
        first_drawn_ = true;
        // Brings the window to the loop's size before the interface is laid out for it.
        if (window_ && (window_->width() != width_ || window_->height() != height_))
            (void)window_->resize(width_, height_);
        // The toolkit lays out in points, not pixels: 1200 × 800 pixels at scale 2 make a screen
        // of 600 × 400 points.
        tk::ViewportInfo viewport;
        viewport.screen_rect = {
            {0, 0}, {static_cast<float>(width_) / scale_, static_cast<float>(height_) / scale_}};
        viewport.native_pixels_per_point = scale_;
        viewport.focused = host_focus_;
        // Collected now because the events are moved into the toolkit below. An origin of 0 names
        // no key that could be handed on.
        std::vector<std::uint32_t> keys_seen;
        for (const auto& e : events)
            if (const auto* key = std::get_if<tk::event::Key>(&e);
                key != nullptr && key->origin != 0)
                keys_seen.push_back(key->origin);
        tk::FullOutput out =
            ctx_.run(std::move(events), viewport, [this](tk::Ui& ui) { app_->update(ui); });
        if (window_) {
            // The keys the interface left go on to the host; none while a text field holds the
            // keyboard, nor on the press that ends its hold (Enter, Escape, Tab).
            const bool text = typing_ || out.platform.ime_allowed;
            (void)window_->hand_on_unused_keys(keys_seen, out.platform.unused_keys, text);
        }
        // Updated only after the keys were handed on, which needs the value of the frame before.
        // The next pass gives it to the input queue.
        typing_ = out.platform.ime_allowed;
        for (const auto& command : out.platform.commands)
            if (const auto* url = std::get_if<tk::viewport_command::OpenUrl>(&command))
                app_->open_link(url->url);

        // Follows a size changed by the host or the window, before the renderer gets the buffer.
        // The product is taken in `size_t`, so it is not cut to 32 bits.
        pixels_.resize(std::size_t{width_} * height_, 0);
        const auto drawn =
            renderer::render_frame(renderer_, pixels_, width_, height_, out.frame.primitives,
                                   out.frame.textures_delta, out.frame.pixels_per_point);
        if (drawn) {
            if (surface_) {
                surface_->present(pixels_, width_, height_);
                surface_->set_cursor(out.platform.cursor);
            } else {
                (void)window_->present_frame(pixels_);
            }
        }
        // Counts each run of the interface, also one whose rendering gave nothing to present.
        shared_->counters.frames.fetch_add(1, std::memory_order_relaxed);
        // The toolkit's answer replaces the old deadline. 0.5 sets one 500 ms ahead, a negative
        // value counts as due now, and none, an infinite one or an hour and more leaves the loop
        // without a deadline. The upper bound also keeps the conversion to clock ticks in range.
        deadline_.reset();
        if (out.repaint_after_s && std::isfinite(*out.repaint_after_s) &&
            *out.repaint_after_s < 3600.0)
            deadline_ = Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(std::max(0.0, *out.repaint_after_s)));
        return true;
    }

    // A deadline already passed gives a negative rest, which `pass_timeout` treats as 0.
    void wait(bool frame, Clock::time_point start) {
        const auto now = Clock::now();
        std::optional<std::chrono::nanoseconds> left;
        if (deadline_)
            left = *deadline_ - now;
        const auto timeout = pass_timeout(frame, now - start, left);
        if (timeout.count() == 0)
            return;
        // The host is told when to expect the next pass, but the loop keeps its own time, so
        // surface input is polled again after 25 ms at the latest.
        if (surface_) {
            surface_->request_repaint(timeout);
            shared_->sleep(timeout);
        } else if (window_closed_) {
            shared_->sleep(timeout);
        } else {
            // The eventfd goes along, so that a command from the host can end the wait as well as
            // an event of the window.
            window_->wait_for_events(timeout, shared_->wake_fd);
        }
    }

    std::shared_ptr<EditorShared> shared_;
    std::unique_ptr<EditorApp> app_;
    std::unique_ptr<ChildWindow> window_;
    std::unique_ptr<FrameSurface> surface_;
    std::uint32_t width_;
    std::uint32_t height_;
    float scale_;
    bool host_focus_ = true;
    bool first_drawn_ = false;
    bool window_closed_ = false;
    bool ended_ = false;
    // When the next frame is due without any other cause; empty when time alone asks for none.
    std::optional<Clock::time_point> deadline_;
    tk::Context ctx_{std::make_shared<tk::SteadyClock>()};
    renderer::Renderer renderer_;
    // Renderer words: a buffer of a megabyte and more is mapped in huge pages where the system
    // offers them, so the first frame does not pay a page fault per 4 KiB of it.
    renderer::PixelWords pixels_;
    tk::InputQueue queue_;
    bool typing_ = false;  // a text field held the keyboard in the last frame
};

// Raising the stop flag is what ends the loop after a lost display, where no exception unwinds it.
// The text is guarded because the host's thread may read it meanwhile.
void report_failure(EditorShared& shared, std::string text) {
    std::fprintf(stderr, "dizirev: the editor stopped: %s\n", text.c_str());
    shared.stop.store(true, std::memory_order_release);
    std::lock_guard guard(shared.failure_lock);
    shared.failure = std::move(text);
}

// The editor thread's body. Every failure stops at this boundary.
void editor_thread(std::shared_ptr<EditorShared> shared, std::unique_ptr<EditorApp> app,
                   std::uint64_t parent, std::unique_ptr<FrameSurface> surface, std::uint32_t width,
                   std::uint32_t height, float scale, std::promise<bool> started) {
    ::pthread_setname_np(::pthread_self(), "oskel-editor");
    // Whether the promise was answered. It takes one answer only, and the host blocks in
    // `spawn_editor` until that comes.
    bool replied = false;
    std::unique_ptr<Loop> loop;
    try {
        std::unique_ptr<ChildWindow> window;
        if (!surface) {
            // X11 window ids fit in 32 bits; the cast below would turn a larger number into the id
            // of some other window.
            if (parent > 0xFFFFFFFFu) {
                // No `Loop` exists yet whose `end` would tell the application, so both early
                // returns do it themselves.
                app->on_close();
                started.set_value(false);
                return;
            }
            auto made = ChildWindow::create(static_cast<std::uint32_t>(parent), width, height);
            if (!made) {
                app->on_close();
                started.set_value(false);
                return;
            }
            window = std::move(*made);
            // The window never starts larger than the host's window.
            const std::uint32_t w =
                std::max<std::uint32_t>(1, std::min(width, window->parent_width()));
            const std::uint32_t h =
                std::max<std::uint32_t>(1, std::min(height, window->parent_height()));
            // Asking for 1000 × 700 in a host window of 640 × 400 starts at 640 × 400. A side
            // reported as 0 becomes 1.
            if (w != window->width() || h != window->height())
                (void)window->resize(w, h);
            width = w;
            height = h;
        }
        loop = std::make_unique<Loop>(shared, std::move(app), std::move(window), std::move(surface),
                                      width, height, scale);
        // Answered before the first frame, so opening does not wait for drawing. A failure after
        // this shows up through `running` and `failure`, not as a failed open.
        started.set_value(true);
        replied = true;
        loop->run();
        loop->end();
    } catch (const std::exception& e) {
        report_failure(*shared, e.what());
    } catch (...) {
        report_failure(*shared, "unknown failure");
    }
    if (!replied) {
        try {
            started.set_value(false);
        } catch (...) {
        }
    } else if (loop) {
        // After a failure the application still hears that the editor closed.
        try {
            // Does nothing when the loop ended normally, since `end` has already run.
            loop->end();
        } catch (...) {
        }
    }
    try {
        // Tears down the application, toolkit, renderer and window on this thread, before the
        // host's join returns.
        loop.reset();
    } catch (...) {
    }
}

}  // namespace

// Window and surface editors both start here; a null `surface` selects the window. `shared` is
// held by the thread and the handle alike, so it outlives whichever lets go first.
std::expected<ChildEditor, std::string> spawn_editor(std::unique_ptr<EditorApp> app,
                                                     std::uint64_t parent,
                                                     std::unique_ptr<FrameSurface> surface,
                                                     std::uint32_t width, std::uint32_t height,
                                                     float scale) {
    if (!app || !open_arguments_valid(width, height, scale))
        return std::unexpected("the editor cannot open at this size or scale");
    auto shared = std::make_shared<EditorShared>();
    std::promise<bool> started;
    std::future<bool> reply = started.get_future();
    ChildEditor editor;
    try {
        editor.thread_ = std::thread(editor_thread, shared, std::move(app), parent,
                                     std::move(surface), width, height, scale, std::move(started));
    } catch (const std::system_error&) {
        return std::unexpected("the editor thread could not start");
    }
    editor.shared_ = std::move(shared);
    bool ok = false;
    try {
        // Blocks until the thread has made its target or given up. A promise destroyed unanswered
        // throws here and counts as a refusal.
        ok = reply.get();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // Joins the thread, so nothing is left running when the error reaches the caller.
        editor.close();
        return std::unexpected("the editor window could not be made");
    }
    return editor;
}

std::expected<ChildEditor, std::string> open_child_editor(std::unique_ptr<EditorApp> app,
                                                          std::uint64_t parent, std::uint32_t width,
                                                          std::uint32_t height, float scale) {
    return spawn_editor(std::move(app), parent, nullptr, width, height, scale);
}

std::expected<ChildEditor, std::string> open_surface_editor(std::unique_ptr<EditorApp> app,
                                                            std::unique_ptr<FrameSurface> surface,
                                                            std::uint32_t width,
                                                            std::uint32_t height, float scale) {
    if (!surface)
        return std::unexpected("the host gave no frame surface");
    // The parent of 0 is not looked at when a surface is given.
    return spawn_editor(std::move(app), 0, std::move(surface), width, height, scale);
}

ChildEditor::ChildEditor(ChildEditor&& o) noexcept
    : shared_(std::move(o.shared_)), thread_(std::move(o.thread_)) {}

ChildEditor& ChildEditor::operator=(ChildEditor&& o) noexcept {
    if (this != &o) {
        // The old editor must have ended first: assigning over a `std::thread` that is still
        // joinable terminates the process.
        close();
        shared_ = std::move(o.shared_);
        thread_ = std::move(o.thread_);
    }
    return *this;
}

ChildEditor::~ChildEditor() {
    close();
}

void ChildEditor::resize(std::uint32_t width, std::uint32_t height) {
    // A refused size leaves the earlier one in force. As neither side is 0, the packed value can
    // never look like an empty slot.
    if (!shared_ || width == 0 || height == 0 || !size_within_limits(width, height))
        return;
    shared_->resize.store((std::uint64_t{width} << 32) | height, std::memory_order_release);
    shared_->wake();
}

void ChildEditor::set_scale(float scale) {
    if (!shared_ || !std::isfinite(scale))
        return;
    shared_->scale.store(EditorShared::kPending | std::bit_cast<std::uint32_t>(scale),
                         std::memory_order_release);
    shared_->wake();
}

void ChildEditor::set_focused(bool focused) {
    if (!shared_)
        return;
    shared_->focus.store(focused ? 1 : 0, std::memory_order_release);
    shared_->wake();
}

// The wake spares the host the rest of a sleep. `shared_` is kept, so `failure` and `counters`
// still answer after closing. On a moved-from or never opened handle both steps fall away.
void ChildEditor::close() {
    if (shared_) {
        shared_->stop.store(true, std::memory_order_release);
        shared_->wake();
    }
    if (thread_.joinable())
        thread_.join();
}

// Turns false as soon as a failure raises the stop flag, even though the thread has yet to be
// joined by `close`.
bool ChildEditor::running() const {
    return shared_ && thread_.joinable() && !shared_->stop.load();
}

std::string ChildEditor::failure() const {
    if (!shared_)
        return {};
    std::lock_guard guard(shared_->failure_lock);
    return shared_->failure;
}

const EditorCounters& ChildEditor::counters() const {
    // Gives handles without an editor something to refer to, with all counters at zero.
    static const EditorCounters none;
    return shared_ ? shared_->counters : none;
}

}  // namespace dizirev::plugin::editor
