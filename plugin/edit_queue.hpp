// Parameter edits made on the editor's thread travel to the host's component handler on the
// host's interface thread: the editor pushes `HostEdit` records, host calls and a 16 ms run-loop
// timer flush them. The handler is only ever called on the thread that installed it (hosts call
// setComponentHandler on their interface thread); a flush on any other thread leaves the edits
// queued, since a host may answer a call such as restartComponent by changing its own state
// without the locks its interface thread would hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

enum class HostEditKind : std::uint32_t { Begin = 0, Perform = 1, End = 2, Restart = 3 };

struct HostEdit {
    HostEditKind kind;
    std::uint32_t id;
    double value;  // normalised, used by Perform
};
static_assert(sizeof(HostEdit) == 16);

class HostEcho;

// Sends one edit to the host's IComponentHandler; the host's answer is ignored.
void dispatch_edit(void* handler, const HostEdit& edit) noexcept;

// The part of a view that outlives it while `EditQueue::shutdown` uses it: terminate closes the
// editor of every view of the instance.
class ViewCloser {
  public:
    virtual ~ViewCloser() = default;
    // Unregisters the view's edit timer and closes its running editor, if any.
    virtual void close_editor() = 0;
};

class EditQueue {
  public:
    static constexpr std::size_t kInitialCapacity = 64;
    static constexpr std::size_t kMaxEdits = 4096;

    // `echo`, when given, hears each performed value just before the host does, so that the
    // host handing it back (even from inside performEdit) is no edit.
    explicit EditQueue(std::shared_ptr<HostEcho> echo = nullptr);
    ~EditQueue();
    EditQueue(const EditQueue&) = delete;
    EditQueue& operator=(const EditQueue&) = delete;

    // Editor thread. Ignored after `shutdown` until `reopen`. A full queue never loses a begin or
    // an end: it first folds each parameter's queued perform edits into its latest one (gestures
    // left without any perform disappear as a whole), and only then appends.
    void push(const HostEdit& edit);

    // Host threads: on the host's interface thread, sends every queued edit in order to the
    // handler; elsewhere does nothing. No lock is held while the host is called, so the host may
    // call back into the plug-in.
    void flush();

    // The body of setComponentHandler: keeps one reference to `handler` (none after shutdown)
    // and releases the previous handler outside the lock. The calling thread becomes the host's
    // interface thread.
    vst3::tresult set_handler(void* handler);

    // terminate and destruction: stops taking and sending edits, drops the queue, releases the
    // handler.
    void shutdown();
    // createView: remembers the view for `shutdown` (views that no longer exist are forgotten
    // here).
    void add_view(std::weak_ptr<ViewCloser> view);

    // initialize: edits are taken again.
    void reopen() noexcept { terminated_.store(false, std::memory_order_release); }
    bool terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }

    std::size_t size() const;

  private:
    void coalesce_locked();

    std::shared_ptr<HostEcho> echo_;
    mutable std::mutex edits_mutex_;
    std::vector<HostEdit> edits_;
    std::mutex views_mutex_;
    std::vector<std::weak_ptr<ViewCloser>> views_;
    std::mutex handler_mutex_;
    void* handler_ = nullptr;
    std::atomic<std::thread::id> host_thread_{};
    std::atomic<bool> terminated_{false};
};

// The plug-in's ITimerHandler: every tick flushes the queue it shares.
struct EditTimer {
    const vst3::ITimerHandlerVtbl* vtbl;
    std::atomic<std::int64_t> refs;
    std::shared_ptr<EditQueue> queue;
};

// A timer registered with the host's run loop; unregisters and releases both on destruction.
class EditTimerRegistration {
  public:
    EditTimerRegistration(void* run_loop, EditTimer* timer) noexcept
        : run_loop_(run_loop), timer_(timer) {}
    ~EditTimerRegistration();
    EditTimerRegistration(const EditTimerRegistration&) = delete;
    EditTimerRegistration& operator=(const EditTimerRegistration&) = delete;
    void* timer() const noexcept { return timer_; }

  private:
    void* run_loop_;
    EditTimer* timer_;
};

EditTimer* make_edit_timer(std::shared_ptr<EditQueue> queue);

// Asks the frame for its IRunLoop and registers a new EditTimer at 16 ms. Nothing when the frame
// offers no run loop or the run loop refuses the timer.
std::unique_ptr<EditTimerRegistration> register_edit_timer(void* frame,
                                                           std::shared_ptr<EditQueue> queue);

}  // namespace dizirev::plugin
