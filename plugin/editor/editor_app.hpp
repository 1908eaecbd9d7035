// What the editor thread draws: the application behind the plug-in's editor. The editor thread
// owns it from the open call until the thread ends and calls it only on that thread.
#pragma once

#include <string_view>

#include "kit/tk/context.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::plugin::editor {

// The toolkit memory key under which the editor thread leaves its own X11 window's id (a 64-bit
// number) before the first frame, when it draws into a window of its own: what the application
// opens over it (file dialogs) belongs to that window.
inline constexpr const char* kEditorWindowKey = "ostrun-editor-window";

class EditorApp {
  public:
    virtual ~EditorApp() = default;
    // Before each drawn frame, outside the toolkit frame (fonts, styles, pending host values).
    virtual void prepare_frame(tk::Context& ctx) = 0;
    // The interface of one frame pass.
    virtual void update(tk::Ui& ui) = 0;
    // Asked once per loop pass: something outside the input wants a frame.
    [[nodiscard]] virtual bool needs_repaint() = 0;
    virtual void open_link(std::string_view url) = 0;
    // Once, when the editor thread ends.
    virtual void on_close() = 0;
};

}  // namespace dizirev::plugin::editor
