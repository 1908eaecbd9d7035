// The interface pass of an open, settled kit sheet beside the densest gallery scene ("dense"), on
// one core without a display, with the ratio of the two as a counter ("sheet_over_dense"); and the
// frames a settled sheet asks for over 2 s of its clock ("frames_in_2s", the goal is 0: a sheet
// that has finished its entrance draws nothing more until input arrives).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "kit/gallery/scenes.hpp"
#include "kit/tk/context.hpp"

namespace {

using namespace dizirev::tk;

struct SceneRun {
    explicit SceneRun(const gallery::Scene& s)
        : scene(s),
          viewport{
              .screen_rect = {{0, 0},
                              {static_cast<float>(s.width_pt), static_cast<float>(s.height_pt)}}} {}

    FullOutput frame() {
        clock->advance(1.0 / 60.0);
        return ctx.run({}, viewport, [&](Ui& ui) {
            gallery::draw_scene(ui, scene, state, gallery::Palette::Dark);
        });
    }
    // Fonts baked, areas sized and the entrance over (0.348 s).
    void settle() {
        for (int i = 0; i < 40; ++i)
            frame();
    }

    gallery::Scene scene;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1.0);
    Context ctx{clock};
    gallery::SceneState state;
    ViewportInfo viewport;
};

gallery::Scene scene_named(const std::string& name) {
    for (const auto& s : gallery::scenes())
        if (s.name == name)
            return s;
    return {};
}

// The mean wall time of one frame of `run`, over `frames` frames.
double seconds_per_frame(SceneRun& run, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        FullOutput out = run.frame();
        benchmark::DoNotOptimize(out);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_SheetBesideDense(benchmark::State& st, const std::string& sheet) {
    SceneRun open_sheet(scene_named(sheet));
    SceneRun dense(scene_named("dense"));
    open_sheet.settle();
    dense.settle();
    double sheet_s = 0.0;
    double dense_s = 0.0;
    for (auto _ : st) {
        sheet_s += seconds_per_frame(open_sheet, 4);
        dense_s += seconds_per_frame(dense, 4);
    }
    st.counters["sheet_ms"] = 1e3 * sheet_s / static_cast<double>(st.iterations());
    st.counters["dense_ms"] = 1e3 * dense_s / static_cast<double>(st.iterations());
    st.counters["sheet_over_dense"] = dense_s > 0.0 ? sheet_s / dense_s : 0.0;
}

// A shell that sleeps until a frame is asked for: over 2 s of the clock after the entrance, count
// the frames the settled sheet asks for.
void BM_SettledSheetFrames(benchmark::State& st, const std::string& sheet) {
    int frames = 0;
    for (auto _ : st) {
        SceneRun run(scene_named(sheet));
        run.settle();
        FullOutput out = run.frame();
        frames = 0;
        double t = 0.0;
        while (out.repaint_after_s && t < 2.0) {
            const double wait = std::max(*out.repaint_after_s, 1.0 / 60.0);
            run.clock->advance(wait - 1.0 / 60.0);
            t += wait;
            out = run.frame();
            ++frames;
        }
    }
    st.counters["frames_in_2s"] = frames;
}

const bool registered = [] {
    for (const std::string sheet : {"sheet-error", "sheet-unsaved-save", "sheet-welcome-3"}) {
        benchmark::RegisterBenchmark(("sheet_beside_dense/" + sheet).c_str(), BM_SheetBesideDense,
                                     sheet)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("settled_sheet_frames/" + sheet).c_str(),
                                     BM_SettledSheetFrames, sheet)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
