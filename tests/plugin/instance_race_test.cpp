// The audio thread's blocks racing the interface thread's set-up, activation, parameter writes
// and state restores on one instance: every block is either processed or skipped in silence,
// and nothing is touched by two threads at once. This file is also built under ThreadSanitizer
// (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "plugin/instance.hpp"
#include "plugin/state.hpp"
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {
namespace {

using namespace vst3;

// A host stream over bytes in memory, enough for one getState / setState round.
struct Stream {
    // The table pointer stays the first member: the plug-in is handed the address of a Stream as
    // an interface pointer, and such a pointer must lead straight to its table.
    const IBStreamVtbl* vtbl;
    std::vector<std::uint8_t> data;
    // Only reads move this position; writes append to data whatever it is.
    std::size_t pos = 0;
};

// Refuses every interface and clears the result, so a caller never keeps a stale pointer.
tresult stream_query(void*, const std::uint8_t*, void** obj) noexcept {
    if (obj != nullptr)
        *obj = nullptr;
    return kNoInterface;
}
// Serves as both addRef and release. The streams are locals of the test, so nothing is counted and
// a release frees nothing.
std::uint32_t stream_count(void*) noexcept {
    return 1;
}
tresult stream_read(void* self, void* buffer, std::int32_t n, std::int32_t* got) noexcept {
    auto& s = *static_cast<Stream*>(self);
    // A read is cut to the bytes that are left: with 10 bytes held and pos at 8, a request for 4
    // copies 2 and moves pos to 10.
    const auto k = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(n), s.data.size() - s.pos));
    std::copy_n(s.data.begin() + static_cast<std::ptrdiff_t>(s.pos), k,
                static_cast<std::uint8_t*>(buffer));
    s.pos += static_cast<std::size_t>(k);
    if (got != nullptr)
        *got = k;
    // A short read still succeeds; only a read that copies nothing answers kResultFalse, which is
    // how the end of the data shows.
    return k > 0 ? kResultOk : kResultFalse;
}
// The caller must pass n bytes at buffer and n must not be negative, as the range is appended
// unchecked.
tresult stream_write(void* self, void* buffer, std::int32_t n, std::int32_t* written) noexcept {
    auto& s = *static_cast<Stream*>(self);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    s.data.insert(s.data.end(), bytes, bytes + n);
    if (written != nullptr)
        *written = n;
    return kResultOk;
}
// Seek and tell are refused, so the save and restore below have to succeed with plain reads and
// writes in order.
tresult stream_seek(void*, std::int64_t, std::int32_t, std::int64_t*) noexcept {
    return kNotImplemented;
}
tresult stream_tell(void*, std::int64_t*) noexcept {
    return kNotImplemented;
}
// One constant table serves every Stream; the entries must follow the order in which the slots are
// declared.
constexpr IBStreamVtbl kStreamVtbl{
    .queryInterface = stream_query,
    .addRef = stream_count,
    .release = stream_count,
    .read = stream_read,
    .write = stream_write,
    .seek = stream_seek,
    .tell = stream_tell,
};

// The audio thread calls process without a pause while this thread plays the host. It reports only
// through atomic counters, which are judged once it has been joined, so the test adds no race of
// its own.
TEST(InstanceRace, BlocksWhileTheHostSetsUpActivatesAndRestores) {
    void* unknown = build_plugin_object();
    PluginInstance* p = instance_of(unknown, kSlotPluginBase);
    // Each interface of the object has its own pointer, and a call must pass the pointer its table
    // was taken from.
    void* component = interface_of(p, kSlotComponent);
    void* processor = interface_of(p, kSlotAudioProcessor);
    void* controller = interface_of(p, kSlotEditController);
    const auto& ct = table_of<IComponentVtbl>(component);
    const auto& at = table_of<IAudioProcessorVtbl>(processor);
    const auto& et = table_of<IEditControllerVtbl>(controller);

    constexpr std::int32_t kBlock = 256;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    // Set-up, activation and processing are finished before the audio thread starts, so its first
    // blocks can be processed.
    ASSERT_EQ(at.setupProcessing(processor, &setup), kResultOk);
    ASSERT_EQ(ct.setActive(component, 1), kResultOk);
    ASSERT_EQ(at.setProcessing(processor, 1), kResultOk);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> processed{0};
    std::thread audio([&] {
        // The buffers and bus structs live on the audio thread for its whole run; the buses hold
        // pointers to ins and outs, which in turn point into the vectors.
        std::vector<float> in_l(kBlock), in_r(kBlock), out_l(kBlock), out_r(kBlock);
        float* ins[2] = {in_l.data(), in_r.data()};
        float* outs[2] = {out_l.data(), out_r.data()};
        AudioBusBuffers in_bus{2, 0, {ins}};
        AudioBusBuffers out_bus{2, 0, {outs}};
        for (std::uint32_t b = 0; !stop.load(std::memory_order_relaxed); ++b) {
            for (std::int32_t i = 0; i < kBlock; ++i) {
                // The phase runs on across blocks: block 1 starts at sample 256, right after
                // sample 255 of block 0. The sum is unsigned, so a very long run wraps instead of
                // overflowing.
                in_l[static_cast<std::size_t>(i)] =
                    0.3f * std::sin(0.01f * static_cast<float>(b * kBlock + i));
                in_r[static_cast<std::size_t>(i)] =
                    0.2f * std::cos(0.013f * static_cast<float>(b * kBlock + i));
            }
            // Everything not set below stays zero, so these calls carry no parameter changes; all
            // writes come from the other thread.
            ProcessData data{};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = kBlock;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in_bus;
            data.outputs = &out_bus;
            const tresult answer = at.process(processor, &data);
            if (answer == kResultOk) {
                processed.fetch_add(1, std::memory_order_relaxed);
            } else if (answer == kResultFalse) {
                // The output buffers are reused, so a skipped call that failed to clear them would
                // still hold the audio of an earlier block and be counted here.
                for (std::size_t i = 0; i < out_l.size(); ++i) {
                    if (out_l[i] != 0.0f || out_r[i] != 0.0f)
                        wrong.fetch_add(1);
                }
            } else {
                wrong.fetch_add(1);
            }
            // Checked whatever the answer was. A bad sample in a skipped block may count twice,
            // which does not matter because only a total of zero passes.
            for (std::size_t i = 0; i < out_l.size(); ++i) {
                if (!std::isfinite(out_l[i]) || !std::isfinite(out_r[i]))
                    wrong.fetch_add(1);
            }
        }
    });

    // The host calls begin only after five processed blocks, so they are sure to meet a running
    // audio thread.
    while (processed.load() < 5)
        std::this_thread::yield();
    // Ids run from 0 to 39 and then from 0 to 19 again, with values from 0 to 6/7: round 45 writes
    // 3/7 to parameter 5.
    for (int round = 0; round < 60; ++round) {
        // Under contention with the audio thread's write-back a host write may give up:
        // kResultFalse.
        const tresult written =
            et.setParamNormalized(controller, static_cast<ParamID>(round % 40), (round % 7) / 7.0);
        EXPECT_TRUE(written == kResultOk || written == kResultFalse) << written;
        (void)et.getParamNormalized(controller, static_cast<ParamID>((round + 3) % 40));
        // The state is saved into an empty stream, and a second stream gets a copy of those bytes
        // with its position at 0, so every round restores what it has just saved.
        Stream saved{&kStreamVtbl, {}, 0};
        ASSERT_EQ(ct.getState(component, &saved), kResultOk);
        Stream load{&kStreamVtbl, saved.data, 0};
        ASSERT_EQ(ct.setState(component, &load), kResultOk);
        // True in rounds 9, 19, 29, 39, 49 and 59, six changes in all.
        if (round % 10 == 9) {
            // What a host does on a rate change, while its audio thread keeps calling process.
            ASSERT_EQ(at.setProcessing(processor, 0), kResultOk);
            ASSERT_EQ(ct.setActive(component, 0), kResultOk);
            // Rounds 9, 29 and 49 switch to 44100 Hz, rounds 19, 39 and 59 to 96000 Hz, so every
            // one of these set-ups changes the rate. The call sits between deactivation and
            // activation.
            ProcessSetup other{kRealtime, kSample32, kBlock, round % 20 == 9 ? 44100.0 : 96000.0};
            ASSERT_EQ(at.setupProcessing(processor, &other), kResultOk);
            ASSERT_EQ(ct.setActive(component, 1), kResultOk);
            ASSERT_EQ(at.setProcessing(processor, 1), kResultOk);
        }
    }
    // After the last restart five more blocks must be processed, not just skipped, so an instance
    // that stayed silent would not get past this loop.
    const int before = processed.load();
    while (processed.load() < before + 5)
        std::this_thread::yield();
    // The thread must be joined before the results are read and the instance released, as it uses
    // both the locals captured by reference and the instance itself.
    stop = true;
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
    // Read directly from the instance, which is possible only after the join and before the
    // release below.
    EXPECT_FALSE(p->engine.poisoned());
    table_of<FUnknownVtbl>(unknown).release(unknown);
}

}  // namespace
}  // namespace dizirev::plugin
