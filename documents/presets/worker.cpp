// GCC 12 reports the strings inside a refused command's request variant as maybe uninitialised
// where the channel hands the command back in its error (inlined from <string>, so the whole
// unit is covered); they are constructed on every path.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "documents/presets/worker.hpp"

#include <utility>

namespace dizirev::documents {

using engine::EngineError;

// Clearing `reply_pending` makes later polls return nothing, so a reply still outstanding at
// shutdown is given up. `shut_down` makes later sends answer `WorkerBusy` before they reach the
// released worker.
void PresetWorker::shutdown() {
    worker.release();
    shut_down = true;
    reply_pending = false;
}

std::expected<PresetWorker, base::IoError> start_preset_store(
    std::shared_ptr<base::RepaintNotifier> notifier) {
    auto store = open_preset_store();
    if (!store) {
        return std::unexpected(store.error());
    }
    using Worker = engine::Worker<PresetCommand, PresetReply>;
    // The store moves into the thread's closure, so each request runs against the same store, on
    // the worker thread. One slot in each direction is enough because `reply_pending` holds back a
    // second request until the first is answered.
    auto worker = Worker::spawn(
        "Dizirev presets", engine::WorkerCapacities{.commands = 1, .replies = 1}, nullptr,
        std::move(notifier), [store = std::move(*store)](Worker::Context& context) {
            for (;;) {
                auto command = context.commands.recv();
                if (!command) {
                    return;  // the interface dropped its handle
                }
                // A reply that cannot be posted ends the loop, and the store goes with the
                // closure.
                if (!context.post(handle_preset_request(store, command->request, command->patch))) {
                    return;
                }
            }
        });
    if (!worker) {
        return std::unexpected(base::IoError{worker.error(), {}});
    }
    PresetWorker handle;
    handle.worker = std::move(*worker);
    return handle;
}

std::expected<void, EngineError> send_preset_request(PresetWorker& worker,
                                                     const engine::Audition& audition,
                                                     PresetRequest request) {
    if (worker.reply_pending || worker.shut_down) {
        return std::unexpected(EngineError::WorkerBusy);
    }
    auto sent =
        worker.worker.send(PresetCommand{std::move(request), audition.program().effective()});
    if (!sent) {
        return sent;
    }
    // Set only after a successful send. A failed send leaves the handle idle, so the caller may
    // try again and no poll waits for a reply that will not come.
    worker.reply_pending = true;
    return {};
}

std::optional<PresetReply> poll_preset_reply(PresetWorker& worker) {
    if (!worker.reply_pending) {
        return std::nullopt;
    }
    auto reply = worker.worker.poll();
    if (reply) {
        worker.reply_pending = false;
        return std::move(*reply);
    }
    // The flag is cleared here so that the loss is reported once and the next poll returns
    // nothing. With any other error the request stays pending and a later poll asks again.
    if (reply.error() == engine::RecvError::Disconnected) {
        worker.reply_pending = false;
        return PresetReply(std::unexpected(engine::Failure{EngineError::WorkerBusy, {}}));
    }
    return std::nullopt;
}

}  // namespace dizirev::documents
