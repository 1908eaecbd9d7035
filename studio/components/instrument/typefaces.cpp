// Index:
// [SECTION] Faces and registration
// [SECTION] Choosing a face
// [SECTION] Fitted text and label strips
#include "studio/components/instrument/typefaces.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "kit/fonts/font_collection.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

// [SECTION] Faces and registration

namespace {

// Searched in this order, so the first directory holding a name wins.
constexpr std::string_view kLabelFontDirs[] = {
    "/usr/share/fonts/truetype/roboto/unhinted", "/usr/share/fonts/truetype/noto",
    "/usr/share/fonts/opentype/lobster",         "/usr/share/fonts/truetype/dseg",
    "/usr/share/fonts/truetype/arphic",          "/usr/share/fonts/opentype/noto",
    "/usr/share/fonts/truetype/dejavu",          "/usr/share/fonts/opentype/ferrite-core",
};

// The error_code overload keeps a missing or unreadable directory from throwing; it just counts as
// not found. An empty result means that no directory has the file.
std::string find_label_file(std::string_view name) {
    for (const std::string_view dir : kLabelFontDirs) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    }
    return {};
}

}  // namespace

// Built on the first call and shared afterwards. The files of an entry stand in order of
// preference, and a family name is given for the collections, which hold several faces.
const std::vector<LabelFaceSource>& label_face_sources() {
    // The closest packaged faces to each label typeface (see scripts/bootstrap for the packages).
    static const std::vector<LabelFaceSource> sources{
        {"barlow", {"RobotoCondensed-BoldItalic.ttf", "NotoSansDisplay-BoldItalic.ttf"}, {}},
        {"serif", {"NotoSerifDisplay-Regular.ttf", "DejaVuSerif.ttf"}, {}},
        {"script", {"lobster.otf"}, {}},
        // A squared face with real letters: a segment face turns the unit of "0.0 dB" into "]3".
        {"digital", {"FerriteCoreDX-Black.otf", "DSEG14Classic-Bold.ttf"}, {}},
        {"brush", {"ukai.ttc"}, "AR PL UKai CN"},
        {"stamp", {"NotoSansCJK-Bold.ttc"}, "Noto Sans CJK SC"},
        {"engraved", {"NotoSerifCJK-Bold.ttc"}, "Noto Serif CJK SC"},
        {"block", {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"}, "Noto Sans CJK SC"},
    };
    return sources;
}

// The first installed file wins. An unknown key or an entry with no installed file returns an
// empty path, which callers must test.
LabelFaceFile find_label_face(std::string_view key) {
    for (const LabelFaceSource& s : label_face_sources()) {
        if (s.key != key)
            continue;
        for (const std::string_view name : s.files) {
            std::string path = find_label_file(name);
            if (path.empty())
                continue;
            // The index has to be found before the path is moved into the result. A collection
            // without the named family uses its first face.
            const int index =
                s.collection_family.empty()
                    ? 0
                    : kit::find_face_index_in_file(path, s.collection_family).value_or(0);
            return {std::move(path), index};
        }
    }
    return {};
}

// Call this before labels are resolved: a key becomes a family only if its own face is installed,
// and resolve_label_font falls back to the interface font for the rest.
void register_typefaces(tk::Context& ctx) {
    // Faces that lack a script borrow it: Latin and Cyrillic from a Noto face of the same mood,
    // then DejaVu; CJK comes from the kit's CJK face, which the toolkit merges into every family.
    const auto fallback = [](std::string_view key) {
        std::vector<std::string_view> names;
        if (key == "serif" || key == "script")
            names = {"NotoSerifDisplay-Italic.ttf", "NotoSerif-Bold.ttf", "DejaVuSerif.ttf"};
        else
            names = {"NotoSansDisplay-Bold.ttf", "NotoSans-Bold.ttf", "DejaVuSans-Bold.ttf"};
        std::vector<tk::FontRegistry::FaceFile> files;
        for (const std::string_view n : names)
            if (std::string p = find_label_file(n); !p.empty())
                files.push_back({std::move(p), 0});
        return files;
    };
    for (const LabelFaceSource& s : label_face_sources()) {
        LabelFaceFile face = find_label_face(s.key);
        if (face.path.empty())
            continue;
        // The label's own face goes first, with the borrowed ones behind it as fallbacks.
        std::vector<tk::FontRegistry::FaceFile> files{{std::move(face.path), face.index}};
        for (auto& f : fallback(s.key))
            files.push_back(std::move(f));
        // The digital face's hyphen is a small square, which before a number reads as a dot
        // ("·3.4 dB"): its minus and hyphen are drawn with its en dash, a bar at the middle of
        // the digits (a face without an en dash of its own keeps its hyphen).
        std::vector<tk::FontRegistry::GlyphSwap> swaps;
        if (s.key == "digital")
            swaps = {{U'-', U'\u2013'}, {U'\u2212', U'\u2013'}};
        ctx.fonts().register_file_family(s.key, std::move(files), std::move(swaps));
    }
}

// [SECTION] Choosing a face

namespace {

// The code points of UTF-8 text (a malformed byte counts as U+FFFD).
std::vector<char32_t> label_code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length. A stray continuation byte gives 0, and a
        // sequence cut off by the end of the text is refused too; both advance by one byte, so
        // decoding always moves on.
        int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the payload bits of the lead byte. For C3 A9, C3 & 1F is 3, and 3 × 64
        // + 41 gives U+00E9.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            c = (c << 6) |
                (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// These lists decide which CJK face a label may use. One character outside a list sends the whole
// label on to the next choice, so a character should be added only if the face can draw it.
constexpr std::string_view kBrushList =
    " 人光共励包压合和响唱器声头子学峰感扬拟振旋校模正比气波混滤激电相真移空管箱络缩谐转间音颤高";
constexpr std::string_view kStampList =
    " 专业人位体保值八关冲分制前动助動化原台合听吸呼响器噪在均声实實專峰幅应度待應手护播放效整析果"
    "業正测混測"
    "版电相等箱級级综聲聽脉衝衡試護试載载过過閘關门限電音響驅驱體";
constexpr std::string_view kEngravedList =
    " 人体值像光八共制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声子学學室展峰幅度延录微态"
    "感態房扩抑"
    "拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱級絡縮级络缩耳聲衡調諧调踏軌轉轨迟"
    "遲錄間閘门"
    "间限雙電音響頭頻類顫频颤驅驱體高齒齿";
// The last list tried; a label it does not cover ends up in the interface font.
constexpr std::string_view kBlockList =
    " 人体保值像光八共冲制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声头奏子学學室展峰幅应"
    "度延录微态感"
    "態應房扩扬抑护拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱節級絡縮级络缩耳聲脈"
    "脉节衝衡調"
    "諧護调谐踏軌載轉轨转载过迟過遲錄間閘门间降限雙電音響頭頻類顫频颤驅驱體高齒齿";

// Every character above U+007F occurs in the list.
bool all_covered(std::span<const char32_t> text, std::string_view list) {
    // U+FFFD is in none of the lists, so malformed text is never covered.
    const std::vector<char32_t> have = label_code_points(list);
    return std::all_of(text.begin(), text.end(), [&](char32_t c) {
        return c <= 0x7F || std::find(have.begin(), have.end(), c) != have.end();
    });
}

// Everything below U+0250, plus the non-breaking hyphen, the en dash and the right single quote.
// Cyrillic does not pass, so it takes the longer route in choose_label_typeface.
bool latin_compatible(char32_t c) {
    return c < 0x250 || c == 0x2011 || c == 0x2013 || c == 0x2019;
}

}  // namespace

// Latin text keeps the requested face and size. Other text goes from the most decorative face that
// covers it down to "block" and then "ui", and a CJK face brings its own size: a covered "serif"
// label gets "engraved" at 21, or 15 when compact, whatever size was asked for.
LabelChoice choose_label_typeface(std::string_view typeface, std::string_view text, float size,
                                  bool compact) {
    const std::vector<char32_t> cps = label_code_points(text);
    if (std::all_of(cps.begin(), cps.end(), latin_compatible))
        return {std::string(typeface), size};
    // The end of each chain. "ui" is a marker for the proportional family, which
    // resolve_label_font handles itself.
    const auto block_test = [&]() -> LabelChoice {
        if (all_covered(cps, kBlockList))
            return {"block", compact ? 14.0f : 19.0f};
        return {"ui", size};
    };
    const auto engraved_test = [&]() -> LabelChoice {
        if (all_covered(cps, kEngravedList))
            return {"engraved", compact ? 15.0f : 21.0f};
        return block_test();
    };
    if (typeface == "script") {
        // The limit lies just past the Cyrillic blocks. Such text stays in the script family,
        // whose registered fallbacks can supply letters the main face lacks.
        const bool beyond_cyrillic =
            std::any_of(cps.begin(), cps.end(), [](char32_t c) { return c >= 0x530; });
        if (!beyond_cyrillic)
            return {"script", size};
        if (all_covered(cps, kBrushList))
            return {"brush", compact ? 17.5f : 27.0f};
        return engraved_test();
    }
    if (typeface == "barlow") {
        if (all_covered(cps, kStampList))
            return {"stamp", compact ? 17.0f : 26.0f};
        return block_test();
    }
    if (typeface == "serif")
        return engraved_test();
    return block_test();
}

LabelFont mono_label_font(float size) {
    return {"mono", size, tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = size}};
}

// "mono" is no registered label family, so Latin text in it is answered first; other text goes
// through the usual choice and ends in "block" or "ui".
LabelFont resolve_label_font(tk::Context& ctx, std::string_view typeface, std::string_view text,
                             float size, bool compact) {
    const std::vector<char32_t> cps = label_code_points(text);
    if (typeface == "mono" && std::all_of(cps.begin(), cps.end(), latin_compatible))
        return mono_label_font(size);
    const LabelChoice choice = choose_label_typeface(typeface, text, size, compact);
    if (choice.key != "ui" && ctx.fonts().has_family(choice.key)) {
        return {choice.key, choice.size, ctx.fonts().font_of(choice.key, choice.size)};
    }
    // Display sizes are too large for the interface font: a script label of 24.5 whose family is
    // missing is drawn at 18. Sizes below the cap are kept.
    const float capped = std::min(choice.size, compact ? 14.0f : 18.0f);
    return {"ui", capped, ctx.fonts().font_of(tk::kProportionalFamily, capped)};
}

// [SECTION] Fitted text and label strips

FittedText fit_text(tk::Context& ctx, tk::Rect rect, std::string_view text, const LabelFont& font) {
    // The text is first measured at its full size; it is shrunk or wrapped when it does not fit,
    // but never enlarged.
    FittedText out;
    tk::FontRegistry& fonts = ctx.fonts();
    out.galley = fonts.layout(text, font.font);
    const float tw = out.galley.size.x;
    const float th = out.galley.size.y;
    const float wr = rect.width() / tw;
    const float hr = rect.height() / th;
    // Zero width over zero width is NaN, which std::min would pass on, so the height alone decides
    // then.
    const float f = std::isnan(wr) ? hr : std::min(wr, hr);
    if (!(f < 1.0f))
        return out;
    // Sizes go down in half points and stop at 6: a factor of 0.8 at 16 points gives floor(25.6) /
    // 2 = 12.5.
    const float s = std::max(std::floor(2.0f * f * font.font.size_pt), 12.0f) / 2.0f;
    const std::size_t chars = label_code_points(text).size();
    // Wrapping is tried when a single line would be small, the box has room for two rows and the
    // text has at least seven characters.
    if (rect.height() >= 21.0f && s < 9.5f && chars >= 7) {
        tk::FontId wrapped = font.font;
        // Sized for about two rows: a height of 24 gives roughly 9.9 points. The layout is then
        // measured, and if it still overflows the single line is used.
        wrapped.size_pt = std::clamp(rect.height() / 2.42f, 8.0f, 10.5f);
        tk::Galley g = fonts.layout(text, wrapped, rect.width());
        if (g.size.y <= rect.height() && g.size.x <= rect.width() + 0.5f) {
            out.galley = std::move(g);
            out.wrapped = true;
            return out;
        }
    }
    tk::FontId one = font.font;
    one.size_pt = s;
    out.galley = fonts.layout(text, one);
    return out;
}

void paint_fitted_text(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                       std::string_view text, const LabelFont& font, tk::Color32 colour) {
    // The negated comparisons also turn away NaN sizes, and boxes too small to read are skipped
    // before any layout work.
    if (!rect.is_finite() || !(rect.width() >= 2.0f) || !(rect.height() >= 3.0f) || text.empty())
        return;
    const FittedText fitted = fit_text(ctx, rect, text, font);
    if (fitted.galley.rows.empty())
        return;
    // At the 6-point minimum a long text can still be wider than the box, so the clip cuts it,
    // with a small margin for glyph edges.
    const tk::Painter p = painter.with_clip(rect.expand(0.75f));
    const Vec2 c = rect.center();
    const Vec2 top_left{c.x - fitted.galley.size.x / 2.0f, c.y - fitted.galley.size.y / 2.0f};
    // The block is centred in the box; the rows of a wrapped label keep their left edge.
    for (const tk::GalleyRow& row : fitted.galley.rows)
        p.text(top_left + row.rect.min, row.text, fitted.galley.font, colour);
}

void paint_label_strip(tk::Ui& ui, const LabelStyle& style, tk::Rect rect, std::string_view text,
                       bool compact, bool rules) {
    tk::Context& ctx = ui.ctx();
    const tk::Painter p = ui.painter().with_clip(rect);
    const Rect box = shrink_xy(rect, compact ? 3.0f : 6.0f, 1.0f);
    const std::string_view key = style.typeface;
    // The starting size follows the style's own typeface, even if another face is chosen for the
    // text later; fit_text then reduces it to the box.
    float base = 21.0f;
    if (compact)
        base = key == "digital" ? 13.0f : 16.5f;
    else if (key == "mono" || key == "digital")
        base = 17.5f;
    else if (key == "barlow")
        base = 26.5f;
    else if (key == "script")
        base = 24.5f;
    const LabelFont font = resolve_label_font(ctx, key, text, base, compact);
    // The rules need height around the text, and they are drawn first so that the text lies on
    // top.
    if (!compact && rules && box.height() > 34.0f) {
        const float cy = box.center().y;
        const float h = box.height();
        const float w = box.width();
        const Color32 col = faded(style.rule, 0.72f);
        for (const float s : {-1.0f, 1.0f}) {
            for (const auto& [offset, width] : {std::pair{0.0f, 1.25f}, std::pair{3.0f, 0.7f}}) {
                // A box 40 high and 200 wide gets thick rules 14.8 from the centre, inset by 10,
                // and thin ones at 17.8, inset by 31. Above 40 the distance no longer grows, so
                // the rules stay near the text.
                const float y = cy + s * (0.37f * std::min(h, 40.0f) + offset);
                const float inset = (0.05f + 0.035f * offset) * w;
                p.line_segment({box.min.x + inset, y}, {box.max.x - inset, y}, {width, col});
            }
        }
    }
    paint_fitted_text(ctx, p, box, text, font, style.text);
}

}  // namespace dizirev::studio
