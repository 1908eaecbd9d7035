#include "kit/fonts/kit_text.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kit/fonts/cjk_font.hpp"
#include "kit/fonts/font_collection.hpp"

namespace dizirev::kit {

namespace {

constexpr std::string_view kEllipsis = "…";

// Byte offsets of the character starts of `text`, then its size.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            at.push_back(i);
    at.push_back(text.size());
    return at;
}

}  // namespace

namespace {

// The faces, fallbacks and text styles of the kit, without the CJK face.
void register_kit_faces(tk::Context& ctx) {
    tk::FontRegistry& fonts = ctx.fonts();
    using tk::FacePosition;
    fonts.register_face({"oskel-inter-regular", 400, false}, tk::kProportionalFamily,
                        FacePosition::First);
    fonts.register_face({"oskel-inter-emphasis", 600, false}, kEmphasisFamily, FacePosition::First);
    fonts.register_face({"oskel-inter-button", 500, false}, kButtonFamily, FacePosition::First);
    for (const tk::RegisteredFace& f : fonts.default_proportional_faces()) {
        const tk::RegisteredFace copy{"oskel-ui-fallback-" + f.name, f.weight, false};
        fonts.register_face(copy, kButtonFamily, FacePosition::Last);
        fonts.register_face(copy, kEmphasisFamily, FacePosition::Last);
    }
    for (const bool dark : {true, false}) {
        tk::Style s = *ctx.style_for(dark);
        s.button.family = std::string(kButtonFamily);
        s.heading.family = std::string(kEmphasisFamily);
        ctx.set_style_for(dark, std::make_shared<const tk::Style>(std::move(s)));
    }
}

// The CJK face last in every family.
void register_cjk_face(tk::FontRegistry& fonts) {
    const tk::RegisteredFace cjk{std::string(kCjkFaceName), 400, true};
    for (const std::string_view family :
         {tk::kProportionalFamily, tk::kMonospaceFamily, kButtonFamily, kEmphasisFamily})
        fonts.register_face(cjk, family, tk::FacePosition::Last);
}

tk::FontRegistry::CjkFace cjk_face_of(std::span<const std::byte> bytes) {
    // A damaged face would be read past its end by the rasteriser: it is left out.
    if (!font_well_formed(bytes))
        bytes = {};
    return {bytes, find_face_index(bytes, kCjkScFamilyName).value_or(0)};
}

}  // namespace

void register_fonts(tk::Context& ctx) {
    register_kit_faces(ctx);
    tk::FontRegistry& fonts = ctx.fonts();
    // The CJK file (a collection of about 20 MiB) is read when a CJK character is first baked,
    // not at start-up: an interface in a Latin script may never need it. Only whether a
    // candidate exists is looked at now.
    const std::vector<std::filesystem::path> candidates = cjk_font_candidates(cjk_base_dirs());
    const bool any = std::any_of(candidates.begin(), candidates.end(), [](const auto& path) {
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    });
    if (!any) {
        fonts.set_cjk_face({}, 0);
        return;
    }
    fonts.set_cjk_loader([] { return cjk_face_of(cjk_font_bytes()); });
    register_cjk_face(fonts);
}

void register_fonts(tk::Context& ctx, std::span<const std::byte> cjk_bytes) {
    register_kit_faces(ctx);
    tk::FontRegistry& fonts = ctx.fonts();
    const tk::FontRegistry::CjkFace face = cjk_face_of(cjk_bytes);
    // Empty bytes cannot be loaded as a face: CJK is then left out of every family.
    fonts.set_cjk_face(face.bytes, face.index);
    if (!face.bytes.empty())
        register_cjk_face(fonts);
}

tk::FontId font_with_size(tk::Ui& ui, float size_pt) {
    const tk::Style& s = *ui.style();
    const std::string& family = s.override_font ? s.override_font->family : s.heading.family;
    return ui.fonts().font_of(family, size_pt);
}

tk::Galley layout_line(tk::Context& ctx, std::string_view text, tk::FontId font) {
    return ctx.fonts().layout(text, font, 0.0f);
}

float text_width(tk::Context& ctx, std::string_view text, tk::FontId font) {
    return layout_line(ctx, text, font).size.x;
}

ElidedText elide_to_width(tk::Context& ctx, std::string_view text, tk::FontId font,
                          float max_width) {
    // 1. Whole, when it fits.
    tk::Galley whole = layout_line(ctx, text, font);
    if (whole.size.x <= max_width + 0.5f)
        return {std::move(whole), false};
    // 2. The ellipsis alone, when not even it fits.
    tk::Galley ellipsis = layout_line(ctx, kEllipsis, font);
    if (max_width < ellipsis.size.x)
        return {std::move(ellipsis), true};
    // 3. The longest prefix of k characters that fits with "…", by halving.
    const std::vector<std::size_t> starts = char_starts(text);
    std::size_t low = 0;
    std::size_t high = starts.size() - 1;
    tk::Galley best = std::move(ellipsis);
    while (low < high) {
        const std::size_t k = (low + high + 1) / 2;
        std::string candidate(text.substr(0, starts[k]));
        candidate += kEllipsis;
        tk::Galley g = layout_line(ctx, candidate, font);
        if (g.size.x <= max_width + 0.5f) {
            best = std::move(g);
            low = k;
        } else {
            high = k - 1;
        }
    }
    best.elided = true;
    return {std::move(best), true};
}

void paint_galley_at(const tk::Painter& painter, const tk::Galley& galley, tk::Vec2 pos,
                     tk::Color32 color) {
    for (const tk::GalleyRow& row : galley.rows)
        painter.text(pos + row.rect.min, row.text, galley.font, color);
}

float labels_row_width(tk::Ui& ui, std::span<const std::string> labels) {
    if (labels.empty())
        return 0.0f;
    const tk::TextStyleFont& button = ui.style()->button;
    const tk::FontId font = ui.fonts().font_of(button.family, button.size_pt);
    float width = 0.0f;
    for (const std::string& label : labels)
        width += text_width(ui.ctx(), label, font) + 14.0f;
    return width + static_cast<float>(labels.size() - 1);
}

std::string format_shortcut(tk::Context& /*ctx*/, const tk::KeyboardShortcut& shortcut) {
    std::string text = tk::shortcut_text(shortcut);
    const std::string_view name = tk::key_name(shortcut.key);
    const std::string_view symbol = tk::key_symbol(shortcut.key);
    if (symbol == name)
        return text;
    if (text.ends_with(name))
        text.replace(text.size() - name.size(), name.size(), symbol);
    return text;
}

}  // namespace dizirev::kit
