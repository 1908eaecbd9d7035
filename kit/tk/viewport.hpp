// Facts about the window the context draws into, set by the shell before each frame, and the
// commands the frame gives back to the shell (minimise, maximise, begin move or resize, cursor,
// title, close, the input method's text rectangle). The plug-in's child window ignores the window
// commands. Used on the frame thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/desktop.hpp"
#include "kit/tk/geometry.hpp"

namespace dizirev::tk {

enum class CursorIcon : std::uint8_t {
    Default,
    PointingHand,
    Text,
    ResizeVertical,
    ResizeHorizontal,
    ResizeNwSe,
    ResizeNeSw,
    Grab,
    Grabbing,
};

// The edge or corner a window resize starts from; the values are the codes the kit's resize
// callbacks receive.
enum class ResizeDirection : std::uint8_t {
    North = 0,
    South = 1,
    East = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    NorthWest = 6,
    SouthWest = 7,
};

struct ViewportInfo {
    Rect screen_rect{{0, 0}, {800, 600}};  // points
    float native_pixels_per_point = 1.0f;  // the display's scale
    float zoom = 1.0f;                     // the content zoom the user chose
    bool maximized = false;
    bool fullscreen = false;
    bool focused = true;
    bool minimized = false;
    bool close_requested = false;  // the window manager asked to close
    // The monitor the window is on and the window frame's top-left corner on it, in points at the
    // current zoom; none where the shell cannot tell (the plug-in's child window).
    std::optional<Vec2> monitor_size = std::nullopt;
    std::optional<Vec2> outer_position = std::nullopt;

    [[nodiscard]] float pixels_per_point() const { return native_pixels_per_point * zoom; }
};

namespace viewport_command {
struct Minimize {};
struct Maximize {
    bool maximized = true;  // false restores
};
// A move or resize the pointer began: `press` is where the primary button went down, in points
// (none: where the pointer is when the shell hands the drag over). The window manager follows the
// pointer's travel from that place, so the way it went before the drag was noticed counts too.
struct BeginMove {
    std::optional<Vec2> press = std::nullopt;
};
struct BeginResize {
    ResizeDirection direction;
    std::optional<Vec2> press = std::nullopt;
};
struct SetTitle {
    std::string title;
};
struct Close {};
struct CancelClose {};  // keeps the window open after a close request
struct ImeRect {
    Rect rect;  // where the caret is, for the input method's candidate window
};
struct OpenUrl {
    std::string url;
};
// Window sizes and positions in points at the current zoom, as the viewport reports them.
struct SetMinInnerSize {
    Vec2 size;
};
struct SetInnerSize {
    Vec2 size;
};
struct SetOuterPosition {
    Vec2 position;
};
// The toolkit's zoom factor for the next frames.
struct SetZoom {
    float zoom = 1.0f;
};
}  // namespace viewport_command

using ViewportCommand =
    std::variant<viewport_command::Minimize, viewport_command::Maximize,
                 viewport_command::BeginMove, viewport_command::BeginResize,
                 viewport_command::SetTitle, viewport_command::Close, viewport_command::CancelClose,
                 viewport_command::ImeRect, viewport_command::OpenUrl,
                 viewport_command::SetMinInnerSize, viewport_command::SetInnerSize,
                 viewport_command::SetOuterPosition, viewport_command::SetZoom>;

// What a frame leaves for the shell besides the frame output.
struct PlatformOutput {
    std::vector<ViewportCommand> commands;
    CursorIcon cursor = CursorIcon::Default;
    std::string copied_text;  // non-empty: put on the clipboard
    bool ime_allowed = false;
    // The origins of the frame's key presses that no part of the interface took (consumed), in
    // order; presses without an origin are left out.
    std::vector<std::uint32_t> unused_keys;
};

// How the shell opens a link: `xdg-open` with the URL as its one argument, for http and https
// URLs only (anything else, such as a path or a text starting with "-", is refused).
std::optional<base::DesktopCommand> open_url_command(std::string_view url);

}  // namespace dizirev::tk
