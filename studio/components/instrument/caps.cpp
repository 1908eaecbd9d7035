/*
 * Renders knob caps in two stages. make_cap_image shades the cap body pixel by pixel from a row of
 * the look table, and paint_cap fetches that body from the instrument texture cache, building and
 * storing it on a miss. Each call then layers shadows, a dark base disc, the body image and a
 * pointer, in that order. The style number modulo 16 picks the table row, the cache key and the
 * pointer shape, so these three must stay in step.
 */
#include "studio/components/instrument/caps.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/texture.hpp"

namespace dizirev::studio {

namespace {

// Radii are fractions of the cap radius. shade_bias is read only for faces that are not machined,
// dark_face only for machined ones.
struct CapLook {
    float face_radius;
    int flutes;
    std::uint32_t body;
    float shade_bias;
    bool machined;
    bool dark_face;
    std::uint32_t skirt;  // 0: the body colour
};

// The row index is the style number. Moving a row also means moving its case in paint_cap and the
// checks for style 9 in make_cap_image.
constexpr std::array<CapLook, 16> kCapLooks{{
    {0.74f, 29, 0x232426, -0.065f, false, true, 0x202123},
    {0.89f, 29, 0x232426, -0.065f, false, true, 0x202123},
    {0.62f, 11, 0xf4e0ae, -0.12f, false, false, 0x202123},
    {0.82f, 52, 0xecbd74, -0.12f, true, false, 0x202123},
    {0.82f, 52, 0xc7cbd0, -0.12f, true, false, 0},
    {0.74f, 29, 0xffedd1, -0.12f, false, false, 0},
    {0.74f, 52, 0x384150, -0.065f, true, true, 0x202123},
    {0.62f, 52, 0xb2b6b5, -0.12f, true, false, 0x202123},
    {0.89f, 52, 0xdc5133, -0.12f, false, false, 0},
    {0.89f, 0, 0xbfc4c5, -0.12f, true, false, 0xadb3b6},
    {0.89f, 11, 0x232426, -0.065f, false, true, 0x202123},
    {0.77f, 15, 0x257e74, -0.065f, false, true, 0},
    {0.77f, 15, 0x852c46, -0.065f, false, true, 0},
    {0.89f, 52, 0xed9b27, -0.12f, false, false, 0},
    {0.68f, 21, 0xeee2dc, -0.12f, false, false, 0},
    {0.68f, 52, 0xcd8d65, -0.12f, true, false, 0x202123},
}};

// Blends towards white for positive l and towards black for negative l, by |l| up to 1. A channel
// of 128 becomes 192 at l = 0.5 and 64 at l = -0.5. Alpha is 255, so the straight colour is
// already the premultiplied one.
renderer::PremulRgba8 cap_shade(std::uint32_t base, float l) {
    const float t = std::min(std::abs(l), 1.0f);
    const float target = l >= 0.0f ? 255.0f : 0.0f;
    const auto ch = [&](std::uint32_t c) {
        const float v = static_cast<float>(c & 0xff) * (1.0f - t) + target * t + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {ch(base >> 16), ch(base >> 8), ch(base), 255};
}

}  // namespace

std::vector<renderer::PremulRgba8> make_cap_image(std::uint8_t style) {
    const int s = style % 16;
    const CapLook& look = kCapLooks[static_cast<std::size_t>(s)];
    const std::uint32_t skirt = look.skirt == 0 ? look.body : look.skirt;
    const float m = look.face_radius;
    const auto n = static_cast<float>(look.flutes);
    std::vector<renderer::PremulRgba8> px(kCapTextureSize * kCapTextureSize);
    for (int i = 0; i < kCapTextureSize; ++i) {
        for (int j = 0; j < kCapTextureSize; ++j) {
            // 68 is half of kCapTextureSize and must change with it. Sampling at pixel centres
            // makes u and v run symmetrically from about -0.993 to 0.993.
            const float u = (static_cast<float>(j) + 0.5f) / 68.0f - 1.0f;
            const float v = (static_cast<float>(i) + 0.5f) / 68.0f - 1.0f;
            const float r = std::hypot(u, v);
            const float th = std::atan2(v, u);
            const float w = std::cos(n * th);
            // The edge ripples once per flute: between 0.922 and 0.998 for 11 flutes, otherwise
            // between 0.973 and 0.997. With 0 flutes w is 1 everywhere, which gives a plain
            // circle.
            const float outline = look.flutes == 11 ? 0.96f + 0.038f * w : 0.985f + 0.012f * w;
            if (r >= outline)
                continue;  // transparent
            // v grows downwards, so the top and left come out positive, that is, lighter.
            const float light = -0.42f * u - 0.9f * v;
            // Even powers make both lobes positive and repeat them on the opposite side, like the
            // two-sided shine of turned metal.
            const float sheen = std::pow(std::cos(th + 0.7f), 12.0f);
            const float glint = std::pow(std::cos(th - 0.9f), 6.0f);
            float l = 0.0f;
            std::uint32_t base = look.body;
            // The bands are tested from the outside in: rim, the groove of style 9, fluted skirt,
            // face edge, face. The groove has to come before r > m, because the face radius of
            // style 9 is also 0.89 and the skirt branch would take its pixels.
            if (r > outline - 0.035f) {
                l = 0.48f * light - 0.2f;
                base = skirt;
            } else if (s == 9 && r >= 0.89f && r < 0.93f) {
                l = -0.7f;
                base = skirt;
            } else if (r > m) {
                l = 0.19f * w + 0.44f * light + 0.11f * sheen - 0.2f;
                base = skirt;
            } else if (r > m - 0.045f) {
                l = 0.65f * light + 0.07f;
            } else if (look.machined) {
                float e = 0.0f;
                if (s == 9)
                    e = -0.26f * std::sin(4.0f * th + 0.35f) + 0.46f * sheen + 0.11f;
                else if (look.dark_face)
                    e = 0.09f * glint + 0.18f * sheen - 0.19f;
                else
                    e = 0.19f * glint + 0.49f * sheen - 0.19f;
                // The cosine of 95 r draws concentric rings, one per 0.066 of the radius or about
                // 4.5 texels.
                l = 0.037f * std::cos(95.0f * r) + 0.13f * light + e;
            } else {
                l = 0.15f * light + 0.11f * (1.0f - r) + look.shade_bias;
            }
            px[static_cast<std::size_t>(i * kCapTextureSize + j)] = cap_shade(base, l);
        }
    }
    return px;
}

void paint_cap(tk::Context& ctx, const tk::Painter& painter, std::uint8_t style, tk::Color32 accent,
               tk::Vec2 centre, float radius, tk::Vec2 pointer) {
    // Reduced before the key is made, so styles 3 and 19 share one cached texture.
    const std::uint8_t s = style % 16;
    const tk::Id key = cap_texture_key(s);
    std::shared_ptr<MipTexture> tex = cached_instrument_texture(ctx, key);
    if (!tex) {
        tex = std::make_shared<MipTexture>("rack material", kCapTextureSize, kCapTextureSize,
                                           make_cap_image(s));
        store_instrument_texture(ctx, key, tex);
    }
    const float r = radius;
    const float cx = centre.x;
    const float cy = centre.y;
    struct ShadowDisc {
        float dy, k;
        std::uint8_t a;
    };
    // Painted from the widest and faintest disc to the smallest and darkest, so the shadow builds
    // up softly towards the cap.
    for (const ShadowDisc d : {ShadowDisc{0.24f, 1.18f, 25}, ShadowDisc{0.2f, 1.11f, 36},
                               ShadowDisc{0.15f, 1.045f, 70}, ShadowDisc{0.1f, 1.0f, 165}})
        painter.circle_filled({cx + 0.055f * r, cy + d.dy * r}, d.k * r, black_a(d.a));
    painter.circle_filled({cx, cy + 0.09f * r}, 0.99f * r, hex(0x121111));
    // A zero radius would divide by zero below. With r = 34 and 2 pixels per point the 136 texels
    // cover 136 pixels, which gives 1 texel per pixel.
    if (r > 0.0f) {
        const float ppp = ctx.viewport().pixels_per_point();
        const float texels_per_pixel =
            static_cast<float>(kCapTextureSize) / (2.0f * r) / (ppp > 0.0f ? ppp : 1.0f);
        painter.image(tex->texture(ctx.textures(), texels_per_pixel),
                      {{cx - r, cy - r}, {cx + r, cy + r}}, {{0, 0}, {1, 1}},
                      Color32{255, 255, 255, 255});
    }
    // The body is already painted here; only the pointer is left out.
    if (pointer.x == 0.0f && pointer.y == 0.0f)
        return;
    const Vec2 c{cx, cy};
    const Vec2 d{pointer.x * r, pointer.y * r};
    const Vec2 nrm{-d.y, d.x};
    // Pointer coordinates in cap radii: a runs along the pointer and b across it, so at(1, 0) lies
    // on the rim for a unit vector. A shorter vector shrinks positions along and across alike, but
    // not stroke widths or disc radii.
    const auto at = [&](float a, float b) { return c + d * a + nrm * b; };
    const auto line = [&](float a, float b, float width, Color32 col) {
        painter.line_segment(at(a, 0), at(b, 0), {width, col});
    };
    // Follows the radius between about 13 and 28 points, for example 2.6 at r = 20, and stays
    // constant outside that range.
    const float wide = std::clamp(0.13f * r, 1.7f, 3.6f);
    switch (s) {
        case 0:
        case 1:
        case 8:
            line(0.28f, 0.87f, wide, hex(0xfff5db));
            break;
        case 3:
        case 4:
        case 5:
            line(0.28f, 0.87f, wide, hex(0x181616));
            break;
        case 7:
            line(0.12f, 0.58f, wide, hex(0x181616));
            line(0.65f, 1.0f, 1.8f, hex(0xfff8de));
            break;
        case 2: {
            const Vec2 tri[3] = {at(0.48f, -0.16f), at(1.12f, 0), at(0.48f, 0.16f)};
            painter.convex_filled(tri, hex(0xfbedcf));
            painter.polyline(tri, true, {0.85f, hex(0x211c14)});
            line(0.1f, 0.85f, 1.8f, hex(0x382e22));
            break;
        }
        case 6:
            painter.circle_filled(at(0.61f, 0), 0.119f * r, hex(0x14171a));
            painter.circle_filled(at(0.61f, 0), 0.08f * r, accent);
            break;
        // This style shows no pointer, whatever direction is passed.
        case 9:
            break;
        case 10: {
            const Vec2 bar[6] = {at(1.08f, 0.095f),  at(1.08f, -0.095f), at(-0.5f, -0.32f),
                                 at(-1.07f, -0.26f), at(-1.07f, 0.26f),  at(-0.5f, 0.32f)};
            painter.polygon_filled(bar, hex(0x171719));
            painter.polyline(bar, true, {1.0f, hex(0x070606)});
            painter.line_segment(at(0.98f, 0.07f), at(-0.58f, 0.27f), {1.4f, hex(0x545358)});
            line(0.13f, 1.02f, 2.5f, hex(0xffedd2));
            break;
        }
        case 11:
        case 12:
        case 14: {
            const Color32 col = s == 14 ? hex(0x28262a) : hex(0xfff3e0);
            line(0.44f, 0.97f, std::max(0.15f * r, 1.6f), col);
            painter.circle_filled(at(0.25f, 0), 0.087f * r, col);
            break;
        }
        default:  // 13, 15
            line(-0.14f, 0.66f, 1.8f, hex(0x2b130d));
            painter.circle_filled(at(0.8f, 0), 0.11f * r, hex(0x2b130d));
            break;
    }
}

}  // namespace dizirev::studio
