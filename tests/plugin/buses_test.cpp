// Buses, arrangements and the processing set-up through IComponent and IAudioProcessor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/plugin/block.hpp"
#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

TEST(Buses, CountsAndInfo) {
    Plug p;
    EXPECT_EQ(p.ct().getBusCount(p.c(), kAudio, kInput), 1);
    EXPECT_EQ(p.ct().getBusCount(p.c(), kAudio, kOutput), 1);
    EXPECT_EQ(p.ct().getBusCount(p.c(), kEvent, kInput), 0);
    // 2 is neither kInput nor kOutput. Counting answers 0 for an unknown direction, whereas
    // getBusInfo below answers kInvalidArgument.
    EXPECT_EQ(p.ct().getBusCount(p.c(), kAudio, 2), 0);
    for (std::int32_t dir : {kInput, kOutput}) {
        BusInfo bus;
        // Fills the record with junk, so a field that getBusInfo forgets to write cannot pass by
        // being zero.
        std::memset(&bus, 0x44, sizeof bus);
        ASSERT_EQ(p.ct().getBusInfo(p.c(), kAudio, dir, 0, &bus), kResultOk);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(utf8(bus.name), "Stereo");
        // "Stereo" takes indexes 0 to 5, so the terminator belongs at 6; the junk fill makes this
        // a real check.
        EXPECT_EQ(bus.name[6], 0);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, 1u);
    }
    BusInfo bus{};
    EXPECT_EQ(p.ct().getBusInfo(p.c(), kAudio, kInput, 1, &bus), kInvalidArgument);
    EXPECT_EQ(p.ct().getBusInfo(p.c(), kEvent, kInput, 0, &bus), kInvalidArgument);
    EXPECT_EQ(p.ct().getBusInfo(p.c(), kAudio, 2, 0, &bus), kInvalidArgument);
    EXPECT_EQ(p.ct().getBusInfo(p.c(), kAudio, kInput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(p.ct().activateBus(p.c(), kAudio, kInput, 1, 1), kInvalidArgument);
    EXPECT_EQ(p.ct().activateBus(p.c(), kEvent, kInput, 0, 1), kInvalidArgument);
    EXPECT_EQ(p.ct().activateBus(p.c(), kAudio, kOutput, 0, 0), kResultOk);
}

TEST(Buses, Arrangements) {
    Plug p;
    SpeakerArrangement arr = 0;
    ASSERT_EQ(p.at().getBusArrangement(p.a(), kInput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, kStereo);
    SpeakerArrangement mono = kMono, stereo = kStereo, surround = 0x3F;
    // Mono in with stereo out is accepted, and the bus info read next must follow it in both
    // channel count and name.
    ASSERT_EQ(p.at().setBusArrangements(p.a(), &mono, 1, &stereo, 1), kResultOk);
    BusInfo bus{};
    ASSERT_EQ(p.ct().getBusInfo(p.c(), kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 1);
    EXPECT_EQ(utf8(bus.name), "Mono");
    ASSERT_EQ(p.ct().getBusInfo(p.c(), kAudio, kOutput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    // Refused arrangements keep the previous one.
    struct Case {
        SpeakerArrangement in;
        std::int32_t ins;
        SpeakerArrangement out;
        std::int32_t outs;
    };
    // In turn: an input layout that is not supported, a mono output, one input bus too many and a
    // missing output bus.
    for (const Case& c : std::vector<Case>{{surround, 1, stereo, 1},
                                           {stereo, 1, mono, 1},
                                           {stereo, 2, stereo, 1},
                                           {stereo, 1, stereo, 0}}) {
        // Two entries each, because the third case announces two input buses and the callee may
        // read that many.
        SpeakerArrangement in[2] = {c.in, c.in}, out[2] = {c.out, c.out};
        EXPECT_EQ(p.at().setBusArrangements(p.a(), in, c.ins, out, c.outs), kResultFalse);
    }
    EXPECT_EQ(p.at().setBusArrangements(p.a(), nullptr, 1, &stereo, 1), kResultFalse);
    // Five refusals have passed since mono in and stereo out was accepted, and that pair must
    // still be in force.
    ASSERT_EQ(p.at().getBusArrangement(p.a(), kInput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, kMono);
    ASSERT_EQ(p.at().getBusArrangement(p.a(), kOutput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, kStereo);
    EXPECT_EQ(p.at().getBusArrangement(p.a(), kOutput, 1, &arr), kInvalidArgument);
    EXPECT_EQ(p.at().getBusArrangement(p.a(), 2, 0, &arr), kInvalidArgument);
    EXPECT_EQ(p.at().getBusArrangement(p.a(), kOutput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(p.at().canProcessSampleSize(p.a(), kSample32), kResultOk);
    // An unsupported sample size is a plain no, kResultFalse, not an invalid argument;
    // setupProcessing makes the same distinction in the table below.
    EXPECT_EQ(p.at().canProcessSampleSize(p.a(), kSample64), kResultFalse);
}

// The tail shows which rate is stored: each expected value is half the rate plus 384, so 48000
// gives 24000 + 384 = 24384. 44100.5 is rounded to 44101, whose half is cut to 22050, giving
// 22434. A refused set-up must leave the 24384 of a fresh instance.
TEST(Setup, Limits) {
    struct Case {
        std::int32_t block;
        double rate;
        std::int32_t size;
        tresult answer;
        std::uint32_t tail;  // after the call
    };
    // NaN makes every ordered comparison false, so a range check that only asks for too low or too
    // high would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {131072, 384000.0, kSample32, kResultOk, 192384},
        {131073, 48000.0, kSample32, kInvalidArgument, 24384},
        {0, 48000.0, kSample32, kInvalidArgument, 24384},
        {512, 7999.9, kSample32, kInvalidArgument, 24384},
        {512, 384000.5, kSample32, kInvalidArgument, 24384},
        {512, nan, kSample32, kInvalidArgument, 24384},
        {512, 44100.5, kSample32, kResultOk, 22434},  // stored as 44101
        {512, 44100.0, kSample64, kResultFalse, 24384},
        {512, 8000.0, kSample32, kResultOk, 4384},
    };
    for (const Case& c : cases) {
        // A new instance per case, so the rate accepted by one cannot show up as the tail of the
        // next.
        Plug p;
        // The record takes sample size before block size, the reverse of the order in Case.
        ProcessSetup setup{kRealtime, c.size, c.block, c.rate};
        EXPECT_EQ(p.at().setupProcessing(p.a(), &setup), c.answer) << c.block << " " << c.rate;
        EXPECT_EQ(p.at().getTailSamples(p.a()), c.tail) << c.block << " " << c.rate;
    }
    Plug p;
    EXPECT_EQ(p.at().setupProcessing(p.a(), nullptr), kInvalidArgument);
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    // The same set-up is accepted two lines further on, so being active is the only reason for
    // this refusal.
    EXPECT_EQ(p.at().setupProcessing(p.a(), &setup), kInvalidArgument);  // while active
    ASSERT_EQ(p.ct().setActive(p.c(), 0), kResultOk);
    EXPECT_EQ(p.at().setupProcessing(p.a(), &setup), kResultOk);
    // The block size of the set-up bounds process.
    Block big(513);
    // One sample over the 512 just set up is refused as a whole.
    EXPECT_EQ(p.at().process(p.a(), &big.data), kInvalidArgument);
    Block fits(512);
    // The component was deactivated above and has not been activated again, and process is still
    // expected to answer kResultOk.
    EXPECT_EQ(p.at().process(p.a(), &fits.data), kResultOk);
}

// Checks that only a change from inactive to active clears the audio state. Hosts may repeat
// setActive(1), and a reset then would cut off sound still in the delay.
TEST(Setup, ActivatingTwiceResetsOnce) {
    Plug p;
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(p.at().setupProcessing(p.a(), &setup), kResultOk);
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    Block loud(512);
    loud.fill_noise(2);
    ASSERT_EQ(p.at().process(p.a(), &loud.data), kResultOk);
    // A second activation leaves the delay line full: the next silent block still sounds.
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    // Its inputs are silent, so what it plays has to come from the loud block before it.
    Block after(512);
    ASSERT_EQ(p.at().process(p.a(), &after.data), kResultOk);
    EXPECT_FALSE(after.output_silent());
    // A real reactivation clears it.
    Block loud_again(512);
    loud_again.fill_noise(3);
    ASSERT_EQ(p.at().process(p.a(), &loud_again.data), kResultOk);
    // Without this step the activation after it would be a repeat and clear nothing.
    ASSERT_EQ(p.ct().setActive(p.c(), 0), kResultOk);
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    Block cleared(512);
    ASSERT_EQ(p.at().process(p.a(), &cleared.data), kResultOk);
    // The output buffers start at 9.0, so silence here means that process wrote exact zeros.
    EXPECT_TRUE(cleared.output_silent());
}

}  // namespace
}  // namespace dizirev::plugin::testing
