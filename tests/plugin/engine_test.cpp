// The plug-in engine on its own: sample-accurate automation, the preview crossfade, offline
// blocks and the write-back of automation into the store.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dsp/presets.hpp"
#include "plugin/automation.hpp"
#include "plugin/engine.hpp"
#include "tests/plugin/host.hpp"

namespace dizirev::plugin {
namespace {

using testing::ParameterChanges;
using testing::ParamValueQueue;
using Points = std::vector<std::pair<std::int32_t, double>>;

// Runs one block of `n` samples' automation and records a parameter's normalised value as the
// chain would see it at each sample.
std::vector<float> automate(std::vector<ParamValueQueue*> queues, std::uint32_t watched,
                            std::int32_t n,
                            std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>()) {
    PluginEngine engine(store, 48000);
    ParameterChanges changes;
    changes.queues = std::move(queues);
    // Has to come first: it brings the store's program into the engine, and the queues below are
    // built against that program.
    engine.prepare_block(false);
    AutomationSet set = AutomationSet::build(&changes, engine.program(), n);
    std::vector<float> seen;
    for (std::int32_t s = 0; s < n; ++s) {
        for (std::uint64_t q = 0; q < set.count; ++q) {
            // A finished queue keeps its place in the set and is only marked dead, so indices stay
            // stable while the others go on stepping.
            if (set.queues[q].parameter == kDeadQueue)
                continue;
            if (!set.queues[q].step(s, engine))
                set.queues[q].parameter = kDeadQueue;
        }
        // Read after all queues have stepped, so a point at sample s already shows in entry s.
        seen.push_back(program_normalized(engine.program(), watched));
    }
    // With no samples the loop above never runs. The remaining points are applied in one go, and
    // the result holds a single value even for an empty block.
    if (n == 0) {
        apply_remaining_points(set, engine);
        seen.push_back(program_normalized(engine.program(), watched));
    }
    return seen;
}

TEST(Automation, PointLayouts) {
    // The starting value for cases that have no point at sample 0.
    const float threshold0 = program_normalized(engine::Program::defaults(), 13);  // -18 dB
    struct Check {
        std::int32_t sample;
        float value;
    };
    struct Case {
        const char* what;
        std::uint32_t id;
        Points points;
        std::int32_t n;
        std::vector<Check> checks;
    };
    // A ramp starts at the previous point or, before the first one, at the current value placed at
    // sample -1. A first point at 64 is therefore 65 steps away, and sample 0 is already 1/65 of
    // the way there. In the unusable case, -5, the NaN and the 10 that follows 20 are dropped,
    // which leaves 20 as the first point: sample 19 is 20/21 of the way. The value 1.7 is not
    // dropped but limited to 1.
    const std::vector<Case> cases{
        {"one point at 0 is in effect from the first sample",
         13,
         {{0, 1.0}},
         64,
         {{0, 1.0f}, {63, 1.0f}}},
        {"two points ramp linearly",
         13,
         {{0, 0.0}, {100, 1.0}},
         128,
         {{0, 0.0f}, {50, 0.5f}, {100, 1.0f}, {127, 1.0f}}},
        {"a first point later ramps from the value at sample -1",
         13,
         {{64, 1.0}},
         128,
         {{0, threshold0 + (1.0f - threshold0) / 65.0f}, {64, 1.0f}}},
        {"a switch jumps at its point",
         38,
         {{0, 0.0}, {100, 1.0}},
         128,
         {{50, 0.0f}, {99, 0.0f}, {100, 1.0f}}},
        {"the blend ramps like a continuous value",
         39,
         {{0, 0.0}, {100, 1.0}},
         128,
         {{25, 0.25f}, {100, 1.0f}}},
        {"a point at the block length waits for the next block",
         13,
         {{128, 0.0}},
         128,
         {{127, threshold0}}},
        {"unusable points are skipped",
         13,
         {{-5, 0.9}, {10, std::nan("")}, {20, 0.8}, {10, 0.1}, {30, 1.7}},
         64,
         {{19, threshold0 + (0.8f - threshold0) * 20.0f / 21.0f}, {20, 0.8f}, {30, 1.0f}}},
        {"a flush applies only the last point", 13, {{0, 0.1}, {5, 0.2}, {9, 0.3}}, 0, {{0, 0.3f}}},
    };
    for (const Case& c : cases) {
        ParamValueQueue q(c.id, c.points);
        const std::vector<float> seen = automate({&q}, c.id, c.n);
        for (const Check& k : c.checks) {
            // Fatal, because the next line indexes with this sample. A flush yields one entry, so
            // only sample 0 is valid there.
            ASSERT_LT(static_cast<std::size_t>(k.sample), seen.size()) << c.what;
            EXPECT_NEAR(seen[static_cast<std::size_t>(k.sample)], k.value, 2e-6f)
                << c.what << " at " << k.sample;
        }
    }
}

TEST(Automation, QueueSelection) {
    // Only the first queue of a parameter counts; ids above 39 are ignored.
    ParamValueQueue first(13, {{0, 0.2}});
    ParamValueQueue second(13, {{0, 0.9}});
    ParamValueQueue foreign(40, {{0, 0.9}});
    // The ignored id comes first in the list, which shows that it neither stops the search nor
    // takes the place of the queue for 13.
    EXPECT_NEAR(automate({&foreign, &first, &second}, 13, 16).back(), 0.2f, 1e-6f);
    // At most the first 40 entries are looked at.
    std::vector<std::unique_ptr<ParamValueQueue>> many;
    std::vector<ParamValueQueue*> queues;
    for (int i = 0; i < 40; ++i) {
        // Id 45 is no parameter, yet each of these entries uses up one of the 40 places. The valid
        // queue added after them is the 41st and must have no effect.
        many.push_back(std::make_unique<ParamValueQueue>(45, Points{{0, 0.5}}));
        queues.push_back(many.back().get());
    }
    ParamValueQueue late(13, {{0, 0.9}});
    queues.push_back(&late);
    EXPECT_NEAR(automate(queues, 13, 16).back(),
                program_normalized(engine::Program::defaults(), 13), 1e-6f);
}

TEST(Engine, WriteBackUnlessTheStoreMovedMeanwhile) {
    auto store = std::make_shared<ParamStore>();
    PluginEngine engine(store, 48000);
    engine.prepare_block(false);
    // This takes the plain value in dB, unlike the points of a host queue, which are normalised to
    // 0 to 1.
    engine.apply_automation(13, -40.0f);
    engine.finish_block();
    EXPECT_EQ(store->read().program.scenes[0].patch.plain(13), -40.0f);

    // The host writes during the block: its value wins, and the engine adopts it next block.
    engine.prepare_block(false);
    engine.apply_automation(13, -10.0f);
    // The write falls between prepare_block and finish_block, so the store is no longer in the
    // state the engine took over. Writing -10 back now would silently undo the host's change.
    ASSERT_TRUE(store->set_param(13, -30.0f));
    engine.finish_block();
    EXPECT_EQ(store->read().program.scenes[0].patch.plain(13), -30.0f);
    engine.prepare_block(false);
    EXPECT_EQ(engine.program().scenes[0].patch.plain(13), -30.0f);
}

// The engine beside two reference chains, one running the default program and one the preview.
// Member order matters: the store must exist before the engine and the slot, and the preview
// before its chain. A reference matches the engine only while it is fed the same frames from the
// start, so each input() result has to go to all chains under comparison.
struct PreviewRig {
    std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>();
    PluginEngine engine{store, 48000};
    std::unique_ptr<EditorSlot> slot = claim_editor_slot(store);
    dsp::Patch preview = dsp::factory_presets()[20];
    dsp::MixbusChain main_ref{48000, engine::Program::defaults().effective()};
    dsp::MixbusChain preview_ref{48000, preview};
    float phase = 0.0f;

    dsp::StereoFrame input() {
        // Every call advances the signal, so a frame must be fetched once and shared. Calling
        // input() separately for each chain would feed them different samples.
        phase += 0.031f;
        return {0.3f * std::sin(phase), 0.2f * std::cos(1.3f * phase)};
    }
};

TEST(Engine, PreviewHoldsThenCrossfadesOverEightMilliseconds) {
    PreviewRig rig;
    rig.slot->publish_preview(rig.preview);
    rig.engine.prepare_block(false);
    ASSERT_TRUE(rig.engine.engaged());
    // The position moves by 1 / (48000 * 0.008) = 1/384 per frame.
    const float step = 1.0f / (48000.0f * 0.008f);
    // 1200 frames cover the 384 held back, the 384 of the fade and more than 400 of the preview
    // alone.
    for (int i = 0; i < 1200; ++i) {
        const dsp::StereoFrame x = rig.input();
        const dsp::StereoFrame main = rig.main_ref.process_monitored(x);
        // The preview chain runs from the first frame, although it is not heard until frame 384;
        // starting it later would leave its state behind the engine's.
        const dsp::StereoFrame preview = rig.preview_ref.process_monitored(x);
        const dsp::StereoFrame out = rig.engine.render(x);
        if (i < 384) {
            ASSERT_EQ(out, main) << i;  // the preview's delay line fills first
        } else if (i >= 384 + 385) {
            ASSERT_EQ(out, preview) << i;
        } else {
            // Frame 384 is the first step, 1/384, and frame 767 reaches 1. The limit covers frame
            // 768, the last one that takes this branch. A tolerance is used because the mix is
            // computed differently here than in the engine.
            const float position = std::min(1.0f, static_cast<float>(i - 383) * step);
            EXPECT_NEAR(out[0], main[0] + (preview[0] - main[0]) * position, 1e-4f) << i;
        }
    }
    EXPECT_EQ(rig.engine.crossfade_position(), 1.0f);

    // Bypass on in the main program fades the preview out again.
    ASSERT_TRUE(rig.store->set_param(38, 1.0f));
    rig.engine.prepare_block(false);
    for (int i = 0; i < 100; ++i)
        rig.engine.render(rig.input());
    // A hundred frames take the position down to 1 - 100/384, about 0.74: the fade runs back from
    // where it stood instead of cutting off.
    EXPECT_NEAR(rig.engine.crossfade_position(), 1.0f - 100 * step, 1e-4f);

    // An offline block plays the main chain only, with no fade.
    rig.engine.prepare_block(true);
    // Already zero before any frame is rendered: preparing an offline block resets the position at
    // once.
    EXPECT_EQ(rig.engine.crossfade_position(), 0.0f);
    EXPECT_FALSE(rig.engine.engaged());
}

TEST(Engine, OfflineBlocksIgnoreTheEditorsMonitor) {
    PreviewRig rig;
    rig.slot->set_monitor(true, 2);  // level match, sides only
    rig.slot->publish_preview(rig.preview);
    // Realtime: the monitor stage plays the sides.
    rig.engine.prepare_block(false);
    dsp::MixbusChain monitored{48000, engine::Program::defaults().effective()};
    monitored.set_monitor(true, dsp::ListenMode::Sides);
    bool differs = false;
    for (int i = 0; i < 2000; ++i) {
        const dsp::StereoFrame x = rig.input();
        const dsp::StereoFrame out = rig.engine.render(x);
        // The main reference processes every realtime frame although only `differs` uses its
        // output. Its state must keep pace with the engine's main chain for the exact offline
        // comparison below.
        const dsp::StereoFrame plain = rig.main_ref.process_frame(x, true);
        rig.preview_ref.process_frame(x, true);
        if (i < 384) {
            ASSERT_EQ(out, monitored.process_monitored(x)) << i;  // the preview is still held back
        }
        // Collected over the whole run, since single frames may happen to agree with the plain
        // output.
        differs = differs || out != plain;
    }
    EXPECT_TRUE(differs);
    // Offline: the chain's own output, no monitor and no preview.
    rig.engine.prepare_block(true);
    for (int i = 0; i < 2000; ++i) {
        const dsp::StereoFrame x = rig.input();
        // Exact equality straight after realtime blocks also shows that monitor and preview left
        // the main chain's state untouched.
        ASSERT_EQ(rig.engine.render(x), rig.main_ref.process_frame(x, true)) << i;
    }
}

TEST(Engine, PreviewWithoutTheEditorSlotIsNotHeard) {
    PreviewRig rig;
    rig.slot->publish_preview(rig.preview);
    rig.slot.reset();  // the editor closed: the slot is free and the preview gone
    rig.engine.prepare_block(false);
    EXPECT_FALSE(rig.engine.engaged());
    // A thousand frames outlast the 384 held back and the 384 of a fade, so a preview that was
    // still running would show up here.
    for (int i = 0; i < 1000; ++i) {
        const dsp::StereoFrame x = rig.input();
        ASSERT_EQ(rig.engine.render(x), rig.main_ref.process_monitored(x)) << i;
    }
}

// render_block stands for render() on every frame: realtime with the editor's monitor, with a
// preview crossfading in, offline, and a new program between blocks, in blocks of awkward sizes.
TEST(Engine, RenderBlockEqualsRenderFrameByFrame) {
    struct Rig {
        std::shared_ptr<ParamStore> store = std::make_shared<ParamStore>();
        PluginEngine engine{store, 44100};
        std::unique_ptr<EditorSlot> slot = claim_editor_slot(store);
    };
    // Each side needs its own store, engine and slot, because rendering advances the engine's
    // state. Every change below is made to both, or the comparison would mean nothing.
    Rig by_frame;
    Rig by_block;
    engine::Program program = engine::Program::defaults();
    program.scenes[0].patch = dsp::factory_presets()[57];
    program.scenes[1].patch = dsp::factory_presets()[33];
    program.morph = 0.25f;
    float phase = 0.0f;
    // Used in rotation, so nine blocks go through all sizes. They include a single frame and sizes
    // just below and above 64 and 128.
    const std::size_t sizes[] = {1, 63, 65, 200, 7, 384, 129, 256, 1000};
    for (std::size_t b = 0; b < 40; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        if (b == 3 || b == 17) {
            program.morph = b == 3 ? 0.75f : 0.0f;  // a new program: a ramp from the next block
            ASSERT_TRUE(by_frame.store->write_program(program));
            ASSERT_TRUE(by_block.store->write_program(program));
        }
        if (b == 9) {
            by_frame.slot->set_monitor(true, 3);
            by_block.slot->set_monitor(true, 3);
        }
        if (b == 12) {  // the preview crossfades in, frame by frame on both sides
            by_frame.slot->publish_preview(dsp::factory_presets()[20]);
            by_block.slot->publish_preview(dsp::factory_presets()[20]);
        }
        if (b == 20) {
            by_frame.slot.reset();
            by_block.slot.reset();
        }
        // Blocks 26 to 32 are offline, with realtime blocks on both sides, so both switches of
        // mode are compared too.
        const bool offline = b >= 26 && b < 33;
        by_frame.engine.prepare_block(offline);
        by_block.engine.prepare_block(offline);
        std::vector<dsp::StereoFrame> x(sizes[b % std::size(sizes)]);
        // The input is made once per block, with its phase carried across blocks, so both engines
        // get the same continuous signal.
        for (dsp::StereoFrame& f : x) {
            phase += 0.031f;
            f = {0.9f * std::sin(phase), 0.7f * std::cos(1.3f * phase)};
        }
        // Has to be filled before render_block, which overwrites x with its output; rendering the
        // frames afterwards would feed them processed samples.
        std::vector<dsp::StereoFrame> expected;
        for (const dsp::StereoFrame& f : x)
            expected.push_back(by_frame.engine.render(f));
        by_block.engine.render_block(x);
        // Compared exactly, without a tolerance: the block path has to give the same floats, and
        // any drift in state would also surface in later blocks.
        ASSERT_EQ(x, expected);
    }
}

}  // namespace
}  // namespace dizirev::plugin
