// The parameter dial, its arc and caption fitting, the focus indicator and the slider grip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/palette.hpp"
#include "studio/components/instrument/dial.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/ink.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

constexpr float kDialPi = std::numbers::pi_v<float>;

std::vector<tk::shape::Path> dial_paths_of(const tk::RecordingSink& sink, float width) {
    std::vector<tk::shape::Path> out;
    for (const auto& s : sink.shapes)
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
            if (std::abs(p->stroke.width - width) < 1e-4f)
                out.push_back(*p);
    return out;
}

TEST(Dial, AnglesArcsAndTicks) {
    EXPECT_NEAR(dial_angle(0), -225 * kDialPi / 180, 1e-5f);
    EXPECT_NEAR(dial_angle(0.5f), -90 * kDialPi / 180, 1e-5f);
    EXPECT_NEAR(dial_angle(1), 45 * kDialPi / 180, 1e-5f);
    EXPECT_EQ(arc_segments(20, 0, 0.009f), 0);
    EXPECT_EQ(arc_segments(20, 0, 0.1f), 6);
    EXPECT_EQ(arc_segments(20, 0, 2.0f), 22);
    EXPECT_EQ(arc_segments(200, 0, 4.0f), 42);
    EXPECT_EQ(ring_dial_ticks(57.9f), 12);
    EXPECT_EQ(ring_dial_ticks(58.0f), 24);
}

TEST(Dial, PointerAndValueArcAcrossTheSweep) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    struct Case {
        float value;
        float pointer_angle;
        bool arc;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case k : {Case{0, dial_angle(0), false}, Case{0.003f, dial_angle(0.003f), false},
                         Case{0.004f, dial_angle(0.004f), true}, Case{0.5f, dial_angle(0.5f), true},
                         Case{1, dial_angle(1), true}, Case{nan, dial_angle(0), false}}) {
        SCOPED_TRACE(k.value);
        tk::RecordingSink sink;
        const tk::Painter painter(sink, {{0, 0}, {400, 400}});
        DialArgs args{.rect = {{0, 0}, {80, 100}},
                      .palette = kit::ThemePalette::dark_palette(),
                      .knob_size = 56,
                      .value = k.value};
        paint_dial(h.ctx.fonts(), painter, args, nullptr);
        const auto pointer = dial_paths_of(sink, 2.1f);
        ASSERT_EQ(pointer.size(), 1u);
        const tk::Vec2 d = pointer[0].points[1] - pointer[0].points[0];
        EXPECT_NEAR(std::remainder(std::atan2(d.y, d.x) - k.pointer_angle, 2 * kDialPi), 0.0f,
                    1e-3f);
        EXPECT_EQ(dial_paths_of(sink, 2.6f).size(), k.arc ? 1u : 0u);
    }
}

TEST(Dial, CaptionsFitTheirWidth) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    tk::FontRegistry& fonts = h.ctx.fonts();
    const tk::FontId font{.size_pt = 11};
    for (int i = 0; i < 3; ++i)
        h.frame({}, [&](tk::Ui& ui) {
            (void)fit_dial_label(ui.ctx().fonts(), "Threshold Release 压缩器", font, true, 30);
        });
    const float w = fonts.text_width("Threshold", font);
    // Within width + 0.25: never shortened.
    EXPECT_FALSE(fit_dial_label(fonts, "Threshold", font, false, w - 0.2f).shortened);
    // Too wide without shrinking: elided at the caller's size.
    const FittedLabel elided = fit_dial_label(fonts, "Threshold", font, false, w * 0.6f);
    EXPECT_TRUE(elided.shortened);
    EXPECT_FLOAT_EQ(elided.galley.font.size_pt, 11.0f);
    // Shrinking: half-point steps, not below 9, and only cut when the word still does not fit.
    const FittedLabel shrunk = fit_dial_label(fonts, "Threshold", font, true, w * 0.9f);
    EXPECT_FALSE(shrunk.shortened);
    EXPECT_LT(shrunk.galley.font.size_pt, 11.0f);
    EXPECT_GE(shrunk.galley.font.size_pt, 9.0f);
    EXPECT_EQ(std::fmod(shrunk.galley.font.size_pt * 2, 1.0f), 0.0f);
    const FittedLabel cut = fit_dial_label(fonts, "Threshold", font, true, w * 0.5f);
    EXPECT_TRUE(cut.shortened);
    EXPECT_FLOAT_EQ(cut.galley.font.size_pt, 9.0f);
    // A Chinese caption keeps its size and is cut.
    const FittedLabel cjk = fit_dial_label(fonts, "压缩器", font, true, 12);
    EXPECT_TRUE(cjk.shortened);
    EXPECT_FLOAT_EQ(cjk.galley.font.size_pt, 11.0f);
}

TEST(FocusIndicator, RingWinsOverTheHoverBracket) {
    struct Case {
        bool focus, hover;
        std::size_t ring, arms;
    };
    const tk::Context ctx;
    for (const Case k :
         {Case{true, true, 1, 0}, Case{false, true, 0, 2}, Case{false, false, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.focus) + std::to_string(k.hover));
        tk::RecordingSink sink;
        tk::Response r;
        r.has_focus = k.focus;
        r.hovered = k.hover;
        paint_focus_indicator(ctx, tk::Painter(sink, {{0, 0}, {100, 100}}), {{10, 10}, {60, 40}}, r,
                              hex(0x40a0ff));
        EXPECT_EQ(dial_paths_of(sink, 2.0f).size(), k.ring);
        EXPECT_EQ(dial_paths_of(sink, 1.5f).size(), k.arms);
    }
}

TEST(SliderGrip, PlacementHitsAndHoverZone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 30, {0, nan, 0, 0}, 10, 50).rect.width(), 26.0f);
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 30, {0, 3, 0, 0}, 10, 50).rect.width(), 8.0f);
    EXPECT_FLOAT_EQ(grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50).rect.width(), 57.0f);
    const GripRect line = grip_rect({0, 0}, 100, {0, nan, 0, 0}, 10, 50);
    EXPECT_FALSE(grip_hit_test(line, 50, line.rect.center().y, 0.5f).first);
    EXPECT_TRUE(grip_hover_zone(line, 50, line.rect.min.y - 8));
    EXPECT_FALSE(grip_hover_zone(line, 50, line.rect.min.y - 8.5f));
    const GripRect tab = grip_rect({0, 0}, 100, {1, nan, 20, 10}, 10, 50);
    const float mid = tab.rect.center().y;
    EXPECT_TRUE(grip_hit_test(tab, 50, mid, 0.5f).first);
    EXPECT_NEAR(grip_hit_test(tab, 50, mid + 3, 0.5f).second, 3.0f, 1e-4f);
    EXPECT_FALSE(grip_hit_test(tab, 50, mid, 1.0f).first);  // the handle is at the top
    const GripRect no_handle = grip_rect({0, 0}, 100, {1, nan, 20, 0}, 10, 50);
    EXPECT_FALSE(grip_hit_test(no_handle, 50, no_handle.rect.center().y, 0.5f).first);
}

}  // namespace
}  // namespace dizirev::studio
