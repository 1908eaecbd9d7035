/*
 * Runs the audio session on one worker thread and gives the interface a handle to it. AudioIo
 * raises a shared generation and sends commands; IoLoop receives them with a timeout, ends a
 * stream whose generation is stale, then acts on the command or, on a timeout, supervises the
 * stream in its single slot. Events travel back stamped with their generation, and next_event
 * filters them by it. Raising the generation must come before sending, because the worker compares
 * each start request with the current value.
 */
#include "engine/infra/audio/io_worker.hpp"

#include <algorithm>
#include <chrono>

#include "engine/infra/audio/alsa_device.hpp"
#include "engine/infra/audio/capture.hpp"
#include "engine/infra/audio/output_worker.hpp"

namespace dizirev::engine {

namespace {

using namespace std::chrono_literals;

// Without a stream there is nothing to supervise, so the wait can be long; with one, the timeout
// sets the pace of supervise.
constexpr auto kIdleWait = 60s;
constexpr auto kSupervisionPeriod = 28ms;

// What the worker holds while a stream runs. Ending it releases, in this order, the output
// worker (its stream stops and its thread is joined), the capture stream, the ring, the probe.
struct RunningStream {
    std::optional<OutputWorker> output;
    CaptureStream capture;
    std::shared_ptr<CaptureRing> ring;
    std::optional<PlayingProbe> probe;
    std::uint64_t generation = 0;
    // The total last reported, compared with the ring's counter to notice a change.
    std::uint64_t dropouts = 0;
    // Starts true so that the first supervision wakes the interface even if nothing plays yet.
    bool was_playing = true;

    // Spelled out because members are destroyed in reverse order of declaration, which would
    // release the probe first and the output last.
    ~RunningStream() {
        output.reset();
        capture.reset();
        ring.reset();
        probe.reset();
    }
};

class IoLoop {
  public:
    explicit IoLoop(IoWorker::Context& context) : context_(context) {}

    void run() {
        for (;;) {
            // 1.
            auto command = context_.commands.recv_timeout(
                slot_ ? std::chrono::duration_cast<std::chrono::milliseconds>(kSupervisionPeriod)
                      : std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWait));
            // 2.
            if (slot_ && slot_->generation != current()) {
                // Checked after each wait and before the command is handled, so a raised
                // generation ends the stream within about one supervision period even if no
                // command arrives.
                slot_.reset();
            }
            // 3.
            if (!command) {
                // The handle's side is gone: the stream is released on this thread, and returning
                // lets the thread be joined.
                if (command.error() == RecvError::Disconnected) {
                    slot_.reset();
                    return;
                }
                // Reached on a timeout only; a round that brings a command does no supervision.
                if (slot_) {
                    supervise();
                }
                continue;
            }
            std::visit([this](auto& c) { act(c); }, command->value);
        }
    }

  private:
    std::uint64_t current() const { return context_.shared->load(); }

    // 4. Events never wait: one that does not fit is dropped; the interface is woken either way.
    void post(std::uint64_t generation, decltype(IoEvent::value) value) {
        context_.try_post(IoEvent{generation, std::move(value)});
    }

    void act(IoCommand::ListDevices&) {
        std::vector<std::string> outputs;
        // If the outputs cannot be listed, the event still goes out with an empty list, so the
        // inputs are reported.
        if (auto listed = list_output_devices()) {
            for (auto& entry : *listed) {
                outputs.push_back(std::move(entry.first));
            }
        }
        post(0, IoEvent::Devices{list_input_devices(), std::move(outputs)});
    }

    // After AudioIo::stop the slot is already empty here, since the raised generation was noticed
    // first; the reset then does nothing.
    void act(IoCommand::Stop&) { slot_.reset(); }

    void act(IoCommand::Start& start) {
        StartRequest& request = *start.request;
        // 1.
        if (request.generation != current()) {
            // Of several starts queued in quick succession, the superseded ones end here without
            // opening a device.
            return;
        }
        // 2.
        auto running = std::make_unique<RunningStream>();
        // Taken before the session is moved into the render request below.
        running->probe = is_playing_probe(request.session.transport);
        running->generation = request.generation;
        // 3.
        OutputSettings settings = output_settings_for(request.route, request.track);
        std::optional<CaptureReader> reader;
        if (!request.track) {
            // The reader and the capture stream must share this one ring; the reader goes to the
            // output worker, the ring stays here for start_capture and supervise.
            running->ring = new_capture_ring();
            reader.emplace(running->ring);
        }
        // 4.
        auto output = OutputWorker::spawn(
            std::move(settings),
            RenderRequest{std::move(request.session), std::move(reader), std::move(request.scopes),
                          request.track,
                          [generation = context_.shared, wanted = request.generation] {
                              // Turns true once the generation has moved on. The closure owns a
                              // share of the counter and copies the wanted number, so it does not
                              // depend on the request, which is released when the command is.
                              return generation->load() != wanted;
                          }});
        if (!output) {
            const OutputError& e = output.error();
            return fail(
                request.generation,
                e.kind == OutputError::Kind::Engine ? e.engine : EngineError::DeviceStartFailed,
                e.message());
        }
        // Capture is opened at the rate the output really got, because frames pass through the
        // ring without rate conversion. The output must therefore start first, and it holds and
        // decays silence until input arrives.
        const std::uint32_t rate = output->info().sample_rate;
        running->output.emplace(std::move(*output));
        // 5.
        if (running->ring) {
            auto capture = start_capture(running->ring, request.route.input, rate);
            if (!capture) {
                // Closes the output before the failure is reported.
                running->output.reset();
                return fail(request.generation, capture.error(),
                            std::string(message(capture.error())));
            }
            running->capture = std::move(*capture);
        }
        // 7.
        if (request.generation != current()) {
            // Opening devices takes time, and the session may have been ended meanwhile. Leaving
            // here destroys the new stream and posts no Started.
            return;
        }
        post(request.generation, IoEvent::Started{rate});
        slot_.reset();
        slot_ = std::move(running);
    }

    // 6.
    void fail(std::uint64_t generation, EngineError error, std::string reason) {
        post(generation, IoEvent::Failed{error, std::move(reason)});
    }

    void supervise() {
        RunningStream& s = *slot_;
        // 1.
        std::optional<IoEvent::Failed> failed;
        // Input is checked first, so when both sides have failed the input error is the one
        // reported.
        if (s.ring && s.ring->failed.load() != 0) {
            failed = IoEvent::Failed{EngineError::NoInputDevice,
                                     "audio input device reported a stream error"};
        } else if (s.output && s.output->status()->failed()) {
            const std::uint8_t kind = s.output->status()->failure_kind.load();
            failed = IoEvent::Failed{EngineError::DeviceStartFailed,
                                     std::string(status_failure_text(kind).value_or(""))};
        }
        if (failed) {
            // Copied because resetting the slot destroys what s refers to. The stream is released
            // before the event is posted.
            const std::uint64_t generation = s.generation;
            slot_.reset();
            post(generation, std::move(*failed));
            return;
        }
        // 2.
        const std::uint64_t dropouts = s.ring ? s.ring->dropouts.load() : 0;
        // The event carries the running total, not the increase: going from 3 to 5 posts 5. An
        // event lost to a full channel is thus made up for by the next change.
        if (dropouts != s.dropouts) {
            s.dropouts = dropouts;
            post(s.generation, IoEvent::InputDropouts{dropouts});
        }
        // 3.
        const bool playing = s.probe && (*s.probe)();
        // One more wake after playing ends lets the interface show the stopped state; after that a
        // paused stream causes none.
        if (playing || s.was_playing) {
            context_.notify();
        }
        s.was_playing = playing;
    }

    IoWorker::Context& context_;
    std::unique_ptr<RunningStream> slot_;
};

}  // namespace

Route Route::sanitized() const {
    Route route = *this;
    const std::uint32_t f = frames;
    // A power of two shares no bit with its predecessor: 256 & 255 is 0, while 384 & 383 is 256,
    // so 384 becomes 512.
    if (f < 64 || f > 2048 || (f & (f - 1)) != 0) {
        route.frames = 512;
    }
    return route;
}

OutputSettings output_settings_for(const Route& route, const SharedTrack& track) {
    // Clamps without rounding to a power of two: 32 becomes 64, 100 stays 100.
    const std::uint32_t frames = std::clamp<std::uint32_t>(route.frames, 64, 4096);
    OutputSettings settings{route.output, false, 0, frames, true};
    if (track) {
        settings.match_track_rate = true;
        settings.track_rate = track->sample_rate();
    }
    return settings;
}

void io_worker_loop(IoWorker::Context& context) {
    IoLoop(context).run();
}

std::expected<AudioIo, std::error_code> AudioIo::spawn(
    std::shared_ptr<base::RepaintNotifier> notifier) {
    // The generation starts at 1 and only rises, which keeps 0 free for Devices events.
    auto worker = IoWorker::spawn("Dizirev I/O", {kIoCommandCapacity, kIoEventCapacity},
                                  std::make_shared<std::atomic<std::uint64_t>>(1),
                                  std::move(notifier), io_worker_loop);
    if (!worker) {
        return std::unexpected(worker.error());
    }
    AudioIo io;
    io.worker_ = std::move(*worker);
    return io;
}

AudioIo::~AudioIo() {
    // A handle without a shared counter has no session to stop. The result of stop is ignored
    // because the raised generation ends the stream even when the command is not delivered.
    if (worker_.shared()) {
        (void)stop();
    }
    // The worker's own release closes the command channel and joins the thread.
}

std::uint64_t AudioIo::generation() const noexcept {
    return worker_.shared() ? worker_.shared()->load() : 0;
}

std::expected<void, EngineError> AudioIo::send(IoCommand command) {
    return worker_.send(std::move(command));
}

std::expected<void, EngineError> AudioIo::stop() {
    // 1.
    if (session_) {
        // Cleared through the transport while the sender still exists; the reset gives up the
        // interface's half.
        session_->transport()->set_playing(false);
        session_.reset();
    }
    // 2.
    worker_.shared()->fetch_add(1);
    // 3.
    return send(IoCommand{IoCommand::Stop{}});
}

std::expected<void, EngineError> AudioIo::start(const Route& route, SharedTrack track,
                                                const RenderSettings& settings,
                                                std::shared_ptr<ScopeBuffers> rings,
                                                float position) {
    // 1.
    SessionEnds ends = new_playback_session(settings, std::clamp(position, 0.0f, 1.0f));
    // 2. No Stop is sent: the generation change ends the old stream.
    if (session_) {
        session_->transport()->set_playing(false);
        session_.reset();
    }
    // 3.
    const std::uint64_t generation = worker_.shared()->fetch_add(1) + 1;
    // 4.
    auto request = std::make_unique<StartRequest>(StartRequest{
        route, std::move(ends.render), std::move(rings), generation, std::move(track)});
    // 5.
    if (auto sent = send(IoCommand{IoCommand::Start{std::move(request)}}); !sent) {
        // The earlier session has already ended and the generation is already raised, so a failed
        // send leaves no session at all, not the old one.
        return sent;
    }
    // Stored after the send succeeded, so session() is non-null only for a request the worker has
    // been given.
    session_.emplace(std::move(ends.sender));
    return {};
}

std::optional<IoEvent> AudioIo::next_event() {
    for (;;) {
        auto event = worker_.poll();
        if (!event) {
            return std::nullopt;
        }
        if (event->generation != 0 && event->generation != generation()) {
            // Stale events are skipped within the same call, so an empty answer means the channel
            // is drained.
            continue;
        }
        if (std::holds_alternative<IoEvent::Failed>(event->value)) {
            // The worker has given up this session, so the interface's half goes too and session()
            // returns null from here on.
            session_.reset();
        }
        return std::move(*event);
    }
}

}  // namespace dizirev::engine
