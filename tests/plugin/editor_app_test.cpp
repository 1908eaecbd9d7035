// The editor's application against the instance's shared state, frame by frame on a manual
// clock: what the user changes reaches the store and the host as paired edits, what the host
// changes reaches the interface without taking the user's undo history, unless it loads a whole
// program.
#include "plugin/editor_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "app/state/commands.hpp"
#include "plugin/instance.hpp"
#include "tests/plugin/block.hpp"
#include "tests/plugin/host.hpp"
#include "tests/plugin/plug.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::plugin {
namespace {

namespace pid = dsp::param_id;
using engine::AuditionRequest;
using testing::ComponentHandler;
using testing::EditCall;

struct Rig {
    ComponentHandler handler;  // outlives the queue, which holds a reference to it
    std::shared_ptr<ParamStore> store;
    std::shared_ptr<EditQueue> edits;
    std::unique_ptr<HostEditorApp> app;
    tk::test::Harness h;

    Rig() : Rig(std::make_shared<ParamStore>(), std::make_shared<EditQueue>()) {}
    Rig(std::shared_ptr<ParamStore> s, std::shared_ptr<EditQueue> e)
        : store(std::move(s)), edits(std::move(e)) {
        edits->set_handler(&handler);
        app = HostEditorApp::create({store, edits});
        h.viewport.screen_rect = {{0, 0}, {1080, 680}};
        frame();
    }
    ~Rig() {
        app.reset();
        edits->shutdown();
    }
    void frame() {
        app->prepare_frame(h.ctx);
        h.frame({}, [&](tk::Ui& ui) { app->update(ui); });
    }
    app::AppState& state() { return *app->application(); }
    // What a control of the interface queues, run after the frame as the views' commands are.
    void edit(AuditionRequest request) { state().dispatch(h.ctx, app::cmd::EditAudition{request}); }
    std::vector<EditCall> sent() {
        edits->flush();
        return std::exchange(handler.calls, {});
    }
};

// Per parameter: begins, performs and ends, in the order they came.
std::map<std::uint32_t, std::vector<int>> by_param(const std::vector<EditCall>& calls) {
    std::map<std::uint32_t, std::vector<int>> out;
    for (const EditCall& c : calls)
        if (c.kind != 3)
            out[c.id].push_back(c.kind);
    return out;
}

TEST(EditorApp, ADragIsOneBeginAPerformPerChangedFrameAndOneEnd) {
    Rig r;
    ASSERT_NE(r.app->application(), nullptr);
    EXPECT_EQ(r.state().status, "Host input");
    EXPECT_TRUE(r.sent().empty()) << "opening the editor told the host of changes";

    r.edit(AuditionRequest::BeginGesture{});
    for (float threshold : {-12.0f, -14.0f, -14.0f, -16.0f}) {
        r.edit(AuditionRequest::SetValue{pid::kThreshold, threshold});
        r.frame();
    }
    const auto during = r.sent();
    r.edit(AuditionRequest::EndGesture{});
    r.frame();
    const auto after = r.sent();

    // Three frames changed the value, one repeated it.
    const auto calls = by_param(during);
    ASSERT_TRUE(calls.contains(pid::kThreshold));
    EXPECT_EQ(calls.at(pid::kThreshold), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(by_param(after).at(pid::kThreshold), (std::vector<int>{2}));
    // Whatever else the drag moved is paired the same way.
    for (const auto& [id, kinds] : calls) {
        SCOPED_TRACE(id);
        EXPECT_EQ(kinds.front(), 0);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0), 1);
        EXPECT_EQ(by_param(after)[id], (std::vector<int>{2}));
    }
    const float stored = r.store->read().program.effective().plain(pid::kThreshold);
    EXPECT_FLOAT_EQ(stored, -16.0f);
    EXPECT_EQ(during.back().value, program_normalized(r.store->read().program, pid::kThreshold));
}

TEST(EditorApp, TheHostsAutomationDuringADragKeepsBothValues) {
    Rig r;
    r.edit(AuditionRequest::BeginGesture{});
    r.edit(AuditionRequest::SetValue{pid::kThreshold, -20.0f});
    r.frame();
    // The audio thread writes the host's automation of Drive back into the store.
    ASSERT_TRUE(r.store->set_param(pid::kDrive, 6.0f));
    r.edit(AuditionRequest::SetValue{pid::kThreshold, -22.0f});
    r.frame();
    EXPECT_FLOAT_EQ(r.state().audition.program().effective().plain(pid::kDrive),
                    engine::Program::defaults().effective().plain(pid::kDrive))
        << "the host's value jumped in while the user dragged";
    r.edit(AuditionRequest::EndGesture{});
    r.frame();
    r.frame();
    for (const engine::Program& p : {r.store->read().program, r.state().audition.program()}) {
        EXPECT_FLOAT_EQ(p.effective().plain(pid::kDrive), 6.0f);
        EXPECT_FLOAT_EQ(p.effective().plain(pid::kThreshold), -22.0f);
    }
}

// The host's changes reach the interface; only a program the host loads starts a new history.
TEST(EditorApp, HostChangesKeepTheUndoHistoryUnlessTheHostLoadsAProgram) {
    struct Case {
        const char* name;
        bool load;
    };
    for (const Case c : {Case{"automation", false}, Case{"setState", true}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.edit(AuditionRequest::SetValue{pid::kBass, 2.5f});
        r.frame();
        ASSERT_EQ(r.state().audition.undo().size(), 1u);

        engine::Program host = r.store->read().program;
        host.write_value(pid::kAir, 3.0f);
        if (c.load) {
            r.store->note_program_load();
            ASSERT_TRUE(r.store->write_program(host));
        } else {
            ASSERT_TRUE(r.store->set_param(pid::kAir, 3.0f));
        }
        EXPECT_TRUE(r.app->needs_repaint());
        r.frame();
        EXPECT_FLOAT_EQ(r.state().audition.program().effective().plain(pid::kAir), 3.0f);
        EXPECT_FLOAT_EQ(r.state().audition.program().effective().plain(pid::kBass), 2.5f);
        EXPECT_EQ(r.state().audition.undo().size(), c.load ? 0u : 1u);
        // Taking the host's value is no edit of the user's: nothing goes back to the host.
        (void)r.sent();
        r.frame();
        EXPECT_TRUE(r.sent().empty());
        EXPECT_FALSE(r.app->needs_repaint());
    }
}

// What the host hears about each kind of change the interface makes: every value it shows that
// moved, as the user's edit, whatever moved it.
TEST(EditorApp, TheHostHearsOnlyWhatItsParametersShow) {
    using Steps = std::vector<AuditionRequest>;
    struct Case {
        const char* name;
        Steps first;  // done and told before
        AuditionRequest request;
        bool restart;  // only the unselected scene moved
    };
    const AuditionRequest choose_b = AuditionRequest::Select{engine::kSceneB};
    const Case cases[] = {
        {"factory preset", {}, AuditionRequest::FactoryPreset{5}, false},
        {"copy to the other scene", {}, AuditionRequest::CopyToOther{}, true},
        {"blend", {}, AuditionRequest::SetMorph{0.5f}, false},
        {"scene B chosen", {}, choose_b, false},
        {"undo of choosing B", {choose_b}, AuditionRequest::Undo{}, false},
        {"redo of choosing B", {choose_b, AuditionRequest::Undo{}}, AuditionRequest::Redo{}, false},
        {"reset of scene B", {choose_b}, AuditionRequest::Reset{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        for (const AuditionRequest& step : c.first) {
            r.edit(step);
            r.frame();
        }
        (void)r.sent();
        const engine::Program before = r.state().audition.program();
        r.edit(c.request);
        r.frame();
        const engine::Program after = r.state().audition.program();
        ASSERT_TRUE(engine::program_changed(before, after));
        const auto calls = r.sent();
        const bool restarted =
            std::any_of(calls.begin(), calls.end(), [](const EditCall& e) { return e.kind == 3; });
        EXPECT_EQ(restarted, c.restart);
        // Every parameter whose value the host shows moved, the blend's included: one begin,
        // one perform of the value that plays and one end each. Nothing else.
        const auto told = by_param(calls);
        int moved_count = 0;
        for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
            SCOPED_TRACE(id);
            const bool moved = program_normalized(before, id) != program_normalized(after, id);
            moved_count += moved ? 1 : 0;
            EXPECT_EQ(told.contains(id), moved);
            if (told.contains(id)) {
                EXPECT_EQ(told.at(id), (std::vector<int>{0, 1, 2}));
            }
        }
        if (c.restart) {
            EXPECT_EQ(moved_count, 0);
        } else {
            EXPECT_GT(moved_count, 5) << "the case moves what the host shows";
        }
        for (const EditCall& call : calls) {
            if (call.kind == 1) {
                EXPECT_EQ(call.value, program_normalized(after, call.id)) << call.id;
            }
        }
        EXPECT_FALSE(engine::program_changed(r.store->read().program, after));
    }
}

// A host that hands every value the editor performs back to the plug-in, as hosts do: at once,
// from inside performEdit (as Ardour 7 does), and again, every performed value in order, as
// points of its next process call, by which time a drag may have performed newer values. What
// it hands back is no edit: a scene chosen and a blend dragged between the scenes stay as the
// user set them (the blend not collapsed onto a scene), and the host holds for every parameter
// the value that plays.
TEST(EditorApp, TheHostHandingBackWhatTheEditorPerformedChangesNothing) {
    testing::Plug plug{testing::Ref(build_plugin_object())};
    PluginInstance& p = *instance_of(plug.c(), kSlotComponent);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
    ASSERT_EQ(plug.at().setupProcessing(plug.a(), &setup), vst3::kResultOk);
    ASSERT_EQ(plug.ct().setActive(plug.c(), 1), vst3::kResultOk);
    ASSERT_EQ(plug.at().setProcessing(plug.a(), 1), vst3::kResultOk);

    Rig r(p.store, p.edits);
    std::map<std::uint32_t, double> held;  // the host's value of each parameter
    for (std::uint32_t id = 0; id < kHostParamCount; ++id)
        held[id] = plug.get(id);
    std::vector<std::pair<std::uint32_t, double>> handed;  // for the next process call
    r.handler.on_perform = [&](std::uint32_t id, double value) {
        held[id] = value;
        EXPECT_EQ(plug.set(id, value), vst3::kResultOk);
        handed.emplace_back(id, value);
    };
    std::uint32_t blocks = 0;
    const auto process = [&] {
        std::map<std::uint32_t, std::unique_ptr<testing::ParamValueQueue>> queues;
        testing::ParameterChanges changes;
        for (const auto& [id, value] : handed) {
            auto& queue = queues[id];
            if (!queue) {
                queue = std::make_unique<testing::ParamValueQueue>(
                    id, std::vector<std::pair<std::int32_t, double>>{});
            }
            queue->points.emplace_back(static_cast<std::int32_t>(queue->points.size()), value);
        }
        for (const auto& [id, queue] : queues)  // in id order, the blend last
            changes.queues.push_back(queue.get());
        handed.clear();
        testing::Block block(256);
        block.fill_noise(++blocks);
        block.data.inputParameterChanges = reinterpret_cast<vst3::IParameterChanges*>(&changes);
        EXPECT_EQ(plug.at().process(plug.a(), &block.data), vst3::kResultOk);
    };

    // Scene B chosen; then the Blend dragged over three frames between two flushes.
    r.edit(AuditionRequest::Select{engine::kSceneB});
    r.frame();
    ASSERT_FALSE(r.sent().empty());
    process();
    r.edit(AuditionRequest::BeginGesture{});
    for (const float morph : {0.8f, 0.6f, 0.45f}) {
        r.edit(AuditionRequest::SetMorph{morph});
        r.frame();
    }
    const engine::Program wanted = r.state().audition.program();
    ASSERT_EQ(wanted.morph, 0.45f);
    ASSERT_TRUE(engine::scenes_equal(wanted.scenes, engine::Program::defaults().scenes));
    (void)r.sent();
    process();
    r.edit(AuditionRequest::EndGesture{});
    r.frame();
    (void)r.sent();
    for (int b = 0; b < 3; ++b)
        process();
    for (int f = 0; f < 3; ++f)
        r.frame();

    for (const engine::Program& now : {r.store->read().program, r.state().audition.program()})
        EXPECT_FALSE(engine::program_changed(now, wanted)) << "the host's echo moved the program";
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(static_cast<float>(held[id]), program_normalized(wanted, id))
            << "the host holds a value that does not play";
        EXPECT_EQ(plug.get(id), program_normalized(wanted, id));
    }
    r.app.reset();
    EXPECT_EQ(plug.at().setProcessing(plug.a(), 0), vst3::kResultOk);
    EXPECT_EQ(plug.ct().setActive(plug.c(), 0), vst3::kResultOk);
}

// The audio thread measures every block while the editor is open; silence, as a host with its
// transport stopped plays, must not keep the editor drawing.
TEST(EditorApp, MeasuredSilenceAsksForNoFrames) {
    Rig r;
    // The application's workers answer its first requests (the preset library) on their own
    // threads; each answer asks for one frame.
    for (int i = 0; i < 2000 && r.app->needs_repaint(); ++i) {
        r.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(r.app->needs_repaint());
    dsp::MeterSnapshot silent;
    dsp::MeterSnapshot loud;
    loud.output_peak_db = {-6.0f, -7.0f};
    loud.input_peak_db = {-8.0f, -9.0f};
    struct Step {
        const dsp::MeterSnapshot* measured;
        bool repaint;
    };
    // Silence; a signal; its end is shown once; silence again.
    for (const Step step :
         {Step{&silent, false}, Step{&loud, true}, Step{&silent, true}, Step{&silent, false}}) {
        SCOPED_TRACE(step.repaint);
        engine::ScopeBuffers& rings = *r.store->analysis_rings();
        ASSERT_TRUE(
            rings.snapshots.push_all(std::span<const dsp::MeterSnapshot>(step.measured, 1)));
        // The scope's samples of the same blocks (silent ones fill its buffer all the same).
        const std::vector<engine::ScopeSample> samples(engine::kScopeBatch * 8);
        (void)rings.scope.push(std::span<const engine::ScopeSample>(samples));
        EXPECT_EQ(r.app->needs_repaint(), step.repaint);
        if (step.repaint)
            r.frame();
    }
}

// A host's transport played, then stopped: it goes on calling process with silence, and the
// editor must come to rest as it did before anything played, the meters fallen to their floor.
// A live signal through the stopped transport (input monitoring) still moves them.
TEST(EditorApp, AfterPlaybackSilenceBringsTheEditorToRest) {
    testing::Plug plug{testing::Ref(build_plugin_object())};
    PluginInstance& p = *instance_of(plug.c(), kSlotComponent);
    constexpr int kBlock = 1024;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
    ASSERT_EQ(plug.at().setupProcessing(plug.a(), &setup), vst3::kResultOk);
    ASSERT_EQ(plug.ct().setActive(plug.c(), 1), vst3::kResultOk);
    ASSERT_EQ(plug.at().setProcessing(plug.a(), 1), vst3::kResultOk);

    Rig r(p.store, p.edits);
    for (int i = 0; i < 2000 && r.app->needs_repaint(); ++i) {
        r.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(r.app->needs_repaint());

    // `seconds` of host blocks, noise or silence, each followed by one pass of the editor's
    // loop; answers the frames drawn in each second. The blocks come faster than real time, so
    // while a signal plays the editor's gap between measured frames lets only a few through.
    std::uint32_t seed = 0;
    const auto run = [&](int seconds, bool signal) {
        std::vector<int> frames(static_cast<std::size_t>(seconds), 0);
        const int per_second = 48000 / kBlock;
        for (int b = 0; b < seconds * per_second; ++b) {
            testing::Block block(kBlock);
            if (signal)
                block.fill_noise(++seed);
            EXPECT_EQ(plug.at().process(plug.a(), &block.data), vst3::kResultOk);
            if (r.app->needs_repaint()) {
                r.frame();
                ++frames[static_cast<std::size_t>(b / per_second)];
            }
        }
        return frames;
    };
    const auto shown_peak_db = [&] {
        const dsp::MeterSnapshot& s = r.state().analysis->snapshot();
        return std::max(s.output_peak_db[0], s.output_peak_db[1]);
    };

    const std::vector<int> never_played = run(3, false);
    EXPECT_EQ(never_played.back(), 0) << "silence before playback keeps the editor drawing";
    const auto sum = [](const std::vector<int>& frames) {
        return std::accumulate(frames.begin(), frames.end(), 0);
    };
    const std::vector<int> playing = run(2, true);
    EXPECT_GT(sum(playing), 0) << "the meters stand while the host plays";
    EXPECT_GT(shown_peak_db(), -30.0f);
    // Stopped: the meters fall for a while, then nothing is drawn.
    const std::vector<int> stopped = run(12, false);
    EXPECT_GT(sum(stopped), 0) << "the meters did not fall";
    EXPECT_EQ(std::vector<int>(stopped.end() - 5, stopped.end()), std::vector<int>(5, 0))
        << "frames drawn in each of the last 5 of 12 s of silence after playback";
    EXPECT_LE(shown_peak_db(), -96.0f) << "the meters came to rest above their floor";
    // A frame drawn at rest for another cause (the pointer moving over the view) shows the reels
    // where they stood: in the host the frames the analysis received turn them.
    const auto reels = [&] {
        r.frame();
        return r.state().analysis->samples_received();
    };
    const std::uint64_t at_rest = reels();
    (void)run(3, false);
    EXPECT_EQ(reels(), at_rest) << "the reels turned while the host stood";
    // Input monitoring through the stopped transport.
    const std::vector<int> monitored = run(1, true);
    EXPECT_GT(sum(monitored), 0);
    EXPECT_GT(shown_peak_db(), -30.0f);
    EXPECT_GT(reels(), at_rest);

    r.app.reset();
    EXPECT_EQ(plug.at().setProcessing(plug.a(), 0), vst3::kResultOk);
    EXPECT_EQ(plug.ct().setActive(plug.c(), 0), vst3::kResultOk);
}

// While a signal plays, the audio thread has news after every block; the editor follows it at
// most every kMeasuredFrameGap, draws a signal's start and end at once, and draws what it took
// during a gap once the gap has passed, even when nothing newer came.
TEST(EditorApp, APlayingSignalIsDrawnAtMostOnceAGap) {
    Rig r;
    for (int i = 0; i < 2000 && r.app->needs_repaint(); ++i) {
        r.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(r.app->needs_repaint());
    dsp::MeterSnapshot silent;
    dsp::MeterSnapshot loud;
    loud.output_peak_db = {-6.0f, -7.0f};
    loud.input_peak_db = {-8.0f, -9.0f};
    engine::ScopeBuffers& rings = *r.store->analysis_rings();
    const auto block = [&](const dsp::MeterSnapshot& measured) {
        ASSERT_TRUE(rings.snapshots.push_all(std::span<const dsp::MeterSnapshot>(&measured, 1)));
        const std::vector<engine::ScopeSample> samples(engine::kScopeBatch * 8);
        (void)rings.scope.push(std::span<const engine::ScopeSample>(samples));
    };
    const auto gap = [] { std::this_thread::sleep_for(kMeasuredFrameGap + kMeasuredFrameGap / 4); };
    struct Step {
        const char* what;
        const dsp::MeterSnapshot* measured;  // none: no block before the question
        bool wait_gap;                       // the gap passes first
        bool repaint;
    };
    auto drawn = std::chrono::steady_clock::now();
    for (const Step step : {
             Step{"a signal starts: at once", &loud, false, true},
             Step{"the next block within the gap: later", &loud, false, false},
             Step{"and again", &loud, false, false},
             Step{"no block, within the gap", nullptr, false, false},
             Step{"no block, the gap passed: what was taken", nullptr, true, true},
             Step{"nothing waits any more", nullptr, true, false},
             Step{"a block after the gap: at once", &loud, true, true},
             Step{"a block within the gap", &loud, false, false},
             Step{"the signal ends: at once", &silent, false, true},
             Step{"silence", &silent, true, false},
         }) {
        SCOPED_TRACE(step.what);
        if (step.wait_gap)
            gap();
        if (step.measured != nullptr)
            block(*step.measured);
        const auto asked = std::chrono::steady_clock::now();
        const bool repaint = r.app->needs_repaint();
        // A machine too busy to ask within the gap cannot tell "later" from "at once".
        if (step.repaint || asked - drawn < kMeasuredFrameGap) {
            EXPECT_EQ(repaint, step.repaint);
        }
        if (repaint) {
            drawn = asked;
            r.frame();
        }
    }
}

TEST(EditorApp, OneEditorPerInstanceAndClosingEndsItsGestures) {
    Rig r;
    EXPECT_EQ(HostEditorApp::create({r.store, r.edits}), nullptr);
    r.edit(AuditionRequest::BeginGesture{});
    r.edit(AuditionRequest::SetValue{pid::kGain, 1.5f});
    r.frame();
    (void)r.sent();
    r.app->on_close();
    EXPECT_EQ(by_param(r.sent())[pid::kGain], (std::vector<int>{2}));
    r.app.reset();
    EXPECT_EQ(r.store->monitor_word(), 0u);
    EXPECT_FALSE(r.store->editor_slot_taken());
    r.app = HostEditorApp::create({r.store, r.edits});
    EXPECT_NE(r.app, nullptr);
}

}  // namespace
}  // namespace dizirev::plugin
