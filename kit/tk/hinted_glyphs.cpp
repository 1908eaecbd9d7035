#include "kit/tk/hinted_glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>

namespace dizirev::tk {

namespace {

// Larger than any glyph of a sane face at the size: a face that claims more is refused.
constexpr float kMaxGlyphEms = 8.0f;

}  // namespace

// Named, not in the anonymous namespace: the owner below has external linkage, and a unity build
// would otherwise see a member whose type has none.
struct HintedFace {
    FT_Face face = nullptr;
    float ascent_units = 0.0f;
    float line_units = 0.0f;  // ascent − descent
    float size_px = -1.0f;    // the size FreeType was last set to
};

struct HintedFaces::Impl {
    using Face = HintedFace;
    FT_Library library = nullptr;
    std::vector<Face> faces;

    ~Impl() {
        for (Face& f : faces)
            FT_Done_Face(f.face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

HintedFaces::HintedFaces() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->library = nullptr;
        return;
    }
    // Stem darkening thickens thin stems by a fraction of a pixel, less as they widen, and not at
    // all from 2⅓ pixels on. Blending in the frame's colour space leaves a stem thinner than a
    // pixel lighter than the text colour; darkened enough to fill a pixel row, a hinted stroke
    // reaches it. FreeType's own amounts (0.4 px at half a pixel, 0.275 px at one pixel) make
    // 11-point text look semibold; these make it just reach.
    FT_Bool no_darkening = 0;
    FT_Int darkening[8] = {500, 300, 1000, 200, 1667, 100, 2333, 0};  // (stem, amount) in 1/1000 px
    for (const char* module : {"cff", "autofitter"}) {
        FT_Property_Set(impl_->library, module, "no-stem-darkening", &no_darkening);
        FT_Property_Set(impl_->library, module, "darkening-parameters", darkening);
    }
}

HintedFaces::~HintedFaces() = default;

std::optional<int> HintedFaces::open(std::span<const std::byte> bytes, int index) {
    if (impl_->library == nullptr || bytes.empty() || index < 0)
        return std::nullopt;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(impl_->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), index, &face) != 0)
        return std::nullopt;
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (hhea == nullptr || !FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
        hhea->Ascender - hhea->Descender <= 0) {
        FT_Done_Face(face);
        return std::nullopt;
    }
    impl_->faces.push_back({face, static_cast<float>(hhea->Ascender),
                            static_cast<float>(hhea->Ascender - hhea->Descender)});
    return static_cast<int>(impl_->faces.size() - 1);
}

bool HintedFaces::has_glyph(int face, std::uint32_t codepoint) const {
    return FT_Get_Char_Index(impl_->faces.at(static_cast<std::size_t>(face)).face, codepoint) != 0;
}

float HintedFaces::ascent_px(int face, float size_px) const {
    const HintedFace& f = impl_->faces.at(static_cast<std::size_t>(face));
    const float ascent = f.ascent_units * size_px / f.line_units;
    return std::floor(ascent + (ascent > 0.0f ? 1.0f : -1.0f));
}

std::optional<HintedGlyph> HintedFaces::render(int face, std::uint32_t codepoint, float size_px) {
    HintedFace& f = impl_->faces.at(static_cast<std::size_t>(face));
    const FT_UInt index = FT_Get_Char_Index(f.face, codepoint);
    if (index == 0 || !(size_px > 0.0f))
        return std::nullopt;
    const float scale = size_px / f.line_units;
    if (f.size_px != size_px) {
        const float em_px = scale * static_cast<float>(f.face->units_per_EM);
        if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(em_px * 64.0f)), 72,
                             72) != 0)
            return std::nullopt;
        f.size_px = size_px;
    }
    FT_Fixed advance_units = 0;
    if (FT_Get_Advance(f.face, index, FT_LOAD_NO_SCALE, &advance_units) != 0)
        return std::nullopt;
    if (FT_Load_Glyph(f.face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_LIGHT) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = f.face->glyph->bitmap;
    if (bitmap.width > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return std::nullopt;
    const float limit = kMaxGlyphEms * size_px;
    if (static_cast<float>(bitmap.width) > limit || static_cast<float>(bitmap.rows) > limit)
        return std::nullopt;
    HintedGlyph g;
    g.advance = static_cast<float>(advance_units) * scale;
    if (bitmap.width == 0 || bitmap.rows == 0)
        return g;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = f.face->glyph->bitmap_left;
    g.top = f.face->glyph->bitmap_top;
    g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    const std::ptrdiff_t pitch = std::abs(bitmap.pitch);
    for (int y = 0; y < g.height; ++y) {
        // A negative pitch stores the bottom row first.
        const int stored = bitmap.pitch >= 0 ? y : g.height - 1 - y;
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(stored) * pitch;
        std::memcpy(g.coverage.data() + static_cast<std::size_t>(y) * g.width, row,
                    static_cast<std::size_t>(g.width));
    }
    return g;
}

}  // namespace dizirev::tk
