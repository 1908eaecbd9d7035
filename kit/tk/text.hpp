// Text: the font registry and galleys (laid-out text).
//
// `FontRegistry` owns the faces, loaded from Debian's font packages at run time (Inter for the
// interface, DejaVu Sans Mono for monospace, Noto Sans CJK merged in for Chinese, Japanese and
// Korean, and Symbola last for the emoji and symbols none of them has), and bakes only the sizes in
// use at the current pixels per point into the context's atlas. A size or a CJK character that is
// not baked yet is noted while laying out or painting and baked when the atlas is rebuilt between
// frames (the context then asks for another frame); a pass that drew a character the atlas lacked
// is run again on the rebuilt atlas, so that no presented frame shows the missing-glyph mark for
// it. CJK glyphs are baked only for the characters the texts use, up to `kCjkGlyphBudget` of them,
// and the CJK file is read only then. Sizes of at most 16 pixels are rasterised hinted by FreeType
// into the atlas (kit/tk/hinted_glyphs.hpp), larger ones by ImGui; both lay text out with the same
// unhinted advances.
//
// ImGui holds a character in 16 bits and draws every character beyond U+FFFF as U+FFFD. Such a
// character (an emoji in a preset's name) is measured and drawn through its stand-in from the
// Private Use Area (kit/tk/wide_chars.hpp), the same one the text editor holds it by, and the
// emoji face's glyph of the real character is baked into every font at the stand-in's code point,
// on demand like CJK glyphs; the emoji face's glyphs of the characters outside the baked ranges
// (a heart, a sun) are baked at their own code points. The face's outlines are drawn in the text
// colour. Galleys and painted texts keep the real characters.
//
// `Galley` is text laid out for one font: its rows (wrapped at a width, or one row elided with
// "…"), each with its rectangle, and the whole size. Layout is measured with the baked font; with
// no display and no fonts installed it falls back to ImGui's built-in face.
//
// A registry belongs to one context; layout runs on that context's frame thread, inside a frame
// or between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tk/geometry.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/wide_chars.hpp"

struct ImFont;
struct ImFontAtlas;

namespace dizirev::tk {

class HintedFaces;

struct GalleyRow {
    std::string text;
    Rect rect;  // relative to the galley's top-left
};

struct Galley {
    FontId font;
    std::vector<GalleyRow> rows;
    Vec2 size;
    bool elided = false;

    [[nodiscard]] std::string text() const;
};

// Where the faces were found (empty paths: not installed, the fallback face is used).
struct FontFiles {
    std::string proportional[3];  // regular, medium, semibold
    std::string monospace;
    std::string fallback;  // merged under the proportional faces for the symbols they lack
    std::string cjk;
    int cjk_index = 0;  // face within the collection
    std::string emoji;  // last: emoji and symbols that no face above has

    // Looks in the Debian font directories the build was told of.
    static FontFiles find_installed();
};

// The names of the toolkit's two own families.
inline constexpr std::string_view kProportionalFamily = "proportional";
inline constexpr std::string_view kMonospaceFamily = "monospace";

// A face registered under a name, and where a family lists it.
struct RegisteredFace {
    std::string name;
    int weight = 400;  // "wght" coordinate: 400 regular, 500 medium, 600 semibold
    bool cjk = false;  // the CJK fallback face
};
enum class FacePosition { First, Last };

class FontRegistry {
  public:
    static constexpr std::size_t kCjkGlyphBudget = 3000;
    static constexpr std::size_t kEmojiGlyphBudget = 1000;

    explicit FontRegistry(FontFiles files = FontFiles::find_installed());
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    [[nodiscard]] const FontFiles& files() const { return files_; }

    // [SECTION] Named faces and families. A family lists faces by priority; the first face
    // decides the baked weight, later ones are fallbacks. "proportional" and "monospace" exist
    // from the start with the toolkit's own faces.
    void register_face(const RegisteredFace& face, std::string_view family, FacePosition at);
    [[nodiscard]] std::vector<std::string> family_faces(std::string_view family) const;
    [[nodiscard]] std::optional<RegisteredFace> face(std::string_view name) const;
    // The toolkit's own proportional faces, in their order.
    [[nodiscard]] std::vector<RegisteredFace> default_proportional_faces() const;
    // The font of `family` at `size_pt` (the proportional family when unknown).
    [[nodiscard]] FontId font_of(std::string_view family, float size_pt) const;
    // [SECTION] Families of their own font files (character faces for labels): baked from the
    // first face, each later face merged in for the characters the ones before it lack, and the
    // CJK face merged last for the CJK characters in use. No small-size hinting. Registering a
    // family again replaces its faces (its fonts are baked anew).
    struct FaceFile {
        std::string path;
        int index = 0;  // face within a collection
    };
    // A character the family's first face draws with another glyph of its own: a digital face
    // whose hyphen is a square dot draws the minus with its en dash. Applied only when that face
    // is installed and has the glyph; the advance goes with the glyph.
    struct GlyphSwap {
        char32_t shown = 0;
        char32_t glyph = 0;
    };
    void register_file_family(std::string_view family, std::vector<FaceFile> faces,
                              std::vector<GlyphSwap> swaps = {});
    // Whether `family` is one of the toolkit's families or a family of font files.
    [[nodiscard]] bool has_family(std::string_view family) const;
    // The CJK face merged into every baked font: bytes that outlive the registry and the face's
    // index in a collection. Empty bytes leave CJK out.
    void set_cjk_face(std::span<const std::byte> bytes, int index);
    // The same face, asked of `load` only when the atlas is first baked with a CJK character in
    // use (a collection of tens of MiB is not read for texts without one). Until then the face
    // counts as present; a load that yields empty bytes leaves CJK out from then on.
    struct CjkFace {
        std::span<const std::byte> bytes;
        int index = 0;
    };
    void set_cjk_loader(std::function<CjkFace()> load);
    [[nodiscard]] bool has_cjk_face() const;
    // Whether the CJK face is still to be asked of its loader.
    [[nodiscard]] bool cjk_face_pending() const { return static_cast<bool>(cjk_loader_); }
    // Whether a character was noted since the last bake that the atlas lacks: what was drawn with
    // it shows the missing-glyph mark until the next bake.
    [[nodiscard]] bool has_unbaked_glyphs() const { return unbaked_glyphs_; }

    // Lays out `text`; wrap_width 0 means one row per line break.
    Galley layout(std::string_view text, FontId font, float wrap_width = 0.0f);
    // One row, cut at a character boundary and ended with "…" when wider than `max_width`.
    Galley layout_elided(std::string_view text, FontId font, float max_width);
    float text_width(std::string_view text, FontId font);
    float row_height(FontId font);

    // [Internal] for the context and the paint sink.
    [[nodiscard]] bool needs_rebuild() const { return dirty_; }
    // Builds the atlas for `pixels_per_point`; true when it was rebuilt (the font texture must
    // then be uploaded again).
    bool rebuild(ImFontAtlas& atlas, float pixels_per_point);
    ImFont* font_for(FontId font);
    void note_text(std::string_view text, ImFont* font);
    [[nodiscard]] std::size_t cjk_glyph_count() const { return cjk_chars_.size(); }
    [[nodiscard]] std::size_t emoji_glyph_count() const { return emoji_chars_.size(); }
    // The stand-ins of the characters beyond U+FFFF, shared with the context's text editors.
    WideChars& wide_chars() { return wide_; }
    // `text` as ImGui measures and draws it: each character that needs a stand-in replaced by it
    // (written into `buffer`); `text` itself when it has none.
    std::string_view shown_text(std::string_view text, std::string& buffer);
    // Every font of the current atlas.
    [[nodiscard]] std::vector<ImFont*> baked_fonts() const;

  private:
    struct SizeKey {
        FontFamily family;
        FontWeight weight;
        int size_px;
        std::uint16_t file_family = 0;
        friend auto operator<=>(const SizeKey&, const SizeKey&) = default;
    };
    SizeKey key_for(FontId font) const;
    // The file of a size of the toolkit's own families, and whether the fallback face is merged
    // under it.
    [[nodiscard]] const std::string& face_path(const SizeKey& key) const;
    [[nodiscard]] bool has_fallback(const SizeKey& key, const std::string& path) const;
    // Notes `c` for the emoji face when no baked range holds it and the face has it.
    void note_emoji(std::uint32_t c, ImFont* font);
    // The atlas's code point of a character drawn from the emoji face.
    std::uint32_t emoji_code_point(std::uint32_t c);
    // The width of text as ImGui measures it (`shown_text`) in `f` at `font`'s size.
    [[nodiscard]] float shown_width(std::string_view shown, ImFont* f, FontId font) const;

    FontFiles files_;
    std::map<std::string, RegisteredFace, std::less<>> faces_;
    std::map<std::string, std::vector<std::string>, std::less<>> families_;
    struct FileFamily {
        std::string name;
        std::vector<FaceFile> faces;
        std::vector<GlyphSwap> swaps;
    };
    std::vector<FileFamily> file_families_;  // numbered from 1 in `FontId::file_family`
    std::optional<std::span<const std::byte>> cjk_bytes_;  // set: replaces the file search
    std::function<CjkFace()> cjk_loader_;                  // set: not loaded yet
    bool unbaked_glyphs_ = false;
    float pixels_per_point_ = 1.0f;
    bool dirty_ = true;
    std::set<SizeKey> wanted_;
    std::map<SizeKey, ImFont*> baked_;
    std::set<std::uint32_t> cjk_chars_;
    WideChars wide_;
    std::set<std::uint32_t> emoji_chars_;      // real characters, baked from the emoji face
    std::unique_ptr<HintedFaces> emoji_cmap_;  // the emoji face, opened when first asked
    int emoji_face_ = -1;
    std::vector<std::uint16_t> cjk_ranges_;  // kept alive for the atlas
    ImFont* fallback_ = nullptr;
};

}  // namespace dizirev::tk
