// One toolkit frame of each gallery scene without a display: the interface pass (layout, widgets,
// painting into ImGui's draw lists) plus the conversion into the frame output, on one core. The
// counters give the frame output's size; the densest scene is the figure to watch (aim: < 1 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "kit/gallery/scenes.hpp"
#include "kit/tk/context.hpp"

namespace {

using namespace dizirev::tk;

void BM_GalleryFrame(benchmark::State& st, gallery::Scene scene) {
    auto clock = std::make_shared<ManualClock>(1.0);
    Context ctx(clock);
    gallery::SceneState state;
    const ViewportInfo viewport{
        .screen_rect = {{0, 0},
                        {static_cast<float>(scene.width_pt), static_cast<float>(scene.height_pt)}}};
    const auto build = [&](Ui& ui) {
        gallery::draw_scene(ui, scene, state, gallery::Palette::Dark);
    };
    for (int i = 0; i < 6; ++i) {  // fonts baked, areas and frames sized
        clock->advance(1.0 / 60.0);
        ctx.run({}, viewport, build);
    }
    std::size_t vertices = 0;
    std::size_t primitives = 0;
    int passes = 0;
    for (auto _ : st) {
        clock->advance(1.0 / 60.0);
        FullOutput out = ctx.run({}, viewport, build);
        primitives = out.frame.primitives.size();
        passes = out.passes;
        vertices = 0;
        for (const auto& p : out.frame.primitives)
            if (const auto* m = std::get_if<dizirev::renderer::Mesh>(&p.content))
                vertices += m->vertices.size();
        benchmark::DoNotOptimize(out);
    }
    st.counters["vertices"] = static_cast<double>(vertices);
    st.counters["primitives"] = static_cast<double>(primitives);
    st.counters["passes"] = passes;
}

const bool registered = [] {
    for (const auto& scene : gallery::scenes())
        benchmark::RegisterBenchmark(("toolkit_frame/" + scene.name).c_str(), BM_GalleryFrame,
                                     scene)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
