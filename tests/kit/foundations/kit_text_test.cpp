// The kit's fonts and text helpers on a real toolkit context with the installed faces: face and
// family registration (with and without a CJK face, the Simplified Chinese face picked from the
// system collection), ellipsis cases checked against independent measurements, the label row
// width and shortcut labels; damaged CJK faces left out and family names read within bounds.
#include "kit/fonts/kit_text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "base/text.hpp"
#include "kit/fonts/font_collection.hpp"
#include "tests/kit/foundations/font_fixtures.hpp"
#include "tests/support/ui_harness.hpp"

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

// The face of a collection is found from the file's headers and name tables alone, as from its
// bytes; a file cut short or that is no font finds none.
TEST(FaceFamilyNames, FindsTheFaceInAFileFromItsHeaders) {
    const std::filesystem::path system = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::vector<std::byte>& ttc = system_cjk_collection();
    if (ttc.empty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    EXPECT_EQ(find_face_index_in_file(system, kCjkScFamilyName),
              find_face_index(ttc, kCjkScFamilyName));
    EXPECT_EQ(find_face_index_in_file(system, "Noto Sans CJK KR"),
              find_face_index(ttc, "Noto Sans CJK KR"));
    EXPECT_FALSE(find_face_index_in_file(system, "No Such Family").has_value());
    const std::filesystem::path dir = ::testing::TempDir();
    const auto write = [&](const char* name, std::span<const std::byte> bytes) {
        const std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::vector<std::byte> cut(ttc.begin(), ttc.begin() + 4096);
    const std::array<std::byte, 16> junk{};
    EXPECT_FALSE(find_face_index_in_file(write("cut.ttc", cut), kCjkScFamilyName).has_value());
    EXPECT_FALSE(find_face_index_in_file(write("junk.ttc", junk), kCjkScFamilyName).has_value());
    EXPECT_FALSE(find_face_index_in_file(dir / "missing.ttc", kCjkScFamilyName).has_value());
}

// Each language's own name, in the list of languages, is drawn with its own glyphs in an English
// interface, from the first frame that shows it; the CJK collection is read only then, not when
// the fonts are registered.
TEST(RegisterFonts, EveryLanguagesOwnNameDrawsFromTheFirstFrameThatShowsIt) {
    if (system_cjk_collection().empty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    tk::test::Harness h;
    register_fonts(h.ctx);
    tk::FontRegistry& fonts = h.ctx.fonts();
    ASSERT_TRUE(fonts.has_cjk_face());
    const FontId font{.size_pt = 13.0f};  // the size of a select box's entries
    h.settle([&](tk::Ui& ui) { ui.label("Language", font); });
    EXPECT_TRUE(fonts.cjk_face_pending()) << "an English frame read the CJK collection";

    const std::vector<std::string> names = {"English",   "简体中文", "繁體中文", "日本語",
                                            "한국어",    "Deutsch",  "Français", "Español",
                                            "Português", "Русский"};
    h.frame({}, [&](tk::Ui& ui) {
        for (const std::string& name : names)
            ui.label(name, font);
    });
    EXPECT_FALSE(fonts.cjk_face_pending());
    ImFont* baked = fonts.font_for(font);
    ASSERT_NE(baked, nullptr);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (std::size_t i = 0; i < name.size();) {
            const std::optional<base::CodePoint> c = base::decode_utf8_at(name, i);
            ASSERT_TRUE(c.has_value());
            EXPECT_NE(baked->FindGlyphNoFallback(static_cast<ImWchar>(c->value)), nullptr)
                << "U+" << std::hex << static_cast<std::uint32_t>(c->value)
                << " is not in the atlas the frame drew with";
            i += c->length;
        }
    }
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

// A damaged CJK face is left out before the rasteriser ever reads it: the system collection cut
// off after 4 KiB, and a bare collection header.
TEST(RegisterFonts, ADamagedCjkFaceIsLeftOut) {
    const std::vector<std::byte>& ttc = system_cjk_collection();
    if (ttc.empty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    const std::vector<std::byte> cut(ttc.begin(), ttc.begin() + 4096);
    std::vector<std::byte> bare(ttc.begin(), ttc.begin() + 12);
    test::put_be(bare, 8, 1, 4);  // one face, whose offset lies past the end
    const std::vector<std::byte>* const damaged[] = {&cut, &bare};
    for (const std::vector<std::byte>* bytes : damaged) {
        SCOPED_TRACE(bytes->size());
        Fixture f(*bytes);
        tk::FontRegistry& fonts = f.h.ctx.fonts();
        ASSERT_FALSE(fonts.has_cjk_face());
        EXPECT_NE(fonts.family_faces(tk::kProportionalFamily).back(), kCjkFaceName);
        // CJK text at a small and a large size draws with the fallback glyph.
        f.h.settle([](tk::Ui& ui) {
            ui.label("汉字测试", FontId{.size_pt = 11});
            ui.label("汉字测试", FontId{.size_pt = 22});
        });
    }
}

// Family names: each kept once, in order, and only the first 1024 records of a face read. A face
// may claim 65,535 records (a name table's string offsets reach only 128 KiB into it, so their
// names overlap the records themselves); 64 such faces once took minutes to de-duplicate.
TEST(FaceFamilyNames, ReadsABoundedNumberOfRecordsAndKeepsEachNameOnce) {
    const auto faces = face_family_names(test::minimal_font("Noto Sans CJK SC"));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0], std::vector<std::string>{"Noto Sans CJK SC"});

    const auto repeated = face_family_names(test::font_file(
        {test::minimal_tables(test::name_table({"B", "A", "B", "C", "A"}))}, false));
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0], (std::vector<std::string>{"B", "A", "C"}));

    // 65,535 Macintosh family records, their storage starting at the first record: record i
    // names the 5 bytes at storage offset 7·i mod 60,000. Record 10 names "Wanted" and record
    // 2000 "Hidden", written over records 500 and 3000 (which become records of no platform).
    constexpr std::size_t kRecords = 65535;
    std::vector<std::byte> name(6 + 12 * kRecords);
    test::put_be(name, 2, kRecords, 2);
    test::put_be(name, 4, 6, 2);
    for (std::size_t i = 0; i < kRecords; ++i) {
        const std::size_t r = 6 + 12 * i;
        test::put_be(name, r, 1, 2);
        test::put_be(name, r + 6, 1, 2);
        test::put_be(name, r + 8, 5, 2);
        test::put_be(name, r + 10, static_cast<std::uint32_t>(7 * i % 60000), 2);
    }
    const auto plant = [&](std::size_t record, std::size_t over, std::string_view text) {
        for (std::size_t k = 0; k < text.size(); ++k)
            name[6 + 12 * over + k] = static_cast<std::byte>(text[k]);
        test::put_be(name, 6 + 12 * record + 8, static_cast<std::uint32_t>(text.size()), 2);
        test::put_be(name, 6 + 12 * record + 10, static_cast<std::uint32_t>(12 * over), 2);
    };
    plant(10, 500, "Wanted");
    plant(2000, 3000, "Hidden");
    const std::vector<std::byte> collection = test::font_file(
        std::vector<std::vector<test::FontTable>>(64, test::minimal_tables(name)), true);
    const auto many = face_family_names(collection);
    ASSERT_EQ(many.size(), 64u);
    for (const auto& face : many) {
        EXPECT_LE(face.size(), 1024u);
        EXPECT_EQ(std::set<std::string>(face.begin(), face.end()).size(), face.size());
    }
    EXPECT_EQ(find_face_index(collection, "Wanted"), 0);
    EXPECT_FALSE(find_face_index(collection, "Hidden").has_value());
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
