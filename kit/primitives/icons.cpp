// Index:
// [SECTION] Drawing helpers
// [SECTION] Group 1: navigation, arrows and window moves (0–29)
// [SECTION] Group 2: layout and view (30–49)
// [SECTION] Group 3: files, documents and links (50–73)
// [SECTION] Group 4: editing actions and text (74–99)
// [SECTION] Group 5: audio, transport and media devices (100–130)
// [SECTION] Group 6: status, confirmation and security (131–152)
// [SECTION] Group 7: system, code, hardware and connections (153–176)
// [SECTION] Group 8: charts, money and commerce (177–194)
// [SECTION] Group 9: settings, time, appearance and devices (195–212)
// [SECTION] Group 10: notifications, people, messages and marks (213–229)
// [SECTION] Painter
//
// Every glyph is a fixed list of primitive calls in design units (20 × 20, y down). House style:
// 1.42-unit strokes, polyline corners of radius 0.38, frames of radius about 2, content inside a
// margin of about 2.5 units. Angles are radians growing clockwise on screen (-π/2 is up).
#include "kit/primitives/icons.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace dizirev::kit {

using tk::Vec2;

// [SECTION] Drawing helpers

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLine = 1.42f;  // the stroke of every glyph unless it says otherwise
constexpr float kCorner = 0.38f;
constexpr float kFrame = 2.0f;

using Points = std::vector<Vec2>;

// Appends points on an arc (angles clockwise on screen), `n` segments.
void arc_points(Points& out, float cx, float cy, float r, float a0, float a1, int n) {
    for (int i = 0; i <= n; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

// Appends points on a cubic Bézier curve, the first one skipped when `skip_first`.
void bezier_points(Points& out, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, int n, bool skip_first) {
    for (int i = skip_first ? 1 : 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1.0f - t;
        out.push_back(p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) +
                      p3 * (t * t * t));
    }
}

// Segments for an arc: about one per 0.8 units of length, at least 4.
int arc_segments(float r, float a0, float a1) {
    return std::max(4, static_cast<int>(std::ceil(std::fabs(a1 - a0) * r * 1.25f)));
}

// Short names over the primitives for the glyph tables below.
struct Glyph {
    IconPen& pen;

    void width(float units) const { pen.set_stroke_units(units); }
    void line(float x1, float y1, float x2, float y2, float w = kLine) const {
        pen_line(pen, x1, y1, x2, y2, w);
    }
    void poly(std::initializer_list<Vec2> pts, float r = kCorner) const {
        pen_polyline(pen, std::span<const Vec2>(pts.begin(), pts.size()), r);
    }
    void poly(const Points& pts, float r = kCorner) const { pen_polyline(pen, pts, r); }
    void outline(std::initializer_list<Vec2> pts, float r = kCorner) const {
        pen_outline(pen, std::span<const Vec2>(pts.begin(), pts.size()), r);
    }
    void outline(const Points& pts, float r = kCorner) const { pen_outline(pen, pts, r); }
    void fill(std::initializer_list<Vec2> pts, float r = 0.0f) const {
        pen_fill_polygon(pen, std::span<const Vec2>(pts.begin(), pts.size()), r);
    }
    void rect(float x1, float y1, float x2, float y2, float r = kFrame) const {
        pen_rect(pen, x1, y1, x2, y2, r);
    }
    void fill_rect(float x1, float y1, float x2, float y2, float r) const {
        pen_fill_rect(pen, x1, y1, x2, y2, r);
    }
    void ring(float cx, float cy, float r) const { pen_ring(pen, cx, cy, r); }
    void dot(float cx, float cy, float k) const { pen_dot(pen, cx, cy, k); }
    void arc(float cx, float cy, float r, float a0, float a1) const {
        pen_arc(pen, arc_segments(r, a0, a1), cx, cy, r, a0, a1);
    }
    void ellipse_arc(float cx, float cy, float rx, float ry, float a0, float a1) const {
        pen_ellipse_arc(pen, arc_segments(std::max(rx, ry), a0, a1), cx, cy, rx, ry, a0, a1);
    }
    void ellipse(float cx, float cy, float rx, float ry) const {
        pen_ellipse(pen, arc_segments(std::max(rx, ry), 0.0f, 2.0f * kPi), cx, cy, rx, ry);
    }
    void bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) const {
        pen_bezier(pen, 16, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    }
    // An open arrow head with its tip at (x, y) pointing along `angle`, sides `size` long.
    void head(float x, float y, float angle, float size = 3.4f) const {
        const float a1 = angle + kPi * 0.75f;
        const float a2 = angle - kPi * 0.75f;
        poly({{x + size * std::cos(a1), y + size * std::sin(a1)},
              {x, y},
              {x + size * std::cos(a2), y + size * std::sin(a2)}});
    }
    void magnifier() const {
        ring(8.6f, 8.6f, 5.1f);
        line(12.3f, 12.3f, 17, 17);
    }
    void pin() const {
        outline({{7.8f, 3.2f}, {12.2f, 3.2f}, {12.2f, 8}, {15, 11.4f}, {5, 11.4f}, {7.8f, 8}},
                0.6f);
        line(10, 11.6f, 10, 17.2f);
    }
    void clipboard() const {
        poly({{7, 4.5f}, {4.5f, 4.5f}, {4.5f, 17.2f}, {15.5f, 17.2f}, {15.5f, 4.5f}, {13, 4.5f}},
             1.6f);
        rect(7, 2.8f, 13, 6.2f, 1.0f);
    }
    // Two overlapping squares, the front one lower right.
    void copy() const {
        rect(7, 7, 17, 17);
        poly({{13, 5.2f}, {13, 3}, {3, 3}, {3, 13}, {5.2f, 13}}, 1.6f);
    }
    void repeat_loop() const {
        poly({{3.5f, 10.5f}, {3.5f, 6}, {15.8f, 6}}, 1.6f);
        poly({{13.4f, 3.6f}, {15.8f, 6}, {13.4f, 8.4f}});
        poly({{16.5f, 9.5f}, {16.5f, 14}, {4.2f, 14}}, 1.6f);
        poly({{6.6f, 11.6f}, {4.2f, 14}, {6.6f, 16.4f}});
    }
    // A frame with a band on its right.
    void banded_frame() const {
        rect(2.5f, 3.5f, 17.5f, 16.5f);
        line(10.5f, 3.5f, 10.5f, 16.5f);
    }
    // A page with its top-right corner folded, x from 4.5 to 15.5.
    void page() const {
        outline({{4.5f, 2.5f}, {11.5f, 2.5f}, {15.5f, 6.5f}, {15.5f, 17.5f}, {4.5f, 17.5f}}, 0.8f);
        poly({{11.5f, 2.5f}, {11.5f, 6.5f}, {15.5f, 6.5f}}, 0.8f);
    }
    void folder() const {
        outline({{2.5f, 4.0f},
                 {7.8f, 4.0f},
                 {9.6f, 6.0f},
                 {17.5f, 6.0f},
                 {17.5f, 16.0f},
                 {2.5f, 16.0f}},
                1.3f);
    }
    // A stadium (capsule outline) from centre a to centre b with radius r.
    void stadium(Vec2 a, Vec2 b, float r) const {
        const float t = std::atan2(b.y - a.y, b.x - a.x);
        Points pts;
        arc_points(pts, b.x, b.y, r, t - kPi * 0.5f, t + kPi * 0.5f, 10);
        arc_points(pts, a.x, a.y, r, t + kPi * 0.5f, t + kPi * 1.5f, 10);
        outline(pts, 0.0f);
    }
};

// [SECTION] Group 1: navigation, arrows and window moves (0–29)

bool draw_navigation(const Glyph& g, int id) {
    if (id < 0 || id > 29)
        return false;
    switch (id) {
        case 0:  // house
            g.poly({{3, 9.2f}, {10, 3}, {17, 9.2f}});
            g.poly({{5, 8},
                    {5, 16.8f},
                    {8.6f, 16.8f},
                    {8.6f, 12},
                    {11.4f, 12},
                    {11.4f, 16.8f},
                    {15, 16.8f},
                    {15, 8}});
            break;
        case 1:  // magnifier
            g.magnifier();
            break;
        case 2:  // chevron left
            g.poly({{12.2f, 5}, {7.2f, 10}, {12.2f, 15}});
            break;
        case 3:  // chevron right
            g.poly({{7.8f, 5}, {12.8f, 10}, {7.8f, 15}});
            break;
        case 4:  // chevron up
            g.poly({{5, 12.2f}, {10, 7.2f}, {15, 12.2f}});
            break;
        case 5:  // chevron down
            g.poly({{5, 7.8f}, {10, 12.8f}, {15, 7.8f}});
            break;
        case 6:  // double chevron left
            g.poly({{9.6f, 5}, {4.6f, 10}, {9.6f, 15}});
            g.poly({{15.4f, 5}, {10.4f, 10}, {15.4f, 15}});
            break;
        case 7:  // double chevron right
            g.poly({{4.6f, 5}, {9.6f, 10}, {4.6f, 15}});
            g.poly({{10.4f, 5}, {15.4f, 10}, {10.4f, 15}});
            break;
        case 8:  // chevrons up and down
            g.poly({{6, 7.6f}, {10, 3.6f}, {14, 7.6f}});
            g.poly({{6, 12.4f}, {10, 16.4f}, {14, 12.4f}});
            break;
        case 9:  // arrow left
            g.line(16.5f, 10, 3.8f, 10);
            g.poly({{8.6f, 5.2f}, {3.8f, 10}, {8.6f, 14.8f}});
            break;
        case 10:  // arrow right
            g.line(3.5f, 10, 16.2f, 10);
            g.poly({{11.4f, 5.2f}, {16.2f, 10}, {11.4f, 14.8f}});
            break;
        case 11:  // arrow up
            g.line(10, 16.5f, 10, 3.8f);
            g.poly({{5.2f, 8.6f}, {10, 3.8f}, {14.8f, 8.6f}});
            break;
        case 12:  // arrow down
            g.line(10, 3.5f, 10, 16.2f);
            g.poly({{5.2f, 11.4f}, {10, 16.2f}, {14.8f, 11.4f}});
            break;
        case 13:  // arrow up-right
            g.line(4.8f, 15.2f, 15, 5);
            g.poly({{7.6f, 5}, {15, 5}, {15, 12.4f}});
            break;
        case 14:  // arrow down-left
            g.line(15.2f, 4.8f, 5, 15);
            g.poly({{5, 7.6f}, {5, 15}, {12.4f, 15}});
            break;
        case 15:  // corner arrow down then right
            g.poly({{5, 3.5f}, {5, 13}, {16, 13}});
            g.poly({{12.4f, 9.4f}, {16, 13}, {12.4f, 16.6f}});
            break;
        case 16:  // corner arrow up then left
            g.poly({{15, 16.5f}, {15, 7}, {4, 7}});
            g.poly({{7.6f, 3.4f}, {4, 7}, {7.6f, 10.6f}});
            break;
        case 17:  // box with an arrow leaving at the top right
            g.poly({{8.5f, 4}, {4, 4}, {4, 16}, {16, 16}, {16, 11.5f}}, 1.6f);
            g.line(10, 10, 16, 4);
            g.poly({{11, 4}, {16, 4}, {16, 9}});
            break;
        case 18:  // three dots in a row
            g.dot(5, 10, 1.25f);
            g.dot(10, 10, 1.25f);
            g.dot(15, 10, 1.25f);
            break;
        case 19:  // three dots in a column
            g.dot(10, 5, 1.25f);
            g.dot(10, 10, 1.25f);
            g.dot(10, 15, 1.25f);
            break;
        case 20:  // four-way move arrows
            g.line(10, 2.8f, 10, 17.2f);
            g.line(2.8f, 10, 17.2f, 10);
            g.poly({{7.6f, 5.2f}, {10, 2.8f}, {12.4f, 5.2f}});
            g.poly({{7.6f, 14.8f}, {10, 17.2f}, {12.4f, 14.8f}});
            g.poly({{5.2f, 7.6f}, {2.8f, 10}, {5.2f, 12.4f}});
            g.poly({{14.8f, 7.6f}, {17.2f, 10}, {14.8f, 12.4f}});
            break;
        case 21:  // drag handle: two columns of three dots
            for (const float y : {5.0f, 10.0f, 15.0f}) {
                g.dot(7.5f, y, 1.25f);
                g.dot(12.5f, y, 1.25f);
            }
            break;
        case 22:  // grip: two rows of three dots
            for (const float x : {5.0f, 10.0f, 15.0f}) {
                g.dot(x, 7.5f, 1.25f);
                g.dot(x, 12.5f, 1.25f);
            }
            break;
        case 23:  // expand: diagonal arrows outwards
            g.line(11.5f, 8.5f, 16, 4);
            g.line(8.5f, 11.5f, 4, 16);
            g.poly({{11, 4}, {16, 4}, {16, 9}});
            g.poly({{4, 11}, {4, 16}, {9, 16}});
            break;
        case 24:  // collapse: diagonal arrows inwards
            g.line(16.5f, 3.5f, 11.5f, 8.5f);
            g.line(3.5f, 16.5f, 8.5f, 11.5f);
            g.poly({{11.5f, 4}, {11.5f, 8.5f}, {16, 8.5f}});
            g.poly({{4, 11.5f}, {8.5f, 11.5f}, {8.5f, 16}});
            break;
        case 25:  // full screen corners
            g.poly({{3.5f, 7.5f}, {3.5f, 3.5f}, {7.5f, 3.5f}});
            g.poly({{12.5f, 3.5f}, {16.5f, 3.5f}, {16.5f, 7.5f}});
            g.poly({{16.5f, 12.5f}, {16.5f, 16.5f}, {12.5f, 16.5f}});
            g.poly({{7.5f, 16.5f}, {3.5f, 16.5f}, {3.5f, 12.5f}});
            break;
        case 26:  // two overlapping windows (restore)
            g.rect(3, 7, 13, 17);
            g.poly({{7, 5.5f}, {7, 3}, {17, 3}, {17, 13}, {14.5f, 13}}, 1.6f);
            break;
        case 27:  // arrow into a bracket (enter)
            g.poly({{11, 3.5f}, {16, 3.5f}, {16, 16.5f}, {11, 16.5f}}, 1.6f);
            g.line(3.5f, 10, 12, 10);
            g.poly({{8.8f, 6.8f}, {12, 10}, {8.8f, 13.2f}});
            break;
        case 28:  // arrow out of a bracket (leave)
            g.poly({{9, 3.5f}, {4, 3.5f}, {4, 16.5f}, {9, 16.5f}}, 1.6f);
            g.line(8.5f, 10, 16.5f, 10);
            g.poly({{13.3f, 6.8f}, {16.5f, 10}, {13.3f, 13.2f}});
            break;
        case 29:  // compass
            g.ring(10, 10, 7.2f);
            g.fill({{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}}, 0.3f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 2: layout and view (30–49)

bool draw_layout(const Glyph& g, int id) {
    if (id < 30 || id > 49)
        return false;
    switch (id) {
        case 30:  // four squares
            g.rect(3.5f, 3.5f, 8.8f, 8.8f, 1.5f);
            g.rect(11.2f, 3.5f, 16.5f, 8.8f, 1.5f);
            g.rect(3.5f, 11.2f, 8.8f, 16.5f, 1.5f);
            g.rect(11.2f, 11.2f, 16.5f, 16.5f, 1.5f);
            break;
        case 31:  // frame with a left sidebar
            g.rect(3, 4, 17, 16);
            g.line(8, 4, 8, 16);
            break;
        case 32:  // frame with a right sidebar
            g.rect(3, 4, 17, 16);
            g.line(12, 4, 12, 16);
            break;
        case 33:  // frame with a top panel
            g.rect(3, 4, 17, 16);
            g.line(3, 8.5f, 17, 8.5f);
            break;
        case 34:  // frame with a bottom panel
            g.rect(3, 4, 17, 16);
            g.line(3, 11.5f, 17, 11.5f);
            break;
        case 35:  // frame split vertically, chevrons pointing left and right
            // Tall chevrons clear of the frame: the split pane reads as a frame, not as brackets.
            g.rect(2.5f, 3.5f, 17.5f, 16.5f);
            g.line(10, 3.5f, 10, 16.5f);
            g.poly({{7.2f, 7.2f}, {5.4f, 10}, {7.2f, 12.8f}}, 0.2f);
            g.poly({{12.8f, 7.2f}, {14.6f, 10}, {12.8f, 12.8f}}, 0.2f);
            break;
        case 36:  // frame split horizontally, chevrons pointing up and down
            g.rect(3.5f, 2.5f, 16.5f, 17.5f);
            g.line(3.5f, 10, 16.5f, 10);
            g.poly({{7.2f, 7.2f}, {10, 5.4f}, {12.8f, 7.2f}}, 0.2f);
            g.poly({{7.2f, 12.8f}, {10, 14.6f}, {12.8f, 12.8f}}, 0.2f);
            break;
        case 37:  // three columns
            g.rect(3, 4, 17, 16);
            g.line(7.67f, 4, 7.67f, 16);
            g.line(12.33f, 4, 12.33f, 16);
            break;
        case 38:  // three rows
            g.rect(3, 3.5f, 17, 16.5f);
            g.line(3, 7.83f, 17, 7.83f);
            g.line(3, 12.17f, 17, 12.17f);
            break;
        case 39:  // bulleted list
            for (const float y : {5.5f, 10.0f, 14.5f}) {
                g.dot(4.5f, y, 1.1f);
                g.line(8, y, 16.5f, y);
            }
            break;
        case 40:  // tree list
            g.dot(4.5f, 4.5f, 1.25f);
            g.line(8, 4.5f, 16.5f, 4.5f);
            g.poly({{4.5f, 7}, {4.5f, 15}, {8, 15}});
            g.line(4.5f, 10, 8, 10);
            g.line(10.5f, 10, 16.5f, 10);
            g.line(10.5f, 15, 16.5f, 15);
            break;
        case 41:  // board of columns
            g.rect(2.8f, 3, 17.2f, 17);
            g.line(6.6f, 6.6f, 6.6f, 13.4f, 1.95f);
            g.line(10, 6.6f, 10, 10.2f, 1.95f);
            g.line(13.4f, 6.6f, 13.4f, 12, 1.95f);
            break;
        case 42:  // table
            g.rect(3, 4, 17, 16);
            g.line(3, 8, 17, 8);
            g.line(3, 12, 17, 12);
            g.line(8.5f, 4, 8.5f, 16);
            break;
        case 43:  // layers
            // Two sheets under the top one would merge into one grey band at 16 points.
            g.outline({{10, 2.8f}, {17, 6.6f}, {10, 10.4f}, {3, 6.6f}}, 0.8f);
            g.poly({{3, 11.6f}, {10, 15.4f}, {17, 11.6f}});
            break;
        case 44:  // zoom in
            g.magnifier();
            g.line(6.3f, 8.6f, 10.9f, 8.6f);
            g.line(8.6f, 6.3f, 8.6f, 10.9f);
            break;
        case 45:  // zoom out
            g.magnifier();
            g.line(6.3f, 8.6f, 10.9f, 8.6f);
            break;
        case 46:  // crosshair
            // The ticks run into the ring, leaving its middle open.
            g.ring(10, 10, 5.2f);
            g.line(10, 2.5f, 10, 7.2f);
            g.line(10, 12.8f, 10, 17.5f);
            g.line(2.5f, 10, 7.2f, 10);
            g.line(12.8f, 10, 17.5f, 10);
            break;
        case 47:  // pin
            g.pin();
            break;
        case 48:  // pin struck through
            g.pin();
            g.line(3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 49:  // application window
            g.rect(2.5f, 3.5f, 17.5f, 16.5f);
            g.line(2.5f, 7.2f, 17.5f, 7.2f);
            g.dot(5.1f, 5.35f, 0.75f);
            g.dot(7.3f, 5.35f, 0.75f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 3: files, documents and links (50–73)

bool draw_files(const Glyph& g, int id) {
    if (id < 50 || id > 73)
        return false;
    switch (id) {
        case 50:  // folder
            g.folder();
            break;
        case 51:  // open folder
            g.poly({{2.5f, 15}, {2.5f, 4}, {7.8f, 4}, {9.6f, 6}, {15.5f, 6}, {15.5f, 8.5f}}, 1.3f);
            g.outline({{2.5f, 16}, {5.2f, 8.8f}, {17.8f, 8.8f}, {15.1f, 16}}, 0.8f);
            break;
        case 52:  // folder with plus
            g.folder();
            g.line(10, 8.6f, 10, 13.6f);
            g.line(7.5f, 11.1f, 12.5f, 11.1f);
            break;
        case 53:  // blank page
            g.page();
            break;
        case 54:  // page with text lines
            g.page();
            g.line(7.5f, 7.5f, 9.5f, 7.5f);
            g.line(7.5f, 10.5f, 12.5f, 10.5f);
            g.line(7.5f, 13.5f, 12.5f, 13.5f);
            break;
        case 55:  // page with plus
            g.page();
            g.line(10, 9.2f, 10, 14.8f);
            g.line(7.2f, 12, 12.8f, 12);
            break;
        case 56:  // page with angle brackets
            g.page();
            g.poly({{8.6f, 9.4f}, {6.8f, 11.8f}, {8.6f, 14.2f}});
            g.poly({{11.4f, 9.4f}, {13.2f, 11.8f}, {11.4f, 14.2f}});
            break;
        case 57:  // page with a note
            g.page();
            g.dot(8.6f, 14, 1.6f);
            g.line(10, 14, 10, 8.4f);
            g.line(10, 8.4f, 12.6f, 9.6f);
            break;
        case 58:  // page with a picture
            g.page();
            g.poly({{6.8f, 15}, {9.2f, 11.6f}, {11.2f, 14}, {12.2f, 12.8f}, {13.4f, 14.4f}});
            g.dot(8.4f, 8.6f, 1.1f);
            break;
        case 59:  // page with a zip track
            g.page();
            // Teeth alternating either side of x = 8.2, clear of the fold, then the pull tab.
            for (const float y : {4.4f, 7.4f})
                g.line(7, y, 8.2f, y);
            for (const float y : {5.9f, 8.9f})
                g.line(8.2f, y, 9.4f, y);
            g.rect(6.8f, 10.8f, 9.6f, 14.8f, 0.8f);
            break;
        case 60:  // page with a check
            g.page();
            g.poly({{7.2f, 12.2f}, {9.2f, 14.2f}, {12.8f, 10.2f}});
            break;
        case 61:  // download into a tray
            g.poly({{3, 12.5f}, {3, 16.5f}, {17, 16.5f}, {17, 12.5f}}, 1.6f);
            g.line(10, 3, 10, 12);
            g.poly({{6.5f, 8.5f}, {10, 12}, {13.5f, 8.5f}});
            break;
        case 62:  // upload from a tray
            g.poly({{3, 12.5f}, {3, 16.5f}, {17, 16.5f}, {17, 12.5f}}, 1.6f);
            g.line(10, 12.5f, 10, 3.5f);
            g.poly({{6.5f, 7}, {10, 3.5f}, {13.5f, 7}});
            break;
        case 63:  // arrow into a page (import)
            g.poly({{7.5f, 7},
                    {7.5f, 2.5f},
                    {12.5f, 2.5f},
                    {16.5f, 6.5f},
                    {16.5f, 17.5f},
                    {7.5f, 17.5f},
                    {7.5f, 13}},
                   0.8f);
            g.poly({{12.5f, 2.5f}, {12.5f, 6.5f}, {16.5f, 6.5f}}, 1.3f);
            g.line(2.5f, 10, 11.8f, 10);
            g.poly({{8.9f, 7.1f}, {11.8f, 10}, {8.9f, 12.9f}});
            break;
        case 64:  // arrow out of a page (export)
            g.poly({{12.5f, 7.5f},
                    {12.5f, 6.5f},
                    {8.5f, 2.5f},
                    {3.5f, 2.5f},
                    {3.5f, 17.5f},
                    {12.5f, 17.5f},
                    {12.5f, 12.5f}},
                   0.8f);
            g.poly({{8.5f, 2.5f}, {8.5f, 6.5f}, {12.5f, 6.5f}}, 1.3f);
            g.line(8, 10, 17.5f, 10);
            g.poly({{14.6f, 7.1f}, {17.5f, 10}, {14.6f, 12.9f}});
            break;
        case 65:  // floppy disk (save)
            g.outline({{3, 3}, {14, 3}, {17, 6}, {17, 17}, {3, 17}}, 1.3f);
            g.poly({{6.5f, 3}, {6.5f, 7}, {12.5f, 7}, {12.5f, 3}});
            g.poly({{6, 17}, {6, 11.5f}, {14, 11.5f}, {14, 17}});
            break;
        case 66:  // archive box
            g.rect(2.5f, 3.5f, 17.5f, 7.5f, 1.2f);
            g.poly({{4, 7.5f}, {4, 16.5f}, {16, 16.5f}, {16, 7.5f}}, 1.6f);
            g.line(8, 10.8f, 12, 10.8f);
            break;
        case 67:  // inbox tray
            g.outline({{5.5f, 4}, {14.5f, 4}, {17, 10.5f}, {17, 16}, {3, 16}, {3, 10.5f}}, 1.0f);
            g.poly({{3, 10.5f}, {7, 10.5f}, {8, 12.6f}, {12, 12.6f}, {13, 10.5f}, {17, 10.5f}});
            break;
        case 68:  // clipboard
            g.clipboard();
            break;
        case 69:  // clipboard with a check
            g.clipboard();
            g.poly({{7.3f, 11.6f}, {9.2f, 13.5f}, {12.8f, 9.8f}});
            break;
        case 70: {  // paper clip
            // Outer wire down, round the bottom, up the left, round the top and down inside; the
            // straight runs are the gaps between the arcs' points.
            Points p{{13, 6.5f}};
            arc_points(p, 10, 14, 3, 0, kPi, 12);
            arc_points(p, 8.75f, 5, 1.75f, kPi, 2 * kPi, 8);
            p.push_back({10.5f, 13});
            g.poly(p, 0.2f);
            break;
        }
        case 71:  // link
            g.stadium({5.6f, 14.4f}, {9.4f, 10.6f}, 2.6f);
            g.stadium({10.6f, 9.4f}, {14.4f, 5.6f}, 2.6f);
            break;
        case 72:  // link struck through: the two links pulled apart, with break marks
            g.stadium({5.2f, 14.8f}, {7.2f, 12.8f}, 2.2f);
            g.stadium({12.8f, 7.2f}, {14.8f, 5.2f}, 2.2f);
            g.line(7.6f, 2.8f, 7.6f, 5.2f);
            g.line(2.8f, 7.6f, 5.2f, 7.6f);
            g.line(12.4f, 14.8f, 12.4f, 17.2f);
            g.line(14.8f, 12.4f, 17.2f, 12.4f);
            break;
        case 73:  // bookmark
            g.outline({{5, 2.8f}, {15, 2.8f}, {15, 17.2f}, {10, 13.2f}, {5, 17.2f}}, 0.8f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 4: editing actions and text (74–99)

bool draw_editing(const Glyph& g, int id) {
    if (id < 74 || id > 99)
        return false;
    switch (id) {
        case 74:  // plus
            g.line(10, 4, 10, 16);
            g.line(4, 10, 16, 10);
            break;
        case 75:  // minus
            g.line(4, 10, 16, 10);
            break;
        case 76:  // cross
            g.line(5, 5, 15, 15);
            g.line(15, 5, 5, 15);
            break;
        case 77: {  // undo
            Points p{{3.8f, 7.5f}};
            arc_points(p, 12, 11.75f, 4.25f, -kPi * 0.5f, kPi * 0.5f, 14);
            p.push_back({7.5f, 16});
            g.poly(p);
            g.poly({{7.2f, 3.9f}, {3.6f, 7.5f}, {7.2f, 11.1f}});
            break;
        }
        case 78: {  // redo
            Points p{{16.2f, 7.5f}};
            arc_points(p, 8, 11.75f, 4.25f, -kPi * 0.5f, -kPi * 1.5f, 14);
            p.push_back({12.5f, 16});
            g.poly(p);
            g.poly({{12.8f, 3.9f}, {16.4f, 7.5f}, {12.8f, 11.1f}});
            break;
        }
        case 79:  // two overlapping squares (copy)
            g.copy();
            break;
        case 80:  // copy with plus (duplicate)
            g.copy();
            g.line(12, 9.6f, 12, 14.4f);
            g.line(9.6f, 12, 14.4f, 12);
            break;
        case 81:  // waste bin
            g.line(3, 5.5f, 17, 5.5f);
            g.poly({{7.5f, 5.5f}, {7.5f, 3}, {12.5f, 3}, {12.5f, 5.5f}});
            g.poly({{4.8f, 5.5f}, {5.8f, 17}, {14.2f, 17}, {15.2f, 5.5f}}, 1.3f);
            g.line(8.6f, 8.6f, 8.6f, 14);
            g.line(11.4f, 8.6f, 11.4f, 14);
            break;
        case 82:  // pencil
            g.outline({{13.5f, 3.2f}, {16.8f, 6.5f}, {7, 16.3f}, {3, 17}, {3.7f, 13}}, 0.5f);
            g.line(11.4f, 5.3f, 14.7f, 8.6f);
            break;
        case 83:  // scissors
            g.ring(5.8f, 14.4f, 2.4f);
            g.ring(14.2f, 14.4f, 2.4f);
            g.line(7.4f, 12.6f, 14.6f, 3);
            g.line(12.6f, 12.6f, 5.4f, 3);
            break;
        case 84:  // eraser
            g.outline({{11.8f, 3.2f}, {16.8f, 8.2f}, {9.2f, 15.8f}, {4.2f, 10.8f}}, 0.6f);
            g.fill({{7.7f, 7.3f}, {12.7f, 12.3f}, {9.2f, 15.8f}, {4.2f, 10.8f}}, 0.6f);
            g.line(10.5f, 17.2f, 16.5f, 17.2f);
            break;
        case 85:  // magic wand
            g.line(3.5f, 16.5f, 11.5f, 8.5f);
            g.fill({{14.5f, 2.4f},
                    {15.3f, 4.7f},
                    {17.6f, 5.5f},
                    {15.3f, 6.3f},
                    {14.5f, 8.6f},
                    {13.7f, 6.3f},
                    {11.4f, 5.5f},
                    {13.7f, 4.7f}});
            g.dot(8.2f, 4.2f, 0.85f);
            g.dot(16.4f, 11.6f, 0.85f);
            break;
        case 86:  // die with five pips
            g.rect(3, 3, 17, 17, 2.5f);
            g.dot(6.7f, 6.7f, 1.15f);
            g.dot(13.3f, 6.7f, 1.15f);
            g.dot(10, 10, 1.15f);
            g.dot(6.7f, 13.3f, 1.15f);
            g.dot(13.3f, 13.3f, 1.15f);
            break;
        case 87:  // frame split by a dashed line
            g.rect(2.5f, 3.5f, 17.5f, 16.5f);
            g.line(10, 1.6f, 10, 2.2f);
            g.line(10, 5.4f, 10, 6.8f);
            g.line(10, 9.3f, 10, 10.7f);
            g.line(10, 13.2f, 10, 14.6f);
            g.line(10, 17.8f, 10, 18.4f);
            break;
        case 88:  // frame with two chevrons meeting at a centre line (join)
            g.rect(2.5f, 3.5f, 17.5f, 16.5f);
            g.line(10, 3.5f, 10, 16.5f);
            g.poly({{5.4f, 7.8f}, {7.6f, 10}, {5.4f, 12.2f}});
            g.poly({{14.6f, 7.8f}, {12.4f, 10}, {14.6f, 12.2f}});
            break;
        case 89:  // frame with a side band and plus
            g.banded_frame();
            g.line(14, 8.2f, 14, 11.8f);
            g.line(12.2f, 10, 15.8f, 10);
            break;
        case 90:  // frame with a side band and minus
            g.banded_frame();
            g.line(12.2f, 10, 15.8f, 10);
            break;
        case 91:  // funnel (filter)
            g.outline({{3, 4}, {17, 4}, {11.5f, 10.5f}, {11.5f, 16}, {8.5f, 14.5f}, {8.5f, 10.5f}},
                      0.6f);
            break;
        case 92:  // up and down arrows (sort)
            g.line(6.5f, 16, 6.5f, 4);
            g.poly({{3.5f, 7}, {6.5f, 4}, {9.5f, 7}});
            g.line(13.5f, 4, 13.5f, 16);
            g.poly({{10.5f, 13}, {13.5f, 16}, {16.5f, 13}});
            break;
        case 93: {  // circular arrow (refresh)
            const float a0 = -kPi * 0.5f + 0.55f;
            const float a1 = a0 + 2 * kPi - 1.0f;
            g.arc(10, 10.3f, 6.4f, a0, a1);
            const Vec2 end{10 + 6.4f * std::cos(a1), 10.3f + 6.4f * std::sin(a1)};
            g.head(end.x, end.y, a1 + kPi * 0.5f, 3.2f);
            break;
        }
        case 94:  // lines aligned left
            g.line(3.5f, 5, 16.5f, 5);
            g.line(3.5f, 8.33f, 12, 8.33f);
            g.line(3.5f, 11.67f, 16.5f, 11.67f);
            g.line(3.5f, 15, 10, 15);
            break;
        case 95:  // lines centred
            g.line(3.5f, 5, 16.5f, 5);
            g.line(6, 8.33f, 14, 8.33f);
            g.line(3.5f, 11.67f, 16.5f, 11.67f);
            g.line(7, 15, 13, 15);
            break;
        case 96:  // lines aligned right
            g.line(3.5f, 5, 16.5f, 5);
            g.line(8, 8.33f, 16.5f, 8.33f);
            g.line(3.5f, 11.67f, 16.5f, 11.67f);
            g.line(10, 15, 16.5f, 15);
            break;
        case 97:  // letter T
            g.poly({{4.5f, 5.6f}, {4.5f, 3.8f}, {15.5f, 3.8f}, {15.5f, 5.6f}});
            g.line(10, 3.8f, 10, 16.4f);
            g.line(7.8f, 16.4f, 12.2f, 16.4f);
            break;
        case 98: {  // painter's palette
            Points p;
            arc_points(p, 10, 10, 7.2f, 0.55f, 2 * kPi - 0.25f, 30);
            bezier_points(p, p.back(), {13.2f, 8.6f}, {12.6f, 12.6f},
                          {10 + 7.2f * std::cos(0.55f), 10 + 7.2f * std::sin(0.55f)}, 8, true);
            p.pop_back();
            g.outline(p, 0.6f);
            g.dot(6.6f, 8.2f, 1.1f);
            g.dot(10, 5.9f, 1.1f);
            g.dot(6.8f, 12.6f, 1.1f);
            break;
        }
        case 99: {  // drop
            // Tangents from the tip (10, 2.8) to the circle of radius 5 about (10, 12.2).
            const float side = std::asin(5.0f / 9.4f);
            Points p{{10, 2.8f}};
            arc_points(p, 10, 12.2f, 5, -side, kPi + side, 24);
            g.outline(p, 0.6f);
            break;
        }
        default:
            break;
    }
    return true;
}

// [SECTION] Group 5: audio, transport and media devices (100–130)

// The loudspeaker's box and cone, `dx` units right of its place in the two-wave glyph.
void speaker_body(const Glyph& g, float dx = 0.0f) {
    g.outline({{2.5f + dx, 7.4f},
               {5.8f + dx, 7.4f},
               {9.8f + dx, 3.8f},
               {9.8f + dx, 16.2f},
               {5.8f + dx, 12.6f},
               {2.5f + dx, 12.6f}},
              0.6f);
}

void microphone(const Glyph& g) {
    g.rect(7, 2.5f, 13, 12, 3);
    g.arc(10, 9.2f, 5.2f, 0, kPi);
    g.line(10, 14.4f, 10, 17);
    g.line(7, 17, 13, 17);
}

bool draw_audio(const Glyph& g, int id) {
    if (id < 100 || id > 130)
        return false;
    switch (id) {
        case 100:  // vertical faders
            g.line(5, 3.5f, 5, 16.5f);
            g.line(10, 3.5f, 10, 16.5f);
            g.line(15, 3.5f, 15, 16.5f);
            g.fill_rect(3.2f, 10.8f, 6.8f, 13.6f, 0.8f);
            g.fill_rect(8.2f, 5.4f, 11.8f, 8.2f, 0.8f);
            g.fill_rect(13.2f, 8.6f, 16.8f, 11.4f, 0.8f);
            break;
        case 101:  // horizontal sliders
            g.line(3.5f, 5.5f, 16.5f, 5.5f);
            g.line(3.5f, 10, 16.5f, 10);
            g.line(3.5f, 14.5f, 16.5f, 14.5f);
            g.dot(12.2f, 5.5f, 1.9f);
            g.dot(7, 10, 1.9f);
            g.dot(13.6f, 14.5f, 1.9f);
            break;
        case 102: {  // waveform
            const float half[] = {1.2f, 4.2f, 6.6f, 3.2f, 5.4f, 2.2f};
            for (int i = 0; i < 6; ++i) {
                const float x = 3.5f + 2.6f * static_cast<float>(i);
                g.line(x, 10 - half[i], x, 10 + half[i]);
            }
            break;
        }
        case 103:  // level bars
            g.width(1.75f);
            g.line(4.5f, 16.2f, 4.5f, 12.6f, 1.75f);
            g.line(8.17f, 16.2f, 8.17f, 9.8f, 1.75f);
            g.line(11.83f, 16.2f, 11.83f, 6.8f, 1.75f);
            g.line(15.5f, 16.2f, 15.5f, 3.8f, 1.75f);
            break;
        case 104:  // play
            g.fill({{6, 3.9f}, {16.2f, 10}, {6, 16.1f}}, 1.15f);
            break;
        case 105:  // pause
            g.fill_rect(5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
            g.fill_rect(11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
            break;
        case 106:  // stop
            g.fill_rect(5, 5, 15, 15, 2.2f);
            break;
        case 107:  // record
            g.dot(10, 10, 4.6f);
            g.ring(10, 10, 7.2f);
            break;
        case 108:  // skip to start
            g.width(1.6f);
            g.line(5, 4.5f, 5, 15.5f, 1.6f);
            g.fill({{15.5f, 4.5f}, {7.4f, 10}, {15.5f, 15.5f}}, 1.0f);
            break;
        case 109:  // skip to end
            g.width(1.6f);
            g.line(15, 4.5f, 15, 15.5f, 1.6f);
            g.fill({{4.5f, 4.5f}, {12.6f, 10}, {4.5f, 15.5f}}, 1.0f);
            break;
        case 110:  // rewind
            g.fill({{10, 5}, {2.8f, 10}, {10, 15}}, 0.8f);
            g.fill({{17.2f, 5}, {10, 10}, {17.2f, 15}}, 0.8f);
            break;
        case 111:  // fast forward
            g.fill({{2.8f, 5}, {10, 10}, {2.8f, 15}}, 0.8f);
            g.fill({{10, 5}, {17.2f, 10}, {10, 15}}, 0.8f);
            break;
        case 112:  // repeat
            g.repeat_loop();
            break;
        case 113:  // repeat once
            // A bare upright 1: a flag on it filled the loop's middle at 16 points.
            g.repeat_loop();
            g.line(10, 8.4f, 10, 11.6f);
            break;
        case 114:  // shuffle
            g.poly({{3, 6}, {6.5f, 6}, {13.5f, 14}, {16.5f, 14}});
            g.poly({{3, 14}, {6.5f, 14}, {13.5f, 6}, {16.5f, 6}});
            g.poly({{14.3f, 3.8f}, {16.5f, 6}, {14.3f, 8.2f}});
            g.poly({{14.3f, 11.8f}, {16.5f, 14}, {14.3f, 16.2f}});
            break;
        case 115:  // musical notes
            g.dot(5.8f, 15, 1.9f);
            g.dot(14, 13.4f, 1.9f);
            g.line(7.5f, 15, 7.5f, 5);
            g.line(15.7f, 13.4f, 15.7f, 3.5f);
            g.line(7.5f, 5.2f, 15.7f, 3.6f, 2.2f);
            break;
        case 116:  // loudspeaker with two waves
            speaker_body(g);
            g.arc(9.8f, 10, 3.2f, -0.8f, 0.8f);
            g.arc(9.8f, 10, 6.3f, -0.85f, 0.85f);
            break;
        case 117:  // loudspeaker with one wave, moved right to sit in the middle
            speaker_body(g, 2);
            g.arc(11.8f, 10, 3.6f, -0.8f, 0.8f);
            break;
        case 118:  // loudspeaker with a cross (muted)
            speaker_body(g);
            g.line(12.6f, 7.8f, 16.8f, 12.2f);
            g.line(16.8f, 7.8f, 12.6f, 12.2f);
            break;
        case 119:  // microphone
            microphone(g);
            break;
        case 120:  // microphone struck through
            microphone(g);
            g.line(3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 121:  // headphones
            g.arc(10, 11, 6.5f, kPi, 2 * kPi);
            g.fill_rect(3, 10.6f, 6.6f, 16.8f, 1.2f);
            g.fill_rect(13.4f, 10.6f, 17, 16.8f, 1.2f);
            break;
        case 122:  // loudspeaker cabinet
            g.rect(4, 2.5f, 16, 17.5f);
            g.ring(10, 12.2f, 3);
            g.dot(10, 6.2f, 1.2f);
            break;
        case 123:  // piano keys
            g.rect(3, 3.5f, 17, 16.5f);
            g.line(7.67f, 11, 7.67f, 16.5f);
            g.line(12.33f, 11, 12.33f, 16.5f);
            g.fill_rect(6.4f, 3.5f, 8.94f, 11, 0.6f);
            g.fill_rect(11.06f, 3.5f, 13.6f, 11, 0.6f);
            break;
        case 124:  // metronome
            g.outline({{7.6f, 3}, {12.4f, 3}, {16, 17}, {4, 17}}, 1.0f);
            g.line(5.6f, 13.5f, 14.4f, 13.5f);
            g.line(10, 13.5f, 14.4f, 5.2f);
            g.dot(12.4f, 9, 1.2f);
            break;
        case 125:  // open frame with an arrow into it and plus
            g.poly({{10, 3.5f}, {3.5f, 3.5f}, {3.5f, 16.5f}, {16.5f, 16.5f}, {16.5f, 10}}, 1.8f);
            g.line(12.2f, 7.8f, 7.2f, 12.8f);
            g.poly({{7.2f, 9.2f}, {7.2f, 12.8f}, {10.8f, 12.8f}});
            g.line(15, 2.5f, 15, 7.5f);
            g.line(12.5f, 5, 17.5f, 5);
            break;
        case 126: {  // tuning fork
            Points p{{7, 2.8f}};
            arc_points(p, 10, 9, 3, kPi, 0, 12);
            p.push_back({13, 2.8f});
            g.poly(p);
            g.line(10, 12, 10, 17.2f);
            break;
        }
        case 127:  // circular five-pin connector
            // Five pins on an arc well inside the ring, the key a notch at the bottom.
            g.ring(10, 10, 7.2f);
            for (int i = 0; i < 5; ++i) {
                const float a = kPi + static_cast<float>(i) * kPi * 0.25f;
                g.dot(10 + 3.8f * std::cos(a), 10.8f + 3.8f * std::sin(a), 0.8f);
            }
            g.line(10, 14.2f, 10, 17.2f);
            break;
        case 128:  // jack cable
            // The plug's tip and sleeve, its collar and barrel, then the cable curling away.
            // A long tip, a solid collar and barrel: a dot and a frame fade at 16 points.
            g.line(10, 2.6f, 10, 6.4f, 1.8f);
            g.fill_rect(6.8f, 6.4f, 13.2f, 8.4f, 0.6f);
            g.fill_rect(8, 8.4f, 12, 12.8f, 0.8f);
            g.width(1.8f);
            g.bezier({10, 12.6f}, {10, 15.8f}, {13.6f, 14.6f}, {14.6f, 17.2f});
            break;
        case 129:  // video camera
            g.rect(2.5f, 5.5f, 12.5f, 14.5f);
            g.outline({{12.5f, 9}, {17.5f, 6.2f}, {17.5f, 13.8f}, {12.5f, 11}}, 0.6f);
            break;
        case 130:  // photo camera
            g.outline({{2.5f, 6},
                       {6.5f, 6},
                       {8, 3.8f},
                       {12, 3.8f},
                       {13.5f, 6},
                       {17.5f, 6},
                       {17.5f, 16},
                       {2.5f, 16}},
                      1.2f);
            g.ring(10, 10.8f, 3);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 6: status, confirmation and security (131–152)

void shield(const Glyph& g) {
    Points p{{10, 2.5f}, {16, 4.8f}};
    bezier_points(p, {16, 4.8f}, {16, 12.4f}, {13, 15.8f}, {10, 17.5f}, 12, true);
    bezier_points(p, {10, 17.5f}, {7, 15.8f}, {4, 12.4f}, {4, 4.8f}, 12, true);
    g.outline(p, 0.6f);
}

void eye(const Glyph& g) {
    Points p;
    bezier_points(p, {2.5f, 10}, {6.2f, 4.4f}, {13.8f, 4.4f}, {17.5f, 10}, 14, false);
    bezier_points(p, {17.5f, 10}, {13.8f, 15.6f}, {6.2f, 15.6f}, {2.5f, 10}, 14, true);
    p.pop_back();
    g.outline(p, 0.5f);
    g.ring(10, 10, 2.6f);
}

// The body with its keyhole and the shackle. An open shackle swings right onto the body's right
// edge, its left leg free above the body: a raised shackle alone differs by a pixel at 16 points.
void padlock(const Glyph& g, bool open) {
    g.rect(4, 9, 16, 17.2f);
    if (open) {
        Points p{{9.6f, 6.2f}};
        arc_points(p, 12.8f, 5.6f, 3.2f, kPi, 2 * kPi, 12);
        p.push_back({16, 9});
        g.poly(p);
    } else {
        Points p{{6.8f, 9.0f}};
        arc_points(p, 10, 6.2f, 3.2f, kPi, 2 * kPi, 12);
        p.push_back({13.2f, 9});
        g.poly(p);
    }
    g.dot(10, 12.4f, 1.0f);
    g.line(10, 12.4f, 10, 14.6f);
}

bool draw_status(const Glyph& g, int id) {
    if (id < 131 || id > 152)
        return false;
    switch (id) {
        case 131:  // check mark
            g.poly({{4, 10.2f}, {8, 14.2f}, {16, 6}});
            break;
        case 132:  // i in a circle
            // A serifed i: its foot and flag tell it from 134's ! at chip size.
            g.ring(10, 10, 7.2f);
            g.poly({{8.6f, 9}, {10, 9}, {10, 13.6f}}, 0.0f);
            g.line(8.2f, 13.6f, 11.8f, 13.6f);
            g.dot(10, 6.2f, 0.95f);
            break;
        case 133:  // ! in a triangle
            g.outline({{10, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}}, 1.45f);
            g.line(10, 8.2f, 10, 12.1f);
            g.dot(10, 14.3f, 0.85f);
            break;
        case 134:  // ! in a circle
            g.ring(10, 10, 7.2f);
            g.line(10, 6.2f, 10, 10.8f);
            g.dot(10, 13.6f, 0.95f);
            break;
        case 135:  // eye
            eye(g);
            break;
        case 136:  // eye struck through
            eye(g);
            g.line(3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 137:  // closed padlock
            padlock(g, false);
            break;
        case 138:  // open padlock
            padlock(g, true);
            break;
        case 139:  // check in a circle
            g.ring(10, 10, 7.2f);
            g.poly({{6.6f, 10.3f}, {8.9f, 12.6f}, {13.4f, 8}});
            break;
        case 140:  // cross in a circle
            g.ring(10, 10, 7.2f);
            g.line(7.4f, 7.4f, 12.6f, 12.6f);
            g.line(12.6f, 7.4f, 7.4f, 12.6f);
            break;
        case 141: {  // question mark in a circle
            g.ring(10, 10, 7.2f);
            Points p;
            arc_points(p, 10, 7.9f, 2.4f, 3.5f, 7.0f, 12);
            p.push_back({10, 10.6f});
            p.push_back({10, 11.6f});
            g.poly(p, 0.15f);
            g.dot(10, 14.1f, 0.95f);
            break;
        }
        case 142:  // minus in a circle
            g.ring(10, 10, 7.2f);
            g.line(6.5f, 10, 13.5f, 10);
            break;
        case 143:  // plus in a circle
            g.ring(10, 10, 7.2f);
            g.line(6.5f, 10, 13.5f, 10);
            g.line(10, 6.5f, 10, 13.5f);
            break;
        case 144:  // circle with a slash (prohibited)
            g.ring(10, 10, 7.2f);
            g.line(4.9f, 4.9f, 15.1f, 15.1f);
            break;
        case 145:  // shield
            shield(g);
            break;
        case 146:  // shield with a check
            shield(g);
            g.poly({{7.2f, 10}, {9.3f, 12.1f}, {13, 8.2f}});
            break;
        case 147:  // shield with !
            shield(g);
            g.line(10, 6.4f, 10, 10.6f);
            g.dot(10, 13.3f, 0.9f);
            break;
        case 148:  // key
            g.ring(6.8f, 13.2f, 3.3f);
            g.line(9.2f, 10.8f, 16.5f, 3.5f);
            g.line(14, 6, 16.2f, 8.2f);
            g.line(11.9f, 8.1f, 13.6f, 9.8f);
            break;
        case 149:  // fingerprint
            // Three ridges 3 units apart, open at the bottom: four ridges merged at 16 points.
            g.arc(10, 11, 7, kPi + 0.45f, 2 * kPi - 0.45f);
            {
                Points p;
                arc_points(p, 10, 11, 4, kPi, 2 * kPi, 10);
                p.push_back({14, 16.5f});
                g.poly(p, 0.15f);
            }
            g.poly({{6, 11}, {6, 16.5f}});
            g.line(10, 10.4f, 10, 16.5f);
            break;
        case 150: {  // seal with a check (verified)
            Points p;
            for (int i = 0; i < 16; ++i) {
                const float a = static_cast<float>(i) * kPi / 8.0f;
                const float r = i % 2 == 0 ? 7.4f : 6.1f;
                p.push_back({10 + r * std::cos(a), 10 + r * std::sin(a)});
            }
            g.outline(p, 0.8f);
            g.poly({{7, 10.2f}, {9.1f, 12.3f}, {13.2f, 8.2f}});
            break;
        }
        case 151:  // spinner of eight rays
            for (int i = 0; i < 8; ++i) {
                const float a = static_cast<float>(i) * kPi / 4.0f;
                g.line(10 + 4 * std::cos(a), 10 + 4 * std::sin(a), 10 + 7.2f * std::cos(a),
                       10 + 7.2f * std::sin(a));
            }
            break;
        case 152:  // hourglass
            g.line(4.8f, 2.8f, 15.2f, 2.8f);
            g.line(4.8f, 17.2f, 15.2f, 17.2f);
            g.poly({{6.2f, 2.8f}, {6.2f, 5.8f}, {10, 10}, {6.2f, 14.2f}, {6.2f, 17.2f}});
            g.poly({{13.8f, 2.8f}, {13.8f, 5.8f}, {10, 10}, {13.8f, 14.2f}, {13.8f, 17.2f}});
            g.fill({{7.8f, 16}, {12.2f, 16}, {10, 13.4f}}, 0.3f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 7: system, code, hardware and connections (153–176)

// The dot and `waves` arcs about it (2 under a strike, which would cross three into a blot).
void wireless(const Glyph& g, int waves = 3) {
    const float radii[] = {3.8f, 7.4f, 11.0f};
    for (int i = 0; i < waves; ++i)
        g.arc(10, 15.5f, radii[i], -kPi * 0.5f - 0.72f, -kPi * 0.5f + 0.72f);
    g.dot(10, 15.5f, 1.25f);
}

bool draw_system(const Glyph& g, int id) {
    if (id < 153 || id > 176)
        return false;
    switch (id) {
        case 153:  // command key symbol
            g.line(7.5f, 5.5f, 7.5f, 14.5f);
            g.line(12.5f, 5.5f, 12.5f, 14.5f);
            g.line(5.5f, 7.5f, 14.5f, 7.5f);
            g.line(5.5f, 12.5f, 14.5f, 12.5f);
            g.arc(5.5f, 5.5f, 2, 0, -kPi * 1.5f);
            g.arc(14.5f, 5.5f, 2, kPi, kPi * 2.5f);
            g.arc(14.5f, 14.5f, 2, kPi * 1.5f, kPi * 3);
            g.arc(5.5f, 14.5f, 2, 0, kPi * 1.5f);
            break;
        case 154:  // terminal prompt
            g.rect(2.5f, 3.5f, 17.5f, 16.5f);
            g.poly({{5.6f, 7.4f}, {8.4f, 10}, {5.6f, 12.6f}});
            g.line(10, 13, 14.4f, 13);
            break;
        case 155:  // angle brackets with a slash (code)
            g.poly({{6.4f, 6}, {2.8f, 10}, {6.4f, 14}});
            g.poly({{13.6f, 6}, {17.2f, 10}, {13.6f, 14}});
            g.line(11.4f, 4, 8.6f, 16);
            break;
        case 156:  // braces
            g.poly({{7.8f, 3.5f},
                    {6.6f, 3.5f},
                    {5.6f, 4.5f},
                    {5.6f, 8.6f},
                    {4, 10},
                    {5.6f, 11.4f},
                    {5.6f, 15.5f},
                    {6.6f, 16.5f},
                    {7.8f, 16.5f}},
                   0.8f);
            g.poly({{12.2f, 3.5f},
                    {13.4f, 3.5f},
                    {14.4f, 4.5f},
                    {14.4f, 8.6f},
                    {16, 10},
                    {14.4f, 11.4f},
                    {14.4f, 15.5f},
                    {13.4f, 16.5f},
                    {12.2f, 16.5f}},
                   0.8f);
            break;
        case 157:  // square brackets
            g.poly({{8, 3.5f}, {5, 3.5f}, {5, 16.5f}, {8, 16.5f}});
            g.poly({{12, 3.5f}, {15, 3.5f}, {15, 16.5f}, {12, 16.5f}});
            break;
        case 158:  // beetle
            // Body, head and two legs a side; a third pair and a wing line blot at 16 points.
            g.ellipse(10, 11.8f, 3.6f, 4.8f);
            g.arc(10, 6.8f, 2.1f, kPi, 2 * kPi);
            g.line(6.4f, 9.6f, 3.2f, 7.6f);
            g.line(6.4f, 14.2f, 3.2f, 16.4f);
            g.line(13.6f, 9.6f, 16.8f, 7.6f);
            g.line(13.6f, 14.2f, 16.8f, 16.4f);
            g.line(8.8f, 4.9f, 7.2f, 2.8f);
            g.line(11.2f, 4.9f, 12.8f, 2.8f);
            break;
        case 159:  // processor chip
            // Two pins a side and a dot for the die: pins of three, or a framed die, crowd into a
            // blot at 16 points.
            g.rect(5, 5, 15, 15, 1.5f);
            g.dot(10, 10, 1.3f);
            for (const float c : {8.2f, 11.8f}) {
                g.line(c, 2.6f, c, 5);
                g.line(c, 15, c, 17.4f);
                g.line(2.6f, c, 5, c);
                g.line(15, c, 17.4f, c);
            }
            break;
        case 160:  // memory module
            // Chips and contacts large enough to keep their ink at 16 points.
            g.rect(2.5f, 4, 17.5f, 12.5f, 1.2f);
            g.fill_rect(5, 6.5f, 9, 10, 0.4f);
            g.fill_rect(11, 6.5f, 15, 10, 0.4f);
            for (const float x : {5.0f, 8.0f, 12.0f, 15.0f})
                g.line(x, 12.5f, x, 16);
            break;
        case 161:  // disk drive
            // A drive bay split in two, its light and slot in the lower half: a plain bar with a
            // dot would read as the battery (212).
            g.rect(2.5f, 4, 17.5f, 16, 1.6f);
            g.line(2.5f, 10, 17.5f, 10);
            g.dot(14.2f, 13, 1.0f);
            g.line(5.5f, 13, 9.5f, 13);
            break;
        case 162:  // database cylinder
            g.ellipse(10, 5, 6, 2.4f);
            g.line(4, 5, 4, 15);
            g.line(16, 5, 16, 15);
            g.ellipse_arc(10, 10, 6, 2.4f, 0, kPi);
            g.ellipse_arc(10, 15, 6, 2.4f, 0, kPi);
            break;
        case 163:  // two stacked server units
            g.rect(3, 3, 17, 9.4f, 1.8f);
            g.rect(3, 10.6f, 17, 17, 1.8f);
            g.dot(6, 6.2f, 1.0f);
            g.dot(6, 13.8f, 1.0f);
            g.line(10, 6.2f, 14, 6.2f);
            g.line(10, 13.8f, 14, 13.8f);
            break;
        case 164:  // USB symbol
            g.line(10, 16, 10, 4.6f);
            g.fill({{10, 2.4f}, {12.2f, 5.4f}, {7.8f, 5.4f}}, 0.2f);
            g.poly({{10, 13.6f}, {5.6f, 10.8f}, {5.6f, 8.8f}});
            g.dot(5.6f, 7.6f, 1.35f);
            g.poly({{10, 11.6f}, {14.4f, 9.4f}, {14.4f, 7.6f}});
            g.fill_rect(13.1f, 5.2f, 15.7f, 7.8f, 0.0f);
            g.dot(10, 16, 1.7f);
            break;
        case 165:  // mains plug
            g.line(7.5f, 2.8f, 7.5f, 7.4f);
            g.line(12.5f, 2.8f, 12.5f, 7.4f);
            g.outline({{4.5f, 7.4f},
                       {15.5f, 7.4f},
                       {15.5f, 10.8f},
                       {12.4f, 14.4f},
                       {7.6f, 14.4f},
                       {4.5f, 10.8f}},
                      1.0f);
            g.line(10, 14.4f, 10, 17.5f);
            break;
        case 166:  // two nodes joined by an S-shaped path (route)
            g.ring(5, 15, 2.1f);
            g.ring(15, 5, 2.1f);
            g.bezier({7.1f, 15}, {16, 15}, {4, 5}, {12.9f, 5});
            break;
        case 167:  // wireless signal
            wireless(g);
            break;
        case 168:  // wireless signal struck through
            wireless(g, 2);
            g.line(3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 169:  // broadcast: dot between waves
            g.dot(10, 10, 1.5f);
            g.arc(10, 10, 3.8f, -0.8f, 0.8f);
            g.arc(10, 10, 3.8f, kPi - 0.8f, kPi + 0.8f);
            g.arc(10, 10, 7, -0.8f, 0.8f);
            g.arc(10, 10, 7, kPi - 0.8f, kPi + 0.8f);
            break;
        case 170:  // tree of boxes (hierarchy)
            g.rect(7.5f, 2.5f, 12.5f, 6.5f, 1.0f);
            g.rect(2.5f, 13.5f, 7.5f, 17.5f, 1.0f);
            g.rect(12.5f, 13.5f, 17.5f, 17.5f, 1.0f);
            g.line(10, 6.5f, 10, 10);
            g.poly({{5, 13.5f}, {5, 10}, {15, 10}, {15, 13.5f}});
            break;
        case 171:  // branch
            g.ring(6, 4.8f, 1.9f);
            g.ring(6, 15.2f, 1.9f);
            g.ring(14, 6.2f, 1.9f);
            g.line(6, 6.7f, 6, 13.3f);
            g.bezier({14, 8.1f}, {14, 11.6f}, {6, 10.2f}, {6, 13.3f});
            break;
        case 172:  // circle on a line (commit)
            g.ring(10, 10, 3.2f);
            g.line(2.5f, 10, 6.8f, 10);
            g.line(13.2f, 10, 17.5f, 10);
            break;
        case 173:  // merge
            g.ring(6, 4.8f, 1.9f);
            g.ring(6, 15.2f, 1.9f);
            g.ring(14, 13.2f, 1.9f);
            g.line(6, 6.7f, 6, 13.3f);
            g.bezier({6, 6.7f}, {6, 11}, {8.6f, 13.2f}, {12.1f, 13.2f});
            break;
        case 174:  // ones and zeros
            // One row, "1 0 1": two rows of four figures fill a 16-point square with grey.
            g.poly({{3, 6.4f}, {5, 4.5f}, {5, 15.5f}});
            g.ellipse(10, 10, 2.3f, 5.5f);
            g.poly({{14, 6.4f}, {16, 4.5f}, {16, 15.5f}});
            break;
        case 175:  // QR code
            g.rect(3, 3, 8.6f, 8.6f, 1.0f);
            g.rect(11.4f, 3, 17, 8.6f, 1.0f);
            g.rect(3, 11.4f, 8.6f, 17, 1.0f);
            g.fill_rect(4.9f, 4.9f, 6.7f, 6.7f, 0.0f);
            g.fill_rect(13.3f, 4.9f, 15.1f, 6.7f, 0.0f);
            g.fill_rect(4.9f, 13.3f, 6.7f, 15.1f, 0.0f);
            // Three data modules on a diagonal: a checkerboard of five runs into one grey square.
            g.fill_rect(11.4f, 11.4f, 13.6f, 13.6f, 0.0f);
            g.fill_rect(14.8f, 14.8f, 17, 17, 0.0f);
            g.fill_rect(14.8f, 11.4f, 17, 13.6f, 0.0f);
            break;
        case 176:  // three linked nodes (webhook)
            g.ring(10, 5, 2.3f);
            g.ring(4.8f, 14.4f, 2.3f);
            g.ring(15.2f, 14.4f, 2.3f);
            g.poly({{8.9f, 7}, {5.9f, 12.4f}}, 0.15f);
            g.poly({{11.1f, 7}, {14.1f, 12.4f}}, 0.15f);
            g.poly({{7.1f, 14.4f}, {12.9f, 14.4f}}, 0.15f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 8: charts, money and commerce (177–194)

bool draw_commerce(const Glyph& g, int id) {
    if (id < 177 || id > 194)
        return false;
    switch (id) {
        case 177:  // pulse line
            g.poly({{2.5f, 10}, {6, 10}, {8, 4.8f}, {11.6f, 15.4f}, {13.6f, 10}, {17.5f, 10}});
            break;
        case 178:  // rising trend
            g.poly({{2.5f, 14.25f}, {7.5f, 9.25f}, {10.5f, 12.25f}, {17, 5.75f}});
            g.poly({{12.6f, 5.75f}, {17, 5.75f}, {17, 10.15f}});
            break;
        case 179:  // falling trend
            g.poly({{2.5f, 5.75f}, {7.5f, 10.75f}, {10.5f, 7.75f}, {17, 14.25f}});
            g.poly({{12.6f, 14.25f}, {17, 14.25f}, {17, 9.85f}});
            break;
        case 180:  // bar chart
            g.width(1.95f);
            g.line(5, 16.2f, 5, 11, 1.95f);
            g.line(10, 16.2f, 10, 4, 1.95f);
            g.line(15, 16.2f, 15, 8, 1.95f);
            break;
        case 181:  // line chart
            g.poly({{3, 3}, {3, 17}, {17, 17}});
            g.poly({{6, 13}, {9, 8.8f}, {12, 11.4f}, {16.4f, 5.2f}});
            break;
        case 182:  // pie chart
            g.ring(10, 10, 7.2f);
            g.line(10, 10, 10, 2.8f);
            g.line(10, 10, 16.24f, 13.6f);
            break;
        case 183:  // gauge
            g.arc(10, 12, 7, kPi * 0.8f, kPi * 2.2f);
            g.line(10, 12, 13.6f, 7.4f);
            g.dot(10, 12, 1.4f);
            break;
        case 184:  // percent sign
            g.line(15, 4, 5, 16);
            g.ring(6, 6, 2);
            g.ring(14, 14, 2);
            break;
        case 185: {  // dollar sign
            Points p;
            arc_points(p, 10, 7, 3, -0.45f, -kPi * 1.5f, 14);
            p.pop_back();  // the lower arc starts where the upper one ends
            arc_points(p, 10, 13, 3, -kPi * 0.5f, kPi - 0.45f, 14);
            g.poly(p);
            g.line(10, 2.5f, 10, 4);
            g.line(10, 16, 10, 17.5f);
            break;
        }
        case 186:  // stacked coins: three coins seen edge on, each offset from the one below
            // Coins 4.5 units apart in the common stroke: closer ones merge into a dark block.
            g.stadium({5.2f, 4.5f}, {12.2f, 4.5f}, 1.7f);
            g.stadium({7.8f, 10}, {14.8f, 10}, 1.7f);
            g.stadium({5.2f, 15.5f}, {12.2f, 15.5f}, 1.7f);
            break;
        case 187:  // credit card
            g.rect(2.5f, 4.5f, 17.5f, 15.5f);
            g.line(2.5f, 8.2f, 17.5f, 8.2f, 2.2f);
            g.line(5.5f, 12.6f, 8.5f, 12.6f);
            break;
        case 188:  // receipt
            g.outline({{4.5f, 2.5f},
                       {15.5f, 2.5f},
                       {15.5f, 17.5f},
                       {13.67f, 16.3f},
                       {11.83f, 17.5f},
                       {10, 16.3f},
                       {8.17f, 17.5f},
                       {6.33f, 16.3f},
                       {4.5f, 17.5f}},
                      0.5f);
            g.line(7, 6.5f, 13, 6.5f);
            g.line(7, 9.5f, 13, 9.5f);
            g.line(7, 12.5f, 11, 12.5f);
            break;
        case 189:  // wallet
            g.rect(2.5f, 5.5f, 17.5f, 16.5f);
            g.poly({{5, 5.5f}, {13.2f, 3}, {14, 5.5f}});
            g.poly({{17.5f, 8.5f}, {13, 8.5f}, {13, 13.5f}, {17.5f, 13.5f}}, 1.0f);
            g.dot(14.8f, 11, 0.9f);
            break;
        case 190:  // calculator
            // A solid display and four keys: six keys and a framed display blur together.
            g.rect(4, 2.5f, 16, 17.5f);
            g.fill_rect(6.8f, 5.2f, 13.2f, 8, 0.4f);
            for (const float y : {11.4f, 14.6f})
                for (const float x : {7.6f, 12.4f})
                    g.dot(x, y, 0.95f);
            break;
        case 191:  // scales
            g.line(10, 3.5f, 10, 16.5f);
            g.line(6, 16.5f, 14, 16.5f);
            g.line(4.5f, 5.5f, 15.5f, 5.5f);
            g.poly({{2.3f, 10.5f}, {4.5f, 5.5f}, {6.7f, 10.5f}});
            g.poly({{13.3f, 10.5f}, {15.5f, 5.5f}, {17.7f, 10.5f}});
            g.arc(4.5f, 10.5f, 2.2f, 0, kPi);
            g.arc(15.5f, 10.5f, 2.2f, 0, kPi);
            break;
        case 192:  // briefcase
            g.rect(2.5f, 6, 17.5f, 16.5f);
            g.poly({{7.5f, 6}, {7.5f, 3.5f}, {12.5f, 3.5f}, {12.5f, 6}});
            g.line(2.5f, 10.8f, 17.5f, 10.8f);
            break;
        case 193:  // parcel
            g.outline({{10, 2.5f}, {17, 6}, {17, 14}, {10, 17.5f}, {3, 14}, {3, 6}}, 0.6f);
            g.poly({{3, 6}, {10, 9.5f}, {17, 6}});
            g.line(10, 9.5f, 10, 17.5f);
            break;
        case 194: {  // shopping bag
            g.outline({{4, 6.5f}, {16, 6.5f}, {17, 17}, {3, 17}}, 0.8f);
            Points p{{7, 9}};
            arc_points(p, 10, 6, 3, kPi, 2 * kPi, 12);
            p.push_back({13, 9});
            g.poly(p);
            break;
        }
        default:
            break;
    }
    return true;
}

// [SECTION] Group 9: settings, time, appearance and devices (195–212)

// The crescent between a circle of radius 7 about (10, 10) and one of radius 5.6 about
// (13.4, 6.8) that bites into it.
Points crescent() {
    const Vec2 c0{10, 10};
    const Vec2 c1{13.4f, 6.8f};
    const float r0 = 7.0f;
    const float r1 = 5.6f;
    const Vec2 d = c1 - c0;
    const float dist = d.length();
    const float a = (r0 * r0 - r1 * r1 + dist * dist) / (2 * dist);
    const float h = std::sqrt(r0 * r0 - a * a);
    const Vec2 mid = c0 + d * (a / dist);
    const Vec2 n{-d.y / dist, d.x / dist};
    const Vec2 p = mid + n * h;  // the meeting point on the left of c0→c1
    const Vec2 q = mid - n * h;
    const auto angle = [](Vec2 c, Vec2 x) { return std::atan2(x.y - c.y, x.x - c.x); };
    // An arc from angle `from` to angle `to` on the side that passes `via` (or avoids it).
    const auto sweep_end = [](float from, float to, float via, bool through) {
        while (to < from)
            to += 2 * kPi;
        while (via < from)
            via += 2 * kPi;
        const bool passes = via < to;
        return passes == through ? to : to - 2 * kPi;
    };
    Points pts;
    // The outer circle from p to q away from the bite, then the inner circle back from q to p
    // on its side facing the outer centre.
    const float a0 = angle(c0, p);
    arc_points(pts, c0.x, c0.y, r0, a0, sweep_end(a0, angle(c0, q), angle(c0, c1), false), 36);
    const float b0 = angle(c1, q);
    arc_points(pts, c1.x, c1.y, r1, b0, sweep_end(b0, angle(c1, p), angle(c1, c0), true), 20);
    pts.pop_back();               // p again
    pts.erase(pts.begin() + 37);  // q ends the outer arc and starts the inner one
    return pts;
}

bool draw_devices(const Glyph& g, int id) {
    if (id < 195 || id > 212)
        return false;
    switch (id) {
        case 195: {  // gear
            // On the pixel grid six broad teeth: eight narrow ones close their gaps at 16 points.
            const bool small = g.pen.pixel > 0.0f;
            const int teeth = small ? 6 : 8;
            const float inner = small ? 0.34f : 0.215f;
            const float outer = small ? 0.2f : 0.145f;
            Points p;
            for (int d = 0; d < teeth; ++d) {
                const float e = static_cast<float>(d) * 2.0f * kPi / static_cast<float>(teeth);
                for (const auto& [da, r] : {std::pair{-inner, 5.45f}, std::pair{-outer, 7.35f},
                                            std::pair{outer, 7.35f}, std::pair{inner, 5.45f}})
                    p.push_back({10 + r * std::cos(e + da), 10 + r * std::sin(e + da)});
            }
            g.outline(p, 0.42f);
            g.ring(10, 10, small ? 2.0f : 2.4f);
            break;
        }
        case 196:  // globe
            g.ring(10, 10, 7.2f);
            g.ellipse(10, 10, 3.2f, 7.2f);
            g.line(2.8f, 10, 17.2f, 10);
            break;
        case 197:  // clock
            g.ring(10, 10, 7.2f);
            g.poly({{10, 5.6f}, {10, 10}, {13.2f, 12}});
            break;
        case 198:  // stopwatch
            g.ring(10, 11.2f, 6.2f);
            g.line(10, 11.2f, 10, 7.8f);
            g.line(8.2f, 2.8f, 11.8f, 2.8f);
            g.line(10, 2.8f, 10, 5);
            g.line(14.9f, 5.4f, 16.2f, 6.7f);
            break;
        case 199:  // calendar
            g.rect(3, 4.5f, 17, 17);
            g.line(3, 8.5f, 17, 8.5f);
            g.line(7, 2.8f, 7, 6);
            g.line(13, 2.8f, 13, 6);
            g.dot(7, 11.6f, 0.85f);
            g.dot(10, 11.6f, 0.85f);
            g.dot(13, 11.6f, 0.85f);
            g.dot(7, 14.4f, 0.85f);
            g.dot(10, 14.4f, 0.85f);
            break;
        case 200:  // sun
            g.ring(10, 10, 3.4f);
            for (int i = 0; i < 8; ++i) {
                const float a = static_cast<float>(i) * kPi / 4.0f;
                g.line(10 + 5.6f * std::cos(a), 10 + 5.6f * std::sin(a), 10 + 7.4f * std::cos(a),
                       10 + 7.4f * std::sin(a));
            }
            break;
        case 201:  // moon
            g.outline(crescent(), 0.5f);
            break;
        case 202:  // monitor
            g.rect(2.5f, 3.5f, 17.5f, 13.5f);
            g.line(10, 13.5f, 10, 16.6f);
            g.line(6.5f, 16.6f, 13.5f, 16.6f);
            break;
        case 203:  // laptop
            g.rect(4, 4, 16, 12.8f, 1.5f);
            g.line(2.5f, 15.6f, 17.5f, 15.6f);
            break;
        case 204:  // phone
            g.rect(5.5f, 2.5f, 14.5f, 17.5f, 2.2f);
            g.dot(10, 14.8f, 0.9f);
            break;
        case 205:  // keyboard
            // Three keys and a space bar, a pixel apart: four keys touch at 16 points.
            g.rect(2.5f, 4.5f, 17.5f, 15.5f);
            for (const float x : {6.2f, 10.0f, 13.8f})
                g.dot(x, 8.4f, 0.95f);
            g.line(6.8f, 12, 13.2f, 12);
            break;
        case 206:  // printer
            // Paper in, body, paper out: the light between them filled the body at 16 points.
            g.poly({{6, 7}, {6, 2.8f}, {14, 2.8f}, {14, 7}});
            g.poly({{5.5f, 14}, {2.5f, 14}, {2.5f, 7}, {17.5f, 7}, {17.5f, 14}, {14.5f, 14}}, 1.6f);
            g.rect(6, 11, 14, 17.2f, 0.5f);
            break;
        case 207:  // cloud
            cloud_outline(g.pen, false, 12);
            break;
        case 208:  // cloud with an up arrow
            cloud_outline(g.pen, true, 11);
            g.line(10, 17.2f, 10, 10.2f);
            g.poly({{7.5f, 12.6f}, {10, 10}, {12.5f, 12.6f}});
            break;
        case 209:  // cloud with a down arrow
            cloud_outline(g.pen, true, 11);
            g.line(10, 10, 10, 17);
            g.poly({{7.5f, 14.6f}, {10, 17.2f}, {12.5f, 14.6f}});
            break;
        case 210:  // lightning bolt
            g.outline({{11.6f, 2.5f},
                       {4.6f, 11.2f},
                       {9.6f, 11.2f},
                       {8.4f, 17.5f},
                       {15.4f, 8.8f},
                       {10.4f, 8.8f}},
                      0.5f);
            break;
        case 211:  // power symbol
            g.arc(10, 10.6f, 6.3f, -kPi * 0.5f + 0.75f, kPi * 1.5f - 0.75f);
            g.line(10, 2.8f, 10, 9.6f);
            break;
        case 212:  // battery
            g.width(1.6f);
            g.rect(2.5f, 6, 15.5f, 14);
            g.line(17.4f, 8.6f, 17.4f, 11.4f, 1.6f);
            g.fill_rect(4.9f, 8.4f, 10.2f, 11.6f, 0.6f);
            break;
        default:
            break;
    }
    return true;
}

// [SECTION] Group 10: notifications, people, messages and marks (213–229)

void bell(const Glyph& g) {
    Points p{{3.5f, 14.5f}, {5.3f, 12.3f}};
    arc_points(p, 10, 8.6f, 4.7f, kPi, 2 * kPi, 14);
    p.push_back({14.7f, 12.3f});
    p.push_back({16.5f, 14.5f});
    g.outline(p, 0.8f);
    g.arc(10, 15.3f, 1.8f, 0.15f, kPi - 0.15f);
    g.line(10, 2.5f, 10, 3.9f);
}

bool draw_people(const Glyph& g, int id) {
    if (id < 213 || id > 229)
        return false;
    switch (id) {
        case 213:  // bell
            bell(g);
            break;
        case 214:  // bell struck through
            bell(g);
            g.line(3, 3, 17, 17);
            break;
        case 215:  // tag
            g.outline({{3, 3}, {10.5f, 3}, {17, 9.5f}, {9.5f, 17}, {3, 10.5f}}, 0.8f);
            g.ring(6.9f, 6.9f, 1.3f);
            break;
        case 216:  // hash sign
            g.line(8.2f, 3.5f, 6.6f, 16.5f);
            g.line(13.4f, 3.5f, 11.8f, 16.5f);
            g.line(4, 7.5f, 16.5f, 7.5f);
            g.line(3.5f, 12.5f, 16, 12.5f);
            break;
        case 217:  // sparkle with plus
            g.outline({{9, 4.5f},
                       {10.6f, 9.4f},
                       {15.5f, 11},
                       {10.6f, 12.6f},
                       {9, 17.5f},
                       {7.4f, 12.6f},
                       {2.5f, 11},
                       {7.4f, 9.4f}},
                      0.4f);
            g.line(15, 2.5f, 15, 7);
            g.line(12.75f, 4.75f, 17.25f, 4.75f);
            break;
        case 218: {  // star
            Points p;
            for (int i = 0; i < 10; ++i) {
                const float a = -kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
                const float r = i % 2 == 0 ? 7.6f : 3.4f;
                p.push_back({10 + r * std::cos(a), 10.6f + r * std::sin(a)});
            }
            g.outline(p, 0.6f);
            break;
        }
        case 219: {  // heart
            Points p;
            arc_points(p, 6.8f, 7.8f, 3.7f, 2.36f, 2 * kPi - 0.526f, 18);
            arc_points(p, 13.2f, 7.8f, 3.7f, kPi + 0.526f, 2 * kPi + 0.785f, 18);
            p.push_back({10, 16.8f});
            g.outline(p, 0.5f);
            break;
        }
        case 220:  // person
            g.ring(10, 6.5f, 3.2f);
            g.arc(10, 17, 5.8f, kPi, 2 * kPi);
            break;
        case 221:  // two persons
            g.ring(7.5f, 7, 2.8f);
            g.arc(7.5f, 17, 5, kPi, 2 * kPi);
            g.ring(13.6f, 6.2f, 2.4f);
            g.arc(13.6f, 16.2f, 4, 4.25f, 2 * kPi);
            break;
        case 222:  // person with plus
            g.ring(8, 6.5f, 3.2f);
            g.arc(8, 17, 5.5f, kPi, 2 * kPi);
            g.line(15, 7, 15, 12);
            g.line(12.5f, 9.5f, 17.5f, 9.5f);
            break;
        case 223:  // envelope
            g.rect(2.5f, 4.5f, 17.5f, 15.5f);
            g.poly({{3.2f, 5.6f}, {10, 11}, {16.8f, 5.6f}});
            break;
        case 224:  // paper plane (send)
            g.outline({{17.5f, 2.5f}, {2.5f, 9}, {8.5f, 11.5f}, {11, 17.5f}}, 0.6f);
            g.line(17.5f, 2.5f, 8.5f, 11.5f);
            break;
        case 225:  // speech bubble
            g.outline({{2.5f, 3.5f},
                       {17.5f, 3.5f},
                       {17.5f, 13.5f},
                       {9, 13.5f},
                       {5, 17},
                       {5, 13.5f},
                       {2.5f, 13.5f}},
                      1.5f);
            break;
        case 226:  // flag
            g.line(4.5f, 2.5f, 4.5f, 17.5f);
            g.outline({{4.5f, 3.5f}, {15.5f, 3.5f}, {13, 7}, {15.5f, 10.5f}, {4.5f, 10.5f}});
            break;
        case 227:  // rosette
            g.ring(10, 8, 4.8f);
            g.poly({{7, 11.8f},
                    {6, 17},
                    {8.4f, 15.8f},
                    {10, 17.5f},
                    {11.6f, 15.8f},
                    {14, 17},
                    {13, 11.8f}},
                   0.6f);
            break;
        case 228: {  // flame
            Points p;
            // Two tongues, a small one on the left below the main tip: one round tip would be the
            // drop (99).
            bezier_points(p, {10, 17.5f}, {5.4f, 17.5f}, {3.6f, 13}, {5.8f, 7.6f}, 10, false);
            bezier_points(p, {5.8f, 7.6f}, {6.6f, 9.4f}, {7.6f, 10}, {8.4f, 10}, 6, true);
            bezier_points(p, {8.4f, 10}, {8.6f, 7}, {9.6f, 4.6f}, {11.4f, 2.5f}, 10, true);
            bezier_points(p, {11.4f, 2.5f}, {14.4f, 5}, {16.2f, 9}, {15.6f, 12.6f}, 10, true);
            bezier_points(p, {15.6f, 12.6f}, {15, 16}, {12.6f, 17.5f}, {10, 17.5f}, 10, true);
            p.pop_back();
            g.outline(p, 0.5f);
            g.bezier({10, 15.6f}, {8.2f, 15.6f}, {7.8f, 12.8f}, {10.2f, 10.8f});
            break;
        }
        case 229: {  // light bulb
            Points p{{7.6f, 14}};
            arc_points(p, 10, 8, 5.5f, 2.3f, 2 * kPi + 0.84f, 30);
            p.push_back({12.4f, 14});
            g.poly(p);
            g.line(7.8f, 15.4f, 12.2f, 15.4f);
            g.line(8.6f, 17.2f, 11.4f, 17.2f);
            break;
        }
        default:
            break;
    }
    return true;
}

}  // namespace

// [SECTION] Painter

std::optional<IconPen> icon_pen(const tk::Painter& painter, tk::Rect rect, tk::Color32 color,
                                float pixels_per_point) {
    const float w = rect.width();
    const float h = rect.height();
    const float side = std::isnan(w) ? h : std::min(w, h);
    if (!std::isfinite(side) || !(side > 0.0f) || !rect.center().is_finite())
        return std::nullopt;
    const float unit = side / 20.0f;
    const Vec2 c = rect.center();
    Vec2 origin{c.x - side * 0.5f, c.y - side * 0.5f};
    float pixel = 0.0f;
    if (std::isfinite(pixels_per_point) && pixels_per_point > 0.0f &&
        side * pixels_per_point <= kIconSnapPixels) {
        pixel = 1.0f / pixels_per_point;
        origin = {std::round(origin.x * pixels_per_point) * pixel,
                  std::round(origin.y * pixels_per_point) * pixel};
    }
    return IconPen{.painter = painter,
                   .origin = origin,
                   .stroke = {kLine * unit, color},
                   .unit = unit,
                   .fill = color,
                   .pixel = pixel};
}

void paint_icon(Icon icon, const tk::Painter& painter, tk::Rect rect, tk::Color32 color,
                float pixels_per_point) {
    const int id = static_cast<int>(icon);
    if (id >= kIconCount)
        return;
    auto pen = icon_pen(painter, rect, color, pixels_per_point);
    if (!pen)
        return;
    const Glyph g{*pen};
    // Each group draws only its own range; the first whose range holds the identifier draws it.
    for (const auto group : {draw_navigation, draw_layout, draw_files, draw_editing, draw_audio,
                             draw_status, draw_system, draw_commerce, draw_devices, draw_people})
        if (group(g, id))
            return;
}

}  // namespace dizirev::kit
