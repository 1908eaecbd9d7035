// The painter: the shapes kit widgets draw, in points, with premultiplied colours. It builds the
// geometry ImGui's draw lists lack (per-corner radii, stroke inside/centre/outside, dashed and
// per-point-coloured polylines, concave fills by ear clipping, multi-stop gradients, blurred-rect
// shadows) and hands every result to a `PaintSink` as one of a few primitive shapes: an
// anti-aliased path stroke, an anti-aliased convex fill, a mesh, an image or a text run.
//
// The sink is the draw list of the current ImGui window (`Ui` sets it up) or a `RecordingSink`,
// which stores the shapes for tests. Shapes with a non-finite coordinate, size or width are
// dropped, never drawn. A painter carries a clip rectangle and an opacity that multiplies every
// colour it emits (a fading scope). Painters are cheap values used on the frame thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::tk {

struct CornerRadii {
    float nw = 0.0f, ne = 0.0f, sw = 0.0f, se = 0.0f;
    static constexpr CornerRadii same(float r) { return {r, r, r, r}; }
    friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// Where a stroke lies relative to the shape's outline.
enum class StrokeKind { Inside, Middle, Outside };

struct Stroke {
    float width = 1.0f;
    Color32 color;
};

struct GradientStop {
    float t = 0.0f;  // 0..1 along the gradient's axis
    Color32 color;
};

enum class Axis { Horizontal, Vertical };

struct Shadow {
    Vec2 offset;
    float blur = 8.0f;  // width of the soft edge
    float spread = 0.0f;
    Color32 color;
};

// A font as the painter names it; the `FontRegistry` resolves it (kit/tk/text.hpp).
enum class FontFamily : std::uint8_t { Proportional, Monospace };
enum class FontWeight : std::uint8_t { Regular, Medium, SemiBold };
struct FontId {
    FontFamily family = FontFamily::Proportional;
    FontWeight weight = FontWeight::Regular;
    float size_pt = 13.0f;
    // A family baked from font files of its own (`FontRegistry::register_file_family`), numbered
    // from 1; 0: `family` and `weight` name one of the toolkit's own faces.
    std::uint16_t file_family = 0;
    friend constexpr bool operator==(const FontId&, const FontId&) = default;
};

struct PaintVertex {
    Vec2 pos;
    Vec2 uv;  // ignored for untextured meshes
    Color32 color;
};

namespace shape {
struct Path {
    std::vector<Vec2> points;
    bool closed = false;
    Stroke stroke;
};
struct ConvexFill {
    std::vector<Vec2> points;  // clockwise on screen
    Color32 fill;
};
struct Mesh {
    std::optional<renderer::TextureId> texture;  // none: untextured (solid vertex colours)
    std::vector<PaintVertex> vertices;
    std::vector<std::uint32_t> indices;
};
struct Image {
    renderer::TextureId texture;
    Rect rect;
    Rect uv{{0, 0}, {1, 1}};
    Color32 tint = Color32::from_rgb(255, 255, 255);
};
struct Text {
    Vec2 pos;  // top-left of the first row
    std::string text;
    FontId font;
    Color32 color;
    float wrap_width = 0.0f;  // 0: no wrapping
};
}  // namespace shape

using Shape = std::variant<shape::Path, shape::ConvexFill, shape::Mesh, shape::Image, shape::Text>;

// Reserved paint slots: `reserve_slot` marks a place in the paint order; shapes added between
// `begin_slot` and `end_slot` of that slot land at the marked place, under everything added after
// the reservation (a field reserves its frame's slot, runs its text editor, then paints the frame
// it now knows underneath). A slot is filled once, before the scope that reserved it ends; slots
// nest like brackets. A sink without slots paints the shapes where they arrive.
class PaintSink {
  public:
    virtual ~PaintSink() = default;
    virtual void add(Shape shape, const Rect& clip) = 0;
    virtual std::size_t reserve_slot() { return 0; }
    virtual void begin_slot(std::size_t slot) { (void)slot; }
    virtual void end_slot(std::size_t slot) { (void)slot; }
};

struct RecordedShape {
    Shape shape;
    Rect clip;
};

// Stores what was painted, in paint order (a slot's shapes at its place), for tests.
class RecordingSink final : public PaintSink {
  public:
    void add(Shape shape, const Rect& clip) override;
    std::size_t reserve_slot() override;
    void begin_slot(std::size_t slot) override;
    void end_slot(std::size_t slot) override;
    std::vector<RecordedShape> shapes;

  private:
    std::vector<std::size_t> slot_at_;  // where each slot's next shape goes
    // Slots being filled, innermost last, with the number of slots reserved when filling began.
    std::vector<std::pair<std::size_t, std::size_t>> filling_;
};

class Painter {
  public:
    Painter(PaintSink& sink, Rect clip, float opacity = 1.0f)
        : sink_(&sink), clip_(clip), opacity_(opacity) {}

    [[nodiscard]] Rect clip_rect() const { return clip_; }
    [[nodiscard]] float opacity() const { return opacity_; }
    // A painter for a part of this one: the clip narrowed, the opacity multiplied.
    [[nodiscard]] Painter with_clip(Rect clip) const {
        return Painter(*sink_, clip_.intersect(clip), opacity_);
    }
    [[nodiscard]] Painter with_opacity(float factor) const {
        return Painter(*sink_, clip_, opacity_ * factor);
    }

    // [SECTION] Rectangles and circles
    void rect_filled(Rect rect, CornerRadii radii, Color32 fill) const;
    void rect_stroke(Rect rect, CornerRadii radii, Stroke stroke, StrokeKind kind) const;
    void circle_filled(Vec2 center, float radius, Color32 fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke stroke) const;

    // [SECTION] Lines and polygons
    void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
    void polyline(std::span<const Vec2> points, bool closed, Stroke stroke) const;
    // One colour per point, interpolated along each segment; `colors` as long as `points`.
    void polyline_colored(std::span<const Vec2> points, std::span<const Color32> colors,
                          float width) const;
    // Dashes of `dash` points separated by `gap` points along the path, starting `offset` points
    // into the pattern.
    void dashed_polyline(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                         float offset = 0.0f) const;
    // Any simple polygon, convex or not (ear clipping).
    void polygon_filled(std::span<const Vec2> points, Color32 fill) const;
    // A convex polygon in either winding, filled with an anti-aliased edge (handed on clockwise).
    void convex_filled(std::span<const Vec2> points, Color32 fill) const;

    // [SECTION] Meshes, gradients, shadows, images, text
    void mesh(shape::Mesh mesh) const;
    void gradient_rect(Rect rect, CornerRadii radii, std::span<const GradientStop> stops,
                       Axis axis) const;
    void shadow(Rect rect, CornerRadii radii, Shadow shadow) const;
    void image(renderer::TextureId texture, Rect rect, Rect uv, Color32 tint) const;
    void text(Vec2 pos, std::string text, FontId font, Color32 color,
              float wrap_width = 0.0f) const;

  private:
    [[nodiscard]] Color32 fade(Color32 c) const {
        return opacity_ >= 1.0f ? c : c.gamma_multiply(opacity_);
    }
    void emit(Shape s) const;

    PaintSink* sink_;
    Rect clip_;
    float opacity_;
};

// [SECTION] Geometry helpers (exposed for tests and for widgets that build their own meshes)

// The outline of a rounded rectangle, clockwise on screen starting at the top-left arc; each
// radius is clamped to half the shorter side. A zero radius gives one corner point.
std::vector<Vec2> rounded_rect_path(Rect rect, CornerRadii radii);
// Triangles (as vertex indices into `points`) covering a simple polygon; empty when the polygon
// has fewer than 3 points or is degenerate. Either winding.
std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> points);
// Signed area (positive clockwise on screen, y down).
float polygon_area(std::span<const Vec2> points);

}  // namespace dizirev::tk
