// process through the test host: buffer checks, silence flags, in-place buffers, bus states, the
// null test against an offline chain render, and no allocation on the audio path.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "engine/core/audition.hpp"
#include "plugin/instance.hpp"
#include "tests/plugin/block.hpp"
#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

void start(const Plug& p, std::int32_t max_block = 512, double rate = 48000.0,
           std::int32_t mode = kRealtime) {
    ProcessSetup setup{mode, kSample32, max_block, rate};
    ASSERT_EQ(p.at().setupProcessing(p.a(), &setup), kResultOk);
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    ASSERT_EQ(p.at().setProcessing(p.a(), 1), kResultOk);
}

TEST(Process, DefaultProgramEqualsAnOfflineChainRender) {
    for (std::int32_t mode : {kRealtime, kOffline}) {
        Plug p;
        start(p, 512, 48000.0, mode);
        dsp::MixbusChain reference(48000, engine::Program::defaults().effective());
        for (std::uint32_t b = 0; b < 6; ++b) {
            Block block(512, 2, mode);
            block.fill_noise(b + 1);
            ASSERT_EQ(p.at().process(p.a(), &block.data), kResultOk);
            for (std::size_t i = 0; i < 512; ++i) {
                const dsp::StereoFrame y =
                    reference.process_frame({block.in_l[i], block.in_r[i]}, true);
                ASSERT_EQ(block.out_l[i], y[0])
                    << "mode " << mode << " block " << b << " sample " << i;
                ASSERT_EQ(block.out_r[i], y[1])
                    << "mode " << mode << " block " << b << " sample " << i;
            }
        }
    }
}

// What the host changes reaches the chain at the right sample: a host write between blocks at
// the first sample of the next block, an automation point at its own sample.
TEST(Process, ChangesReachTheChainAtTheirSample) {
    Plug p;
    start(p);
    engine::Program program = engine::Program::defaults();
    dsp::MixbusChain reference(48000, program.effective());
    const auto run_reference = [&](const Block& b, std::size_t from, std::size_t to) {
        std::vector<dsp::StereoFrame> out;
        for (std::size_t i = from; i < to; ++i)
            out.push_back(reference.process_frame({b.in_l[i], b.in_r[i]}, true));
        return out;
    };
    const auto expect_block = [&](const Block& b, const std::vector<dsp::StereoFrame>& expected,
                                  std::size_t from) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(b.out_l[from + i], expected[i][0]) << from + i;
            ASSERT_EQ(b.out_r[from + i], expected[i][1]) << from + i;
        }
    };
    Block first(512);
    first.fill_noise(21);
    ASSERT_EQ(p.at().process(p.a(), &first.data), kResultOk);
    expect_block(first, run_reference(first, 0, 512), 0);

    // Between blocks the host turns the input up.
    ASSERT_EQ(p.set(1, 0.75), kResultOk);
    program.scenes[0].patch.set_plain(1, 12.0f);
    program.scenes[1].patch.set_plain(1, 12.0f);
    reference.set_params(program.effective());
    Block second(512);
    second.fill_noise(22);
    ASSERT_EQ(p.at().process(p.a(), &second.data), kResultOk);
    expect_block(second, run_reference(second, 0, 512), 0);

    // A point at sample 200 switches the tone stage off exactly there.
    ParamValueQueue tone(32, {{200, 0.0}});
    ParameterChanges changes;
    changes.queues.push_back(&tone);
    Block third(512);
    third.fill_noise(23);
    third.data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
    ASSERT_EQ(p.at().process(p.a(), &third.data), kResultOk);
    expect_block(third, run_reference(third, 0, 200), 0);
    program.scenes[0].patch.set_plain(32, 0.0f);
    reference.set_params(program.effective());
    expect_block(third, run_reference(third, 200, 512), 200);
    EXPECT_EQ(p.get(32), 0.0);  // written back
}

TEST(Process, InPlaceEqualsSeparateBuffers) {
    Plug separate, in_place;
    start(separate);
    start(in_place);
    for (std::uint32_t b = 0; b < 3; ++b) {
        Block a(512);
        a.fill_noise(40 + b);
        Block c(512);
        c.fill_noise(40 + b);
        c.out_ch[0] = c.in_l.data();  // the output written over the input
        c.out_ch[1] = c.in_r.data();
        ASSERT_EQ(separate.at().process(separate.a(), &a.data), kResultOk);
        ASSERT_EQ(in_place.at().process(in_place.a(), &c.data), kResultOk);
        EXPECT_EQ(a.out_l, c.in_l);
        EXPECT_EQ(a.out_r, c.in_r);
    }
}

TEST(Process, SilenceFlags) {
    Plug p;
    start(p);
    Block quiet(256);
    ASSERT_EQ(p.at().process(p.a(), &quiet.data), kResultOk);
    EXPECT_EQ(quiet.out_bus.silenceFlags, 3u);
    EXPECT_TRUE(quiet.output_silent());
    // Only the left side carries signal: after the latency, the right stays silent.
    Block left(512);
    for (std::size_t i = 0; i < 512; ++i)
        left.in_l[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
    ASSERT_EQ(p.at().process(p.a(), &left.data), kResultOk);
    EXPECT_EQ(left.out_bus.silenceFlags, 2u);
}

// The block runs with subnormals flushed (a decaying tail must not slow the audio thread), but
// the host's own floating-point mode is what it finds again afterwards.
TEST(Process, LeavesTheHostsFloatingPointModeAsItWas) {
    Plug p;
    start(p);
    const unsigned host_mode = _mm_getcsr();
    Block tail(512);
    tail.in_l[0] = 1e-30f;
    tail.in_r[0] = -1e-30f;
    ASSERT_EQ(p.at().process(p.a(), &tail.data), kResultOk);
    EXPECT_EQ(_mm_getcsr(), host_mode);
}

TEST(Process, MonoInputFeedsBothSides) {
    Plug mono, stereo;
    SpeakerArrangement in = kMono, out = kStereo;
    ASSERT_EQ(mono.at().setBusArrangements(mono.a(), &in, 1, &out, 1), kResultOk);
    start(mono);
    start(stereo);
    for (std::uint32_t b = 0; b < 3; ++b) {
        Block m(512, 1);
        m.fill_noise(70 + b);
        Block s(512, 2);
        s.fill_noise(70 + b);
        s.in_r = s.in_l;
        s.in_ch[1] = s.in_r.data();
        ASSERT_EQ(mono.at().process(mono.a(), &m.data), kResultOk);
        ASSERT_EQ(stereo.at().process(stereo.a(), &s.data), kResultOk);
        EXPECT_EQ(m.out_l, s.out_l);
        EXPECT_EQ(m.out_r, s.out_r);
        EXPECT_EQ(m.out_l, m.out_r);
    }
}

TEST(Process, BusStates) {
    Plug p;
    start(p);
    Block loud(512);
    loud.fill_noise(3);
    ASSERT_EQ(p.at().process(p.a(), &loud.data), kResultOk);
    // Input bus off: processed from silence, so the chain's delayed signal still sounds.
    ASSERT_EQ(p.ct().activateBus(p.c(), kAudio, kInput, 0, 0), kResultOk);
    Block tail(512);
    tail.fill_noise(4);
    ASSERT_EQ(p.at().process(p.a(), &tail.data), kResultOk);
    EXPECT_NE(tail.out_l[0], 0.0f);
    EXPECT_EQ(tail.out_l[511], 0.0f);  // the input of this block was not used
    // Output bus off: zeros and flags 3, parameter changes still applied.
    ASSERT_EQ(p.ct().activateBus(p.c(), kAudio, kOutput, 0, 0), kResultOk);
    ParamValueQueue threshold(13, {{0, 0.25}, {100, 0.75}});
    ParameterChanges changes;
    changes.queues.push_back(&threshold);
    Block off(512);
    off.fill_noise(5);
    off.data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
    ASSERT_EQ(p.at().process(p.a(), &off.data), kResultOk);
    EXPECT_TRUE(off.output_silent());
    EXPECT_EQ(off.out_bus.silenceFlags, 3u);
    EXPECT_NEAR(p.get(13), 0.75, 1e-6);
}

TEST(Process, RefusedBlocks) {
    Plug p;
    start(p, 256);
    {
        Block b(257);
        EXPECT_EQ(p.at().process(p.a(), &b.data), kInvalidArgument);
        EXPECT_EQ(b.out_l[0], 9.0f);
    }
    EXPECT_EQ(p.at().process(p.a(), nullptr), kInvalidArgument);
    struct Case {
        const char* what;
        void (*spoil)(Block&);
    };
    const std::vector<Case> cases{
        {"negative count", [](Block& b) { b.data.numSamples = -1; }},
        {"64-bit samples", [](Block& b) { b.data.symbolicSampleSize = kSample64; }},
        {"two output buses", [](Block& b) { b.data.numOutputs = 2; }},
        {"no outputs", [](Block& b) { b.data.outputs = nullptr; }},
        {"one output channel", [](Block& b) { b.out_bus.numChannels = 1; }},
        {"no output channel table", [](Block& b) { b.out_bus.channelBuffers32 = nullptr; }},
        {"null right output", [](Block& b) { b.out_ch[1] = nullptr; }},
        {"misaligned output",
         [](Block& b) {
             b.out_ch[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(b.out_ch[1]) + 1);
         }},
        {"overlapping outputs", [](Block& b) { b.out_ch[1] = b.out_ch[0] + 100; }},
        {"null inputs", [](Block& b) { b.data.inputs = nullptr; }},
        {"null left input", [](Block& b) { b.in_ch[0] = nullptr; }},
        {"input at the end of memory",
         [](Block& b) { b.in_ch[1] = reinterpret_cast<float*>(UINTPTR_MAX - 15); }},
    };
    for (const Case& c : cases) {
        Block b(256);
        b.fill_noise(9);
        c.spoil(b);
        EXPECT_EQ(p.at().process(p.a(), &b.data), kInvalidArgument) << c.what;
        EXPECT_EQ(b.out_l[0], 9.0f) << c.what;
    }
    // An input bus without channels is processed from silence.
    Block empty(256);
    empty.in_bus.numChannels = 0;
    EXPECT_EQ(p.at().process(p.a(), &empty.data), kResultOk);
    EXPECT_TRUE(empty.output_silent());
}

TEST(Process, FlushWithoutAudio) {
    Plug p;
    start(p);
    ParamValueQueue ratio(14, {{0, 0.1}, {10, 0.2}, {20, 0.9}});
    ParameterChanges changes;
    changes.queues.push_back(&ratio);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
    EXPECT_EQ(p.at().process(p.a(), &data), kResultOk);  // no buffers at all
    EXPECT_NEAR(p.get(14), 0.9, 1e-6);
}

TEST(Process, SkipsTheBlockWhileTheEngineIsHeld) {
    // Reach the instance behind the host's pointer to hold its engine lock as set-up would.
    Plug p;
    start(p);
    PluginInstance* instance = instance_of(p.a(), kSlotAudioProcessor);
    auto held = instance->engine.lock();
    ASSERT_TRUE(held);
    Block b(256);
    b.fill_noise(1);
    EXPECT_EQ(p.at().process(p.a(), &b.data), kResultFalse);
    EXPECT_TRUE(b.output_silent());
    EXPECT_EQ(b.out_bus.silenceFlags, 3u);
    // setProcessing(false) neither waits nor resets while the lock is held.
    EXPECT_EQ(p.at().setProcessing(p.a(), 0), kResultOk);
}

// The way a host's offline export calls the plug-in: offline mode, 64-frame blocks, a latency
// pre-roll of silence, cycles split in two where the pre-roll ends, empty flush calls, automation
// that moves the blend, and output parameter changes on every call. The plug-in writes nothing
// of the host's but the block's samples and silence flags (under the sanitizer build any stray
// access fails here too), and reports points inside the block.
TEST(Process, OfflineExportCallsTouchOnlyTheirSamples) {
    constexpr std::int32_t kPeriod = 64;
    constexpr std::size_t kSlack = 16;  // host samples behind each block, never to be written
    const auto run = [](bool split) {
        Plug p;
        start(p, kPeriod, 48000.0, kOffline);
        std::vector<float> out;
        std::uint32_t seed = 0;
        const auto call = [&](std::int32_t n, std::int32_t from, bool silent, bool automate) {
            std::vector<float> in_l(static_cast<std::size_t>(n) + kSlack, 0.0f);
            std::vector<float> in_r(in_l.size(), 0.0f);
            std::vector<float> out_l(in_l.size(), 7.0f);
            std::vector<float> out_r(in_l.size(), 7.0f);
            std::mt19937 rng(++seed);
            std::normal_distribution<float> dist(0.0f, 0.25f);
            for (std::int32_t i = 0; i < n && !silent; ++i) {
                in_l[static_cast<std::size_t>(i)] = dist(rng);
                in_r[static_cast<std::size_t>(i)] = dist(rng);
            }
            float* in_ch[2] = {in_l.data(), in_r.data()};
            float* out_ch[2] = {out_l.data(), out_r.data()};
            AudioBusBuffers in_bus{2, 0, {in_ch}};
            AudioBusBuffers out_bus{2, 0, {out_ch}};
            ParamValueQueue blend(39, {{0, 0.1 + 0.01 * from / kPeriod}});
            ParameterChanges changes;
            if (automate)
                changes.queues = {&blend};
            ParameterChanges reported;
            ProcessData data{};
            data.processMode = kOffline;
            data.symbolicSampleSize = kSample32;
            data.numSamples = n;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in_bus;
            data.outputs = &out_bus;
            data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
            data.outputParameterChanges = reinterpret_cast<IParameterChanges*>(&reported);
            const ProcessData before = data;
            ASSERT_EQ(p.at().process(p.a(), &data), kResultOk);
            EXPECT_EQ(std::memcmp(&before, &data, sizeof data), 0) << "the process record";
            EXPECT_EQ(in_bus.silenceFlags, 0u);
            EXPECT_EQ(in_ch[0], in_l.data());
            EXPECT_EQ(out_ch[1], out_r.data());
            for (std::size_t i = static_cast<std::size_t>(n); i < out_l.size(); ++i) {
                ASSERT_EQ(out_l[i], 7.0f) << "behind the block, sample " << i;
                ASSERT_EQ(out_r[i], 7.0f) << "behind the block, sample " << i;
            }
            for (const ParamValueQueue* q : reported.queues) {
                for (const auto& [offset, value] : q->points) {
                    EXPECT_GE(offset, 0);
                    EXPECT_LT(offset, std::max(n, 1));
                    EXPECT_TRUE(value >= 0.0 && value <= 1.0);
                }
            }
            out.insert(out.end(), out_l.begin(), out_l.begin() + n);
        };
        const std::int32_t preroll = static_cast<std::int32_t>(kLatencySamples) + 40;
        std::int32_t at = 0;
        for (; at + kPeriod <= preroll; at += kPeriod)
            call(kPeriod, at, true, false);
        // The cycle in which the pre-roll ends: split in two calls, or one.
        const std::int32_t rest = preroll - at;
        if (split) {
            call(rest, at, true, false);
            call(kPeriod - rest, at + rest, false, true);
        } else {
            call(kPeriod, at, false, true);
        }
        at += kPeriod;
        for (int b = 0; b < 40; ++b, at += kPeriod) {
            call(0, at, true, false);
            call(kPeriod, at, false, b % 3 == 0);
        }
        return out;
    };
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "split cycle" : "whole cycles");
        EXPECT_EQ(run(split).size(), std::size_t{kLatencySamples} + 41 * kPeriod);
    }
}

TEST(Process, AudioPathDoesNotAllocate) {
    Plug p;
    start(p, 512);
    ParamValueQueue threshold(13, {{0, 0.1}, {200, 0.9}, {400, 0.3}});
    ParamValueQueue blend(39, {{0, 0.0}, {511, 1.0}});
    ParamValueQueue bypass(38, {{300, 1.0}});
    ParameterChanges changes;
    changes.queues = {&threshold, &blend, &bypass};
    for (int round = 0; round < 2; ++round) {  // the second round runs with everything warmed up
        Block b(512);
        b.fill_noise(11);
        b.data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
        start_counting_allocations();
        const tresult answer = p.at().process(p.a(), &b.data);
        const std::uint64_t allocations = stop_counting_allocations();
        ASSERT_EQ(answer, kResultOk);
        EXPECT_EQ(allocations, 0u) << "round " << round;
    }
}

}  // namespace
}  // namespace dizirev::plugin::testing
