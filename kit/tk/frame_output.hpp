// The frame output: what one toolkit frame hands to a renderer. Both renderers consume exactly this
// (the OpenGL renderer of the standalone window and the tiled software renderer of the plug-in):
// clipped primitives in paint order, each a clip rectangle in points and either a mesh or a paint
// callback; meshes with 20-byte vertices (position and texture coordinates as floats, premultiplied
// RGBA8 colour) and 32-bit indices; texture ids of two kinds; and the frame's texture delta, whose
// sets are applied before drawing and whose frees after it. Plain values, movable between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kit/tk/color.hpp"

namespace dizirev::tk {

// Texture id: managed by the toolkit (the font atlas is managed number 0) or supplied by the user.
// Two ids are equal when kind and number are equal.
enum class TextureKind : std::uint8_t { Managed = 0, User = 1 };

struct TextureId {
    TextureKind kind = TextureKind::Managed;
    std::uint64_t number = 0;
    friend constexpr bool operator==(TextureId, TextureId) = default;
};

struct TextureIdHash {
    std::size_t operator()(TextureId id) const {
        return static_cast<std::size_t>(id.number * 2 + static_cast<std::uint64_t>(id.kind));
    }
};

// The four option bytes, in the toolkit's order: byte 0 magnification filter (0 nearest, 1 linear),
// byte 1 minification filter, byte 2 wrap mode (0 clamp to edge, 1 repeat, 2 mirrored repeat),
// byte 3 mipmap filter.
using TextureOptions = std::array<std::uint8_t, 4>;
inline constexpr TextureOptions kLinearClamp = {1, 1, 0, 0};

// A premultiplied RGBA8 image, row after row, exactly width × height pixels.
struct ImageData {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Color32> pixels;
};

struct TextureSetEntry {
    TextureId id;
    ImageData image;
    // Present for a patch of an existing texture: where the image's top-left pixel goes.
    std::optional<std::array<std::uint64_t, 2>> position;
    TextureOptions options = kLinearClamp;
};

struct TextureDelta {
    std::vector<TextureSetEntry> set;  // applied in order, before the frame is drawn
    std::vector<TextureId> free;       // applied after the frame is drawn
    [[nodiscard]] bool is_empty() const { return set.empty() && free.empty(); }
};

// 20 bytes: x, y in points; u, v from 0 to 1 across the texture, (0, 0) the top-left corner of the
// top-left texel; colour bytes red, green, blue, alpha, premultiplied.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    Color32 color;
};
static_assert(sizeof(Vertex) == 20);

struct Mesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;  // a multiple of three, each below vertices.size()
    std::vector<Vertex> vertices;
};

// A primitive the renderer cannot draw itself (ImGui's user callbacks). The renderers skip it; it
// keeps its place so that paint indices stay the same from frame to frame.
struct PaintCallback {};

// Clip rectangle in points: min x, min y, max x, max y.
struct ClipRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

struct ClippedPrimitive {
    ClipRect clip_rect;
    std::variant<Mesh, PaintCallback> primitive;
};

struct FrameOutput {
    std::vector<ClippedPrimitive> primitives;  // paint order
    TextureDelta textures_delta;
    float pixels_per_point = 1.0f;
};

}  // namespace dizirev::tk
