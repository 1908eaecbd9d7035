// The toolkit context of one window: the ImGui context behind it and the kit's own state (typed
// memory, passes, input, focus, a11y, repaint, textures, fonts, viewport). `run` builds one frame:
// it calls the interface closure once per pass (a second time when the first pass asked to be
// discarded), converts the last pass into the frame output and returns it with the shell's
// commands.
//
// Debian's libimgui keeps the current ImGui context in one process-wide global, so `run` holds one
// process-wide toolkit lock from the start of the frame to the end of the conversion; several
// windows (plug-in editors on their own threads) take turns. Rasterising and presenting the frame
// output happen outside the lock. A context is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tk/a11y.hpp"
#include "kit/tk/clock.hpp"
#include "kit/tk/focus.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/layer.hpp"
#include "kit/tk/memory.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/passes.hpp"
#include "kit/tk/repaint.hpp"
#include "kit/tk/style.hpp"
#include "kit/tk/text.hpp"
#include "kit/tk/textures.hpp"
#include "kit/tk/viewport.hpp"
#include "kit/tk/wide_chars.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::tk {

class Ui;

struct FullOutput {
    renderer::FrameOutput frame;
    PlatformOutput platform;
    // Seconds until the next frame is wanted (0: at once); none: only on input.
    std::optional<double> repaint_after_s;
    int passes = 1;
};

class Context {
  public:
    explicit Context(std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>(),
                     FontFiles fonts = FontFiles::find_installed());
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Runs one frame over `events` (which arrive in the first pass only).
    FullOutput run(std::vector<Event> events, const ViewportInfo& viewport,
                   const std::function<void(Ui&)>& build);

    Memory& memory();
    TextureManager& textures();
    RepaintScheduler& repaint_scheduler();
    Focus& focus();
    A11yTree& a11y();
    Passes& passes();
    FontRegistry& fonts();
    FrameInput& input();
    [[nodiscard]] const InputState& input_state() const;
    [[nodiscard]] const ViewportInfo& viewport() const;
    PlatformOutput& platform();

    // [SECTION] Style: a dark and a light style side by side; the current appearance picks one.
    [[nodiscard]] const StyleRef& style() const;
    [[nodiscard]] const StyleRef& style_for(bool dark) const;
    [[nodiscard]] bool dark_mode() const;
    void set_dark_mode(bool dark);
    // Installs `style` as the style of the appearance `dark` (a null style is ignored).
    void set_style_for(bool dark, StyleRef style);

    // The clock reading of the current frame.
    [[nodiscard]] double time_s() const;
    // The clock's reading now (between frames, for the shell's sleep).
    [[nodiscard]] double clock_now_s() const;
    [[nodiscard]] std::uint64_t frame_number() const;
    // Passes run since the context was made, counting the current one (each frame runs one or
    // more).
    [[nodiscard]] std::uint64_t pass_number() const;
    void request_repaint();
    void request_repaint_after(double delay_s);

    // The clipboard's text, for pasting in text fields; the shell supplies it.
    void set_clipboard_source(std::function<std::string()> source);
    // Whether the shell puts copied text on a clipboard: the SDL shell does; a shell without one
    // (and a bare context, as in tests) does not, and a copy there must not claim success.
    void set_clipboard_available(bool available);
    [[nodiscard]] bool clipboard_available() const;
    // Hands `text` to the shell's clipboard at the end of the frame. False, with nothing handed
    // on, when the shell has no clipboard or the text is empty (the shell reads an empty text as
    // "nothing to copy").
    bool copy_text(std::string_view text);
    // [Internal] for the text editor: the stand-ins of characters beyond U+FFFF in ImGui's editor.
    WideChars& wide_chars();

    // [SECTION] Areas: the rectangle left for the central content after edge panels.
    Rect& available_rect();
    // Modal stack: ids of open modals, bottom first, as shown in the previous pass.
    [[nodiscard]] const std::vector<Id>& modal_stack() const;
    [[nodiscard]] std::optional<Id> top_modal() const;

    // [Internal] for `show_modal`: records a modal shown in this pass.
    void note_modal(Id id);

    // [SECTION] Layers and the pointer
    // The topmost region at `pos` as the last finished pass showed them (the window's content, id
    // `kRootLayerId`, covers the whole screen); none outside the screen.
    [[nodiscard]] std::optional<LayerInfo> layer_at(Vec2 pos) const;
    // Whether a widget wants the pointer: one is hovered (in this pass or the last one) or held.
    [[nodiscard]] bool wants_pointer() const;
    // A painter over everything else in the window (above every layer), clipped to the screen;
    // valid until the end of the pass.
    Painter foreground_painter();
    // [Internal] for areas: records a region shown in this pass, above those of its kind noted
    // before it.
    void note_layer(LayerInfo layer);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace dizirev::tk
