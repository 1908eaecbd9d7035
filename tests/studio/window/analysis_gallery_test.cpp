// Photographs of the analysis painters through the real window shell on the kit's Xvfb server,
// in both palettes, each frame drawn by the OpenGL renderer and by the plug-in's software
// renderer: one page per family, fed with synthetic measurements, and a page of unusable inputs
// that must leave the background untouched.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "studio/components/analysis/field_stage.hpp"
#include "studio/components/analysis/fold.hpp"
#include "studio/components/analysis/harmonic.hpp"
#include "studio/components/analysis/level_meter.hpp"
#include "studio/components/analysis/loudness.hpp"
#include "studio/components/analysis/paired.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/analysis/ribbon.hpp"
#include "studio/components/analysis/seven_segment.hpp"
#include "studio/components/analysis/vectors.hpp"
#include "studio/components/instrument/transfer_curve.hpp"
#include "studio/components/waveform_preview/lane.hpp"
#include "tests/support/analysis_pages.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::studio {
namespace {

class AnalysisGallery : public tk::OnXvfb {};

constexpr int kWidth = 960;
// The pages are hairlines and stacked translucent meshes: the renderers round many pixels a step
// or two apart (a mean over the widgets' 0.05) and disagree on more edge pixels than a widget has.
// Beyond the tolerance, at most 1 pixel in 1000.
constexpr tk::gallery::RendererAgreement kAnalysisAgreement{
    .tolerance = 3, .beyond_share = 0.001, .mean_difference = 0.2};

// Settles a scene over a few frames, then photographs one into build/tests/kit/`name`.
std::vector<std::uint8_t> photograph_page(tk::Window& w, const std::function<void(tk::Ui&)>& scene,
                                          const std::string& name) {
    for (int i = 0; i < 6; ++i)
        w.frame_now(scene);
    std::vector<std::uint8_t> px;
    w.frame_now(scene, &px);
    tk::save_gallery_photo(w, name, px, kAnalysisAgreement);
    return px;
}
constexpr int kHeight = 600;

struct Page {
    std::string name;
    std::function<void(tk::Ui&, const kit::ThemePalette&, const gallery_data::Data&)> draw;
};

std::vector<Page> pages() {
    return {
        {"loudness", gallery_data::draw_loudness_page},
        {"fold", gallery_data::draw_fold_page},
        {"spectrum", gallery_data::draw_spectrum_page},
        {"harmonic", gallery_data::draw_harmonic_page},
        {"stereo", gallery_data::draw_stereo_page},
        {"transport", gallery_data::draw_transport_page},
    };
}

TEST_F(AnalysisGallery, EveryFamilyInBothPalettesThroughBothRenderers) {
    const gallery_data::Data data = gallery_data::make_data();
    for (const Page& page : pages()) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(page.name + (dark ? " dark" : " light"));
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            const kit::ThemePalette palette =
                dark ? kit::ThemePalette::dark_palette() : kit::ThemePalette::light_palette();
            auto w = open(tk::WindowOptions{.title = "analysis " + page.name,
                                            .width_pt = kWidth,
                                            .height_pt = kHeight,
                                            .clear_color = palette.background,
                                            .clock = clock});
            ASSERT_NE(w, nullptr);
            kit::register_fonts(w->context());
            const auto scene = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
                page.draw(ui, palette, data);
            };
            const auto px = photograph_page(
                *w, scene, "studio-" + page.name + (dark ? "-dark.png" : "-light.png"));
            // Something was drawn besides the background.
            std::size_t painted = 0;
            for (std::size_t i = 0; i + 3 < px.size(); i += 4)
                painted += px[i] != palette.background.r || px[i + 1] != palette.background.g ||
                           px[i + 2] != palette.background.b;
            EXPECT_GT(painted, px.size() / 4 / 50);
        }
    }
}

TEST_F(AnalysisGallery, UnusableInputsLeaveTheBackgroundUntouched) {
    const gallery_data::Data data = gallery_data::make_data();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        const kit::ThemePalette palette =
            dark ? kit::ThemePalette::dark_palette() : kit::ThemePalette::light_palette();
        auto w = open(tk::WindowOptions{.title = "analysis unusable",
                                        .width_pt = 480,
                                        .height_pt = 320,
                                        .clear_color = palette.background,
                                        .clock = clock});
        ASSERT_NE(w, nullptr);
        kit::register_fonts(w->context());
        const auto scene = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            gallery_data::draw_unusable_page(ui, palette, data);
        };
        const auto px = photograph_into(
            *w, scene, dark ? "studio-unusable-dark.png" : "studio-unusable-light.png");
        std::size_t painted = 0;
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            painted += px[i] != palette.background.r || px[i + 1] != palette.background.g ||
                       px[i + 2] != palette.background.b;
        EXPECT_EQ(painted, 0u);
    }
}

}  // namespace
}  // namespace dizirev::studio
