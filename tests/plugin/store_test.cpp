// The shared store on its own: writes, refusals, the preview channel and the editor slot.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/presets.hpp"
#include "plugin/param_store.hpp"

namespace dizirev::plugin {
namespace {

TEST(ParamStore, StartsOnTheDefaultProgram) {
    ParamStore store;
    const StoreSnapshot s = store.read();
    EXPECT_EQ(s.sequence, 0u);
    const engine::Program d = engine::Program::defaults();
    EXPECT_TRUE(engine::scenes_equal(s.program.scenes, d.scenes));
    EXPECT_EQ(s.program.morph, 0.0f);
    EXPECT_EQ(s.program.selected, engine::kSceneA);
    // Other tests build on this start: scene B holds factory preset 0, while scene A belongs to no
    // preset.
    EXPECT_EQ(s.program.scenes[1].preset, std::optional<std::uint8_t>(0));
    EXPECT_FALSE(s.program.scenes[0].preset.has_value());
}

TEST(ParamStore, SetParamRules) {
    ParamStore store;
    EXPECT_FALSE(store.set_param(13, NAN));
    EXPECT_FALSE(store.set_param(13, INFINITY));
    EXPECT_EQ(store.sequence(), 0u);
    // The value it already has: true, and nothing is written.
    EXPECT_TRUE(store.set_param(13, -18.0f));
    // Floats near 18 lie about 1.9e-6 apart, so this sum rounds to the neighbour of -18 and not to
    // -18 itself. The store must therefore treat a tiny difference as no change, not only an equal
    // value.
    EXPECT_TRUE(store.set_param(13, -18.0f + 1e-6f));
    EXPECT_EQ(store.sequence(), 0u);
    EXPECT_TRUE(store.set_param(13, -30.0f));
    // A completed write moves the sequence by two, here from 0 to 2.
    EXPECT_EQ(store.sequence(), 2u);
    // Scene A is selected, so the edit lands in scene 0 alone and scene 1 keeps the value of its
    // preset.
    EXPECT_EQ(store.read().program.scenes[0].patch.plain(13), -30.0f);
    EXPECT_EQ(store.read().program.scenes[1].patch.plain(13), dsp::factory_presets()[0].plain(13));
    // Out of range is clamped into the store.
    EXPECT_TRUE(store.set_param(13, 5.0f));
    EXPECT_EQ(store.read().program.scenes[0].patch.plain(13), 0.0f);
    // The blend: exactly 1 selects B.
    EXPECT_TRUE(store.set_param(39, 100.0f));
    EXPECT_EQ(store.read().program.selected, engine::kSceneB);
    EXPECT_EQ(store.read().program.morph, 1.0f);
}

TEST(ParamStore, WholeProgramWrites) {
    ParamStore store;
    engine::Program bad = engine::Program::starter();
    bad.morph = 1.5f;
    EXPECT_FALSE(store.write_program(bad));
    // Morph goes back into range so that the next refusal can only come from the preset index:
    // there are 72 presets, and 71 is the last.
    bad.morph = 0.5f;
    bad.scenes[1].preset = 72;
    EXPECT_FALSE(store.write_program(bad));
    // A refused write leaves the sequence as it was, so readers see no sign of it.
    EXPECT_EQ(store.sequence(), 0u);

    engine::Program starter = engine::Program::starter();
    starter.morph = 0.25f;
    EXPECT_TRUE(store.write_program(starter));
    const StoreSnapshot s = store.read();
    EXPECT_EQ(s.sequence, 2u);
    EXPECT_TRUE(engine::scenes_equal(s.program.scenes, starter.scenes));
    EXPECT_EQ(s.program.morph, 0.25f);

    // publish needs the sequence it expects.
    EXPECT_FALSE(store.publish(0, engine::Program::defaults()));
    EXPECT_FALSE(store.publish(3, engine::Program::defaults()));
    EXPECT_TRUE(store.publish(2, engine::Program::defaults()));
    EXPECT_EQ(store.sequence(), 4u);
}

TEST(ParamStore, EditorSlotAndPreview) {
    auto store = std::make_shared<ParamStore>();
    auto first = claim_editor_slot(store);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(store->editor_slot_taken());
    // The slot has one holder at a time; a second claim gets null for as long as `first` lives.
    EXPECT_EQ(claim_editor_slot(store), nullptr);

    EXPECT_FALSE(store->try_read_preview(0).has_value());  // nothing published yet
    dsp::Patch patch = dsp::factory_presets()[7];
    first->publish_preview(patch);
    auto record = store->try_read_preview(0);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->sequence, 2u);
    EXPECT_EQ(record->patch, std::optional<dsp::Patch>(patch));
    // The argument is the sequence the caller already knows, so a record is handed out only when
    // it is news.
    EXPECT_FALSE(store->try_read_preview(2).has_value());
    first->publish_preview(patch);  // the same patch again: nothing moves
    EXPECT_EQ(store->preview_sequence(), 2u);
    dsp::Patch invalid = patch;
    invalid.switches[0] = 2;
    first->publish_preview(invalid);  // counts as none
    // An invalid patch still makes a new record: the sequence moves on from 2, and a reader is
    // told that there is no preview any more.
    record = store->try_read_preview(2);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->patch.has_value());

    // A valid patch and a nonzero monitor word are set first, so that the checks after the release
    // show them being cleared.
    first->publish_preview(patch);
    first->set_monitor(true, 3);
    EXPECT_EQ(store->monitor_word(), 7u);
    // Destroying the handle is what gives the slot back. It also zeroes the monitor word and
    // withdraws the preview.
    first.reset();
    EXPECT_FALSE(store->editor_slot_taken());
    EXPECT_EQ(store->monitor_word(), 0u);
    // The withdrawal is a record of its own with an empty patch, not a return to the state before
    // the first publication, where this same call found nothing.
    record = store->try_read_preview(0);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->patch.has_value());
    EXPECT_NE(claim_editor_slot(store), nullptr);
}

}  // namespace
}  // namespace dizirev::plugin
