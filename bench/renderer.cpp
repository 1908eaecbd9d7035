// The software renderer on a dense 1080 × 680 editor frame, at 2 threads and at every core: a full
// redraw (every layer rasterised and every tile composed), a frame in which one control changed,
// and an unchanged frame, in milliseconds (median of repeated frames).
//
// The scene stands in for the toolkit's output of the plug-in's interface: a background with a
// grid, 24 panels each with a rounded frame, six knobs (anti-aliased discs and arcs) and text
// (glyph quads from a font atlas), an analysis plot with a Gouraud-shaded area and a 480-segment
// curve, and 12 level meters drawn as their own primitives, as the kit separates animated widgets.
// Shapes are tessellated as the toolkit does it: circles and corners with its automatic segment
// count (maximum error 0.3 pixel), filled polygons as a fan from their first vertex with a
// one-pixel fringe fading to transparent, thick lines as six triangles per segment.
// Aims: full frame under 4 ms on 2 cores, unchanged frame under 0.2 ms.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "renderer/frame/pipeline.hpp"

namespace {

using namespace dizirev::renderer;

constexpr std::size_t kWidth = 1080;
constexpr std::size_t kHeight = 680;
constexpr int kAtlasW = 512;
constexpr int kAtlasH = 256;
// UV of a texel centre inside the atlas's white block.
constexpr float kWhiteU = 1.5f / kAtlasW;
constexpr float kWhiteV = 1.5f / kAtlasH;

// The toolkit's automatic segment count of a circle: the smallest even count whose chords stay
// within 0.3 pixel of the arc, at least 4.
int circle_segments(float radius) {
    const float n = std::ceil(3.14159265f / std::acos(1.0f - std::min(0.3f, radius) / radius));
    const int even = (static_cast<int>(n) + 1) / 2 * 2;
    return std::clamp(even, 4, 512);
}

PremulRgba8 premul(int r, int g, int b, int a) {
    const auto m = [a](int c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return PremulRgba8{m(r), m(g), m(b), static_cast<std::uint8_t>(a)};
}

struct Builder {
    Mesh mesh{.texture = {}, .indices = {}, .vertices = {}};

    std::uint32_t add(float x, float y, PremulRgba8 c, float u = kWhiteU, float v = kWhiteV) {
        mesh.vertices.push_back(Vertex{.x = x, .y = y, .u = u, .v = v, .color = c});
        return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    void rect(float x0, float y0, float x1, float y1, PremulRgba8 c) {
        const auto a = add(x0, y0, c), b = add(x1, y0, c), d = add(x1, y1, c), e = add(x0, y1, c);
        tri(a, b, d);
        tri(a, d, e);
    }
    // A polygon filled as a fan with a one-pixel anti-aliasing fringe fading to transparent.
    void convex(const std::vector<std::array<float, 2>>& pts, PremulRgba8 c) {
        const std::size_t n = pts.size();
        float cx = 0, cy = 0;
        for (const auto& p : pts) {
            cx += p[0];
            cy += p[1];
        }
        cx /= static_cast<float>(n);
        cy /= static_cast<float>(n);
        const PremulRgba8 clear{0, 0, 0, 0};
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const auto& p : pts) {
            const float dx = p[0] - cx, dy = p[1] - cy;
            const float len = std::sqrt(dx * dx + dy * dy) + 1e-6f;
            add(p[0] - 0.5f * dx / len, p[1] - 0.5f * dy / len, c);
            add(p[0] + 0.5f * dx / len, p[1] + 0.5f * dy / len, clear);
        }
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            tri(base, base + 2 * i, base + 2 * (i + 1));
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t j = static_cast<std::uint32_t>((i + 1) % n);
            tri(base + 2 * i, base + 2 * i + 1, base + 2 * j + 1);
            tri(base + 2 * i, base + 2 * j + 1, base + 2 * j);
        }
    }
    void rounded(float x0, float y0, float x1, float y1, float r, PremulRgba8 c) {
        std::vector<std::array<float, 2>> pts;
        const float cx[4] = {x1 - r, x1 - r, x0 + r, x0 + r};
        const float cy[4] = {y0 + r, y1 - r, y1 - r, y0 + r};
        const int steps = std::max(1, circle_segments(r) / 4);
        for (int k = 0; k < 4; ++k) {
            for (int s = 0; s <= steps; ++s) {
                const float a = (static_cast<float>(k) - 1.0f +
                                 static_cast<float>(s) / static_cast<float>(steps)) *
                                1.5707964f;
                pts.push_back({cx[k] + r * std::cos(a), cy[k] + r * std::sin(a)});
            }
        }
        convex(pts, c);
    }
    void disc(float cx, float cy, float r, PremulRgba8 c) {
        std::vector<std::array<float, 2>> pts;
        const int n = circle_segments(r);
        for (int s = 0; s < n; ++s) {
            const float a = static_cast<float>(s) * 6.2831853f / static_cast<float>(n);
            pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        convex(pts, c);
    }
    // A thick polyline: one quad per segment with fringe quads on both sides.
    void line(const std::vector<std::array<float, 2>>& pts, float w, PremulRgba8 c) {
        const PremulRgba8 clear{0, 0, 0, 0};
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const float dx = pts[i + 1][0] - pts[i][0], dy = pts[i + 1][1] - pts[i][1];
            const float len = std::sqrt(dx * dx + dy * dy) + 1e-6f;
            const float nx = -dy / len, ny = dx / len;
            const float h = w / 2, o = h + 1.0f;
            const auto a0 = add(pts[i][0] + nx * o, pts[i][1] + ny * o, clear);
            const auto a1 = add(pts[i][0] + nx * h, pts[i][1] + ny * h, c);
            const auto a2 = add(pts[i][0] - nx * h, pts[i][1] - ny * h, c);
            const auto a3 = add(pts[i][0] - nx * o, pts[i][1] - ny * o, clear);
            const auto b0 = add(pts[i + 1][0] + nx * o, pts[i + 1][1] + ny * o, clear);
            const auto b1 = add(pts[i + 1][0] + nx * h, pts[i + 1][1] + ny * h, c);
            const auto b2 = add(pts[i + 1][0] - nx * h, pts[i + 1][1] - ny * h, c);
            const auto b3 = add(pts[i + 1][0] - nx * o, pts[i + 1][1] - ny * o, clear);
            tri(a0, b0, b1);
            tri(a0, b1, a1);
            tri(a1, b1, b2);
            tri(a1, b2, a2);
            tri(a2, b2, b3);
            tri(a2, b3, a3);
        }
    }
    // Text: one textured quad per glyph from the atlas's 16 × 16 pixel cells, at one texel per
    // pixel (the fast path, as the toolkit's text is).
    void text(float x, float y, int glyphs, PremulRgba8 c, int seed) {
        for (int g = 0; g < glyphs; ++g) {
            const int cell = (seed * 31 + g * 7) % 256;
            const float u0 = static_cast<float>((cell % 32) * 16) / kAtlasW;
            const float v0 = static_cast<float>((cell / 32) * 16 + 128) / kAtlasH;
            const float gx = std::round(x) + static_cast<float>(g) * 8.0f;
            const auto a = add(gx, y, c, u0, v0);
            const auto b = add(gx + 8, y, c, u0 + 8.0f / kAtlasW, v0);
            const auto d = add(gx + 8, y + 13, c, u0 + 8.0f / kAtlasW, v0 + 13.0f / kAtlasH);
            const auto e = add(gx, y + 13, c, u0, v0 + 13.0f / kAtlasH);
            tri(a, b, d);
            tri(a, d, e);
        }
    }
    ClippedPrimitive done(ClipRect clip = {0, 0, kWidth, kHeight}) {
        return ClippedPrimitive{.clip = clip, .content = std::move(mesh)};
    }
};

TextureDelta atlas() {
    ImageDelta image{
        .width = kAtlasW, .height = kAtlasH, .pixels = {}, .position = {}, .options = {}};
    image.options.bytes = {TextureOptions::kLinear, TextureOptions::kLinear,
                           TextureOptions::kClampToEdge, 0};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coverage(0, 255);
    for (int y = 0; y < kAtlasH; ++y) {
        for (int x = 0; x < kAtlasW; ++x) {
            int a = 0;
            if (x < 4 && y < 4) {
                a = 255;  // the white block untextured shapes sample
            } else if (y >= 128 && (x % 16) < 8 && ((y - 128) % 16) < 13) {
                a = coverage(rng) < 110 ? 0 : coverage(rng);  // glyph-like coverage
            }
            const auto b = static_cast<std::uint8_t>(a);
            image.pixels.push_back(PremulRgba8{b, b, b, b});
        }
    }
    return TextureDelta{.set = {TextureSet{.id = {}, .image = std::move(image)}}, .free = {}};
}

std::vector<ClippedPrimitive> scene(int meter_value) {
    std::vector<ClippedPrimitive> out;
    const PremulRgba8 bg = premul(24, 25, 31, 255);
    const PremulRgba8 panel = premul(38, 40, 50, 255);
    const PremulRgba8 edge = premul(70, 74, 92, 255);
    const PremulRgba8 knob = premul(210, 212, 220, 255);
    const PremulRgba8 accent = premul(148, 163, 255, 255);
    const PremulRgba8 text = premul(243, 242, 238, 255);
    const PremulRgba8 muted = premul(178, 179, 193, 200);
    {
        Builder b;
        b.rect(0, 0, kWidth, kHeight, bg);
        for (float x = 0; x < kWidth; x += 24) {
            b.rect(x, 0, x + 1, kHeight, premul(255, 255, 255, 10));
        }
        b.text(12, 6, 40, text, 1);
        out.push_back(b.done());
    }
    // Analysis plot: shaded area and curve.
    {
        Builder b;
        b.rounded(10, 24, 770, 250, 10, panel);
        std::vector<std::array<float, 2>> curve;
        for (int i = 0; i <= 480; ++i) {
            const float x = 20 + static_cast<float>(i) * 1.55f;
            const float y = 160 - 60 * std::sin(static_cast<float>(i) * 0.03f) *
                                      std::exp(-static_cast<float>(i) * 0.002f);
            curve.push_back({x, y});
        }
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            const auto a = b.add(curve[i][0], curve[i][1], premul(255, 116, 69, 90));
            const auto c = b.add(curve[i + 1][0], curve[i + 1][1], premul(255, 116, 69, 90));
            const auto d = b.add(curve[i + 1][0], 240, premul(255, 116, 69, 8));
            const auto e = b.add(curve[i][0], 240, premul(255, 116, 69, 8));
            b.tri(a, c, d);
            b.tri(a, d, e);
        }
        b.line(curve, 1.6f, premul(255, 116, 69, 255));
        b.text(24, 30, 30, muted, 2);
        out.push_back(b.done({10, 24, 770, 250}));
    }
    // 24 panels with six knobs each.
    for (int p = 0; p < 24; ++p) {
        Builder b;
        const float x0 = 10 + static_cast<float>(p % 6) * 178;
        const float y0 = 258 + static_cast<float>(p / 6) * 104;
        b.rounded(x0, y0, x0 + 172, y0 + 98, 8, panel);
        b.rounded(x0 + 1, y0 + 1, x0 + 171, y0 + 20, 7, edge);
        b.text(x0 + 8, y0 + 4, 12, text, p);
        for (int k = 0; k < 6; ++k) {
            const float cx = x0 + 16 + static_cast<float>(k % 3) * 56 + 12;
            const float cy = y0 + 40 + static_cast<float>(k / 3) * 30;
            b.disc(cx, cy, 12, knob);
            std::vector<std::array<float, 2>> arc;
            for (int s = 0; s <= 24; ++s) {
                const float a = 2.35f + static_cast<float>(s) * 0.19f;
                arc.push_back({cx + 14 * std::cos(a), cy + 14 * std::sin(a)});
            }
            b.line(arc, 2.0f, accent);
            b.text(cx + 14, cy - 4, 3, muted, p * 6 + k);
        }
        out.push_back(b.done({x0, y0, x0 + 172, y0 + 98}));
    }
    // 12 level meters at the right: their own primitives.
    for (int m = 0; m < 12; ++m) {
        Builder b;
        const float x0 = 790 + static_cast<float>(m) * 23;
        const int value = m == 5 ? meter_value : 60 + m * 9;
        b.rect(x0, 30, x0 + 16, 246, edge);
        b.rect(x0 + 2, 244 - static_cast<float>(value), x0 + 14, 244, accent);
        out.push_back(b.done({x0, 30, x0 + 16, 246}));
    }
    return out;
}

double median_ms(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void run(int threads, const std::vector<ClippedPrimitive>& a,
         const std::vector<ClippedPrimitive>& b, std::vector<ClippedPrimitive> shifted,
         const TextureDelta& delta) {
    Renderer r = Renderer::create(true, {.threads = threads});
    std::vector<std::uint32_t> frame(kWidth * kHeight, 0);
    const TextureDelta none;
    const auto draw = [&](const std::vector<ClippedPrimitive>& prims, const TextureDelta& d) {
        if (!render_frame(r, frame, kWidth, kHeight, prims, d, 1.0f)) {
            std::fprintf(stderr, "render failed\n");
            std::exit(1);
        }
    };
    draw(a, delta);
    const char* rounds_env = std::getenv("DIZIREV_BENCH_ROUNDS");
    const int kRounds = rounds_env != nullptr ? std::max(1, std::atoi(rounds_env)) : 41;
    std::vector<double> full, one, same;
    for (int i = 0; i < kRounds; ++i) {
        // Every identity changes with the paint index: a leading paint callback shifts them all.
        full.push_back(time_ms([&] { draw(shifted, none); }));
        draw(a, none);
        one.push_back(time_ms([&] { draw(b, none); }));
        one.push_back(time_ms([&] { draw(a, none); }));
        same.push_back(time_ms([&] { draw(a, none); }));
    }
    std::printf(
        "  %2d threads (%s): full redraw %.3f ms, one changed control %.3f ms, "
        "unchanged frame %.3f ms\n",
        threads,
        r.simd_level() == SimdLevel::Avx2    ? "AVX2"
        : r.simd_level() == SimdLevel::Sse41 ? "SSE4.1"
                                             : "baseline",
        median_ms(full), median_ms(one), median_ms(same));
}

}  // namespace

int main() {
    const auto a = scene(100);
    const auto b = scene(130);
    auto shifted = a;
    shifted.insert(shifted.begin(),
                   ClippedPrimitive{.clip = {0, 0, 1, 1}, .content = PaintCallback{}});
    std::size_t vertices = 0, triangles = 0;
    for (const auto& p : a) {
        vertices += std::get<Mesh>(p.content).vertices.size();
        triangles += std::get<Mesh>(p.content).indices.size() / 3;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf(
        "software renderer, %zux%zu dense frame: %zu primitives, %zu vertices, %zu "
        "triangles (median of repeated frames)\n",
        kWidth, kHeight, a.size(), vertices, triangles);
    const TextureDelta delta = atlas();
    if (const char* only = std::getenv("DIZIREV_BENCH_THREADS")) {
        run(std::atoi(only), a, b, shifted, delta);
        return 0;
    }
    run(2, a, b, shifted, delta);
    run(cores, a, b, shifted, delta);
    return 0;
}
