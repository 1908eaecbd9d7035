// The label typefaces: which face shows a label, and how a label is fitted into its box. Widths
// are measured with the toolkit's own layout, never written down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/tk/painter.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/studio/recording.hpp"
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

// The kit's fonts and the label faces registered with a context.
struct LabelFaces : ::testing::Test {
    tk::test::Harness h;
    void SetUp() override {
        kit::register_fonts(h.ctx);
        register_typefaces(h.ctx);
    }
};

// The boxes of the glyphs a frame drew (their quads in the font atlas; a solid shape's vertices
// all sit on the atlas's white texel), in drawing order.
std::vector<tk::Rect> glyph_boxes(const tk::FullOutput& out) {
    std::vector<tk::Rect> boxes;
    for (const auto& p : out.frame.primitives) {
        const auto* m = std::get_if<renderer::Mesh>(&p.content);
        if (m == nullptr || m->texture != renderer::TextureId{})
            continue;
        for (std::size_t i = 0; i + 4 <= m->vertices.size(); i += 4) {
            const auto& v = m->vertices;
            if (v[i].u == v[i + 2].u || v[i].v == v[i + 2].v)
                continue;
            tk::Rect r{{v[i].x, v[i].y}, {v[i].x, v[i].y}};
            for (std::size_t k = 1; k < 4; ++k)
                r = r.union_with({{v[i + k].x, v[i + k].y}, {v[i + k].x, v[i + k].y}});
            boxes.push_back(r);
        }
    }
    return boxes;
}

// The digital face's own hyphen is a small square, which before a number reads as a dot
// ("·3.4 dB"). A reading's sign, as the number formatter writes it ("-") or as a minus sign, is
// drawn as a bar: wider than tall, across the middle of the digits.
TEST_F(LabelFaces, TheDigitalFacesSignIsABarAtTheDigitsMiddle) {
    const LabelFont digital = resolve_label_font(h.ctx, "digital", "-3.4 dB", 60, false);
    ASSERT_EQ(digital.key, "digital");
    const auto drawn = [&](std::string_view text) {
        const auto scene = [&](tk::Ui& ui) {
            ui.painter().text({20, 20}, std::string(text), digital.font,
                              tk::Color32::from_rgb(255, 255, 255));
        };
        h.settle(scene);
        return glyph_boxes(h.frame({}, scene));
    };
    const std::vector<tk::Rect> digit = drawn("0");
    ASSERT_EQ(digit.size(), 1u);
    for (const std::string_view sign : {"-", "\u2212"}) {
        SCOPED_TRACE(sign);
        const std::vector<tk::Rect> boxes = drawn(sign);
        ASSERT_EQ(boxes.size(), 1u);
        const tk::Rect bar = boxes.front();
        EXPECT_GT(bar.width(), 1.4f * bar.height()) << bar.width() << " x " << bar.height();
        EXPECT_LT(bar.height(), 0.4f * digit.front().height());
        EXPECT_NEAR(bar.center().y, digit.front().center().y, 0.2f * digit.front().height());
    }
}

// Runs one frame so that the sizes in use are baked, then measures.
struct Fitting : LabelFaces {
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

TEST_F(Fitting, WrappedRowsShareTheBlocksLeftEdge) {
    const LabelFont font = resolve_label_font(h.ctx, "serif", "Stereo width control", 21, false);
    const float w = fit({{0, 0}, {1000, 40}}, "Stereo width control", font).galley.size.x;
    const tk::Rect box{{10, 10}, {10 + 0.4f * w, 34}};
    test::Recorder rec;
    for (int i = 0; i < 3; ++i) {
        rec.clear();
        h.frame({}, [&](tk::Ui& ui) {
            paint_fitted_text(ui.ctx(), rec.painter, box, "Stereo width control", font,
                              tk::Color32{255, 255, 255, 255});
        });
    }
    const auto rows = rec.all<tk::shape::Text>();
    ASSERT_GE(rows.size(), 2u);
    float widest = 0.0f;
    for (const auto* r : rows) {
        SCOPED_TRACE(r->text);
        EXPECT_FLOAT_EQ(r->pos.x, rows.front()->pos.x);
        widest = std::max(widest, kit::text_width(h.ctx, r->text, r->font));
    }
    // The block itself is centred on the box.
    EXPECT_NEAR(rows.front()->pos.x + widest / 2.0f, box.center().x, 1.0f);
}

// The engraved rules of a plate label: two pairs around the text, only in a tall, full-size box.
TEST_F(Fitting, LabelStripDrawsRulesOnlyInTallFullSizeBoxes) {
    tk::RecordingSink sink;
    const LabelStyle style{.typeface = "serif",
                           .text = tk::Color32{230, 230, 230, 255},
                           .rule = tk::Color32{200, 100, 50, 255}};
    const auto rules_in = [&](tk::Rect rect, bool compact, bool rules) {
        std::vector<tk::shape::Path> out;
        h.frame({}, [&](tk::Ui& ui) {
            sink.shapes.clear();
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            paint_label_strip(recorded, style, rect, "Drive", compact, rules);
        });
        for (const auto& s : sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
                out.push_back(*p);
        return out;
    };
    // Text box = rect less 1 point above and below: 36 high is taller than 34, 35 is not.
    const auto tall = rules_in({{0, 0}, {200, 38}}, false, true);
    ASSERT_EQ(tall.size(), 4u);
    EXPECT_TRUE(rules_in({{0, 0}, {200, 36}}, false, true).empty());
    EXPECT_TRUE(rules_in({{0, 0}, {200, 38}}, true, true).empty());
    EXPECT_TRUE(rules_in({{0, 0}, {200, 38}}, false, false).empty());
    // Above then below, each a 1.25 rule and a 0.7 rule 3 points further out.
    const float cy = 19.0f;
    const float widths[] = {1.25f, 0.7f, 1.25f, 0.7f};
    const float ys[] = {cy - 0.37f * 36.0f, cy - 0.37f * 36.0f - 3.0f, cy + 0.37f * 36.0f,
                        cy + 0.37f * 36.0f + 3.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(tall[i].stroke.width, widths[i]);
        ASSERT_EQ(tall[i].points.size(), 2u);
        EXPECT_NEAR(tall[i].points[0].y, ys[i], 1e-4f);
        // Inset from the text box (6 points in from the rect) by (0.05 + 0.035 × offset) × width.
        const float inset = (0.05f + (i % 2 == 1 ? 0.105f : 0.0f)) * 188.0f;
        EXPECT_NEAR(tall[i].points[0].x, 6.0f + inset, 1e-3f);
        EXPECT_NEAR(tall[i].points[1].x, 194.0f - inset, 1e-3f);
        // The rule colour faded to 0.72: darker and less opaque than the colour given.
        EXPECT_LT(tall[i].stroke.color.a, 255);
    }
    // In a box taller than 40 points the inner rules stay 0.37 × 40 from the centre.
    const auto taller = rules_in({{0, 0}, {200, 82}}, false, true);
    ASSERT_EQ(taller.size(), 4u);
    EXPECT_NEAR(taller[0].points[0].y, 41.0f - 14.8f, 1e-4f);
    EXPECT_NEAR(taller[2].points[0].y, 41.0f + 14.8f, 1e-4f);
}

}  // namespace
}  // namespace dizirev::studio
