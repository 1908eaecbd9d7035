// The densest analysis page (the harmonic waterfall beside twelve aged ribbons, on synthetic
// measurements) against the densest gallery scene, each as an interface pass (layout, painting and
// conversion into the frame output, one core) and as a software frame (the plug-in editor's
// renderer on that output, two threads). After the runs it prints each analysis figure as a ratio
// of the gallery scene's, the figure to watch as painters change.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "kit/gallery/scenes.hpp"
#include "kit/gallery/software.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/context.hpp"
#include "tests/support/analysis_pages.hpp"

namespace {

using namespace dizirev;

constexpr int kPageWidth = 960;
constexpr int kPageHeight = 600;

struct Subject {
    std::string name;
    int width = 0;
    int height = 0;
    std::function<void(tk::Ui&)> build;
};

const studio::gallery_data::Data& data() {
    static const studio::gallery_data::Data d = studio::gallery_data::make_data();
    return d;
}

Subject analysis_page() {
    return {"analysis_dense", kPageWidth, kPageHeight, [](tk::Ui& ui) {
                const kit::ThemePalette p = kit::ThemePalette::dark_palette();
                kit::apply_theme(p, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                ui.painter().rect_filled(ui.max_rect(), {}, p.background);
                studio::gallery_data::draw_dense_page(ui, p, data());
            }};
}

std::size_t frame_vertices(const renderer::FrameOutput& frame) {
    std::size_t n = 0;
    for (const auto& p : frame.primitives)
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
            n += m->vertices.size();
    return n;
}

// A context with `subject` settled (fonts baked, frames sized).
struct Rig {
    std::shared_ptr<tk::ManualClock> clock = std::make_shared<tk::ManualClock>(1.0);
    tk::Context ctx{clock};
    tk::ViewportInfo viewport;
    Subject subject;
    explicit Rig(Subject s) : subject(std::move(s)) {
        viewport.screen_rect = {
            {0, 0}, {static_cast<float>(subject.width), static_cast<float>(subject.height)}};
        for (int i = 0; i < 6; ++i)
            frame();
    }
    tk::FullOutput frame() {
        clock->advance(1.0 / 60.0);
        return ctx.run({}, viewport, subject.build);
    }
};

// The gallery scene whose frame output holds the most vertices.
Subject densest_scene() {
    Subject best;
    std::size_t most = 0;
    for (const auto& scene : tk::gallery::scenes()) {
        auto state = std::make_shared<tk::gallery::SceneState>();
        Subject s{"scene_" + scene.name, scene.width_pt, scene.height_pt,
                  [scene, state](tk::Ui& ui) {
                      tk::gallery::draw_scene(ui, scene, *state, tk::gallery::Palette::Dark);
                  }};
        Rig rig(s);
        const std::size_t n = frame_vertices(rig.frame().frame);
        if (n > most) {
            most = n;
            best = s;
        }
    }
    return best;
}

void BM_InterfacePass(benchmark::State& st, Subject subject) {
    Rig rig(std::move(subject));
    std::size_t vertices = 0;
    for (auto _ : st) {
        tk::FullOutput out = rig.frame();
        vertices = frame_vertices(out.frame);
        benchmark::DoNotOptimize(out);
    }
    st.counters["vertices"] = static_cast<double>(vertices);
}

void BM_SoftwareFrame(benchmark::State& st, Subject subject) {
    Rig rig(std::move(subject));
    const tk::FullOutput out = rig.frame();
    for (auto _ : st) {
        // A fresh picture each time: the renderer would skip tiles a repeated frame leaves as
        // they were, and the figure is of a whole frame.
        st.PauseTiming();
        auto picture =
            std::make_unique<tk::gallery::SoftwarePicture>(tk::Color32::from_rgb(12, 12, 12), 2);
        st.ResumeTiming();
        auto drawn = picture->draw(out.frame, rig.subject.width, rig.subject.height);
        if (!drawn) {
            st.SkipWithError(drawn.error().c_str());
            break;
        }
    }
    st.counters["vertices"] = static_cast<double>(frame_vertices(out.frame));
}

// Keeps each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Subject dense = analysis_page();
    const Subject scene = densest_scene();
    for (const Subject& s : {dense, scene}) {
        benchmark::RegisterBenchmark(("interface_pass/" + s.name).c_str(), BM_InterfacePass, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("software_frame/" + s.name).c_str(), BM_SoftwareFrame, s)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"interface_pass/", "software_frame/"}) {
        const auto a = reporter.times.find(kind + dense.name);
        const auto b = reporter.times.find(kind + scene.name);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0.0)
            std::printf("%s%s is %.2f x %s%s\n", kind, dense.name.c_str(), a->second / b->second,
                        kind, scene.name.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
