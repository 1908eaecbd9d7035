#pragma once

// The frame output: what the interface toolkit hands a renderer for one frame.
//
// One format serves both renderers (the standalone program's OpenGL renderer and the plug-in's
// software renderer): a list of clipped primitives in paint order, each a clip rectangle in points
// and either a triangle mesh or a paint callback, plus the frame's texture delta and the factor
// from points to pixels. The toolkit layer (kit/tk) produces it from the toolkit's draw data; it
// lives here, in the lowest layer that needs it, so that the renderer depends on nothing above it
// and the toolkit includes it from below. Plain data, movable between threads: no invariants are
// enforced by the types, the renderers check what they rely on.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace dizirev::renderer {

// A colour of four bytes, red, green, blue, alpha, premultiplied by alpha and gamma-encoded as the
// toolkit delivers it (no linear light anywhere). A pixel with alpha 0 and non-zero colour adds
// light when blended.
struct PremulRgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const PremulRgba8&, const PremulRgba8&) = default;
};
static_assert(sizeof(PremulRgba8) == 4);

// One mesh vertex, 20 bytes: position in points, texture coordinate (0..1 across the texture,
// (0, 0) the top-left corner of the top-left texel) and premultiplied colour.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    PremulRgba8 color;
};
static_assert(sizeof(Vertex) == 20);

enum class TextureKind : std::uint8_t {
    Managed = 0,  // owned by the toolkit (its font atlas is number 0)
    User = 1,     // registered by the application (pictures)
};

// Two ids are equal when kind and number are equal.
struct TextureId {
    TextureKind kind = TextureKind::Managed;
    std::uint64_t number = 0;
    friend constexpr bool operator==(const TextureId&, const TextureId&) = default;
};

struct TextureIdHash {
    std::size_t operator()(const TextureId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.number * 2 + static_cast<std::uint64_t>(id.kind));
    }
};

// Indexed triangles sharing one texture. Indices come in threes and name existing vertices; the
// toolkit widens its 16-bit indices, so a mesh may hold more than 65,535 vertices.
struct Mesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
};

// Drawing that only the standalone program's own renderer can run (custom GPU painting); the
// software renderer skips it. It still takes its place in the paint order.
struct PaintCallback {};

// Clip rectangle in points: min x, min y, max x, max y. A renderer scales it by the frame's pixels
// per point and takes the whole pixels it touches (minimum rounded down, maximum rounded up).
struct ClipRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

struct ClippedPrimitive {
    ClipRect clip;
    std::variant<Mesh, PaintCallback> content;
};

// The four option bytes of a texture in the toolkit's order: byte 0 magnification filter (the one
// the software renderer applies to every lookup), byte 1 minification filter, byte 2 wrap mode,
// byte 3 mipmap filter. Bytes 1 and 3 are carried but not used by the software renderer.
struct TextureOptions {
    static constexpr std::uint8_t kNearest = 0;
    static constexpr std::uint8_t kLinear = 1;
    static constexpr std::uint8_t kClampToEdge = 0;
    static constexpr std::uint8_t kRepeat = 1;
    static constexpr std::uint8_t kMirroredRepeat = 2;

    std::array<std::uint8_t, 4> bytes{kLinear, kLinear, kClampToEdge, 0};

    [[nodiscard]] std::uint8_t filter() const { return bytes[0]; }
    [[nodiscard]] std::uint8_t wrap() const { return bytes[2]; }
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// Linear filtering, clamped to the edge: what the font atlas and most pictures want.
inline constexpr TextureOptions kLinearClamp{
    {TextureOptions::kLinear, TextureOptions::kLinear, TextureOptions::kClampToEdge, 0}};
// Nearest texel, clamped to the edge: pictures shown pixel for pixel.
inline constexpr TextureOptions kNearestClamp{
    {TextureOptions::kNearest, TextureOptions::kNearest, TextureOptions::kClampToEdge, 0}};

// An image to store under a texture id: the whole texture (no position) or a patch of an existing
// one whose top-left corner lands at `position` (x, y) in texels.
struct ImageDelta {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<PremulRgba8> pixels;  // width × height, row after row
    std::optional<std::array<std::size_t, 2>> position;
    TextureOptions options;
};

struct TextureSet {
    TextureId id;
    ImageDelta image;
};

// Texture changes of one frame: sets are applied before the frame is drawn, frees after it, so the
// frame's own primitives may still use a texture it frees.
struct TextureDelta {
    std::vector<TextureSet> set;
    std::vector<TextureId> free;
    [[nodiscard]] bool is_empty() const { return set.empty() && free.empty(); }
};

// One frame of the toolkit: primitives in paint order, the texture delta, and the factor from
// points (of positions and clip rectangles) to frame-buffer pixels.
struct FrameOutput {
    std::vector<ClippedPrimitive> primitives;
    TextureDelta textures_delta;
    float pixels_per_point = 1.0f;
};

}  // namespace dizirev::renderer
