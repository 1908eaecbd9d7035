#pragma once

// The presets worker "Dizirev presets": the preset store's requests run on it, one at a time.
// The interface thread starts it on its first preset request, sends without waiting (one request
// outstanding per handle), polls the reply once per frame and is woken through the repaint
// notifier after each reply. Dropping the handle disconnects the channels and joins the thread.

#include <expected>
#include <memory>
#include <optional>

#include "base/io_error.hpp"
#include "base/repaint.hpp"
#include "documents/presets/store.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/worker.hpp"

namespace dizirev::documents {

struct PresetCommand {
    PresetRequest request;
    dsp::Patch patch;  // the effective patch when the request was sent
};
using PresetReply = std::expected<PresetLibrary, engine::Failure>;

struct PresetWorker {
    engine::Worker<PresetCommand, PresetReply> worker;  // channels of capacity 1 each way
    bool reply_pending = false;
    bool shut_down = false;

    // Disconnects and joins; later sends answer busy.
    void shutdown();
};

// Resolves the preset directory and starts the thread.
// @return kind other "data directory" when there is no user data directory; kind invalid input
//         "preset directory" when the directory is not absolute; the thread-start error.
std::expected<PresetWorker, base::IoError> start_preset_store(
    std::shared_ptr<base::RepaintNotifier> notifier);

// Sends the request with the effective patch of the audition's program (its two scenes blended
// by the morph amount). Never waits.
// @return `WorkerBusy` while a reply is pending, after shutdown, or when the channel is full or
//         closed.
std::expected<void, engine::EngineError> send_preset_request(PresetWorker& worker,
                                                             const engine::Audition& audition,
                                                             PresetRequest request);

// The reply when one has arrived; `WorkerBusy` as the reply when the worker has gone. Nothing
// while no reply is pending or none has arrived yet.
std::optional<PresetReply> poll_preset_reply(PresetWorker& worker);

}  // namespace dizirev::documents
