// The geometry every kit icon is drawn from: a pen that maps a 20 × 20 unit design square onto a
// square of the screen, and the primitives that turn design coordinates into painter shapes (open
// strokes with round end caps, closed outlines, filled polygons, capsule lines, arcs, ellipses,
// Bézier curves, rounded rectangles, rings and dots), the corner rounding shared by polylines and
// polygons, and the cloud outline of the three cloud glyphs.
//
// Design coordinates have y pointing down; angles are radians, 0 along +x, growing clockwise on
// screen. Widths and radii are design units unless a name says points. Degenerate input never
// fails: short point lists draw nothing, a zero-length line is a disc, corners that cannot be
// rounded stay sharp. A pen lives for one icon paint on the frame thread; nothing is kept.
//
// Small glyphs are snapped to the device pixel grid (a pen whose `pixel` is above zero): a
// horizontal or vertical stroke one or three pixels wide would otherwise straddle a pixel edge and
// show as two grey rows. The straight parts of lines, polylines, outlines and rectangles, ring
// centres and radii, and dot centres move by at most half a pixel so that a stroke of odd pixel
// width is centred on a pixel centre and one of even width on a pixel edge; fills get whole-pixel
// edges. Diagonals and curves are left where they are.
#pragma once

#include <span>
#include <vector>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::kit {

struct IconPen {
    tk::Painter painter;
    tk::Vec2 origin;     // screen position of design point (0, 0)
    tk::Stroke stroke;   // width in screen points (1.42 units for the icon painter)
    float unit = 1.0f;   // screen points per design unit
    tk::Color32 fill;    // the icon painter sets it to the stroke colour
    float pixel = 0.0f;  // screen points per device pixel when snapping; 0 draws unsnapped

    // Design point to screen point.
    [[nodiscard]] tk::Vec2 map(tk::Vec2 p) const {
        return {origin.x + p.x * unit, origin.y + p.y * unit};
    }
    // Design units to screen points: the stroke width a glyph drawn `units` wide uses.
    void set_stroke_units(float units) { stroke.width = units * unit; }
};

// [SECTION] Pixel grid
// A screen coordinate (points) of a stroke `width` points wide moved to the pen's pixel grid. The
// stroke covers n whole pixels best, n = ⌊width in pixels + 0.3⌋ and at least 1: for an odd n the
// coordinate goes to the centre of its pixel, for an even n to the nearest pixel edge; a width of
// 0 or less means the edge of a fill (nearest pixel edge). The grid lies a 64th of a pixel right
// of and below the pixel lattice. Unchanged without snapping.
float snap_screen(const IconPen& pen, float coordinate, float width);
// The same for design coordinates along x and along y.
float snap_design_x(const IconPen& pen, float x, float width);
float snap_design_y(const IconPen& pen, float y, float width);
// A point list whose horizontal and vertical edges are moved onto the grid for `width` (both end
// points of such an edge share the snapped coordinate), and whose open ends on such an edge are
// moved along it onto the grid as well; `closed` joins the last point to the first.
std::vector<tk::Vec2> snap_axis_edges(const IconPen& pen, std::span<const tk::Vec2> points,
                                      bool closed, float width);

// [SECTION] Paths and polygons
void pen_polyline(const IconPen& pen, std::span<const tk::Vec2> points, float corner_radius);
void pen_outline(const IconPen& pen, std::span<const tk::Vec2> points, float corner_radius);
void pen_fill_polygon(const IconPen& pen, std::span<const tk::Vec2> points, float corner_radius);
// Open path in screen coordinates with the pen stroke; round end caps only for an opaque fill.
void stroke_points(const IconPen& pen, std::span<const tk::Vec2> screen_points);
// Each qualifying corner replaced by 6 points on an arc of at most `radius`; the ends of an open
// list stay as they are.
std::vector<tk::Vec2> round_polyline_corners(std::span<const tk::Vec2> points, bool closed,
                                             float radius);

// [SECTION] Lines, arcs and curves
// A straight stroke as a filled capsule; never thinner than 0.9 screen points.
void pen_line(const IconPen& pen, float x1, float y1, float x2, float y2, float width);
void pen_arc(const IconPen& pen, int segments, float cx, float cy, float r, float start, float end);
void pen_ellipse_arc(const IconPen& pen, int segments, float cx, float cy, float rx, float ry,
                     float start, float end);
void pen_bezier(const IconPen& pen, int segments, float x0, float y0, float x1, float y1, float x2,
                float y2, float x3, float y3);
void pen_ellipse(const IconPen& pen, int segments, float cx, float cy, float rx, float ry);

// [SECTION] Rectangles, rings and dots
// Rectangles take the top-left (x1, y1) and bottom-right (x2, y2) corners; the corner radius
// becomes whole screen points (radius × unit rounded, 0..127).
void pen_fill_rect(const IconPen& pen, float x1, float y1, float x2, float y2, float corner_radius);
void pen_rect_inside(const IconPen& pen, float x1, float y1, float x2, float y2,
                     float corner_radius);
void pen_rect(const IconPen& pen, float x1, float y1, float x2, float y2, float corner_radius);
void pen_ring(const IconPen& pen, float cx, float cy, float r);
// Filled disc of radius max(k × unit, 0.75) screen points.
void pen_dot(const IconPen& pen, float cx, float cy, float k);

// [SECTION] Cloud
// Three lobes above the base line `y`; open: a polyline with a gap at the bottom between x 6.6
// and 13.4; closed: an outline.
void cloud_outline(const IconPen& pen, bool open, float y);
// The cloud's design points (37 when closed, 39 when open), for tests.
std::vector<tk::Vec2> cloud_points(bool open, float y);

}  // namespace dizirev::kit
