/*
 * Checks how parameter edits queue up and reach the host's component handler. Edits are pushed as
 * begin, perform and end records, and flush hands them in order to the handler set by set_handler,
 * or drops them if there is none. The recording handler notes each call as kind, id and value,
 * with kinds 0 begin, 1 perform, 2 end and 3 restart. The last test lets a run loop timer do the
 * flushing.
 */
#include "plugin/edit_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/plugin/host.hpp"

namespace dizirev::plugin {
namespace {

using testing::ComponentHandler;
using testing::EditCall;

HostEdit begin(std::uint32_t id) {
    return {HostEditKind::Begin, id, 0.0};
}
HostEdit perform(std::uint32_t id, double v) {
    return {HostEditKind::Perform, id, v};
}
HostEdit end(std::uint32_t id) {
    return {HostEditKind::End, id, 0.0};
}

TEST(EditQueue, FlushSendsInOrderOnTheHandler) {
    EditQueue q;
    ComponentHandler h;
    q.set_handler(&h);
    q.push(begin(4));
    q.push(perform(4, 0.25));
    q.push(end(4));
    q.push({HostEditKind::Restart, 0, 0.0});
    q.flush();
    // The restart was pushed with id 0 but is recorded with 4, so that slot does not repeat the
    // pushed id.
    EXPECT_EQ(h.calls,
              (std::vector<EditCall>{{0, 4, 0.0}, {1, 4, 0.25}, {2, 4, 0.0}, {3, 4, 0.0}}));
    // The first flush emptied the queue, so nothing is sent twice.
    q.flush();
    EXPECT_EQ(h.calls.size(), 4u);
    EXPECT_EQ(h.refs.load(), 2);  // the queue's own reference only
}

TEST(EditQueue, FlushWithoutHandlerDropsTheEdits) {
    EditQueue q;
    q.push(perform(1, 0.5));
    q.flush();
    EXPECT_EQ(q.size(), 0u);
    // A handler that arrives late must not receive edits dropped before it was set.
    ComponentHandler h;
    q.set_handler(&h);
    q.flush();
    EXPECT_TRUE(h.calls.empty());
}

TEST(EditQueue, ShutdownIgnoresPushesAndReleasesTheHandler) {
    EditQueue q;
    ComponentHandler h;
    q.set_handler(&h);
    q.push(perform(1, 0.5));
    // Gives up the handler reference and the pending 0.5 together; neither that edit nor the later
    // 0.7 is ever delivered.
    q.shutdown();
    EXPECT_EQ(h.refs.load(), 1);
    q.push(perform(1, 0.7));
    q.flush();
    EXPECT_TRUE(h.calls.empty());
    // After shutdown the call still answers kResultOk but takes no reference, as the unchanged
    // count shows.
    EXPECT_EQ(q.set_handler(&h), vst3::kResultOk);
    EXPECT_EQ(h.refs.load(), 1);
    // Makes the queue usable again, but the handler has to be set anew.
    q.reopen();
    q.set_handler(&h);
    q.push(perform(1, 0.9));
    q.flush();
    EXPECT_EQ(h.calls, (std::vector<EditCall>{{1, 1, 0.9}}));
}

// A host that never flushes while the user drags for minutes: the queue stays bounded, and the
// host still sees every gesture opened and closed, ending on the last value.
TEST(EditQueue, FullQueueKeepsGesturesPairedAndTheLatestValues) {
    EditQueue q;
    q.push(begin(3));
    q.push(begin(7));
    // Both gestures are open and their performs interleave, so folding has to keep the two
    // parameters apart.
    for (int i = 0; i < 5000; ++i) {
        q.push(perform(3, i / 5000.0));
        q.push(perform(7, 1.0 - i / 5000.0));
        EXPECT_LE(q.size(), EditQueue::kMaxEdits);
    }
    q.push(end(3));
    // A second short gesture on 3 whose performs fold away, and an open one on 9.
    q.push(begin(3));
    q.push(perform(3, 0.125));
    q.push(end(3));
    q.push(begin(9));
    for (int i = 0; i < 4100; ++i)
        q.push(perform(9, i / 4100.0));
    // Ends the gesture on 7 long after its last perform; this end must survive and come out last.
    q.push(end(7));

    ComponentHandler h;
    q.set_handler(&h);
    q.flush();
    // Per parameter: begins and ends alternate, starting with a begin, and nothing is performed
    // outside a gesture.
    for (std::uint32_t id : {3u, 7u, 9u}) {
        bool open = false;
        // Below every value pushed, so a parameter with no perform at all fails the final
        // comparison.
        double last = -1.0;
        for (const EditCall& c : h.calls) {
            if (c.id != id && c.kind != 3)
                continue;
            if (c.kind == 0) {
                EXPECT_FALSE(open) << id;
                open = true;
            } else if (c.kind == 2) {
                EXPECT_TRUE(open) << id;
                open = false;
            } else if (c.kind == 1) {
                EXPECT_TRUE(open) << id;
                last = c.value;
            }
        }
        // Only 9 was never ended, so its gesture must still be open.
        EXPECT_EQ(open, id == 9u) << id;
        // The last value pushed for each: 0.125 from the second gesture on 3, and for 7 and 9 the
        // final loop pass, i = 4999 and i = 4099.
        const double expected = id == 3u ? 0.125 : id == 7u ? 1.0 - 4999 / 5000.0 : 4099 / 4100.0;
        EXPECT_DOUBLE_EQ(last, expected) << id;
    }
    EXPECT_EQ(h.calls.front().kind, 0);
    EXPECT_EQ(h.calls.back(), (EditCall{2, 7, 0.0}));
}

// 4096 performs on one parameter must all arrive unfolded, in order, although each replaces the
// value before it.
TEST(EditQueue, QueueBelowTheBoundKeepsEveryEdit) {
    EditQueue q;
    for (int i = 0; i < 4096; ++i)
        q.push(perform(1, i));
    ComponentHandler h;
    q.set_handler(&h);
    q.flush();
    ASSERT_EQ(h.calls.size(), 4096u);
    for (int i = 0; i < 4096; ++i)
        EXPECT_EQ(h.calls[static_cast<std::size_t>(i)].value, i);
}

// A handler that pushes and flushes from inside beginEdit must not deadlock.
struct ReentrantHandler : ComponentHandler {
    EditQueue* queue = nullptr;
};

TEST(EditQueue, HostMayCallBackWhileBeingCalled) {
    EditQueue q;
    // The replacement beginEdit has to convert to a plain function pointer, so its lambda cannot
    // capture; it reaches the queue and the original table through statics instead.
    static EditQueue* reentrant_queue = nullptr;
    reentrant_queue = &q;
    // Copies the table, so that replacing one entry leaves other handlers alone.
    vst3::IComponentHandlerVtbl table = *ComponentHandler().vtbl;
    static const vst3::IComponentHandlerVtbl* base = nullptr;
    ComponentHandler prototype;
    base = prototype.vtbl;
    table.beginEdit = [](void* self, vst3::ParamID id) noexcept -> vst3::tresult {
        reentrant_queue->push(perform(id, 0.75));
        // Runs inside the outer flush. If the queue held a non-recursive lock while calling the
        // handler, this would hang.
        reentrant_queue->flush();
        return base->beginEdit(self, id);
    };
    ComponentHandler h;
    h.vtbl = &table;
    q.set_handler(&h);
    q.push(begin(2));
    q.flush();
    // The perform comes first because the nested flush delivers it before the original beginEdit
    // records the begin.
    EXPECT_EQ(h.calls, (std::vector<EditCall>{{1, 2, 0.75}, {0, 2, 0.0}}));
}

TEST(EditTimer, RegistersAtSixteenMillisecondsAndFlushes) {
    auto q = std::make_shared<EditQueue>();
    testing::PlugFrame frame;
    EXPECT_EQ(register_edit_timer(&frame, q), nullptr);  // no run loop offered
    testing::RunLoop loop;
    frame.run_loop = &loop;
    {
        // Owns the registration: when it goes out of scope at the closing brace, the timer is
        // unregistered, which the checks after the block rely on.
        auto registration = register_edit_timer(&frame, q);
        ASSERT_NE(registration, nullptr);
        ASSERT_EQ(loop.timers.size(), 1u);
        EXPECT_EQ(loop.timers[0].second, 16u);
        void* timer = loop.timers[0].first;
        ComponentHandler h;
        q->set_handler(&h);
        q->push(perform(5, 0.5));
        // Plays the run loop's part by firing one tick by hand; that alone must flush the queue.
        testing::vt<vst3::ITimerHandlerVtbl>(timer).onTimer(timer);
        EXPECT_EQ(h.calls, (std::vector<EditCall>{{1, 5, 0.5}}));
        EXPECT_FALSE(testing::query(timer, vst3::kIPlugViewIid));
        EXPECT_TRUE(testing::query(timer, vst3::kITimerHandlerIid));
        // The handler ends with this block while the queue lives on, so the queue has to let go of
        // it first.
        q->set_handler(nullptr);
    }
    EXPECT_EQ(loop.unregistered, 1);
    EXPECT_EQ(loop.refs.load(), 1);
    EXPECT_EQ(q.use_count(), 1);  // the timer is gone with its queue reference
}

}  // namespace
}  // namespace dizirev::plugin
