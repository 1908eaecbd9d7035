/*
 * Checks the sample-buffer code: growing a vector's room without losing its samples, handing
 * released room to a later reservation, turning any channel count into interleaved stereo, and
 * reporting a buffer's validity, frame count and debug text. Most tests walk a table of named
 * cases, with the name traced so a failure tells its row. Spare room outlives the vectors it came
 * from, so the tests that count it drop all spares before they start and again when they finish.
 * Reuse is proved by comparing data pointers, since equal contents alone would not show where the
 * memory came from.
 */
#include "dsp/pcm.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/allocation_counter.hpp"

namespace dizirev::dsp {
namespace {

// Nothing is checked here, so a case can hold a sample count that does not fit its channels.
AudioBuffer make(std::uint32_t rate, Channels channels, std::vector<float> samples,
                 SampleLayout layout = SampleLayout::Interleaved) {
    return AudioBuffer{rate, channels, std::move(samples), layout};
}

// Whether the kernel may back the mapping that holds `address` with large pages (its
// THPeligible line in smaps); -1 when the mapping or the line is not found.
int mapping_thp_eligible(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0;
        std::uintptr_t hi = 0;
        char dash = 0;
        std::istringstream head(line);
        // Attribute names can begin with a hex digit, as AnonHugePages does, so a first number
        // alone does not make a header: the dash and a second number must follow.
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            // The end address is exclusive, as it may be the start of the next mapping. The flag
            // then holds for the attribute lines below, until the next header resets it.
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) {
            return std::stoi(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

TEST(ReserveSamples, KeepsTheSamplesAndAsksLargeRoomForLargePages) {
    std::vector<float> samples = {1.0f, -2.0f, 3.5f};
    ASSERT_TRUE(reserve_samples(samples, 2));  // room enough already: nothing moves
    const float* before = samples.data();
    // Three samples are in place, so asking for exactly 3 is the largest request that surely needs
    // no new memory.
    ASSERT_TRUE(reserve_samples(samples, 3));
    EXPECT_EQ(samples.data(), before);

    constexpr std::size_t kCount = std::size_t{24} << 20;  // 96 MiB of samples
    ASSERT_TRUE(reserve_samples(samples, kCount));
    EXPECT_GE(samples.capacity(), kCount);
    EXPECT_EQ(samples, (std::vector<float>{1.0f, -2.0f, 3.5f}));

    // Where the kernel offers large pages on request, the room's mapping asks for them.
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    // A file that cannot be read leaves this empty, so the search below fails and the rest is
    // skipped. The kernel puts brackets around the mode in force.
    std::string modes;
    std::getline(mode, modes);
    if (modes.find("[madvise]") == std::string::npos) {
        GTEST_SKIP() << "large pages are not offered on request here: " << modes;
    }
    // The sum is in bytes, not samples: kCount * 2 is 48 MiB, half of the 96 MiB. The middle is
    // used because the edges of the room may lie in a neighbouring mapping with other flags.
    const auto middle = reinterpret_cast<std::uintptr_t>(samples.data()) + kCount * 2;
    EXPECT_EQ(mapping_thp_eligible(reinterpret_cast<const void*>(middle)), 1);
    // Three samples plus 1000 make 1003, so index 1002 is the last one written into the new room.
    samples.insert(samples.end(), 1000, 0.25f);
    EXPECT_EQ(samples[1002], 0.25f);
}

TEST(ReserveSamples, RefusesWhatCannotBeHadAndKeepsTheSamples) {
    std::vector<float> samples = {1.0f, 2.0f};
    EXPECT_FALSE(reserve_samples(samples, samples.max_size() + 1));
    {
        // Memory that runs out: refused here rather than asked of the system, which the
        // sanitizers' allocator would end the process for.
        const test_support::RefuseAllocationsAbove refuse(1 << 20);
        EXPECT_FALSE(reserve_samples(samples, std::size_t{1} << 20));
    }
    EXPECT_EQ(samples, (std::vector<float>{1.0f, 2.0f}));
}

// A vector of `bytes` of room holding a few samples.
std::vector<float> room_of(std::size_t bytes) {
    std::vector<float> v;
    // Reserving first sets the room; the assignment of two values then leaves the capacity alone.
    // Returning the vector keeps its memory, so callers can compare addresses.
    v.reserve(bytes / sizeof(float));
    v.assign({7.0f, 8.0f});
    return v;
}

TEST(SpareSamples, ReleasedRoomServesTheNextReservationThatFitsIt) {
    drop_spare_samples();
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::size_t released_bytes;
        std::size_t wanted_samples;
        bool reused;
    };
    // Releases are in bytes but wishes in samples of 4 bytes: 8 * kMiB samples fill 32 MiB, and 4
    // * kMiB samples are 16 MiB, exactly half. The last row asks for just the 8 MiB released, so
    // its refusal comes from the size kept and not from the fit.
    const Case cases[] = {
        {"the same size", 32 * kMiB, 8 * kMiB, true},
        {"a little less", 32 * kMiB, 5 * kMiB, true},
        {"half is the least it serves", 32 * kMiB, 4 * kMiB, true},
        {"under half: fresh room instead of a waste", 32 * kMiB, 4 * kMiB - 1, false},
        {"more than it holds", 32 * kMiB, 8 * kMiB + 1, false},
        {"too small to keep", 8 * kMiB, 2 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> released = room_of(c.released_bytes);
        // Read before the move, which takes the memory away from this vector. It is only compared
        // later, never read through.
        const float* memory = released.data();
        release_samples(std::move(released));
        EXPECT_EQ(spare_sample_bytes(),
                  c.released_bytes >= kSpareSampleMinBytes ? c.released_bytes : std::size_t{0});

        // These values differ from the 7 and 8 that room_of writes, so leftovers from reused
        // memory would show.
        std::vector<float> samples = {1.0f, -2.0f};
        ASSERT_TRUE(reserve_samples(samples, c.wanted_samples));
        EXPECT_GE(samples.capacity(), c.wanted_samples);
        EXPECT_EQ(samples, (std::vector<float>{1.0f, -2.0f}));  // the old contents never show
        EXPECT_EQ(samples.data() == memory, c.reused);
        if (c.reused) {
            EXPECT_EQ(spare_sample_bytes(), 0u);
        }
        // A row that was not served may leave its spare behind, which would spoil the next row's
        // byte count.
        drop_spare_samples();
        EXPECT_EQ(spare_sample_bytes(), 0u);
    }
}

TEST(SpareSamples, KeepsAFewArraysTheOldestGoingFirst) {
    drop_spare_samples();
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::vector<const float*> released;
    // One more array than is kept, each 1 MiB larger than the last from 20 MiB up, so the total
    // tells which one was dropped.
    for (std::size_t i = 0; i < kSpareSampleArrays + 1; ++i) {
        std::vector<float> v = room_of((20 + i) * kMiB);
        released.push_back(v.data());
        release_samples(std::move(v));
    }
    std::size_t kept = 0;
    for (std::size_t i = 1; i <= kSpareSampleArrays; ++i) {
        kept += (20 + i) * kMiB;
    }
    EXPECT_EQ(spare_sample_bytes(), kept);  // the first one went

    // The smallest that fits is taken: the second released, not a larger one.
    std::vector<float> samples;
    // 20 MiB would fit in any array still kept, the smallest being 21 MiB, so the choice among
    // them is what is tested.
    ASSERT_TRUE(reserve_samples(samples, 20 * kMiB / sizeof(float)));
    EXPECT_EQ(samples.data(), released[1]);

    // Released again, it is kept again.
    release_samples(std::move(samples));
    EXPECT_EQ(spare_sample_bytes(), kept);
    drop_spare_samples();
}

TEST(DownmixToStereo, GivesInterleavedStereoForEveryInput) {
    struct Case {
        const char* name;
        AudioBuffer in;
        std::vector<float> want;
    };
    // Even-numbered channels are averaged into the left side and odd ones into the right: 1, 2, 3,
    // 4 gives (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3. With three channels the right side is channel 1
    // alone, and the seventh sample starts no full frame. Multi(1) has no odd channel, so unlike
    // Mono it is not doubled.
    const std::vector<Case> cases = {
        {"mono doubles each sample", make(44100, Channels::Mono, {1, 2, 3}), {1, 1, 2, 2, 3, 3}},
        {"interleaved stereo stays", make(44100, Channels::Stereo, {1, 2, 3, 4}), {1, 2, 3, 4}},
        {"planar stereo is interleaved",
         make(44100, Channels::Stereo, {1, 2, 3, 10, 20, 30}, SampleLayout::Planar),
         {1, 10, 2, 20, 3, 30}},
        {"four channels interleaved", make(44100, Channels::Multi(4), {1, 2, 3, 4}), {2, 3}},
        {"four channels planar",
         make(44100, Channels::Multi(4), {1, 2, 3, 4}, SampleLayout::Planar),
         {2, 3}},
        {"two planar frames of four channels",
         make(44100, Channels::Multi(4), {1, 5, 2, 6, 3, 7, 4, 8}, SampleLayout::Planar),
         {2, 3, 6, 7}},
        {"three channels drop a partial frame",
         make(44100, Channels::Multi(3), {1, 2, 3, 4, 5, 6, 7}),
         {2, 2, 5, 5}},
        {"one channel leaves the right side silent",
         make(44100, Channels::Multi(1), {0.5f, -0.5f}),
         {0.5f, 0, -0.5f, 0}},
        {"two channels planar",
         make(44100, Channels::Multi(2), {1, 2, 3, 4}, SampleLayout::Planar),
         {1, 3, 2, 4}},
        {"no channels", make(44100, Channels::Multi(0), {1, 2, 3}), {}},
        {"empty mono", make(44100, Channels::Mono, {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBuffer before = c.in;
        const AudioBuffer out = downmix_to_stereo(c.in);
        EXPECT_EQ(out.sample_rate, 44100u);
        EXPECT_EQ(out.channels, Channels::Stereo);
        EXPECT_EQ(out.layout, SampleLayout::Interleaved);
        EXPECT_EQ(out.samples, c.want);
        EXPECT_EQ(c.in.samples, before.samples);  // the input is left as it was
    }
}

TEST(AudioBuffer, ValidateTellsWhatTheWavWriterCanTake) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        AudioBuffer in;
        PcmCheck want;
    };
    // Shape is judged before the values, and a rate of 0 fails even with no samples. Multi is
    // refused even with two channels, while planar stereo passes.
    const std::vector<Case> cases = {
        {"empty stereo", make(48000, Channels::Stereo, {}), PcmCheck::Valid},
        {"empty stereo at 0 Hz", make(0, Channels::Stereo, {}), PcmCheck::BadShape},
        {"stereo with a NaN", make(48000, Channels::Stereo, {0, nan, 0, 0}), PcmCheck::NonFinite},
        {"stereo with an infinity", make(48000, Channels::Stereo, {0, 0, -inf, 0}),
         PcmCheck::NonFinite},
        {"odd stereo", make(48000, Channels::Stereo, {0, 0, 0}), PcmCheck::BadShape},
        {"odd stereo with a NaN is a shape fault first", make(48000, Channels::Stereo, {nan, 0, 0}),
         PcmCheck::BadShape},
        {"multichannel", make(48000, Channels::Multi(2), {0, 0}), PcmCheck::BadShape},
        {"mono of odd length", make(48000, Channels::Mono, {0, 0, 0}), PcmCheck::Valid},
        {"planar stereo", make(48000, Channels::Stereo, {0, 1, 2, 3}, SampleLayout::Planar),
         PcmCheck::Valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.in.validate(), c.want);
    }
}

TEST(AudioBuffer, FramesAndDebugText) {
    // Four samples over three channels make 4 / 3 = 1 whole frame, yet the text lists all four
    // samples.
    const AudioBuffer b = make(48000, Channels::Multi(3), {1, 0.5f, -2, 4}, SampleLayout::Planar);
    EXPECT_EQ(b.frames(), 1u);
    EXPECT_EQ(b.debug_text(),
              "AudioBuffer { sample_rate: 48000, channels: Multi(3), samples: [1, 0.5, -2, 4], "
              "layout: Planar }");
    EXPECT_EQ(
        make(8000, Channels::Mono, {}).debug_text(),
        "AudioBuffer { sample_rate: 8000, channels: Mono, samples: [], layout: Interleaved }");
    // Zero channels must give zero frames rather than a division by zero, even with a sample
    // present.
    EXPECT_EQ(make(8000, Channels::Multi(0), {1}).frames(), 0u);
}

}  // namespace
}  // namespace dizirev::dsp
