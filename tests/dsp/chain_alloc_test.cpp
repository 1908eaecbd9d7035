// Counts the allocations of the test process, to show that the chain's per-frame path and its
// realtime siblings never allocate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "tests/support/allocation_counter.hpp"

namespace dizirev::dsp {
namespace {

namespace pid = param_id;

// Drives one MixbusChain for 20000 frames while allocations are counted and expects none. On the
// way it changes parameters and monitoring, resets the meters and the chain, and reads gains,
// peaks and meter snapshots, so these calls are held to the same rule as the frame processing.
TEST(MixbusChain, RealtimePathNeverAllocatesOrFrees) {
    const auto& presets = factory_presets();
    // The chain and both patches are built before counting starts, as construction may allocate.
    auto chain = std::make_unique<MixbusChain>(48000, presets[3]);
    Patch bypassed = presets[5];
    bypassed.set_plain(pid::kBypass, 1.0f);

    test_support::start_counting_allocations();
    { std::vector<int> probe(3); }  // the counter itself works
    const std::uint64_t probe = test_support::stop_counting_allocations();
    test_support::start_counting_allocations();
    float sink = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        // A scrambled but repeatable level from -0.9 to 0.891: i = 1 gives 7919 % 200 - 100 = 19,
        // so 0.171.
        const float s = 0.9f * static_cast<float>((i * 7919) % 200 - 100) / 100.0f;
        if (i == 3000) {
            chain->set_params(presets[40]);
            chain->set_monitor(true, ListenMode::Delta);
        }
        if (i == 9000) {
            chain->set_params(bypassed);
            chain->set_monitor(false, ListenMode::Sides);
        }
        if (i == 12000) {
            chain->reset_meters();
        }
        if (i == 15000) {
            chain->reset();
        }
        // Even frames take the monitored path with opposed channels, odd frames the metered path
        // with equal ones.
        const StereoFrame y =
            i % 2 == 0 ? chain->process_monitored({s, -s}) : chain->process_frame({s, s}, true);
        const auto [gc, gl] = chain->gain_reduction();
        sink += y[0] + gc + gl + chain->colour_input_peak() + chain->dry_frame()[1] +
                chain->output_frame()[0];
        if (i % 480 == 0) {
            sink += chain->meter_snapshot().values()[4];
        }
    }
    sink += chain->flush_meters().integrated_lufs;
    // Counting stops before the expectations, whose own allocations would otherwise be included.
    const std::uint64_t counted = test_support::stop_counting_allocations();
    EXPECT_GT(probe, 0u);
    EXPECT_EQ(counted, 0u);
    EXPECT_TRUE(std::isfinite(sink) || std::isnan(sink));
}

}  // namespace
}  // namespace dizirev::dsp
