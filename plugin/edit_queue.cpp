/*
 * Queues parameter edits and hands them to the host's component handler on the thread that
 * installed it. push appends under a lock; flush takes the whole batch and calls the host with no
 * lock held, so a host that calls back into the queue doesn't deadlock. shutdown stops the intake,
 * closes the editors and lets go of the handler. Where the host's frame offers a run loop, an
 * EditTimer registered there calls flush periodically, and its registration object undoes
 * everything on destruction.
 */
#include "plugin/edit_queue.hpp"

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "plugin/guard.hpp"
#include "plugin/host_echo.hpp"

namespace dizirev::plugin {

using namespace vst3;

// Needs a non-null handler. The host's result codes are ignored, so a refused edit isn't retried.
void dispatch_edit(void* handler, const HostEdit& edit) noexcept {
    const auto& t = table_of<IComponentHandlerVtbl>(handler);
    switch (edit.kind) {
        case HostEditKind::Begin:
            t.beginEdit(handler, edit.id);
            break;
        case HostEditKind::Perform:
            t.performEdit(handler, edit.id, edit.value);
            break;
        case HostEditKind::End:
            t.endEdit(handler, edit.id);
            break;
        case HostEditKind::Restart:
            t.restartComponent(handler, kParamValuesChanged);
            break;
    }
}

EditQueue::EditQueue(std::shared_ptr<HostEcho> echo) : echo_(std::move(echo)) {
    edits_.reserve(kInitialCapacity);
}

// Covers a queue destroyed without an earlier shutdown; after one, the handler is already null and
// isn't released twice.
EditQueue::~EditQueue() {
    shutdown();
}

// The caller holds edits_mutex_. The surviving edits keep their order: begin, perform 0.1, perform
// 0.2, end on one parameter becomes begin, perform 0.2, end.
void EditQueue::coalesce_locked() {
    // Keep only the latest perform of each parameter and the latest restart, in place.
    std::unordered_map<std::uint32_t, std::size_t> last_perform;
    // The size serves as "no restart found", since it matches no index.
    std::size_t last_restart = edits_.size();
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (edits_[i].kind == HostEditKind::Perform)
            last_perform[edits_[i].id] = i;
        if (edits_[i].kind == HostEditKind::Restart)
            last_restart = i;
    }
    std::vector<bool> keep(edits_.size(), true);
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (edits_[i].kind == HostEditKind::Perform)
            keep[i] = last_perform[edits_[i].id] == i;
        if (edits_[i].kind == HostEditKind::Restart)
            keep[i] = i == last_restart;
    }
    // A begin followed by its end with no perform left in between tells the host nothing: drop
    // the pair. Begins and ends are otherwise never removed, so the host's gestures stay paired.
    struct Open {
        std::size_t begin;
        bool performed;
    };
    // Runs on what the first pass kept. For two full gestures on one parameter, the first has lost
    // its perform to the second, so its begin and end go as well and only the second gesture
    // remains.
    std::unordered_map<std::uint32_t, Open> open;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (!keep[i])
            continue;
        const HostEdit& e = edits_[i];
        if (e.kind == HostEditKind::Begin) {
            open[e.id] = Open{i, false};
        } else if (e.kind == HostEditKind::Perform) {
            if (auto it = open.find(e.id); it != open.end())
                it->second.performed = true;
        } else if (e.kind == HostEditKind::End) {
            // An end without an open begin stays, because its begin may have gone to the host in
            // an earlier flush.
            if (auto it = open.find(e.id); it != open.end()) {
                if (!it->second.performed)
                    keep[it->second.begin] = keep[i] = false;
                open.erase(it);
            }
        }
    }
    // Compacts in place: out never passes i, so no edit is overwritten before it is read.
    std::size_t out = 0;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (keep[i])
            edits_[out++] = edits_[i];
    }
    edits_.resize(out);
}

void EditQueue::push(const HostEdit& edit) {
    if (terminated())
        return;
    std::lock_guard lock(edits_mutex_);
    // Coalescing walks the whole queue, so it waits until the limit is reached; below that a push
    // is a plain append.
    if (edits_.size() >= kMaxEdits)
        coalesce_locked();
    // If the queue is still full, only performs and restarts are turned away. Begins and ends are
    // appended regardless, so the size can exceed kMaxEdits.
    if (edits_.size() >= kMaxEdits &&
        (edit.kind == HostEditKind::Perform || edit.kind == HostEditKind::Restart)) {
        // Only reachable with thousands of distinct ids; a value is lost, never a gesture boundary.
        return;
    }
    edits_.push_back(edit);
}

std::size_t EditQueue::size() const {
    std::lock_guard lock(edits_mutex_);
    return edits_.size();
}

void EditQueue::flush() {
    // Without a handler the edits are dropped on any thread.
    const std::thread::id host_thread = host_thread_.load(std::memory_order_acquire);
    // While a handler is set, a call from another thread returns and leaves the edits queued for
    // the host thread.
    if (host_thread != std::thread::id{} && host_thread != std::this_thread::get_id())
        return;
    std::vector<HostEdit> taken;
    {
        std::lock_guard lock(edits_mutex_);
        if (edits_.empty())
            return;
        // The swap gives the queue this fresh reserved buffer, so later pushes start with capacity
        // again.
        taken.reserve(kInitialCapacity);
        taken.swap(edits_);
    }
    if (terminated())
        return;
    void* handler = nullptr;
    {
        // The reference is taken under the lock; otherwise another thread could replace the
        // handler and release its last reference between the read and the calls below.
        std::lock_guard lock(handler_mutex_);
        handler = handler_;
        if (handler != nullptr)
            table_of<FUnknownVtbl>(handler).addRef(handler);
    }
    if (handler == nullptr)
        return;
    for (const HostEdit& edit : taken) {
        // Checked before each edit, since a shutdown may begin while the batch is being sent; the
        // rest is then dropped.
        if (terminated())
            break;
        // The echo is updated before the host call, so a host that reacts during performEdit
        // already meets the new value there.
        if (echo_ && edit.kind == HostEditKind::Perform)
            echo_->perform(edit.id, edit.value);
        dispatch_edit(handler, edit);
    }
    table_of<FUnknownVtbl>(handler).release(handler);
}

// Null removes the handler, and after termination any handler is treated as null. The new one
// gains its reference before the old one loses its own, so setting the same handler again can't
// drop its count to zero.
tresult EditQueue::set_handler(void* handler) {
    if (handler != nullptr && terminated())
        handler = nullptr;
    if (handler != nullptr)
        table_of<FUnknownVtbl>(handler).addRef(handler);
    void* previous = nullptr;
    {
        std::lock_guard lock(handler_mutex_);
        // Pointer and thread id change under one lock. The old handler is released after it,
        // because release runs host code.
        previous = std::exchange(handler_, handler);
        host_thread_.store(handler != nullptr ? std::this_thread::get_id() : std::thread::id{},
                           std::memory_order_release);
    }
    if (previous != nullptr)
        table_of<FUnknownVtbl>(previous).release(previous);
    return kResultOk;
}

void EditQueue::add_view(std::weak_ptr<ViewCloser> view) {
    std::lock_guard lock(views_mutex_);
    // Expired entries are dropped on each add, so opening and closing editors repeatedly doesn't
    // grow the list.
    std::erase_if(views_, [](const std::weak_ptr<ViewCloser>& v) { return v.expired(); });
    views_.push_back(std::move(view));
}

void EditQueue::shutdown() {
    // Set first, so edits pushed while the editors close are refused.
    terminated_.store(true, std::memory_order_release);
    std::vector<std::weak_ptr<ViewCloser>> views;
    {
        std::lock_guard lock(views_mutex_);
        // Working on a copy lets close_editor run without views_mutex_ held.
        views = views_;  // views outlive terminate: initialize may come again
    }
    for (const std::weak_ptr<ViewCloser>& weak : views)
        if (const std::shared_ptr<ViewCloser> view = weak.lock())
            view->close_editor();
    {
        std::lock_guard lock(edits_mutex_);
        edits_.clear();
    }
    void* previous = nullptr;
    {
        std::lock_guard lock(handler_mutex_);
        previous = std::exchange(handler_, nullptr);
    }
    if (previous != nullptr)
        table_of<FUnknownVtbl>(previous).release(previous);
}

// ---- EditTimer ----------------------------------------------------------------------------------

namespace {

EditTimer* timer_from(void* self) noexcept {
    return static_cast<EditTimer*>(self);
}

// The output is nulled before the id is checked, so a refusal leaves no stale pointer. Success
// adds a reference that the caller must release.
tresult timer_query_interface(void* self, const std::uint8_t* iid, void** obj) noexcept {
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    if (!uid_equals(iid, kFUnknownIid) && !uid_equals(iid, kITimerHandlerIid))
        return kNoInterface;
    add_ref_count(timer_from(self)->refs);
    *obj = self;
    return kResultOk;
}

std::uint32_t timer_add_ref(void* self) noexcept {
    return add_ref_count(timer_from(self)->refs);
}

std::uint32_t timer_release(void* self) noexcept {
    EditTimer* timer = timer_from(self);
    const std::int64_t left = release_count(timer->refs);
    if (left == 0)
        delete timer;
    return static_cast<std::uint32_t>(left);
}

// flush can allocate and so throw, which a noexcept callback must not let out; guarded wraps the
// call for that reason.
void timer_on_timer(void* self) noexcept {
    guarded([&] {
        timer_from(self)->queue->flush();
        return kResultOk;
    });
}

constexpr ITimerHandlerVtbl kTimerTable{
    .queryInterface = timer_query_interface,
    .addRef = timer_add_ref,
    .release = timer_release,
    .onTimer = timer_on_timer,
};

}  // namespace

// The timer starts with one reference, owned by the caller. Its shared pointer keeps the queue
// alive for as long as anyone, the host included, holds the timer.
EditTimer* make_edit_timer(std::shared_ptr<EditQueue> queue) {
    return new EditTimer{&kTimerTable, 1, std::move(queue)};
}

// The order matters: unregister while both objects are still held, then give up the timer, and the
// run loop last.
EditTimerRegistration::~EditTimerRegistration() {
    table_of<IRunLoopVtbl>(run_loop_).unregisterTimer(run_loop_, timer_);
    timer_release(timer_);
    table_of<FUnknownVtbl>(run_loop_).release(run_loop_);
}

// Returns null when there is no frame, the frame has no run loop, or the timer is refused; each
// path releases what it had acquired. On success the registration takes over both references.
std::unique_ptr<EditTimerRegistration> register_edit_timer(void* frame,
                                                           std::shared_ptr<EditQueue> queue) {
    if (frame == nullptr)
        return nullptr;
    void* run_loop = nullptr;
    if (table_of<FUnknownVtbl>(frame).queryInterface(frame, kIRunLoopIid.data(), &run_loop) !=
            kResultOk ||
        run_loop == nullptr) {
        return nullptr;
    }
    EditTimer* timer = make_edit_timer(std::move(queue));
    // The interval is in milliseconds, so edits wait about 16 ms at most if the run loop keeps
    // pace.
    if (table_of<IRunLoopVtbl>(run_loop).registerTimer(run_loop, timer, 16) != kResultOk) {
        timer_release(timer);
        table_of<FUnknownVtbl>(run_loop).release(run_loop);
        return nullptr;
    }
    return std::make_unique<EditTimerRegistration>(run_loop, timer);
}

}  // namespace dizirev::plugin
