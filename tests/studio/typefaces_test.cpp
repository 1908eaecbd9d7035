// The label typefaces: which face shows a label, and how a label is fitted into its box. Widths
// are measured with the toolkit's own layout, never written down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

TEST(LabelTypefaces, ChoosesAFaceThatShowsTheText) {
    struct Case {
        const char* typeface;
        const char* text;
        bool compact;
        const char* key;
        float size;
    };
    const std::vector<Case> cases{
        {"barlow", "Dynamics", false, "barlow", 26.5f},
        {"barlow", "Naïve – it’s", false, "barlow", 26.5f},
        {"script", "压缩器", false, "brush", 27},
        {"script", "压缩器", true, "brush", 17.5f},
        {"script", "动态压缩", false, "engraved", 21},  // 动 is not in the brush list
        {"script", "Динамика", false, "script", 26.5f},
        {"script", "Ελληνικά", true, "script", 26.5f},
        {"barlow", "Динамика", false, "ui", 26.5f},
        {"barlow", "专业", false, "stamp", 26},
        {"barlow", "动态压缩", true, "block", 14},
        {"serif", "动态压缩", false, "engraved", 21},
        {"mono", "压缩", false, "block", 19},
        {"digital", "音量 ☃", false, "ui", 26.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.typeface) + " " + k.text);
        const LabelChoice c = choose_label_typeface(k.typeface, k.text, 26.5f, k.compact);
        EXPECT_EQ(c.key, k.key);
        EXPECT_FLOAT_EQ(c.size, k.size);
    }
}

TEST(LabelTypefaces, EveryFaceIsInstalledAndRegistered) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    register_typefaces(h.ctx);
    for (const LabelFaceSource& s : label_face_sources()) {
        SCOPED_TRACE(s.key);
        EXPECT_FALSE(find_label_face(s.key).path.empty());
        EXPECT_TRUE(h.ctx.fonts().has_family(s.key));
    }
    const LabelFont latin = resolve_label_font(h.ctx, "barlow", "Gain", 26.5f, false);
    EXPECT_EQ(latin.key, "barlow");
    EXPECT_NE(latin.font.file_family, 0);
    const LabelFont mono = resolve_label_font(h.ctx, "mono", "-14.0", 12, false);
    EXPECT_EQ(mono.font.family, tk::FontFamily::Monospace);
    // A key without a family falls back to the interface font at the capped size.
    const LabelFont missing = resolve_label_font(h.ctx, "nonesuch", "Gain", 26.5f, true);
    EXPECT_EQ(missing.key, "ui");
    EXPECT_FLOAT_EQ(missing.size, 14.0f);
    EXPECT_EQ(missing.font.file_family, 0);
}

// The digital face is a squared face with letters of their own widths, as a readout's unit needs
// ("0.0 dB"): a segment display face sets every character in the same cell of lit bars, and its
// "dB" reads "]3".
TEST(LabelTypefaces, TheDigitalFaceHasRealLetters) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    register_typefaces(h.ctx);
    const LabelFont digital = resolve_label_font(h.ctx, "digital", "0.0 dB", 20, false);
    ASSERT_EQ(digital.key, "digital");
    float narrow = 0, wide = 0;
    for (int i = 0; i < 3; ++i)
        h.frame({}, [&](tk::Ui& ui) {
            narrow = kit::text_width(ui.ctx(), "il", digital.font);
            wide = kit::text_width(ui.ctx(), "MW", digital.font);
        });
    EXPECT_LT(narrow, 0.75f * wide);
}

// Runs one frame so that the sizes in use are baked, then measures.
struct Fitting : ::testing::Test {
    tk::test::Harness h;
    void SetUp() override {
        kit::register_fonts(h.ctx);
        register_typefaces(h.ctx);
    }
    FittedText fit(tk::Rect rect, const std::string& text, const LabelFont& font) {
        FittedText out;
        for (int i = 0; i < 3; ++i)
            h.frame({}, [&](tk::Ui& ui) { out = fit_text(ui.ctx(), rect, text, font); });
        return out;
    }
};

TEST_F(Fitting, ShrinksInHalfPointsWrapsLongLabelsAndNeverGoesBelowSix) {
    const LabelFont font = resolve_label_font(h.ctx, "serif", "Saturation", 21, false);
    // The label's width at its own size, measured.
    const FittedText whole = fit({{0, 0}, {1000, 40}}, "Saturation", font);
    ASSERT_GT(whole.galley.size.x, 0.0f);
    EXPECT_FLOAT_EQ(whole.galley.font.size_pt, 21.0f);
    const float w21 = whole.galley.size.x;
    // Half as wide: shrunk to the half point below half the size.
    const FittedText half = fit({{0, 0}, {w21 / 2, 40}}, "Saturation", font);
    EXPECT_FALSE(half.wrapped);
    EXPECT_LE(half.galley.font.size_pt, 10.5f);
    EXPECT_GE(half.galley.font.size_pt, 10.0f);
    EXPECT_EQ(std::fmod(half.galley.font.size_pt * 2.0f, 1.0f), 0.0f);
    // Far too narrow: never below 6 points, even if it overflows.
    const FittedText tiny = fit({{0, 0}, {8, 12}}, "Saturation", font);
    EXPECT_FLOAT_EQ(tiny.galley.font.size_pt, 6.0f);
    // Seven or more characters in a box 21 points high that would need less than 9.5 points
    // wrap onto lines of 8 to 10.5 points; six characters are only shrunk.
    const LabelFont ui_font = resolve_label_font(h.ctx, "serif", "Stereo width control", 21, false);
    const float w_long = fit({{0, 0}, {1000, 40}}, "Stereo width control", ui_font).galley.size.x;
    // 0.4 of its width would need 8 points.
    const FittedText wrapped = fit({{0, 0}, {0.4f * w_long, 24}}, "Stereo width control", ui_font);
    EXPECT_TRUE(wrapped.wrapped);
    EXPECT_GE(wrapped.galley.rows.size(), 2u);
    EXPECT_GE(wrapped.galley.font.size_pt, 8.0f);
    EXPECT_LE(wrapped.galley.font.size_pt, 10.5f);
    EXPECT_LE(wrapped.galley.size.y, 24.0f);
    // In a box lower than 21 points it is only shrunk.
    EXPECT_FALSE(fit({{0, 0}, {0.4f * w_long, 20.5f}}, "Stereo width control", ui_font).wrapped);
    const FittedText six = fit({{0, 0}, {20, 24}}, "Stereo", ui_font);
    EXPECT_FALSE(six.wrapped);
    EXPECT_EQ(six.galley.rows.size(), 1u);
}

}  // namespace
}  // namespace dizirev::studio
