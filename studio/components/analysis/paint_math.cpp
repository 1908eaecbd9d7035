/*
 * Scales a premultiplied colour in linear light and appends pairs of vertices to a mesh as a
 * strip.
 */
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

namespace ink {

namespace {

float srgb_to_linear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
float linear_to_srgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

Color32 scale_linear(Color32 c, float factor) {
    // Without alpha there is no colour to recover, and unmultiplying would divide by zero.
    if (c.a == 0)
        return {};
    const float a = static_cast<float>(c.a) / 255.0f;
    const auto lin = [a](std::uint8_t ch) {
        return srgb_to_linear(std::min(1.0f, static_cast<float>(ch) / 255.0f / a)) * a;
    };
    const float f = std::isfinite(factor) ? std::max(factor, 0.0f) : 0.0f;
    // Opacity stops at 1 while the channels still take the full factor. From alpha 0.25, a factor
    // of 2 just doubles the opacity; from alpha 1, it brightens the colour.
    const float ra = std::min(1.0f, a * f);
    if (ra <= 0.0f)
        return {};
    const auto back = [ra](float premul) {
        const float straight = std::min(1.0f, premul / ra);
        return byte_of(linear_to_srgb(straight) * ra * 255.0f + 0.5f);
    };
    return {back(lin(c.r) * f), back(lin(c.g) * f), back(lin(c.b) * f),
            byte_of(ra * 255.0f + 0.5f)};
}

}  // namespace ink

void push_strip_pair(MeshBuilder& mesh, std::size_t i, Color32 colour_a, Color32 colour_b,
                     Vec2 point_a, Vec2 point_b) {
    const std::uint32_t n = mesh.vertex(point_a, colour_a);
    mesh.vertex(point_b, colour_b);
    // The pair before must be the last two vertices in the mesh, so nothing may be added between
    // calls for one strip.
    if (i > 0 && n >= 2) {
        mesh.triangle(n - 2, n - 1, n);
        mesh.triangle(n, n - 1, n + 1);
    }
}

}  // namespace dizirev::studio
