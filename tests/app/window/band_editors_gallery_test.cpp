// Photographs of the plot's band editors, each drawn over a plain plot frame (grid, 0 dB line, the
// curves the plot itself would draw), through the real window shell on the kit's Xvfb server, in
// both palettes and through both renderers: the tone editor with the pointer on its presence
// handle (the band's own area shaded), and the contour editor at rest, its value boxes naming
// each band's frequency and present reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/views/band_editors.hpp"
#include "app/views/copy.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class BandEditorsGallery : public tk::OnXvfb {};

namespace pid = dsp::param_id;

// The plot's own layer under an editor: a frame, decade lines and the 0 dB line.
void plain_plot(const tk::Painter& painter, const PlotFrame& f, const kit::ThemePalette& p) {
    painter.rect_filled(f.rect(), tk::CornerRadii::same(6.0f), p.surface);
    const tk::Stroke grid{1.0f, p.border};
    for (const float hz : {100.0f, 1000.0f, 10000.0f}) {
        const float x = f.left + f.width() * std::log10(hz / 20.0f) / 3.0f;
        painter.line_segment({x, f.top}, {x, f.bottom}, grid);
    }
    const float y0 = f.top + f.height() * f.eq_top_db() / 20.0f;
    painter.line_segment({f.left, y0}, {f.right, y0}, grid);
    painter.rect_stroke(f.rect(), tk::CornerRadii::same(6.0f), grid, tk::StrokeKind::Inside);
}

// A falling spectrum with a bump in the low mids, for the plot's spectrum line.
std::array<float, kCurvePoints> gallery_spectrum() {
    std::array<float, kCurvePoints> db{};
    for (std::size_t i = 0; i < kCurvePoints; ++i) {
        const float t = static_cast<float>(i) / 240.0f;
        db[i] = -28.0f - 34.0f * t + 7.0f * std::exp(-std::pow((t - 0.3f) / 0.08f, 2.0f));
    }
    return db;
}

TEST_F(BandEditorsGallery, ToneAndContourOverAPlot) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = open(tk::WindowOptions{.title = "band editors",
                                          .width_pt = 900,
                                          .height_pt = 600,
                                          .zoom = 1.0f,
                                          .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        const tk::Color32 accent = tk::Color32::from_hex(dark ? 0xFF7445 : 0xBA3F18);

        BandEditorInputs tone;
        tone.patch.values[pid::kBass] = 3.5f;
        tone.patch.values[pid::kBody] = -2.5f;
        tone.patch.values[pid::kPresence] = 4.0f;
        tone.patch.values[pid::kAir] = 2.0f;
        tone.sample_rate = 44100;
        BandEditorInputs contour = tone;
        contour.patch.values[pid::kBassControl] = 70.0f;
        contour.patch.values[pid::kLowMidControl] = 45.0f;
        contour.patch.values[pid::kHarshnessControl] = 85.0f;
        const PlotFrame tone_frame{20.0f, 20.0f, 880.0f, 280.0f, 0.0f, -80.0f};
        const PlotFrame contour_frame{20.0f, 310.0f, 880.0f, 580.0f, 0.0f, -80.0f, true};
        const auto spectrum = gallery_spectrum();
        std::uint8_t view_mode = 0;
        std::vector<AppCommand> commands;

        const auto scene = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            plain_plot(ui.painter(), tone_frame, palette);
            ui.painter()
                .with_clip(tone_frame.rect())
                .polyline(curve_points(tone_frame, spectrum), false,
                          tk::Stroke{1.2f, palette.muted});
            ui.painter()
                .with_clip(tone_frame.rect())
                .polyline(tone_curve_points(tone_frame, tone.patch, tone.sample_rate), false,
                          tk::Stroke{2.0f, accent});
            tk::Ui top = ui.child(tone_frame.rect(), tk::Layout{}, ui.id().with("tone-plot"));
            (void)tone_band_editor(top, tone, view_mode, tone_frame, accent, commands);

            plain_plot(ui.painter(), contour_frame, palette);
            tk::Ui bottom =
                ui.child(contour_frame.rect(), tk::Layout{}, ui.id().with("contour-plot"));
            contour_band_editor(bottom, contour, contour_frame, commands);
        };
        const tk::Vec2 presence = tone_handles(tone_frame, tone.patch, 44100)[2].shown_point;
        photograph_script(*win, scene, {{tk::event::PointerMoved{presence}}, {}, {}},
                          std::string("app-band-editors-") + (dark ? "dark" : "light") + ".png");
        EXPECT_TRUE(commands.empty());  // hovering edits nothing
    }
}

}  // namespace
}  // namespace dizirev::app
