// The pieces a client-side window shell needs from the kit. The standalone program draws its own
// title bar (its window has no system decorations), so the kit gives: the description of the
// native window to open, which also installs the kit's report hook once per process; the three
// window buttons (minimise, maximise or restore, close) with their localised labels, and the
// record of where they were drawn, which edge resizing reads so that a resize never starts on a
// button; the colours the title bar is painted with; the window's hairline outline; and resizing
// from the window's edges.
//
// The hook installation is guarded by a one-time initialiser (several plug-in editor windows may
// ask at once); everything else runs on the interface thread of its window inside a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/chrome/window_control.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/report.hpp"
#include "kit/tk/ui.hpp"
#include "kit/tk/viewport.hpp"

namespace dizirev::kit {

// [SECTION] Native window and report hook

// What the native window is opened with. `shell_viewport` sets the title only; the application
// adds the inner size, minimum size, icon and application id.
struct NativeWindowDescription {
    std::string title;
    std::optional<tk::Vec2> inner_size_pt;
    std::optional<tk::Vec2> min_inner_size_pt;
    std::optional<std::vector<std::uint8_t>> icon_png;
    std::optional<std::string> app_id;
};

// Installs the kit's report hook (at most once per process), then describes a window titled
// `title` with every other option unset.
[[nodiscard]] NativeWindowDescription shell_viewport(std::string_view title);

// The kit's report hook around `previous`: every report reaches `previous` unchanged.
[[nodiscard]] tk::ReportHook kit_report_hook(tk::ReportHook previous);
// Installs `kit_report_hook` around the hook in place; true only for the call that installed it.
bool install_kit_report_hook();

// [SECTION] Title bar

// The title-bar options the kit has a say in: the title's font and colour. The application's
// window frame owns the rest of its title bar.
struct TitleBarOptions {
    tk::FontId title_font{};
    std::optional<tk::Color32> title_color;
};

// `options` with the title's font family and size taken from `font` (its weight kept) and the
// title colour set to `color`.
[[nodiscard]] TitleBarOptions with_title_font(TitleBarOptions options, tk::FontId font,
                                              tk::Color32 color);

// [SECTION] Window buttons

using WindowControlKind = WindowControl;

// The buttons' texts: the catalogue's "window.close", "window.minimize", "window.maximize" and
// "window.restore".
struct WindowControlLabels {
    std::string_view close;
    std::string_view minimize;
    std::string_view maximize;
    std::string_view restore;
};
[[nodiscard]] WindowControlLabels window_control_labels(Language language);

// The title bar's colours from the context's current style.
[[nodiscard]] WindowChromeColors window_chrome_colors(const tk::Context& ctx);

// The size the three buttons take in the layout.
inline constexpr tk::Vec2 kWindowControlsSize{55.0f, 26.0f};

// Draws minimise, maximise (restore while `maximized`) and close at the layout's current place,
// each 20 × 26 points, centred at the area's left edge + 6.5 + 21·i; minimise and maximise give
// the shell its command; true when close was clicked (the caller decides how to close). Stores
// the layer and the rectangle enclosing the buttons ("ostrun-window-controls-rect").
bool window_controls(tk::Ui& ui, const WindowChromeColors& colors, bool maximized, bool focused,
                     const WindowControlLabels& labels);

// [SECTION] Hairline and edge resizing

// The undecorated window's outline: the content rect inset by 0.5, corner radius 10, a 1-point
// stroke of white at alpha 26 inside the edge; nothing while maximised or full screen. Paints over
// every layer.
void paint_root_hairline(tk::Context& ctx);
// The same on a given painter, for a content rect and window state.
void paint_root_hairline_on(const tk::Painter& painter, tk::Rect content, bool maximized,
                            bool fullscreen);

using ResizeCallback = std::function<void(tk::ResizeDirection)>;

// The zone of the window's edge at `pointer` in `content`: corners 12 points deep, then edges 7
// points deep (west, east, north, south in that order); none elsewhere.
[[nodiscard]] std::optional<tk::ResizeDirection> edge_resize_zone(tk::Rect content,
                                                                  tk::Vec2 pointer);
// The resize cursor of a zone.
[[nodiscard]] tk::CursorIcon resize_cursor(tk::ResizeDirection direction);

// Whether a press on the window's own frame (its title bar, its edges) has become a drag to hand
// to the window manager: the primary button pressed at `origin` is still held and the pointer has
// travelled past the toolkit's drag threshold from there. A press without travel is a click, and
// a window manager asked to follow a button already released would carry the window on with no
// button held. True once per press under `id` (and again in a repeated pass of the frame that
// said so first, whose commands were discarded); `origin` is none while no press is in progress.
[[nodiscard]] bool window_drag_due(tk::Context& ctx, tk::Id id, std::optional<tk::Vec2> origin);

// Lets the user resize the undecorated window from its edges: over an edge zone it sets the resize
// cursor, and a primary press there begins a resize in that direction (through `on_resize` when
// given, else by asking the shell) once the pointer has travelled past the drag threshold with the
// button held (`window_drag_due`); the resize cursor stays while the press lasts. Nothing happens
// while maximised or full screen, without a pointer, over the window buttons, or (unless the
// button was pressed this frame) while a widget wants the pointer. Called every frame, after the
// widgets of the frame.
void window_edge_resize(tk::Context& ctx, const ResizeCallback& on_resize = {});
// Whether a press that began on an edge zone is in progress: a title bar under the edge leaves
// it to the resize.
[[nodiscard]] bool window_edge_press_held(tk::Context& ctx);

}  // namespace dizirev::kit
