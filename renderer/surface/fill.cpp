/*
 * Rasterises one triangle at a time, turning each non-empty row of its box into a run of pixels
 * that a colour rule writes to the surface. The shared row loop owns the walk along the edges and
 * the bounds check; a rule supplies one callback that shades a run and one that moves its
 * interpolated planes down a row. Those planes are locals of the fill function captured by
 * reference, so both callbacks work on the same state. A triangle without a setup leaves the
 * surface untouched. Solid and longer gradient runs go to bulk routines, while textured runs are
 * shaded pixel by pixel.
 */
#include "renderer/surface/fill.hpp"

#include <algorithm>

#include "renderer/color_lanes.hpp"

namespace dizirev::renderer {
namespace {

// Setup, divisors, then for each row of the box: the span (if any) goes to `shade(row words at the
// span's first pixel, span, first)`; `after_row()` runs for every row, covered or not.
template <class Shade, class AfterRow>
void for_each_span(const FillContext& ctx, const TriangleSetup& in, Shade&& shade,
                   AfterRow&& after_row) {
    const TriangleSetup& setup = in;
    SpanWalker walker(setup, span_divisors(setup));
    for (std::int64_t row = setup.first_row; row < setup.end_row; ++row) {
        const Span span = walker.span();
        if (span.first < span.end) {
            // Span columns count from the box's first column. With width 100, row 3, first_col 10
            // and a span 2..5, start is 312 and n is 3.
            const auto start = static_cast<std::size_t>(row) * ctx.surface.width +
                               static_cast<std::size_t>(setup.first_col + span.first);
            const auto n = static_cast<std::size_t>(span.end - span.first);
            // Checked before any write, because Surface does not tie its word count to width ×
            // height.
            check(start + n <= ctx.surface.count, "assertion failed: span inside the surface");
            shade(ctx.surface.pixels + start, n, span.first);
        }
        // Both steps also run for empty rows; skipping either would leave the edges and the colour
        // planes on different rows.
        walker.next_row();
        after_row();
    }
}

std::optional<TriangleSetup> setup_for(const FillContext& ctx, const TriangleJob& job) {
    return setup_triangle_at(job, ctx.precision);
}

// Moves down by repeated addition, so the rounding depends on the number of rows stepped; a direct
// row × step product could give other words.
void advance_rows(GradientPlane& plane) {
    for (int k = 0; k < 4; ++k) {
        plane.row_value[k] = plane.row_value[k] + plane.row_step[k];
    }
}

// The plane positioned at a span's first pixel: row value + float(first)·column step.
void position(GradientPlane& plane, std::int64_t first) {
    // Starts from the row value, not from the last span, so column steps of one row never carry
    // into the next. Row value 0.5, step 0.25 and first 4 give 1.5.
    const auto f = static_cast<float>(first);
    for (int k = 0; k < 4; ++k) {
        plane.current[k] = plane.row_value[k] + f * plane.column_step[k];
    }
}

template <bool kGouraud>
void fill_textured(const FillContext& ctx, const Texture& texture, const TriangleJob& job) {
    const auto setup = setup_for(ctx, job);
    if (!setup) {
        return;
    }
    GradientPlane colour = kGouraud
                               ? gradient_plane(setup->edges, job.colors, setup->reciprocal_area)
                               : GradientPlane{};
    CoordPlane uv = coord_plane(setup->edges, job.coords, setup->reciprocal_area);
    // Widened once per triangle, since the uniform colour is the same for every pixel; the Gouraud
    // variant does not use it.
    const __m128i uniform16 = lanes::widen1(job.uniform_color);
    for_each_span(
        ctx, *setup,
        [&](std::uint32_t* dst, std::size_t n, std::int64_t first) {
            // The colour's four channels and the products in 128-bit lanes: the scalar steps
            // lane by lane, the same words as gradient_pixel, mul_pixel and over.
            const auto f = static_cast<float>(first);
            __m128 c = _mm_setzero_ps();
            __m128 step = _mm_setzero_ps();
            if constexpr (kGouraud) {
                // Same start value as position(), but kept in a register, so the plane's current
                // values are not touched here.
                step = _mm_loadu_ps(colour.column_step.data());
                c = _mm_add_ps(_mm_loadu_ps(colour.row_value.data()),
                               _mm_mul_ps(_mm_set1_ps(f), step));
            }
            float u = uv.row_value.x + f * uv.column_step.x;
            float v = uv.row_value.y + f * uv.column_step.y;
            for (std::size_t i = 0; i < n; ++i) {
                const __m128i texel16 = lanes::widen1(sample_texel_inline(texture, u, v));
                __m128i product;
                if constexpr (kGouraud) {
                    // The product takes c before it is stepped, so pixel 0 gets the colour of the
                    // span's first column.
                    product = lanes::gradient1(c, texel16);
                    c = _mm_add_ps(c, step);
                } else {
                    product = lanes::mul16(uniform16, texel16);
                }
                dst[i] = lanes::over1(product, dst[i]);
                u = u + uv.column_step.x;
                v = v + uv.column_step.y;
            }
        },
        [&] {
            if constexpr (kGouraud) {
                advance_rows(colour);
            }
            uv.row_value.x = uv.row_value.x + uv.row_step.x;
            uv.row_value.y = uv.row_value.y + uv.row_step.y;
        });
}

template <bool kStore>
void fill_gouraud(const FillContext& ctx, const TriangleJob& job) {
    const auto setup = setup_for(ctx, job);
    if (!setup) {
        return;
    }
    GradientPlane colour = gradient_plane(setup->edges, job.colors, setup->reciprocal_area);
    const auto row_kernel = kStore ? ctx.kernels.gradient_store : ctx.kernels.gradient_over;
    const __m128i tint16 = lanes::widen1(job.constant_texel);
    for_each_span(
        ctx, *setup,
        [&](std::uint32_t* dst, std::size_t n, std::int64_t first) {
            // Has to come before the length test: the kernel and the short loop both start from
            // the plane's current values.
            position(colour, first);
            if (n > 2) {
                row_kernel(dst, n, colour, job.constant_texel);
                return;
            }
            // Anti-aliasing fringes are mostly one or two pixels per row: shaded here with the
            // one-pixel step every member uses, without a kernel call per row.
            __m128 c = _mm_loadu_ps(colour.current.data());
            const __m128 step = _mm_loadu_ps(colour.column_step.data());
            for (std::size_t i = 0; i < n; ++i) {
                const __m128i p16 = lanes::gradient1(c, tint16);
                dst[i] = kStore ? lanes::narrow1(p16) : lanes::over1(p16, dst[i]);
                c = _mm_add_ps(c, step);
            }
        },
        [&] { advance_rows(colour); });
}

}  // namespace

void fill_solid_opaque(const FillContext& ctx, const TriangleJob& job) {
    const auto setup = setup_for(ctx, job);
    if (!setup) {
        return;
    }
    const std::uint32_t color = job.solid_color;
    // The colour is constant over the triangle, so no plane has to follow the rows and the row
    // callback is empty.
    for_each_span(
        ctx, *setup,
        [&](std::uint32_t* dst, std::size_t n, std::int64_t) { std::fill_n(dst, n, color); },
        [] {});
}

void fill_solid_blended(const FillContext& ctx, const TriangleJob& job) {
    const auto setup = setup_for(ctx, job);
    if (!setup) {
        return;
    }
    const std::uint32_t color = job.solid_color;
    const auto solid_over = ctx.kernels.solid_over;
    for_each_span(
        ctx, *setup,
        [&](std::uint32_t* dst, std::size_t n, std::int64_t) { solid_over(dst, n, color); }, [] {});
}

void fill_gouraud_opaque(const FillContext& ctx, const TriangleJob& job) {
    fill_gouraud<true>(ctx, job);
}

void fill_gouraud_blended(const FillContext& ctx, const TriangleJob& job) {
    fill_gouraud<false>(ctx, job);
}

void fill_textured_gouraud(const FillContext& ctx, const Texture& texture, const TriangleJob& job) {
    fill_textured<true>(ctx, texture, job);
}

void fill_textured_uniform(const FillContext& ctx, const Texture& texture, const TriangleJob& job) {
    fill_textured<false>(ctx, texture, job);
}

}  // namespace dizirev::renderer
