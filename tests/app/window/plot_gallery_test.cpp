// Photographs of the analysis plot through the real window shell on the kit's Xvfb server: the
// Overview (live spectra and the waterfall), Tone (the A/B band and a reference), Contour, and the
// level histories of the Dynamics and Limit pages, in both palettes and through both renderers,
// from a live analysis fed with a deterministic signal.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/views/copy.hpp"
#include "app/views/plot_view.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class PlotGallery : public tk::OnXvfb {};

// As the studio's analysis pages: hairlines and stacked translucent meshes (the waterfall's
// ribbons) that the renderers round a step or two apart. Beyond the tolerance, at most 1 pixel in
// 1000.
constexpr tk::gallery::RendererAgreement kPlotAgreement{
    .tolerance = 3, .beyond_share = 0.001, .mean_difference = 0.2};

// A live analysis that has heard a few seconds of a rich signal: twelve spectrum frames for the
// waterfall, six seconds of meter frames with the compressor and the limiter at work.
std::unique_ptr<engine::AnalysisState> lively_analysis() {
    auto buffers = engine::ScopeBuffers::create();
    auto state = std::make_unique<engine::AnalysisState>();
    std::uint64_t n = 0;
    const auto tone = [](double t, double f, double a) { return a * std::sin(2.0 * M_PI * f * t); };
    for (int round = 0; round < 14; ++round) {
        std::vector<engine::ScopeSample> s(2048);
        for (auto& x : s) {
            const double t = static_cast<double>(n++) / 48000.0;
            const double swell = 0.6 + 0.4 * std::sin(0.9 * t);
            const double v = swell * (tone(t, 60, 0.30) + tone(t, 110, 0.20) + tone(t, 440, 0.10) +
                                      tone(t, 1800, 0.05) + tone(t, 6500, 0.02) +
                                      tone(t, 12000, 0.01 * (1.0 + std::sin(3.0 * t))));
            const double w = 0.9 * v + tone(t, 3200, 0.02);
            x = {static_cast<float>(v), static_cast<float>(0.95 * v), static_cast<float>(w),
                 static_cast<float>(0.93 * w)};
        }
        EXPECT_EQ(buffers->scope.push(s), s.size());
        state->drain(*buffers);
    }
    for (int batch = 0; batch < 5; ++batch) {
        std::vector<engine::MeterFrame> frames(120);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double t = static_cast<double>(batch * 120 + static_cast<int>(i)) / 100.0;
            const float level =
                static_cast<float>(-14.0 + 7.0 * std::sin(2.1 * t) + 3.0 * std::sin(9.0 * t));
            const float over = std::max(level + 16.0f, 0.0f);
            engine::MeterFrame& f = frames[i];
            f.input_peak_db = level;
            f.compressor_reduction_db = 0.3f * over;
            f.limiter_reduction_db = std::max(level - f.compressor_reduction_db + 9.0f, 0.0f);
            f.output_peak_db = level - f.compressor_reduction_db + 3.0f - f.limiter_reduction_db;
        }
        EXPECT_EQ(buffers->meter_frames.push(frames), frames.size());
        dsp::MeterSnapshot snapshot;
        snapshot.compressor_level_db = -19.0f;
        snapshot.compressor_reduction_db = 4.6f;
        snapshot.limiter_reduction_db = 2.3f;
        buffers->snapshots.push(std::span(&snapshot, 1));
        state->drain(*buffers);
    }
    return state;
}

std::shared_ptr<engine::TrackAnalysis> reference_analysis() {
    auto a = std::make_shared<engine::TrackAnalysis>();
    for (std::size_t i = 0; i < a->mean_spectrum.size(); ++i) {
        const float u = static_cast<float>(i) / 240.0f;
        a->mean_spectrum[i] = -24.0f - 30.0f * u + 4.0f * std::sin(11.0f * u);
    }
    a->band_levels.fill(-30.0f);
    return a;
}

TEST_F(PlotGallery, EveryPageInBothPalettes) {
    struct Page {
        const char* name;
        std::uint8_t page;
        bool reference;
        float morph;
        bool hover = false;  // the pointer over the curve: the header shows the readouts
    };
    const Page pages[] = {{"overview", kOverviewPage, false, 0.0f},
                          {"tone", kPlotTonePage, true, 0.45f, true},
                          {"contour", kPlotContourPage, true, 0.0f},
                          {"dynamics", kPlotDynamicsPage, false, 0.0f},
                          {"limit", kPlotLimitPage, false, 0.0f}};
    const auto analysis = lively_analysis();
    ASSERT_TRUE(analysis->has_signal());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const kit::ThemePalette palette = app_palette(dark);
        for (const Page& p : pages) {
            SCOPED_TRACE(p.name);
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            auto win = tk::open_photographed_window(tk::WindowOptions{
                .title = "plot", .width_pt = 860, .height_pt = 400, .zoom = 1.0f, .clock = clock});
            ASSERT_NE(win, nullptr);
            kit::register_fonts(win->context());
            PlotInputs in;
            in.analysis = analysis.get();
            in.params.set_plain(dsp::param_id::kBass, 3.0f);
            in.params.set_plain(dsp::param_id::kPresence, -2.5f);
            in.params.set_plain(dsp::param_id::kAir, 2.0f);
            in.params.set_plain(dsp::param_id::kCeiling, -1.5f);
            in.params.set_plain(dsp::param_id::kThreshold, -20.0f);
            in.params.set_plain(dsp::param_id::kRatio, 4.0f);
            in.params.set_plain(dsp::param_id::kAmount, 100.0f);
            in.params.set_plain(dsp::param_id::kCompressionMix, 100.0f);
            in.scene_a = in.params;
            in.scene_b = in.params;
            in.scene_b.set_plain(dsp::param_id::kBass, -2.0f);
            in.scene_b.set_plain(dsp::param_id::kAir, 5.0f);
            in.morph = p.morph;
            if (p.reference) {
                in.reference_analysis = reference_analysis();
                in.reference_loaded = true;
                in.reference_name = "Reference master.wav";
            }
            ControlsView view;
            view.page = p.page;
            std::vector<AppCommand> commands;
            const auto build = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
                commands.clear();
                plot_view(ui, in, view, commands);
            };
            for (int i = 0; i < 8; ++i) {
                clock->advance(0.1);
                win->frame_now(build);
            }
            if (p.hover) {
                win->push_event(tk::event::PointerMoved{{560.0f, 200.0f}});
                for (int i = 0; i < 3; ++i) {
                    clock->advance(0.1);
                    win->frame_now(build);
                }
            }
            std::vector<std::uint8_t> px;
            win->frame_now(build, &px);
            ASSERT_FALSE(px.empty());
            tk::save_gallery_photo(
                *win, std::string("app-plot-") + p.name + "-" + (dark ? "dark" : "light") + ".png",
                px, kPlotAgreement);
            EXPECT_TRUE(commands.empty());
        }
    }
}

}  // namespace
}  // namespace dizirev::app
