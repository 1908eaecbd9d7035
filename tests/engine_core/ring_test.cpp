/*
 * Checks a ring of fixed capacity between a producer and a consumer side: what fits, the order of
 * items, and what happens when two threads use the same side. push stores as much as fits and
 * returns the count, push_all stores the batch or nothing, and pop and skip return how many items
 * they removed. A side found busy moves nothing and reports 0 or false, so callers retry; the
 * thread tests at the end rely on the returned count to resend.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/ring.hpp"

namespace dizirev::engine {

// Lets the tests hold a side's busy byte the way a second thread in the middle of an operation
// would, without relying on timing.
template <class T>
struct SpscRingTestAccess {
    // The store overwrites the byte without looking at it, so a side held with true refuses its
    // operations until it is released with false.
    static void hold_producer(SpscRing<T>& ring, bool busy) {
        ring.producer_busy_.store(busy ? 1 : 0);
    }
    static void hold_consumer(SpscRing<T>& ring, bool busy) {
        ring.consumer_busy_.store(busy ? 1 : 0);
    }
};

namespace {

using Access = SpscRingTestAccess<int>;

// Does a single pop, so at most room items come back even if the ring holds more; the vector is
// then cut to the number popped.
std::vector<int> pop_all(SpscRing<int>& ring, std::size_t room) {
    std::vector<int> out(room);
    out.resize(static_cast<std::size_t>(ring.pop(out)));
    return out;
}

TEST(SpscRingTest, CapacityIsTheNextPowerOfTwoAndAtLeastTwo) {
    const std::pair<std::uint64_t, std::uint64_t> rows[] = {
        {0, 2}, {1, 2},     {2, 2},       {3, 4},         {4, 4},
        {5, 8}, {512, 512}, {1000, 1024}, {16384, 16384}, {16385, 32768},
    };
    for (auto [requested, capacity] : rows) {
        SCOPED_TRACE(requested);
        EXPECT_EQ(SpscRing<int>::capacity_for(requested), capacity);
        SpscRing<int> ring(requested);
        EXPECT_EQ(ring.capacity(), capacity);
        // The capacity is what the ring really holds.
        std::vector<int> items(static_cast<std::size_t>(capacity) + 3, 7);
        // Three items more than the capacity are offered, so the returned count shows where the
        // ring stops.
        EXPECT_EQ(ring.push(items), capacity);
        EXPECT_EQ(ring.available(), capacity);
    }
}

TEST(SpscRingTest, APushStoresWhatFitsAndPopsComeOutInOrder) {
    SpscRing<int> ring(4);
    EXPECT_EQ(ring.push(std::array{1}), 1U);
    EXPECT_EQ(ring.push(std::array{2, 3, 4, 5, 6}), 3U);  // a ring of 4 holding 1 takes 3
    EXPECT_EQ(ring.push(std::array{9}), 0U);
    EXPECT_EQ(pop_all(ring, 10), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(pop_all(ring, 10).empty());
}

TEST(SpscRingTest, ItemsWrapAroundTheSlotsInOrder) {
    SpscRing<int> ring(4);
    int next_in = 0;
    int next_out = 0;
    for (int round = 0; round < 50; ++round) {
        // Three in and two out fill the ring of 4: rounds 0 and 1 store 3 each, later ones 2, so
        // next_in may advance only by what was stored, and numbers left out are offered again.
        std::array<int, 3> batch{next_in, next_in + 1, next_in + 2};
        const auto stored = ring.push(batch);
        next_in += static_cast<int>(stored);
        for (int value : pop_all(ring, 2)) {
            ASSERT_EQ(value, next_out++);
        }
    }
    for (int value : pop_all(ring, 4)) {
        ASSERT_EQ(value, next_out++);
    }
    EXPECT_EQ(next_out, next_in);
    // Positions count items since the start and do not wrap with the slots: 3 + 3 + 48 * 2 = 102
    // here, on a ring of 4.
    EXPECT_EQ(ring.write_position(), static_cast<std::uint64_t>(next_in));
    EXPECT_EQ(ring.read_position(), static_cast<std::uint64_t>(next_out));
}

TEST(SpscRingTest, WholeBatchPushStoresAllOrNothing) {
    SpscRing<int> ring(8);
    EXPECT_TRUE(ring.push_all(std::array{1, 2, 3, 4, 5}));
    EXPECT_FALSE(ring.push_all(std::array{6, 7, 8, 9}));  // 3 free: nothing stored
    EXPECT_EQ(ring.available(), 5U);
    EXPECT_TRUE(ring.push_all(std::array{6, 7, 8}));
    EXPECT_EQ(pop_all(ring, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SpscRingTest, SkipDiscardsTheOldestItems) {
    SpscRing<int> ring(8);
    ASSERT_EQ(ring.push(std::array{1, 2, 3, 4, 5}), 5U);
    EXPECT_EQ(ring.skip(3), 3U);
    EXPECT_EQ(ring.skip(0), 0U);
    EXPECT_EQ(pop_all(ring, 8), (std::vector<int>{4, 5}));
    EXPECT_EQ(ring.skip(10), 0U);
}

TEST(SpscRingTest, ABusySideMovesNothingAndLeavesTheRingAsItWas) {
    SpscRing<int> ring(4);
    ASSERT_EQ(ring.push(std::array{1, 2}), 2U);

    Access::hold_producer(ring, true);
    EXPECT_EQ(ring.push(std::array{3}), 0U);
    EXPECT_FALSE(ring.push_all(std::array{3}));
    EXPECT_EQ(ring.available(), 2U);
    // The consumer side is independent of a busy producer.
    EXPECT_EQ(pop_all(ring, 1), (std::vector<int>{1}));
    Access::hold_producer(ring, false);

    Access::hold_consumer(ring, true);
    // The -1 values show that a refused pop writes nothing to the buffer.
    std::array<int, 4> out{-1, -1, -1, -1};
    EXPECT_EQ(ring.pop(out), 0U);
    EXPECT_EQ(out, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(ring.skip(1), 0U);
    EXPECT_EQ(ring.push(std::array{3}), 1U);
    Access::hold_consumer(ring, false);

    EXPECT_EQ(pop_all(ring, 4), (std::vector<int>{2, 3}));
}

struct Frame {
    float left;
    float right;
};

TEST(SpscRingTest, FramesCrossBetweenTwoThreadsInOrderWithoutLoss) {
    // Whole numbers below 2^24 are exact in a float, so each frame number can be compared for
    // equality.
    constexpr std::uint32_t kFrames = 200000;
    auto ring = std::make_shared<SpscRing<Frame>>(64);
    std::thread producer([ring] {
        std::uint32_t next = 0;
        std::array<Frame, 7> batch{};
        while (next < kFrames) {
            const std::uint32_t n = std::min<std::uint32_t>(7, kFrames - next);
            for (std::uint32_t i = 0; i < n; ++i) {
                // The right channel mirrors the left, so a frame mixed from two others would show.
                batch[i] = Frame{static_cast<float>(next + i), -static_cast<float>(next + i)};
            }
            // Items beyond the free room are not stored; resend them on the next round.
            next += static_cast<std::uint32_t>(ring->push(std::span<const Frame>(batch.data(), n)));
        }
    });
    std::uint32_t expected = 0;
    std::array<Frame, 5> out{};
    while (expected < kFrames) {
        const auto n = ring->pop(out);
        for (std::uint64_t i = 0; i < n; ++i) {
            ASSERT_EQ(out[i].left, static_cast<float>(expected));
            ASSERT_EQ(out[i].right, -static_cast<float>(expected));
            ++expected;
        }
    }
    producer.join();
    EXPECT_EQ(ring->available(), 0U);
}

// Two threads using the same side at once: a colliding push or pop moves nothing, and whatever
// was reported as stored is popped exactly once, in each producer's order.
TEST(SpscRingTest, TwoThreadsOnOneSideKeepTheRingConsistent) {
    constexpr int kPerProducer = 50000;
    auto ring = std::make_shared<SpscRing<std::uint32_t>>(32);
    std::atomic<int> producers_done{0};
    std::array<std::atomic<std::uint64_t>, 2> stored{};
    auto produce = [&](std::uint32_t tag) {
        std::uint32_t next = 0;
        while (next < kPerProducer) {
            // Bit 31 names the producer and the lower 31 bits its index: producer 1, index 5 is
            // 0x80000005.
            const std::uint32_t item = (tag << 31) | next;
            // 0 means a full ring or a collision with the other producer. Either way the same item
            // is tried again, so none is skipped.
            if (ring->push(std::span<const std::uint32_t>(&item, 1)) == 1) {
                ++next;
                stored[tag].fetch_add(1);
            }
        }
        producers_done.fetch_add(1);
    };
    std::array<std::vector<std::uint32_t>, 2> seen;  // per consumer
    auto consume = [&](std::size_t who) {
        std::array<std::uint32_t, 3> out{};
        while (true) {
            const bool done = producers_done.load() == 2;
            const auto n = ring->pop(out);
            seen[who].insert(seen[who].end(), out.begin(),
                             out.begin() + static_cast<std::ptrdiff_t>(n));
            // An empty pop is not enough to stop, as it may have collided with the other consumer.
            // With both producers done nothing more is stored, so a ring with nothing available
            // stays empty.
            if (done && n == 0 && ring->available() == 0) {
                return;
            }
        }
    };
    std::thread p0(produce, 0U), p1(produce, 1U), c0(consume, 0U), c1(consume, 1U);
    p0.join();
    p1.join();
    c0.join();
    c1.join();

    std::array<std::vector<bool>, 2> got{std::vector<bool>(kPerProducer),
                                         std::vector<bool>(kPerProducer)};
    std::size_t total = 0;
    for (const auto& list : seen) {
        // -1 lets index 0 pass the check for rising order. One consumer may see gaps, because the
        // other took the items between.
        std::array<std::int64_t, 2> last{-1, -1};
        for (std::uint32_t item : list) {
            const std::uint32_t tag = item >> 31;
            const std::uint32_t index = item & 0x7FFFFFFFU;
            ASSERT_LT(index, static_cast<std::uint32_t>(kPerProducer));
            // got is shared by both lists, so an item handed to both consumers is caught too.
            ASSERT_FALSE(got[tag][index]) << "item popped twice";
            got[tag][index] = true;
            ASSERT_GT(static_cast<std::int64_t>(index), last[tag])
                << "a producer's items out of order";
            last[tag] = index;
            ++total;
        }
    }
    // With duplicates ruled out, 100000 items in total means that none was lost.
    EXPECT_EQ(total, 2U * kPerProducer);
    EXPECT_EQ(stored[0].load() + stored[1].load(), total);
}

}  // namespace
}  // namespace dizirev::engine
