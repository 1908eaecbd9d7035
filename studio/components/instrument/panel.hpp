// Hardware panel pieces, the display board and the needle meter: the textured, shaded panel, the
// dark glass screen, the bezel, groove, centre wings and screw; a circuit-board housing around a
// screen; an analogue 0..20 moving-needle meter. They paint every frame and keep no state (the
// panel's surface texture is cached, see texture.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

struct PanelFinish {
    tk::Color32 colour;
    std::uint8_t surface = 0;  // a SurfaceKind
};

void paint_hardware_panel(tk::Context& ctx, const PanelFinish& finish, const tk::Painter& painter,
                          tk::Rect rect);
void paint_display_screen(const tk::Painter& painter, tk::Rect rect, tk::Color32 colour);
void paint_bezel(const tk::Painter& painter, tk::Rect rect, tk::Color32 face);
void paint_groove(const tk::Painter& painter, tk::Rect rect, float y);
void paint_center_wings(const tk::Painter& painter, tk::Rect rect, bool full, tk::Color32 colour);
void paint_screw(const tk::Painter& painter, float x, float y, float angle);

// [SECTION] Display board

struct BoardColours {
    tk::Color32 panel;
    tk::Color32 screen;
};

// What the board's size decides: its margins, whether it is decorated, and the trace counts.
struct BoardLayout {
    float mx = 0, my = 0;
    tk::Rect frame;   // F
    tk::Rect screen;  // S
    bool decorated = false;
    int side_traces = 0;
    int rim_traces = 0;
};
[[nodiscard]] std::optional<BoardLayout> display_board_layout(tk::Rect rect);

// Draws the board and returns the content rectangle inside its screen, or none when the rectangle
// is too small or not finite (then nothing is drawn).
std::optional<tk::Rect> paint_display_board(tk::Context& ctx, const BoardColours& colours,
                                            const tk::Painter& painter, tk::Rect rect);
void paint_chip(const tk::Painter& painter, float cx, float cy, float width, float height);
void paint_pad(const tk::Painter& painter, float x, float y, float radius);

// [SECTION] Needle meter

struct NeedleGeometry {
    tk::Rect face;
    tk::Vec2 pivot;
    float radius = 0;
    float arc_width = 0;
    bool numbers = false;
    tk::Vec2 tip;  // where the needle points for the reading
    float needle_angle = 0;
};
// `value`: the reading on the 0..20 scale; one that is not a number reads 0.
[[nodiscard]] NeedleGeometry needle_geometry(tk::Rect rect, float value);
void paint_needle_meter(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect, bool lit,
                        float value);

}  // namespace dizirev::studio
