/*
 * Runs real worker threads and checks what their owner may rely on. Commands go in through send()
 * and reach the thread's recv() loop, replies come back through post() and poll(), and release()
 * disconnects both directions and joins the thread. Gates and latches fix the order of events
 * between the threads, so no test depends on sleeping for long enough.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/repaint.hpp"
#include "engine/core/worker.hpp"

namespace dizirev::engine {
namespace {

// Holds a thread until the test calls open.set_value(), which may happen once; a second call
// throws. Waiting on a gate already open returns at once, so it does not matter which side comes
// first. `opened` is built from `open` and must stay declared after it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

struct SharedCounters {
    std::atomic<int> jobs_done{0};
};

using EchoWorker = Worker<int, int, SharedCounters>;

// A worker that echoes each command doubled; command 0 holds the thread at `gate` first and a
// negative command makes the thread fail inside its job.
std::expected<EchoWorker, std::error_code> spawn_echo(
    std::shared_ptr<base::RepaintNotifier> notifier, std::shared_ptr<Gate> gate,
    std::size_t commands = 1, std::size_t replies = 2) {
    return EchoWorker::spawn("Dizirev files", WorkerCapacities{commands, replies},
                             std::make_shared<SharedCounters>(), std::move(notifier),
                             [gate](EchoWorker::Context& context) {
                                 // recv() comes back empty once the owner has disconnected, which
                                 // is how the thread learns to end.
                                 while (auto command = context.commands.recv()) {
                                     if (*command == 0) {
                                         gate->opened.wait();
                                     }
                                     if (*command < 0) {
                                         throw std::runtime_error("internal fault");
                                     }
                                     // Counted before the post, so a finished job is counted even
                                     // if the owner has gone and its reply can no longer be
                                     // delivered.
                                     context.shared->jobs_done.fetch_add(1);
                                     if (!context.post(*command * 2)) {
                                         return;
                                     }
                                 }
                             });
}

TEST(WorkerTest, RepliesArriveAndEachPostWakesTheInterface) {
    auto notifier = base::RepaintNotifier::create();
    std::atomic<int> wakes{0};
    notifier->install([&wakes] { wakes.fetch_add(1); });
    auto worker = spawn_echo(notifier, std::make_shared<Gate>());
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->send(21));
    // Only the test waits here; the interface would poll once per frame instead.
    auto reply = worker->poll();
    // Only Empty means that a reply may still come. Any other error leaves the loop, so a worker
    // that has ended fails the test instead of hanging it.
    while (!reply && reply.error() == RecvError::Empty) {
        std::this_thread::yield();
        reply = worker->poll();
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, 42);
    EXPECT_EQ(worker->poll().error(), RecvError::Empty);
    worker->release();  // joined: the wake that follows the post has happened
    EXPECT_EQ(wakes.load(), 1);
}

TEST(WorkerTest, SendToAFullChannelAnswersWorkerBusyAndReleasesTheCommand) {
    using PtrWorker = Worker<std::shared_ptr<int>, int>;
    auto gate = std::make_shared<Gate>();
    // The thread holds this latch by reference, so it is declared before the worker: locals are
    // destroyed in reverse order, and the worker joins its thread first.
    std::latch started(1);
    auto worker = PtrWorker::spawn("Dizirev presets", WorkerCapacities{1, 1}, nullptr, nullptr,
                                   [gate, &started](PtrWorker::Context& context) {
                                       auto first = context.commands.recv();
                                       started.count_down();
                                       gate->opened.wait();
                                       while (context.commands.recv()) {
                                       }
                                   });
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->send(std::make_shared<int>(1)));
    started.wait();  // the worker holds its first command and is not receiving
    ASSERT_TRUE(worker->send(std::make_shared<int>(2)));  // fills the channel of capacity 1

    auto extra = std::make_shared<int>(3);
    // Watches the command without owning it. Once send() has refused it, the pointer expires only
    // if neither the worker nor the returned error still holds a reference.
    std::weak_ptr<int> watch = extra;
    auto busy = worker->send(std::move(extra));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), EngineError::WorkerBusy);
    EXPECT_TRUE(watch.expired()) << "a refused command must be released, not queued";
    // Must come before the worker is destroyed, since that joins a thread which is still waiting
    // at the gate.
    gate->open.set_value();
}

TEST(WorkerDeathTest, AFaultInsideAJobEndsTheProgramWithItsDescription) {
    // The block runs in a child process. The test passes if that process dies and its error output
    // matches the text below, so the test program itself goes on.
    EXPECT_DEATH(
        {
            auto worker = spawn_echo(nullptr, std::make_shared<Gate>());
            (void)worker->send(-1);
            // A worker that merely ended would let this loop, and the process, go on.
            while (worker->poll().error() != RecvError::Disconnected) {
                std::this_thread::yield();
            }
        },
        "the worker \"Dizirev files\" stopped on an internal fault: internal fault");
}

TEST(WorkerTest, ReleaseFinishesTheRunningJobThenJoins) {
    auto gate = std::make_shared<Gate>();
    auto worker = spawn_echo(nullptr, gate, 1, 4);
    ASSERT_TRUE(worker);
    // Taken before the release, which empties the worker's own pointer. This copy keeps the
    // counters readable after the thread is gone.
    auto shared = worker->shared();
    ASSERT_TRUE(worker->send(0));  // holds at the gate
    // Opened from another thread because release() blocks this one until the held job ends.
    std::thread opener([gate] { gate->open.set_value(); });
    worker->release();  // waits for the held job, which then sees the disconnection and ends
    opener.join();
    EXPECT_EQ(shared->jobs_done.load(), 1);
    EXPECT_FALSE(worker->shared());
    EXPECT_EQ(worker->send(1).error(), EngineError::WorkerBusy);
    EXPECT_EQ(worker->poll().error(), RecvError::Disconnected);
    worker->release();  // a second release does nothing
}

TEST(WorkerTest, ReleaseEndsAWorkerWaitingForRoomInItsReplies) {
    using Chatty = Worker<int, int>;
    std::latch first_posted(1);
    auto worker = Chatty::spawn("Dizirev files", WorkerCapacities{1, 1}, nullptr, nullptr,
                                [&first_posted](Chatty::Context& context) {
                                    ASSERT_TRUE(context.post(1));
                                    first_posted.count_down();
                                    // Nobody polls: this post waits for room until the
                                    // interface lets go of its replies.
                                    EXPECT_FALSE(context.post(2));
                                });
    ASSERT_TRUE(worker);
    // Makes sure the single reply slot is full before the release. The second post then fails
    // whether it is already waiting or only starts afterwards.
    first_posted.wait();
    worker->release();  // must return rather than wait for a poll that never comes
    // The reply 1 was posted but not polled; release() drops it, so the answer is Disconnected and
    // not 1.
    EXPECT_EQ(worker->poll().error(), RecvError::Disconnected);
}

TEST(WorkerTest, ReleaseDropsTheThreadsReferences) {
    auto notifier = base::RepaintNotifier::create();
    {
        auto worker = spawn_echo(notifier, std::make_shared<Gate>());
        ASSERT_TRUE(worker);
        // The worker holds a reference while it lives. Leaving the scope destroys it and joins its
        // thread, so the count read afterwards is exact.
        EXPECT_GT(notifier.use_count(), 1);
    }
    EXPECT_EQ(notifier.use_count(), 1);
}

TEST(WorkerTest, ThreadCarriesItsNameShortenedToFifteenBytes) {
    struct Row {
        const char* name;
        const char* os_name;
    };
    // Linux allows 16 bytes for a thread name, including the terminating zero, and setting a
    // longer one fails instead of cutting it. "Dizirev comparison" therefore has to be shortened
    // beforehand, to the 15 bytes of "Dizirev compari".
    const Row rows[] = {
        {"Dizirev files", "Dizirev files"},
        {"Dizirev I/O", "Dizirev I/O"},
        {"Dizirev comparison", "Dizirev compari"},
        {"audio-core output worker", "audio-core outp"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        using NameWorker = Worker<int, std::string>;
        auto worker = NameWorker::spawn(
            row.name, WorkerCapacities{1, 1}, nullptr, nullptr, [](NameWorker::Context& context) {
                char buffer[32] = {};
                pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                context.post(std::string(buffer));
            });
        ASSERT_TRUE(worker) << "a long name must never make the spawn fail";
        auto reply = worker->poll();
        // The thread ends right after its one post, perhaps before the first poll. A reply already
        // queued is still handed out then, ahead of any Disconnected.
        while (!reply && reply.error() == RecvError::Empty) {
            std::this_thread::yield();
            reply = worker->poll();
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, row.os_name);
    }
}

}  // namespace
}  // namespace dizirev::engine
