#include "renderer/raster/rect.hpp"

#include <algorithm>
#include <cmath>

#include "renderer/color_lanes.hpp"
#include "renderer/convert.hpp"

namespace dizirev::renderer {
namespace {

struct PixelRect {
    std::int64_t first_col;
    std::int64_t first_row;
    std::int64_t end_col;
    std::int64_t end_row;
};

// h(v) = v + 0.5 truncated toward zero (NaN gives 0).
std::int64_t h(float v) {
    return saturating_i64(v + 0.5f);
}

std::optional<PixelRect> pixel_rect(const TriangleJob& job) {
    if (!std::isfinite(job.min_x) || !std::isfinite(job.min_y) || !std::isfinite(job.max_x) ||
        !std::isfinite(job.max_y)) {
        return std::nullopt;
    }
    const PixelRect r{.first_col = std::max(job.clip_first_col, h(job.min_x)),
                      .first_row = std::max(job.clip_first_row, h(job.min_y)),
                      .end_col = std::min(job.clip_end_col, h(job.max_x)),
                      .end_row = std::min(job.clip_end_row, h(job.max_y))};
    if (r.end_col - r.first_col <= 0 || r.end_row - r.first_row <= 0) {
        return std::nullopt;
    }
    return r;
}

template <class Row>
void for_each_row(const FillContext& ctx, const PixelRect& r, Row&& row) {
    const auto n = static_cast<std::size_t>(r.end_col - r.first_col);
    for (std::int64_t y = r.first_row; y < r.end_row; ++y) {
        const std::size_t start =
            static_cast<std::size_t>(y) * ctx.surface.width + static_cast<std::size_t>(r.first_col);
        check(start + n <= ctx.surface.count, "assertion failed: rectangle inside the surface");
        row(ctx.surface.pixels + start, n, y - r.first_row);
    }
}

}  // namespace

void fill_rect_solid_opaque(const FillContext& ctx, const TriangleJob& job) {
    const auto r = pixel_rect(job);
    if (!r) {
        return;
    }
    for_each_row(ctx, *r, [&](std::uint32_t* dst, std::size_t n, std::int64_t) {
        std::fill_n(dst, n, job.solid_color);
    });
}

void fill_rect_solid_blended(const FillContext& ctx, const TriangleJob& job) {
    const auto r = pixel_rect(job);
    if (!r) {
        return;
    }
    for_each_row(ctx, *r, [&](std::uint32_t* dst, std::size_t n, std::int64_t) {
        ctx.kernels.solid_over(dst, n, job.solid_color);
    });
}

void fill_rect_textured(const FillContext& ctx, const Texture& texture, const TriangleJob& job) {
    const auto r = pixel_rect(job);
    if (!r) {
        return;
    }
    // 1.–3. Texture coordinate of the first pixel centre and per pixel.
    const auto& t = job.coords;
    const float umin = std::min({t[0].x, t[1].x, t[2].x});
    const float umax = std::max({t[0].x, t[1].x, t[2].x});
    const float vmin = std::min({t[0].y, t[1].y, t[2].y});
    const float vmax = std::max({t[0].y, t[1].y, t[2].y});
    const float bu = (umax - umin) / (job.max_x - job.min_x);
    const float bv = (vmax - vmin) / (job.max_y - job.min_y);
    // The first pixel centre lies C + 0.5 pixels right of (and below) the rectangle's corner. C is
    // negative, down to −0.5, when the corner lies left of that pixel's centre (a glyph placed at
    // x.25 starts with the pixel whose centre is x.5); clamping it to 0 would shift the whole
    // texture by up to half a pixel against the triangle path and the OpenGL renderer.
    const float cu = static_cast<float>(r->first_col) - job.min_x;
    const float cv = static_cast<float>(r->first_row) - job.min_y;
    const float du = (cu * bu + umin) + 0.5f * bu;
    const float dv = (cv * bv + vmin) + 0.5f * bv;
    const std::int64_t w = r->end_col - r->first_col;
    const std::int64_t rows = r->end_row - r->first_row;

    // 4. Texel-aligned fast path.
    const float tw = texture.size_x;
    const float th = texture.size_y;
    const float eu = du * tw;
    const float ev = dv * th;
    const float gu = std::fabs(bu * tw - 1.0f);
    const float gv = std::fabs(bv * th - 1.0f);
    bool fast = std::isfinite(eu) && std::isfinite(ev) && std::isfinite(umax * tw) &&
                std::isfinite(vmax * th) && std::isfinite(bu * tw) && std::isfinite(bv * th) &&
                eu >= 0.0f && ev >= 0.0f && umax * tw >= 0.0f && vmax * th >= 0.0f && gu < 0.01f &&
                gv < 0.01f &&
                static_cast<float>(w - 1) * gu + std::fabs(eu - std::floor(eu) - 0.5f) < 0.01f &&
                std::fabs(ev - std::floor(ev) - 0.5f) + gv * static_cast<float>(rows - 1) < 0.01f;
    std::uint64_t c0 = 0;
    std::uint64_t r0 = 0;
    // Beyond 2^64 texels the fast path cannot fit either (and the conversion would be undefined).
    fast = fast && eu < 1.8e19f && ev < 1.8e19f;
    if (fast) {
        c0 = static_cast<std::uint64_t>(std::floor(eu));
        r0 = static_cast<std::uint64_t>(std::floor(ev));
        std::uint64_t count = 0;
        fast = c0 + static_cast<std::uint64_t>(w) <= texture.width &&
               r0 + static_cast<std::uint64_t>(rows) <= texture.height &&
               !__builtin_mul_overflow(texture.width, texture.height, &count) &&
               count <= texture.pixels.size();
    }
    if (fast) {
        for_each_row(ctx, *r, [&](std::uint32_t* dst, std::size_t n, std::int64_t y) {
            const std::uint32_t* src =
                texture.pixels.data() + (r0 + static_cast<std::uint64_t>(y)) * texture.width + c0;
            ctx.kernels.tinted_over(dst, src, n, job.uniform_color);
        });
        return;
    }
    // 5. Per pixel (mul and over in 16-bit lanes, the same words as mul_pixel and over).
    float v = dv;
    const __m128i tint16 = lanes::widen1(job.uniform_color);
    for_each_row(ctx, *r, [&](std::uint32_t* dst, std::size_t n, std::int64_t) {
        float u = du;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t texel = sample_texel_inline(texture, u, v);
            dst[i] = lanes::over1(lanes::mul16(lanes::widen1(texel), tint16), dst[i]);
            u = u + bu;
        }
        v = v + bv;
    });
}

}  // namespace dizirev::renderer
