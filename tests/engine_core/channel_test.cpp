/*
 * Checks both ends of a channel made by bounded_channel or unbounded_channel. An item goes in
 * through tx and comes out of rx in sending order; a refused send returns the item inside its
 * error. Disconnecting one end is seen by the other: the receiver first drains what is queued, and
 * the sender gets its item back. Capacity 0 keeps no queue, so a send there needs a receiver to
 * take the item.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/channel.hpp"

namespace dizirev::engine {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, BoundedTrySendFillsThenRefusesAndHandsTheItemBack) {
    auto [tx, rx] = bounded_channel<std::unique_ptr<int>>(2);
    EXPECT_TRUE(tx.try_send(std::make_unique<int>(1)));
    EXPECT_TRUE(tx.try_send(std::make_unique<int>(2)));
    // The pointer is move-only, so a refused item would be lost to the caller unless the error
    // carried it.
    auto refused = tx.try_send(std::make_unique<int>(3));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SendErrorKind::Full);
    ASSERT_TRUE(refused.error().value);
    EXPECT_EQ(*refused.error().value, 3);

    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(**first, 1);
    EXPECT_TRUE(tx.try_send(std::make_unique<int>(4)));
    EXPECT_EQ(**rx.try_recv(), 2);
    EXPECT_EQ(**rx.try_recv(), 4);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
}

TEST(ChannelTest, DroppingTheSenderDrainsQueuedItemsThenDisconnects) {
    auto [tx, rx] = bounded_channel<int>(4);
    ASSERT_TRUE(tx.try_send(7));
    ASSERT_TRUE(tx.try_send(8));
    tx.disconnect();
    EXPECT_FALSE(rx.connected());
    EXPECT_EQ(*rx.try_recv(), 7);
    EXPECT_EQ(*rx.recv(), 8);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
    EXPECT_EQ(rx.recv().error(), RecvError::Disconnected);
    // With an hour's limit, a wait that ignored the disconnect would hang here instead of failing
    // quickly.
    EXPECT_EQ(rx.recv_timeout(1h).error(), RecvError::Disconnected);
}

TEST(ChannelTest, DroppingTheReceiverRefusesSendsAndReleasesTheItem) {
    auto [tx, rx] = bounded_channel<std::shared_ptr<int>>(1);
    auto owned = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owned;
    rx.disconnect();
    EXPECT_FALSE(tx.connected());
    {
        // The error inside refused owns the item until this block closes, so watch can expire only
        // after it.
        auto refused = tx.try_send(std::move(owned));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, SendErrorKind::Disconnected);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(tx.send(std::make_shared<int>(1)).error().kind, SendErrorKind::Disconnected);
}

TEST(ChannelTest, BlockingSendWaitsForRoomAndFailsWhenTheReceiverLeaves) {
    auto [tx, rx] = bounded_channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    std::thread consumer([&rx] {
        // Taking the item frees the room the blocked sender waits for.
        EXPECT_EQ(*rx.recv(), 1);
        EXPECT_EQ(*rx.recv(), 2);
        rx.disconnect();
    });
    EXPECT_TRUE(tx.send(2));
    // Joining first makes sure the disconnect has happened; otherwise 3 could go into the emptied
    // queue and succeed.
    consumer.join();
    // The receiver is gone now: a send that would wait fails at once.
    auto result = tx.send(3);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value, 3);
}

TEST(ChannelTest, TimedReceiveGivesTimeoutWhenNothingArrives) {
    auto [tx, rx] = bounded_channel<int>(1);
    EXPECT_EQ(rx.recv_timeout(1ms).error(), RecvError::Timeout);
    ASSERT_TRUE(tx.try_send(9));
    EXPECT_EQ(*rx.recv_timeout(0ms), 9);
}

TEST(ChannelTest, RendezvousTrySendNeedsAWaitingReceiver) {
    auto [tx, rx] = bounded_channel<int>(0);
    // With capacity 0 and nobody receiving there is no room, which counts as Full, not
    // Disconnected.
    EXPECT_EQ(tx.try_send(1).error().kind, SendErrorKind::Full);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
}

TEST(ChannelTest, RendezvousSendCompletesOnlyWhenTaken) {
    auto [tx, rx] = bounded_channel<std::string>(0);
    std::thread receiver([&rx] {
        EXPECT_EQ(*rx.recv(), "ready");
        EXPECT_EQ(*rx.recv(), "info");
    });
    EXPECT_TRUE(tx.send("ready"));
    EXPECT_TRUE(tx.send("info"));
    receiver.join();
}

TEST(ChannelTest, RendezvousSendFailsAndKeepsItsItemWhenTheReceiverGivesUp) {
    auto [tx, rx] = bounded_channel<std::string>(0);
    // The disconnect may come before or during the send below, and either order must give the same
    // result.
    std::thread starter([rx = std::move(rx)]() mutable {
        // The starter stops waiting and drops its receiver without ever taking anything.
        rx.disconnect();
    });
    auto result = tx.send("late");
    starter.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SendErrorKind::Disconnected);
    EXPECT_EQ(result.error().value, "late");
}

TEST(ChannelTest, UnboundedNeverFills) {
    auto [tx, rx] = unbounded_channel<int>();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(tx.try_send(i));
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(*rx.try_recv(), i);
    }
}

TEST(ChannelTest, ItemsArriveInOrderAcrossThreads) {
    constexpr int kCount = 20000;
    auto [tx, rx] = bounded_channel<int>(3);
    // The thread owns tx, so the sender dies with the thread and that ends the receive loop. Left
    // in this scope, it would stay connected and the last recv would never return.
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < kCount; ++i) {
            ASSERT_TRUE(tx.send(i));
        }
    });
    int expected = 0;
    while (auto value = rx.recv()) {
        ASSERT_EQ(*value, expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kCount);
}

}  // namespace
}  // namespace dizirev::engine
