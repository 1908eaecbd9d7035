#include "app/views/artwork.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "kit/tk/id.hpp"

namespace dizirev::app {

namespace artwork_detail {

constexpr float kPi = std::numbers::pi_v<float>;

// [SECTION] Noise

std::uint32_t mix_bits(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float hash01(std::uint32_t a, std::uint32_t b) {
    return static_cast<float>(mix_bits(a * 0x9E3779B9U ^ mix_bits(b)) >> 8) / 16777216.0f;
}

float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Smooth value noise along one axis, 0..1.
float noise1(float x, std::uint32_t seed) {
    const float f = std::floor(x);
    const float t = x - f;
    const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(f) & 0xffffff);
    const float a = hash01(i, seed);
    const float b = hash01(i + 1, seed);
    const float s = t * t * (3.0f - 2.0f * t);
    return a + (b - a) * s;
}

// Two octaves of value noise, 0..1.
float streaks(float x, std::uint32_t seed) {
    return 0.65f * noise1(x, seed) + 0.35f * noise1(2.7f * x + 11.0f, seed + 7);
}

renderer::PremulRgba8 premul(float r, float g, float b, float a) {
    const auto q = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
    };
    a = std::clamp(a, 0.0f, 1.0f);
    return {q(r * a), q(g * a), q(b * a), q(a)};
}

std::shared_ptr<const renderer::ImageDelta> square_image(std::vector<renderer::PremulRgba8> px,
                                                         std::size_t side) {
    auto image = std::make_shared<renderer::ImageDelta>();
    image->width = side;
    image->height = side;
    image->pixels = std::move(px);
    return image;
}

// [SECTION] Ink strokes

// The shape of one brush stroke, drawn left to right across its cell.
struct Stroke {
    float start, end;    // along the cell, 0..1
    float centre, sway;  // the centre line's height and how far it wanders
    float waves, phase;  // its wandering
    float thickness;     // half the stroke's height at its fullest, in cell heights
    float tail;          // share of the length over which the dry tail thins
    float slant;         // how much the centre rises toward the end
    std::uint32_t seed;
};

Stroke stroke_of(std::size_t index) {
    const auto n = static_cast<std::uint32_t>(index);
    const auto h = [n](std::uint32_t k) { return hash01(n + 101, k); };
    return Stroke{.start = 0.02f + 0.05f * h(1),
                  .end = 0.9f + 0.08f * h(2),
                  .centre = 0.46f + 0.08f * h(3),
                  .sway = 0.03f + 0.04f * h(4),
                  .waves = 0.6f + 1.1f * h(5),
                  .phase = h(6),
                  .thickness = 0.19f + 0.06f * h(7),
                  .tail = 0.22f + 0.2f * h(8),
                  .slant = -0.05f + 0.1f * h(9),
                  .seed = mix_bits(n * 977U + 13U)};
}

// The stroke's coverage at (x, v), both 0..1 across its cell.
float stroke_alpha(const Stroke& s, float x, float v) {
    if (x < s.start - 0.02f || x > s.end + 0.02f)
        return 0.0f;
    const float along = (x - s.start) / (s.end - s.start);
    const float centre = s.centre + s.sway * std::sin(2.0f * kPi * (s.waves * along + s.phase)) +
                         s.slant * (along - 0.5f);
    // Pressure: a round press at the start, full in the middle, thinning into the dry tail.
    const float press = smooth(-0.02f, 0.07f, along);
    const float lift = 1.0f - smooth(1.0f - s.tail, 1.04f, along);
    const float wobble = 0.88f + 0.24f * noise1(along * 9.0f, s.seed + 3);
    const float half = s.thickness * std::sqrt(std::max(press, 0.0f)) *
                       (0.35f + 0.65f * std::pow(std::max(lift, 0.0f), 0.7f)) * wobble;
    if (!(half > 0.004f))
        return 0.0f;
    const float across = (v - centre) / half;  // -1..1 inside
    // Ragged edges: the edge moves with a fine noise along the stroke.
    const float rag = 0.12f * (noise1(along * 70.0f, s.seed + 11) - 0.5f) +
                      0.07f * (noise1(along * 210.0f, s.seed + 12) - 0.5f);
    const float edge = 1.0f - smooth(0.78f, 1.0f, std::abs(across) + rag);
    if (!(edge > 0.0f))
        return 0.0f;
    // Bristle streaks along the stroke, deeper toward the tail where the brush runs dry.
    const float bristle = streaks((across + 1.0f) * 19.0f, s.seed + 21);
    const float dry = smooth(0.45f, 1.0f, along);
    const float gaps = 1.0f - dry * smooth(0.42f, 0.62f,
                                           noise1((across + 1.0f) * 31.0f, s.seed + 31) *
                                               (0.6f + 0.4f * noise1(along * 14.0f, s.seed + 32)));
    const float body = (0.74f + 0.26f * bristle) * gaps;
    // The start, where the brush is pressed down, holds more ink.
    const float pool = 1.0f + 0.12f * (1.0f - smooth(0.0f, 0.18f, along));
    return std::clamp(edge * body * pool * (0.72f + 0.28f * press), 0.0f, 1.0f);
}

// [SECTION] Orbit picture

// The picture in the card's points: x = texels / 4.2 across, y = design rows / 2 down, so that
// rings look round on a card about 83 points high.
struct OrbitPoint {
    float x, y;
};

struct Ring {
    float radius;  // along x, in points
    float tilt;    // height over width
    float width;
    float strength;
    bool teal;
};

constexpr OrbitPoint kCore{62.0f, 47.0f};
constexpr Ring kRings[] = {
    {24.0f, 0.42f, 0.9f, 0.9f, true},   {39.0f, 0.42f, 0.8f, 0.7f, false},
    {57.0f, 0.42f, 1.0f, 0.8f, true},   {78.0f, 0.42f, 0.7f, 0.55f, false},
    {104.0f, 0.42f, 0.8f, 0.45f, true}, {136.0f, 0.42f, 0.6f, 0.32f, false},
    {175.0f, 0.42f, 0.6f, 0.22f, true},
};
struct Planet {
    std::size_t ring;
    float angle;
    float radius;
    bool teal;
};
constexpr Planet kPlanets[] = {
    {0, 2.4f, 2.6f, false}, {2, 0.5f, 3.6f, true}, {3, 3.9f, 2.4f, false},
    {4, 1.2f, 4.2f, false}, {5, 2.8f, 2.8f, true}, {6, 0.25f, 3.2f, false},
};

struct Rgbf {
    float r, g, b;
};
constexpr Rgbf kTeal{0.224f, 0.941f, 0.839f};
constexpr Rgbf kViolet{0.718f, 0.561f, 1.0f};
constexpr Rgbf kCream{1.0f, 0.93f, 0.77f};

void add(Rgbf& c, Rgbf k, float amount) {
    c.r += k.r * amount;
    c.g += k.g * amount;
    c.b += k.b * amount;
}

Rgbf orbit_colour(OrbitPoint p) {
    // A deep night sky, lighter toward the core.
    const float dx = p.x - kCore.x;
    const float dy = (p.y - kCore.y) / 0.42f;
    const float dist = std::sqrt(dx * dx + dy * dy);
    Rgbf c{0.027f + 0.02f * (1.0f - p.y / 85.0f), 0.03f, 0.16f + 0.05f * (p.y / 85.0f)};
    add(c, kViolet, 0.22f * std::exp(-dist / 70.0f));
    add(c, kTeal, 0.06f * std::exp(-dist / 160.0f));

    // Stars: one in a few cells of a 3-point grid, twinkling in size.
    const float gx = std::floor(p.x / 3.0f), gy = std::floor(p.y / 3.0f);
    const auto cell = static_cast<std::uint32_t>(static_cast<std::int64_t>(gx) * 131 +
                                                 static_cast<std::int64_t>(gy) * 7919);
    if (hash01(cell, 5) < 0.09f) {
        const float sx = gx * 3.0f + 3.0f * hash01(cell, 6);
        const float sy = gy * 3.0f + 3.0f * hash01(cell, 7);
        const float r = 0.25f + 0.55f * hash01(cell, 8) * hash01(cell, 9);
        const float d = std::hypot(p.x - sx, p.y - sy);
        add(c, kCream, 0.8f * std::exp(-(d * d) / (r * r)));
    }

    // The orbits: thin ellipses around the core, each glowing a little.
    for (const Ring& ring : kRings) {
        const float ex = dx / ring.radius;
        const float ey = (p.y - kCore.y) / (ring.radius * ring.tilt);
        const float e = std::sqrt(ex * ex + ey * ey);
        const float off = std::abs(e - 1.0f) * ring.radius;  // about the distance in points
        const float line = std::exp(-(off * off) / (ring.width * ring.width));
        const float glow = 0.18f * std::exp(-off / 4.0f);
        add(c, ring.teal ? kTeal : kViolet, ring.strength * (line + glow));
    }

    // Planets on their orbits, lit from the core.
    for (const Planet& planet : kPlanets) {
        const Ring& ring = kRings[planet.ring];
        const float px = kCore.x + ring.radius * std::cos(planet.angle);
        const float py = kCore.y + ring.radius * ring.tilt * std::sin(planet.angle);
        const float d = std::hypot(p.x - px, p.y - py);
        const Rgbf k = planet.teal ? kTeal : kViolet;
        const float disc = 1.0f - smooth(planet.radius - 0.7f, planet.radius + 0.3f, d);
        add(c, k, 0.35f * std::exp(-d / (2.0f * planet.radius)));
        if (disc > 0.0f) {
            const float lit = 0.55f + 0.45f * smooth(-1.0f, 1.0f, -(p.x - px) / planet.radius);
            c.r = c.r * (1.0f - disc) + (k.r * lit + 0.1f) * disc;
            c.g = c.g * (1.0f - disc) + (k.g * lit + 0.1f) * disc;
            c.b = c.b * (1.0f - disc) + (k.b * lit + 0.1f) * disc;
        }
    }

    // The core: a bright sun with a soft corona.
    const float core = std::hypot(dx, p.y - kCore.y);
    add(c, kCream, 1.4f * std::exp(-(core * core) / 30.0f));
    add(c, kTeal, 0.35f * std::exp(-core / 11.0f));
    return c;
}

}  // namespace artwork_detail

// [SECTION] Pictures

namespace {

constexpr std::size_t kArtworkThreads = 4;

// Runs `row` for every row from 0 to `rows` on a few threads, each a band of rows: the sheets
// are computed texel by texel.
template <typename Row>
void for_each_row(std::size_t rows, const Row& row) {
    const std::size_t bands =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kArtworkThreads);
    const std::size_t per_band = (rows + bands - 1) / bands;
    std::vector<std::jthread> threads;
    for (std::size_t b = 1; b < bands; ++b)
        threads.emplace_back([&, b] {
            for (std::size_t y = b * per_band; y < std::min(rows, (b + 1) * per_band); ++y)
                row(y);
        });
    for (std::size_t y = 0; y < std::min(rows, per_band); ++y)
        row(y);
}

}  // namespace

std::vector<renderer::PremulRgba8> ink_sheet_pixels(std::size_t side) {
    std::vector<renderer::PremulRgba8> px(side * side);
    if (side == 0)
        return px;
    const float cell = static_cast<float>(side) / static_cast<float>(kInkStrokes);
    std::array<artwork_detail::Stroke, kInkStrokes> strokes{};
    for (std::size_t n = 0; n < kInkStrokes; ++n)
        strokes[n] = artwork_detail::stroke_of(n);
    for_each_row(side, [&](std::size_t y) {
        const float fy = static_cast<float>(y) + 0.5f;
        const auto n = std::min(static_cast<std::size_t>(fy / cell), kInkStrokes - 1);
        const float v = (fy - static_cast<float>(n) * cell) / cell;
        for (std::size_t x = 0; x < side; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(side);
            const float a = artwork_detail::stroke_alpha(strokes[n], u, v);
            // Tan ink, which reads on the dark and the light palette; the painter tints it with
            // the row's opacity.
            px[y * side + x] = artwork_detail::premul(0.86f, 0.76f, 0.6f, a);
        }
    });
    return px;
}

std::vector<renderer::PremulRgba8> orbit_pixels(std::size_t side) {
    std::vector<renderer::PremulRgba8> px(side * side);
    if (side == 0)
        return px;
    const float scale = static_cast<float>(kArtworkSide) / static_cast<float>(side);
    for_each_row(side, [&](std::size_t y) {
        const float design_row =
            (static_cast<float>(y) + 0.5f) * kOrbitDesignHeight / static_cast<float>(side);
        for (std::size_t x = 0; x < side; ++x) {
            const float texel = (static_cast<float>(x) + 0.5f) * scale;
            const artwork_detail::Rgbf c =
                artwork_detail::orbit_colour({texel / 4.2f, design_row / 2.0f});
            px[y * side + x] = artwork_detail::premul(std::min(c.r, 1.0f), std::min(c.g, 1.0f),
                                                      std::min(c.b, 1.0f), 1.0f);
        }
    });
    return px;
}

const kit::Print& ink_sheet() {
    static std::once_flag once;
    static std::unique_ptr<const kit::Print> print;
    std::call_once(once, [] {
        print = std::make_unique<const kit::Print>(
            "dizirev/ink", tk::Id::of("dizirev/ink").value(),
            artwork_detail::square_image(ink_sheet_pixels(kArtworkSide), kArtworkSide));
    });
    return *print;
}

const kit::Print& orbit_sheet() {
    static std::once_flag once;
    static std::unique_ptr<const kit::Print> print;
    std::call_once(once, [] {
        print = std::make_unique<const kit::Print>(
            "dizirev/orbit", tk::Id::of("dizirev/orbit").value(),
            artwork_detail::square_image(orbit_pixels(kArtworkSide), kArtworkSide));
    });
    return *print;
}

namespace {

// Where the sheets stand: nobody prepares them (a first use computes them on the spot),
// `prepare_artwork`'s thread is at them, or it has finished.
enum class ArtworkStage { OnFirstUse, Preparing, Prepared };
std::atomic<ArtworkStage> artwork_stage{ArtworkStage::OnFirstUse};

// How soon a frame drawn without the sheets looks for them again.
constexpr double kArtworkLookAgainS = 0.05;

// The sheet to draw in this frame: none while the thread still prepares it (the frame goes
// without the picture and asks for another shortly), otherwise the sheet, computed now if
// nothing prepared it.
const kit::Print* sheet_for_frame(tk::Ui& ui, const kit::Print& (*sheet)()) {
    if (artwork_stage.load(std::memory_order_acquire) == ArtworkStage::Preparing) {
        ui.ctx().request_repaint_after(kArtworkLookAgainS);
        return nullptr;
    }
    return &sheet();
}

}  // namespace

void prepare_artwork() {
    static std::once_flag once;
    // Joined at exit, so that the sheets are never computed while their statics are destroyed.
    static std::jthread worker;
    std::call_once(once, [] {
        artwork_stage.store(ArtworkStage::Preparing, std::memory_order_release);
        worker = std::jthread([] {
            (void)orbit_sheet();
            (void)ink_sheet();
            artwork_stage.store(ArtworkStage::Prepared, std::memory_order_release);
        });
    });
}

// [SECTION] Ink stroke

float ink_texels_per_point(float width, float height) {
    const float across = static_cast<float>(kArtworkSide) / width;
    const float down = kInkCellHeight / height;
    return std::isnan(across) ? down : std::min(across, down);
}

std::optional<tk::Rect> ink_stroke_uv(std::size_t index) {
    if (index >= kInkStrokes)
        return std::nullopt;
    constexpr float kInset = 5.0f;
    const auto side = static_cast<float>(kArtworkSide);
    const float top = static_cast<float>(index) * kInkCellHeight;
    return tk::Rect{{kInset / side, (top + kInset) / side},
                    {(side - kInset) / side, (top + kInkCellHeight - kInset) / side}};
}

tk::Color32 ink_tint(float opacity) {
    const float v = std::isfinite(opacity) ? 255.0f * opacity : 0.0f;
    const auto c = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    return tk::Color32{c, c, c, c};
}

void paint_ink_stroke(tk::Ui& ui, tk::Rect rect, std::size_t index, float opacity) {
    if (!rect.is_positive() || !ui.painter().clip_rect().intersect(rect).is_positive())
        return;
    const std::optional<tk::Rect> uv = ink_stroke_uv(index);
    if (!uv)
        return;
    const kit::Print* sheet = sheet_for_frame(ui, ink_sheet);
    if (sheet == nullptr)
        return;
    const renderer::TextureId texture =
        sheet->texture(ui.ctx(), ink_texels_per_point(rect.width(), rect.height()));
    ui.painter().image(texture, rect, *uv, ink_tint(opacity));
}

// [SECTION] Orbit artwork

float orbit_region_width(float width, float height) {
    return std::clamp(330.0f * width / height, 965.0f, 1246.0f);
}

std::array<float, 4> orbit_region(float width, float height) {
    const float d = orbit_region_width(width, height);
    const auto side = static_cast<float>(kArtworkSide);
    return {4.0f / side, 2.0f / kOrbitDesignHeight, (4.0f + d) / side, 167.0f / kOrbitDesignHeight};
}

float orbit_texels_per_point(float width, float height) {
    const float down = 330.0f / height;
    const float across = orbit_region_width(width, height) / width;
    return std::isnan(across) ? down : std::min(down, across);
}

std::optional<ArtworkPicture> orbit_artwork(tk::Ui& ui, tk::Rect rect) {
    const float w = rect.width();
    const float h = rect.height();
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    const tk::Rect clip = ui.painter().clip_rect();
    const bool overlaps = rect.min.x <= clip.max.x && rect.max.x >= clip.min.x &&
                          rect.min.y <= clip.max.y && rect.max.y >= clip.min.y;
    if (!overlaps)
        return std::nullopt;
    const kit::Print* sheet = sheet_for_frame(ui, orbit_sheet);
    if (sheet == nullptr)
        return std::nullopt;
    return ArtworkPicture{sheet->texture(ui.ctx(), orbit_texels_per_point(w, h)),
                          orbit_region(w, h)};
}

}  // namespace dizirev::app
