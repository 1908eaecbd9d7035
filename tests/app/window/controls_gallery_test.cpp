// Photographs of the controls area through the real window shell on the kit's Xvfb server: all
// seven pages in both palettes, through both renderers, with a patch away from its defaults and
// live readings on the meters, so that faces, plates and readouts all show something.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/views/controls.hpp"
#include "app/views/copy.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class ControlsGallery : public tk::OnXvfb {};

// The plates cover the pages with texture overlays and shaded meshes, where the software renderer
// rounds every texel filter and blend to 8 bits: the mean difference grows with the textured
// area, while no pixel but an edge pixel differs by more than the tolerance.
constexpr tk::gallery::RendererAgreement kPlateAgreement{.beyond_share = 0.0003,
                                                         .mean_difference = 0.15};

ControlsFrame lively_frame() {
    ControlsFrame f;
    dsp::Patch& p = f.params;
    p.values[dsp::param_id::kInput] = -2.5f;
    p.values[dsp::param_id::kLowCut] = 30.0f;
    p.values[dsp::param_id::kBass] = 2.5f;
    p.values[dsp::param_id::kBody] = -1.5f;
    p.values[dsp::param_id::kPresence] = 3.0f;
    p.values[dsp::param_id::kAir] = 1.5f;
    p.values[dsp::param_id::kBassControl] = 40.0f;
    p.values[dsp::param_id::kLowMidControl] = 65.0f;
    p.values[dsp::param_id::kHarshnessControl] = 25.0f;
    p.values[dsp::param_id::kRatio] = 4.0f;
    p.values[dsp::param_id::kCompressionMix] = 60.0f;
    p.values[dsp::param_id::kDrive] = 12.0f;
    p.values[dsp::param_id::kSaturationMix] = 70.0f;
    p.values[dsp::param_id::kWidth] = 130.0f;
    p.values[dsp::param_id::kBalance] = -20.0f;
    p.values[dsp::param_id::kGain] = 4.0f;
    p.values[dsp::param_id::kStereoLink] = 60.0f;
    p.switch_byte(dsp::param_id::kColourEnabled) = 0;  // one page shows a switched-off stage
    f.live_contour_db = {4.0f, 9.0f, 0.0f};
    f.plate.compressor_reduction_db = 6.2f;
    f.plate.limiter_reduction_db = 3.4f;
    f.plate.tape = true;
    f.plate.duration_s = 200.0;
    f.plate.position_s = 64.0;
    f.plate.show_levels = true;
    f.plate.reel_levels_db = {-9.0f, -12.0f};
    return f;
}

TEST_F(ControlsGallery, EveryPageInBothPalettes) {
    static const char* const kNames[] = {"tone",  "contour", "dynamics", "colour",
                                         "image", "limit",   "overview"};
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "controls", .width_pt = 980, .height_pt = 228, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        ControlsFrame frame = lively_frame();
        for (std::uint8_t page = 0; page < kPageCount; ++page) {
            SCOPED_TRACE(kNames[page]);
            ControlsView view{page, false};
            std::vector<AppCommand> commands;
            const auto build = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                commands = controls_overview(ui, frame, view);
            };
            for (int i = 0; i < 6; ++i) {
                clock->advance(0.25);
                win->frame_now(build);
            }
            std::vector<std::uint8_t> px;
            win->frame_now(build, &px);
            ASSERT_FALSE(px.empty());
            tk::save_gallery_photo(*win,
                                   std::string("app-controls-") + kNames[page] + "-" +
                                       (dark ? "dark" : "light") + ".png",
                                   px, kPlateAgreement);
            EXPECT_TRUE(commands.empty());
            EXPECT_EQ(view.page, page);
        }
    }
}

}  // namespace
}  // namespace dizirev::app
