// Index:
// [SECTION] Finding the faces
// [SECTION] Shared font bytes
// [SECTION] Baking the atlas
// [SECTION] Layout
#include "kit/tk/text.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/text.hpp"
#include "kit/tk/hinted_glyphs.hpp"

namespace dizirev::tk {

// [SECTION] Finding the faces

namespace {

std::vector<std::filesystem::path> font_dirs() {
    std::vector<std::filesystem::path> dirs;
    std::string_view list = DIZIREV_FONT_DIRS;
    while (!list.empty()) {
        const auto colon = list.find(':');
        dirs.emplace_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return dirs;
}

std::string find_font(std::initializer_list<std::string_view> names) {
    for (const auto& dir : font_dirs()) {
        for (const auto name : names) {
            const auto p = dir / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec))
                return p.string();
        }
    }
    return {};
}

bool is_cjk(std::uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x3000 && c <= 0x303F);
}

// Latin, Latin-1, Latin Extended-A, Greek, Cyrillic, general punctuation, currency, arrows and
// the few symbols the texts use ("…", "⏵", "−", "∞", "∶" of ratios, "≤", "≥").
const ImWchar kBaseRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F,
    0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2212, 0x2212, 0x221E, 0x221E, 0x2236, 0x2236,
    0x2264, 0x2265, 0x23F5, 0x23F5, 0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0,
};
bool in_base_ranges(std::uint32_t c) {
    for (const ImWchar* r = kBaseRanges; r[0] != 0; r += 2)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

// At most this many pixels per size, glyphs come hinted from FreeType (kit/tk/hinted_glyphs.hpp);
// ImGui's rasteriser then bakes only the space, which sets up the font's metrics.
constexpr int kHintedMaxPx = 16;
const ImWchar kSpaceOnly[] = {0x0020, 0x0020, 0};

}  // namespace

FontFiles FontFiles::find_installed() {
    FontFiles f;
    f.proportional[0] = find_font({"Inter-Regular.otf", "Inter-Regular.ttf", "DejaVuSans.ttf"});
    f.proportional[1] = find_font({"Inter-Medium.otf", "Inter-Medium.ttf", "DejaVuSans.ttf"});
    f.proportional[2] =
        find_font({"Inter-SemiBold.otf", "Inter-SemiBold.ttf", "DejaVuSans-Bold.ttf"});
    f.monospace = find_font({"DejaVuSansMono.ttf"});
    f.fallback = find_font({"DejaVuSans.ttf"});
    f.cjk = find_font({"NotoSansCJK-Regular.ttc", "NotoSansCJKsc-Regular.otf"});
    f.cjk_index = 0;
    f.emoji = find_font({"Symbola_hint.ttf", "Symbola.ttf"});
    return f;
}

// [SECTION] Shared font bytes

namespace {

// Font files are read once per process and shared by every context (the CJK collection alone is
// about 20 MB); ImGui reads them in place and never frees them.
std::shared_ptr<const std::vector<char>> font_bytes(const std::string& path) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<const std::vector<char>>> cache;
    std::lock_guard guard(lock);
    if (auto it = cache.find(path); it != cache.end())
        return it->second;
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<std::vector<char>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        bytes->clear();
    cache.emplace(path, bytes);
    return bytes;
}

// Adds a face from bytes that outlive the atlas (ImGui reads them in place).
ImFont* add_face_bytes(ImFontAtlas& atlas, std::span<const std::byte> bytes, float size_px,
                       const ImWchar* ranges, bool merge, int index) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = merge;
    cfg.FontNo = index;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    // ImGui takes a mutable pointer but only reads the data when the atlas does not own it.
    return atlas.AddFontFromMemoryTTF(const_cast<std::byte*>(bytes.data()),
                                      static_cast<int>(bytes.size()), size_px, &cfg, ranges);
}

ImFont* add_face(ImFontAtlas& atlas, const std::string& path, float size_px, const ImWchar* ranges,
                 bool merge, int index = 0) {
    if (path.empty())
        return nullptr;
    const auto bytes = font_bytes(path);
    if (bytes->empty())
        return nullptr;
    return add_face_bytes(atlas, std::as_bytes(std::span(*bytes)), size_px, ranges, merge, index);
}

// (ascent − descent) / units per em of a face: ImGui fits that height into the font size, so two
// faces with different ratios come out at different em sizes. 0 when the face cannot be read.
float line_height_em(const unsigned char* data, std::size_t size, int index) {
    if (data == nullptr || size < 12)
        return 0.0f;
    const int offset = stbtt_GetFontOffsetForIndex(data, index);
    if (offset < 0 || static_cast<std::size_t>(offset) >= size)
        return 0.0f;
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, data, offset) == 0)
        return 0.0f;
    const float per_height = stbtt_ScaleForPixelHeight(&info, 1.0f);
    const float per_em = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
    return per_height > 0.0f ? per_em / per_height : 0.0f;
}

// Points each swapped character of `font` at the glyph that stands for it, when `face` (the face
// the font was baked from first) has that glyph itself: a glyph merged in from a later face would
// not match the face's look.
void apply_glyph_swaps(ImFont& font, const FontRegistry::FaceFile& face,
                       std::span<const FontRegistry::GlyphSwap> swaps) {
    const auto bytes = font_bytes(face.path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    const int offset = bytes->empty() ? -1 : stbtt_GetFontOffsetForIndex(data, face.index);
    stbtt_fontinfo info;
    if (offset < 0 || stbtt_InitFont(&info, data, offset) == 0)
        return;
    for (const FontRegistry::GlyphSwap& s : swaps) {
        if (s.shown > 0xFFFF || s.glyph > 0xFFFF ||
            stbtt_FindGlyphIndex(&info, static_cast<int>(s.glyph)) == 0 ||
            font.FindGlyphNoFallback(static_cast<ImWchar>(s.glyph)) == nullptr)
            continue;
        font.AddRemapChar(static_cast<ImWchar>(s.shown), static_cast<ImWchar>(s.glyph), true);
    }
}

// The hinted glyphs of one atlas build: each gets a custom rectangle before the atlas is built and
// its pixels and geometry after.
class HintedBake {
  public:
    HintedFaces faces;

    // The FreeType face of a font file, opened once per build; none when it cannot be opened.
    std::optional<int> face_of_file(const std::string& path) {
        if (path.empty())
            return std::nullopt;
        auto it = files_.find(path);
        if (it == files_.end()) {
            // The bytes stay in the process-wide cache for as long as the face is open.
            const auto bytes = font_bytes(path);
            it = files_.emplace(path, faces.open(std::as_bytes(std::span(*bytes)), 0)).first;
        }
        return it->second;
    }
    std::optional<int> face_of_bytes(std::span<const std::byte> bytes, int index) {
        if (!cjk_)
            cjk_ = faces.open(bytes, index);
        return *cjk_;
    }

    // Reserves the glyph's rectangle: its bitmap with two blank texels on every side. The glyph's
    // quad takes in one of them, so that a glyph drawn at a fractional position keeps the column
    // it blends into, and filtering at the quad's edge reads only blank texels of its own.
    // The glyph of `codepoint` goes in at `shown` (a stand-in for a character beyond U+FFFF).
    void add(ImFontAtlas& atlas, ImFont* font, std::uint32_t codepoint, int face, float size_px,
             std::uint32_t shown) {
        if (auto glyph = faces.render(face, codepoint, size_px))
            add_rendered(atlas, font, shown, std::move(*glyph));
    }
    void add(ImFontAtlas& atlas, ImFont* font, std::uint32_t codepoint, int face, float size_px) {
        add(atlas, font, codepoint, face, size_px, codepoint);
    }
    void add_rendered(ImFontAtlas& atlas, ImFont* font, std::uint32_t codepoint,
                      HintedGlyph glyph) {
        const int rect =
            atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(codepoint), glyph.width + 4,
                                         glyph.height + 4, glyph.advance);
        pending_.push_back({font, codepoint, rect, std::move(glyph)});
    }
    [[nodiscard]] bool empty() const { return pending_.empty(); }

    // After the atlas is built: the coverage into its pixels, the quads onto the bitmaps.
    void finish(ImFontAtlas& atlas) {
        unsigned char* pixels = atlas.TexPixelsAlpha8;
        if (pixels == nullptr)
            return;
        const auto tex_w = static_cast<std::size_t>(atlas.TexWidth);
        for (const Pending& p : pending_) {
            const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(p.rect);
            auto* glyph = const_cast<ImFontGlyph*>(
                p.font->FindGlyphNoFallback(static_cast<ImWchar>(p.codepoint)));
            if (r == nullptr || !r->IsPacked() || glyph == nullptr)
                continue;
            const HintedGlyph& g = p.glyph;
            for (int y = 0; y < g.height; ++y)
                std::memcpy(pixels + (static_cast<std::size_t>(r->Y) + 2 + y) * tex_w + r->X + 2,
                            g.coverage.data() + static_cast<std::size_t>(y * g.width),
                            static_cast<std::size_t>(g.width));
            // Every glyph of the font hangs from the font's baseline, as the atlas places its own.
            const float baseline = std::floor(p.font->Ascent + 0.5f);
            glyph->X0 = static_cast<float>(g.left - 1);
            glyph->X1 = static_cast<float>(g.left + g.width + 1);
            glyph->Y0 = baseline - static_cast<float>(g.top + 1);
            glyph->Y1 = glyph->Y0 + static_cast<float>(g.height + 2);
            glyph->U0 = static_cast<float>(r->X + 1) * atlas.TexUvScale.x;
            glyph->V0 = static_cast<float>(r->Y + 1) * atlas.TexUvScale.y;
            glyph->U1 = static_cast<float>(r->X + 3 + g.width) * atlas.TexUvScale.x;
            glyph->V1 = static_cast<float>(r->Y + 3 + g.height) * atlas.TexUvScale.y;
            glyph->Visible = g.width > 0 && g.height > 0;
        }
    }

  private:
    struct Pending {
        ImFont* font;
        std::uint32_t codepoint;
        int rect;
        HintedGlyph glyph;
    };
    std::map<std::string, std::optional<int>, std::less<>> files_;
    std::optional<std::optional<int>> cjk_;
    std::vector<Pending> pending_;
};

// The hinted glyphs of the base ranges at one size, in code point order: each from the
// primary face, or from the fallback face when the primary lacks it; none that cannot render.
using RenderedGlyphs = std::vector<std::pair<std::uint32_t, HintedGlyph>>;

RenderedGlyphs render_base_glyphs(const std::string& primary_path, const std::string& fallback_path,
                                  float size_px) {
    // FreeType objects are not shared between threads: each size opens its own.
    HintedFaces faces;
    const auto open = [&faces](const std::string& path) -> std::optional<int> {
        if (path.empty())
            return std::nullopt;
        return faces.open(std::as_bytes(std::span(*font_bytes(path))), 0);
    };
    RenderedGlyphs out;
    const std::optional<int> primary = open(primary_path);
    if (!primary)
        return out;
    const int fallback = open(fallback_path).value_or(-1);
    for (const ImWchar* r = kBaseRanges; r[0] != 0; r += 2) {
        for (std::uint32_t c = r[0]; c <= r[1]; ++c) {
            if (c == 0x20)
                continue;
            int face = -1;
            if (faces.has_glyph(*primary, c))
                face = *primary;
            else if (fallback >= 0 && faces.has_glyph(fallback, c))
                face = fallback;
            if (face < 0)
                continue;
            if (auto glyph = faces.render(face, c, size_px))
                out.emplace_back(c, std::move(*glyph));
        }
    }
    return out;
}

// The most threads that render the sizes of one bake side by side.
constexpr unsigned kGlyphThreads = 4;

// Renders each job on a few threads at once (each job alone on one); the results in the jobs'
// order. A bake of a dozen small sizes is a few thousand glyphs, all before a first frame.
template <typename Job>
std::vector<RenderedGlyphs> render_all(const std::vector<Job>& jobs) {
    std::vector<RenderedGlyphs> results(jobs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++)
            results[i] = jobs[i]();
    };
    const unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kGlyphThreads);
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads && t < jobs.size(); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to spare: the jobs left run here
        }
    }
    work();
    return results;
}

}  // namespace

// [SECTION] Baking the atlas

FontRegistry::FontRegistry(FontFiles files) : files_(std::move(files)) {
    wanted_.insert(key_for(FontId{}));
    for (const RegisteredFace& f : default_proportional_faces())
        register_face(f, kProportionalFamily, FacePosition::Last);
    const std::string mono = files_.monospace.empty()
                                 ? std::string("builtin")
                                 : std::filesystem::path(files_.monospace).stem().string();
    register_face({mono, 400, false}, kMonospaceFamily, FacePosition::Last);
}

std::vector<RegisteredFace> FontRegistry::default_proportional_faces() const {
    const auto stem = [](const std::string& path) {
        return path.empty() ? std::string("builtin") : std::filesystem::path(path).stem().string();
    };
    std::vector<RegisteredFace> faces{{stem(files_.proportional[0]), 400, false}};
    if (!files_.fallback.empty() && files_.fallback != files_.proportional[0])
        faces.push_back({stem(files_.fallback), 400, false});
    return faces;
}

void FontRegistry::register_face(const RegisteredFace& face, std::string_view family,
                                 FacePosition at) {
    faces_.insert_or_assign(face.name, face);
    auto it = families_.find(family);
    if (it == families_.end())
        it = families_.emplace(std::string(family), std::vector<std::string>{}).first;
    std::vector<std::string>& list = it->second;
    std::erase(list, face.name);
    if (at == FacePosition::First)
        list.insert(list.begin(), face.name);
    else
        list.push_back(face.name);
}

std::vector<std::string> FontRegistry::family_faces(std::string_view family) const {
    const auto it = families_.find(family);
    return it == families_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<RegisteredFace> FontRegistry::face(std::string_view name) const {
    const auto it = faces_.find(name);
    return it == faces_.end() ? std::nullopt : std::optional(it->second);
}

void FontRegistry::register_file_family(std::string_view family, std::vector<FaceFile> faces,
                                        std::vector<GlyphSwap> swaps) {
    for (std::size_t i = 0; i < file_families_.size(); ++i) {
        if (file_families_[i].name == family) {
            file_families_[i].faces = std::move(faces);
            file_families_[i].swaps = std::move(swaps);
            const auto number = static_cast<std::uint16_t>(i + 1);
            std::erase_if(baked_,
                          [number](const auto& kv) { return kv.first.file_family == number; });
            dirty_ = true;
            return;
        }
    }
    file_families_.push_back({std::string(family), std::move(faces), std::move(swaps)});
}

bool FontRegistry::has_family(std::string_view family) const {
    if (families_.contains(family))
        return true;
    return std::any_of(file_families_.begin(), file_families_.end(),
                       [&](const FileFamily& f) { return f.name == family; });
}

FontId FontRegistry::font_of(std::string_view family, float size_pt) const {
    FontId id{.size_pt = size_pt};
    for (std::size_t i = 0; i < file_families_.size(); ++i) {
        if (file_families_[i].name == family) {
            id.file_family = static_cast<std::uint16_t>(i + 1);
            return id;
        }
    }
    if (family == kMonospaceFamily) {
        id.family = FontFamily::Monospace;
        return id;
    }
    const auto it = families_.find(family);
    const int weight = it != families_.end() && !it->second.empty()
                           ? faces_.find(it->second.front())->second.weight
                           : 400;
    id.weight = weight >= 600   ? FontWeight::SemiBold
                : weight >= 500 ? FontWeight::Medium
                                : FontWeight::Regular;
    return id;
}

void FontRegistry::set_cjk_face(std::span<const std::byte> bytes, int index) {
    cjk_loader_ = nullptr;
    cjk_bytes_ = bytes;
    files_.cjk_index = index;
    if (bytes.empty())
        cjk_chars_.clear();
    dirty_ = true;
}

void FontRegistry::set_cjk_loader(std::function<CjkFace()> load) {
    cjk_loader_ = std::move(load);
    cjk_bytes_ = std::span<const std::byte>();
    dirty_ = true;
}

bool FontRegistry::has_cjk_face() const {
    if (cjk_loader_)
        return true;
    return cjk_bytes_ ? !cjk_bytes_->empty() : !files_.cjk.empty();
}

FontRegistry::~FontRegistry() = default;

FontRegistry::SizeKey FontRegistry::key_for(FontId font) const {
    const int px = std::max(1, static_cast<int>(std::lround(font.size_pt * pixels_per_point_)));
    if (font.file_family != 0 && font.file_family <= file_families_.size())
        return {FontFamily::Proportional, FontWeight::Regular, px, font.file_family};
    return {font.family, font.family == FontFamily::Monospace ? FontWeight::Regular : font.weight,
            px};
}

const std::string& FontRegistry::face_path(const SizeKey& key) const {
    return key.family == FontFamily::Monospace ? files_.monospace
                                               : files_.proportional[static_cast<int>(key.weight)];
}

bool FontRegistry::has_fallback(const SizeKey& key, const std::string& path) const {
    return key.family == FontFamily::Proportional && !files_.fallback.empty() &&
           files_.fallback != path;
}

bool FontRegistry::rebuild(ImFontAtlas& atlas, float pixels_per_point) {
    if (!dirty_ && pixels_per_point == pixels_per_point_)
        return false;
    if (pixels_per_point != pixels_per_point_) {
        // Sizes are kept in points; they are baked again at the new scale.
        std::set<SizeKey> pts;
        for (const auto& k : wanted_) {
            const int px =
                std::max(1, static_cast<int>(std::lround(static_cast<float>(k.size_px) /
                                                         pixels_per_point_ * pixels_per_point)));
            pts.insert({k.family, k.weight, px, k.file_family});
        }
        wanted_ = std::move(pts);
        pixels_per_point_ = pixels_per_point;
    }
    if (!cjk_chars_.empty() && cjk_loader_) {
        const CjkFace face = std::exchange(cjk_loader_, nullptr)();
        set_cjk_face(face.bytes, face.index);
    }
    unbaked_glyphs_ = false;
    atlas.Clear();
    baked_.clear();
    cjk_ranges_.clear();
    for (const std::uint32_t c : cjk_chars_) {
        cjk_ranges_.push_back(static_cast<std::uint16_t>(c));
        cjk_ranges_.push_back(static_cast<std::uint16_t>(c));
    }
    cjk_ranges_.push_back(0);
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // The CJK face is merged at a size that gives its ideographs the em of the interface face
    // (Noto Sans CJK spans 1.448 em from ascent to descent, Inter 1.21: merged at the same size,
    // CJK text would come out a sixth smaller than the Latin around it).
    float cjk_scale = 1.0f;
    const bool with_cjk = !cjk_chars_.empty() && has_cjk_face();
    // The CJK face's bytes (the file's stay in the process-wide cache).
    std::span<const std::byte> cjk_data;
    if (with_cjk)
        cjk_data = cjk_bytes_ ? *cjk_bytes_ : std::as_bytes(std::span(*font_bytes(files_.cjk)));
    // The interface face's line height in ems, asked only when another face is to match it.
    const auto primary_em = [this] {
        if (files_.proportional[0].empty())
            return 0.0f;
        const auto primary = font_bytes(files_.proportional[0]);
        return line_height_em(reinterpret_cast<const unsigned char*>(primary->data()),
                              primary->size(), 0);
    };
    if (with_cjk) {
        const float p = primary_em();
        const float c = line_height_em(reinterpret_cast<const unsigned char*>(cjk_data.data()),
                                       cjk_data.size(), files_.cjk_index);
        if (p > 0.0f && c > 0.0f)
            cjk_scale = std::clamp(c / p, 1.0f, 1.5f);
    }
    // The emoji face too is sized to the interface face's em.
    float emoji_scale = 1.0f;
    if (!emoji_chars_.empty()) {
        const auto emoji = font_bytes(files_.emoji);
        const float p = primary_em();
        const float e =
            line_height_em(reinterpret_cast<const unsigned char*>(emoji->data()), emoji->size(), 0);
        if (p > 0.0f && e > 0.0f)
            emoji_scale = std::clamp(e / p, 1.0f, 1.5f);
    }
    // The hinted sizes' glyphs of the base ranges, rendered ahead side by side; the atlas takes
    // them below in the same order as ever.
    std::vector<SizeKey> ahead;
    std::vector<std::function<RenderedGlyphs()>> jobs;
    for (const auto& k : wanted_) {
        if (k.file_family != 0 || k.size_px > kHintedMaxPx)
            continue;
        const std::string& path = face_path(k);
        ahead.push_back(k);
        jobs.emplace_back([path, fallback = has_fallback(k, path) ? files_.fallback : std::string(),
                           px = static_cast<float>(k.size_px)] {
            return render_base_glyphs(path, fallback, px);
        });
    }
    std::vector<RenderedGlyphs> rendered = render_all(jobs);
    HintedBake hinted;
    // Fonts whose family's first face loaded and swaps glyphs, with that family.
    std::vector<std::pair<ImFont*, const FileFamily*>> swapped;
    for (const auto& k : wanted_) {
        const float px = static_cast<float>(k.size_px);
        if (k.file_family != 0) {
            // A family of its own files: the first face that loads, the later ones merged in.
            // Each face also offers the CJK characters in use (a Chinese label face has them).
            ImFont* font = nullptr;
            const auto* cjk_in_use = reinterpret_cast<const ImWchar*>(cjk_ranges_.data());
            const FileFamily& family = file_families_[k.file_family - 1];
            for (const FaceFile& f : family.faces) {
                ImFont* added = add_face(atlas, f.path, px, kBaseRanges, font != nullptr, f.index);
                if (font == nullptr && added != nullptr && !family.swaps.empty() &&
                    &f == &family.faces.front())
                    swapped.push_back({added, &family});
                if (font == nullptr)
                    font = added;
                if (font != nullptr && cjk_ranges_.size() > 1)
                    add_face(atlas, f.path, px, cjk_in_use, true, f.index);
            }
            if (font == nullptr) {
                ImFontConfig cfg;
                cfg.SizePixels = px;
                font = atlas.AddFontDefault(&cfg);
            }
            if (with_cjk) {
                const auto* ranges = reinterpret_cast<const ImWchar*>(cjk_ranges_.data());
                if (cjk_bytes_)
                    add_face_bytes(atlas, *cjk_bytes_, px * cjk_scale, ranges, true,
                                   files_.cjk_index);
                else
                    add_face(atlas, files_.cjk, px * cjk_scale, ranges, true, files_.cjk_index);
            }
            baked_[k] = font;
            continue;
        }
        const std::string& path = face_path(k);
        const bool with_fallback = has_fallback(k, path);
        // Small sizes: every glyph but the space hinted, with the same fallbacks as below.
        const std::optional<int> primary =
            k.size_px <= kHintedMaxPx ? hinted.face_of_file(path) : std::nullopt;
        if (primary) {
            if (ImFont* font = add_face(atlas, path, px, kSpaceOnly, false)) {
                const auto at = std::find(ahead.begin(), ahead.end(), k);
                for (auto& [c, glyph] : rendered[static_cast<std::size_t>(at - ahead.begin())])
                    hinted.add_rendered(atlas, font, c, std::move(glyph));
                const std::optional<int> cjk =
                    with_cjk ? hinted.face_of_bytes(cjk_data, files_.cjk_index) : std::nullopt;
                if (cjk)
                    for (const std::uint32_t c : cjk_chars_)
                        hinted.add(atlas, font, c, *cjk, px * cjk_scale);
                baked_[k] = font;
                continue;
            }
        }
        ImFont* font = add_face(atlas, path, px, kBaseRanges, false);
        // Symbols the interface face lacks (arrows, geometric shapes) come from the fallback
        // face; glyphs the first face has are kept.
        if (font != nullptr && with_fallback)
            add_face(atlas, files_.fallback, px, kBaseRanges, true);
        if (font == nullptr) {
            ImFontConfig cfg;
            cfg.SizePixels = px;
            font = atlas.AddFontDefault(&cfg);
        }
        if (with_cjk) {
            const auto* ranges = reinterpret_cast<const ImWchar*>(cjk_ranges_.data());
            const float cjk_px = px * cjk_scale;
            if (cjk_bytes_)
                add_face_bytes(atlas, *cjk_bytes_, cjk_px, ranges, true, files_.cjk_index);
            else
                add_face(atlas, files_.cjk, cjk_px, ranges, true, files_.cjk_index);
        }
        baked_[k] = font;
    }
    // The emoji face's glyphs in every font, at the code points the texts are drawn with.
    if (const std::optional<int> emoji =
            emoji_chars_.empty() ? std::nullopt : hinted.face_of_file(files_.emoji)) {
        for (const auto& [k, font] : baked_)
            for (const std::uint32_t c : emoji_chars_)
                hinted.add(atlas, font, c, *emoji, static_cast<float>(k.size_px) * emoji_scale,
                           emoji_code_point(c));
    }
    // The hinted glyphs' rectangles are counted in no width estimate: a wide atlas keeps it from
    // growing very tall.
    atlas.TexDesiredWidth = hinted.empty() ? 0 : 2048;
    atlas.Build();
    hinted.finish(atlas);
    for (const auto& [font, family] : swapped)
        apply_glyph_swaps(*font, family->faces.front(), family->swaps);
    fallback_ = baked_.empty() ? nullptr : baked_.begin()->second;
    dirty_ = false;
    return true;
}

ImFont* FontRegistry::font_for(FontId font) {
    const SizeKey key = key_for(font);
    if (auto it = baked_.find(key); it != baked_.end())
        return it->second;
    if (wanted_.insert(key).second)
        dirty_ = true;
    // Until the next rebuild: the nearest baked size of the same family, scaled when drawn.
    ImFont* best = fallback_;
    int best_diff = 1 << 30;
    for (const auto& [k, f] : baked_) {
        const int diff = std::abs(k.size_px - key.size_px) + (k.family != key.family ? 1000 : 0) +
                         (k.weight != key.weight ? 100 : 0) +
                         (k.file_family != key.file_family ? 10000 : 0);
        if (diff < best_diff) {
            best_diff = diff;
            best = f;
        }
    }
    return best;
}

void FontRegistry::note_text(std::string_view text, ImFont* font) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto cp = base::decode_utf8_at(text, i);
        if (!cp) {
            ++i;  // no UTF-8: ImGui draws it as U+FFFD
            continue;
        }
        i += cp->length;
        const std::uint32_t c = cp->value;
        if (!is_cjk(c) || c > 0xFFFF) {
            note_emoji(c, font);
            continue;
        }
        if (!has_cjk_face())
            continue;
        if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr)
            continue;
        if (cjk_chars_.size() < kCjkGlyphBudget && cjk_chars_.insert(c).second) {
            dirty_ = true;
            unbaked_glyphs_ = true;
        }
    }
}

void FontRegistry::note_emoji(std::uint32_t c, ImFont* font) {
    // Characters of the baked ranges come from the faces above the emoji face, or not at all.
    if (files_.emoji.empty() || (!WideChars::needs_stand_in(c) && in_base_ranges(c)) ||
        emoji_chars_.size() >= kEmojiGlyphBudget || emoji_chars_.contains(c))
        return;
    const std::uint32_t shown = emoji_code_point(c);
    if (shown == 0xFFFD)
        return;  // no stand-in left
    if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(shown)) != nullptr)
        return;
    if (!emoji_cmap_) {
        emoji_cmap_ = std::make_unique<HintedFaces>();
        emoji_face_ =
            emoji_cmap_->open(std::as_bytes(std::span(*font_bytes(files_.emoji))), 0).value_or(-1);
    }
    if (emoji_face_ < 0 || !emoji_cmap_->has_glyph(emoji_face_, c))
        return;
    emoji_chars_.insert(c);
    dirty_ = true;
    unbaked_glyphs_ = true;
}

std::uint32_t FontRegistry::emoji_code_point(std::uint32_t c) {
    return WideChars::needs_stand_in(c) ? wide_.stand_in(c) : c;
}

std::string_view FontRegistry::shown_text(std::string_view text, std::string& buffer) {
    // Characters from U+E000 on start with 0xEE or a higher byte.
    if (std::none_of(text.begin(), text.end(),
                     [](char b) { return static_cast<unsigned char>(b) >= 0xEE; }))
        return text;
    buffer = wide_.to_editor(text);
    return buffer;
}

std::vector<ImFont*> FontRegistry::baked_fonts() const {
    std::vector<ImFont*> out;
    for (const auto& [k, font] : baked_)
        out.push_back(font);
    return out;
}

// [SECTION] Layout

std::string Galley::text() const {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += rows[i].text;
    }
    return out;
}

float FontRegistry::row_height(FontId font) {
    // Rows are one size high: ImGui scales a face so that ascent to descent spans its size.
    (void)font_for(font);  // the size is baked from the next frame on
    return font.size_pt;
}

float FontRegistry::shown_width(std::string_view shown, ImFont* f, FontId font) const {
    if (f == nullptr || !f->IsLoaded())
        return static_cast<float>(shown.size()) * font.size_pt * 0.5f;
    return f->CalcTextSizeA(font.size_pt, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size())
        .x;
}

float FontRegistry::text_width(std::string_view text, FontId font) {
    ImFont* f = font_for(font);
    note_text(text, f);
    std::string buffer;
    return shown_width(shown_text(text, buffer), f, font);
}

Galley FontRegistry::layout(std::string_view text, FontId font, float wrap_width) {
    Galley g;
    g.font = font;
    ImFont* f = font_for(font);
    note_text(text, f);
    const float row_h = row_height(font);
    const bool loaded = f != nullptr && f->IsLoaded();
    // Laid out as ImGui sees the text; the rows hold the real characters.
    std::string buffer;
    const std::string_view shown = shown_text(text, buffer);
    const bool stand_ins = shown.data() != text.data();
    const char* s = shown.data();
    const char* end = s + shown.size();
    float y = 0.0f;
    while (true) {
        const char* line_end = std::find(s, end, '\n');
        const char* row_start = s;
        do {
            const char* row_end = line_end;
            if (wrap_width > 0.0f && loaded) {
                row_end = f->CalcWordWrapPositionA(font.size_pt / f->FontSize, row_start, line_end,
                                                   wrap_width);
                if (row_end == row_start)
                    row_end = row_start + 1;  // one glyph wider than the wrap width
                row_end = std::min(row_end, line_end);
            }
            std::string_view row(row_start, static_cast<std::size_t>(row_end - row_start));
            while (!row.empty() && row.back() == ' ' && row_end != line_end)
                row.remove_suffix(1);
            const float w = shown_width(row, f, font);
            g.rows.push_back({stand_ins ? wide_.from_editor(row) : std::string(row),
                              Rect::from_min_size({0, y}, {w, row_h})});
            g.size.x = std::max(g.size.x, w);
            y += row_h;
            row_start = row_end;
            while (row_start < line_end && *row_start == ' ')
                ++row_start;
        } while (row_start < line_end);
        if (line_end == end)
            break;
        s = line_end + 1;
    }
    g.size.y = y;
    return g;
}

Galley FontRegistry::layout_elided(std::string_view text, FontId font, float max_width) {
    const std::string_view one_line = text.substr(0, text.find('\n'));
    Galley g = layout(one_line, font, 0.0f);
    if (g.size.x <= max_width && one_line.size() == text.size())
        return g;
    static constexpr std::string_view kEllipsis = "…";
    // Longest prefix (at a UTF-8 character boundary) that fits with the ellipsis.
    std::size_t keep = 0;
    std::size_t at = 0;
    while (at < one_line.size()) {
        std::size_t next = at + 1;
        while (next < one_line.size() &&
               (static_cast<unsigned char>(one_line[next]) & 0xC0) == 0x80)
            ++next;
        std::string candidate(one_line.substr(0, next));
        candidate += kEllipsis;
        if (text_width(candidate, font) > max_width)
            break;
        keep = next;
        at = next;
    }
    std::string row(one_line.substr(0, keep));
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    row += kEllipsis;
    Galley out;
    out.font = font;
    const float w = text_width(row, font);
    out.rows.push_back({row, Rect::from_min_size({0, 0}, {w, row_height(font)})});
    out.size = {w, row_height(font)};
    out.elided = true;
    return out;
}

}  // namespace dizirev::tk
