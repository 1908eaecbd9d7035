// The interface pass of the controls area on its densest pages beside the densest gallery scene
// ("dense"), on one core without a display, with the ratio of the two as a counter
// ("page_over_dense"); and the parameter faces built while nothing changes ("face_builds", the
// goal is 0: a face is built again only when the patch or the sample rate changes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/views/controls.hpp"
#include "app/views/parameter_face.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/gallery/scenes.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/context.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace {

using namespace dizirev;

struct DenseRun {
    DenseRun() {
        for (const auto& s : tk::gallery::scenes())
            if (s.name == "dense")
                scene = s;
        viewport.screen_rect = {
            {0, 0}, {static_cast<float>(scene.width_pt), static_cast<float>(scene.height_pt)}};
    }
    tk::FullOutput frame() {
        clock->advance(1.0 / 60.0);
        return ctx.run({}, viewport, [&](tk::Ui& ui) {
            tk::gallery::draw_scene(ui, scene, state, tk::gallery::Palette::Dark);
        });
    }
    tk::gallery::Scene scene;
    std::shared_ptr<tk::ManualClock> clock = std::make_shared<tk::ManualClock>(1.0);
    tk::Context ctx{clock};
    tk::gallery::SceneState state;
    tk::ViewportInfo viewport;
};

struct PageRun {
    explicit PageRun(std::uint8_t page) : view{page, false} {
        viewport.screen_rect = {{0, 0}, {980, 228}};
        kit::register_fonts(ctx);
        studio::register_typefaces(ctx);
        dsp::Patch& p = frame_in.params;
        p.values[dsp::param_id::kBass] = 2.5f;
        p.values[dsp::param_id::kRatio] = 4.0f;
        p.values[dsp::param_id::kSaturationMix] = 70.0f;
        frame_in.plate.compressor_reduction_db = 6.0f;
        frame_in.plate.limiter_reduction_db = 3.0f;
    }
    tk::FullOutput frame() {
        clock->advance(1.0 / 60.0);
        return ctx.run({}, viewport, [&](tk::Ui& ui) {
            kit::apply_theme(app::app_palette(true), ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            std::vector<app::AppCommand> commands = app::controls_overview(ui, frame_in, view);
            benchmark::DoNotOptimize(commands);
        });
    }
    app::ControlsFrame frame_in;
    app::ControlsView view;
    std::shared_ptr<tk::ManualClock> clock = std::make_shared<tk::ManualClock>(1.0);
    tk::Context ctx{clock};
    tk::ViewportInfo viewport;
};

template <class Run>
double seconds_per_frame(Run& run, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        tk::FullOutput out = run.frame();
        benchmark::DoNotOptimize(out);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_PageBesideDense(benchmark::State& st) {
    PageRun page(static_cast<std::uint8_t>(st.range(0)));
    DenseRun dense;
    for (int i = 0; i < 20; ++i) {
        (void)page.frame();
        (void)dense.frame();
    }
    const std::size_t built_before = app::parameter_faces_built(page.ctx);
    double page_s = 0.0;
    double dense_s = 0.0;
    for (auto _ : st) {
        page_s += seconds_per_frame(page, 4);
        dense_s += seconds_per_frame(dense, 4);
    }
    st.counters["page_ms"] = 1e3 * page_s / static_cast<double>(st.iterations());
    st.counters["dense_ms"] = 1e3 * dense_s / static_cast<double>(st.iterations());
    st.counters["page_over_dense"] = dense_s > 0.0 ? page_s / dense_s : 0.0;
    st.counters["face_builds"] =
        static_cast<double>(app::parameter_faces_built(page.ctx) - built_before);
}

// Dynamics holds the most cells and three parameter faces with the needle meter; Tone the most
// value rows; Overview the tape deck.
BENCHMARK(BM_PageBesideDense)->Arg(2)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
