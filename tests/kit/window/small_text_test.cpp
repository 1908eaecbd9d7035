// Small text at the sizes the interface uses most (10–13 pt) reaches its own colour: the darkest
// (in the dark palette, brightest) pixel of a line of muted or body text stands against the page
// with nearly the contrast of the text colour itself. Unhinted glyphs spread every horizontal
// stroke over two rows of grey pixels and never get there.
//
// The specimen is drawn through the window's OpenGL renderer and the plug-in's software renderer
// from the same frames, and written beside the other window pictures as
// "kit-small-text-<palette>-opengl.png" and "-software.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/gallery/software.hpp"
#include "kit/theme/palette.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

double linear(std::uint8_t c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) {
    return 0.2126 * linear(static_cast<std::uint8_t>(r)) +
           0.7152 * linear(static_cast<std::uint8_t>(g)) +
           0.0722 * linear(static_cast<std::uint8_t>(b));
}

double contrast(double la, double lb) {
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double contrast(tk::Color32 a, tk::Color32 b) {
    return contrast(luminance(a.r, a.g, a.b), luminance(b.r, b.g, b.b));
}

// The highest contrast against `page` of any pixel inside `r` (points, one pixel per point).
double peak_contrast(const std::vector<std::uint8_t>& px, int width, tk::Rect r, tk::Color32 page) {
    const double lp = luminance(page.r, page.g, page.b);
    double peak = 1.0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(std::ceil(r.max.y)); ++y) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(std::ceil(r.max.x)); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            if (i + 3 >= px.size())
                continue;
            peak = std::max(peak, contrast(luminance(px[i], px[i + 1], px[i + 2]), lp));
        }
    }
    return peak;
}

struct Line {
    float size_pt;
    bool muted;
    tk::Rect rect;
};

constexpr const char* kSpecimen = "Input gain −1.5 dB · 48 kHz · Loudness match · 0123456789";

class SmallText : public tk::OnXvfb {};

TEST_F(SmallText, TenToThirteenPointTextReachesItsOwnColourInBothPalettes) {
    for (const bool dark : {true, false}) {
        const char* name = dark ? "dark" : "light";
        SCOPED_TRACE(name);
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        tk::WindowOptions options{
            .title = "small text", .width_pt = 460, .height_pt = 214, .clock = clock};
        tk::gallery::SoftwarePicture software(options.clear_color, 2);
        auto w = open(std::move(options));
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        std::vector<Line> lines;
        const auto scene = [&](tk::Ui& ui) {
            lines.clear();
            ui.painter().rect_filled(ui.max_rect(), {}, p.background);
            float y = 12.0f;
            for (const float size : {10.0f, 11.0f, 12.0f, 13.0f}) {
                for (const bool muted : {true, false}) {
                    const tk::Galley g =
                        layout_line(ui.ctx(), kSpecimen, tk::FontId{.size_pt = size});
                    const tk::Vec2 at{14.0f, y};
                    paint_galley_at(ui.painter(), g, at, muted ? p.muted : p.text);
                    lines.push_back({size, muted, {at, at + g.size}});
                    y += std::round(size * 1.8f);
                }
                y += 4.0f;
            }
        };
        std::vector<std::uint8_t> gl;
        for (int frame = 0; frame < 6; ++frame) {
            clock->advance(1.0 / 60.0);
            const tk::FullOutput out = w->frame_now(scene, frame == 5 ? &gl : nullptr);
            const auto drawn = software.draw(out.frame, w->width_px(), w->height_px());
            ASSERT_TRUE(drawn.has_value()) << drawn.error();
        }
        const std::vector<std::uint8_t> sw = software.rgba();
        ASSERT_EQ(gl.size(), sw.size());
        save_gallery_photo(*w, std::string("kit-small-text-") + name + "-opengl.png", gl);
        save_gallery_photo(*w, std::string("kit-small-text-") + name + "-software.png", sw);
        ASSERT_EQ(lines.size(), 8u);
        for (const Line& line : lines) {
            const double nominal = contrast(line.muted ? p.muted : p.text, p.background);
            const double peak_gl = peak_contrast(gl, w->width_px(), line.rect, p.background);
            const double peak_sw = peak_contrast(sw, w->width_px(), line.rect, p.background);
            std::printf(
                "%s %2.0f pt %-5s nominal %.2f:1, peak %.2f:1 (OpenGL), %.2f:1 (software)\n", name,
                line.size_pt, line.muted ? "muted" : "text", nominal, peak_gl, peak_sw);
            SCOPED_TRACE(std::to_string(static_cast<int>(line.size_pt)) + " pt " +
                         (line.muted ? "muted" : "text"));
            EXPECT_GE(peak_gl, 0.9 * nominal);
            EXPECT_GE(peak_sw, 0.9 * nominal);
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
