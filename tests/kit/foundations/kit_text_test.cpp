// The kit's fonts and text helpers on a real toolkit context with the installed faces: face and
// family registration (with and without a CJK face, the Simplified Chinese face picked from the
// system collection), ellipsis cases checked against independent measurements, the label row
// width and shortcut labels.
#include "kit/fonts/kit_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/text.hpp"
#include "kit/fonts/font_collection.hpp"
#include "tests/kit/tk/harness.hpp"

namespace dizirev::kit {
namespace {

using tk::FontId;

// Whole UTF-8 characters only (decoded by the base decoder, not by the code under test).
bool whole_utf8(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::optional<base::CodePoint> c = base::decode_utf8_at(s, at);
        if (!c)
            return false;
        at += c->length;
    }
    return true;
}

const std::vector<std::byte>& system_cjk_collection() {
    static const std::vector<std::byte> bytes = [] {
        std::ifstream in("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                         std::ios::binary);
        const std::vector<char> chars{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        std::vector<std::byte> out(chars.size());
        std::memcpy(out.data(), chars.data(), chars.size());
        return out;
    }();
    return bytes;
}

// A context whose fonts are registered and baked for the texts of `build`.
struct Fixture {
    tk::test::Harness h;
    explicit Fixture(std::span<const std::byte> cjk = {}) { register_fonts(h.ctx, cjk); }
};

TEST(RegisterFonts, FacesAndFamiliesInOrder) {
    Fixture f;
    tk::FontRegistry& fonts = f.h.ctx.fonts();
    const auto proportional = fonts.family_faces(tk::kProportionalFamily);
    ASSERT_FALSE(proportional.empty());
    EXPECT_EQ(proportional.front(), "oskel-inter-regular");
    const auto button = fonts.family_faces(kButtonFamily);
    const auto emphasis = fonts.family_faces(kEmphasisFamily);
    ASSERT_GE(button.size(), 2u);
    ASSERT_GE(emphasis.size(), 2u);
    EXPECT_EQ(button.front(), "oskel-inter-button");
    EXPECT_EQ(emphasis.front(), "oskel-inter-emphasis");
    // The copies of the toolkit's own proportional faces follow, in their order.
    std::vector<std::string> fallbacks;
    for (const tk::RegisteredFace& d : fonts.default_proportional_faces())
        fallbacks.push_back("oskel-ui-fallback-" + d.name);
    ASSERT_FALSE(fallbacks.empty());
    EXPECT_EQ(std::vector<std::string>(button.begin() + 1, button.end()), fallbacks);
    EXPECT_EQ(std::vector<std::string>(emphasis.begin() + 1, emphasis.end()), fallbacks);
    EXPECT_EQ(fonts.face("oskel-inter-button")->weight, 500);
    EXPECT_EQ(fonts.face("oskel-inter-emphasis")->weight, 600);
    EXPECT_EQ(fonts.font_of(kButtonFamily, 13).weight, tk::FontWeight::Medium);
    EXPECT_EQ(fonts.font_of(kEmphasisFamily, 13).weight, tk::FontWeight::SemiBold);
    EXPECT_EQ(fonts.font_of(tk::kProportionalFamily, 13).weight, tk::FontWeight::Regular);
    // Both styles point their button and heading text at the kit's families.
    for (const bool dark : {true, false}) {
        EXPECT_EQ(f.h.ctx.style_for(dark)->button.family, kButtonFamily);
        EXPECT_EQ(f.h.ctx.style_for(dark)->heading.family, kEmphasisFamily);
        EXPECT_EQ(f.h.ctx.style_for(dark)->body.family, tk::kProportionalFamily);
    }
    // Empty CJK bytes: no CJK face anywhere.
    EXPECT_FALSE(fonts.has_cjk_face());
    EXPECT_FALSE(fonts.face(kCjkFaceName).has_value());
    for (const std::string_view family :
         {tk::kProportionalFamily, tk::kMonospaceFamily, kButtonFamily, kEmphasisFamily}) {
        const auto faces = fonts.family_faces(family);
        EXPECT_EQ(std::count(faces.begin(), faces.end(), std::string(kCjkFaceName)), 0);
    }
    // Headings and `font_with_size` use the emphasis face.
    FontId heading;
    f.h.frame({}, [&](tk::Ui& ui) { heading = font_with_size(ui, 22); });
    EXPECT_EQ(heading.weight, tk::FontWeight::SemiBold);
    EXPECT_EQ(heading.size_pt, 22.0f);
}

TEST(RegisterFonts, TheCjkFaceComesLastAndIsTheSimplifiedChineseOne) {
    const std::vector<std::byte>& ttc = system_cjk_collection();
    if (ttc.empty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    // In Debian's collection the faces are JP, KR, SC, TC, HK: SC is face 2, not 0.
    const auto names = face_family_names(ttc);
    ASSERT_GE(names.size(), 3u);
    const std::optional<int> sc = find_face_index(ttc, kCjkScFamilyName);
    ASSERT_TRUE(sc.has_value());
    EXPECT_NE(*sc, 0);
    EXPECT_NE(std::find(names[*sc].begin(), names[*sc].end(), "Noto Sans CJK SC"),
              names[*sc].end());

    Fixture f(ttc);
    tk::FontRegistry& fonts = f.h.ctx.fonts();
    EXPECT_TRUE(fonts.has_cjk_face());
    EXPECT_EQ(fonts.files().cjk_index, *sc);
    for (const std::string_view family :
         {tk::kProportionalFamily, tk::kMonospaceFamily, kButtonFamily, kEmphasisFamily}) {
        SCOPED_TRACE(family);
        EXPECT_EQ(fonts.family_faces(family).back(), kCjkFaceName);
    }
    // CJK text is drawn from it: ideographs of one full width each (the toolkit fits a face's
    // ascent to descent into the size, so one em is about 0.7 of the size for this face).
    const FontId font{.size_pt = 20};
    const auto build = [&](tk::Ui&) { (void)text_width(f.h.ctx, "汉字测试", font); };
    f.h.settle(build);
    const float one = text_width(f.h.ctx, "汉", font);
    EXPECT_GT(one, 0.6f * 20.0f);
    EXPECT_NEAR(text_width(f.h.ctx, "汉字测试", font), 4.0f * one, 0.5f);
}

TEST(FaceFamilyNames, RefusesBytesThatAreNoFont) {
    const std::array<std::byte, 16> junk{};
    EXPECT_TRUE(face_family_names(junk).empty());
    // A collection header that points past the end reads no names.
    std::array<std::byte, 16> ttc{std::byte{'t'},  std::byte{'t'}, std::byte{'c'}, std::byte{'f'},
                                  std::byte{0},    std::byte{1},   std::byte{0},   std::byte{0},
                                  std::byte{0},    std::byte{0},   std::byte{0},   std::byte{1},
                                  std::byte{0x7F}, std::byte{0},   std::byte{0},   std::byte{0}};
    const auto faces = face_family_names(ttc);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0].empty());
    EXPECT_FALSE(find_face_index(ttc, kCjkScFamilyName).has_value());
}

TEST(ElideToWidth, Cases) {
    Fixture f;
    tk::Context& ctx = f.h.ctx;
    const FontId font{.size_pt = 13};
    const std::string latin = "Limiter ceiling and release";
    const std::string cyrillic = "Потолок лимитера и восстановление";
    f.h.settle([&](tk::Ui&) {
        (void)text_width(ctx, latin, font);
        (void)text_width(ctx, cyrillic, font);
        (void)text_width(ctx, "…", font);
    });
    const float whole = text_width(ctx, latin, font);
    const float ellipsis = text_width(ctx, "…", font);
    ASSERT_GT(ellipsis, 1.0f);

    // Fits exactly with the half-point tolerance: whole, not shortened.
    ElidedText e = elide_to_width(ctx, latin, font, whole - 0.5f);
    EXPECT_FALSE(e.shortened);
    EXPECT_EQ(e.galley.text(), latin);
    // Narrower than the ellipsis: the ellipsis alone.
    e = elide_to_width(ctx, latin, font, ellipsis - 0.25f);
    EXPECT_TRUE(e.shortened);
    EXPECT_EQ(e.galley.text(), "…");

    // Shortened: the longest prefix of whole characters that fits with "…", blanks kept.
    for (const std::string& text : {latin, cyrillic}) {
        for (const float fraction : {0.3f, 0.55f, 0.8f}) {
            SCOPED_TRACE(text + " at " + std::to_string(fraction));
            const float max = text_width(ctx, text, font) * fraction;
            e = elide_to_width(ctx, text, font, max);
            ASSERT_TRUE(e.shortened);
            const std::string got = e.galley.text();
            ASSERT_TRUE(got.ends_with("…"));
            const std::string prefix = got.substr(0, got.size() - std::string("…").size());
            EXPECT_TRUE(text.starts_with(prefix));
            EXPECT_TRUE(whole_utf8(prefix));
            EXPECT_LE(e.galley.size.x, max + 0.5f);
            // One character more would not fit.
            std::size_t next = prefix.size() + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            EXPECT_GT(text_width(ctx, text.substr(0, next) + "…", font), max + 0.5f);
        }
    }
}

TEST(LabelsRowWidth, SevenAPointEachSideAndOneBetween) {
    Fixture f;
    const std::vector<std::string> labels{"Stereo", "Mono", "Sides"};
    float row = -1.0f;
    float sum = 0.0f;
    float empty = -1.0f;
    const auto build = [&](tk::Ui& ui) {
        const tk::TextStyleFont& b = ui.style()->button;
        const FontId font = ui.fonts().font_of(b.family, b.size_pt);
        sum = 0.0f;
        for (const auto& l : labels)
            sum += text_width(ui.ctx(), l, font);
        row = labels_row_width(ui, labels);
        empty = labels_row_width(ui, {});
    };
    f.h.settle(build);
    f.h.frame({}, build);
    EXPECT_FLOAT_EQ(row, sum + 42.0f + 2.0f);
    EXPECT_EQ(empty, 0.0f);
}

TEST(FormatShortcut, ArrowsAndSymbols) {
    tk::test::Harness h;
    struct Case {
        tk::KeyboardShortcut shortcut;
        std::string_view text;
    };
    const tk::Modifiers ctrl{.ctrl = true};
    for (const Case& c :
         {Case{{ctrl, tk::Key::ArrowDown}, "Ctrl+↓"}, Case{{{}, tk::Key::ArrowLeft}, "←"},
          Case{{{.shift = true}, tk::Key::ArrowUp}, "Shift+↑"}, Case{{ctrl, tk::Key::S}, "Ctrl+S"},
          Case{{ctrl, tk::Key::Minus}, "Ctrl+-"},
          Case{{{.ctrl = true, .shift = true}, tk::Key::Z}, "Ctrl+Shift+Z"},
          Case{{{}, tk::Key::F5}, "F5"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_shortcut(h.ctx, c.shortcut), c.text);
    }
}

TEST(PaintGalleyAt, EveryRowInTheGivenColour) {
    Fixture f;
    tk::Galley g = f.h.ctx.fonts().layout("one\ntwo", FontId{.size_pt = 12});
    tk::RecordingSink sink;
    const tk::Painter painter(sink, {{0, 0}, {200, 200}});
    paint_galley_at(painter, g, {10, 20}, tk::Color32::from_rgb(1, 2, 3));
    ASSERT_EQ(sink.shapes.size(), 2u);
    const auto& second = std::get<tk::shape::Text>(sink.shapes[1].shape);
    EXPECT_EQ(second.text, "two");
    EXPECT_EQ(second.color, tk::Color32::from_rgb(1, 2, 3));
    EXPECT_EQ(second.pos.y, 20.0f + g.rows[1].rect.min.y);
}

}  // namespace
}  // namespace dizirev::kit
