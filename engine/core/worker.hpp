#pragma once

// The pattern every engine worker follows: one long-lived named thread fed through a bounded
// command channel and answering through a bounded reply channel. The interface thread holds the
// handle, sends without waiting, polls the replies once per frame and is woken through the
// repaint notifier whenever the worker has posted something.

#include <cstddef>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/repaint.hpp"
#include "base/thread.hpp"
#include "engine/core/channel.hpp"
#include "engine/core/error.hpp"

namespace dizirev::engine {

// What the worker thread owns: the command receiver, the reply sender, its reference to the
// shared state and to the repaint notifier. All of it is released when the thread ends, so an
// ended thread shows as a disconnected reply channel.
template <class Command, class Reply, class Shared>
struct WorkerContext {
    Receiver<Command> commands;
    Sender<Reply> replies;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<base::RepaintNotifier> notifier;

    void notify() const {
        if (notifier) {
            notifier->notify();
        }
    }

    // Posts a reply, waiting while the reply channel is full, then wakes the interface.
    // False when the interface's receiver is gone (the reply is released).
    bool post(Reply reply) {
        if (!replies.send(std::move(reply))) {
            return false;
        }
        notify();
        return true;
    }

    // Posts a reply only when it fits at once (otherwise it is dropped), then wakes the interface.
    bool try_post(Reply reply) {
        const bool delivered = replies.try_send(std::move(reply)).has_value();
        notify();
        return delivered;
    }
};

// Ends the program after writing which worker met a fault it could not handle and what it was.
// A worker thread that ended quietly would leave every later request answered "busy" with
// nothing to show why, so an exception that escapes a worker's body is never survived.
[[noreturn]] void end_program_on_worker_fault(std::string_view worker,
                                              std::string_view what) noexcept;

struct WorkerCapacities {
    std::size_t commands;
    std::size_t replies;
};

template <class Command, class Reply, class Shared = std::monostate>
class Worker {
  public:
    using Context = WorkerContext<Command, Reply, Shared>;

    Worker() = default;
    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&& other) noexcept {
        if (this != &other) {
            release();
            replies_ = std::move(other.replies_);
            commands_ = std::move(other.commands_);
            shared_ = std::move(other.shared_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Releasing: the command channel is disconnected, the thread joined (it ends when its receive
    // reports the disconnection, after the job it is running), and the shared state released. A
    // worker-specific first step (raising a cancel flag, stopping a stream) belongs in the owning
    // type's destructor body, which runs before this one.
    ~Worker() { release(); }

    // Builds both channels and starts the thread `name` running `body(context)`. Gives the
    // operating system's error when the thread cannot be created; nothing is left behind then.
    // An exception that escapes `body` ends the program (end_program_on_worker_fault); a body
    // that can recover from a failure of one job catches it around that job itself.
    template <class Body>
    static std::expected<Worker, std::error_code> spawn(
        std::string_view name, WorkerCapacities capacities, std::shared_ptr<Shared> shared,
        std::shared_ptr<base::RepaintNotifier> notifier, Body body) {
        auto [command_sender, command_receiver] = bounded_channel<Command>(capacities.commands);
        auto [reply_sender, reply_receiver] = bounded_channel<Reply>(capacities.replies);
        Context context{std::move(command_receiver), std::move(reply_sender), shared,
                        std::move(notifier)};
        auto thread =
            base::spawn_named_thread(name, [context = std::move(context), run = std::move(body),
                                            worker = std::string(name)]() mutable {
                try {
                    run(context);
                } catch (const std::exception& fault) {
                    end_program_on_worker_fault(worker, fault.what());
                } catch (...) {
                    end_program_on_worker_fault(worker, "an unknown exception");
                }
            });
        if (!thread) {
            return std::unexpected(thread.error());
        }
        Worker worker;
        worker.replies_ = std::move(reply_receiver);
        worker.commands_ = std::move(command_sender);
        worker.shared_ = std::move(shared);
        worker.thread_ = std::move(*thread);
        return worker;
    }

    // Non-blocking send. A full channel or a worker that has gone releases the command and
    // answers `WorkerBusy`; nothing is queued and nothing is retried.
    std::expected<void, EngineError> send(Command command) {
        if (!commands_.try_send(std::move(command))) {
            return std::unexpected(EngineError::WorkerBusy);
        }
        return {};
    }

    // Non-blocking receive: the next reply, `Empty`, or `Disconnected` once the thread has gone
    // and every reply it posted has been taken.
    std::expected<Reply, RecvError> poll() { return replies_.try_recv(); }

    // True while the thread still holds its command receiver.
    [[nodiscard]] bool alive() const { return commands_.connected(); }

    [[nodiscard]] const std::shared_ptr<Shared>& shared() const { return shared_; }

    void release() noexcept {
        commands_.disconnect();
        // Nobody polls once the handle is being released. Letting go of the replies before the
        // join means a worker blocked on a full reply channel sees the interface gone and ends,
        // instead of waiting for room forever while this thread waits for it.
        replies_.disconnect();
        if (thread_.joinable()) {
            thread_.join();
        }
        shared_.reset();
    }

  private:
    Receiver<Reply> replies_;
    Sender<Command> commands_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace dizirev::engine
