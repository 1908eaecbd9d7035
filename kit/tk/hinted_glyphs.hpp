// Glyphs for small text, rasterised by FreeType with light hinting. ImGui's own rasteriser leaves
// outlines unhinted: at 10 to 16 pixels a horizontal stroke then falls across two pixel rows and
// comes out as two grey lines, so small text never reaches its own colour. Light hinting snaps the
// outlines vertically only, which keeps the glyphs' shapes and widths.
//
// A glyph's advance is the unhinted one, computed from the face's own metrics exactly as the
// atlas's other glyphs are, so that text lays out alike at every size. Sizes are given as ImGui
// gives them: the pixels spanned from the face's ascent to its descent (the "hhea" table's).
//
// FreeType reads damaged or hostile font data safely; a face it refuses is simply not opened. One
// `HintedFaces` belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dizirev::tk {

struct HintedGlyph {
    int width = 0;
    int height = 0;
    int left = 0;                        // pixels from the pen position to the bitmap's left column
    int top = 0;                         // pixels from the baseline up to the bitmap's top row
    float advance = 0.0f;                // pixels, unhinted
    std::vector<std::uint8_t> coverage;  // width × height, top row first; empty for a blank glyph
};

class HintedFaces {
  public:
    HintedFaces();
    ~HintedFaces();
    HintedFaces(const HintedFaces&) = delete;
    HintedFaces& operator=(const HintedFaces&) = delete;

    // Opens face `index` of `bytes`, which must outlive this object. Its number, or none when
    // FreeType is unavailable or refuses the data.
    std::optional<int> open(std::span<const std::byte> bytes, int index);
    [[nodiscard]] bool has_glyph(int face, std::uint32_t codepoint) const;
    // The face's ascent in pixels at `size_px`, rounded away from zero as the atlas rounds it.
    [[nodiscard]] float ascent_px(int face, float size_px) const;
    // The glyph of `codepoint` at `size_px`; none when the face lacks it or cannot render it.
    std::optional<HintedGlyph> render(int face, std::uint32_t codepoint, float size_px);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dizirev::tk
