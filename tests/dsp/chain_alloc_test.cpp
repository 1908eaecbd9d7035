// Counts the allocations of the test process, to show that the chain's per-frame path and its
// realtime siblings never allocate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"

namespace {
thread_local bool counting = false;
thread_local std::uint64_t counted = 0;

void* allocate(std::size_t size) {
    if (counting) {
        ++counted;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void release(void* p) noexcept {
    if (counting && p != nullptr) {
        ++counted;
    }
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace dizirev::dsp {
namespace {

namespace pid = param_id;

TEST(MixbusChain, RealtimePathNeverAllocatesOrFrees) {
    const auto& presets = factory_presets();
    auto chain = std::make_unique<MixbusChain>(48000, presets[3]);
    Patch bypassed = presets[5];
    bypassed.set_plain(pid::kBypass, 1.0f);

    counting = true;
    counted = 0;
    { std::vector<int> probe(3); }  // the counter itself works
    const std::uint64_t probe = counted;
    counted = 0;
    float sink = 0.0f;
    for (int i = 0; i < 20000; ++i) {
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
    counting = false;
    EXPECT_GT(probe, 0u);
    EXPECT_EQ(counted, 0u);
    EXPECT_TRUE(std::isfinite(sink) || std::isnan(sink));
}

}  // namespace
}  // namespace dizirev::dsp
