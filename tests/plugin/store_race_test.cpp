// Readers racing writers on the store never see a program mixed from two writes. This file is
// also built alone under ThreadSanitizer (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/presets.hpp"
#include "plugin/param_store.hpp"

namespace dizirev::plugin {
namespace {

TEST(ParamStoreRace, ReadersNeverSeeAMixedProgram) {
    ParamStore store;
    // Two programs that differ in every scene value the presets allow.
    engine::Program one = engine::Program::starter();
    engine::Program two = engine::Program::defaults();
    two.scenes[1] = engine::Scene{dsp::factory_presets()[40], 40};
    two.morph = 0.5f;
    // A new store holds the default program, which is not `two` (morph 0 against 0.5), so a reader
    // could count it as mixed. One of the pair has to be in place before the readers start.
    ASSERT_TRUE(store.write_program(one));

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<long> reads{0};
    // Scenes and morph must match the same program, so the scenes of one write beside the morph of
    // the other fail both arms. The selected scene is not compared.
    const auto is_one_of = [&](const engine::Program& p) {
        return (engine::scenes_equal(p.scenes, one.scenes) && p.morph == one.morph) ||
               (engine::scenes_equal(p.scenes, two.scenes) && p.morph == two.morph);
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!stop.load(std::memory_order_relaxed)) {
                // Reader 0 takes the path that may come back empty, and only its successful reads
                // count; reader 1 gets a snapshot from each call.
                if (r == 0) {
                    if (auto s = store.try_read()) {
                        if (!is_one_of(s->program))
                            mixed.fetch_add(1);
                        reads.fetch_add(1, std::memory_order_relaxed);
                    }
                } else {
                    if (!is_one_of(store.read().program))
                        mixed.fetch_add(1);
                    reads.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    std::thread publisher([&] {
        // The audio thread's single attempts against the host's waiting writes.
        for (int i = 0; i < 3000; ++i) {
            // Another write may land between this line and the publish, which is then refused, so
            // the result is ignored.
            const std::uint64_t s = store.sequence();
            (void)store.publish(s, i % 2 ? one : two);
        }
    });
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(store.write_program(i % 2 ? two : one));
    publisher.join();
    // The writers may finish before the readers have run much; without this wait, zero mixed reads
    // could mean that hardly anything was read.
    while (reads.load() < 200)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(store.sequence() % 2, 0u);
}

TEST(ParamStoreRace, PreviewReadsAreWholePatches) {
    auto store = std::make_shared<ParamStore>();
    auto slot = claim_editor_slot(store);
    ASSERT_NE(slot, nullptr);
    const dsp::Patch a = dsp::factory_presets()[3];
    const dsp::Patch b = dsp::factory_presets()[60];
    std::atomic<bool> stop{false};
    // A plain int is enough: only the audio thread changes it, and it is read after the join.
    // `adopted` is polled while that thread runs, so it is atomic.
    int mixed = 0;
    std::atomic<int> adopted{0};
    std::thread audio([&] {
        std::uint64_t known = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (auto record = store->try_read_preview(known)) {
                known = record->sequence;
                ++adopted;
                if (record->patch && *record->patch != a && *record->patch != b)
                    ++mixed;
            }
        }
    });
    // The cycle is b, a, none, so neighbouring publications differ and none is dropped as a
    // repeat. The last one, i = 19999, is a, which stays readable for the wait below.
    for (int i = 0; i < 20000; ++i)
        slot->publish_preview(i % 3 == 2 ? std::nullopt : std::optional(i % 3 ? a : b));
    while (adopted.load() == 0)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace dizirev::plugin
