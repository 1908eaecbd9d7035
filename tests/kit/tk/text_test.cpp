#include "kit/tk/text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "kit/tk/text_edit.hpp"

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

TEST(Galley, WrapsAtTheWidthAndKeepsEveryWord) {
    test::Harness h;
    const std::string text =
        "Finished stereo mixes go through the chain once, and the limiter holds the ceiling.";
    Galley g;
    h.settle([&](Ui& ui) { g = ui.fonts().layout(text, FontId{}, 120.0f); });
    ASSERT_GT(g.rows.size(), 2u);
    std::string joined;
    float y = 0.0f;
    for (const auto& row : g.rows) {
        EXPECT_LE(row.rect.width(), 120.0f) << row.text;
        EXPECT_EQ(row.rect.min.y, y);
        y = row.rect.max.y;
        joined += (joined.empty() ? "" : " ") + row.text;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(g.size.y, y);
    // Explicit line breaks are rows of their own.
    h.frame({}, [&](Ui& ui) { g = ui.fonts().layout("one\ntwo\n\nfour", FontId{}); });
    ASSERT_EQ(g.rows.size(), 4u);
    EXPECT_EQ(g.rows[2].text, "");
    EXPECT_EQ(g.text(), "one\ntwo\n\nfour");
}

TEST(Galley, ElidesWithAnEllipsisAtACharacterBoundary) {
    test::Harness h;
    struct Case {
        std::string text;
        float max_width;
        bool elided;
    } cases[] = {
        {"Short", 200.0f, false},
        {"A rather long preset name that cannot fit", 90.0f, true},
        {"Привет, мир и все остальные", 60.0f, true},
        {"two\nlines", 500.0f, true},
    };
    h.settle([&](Ui& ui) {
        for (const auto& c : cases)
            ui.fonts().layout_elided(c.text, FontId{}, c.max_width);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Galley g;
        h.frame({}, [&](Ui& ui) { g = ui.fonts().layout_elided(c.text, FontId{}, c.max_width); });
        ASSERT_EQ(g.rows.size(), 1u);
        EXPECT_EQ(g.elided, c.elided);
        const std::string& row = g.rows[0].text;
        if (c.elided) {
            ASSERT_GE(row.size(), 3u);
            EXPECT_EQ(row.substr(row.size() - 3), "…");
            EXPECT_EQ(c.text.compare(0, row.size() - 3, row, 0, row.size() - 3), 0);
            EXPECT_LE(g.size.x, c.max_width);
        } else {
            EXPECT_EQ(row, c.text);
        }
    }
}

TEST(FontRegistry, BakesSizesAndCjkGlyphsOnlyWhenUsed) {
    test::Harness h;
    if (h.ctx.fonts().files().cjk.empty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    const std::string cjk = "日本語のテキスト";  // 8 distinct characters
    const auto scene = [&](Ui& ui) {
        ui.label(cjk, FontId{.size_pt = 22.0f});
        ui.label("Latin", FontId{.family = FontFamily::Monospace, .size_pt = 9.0f});
    };
    h.settle(scene);
    EXPECT_EQ(h.ctx.fonts().cjk_glyph_count(), 8u);
    EXPECT_FALSE(h.ctx.fonts().needs_rebuild());
    ImFont* big = h.ctx.fonts().font_for(FontId{.size_pt = 22.0f});
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->FontSize, 22.0f);
    EXPECT_NE(big->FindGlyphNoFallback(0x8A9E), nullptr);  // 語
    EXPECT_EQ(big->FindGlyphNoFallback(0x4E2D), nullptr);  // 中, never used
    EXPECT_EQ(
        h.ctx.fonts().font_for(FontId{.family = FontFamily::Monospace, .size_pt = 9.0f})->FontSize,
        9.0f);

    // The budget caps how many CJK characters are ever baked.
    std::string many;
    for (std::uint32_t c = 0x4E00; c < 0x4E00 + FontRegistry::kCjkGlyphBudget + 500; ++c) {
        many += static_cast<char>(0xE0 | (c >> 12));
        many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (c & 0x3F));
    }
    h.ctx.fonts().note_text(many, nullptr);
    EXPECT_EQ(h.ctx.fonts().cjk_glyph_count(), FontRegistry::kCjkGlyphBudget);
}

// Small sizes are rasterised hinted, large ones not; both advance by the face's own metrics, so
// text is as wide at 11 pt as half of it at 22 pt, for the interface face, its fallback's
// symbols and the monospace face alike.
TEST(FontRegistry, HintedSmallSizesLayOutAsLargeOnes) {
    test::Harness h;
    const std::string texts[] = {"Loudness match −14 LUFS", "Привет, мир", "→ ▶ ⏵ …"};
    for (const FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
        const auto scene = [&](Ui& ui) {
            for (const std::string& t : texts)
                for (const float size : {11.0f, 22.0f})
                    ui.label(t, FontId{.family = family, .size_pt = size});
        };
        h.settle(scene);
        for (const std::string& t : texts) {
            SCOPED_TRACE(t);
            const float small = h.ctx.fonts().text_width(t, {.family = family, .size_pt = 11.0f});
            const float large = h.ctx.fonts().text_width(t, {.family = family, .size_pt = 22.0f});
            EXPECT_GT(small, 10.0f);
            EXPECT_NEAR(small * 2.0f, large, 0.01f);
        }
    }
}

// The symbols of the value texts (a ratio's "∶", "−∞", "≤ 1 dB") come from the interface face
// or its fallback at every size, hinted or not: none is drawn as the missing-glyph box.
TEST(FontRegistry, ValueSymbolsHaveGlyphsAtEverySize) {
    test::Harness h;
    const auto scene = [](Ui& ui) {
        for (const float size : {11.0f, 22.0f})
            ui.label("4.0\u22361 \u2212\u221e \u2264 \u2265", FontId{.size_pt = size});
    };
    h.settle(scene);
    for (const float size : {11.0f, 22.0f}) {
        SCOPED_TRACE(size);
        ImFont* font = h.ctx.fonts().font_for(FontId{.size_pt = size});
        ASSERT_NE(font, nullptr);
        for (const ImWchar c : {0x2236, 0x2212, 0x221E, 0x2264, 0x2265}) {
            SCOPED_TRACE(c);
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr);
        }
    }
}

TEST(FontRegistry, RebakesAtANewScale) {
    test::Harness h;
    const auto scene = [](Ui& ui) { ui.label("Scale", FontId{.size_pt = 13.0f}); };
    h.settle(scene);
    h.viewport.native_pixels_per_point = 2.0f;
    h.settle(scene);
    EXPECT_EQ(h.ctx.fonts().font_for(FontId{.size_pt = 13.0f})->FontSize, 26.0f);
}

// Whether a vertex of the frame's meshes samples the atlas at the top-left corner of `glyph`,
// as the first vertex of a quad drawing that glyph does.
bool draws_glyph(const FullOutput& out, const ImFontGlyph& glyph) {
    for (const auto& p : out.frame.primitives)
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
            for (const renderer::Vertex& v : m->vertices)
                if (v.u == glyph.U0 && v.v == glyph.V0)
                    return true;
    return false;
}

// ImGui draws every character beyond U+FFFF as U+FFFD. Emoji (and the symbols outside the baked
// ranges) come from the emoji face at every size, hinted or not, in labels, in a family of its own
// font files and in a text field, idle or being edited; the galley keeps the real characters.
TEST(FontRegistry, EmojiAreDrawnFromTheEmojiFace) {
    test::Harness h;
    h.viewport.screen_rect = {{0, 0}, {600, 300}};
    if (h.ctx.fonts().files().emoji.empty())
        GTEST_SKIP() << "fonts-symbola is not installed";
    const std::string name = "Night \U0001F525 drive \U0001F3B8";
    h.ctx.fonts().register_file_family("labels", {{h.ctx.fonts().files().fallback, 0}});
    const FontId small{.size_pt = 11.0f};
    const FontId large{.size_pt = 22.0f};
    const FontId mono{.family = FontFamily::Monospace, .size_pt = 12.0f};
    const FontId labels = h.ctx.fonts().font_of("labels", 14.0f);
    std::string field = name;
    const auto scene = [&](Ui& ui) {
        for (const FontId f : {small, large, mono, labels})
            ui.label(name + " \u2764", f);
        text_edit_at(ui, ui.id("e"), {{300, 10}, {560, 40}}, field, TextEditOptions{.font = small});
    };
    const auto check = [&](const FullOutput& out) {
        const char32_t fire = h.ctx.wide_chars().stand_in(U'\U0001F525');
        for (const FontId f : {small, large, mono, labels}) {
            SCOPED_TRACE(f.size_pt);
            ImFont* font = h.ctx.fonts().font_for(f);
            ASSERT_NE(font, nullptr);
            const ImFontGlyph* missing = font->FindGlyphNoFallback(0xFFFD);
            ASSERT_NE(missing, nullptr);
            EXPECT_FALSE(draws_glyph(out, *missing)) << "an emoji drawn as U+FFFD";
            for (const ImWchar c : {static_cast<ImWchar>(fire), ImWchar{0x2764}}) {
                const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
                ASSERT_NE(glyph, nullptr) << c;
                EXPECT_TRUE(glyph->Visible);
                EXPECT_TRUE(draws_glyph(out, *glyph)) << c;
            }
        }
    };
    h.settle(scene);
    EXPECT_EQ(h.ctx.fonts().emoji_glyph_count(), 3u);
    check(h.frame({}, scene));
    // Being edited, the field draws its own copy of the text.
    h.frame({test::move_to({400, 25}), test::press({400, 25})}, scene);
    h.frame({test::release({400, 25})}, scene);
    h.settle(scene);
    check(h.frame({}, scene));
    EXPECT_EQ(field, name);
    // Wrapped after the fire, the rows hold the real characters.
    const float wrap = h.ctx.fonts().text_width("Night \U0001F525", large) + 4.0f;
    Galley g;
    h.frame({}, [&](Ui& ui) { g = ui.fonts().layout(name, large, wrap); });
    EXPECT_EQ(g.text(), "Night \U0001F525\ndrive \U0001F3B8");
    // An emoji is as wide as its glyph, not as the missing-glyph mark.
    const ImFontGlyph* fire = h.ctx.fonts().font_for(large)->FindGlyphNoFallback(
        static_cast<ImWchar>(h.ctx.wide_chars().stand_in(U'\U0001F525')));
    ASSERT_NE(fire, nullptr);
    EXPECT_NEAR(h.ctx.fonts().text_width("\U0001F525", large), fire->AdvanceX, 0.01f);
}

}  // namespace dizirev::tk
