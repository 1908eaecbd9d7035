// The plug-in editor's own thread and the handle the host's interface thread keeps for it.
//
// `open_child_editor` starts the thread "oskel-editor", which owns everything that draws: the
// toolkit context, the editor application, the software renderer, the pixel buffer and the target
// (the editor's own X11 child window, or a frame surface the host presents). The host's thread
// reaches it only through `ChildEditor`: the newest size, scale and focus, and the stop flag. None
// of these ever waits for the editor thread: a command replaces an older one of its kind that the
// editor has not read yet, and the editor is woken through an eventfd it sleeps on.
//
// The loop draws only when something asks for it (the first frame, input, a repaint deadline, the
// application, the target), paces frames by 16 ms and otherwise sleeps, waking at least every
// 25 ms. A failure on the editor thread (an exception from the application, the toolkit or a
// renderer pool job) ends the editor, not the host: it is caught at the thread's boundary,
// reported on stderr and kept for `ChildEditor::failure`, and the editor closes as it normally
// does. So does the loss of the display under its own window, without touching the server again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/viewport.hpp"
#include "plugin/editor/editor_app.hpp"

namespace dizirev::plugin::editor {

// The host-side target of an editor without a window of its own. Called on the editor thread only.
class FrameSurface {
  public:
    virtual ~FrameSurface() = default;
    struct Polled {
        std::vector<tk::Event> events;
        bool repaint = false;  // something changed that needs a frame
    };
    virtual Polled poll_input(tk::Context& ctx) = 0;
    // `pixels`: at least width × height words, bytes red, green, blue, alpha, premultiplied.
    virtual void present(std::span<const std::uint32_t> pixels, std::uint32_t width,
                         std::uint32_t height) = 0;
    virtual void set_cursor(tk::CursorIcon icon) = 0;
    // Tells the host when the editor wants to run again. The host's answer may come at once; the
    // editor sleeps on its own either way.
    virtual void request_repaint(std::chrono::nanoseconds delay) = 0;
};

// Counters of the editor thread, for tests and benchmarks.
struct EditorCounters {
    std::atomic<std::uint64_t> passes{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint32_t> width{0};
    std::atomic<std::uint32_t> height{0};
    std::atomic<float> scale{0.0f};
};

struct EditorShared;

class ChildEditor {
  public:
    ChildEditor() = default;
    ChildEditor(ChildEditor&&) noexcept;
    ChildEditor& operator=(ChildEditor&&) noexcept;
    ~ChildEditor();

    // Commands from the host's thread. A size or scale outside what the editor accepts is not
    // sent; none of them waits.
    void resize(std::uint32_t width, std::uint32_t height);
    void set_scale(float scale);
    void set_focused(bool focused);
    // Raises the stop flag, wakes the editor and waits for its thread to end (at most the rest of
    // one pass, the teardown included). A second close does nothing.
    void close();

    [[nodiscard]] bool running() const;
    // Why the editor thread ended early, empty when it did not.
    [[nodiscard]] std::string failure() const;
    [[nodiscard]] const EditorCounters& counters() const;

  private:
    friend std::expected<ChildEditor, std::string> spawn_editor(std::unique_ptr<EditorApp>,
                                                                std::uint64_t,
                                                                std::unique_ptr<FrameSurface>,
                                                                std::uint32_t, std::uint32_t,
                                                                float);
    std::shared_ptr<EditorShared> shared_;
    std::thread thread_;
};

// Whether an editor may open at this size and scale.
[[nodiscard]] bool open_arguments_valid(std::uint32_t width, std::uint32_t height, float scale);

// Draws into an own child window of the X11 window `parent`. Fails, with nothing left running,
// on a refused size or scale, or when the window cannot be made.
std::expected<ChildEditor, std::string> open_child_editor(std::unique_ptr<EditorApp> app,
                                                          std::uint64_t parent, std::uint32_t width,
                                                          std::uint32_t height, float scale);
// Draws through the host's frame surface.
std::expected<ChildEditor, std::string> open_surface_editor(std::unique_ptr<EditorApp> app,
                                                            std::unique_ptr<FrameSurface> surface,
                                                            std::uint32_t width,
                                                            std::uint32_t height, float scale);

// Timing of the loop (fixed by the design; tests read them).
inline constexpr std::chrono::milliseconds kFrameBudget{16};
inline constexpr std::chrono::milliseconds kIdleWake{25};

// The wait after a pass: `frame` tells whether the pass drew, `since_start` how long the pass has
// run, `until_deadline` the time left until the repaint deadline (none: no deadline; zero or
// negative: due).
[[nodiscard]] std::chrono::nanoseconds pass_timeout(
    bool frame, std::chrono::nanoseconds since_start,
    std::optional<std::chrono::nanoseconds> until_deadline);

}  // namespace dizirev::plugin::editor
