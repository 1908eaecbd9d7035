/*
 * Runs one output stream on a thread of its own and gives the caller either a running stream or
 * the error that prevented it. `OutputWorker::spawn` starts `output_worker_body` and blocks in
 * `wait_for_readiness`; over a rendezvous channel the worker sends Preparing, Prepared and then a
 * `StreamInfo` or an `OutputError`, or the error alone when no device or format can be chosen. The
 * callbacks, the supervision and the handle share one `StreamStatus`. Stopping goes the other way:
 * `release` disconnects the stop channel and then joins the thread.
 */
#include "engine/infra/audio/output_worker.hpp"

#include <algorithm>

#include "base/thread.hpp"
#include "engine/render/render_block.hpp"

namespace dizirev::engine {

namespace {

constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 384000;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// `send_readiness`: a rendezvous send, failing once nobody waits for it.
std::expected<void, OutputError> send_readiness(Sender<ReadinessMessage>& readiness,
                                                ReadinessMessage message) {
    if (!readiness.send(std::move(message))) {
        return std::unexpected(OutputError::stream("output startup is no longer being awaited"));
    }
    return {};
}

// Wraps the render state in the untyped callback that `PcmStream` calls. `T` must be the stream's
// sample format, since the raw buffer is cast to it. `count` is in samples, not frames: 480 stereo
// frames make a span of 960.
template <DeviceSample T>
PcmStream::DataCallback adaptor(std::shared_ptr<CallbackState> state) {
    return [state = std::move(state)](void* samples, std::uint64_t count, std::uint32_t rate) {
        render_device_buffer<T>(std::span<T>(static_cast<T*>(samples), count), *state, rate);
    };
}

struct Chosen {
    Device device;
    OutputConfig config;
    std::uint32_t frames = 0;
    std::uint16_t channels = 0;
};

// 5. `OutputWorker::start_stream`: the render state, with Preparing and Prepared around the
// preparation of the track.
std::expected<std::unique_ptr<RenderState>, OutputError> start_stream(
    Sender<ReadinessMessage>& readiness, RenderRequest& request, std::uint32_t rate) {
    if (auto sent = send_readiness(readiness, Preparing{}); !sent) {
        return std::unexpected(sent.error());
    }
    // Holds a null pointer, and so counts as success, until one of the branches below stores an
    // error; the check after the resampling relies on that.
    std::expected<std::unique_ptr<RenderState>, OutputError> result;
    if (rate < kLowestRate || rate > kHighestRate) {
        result = std::unexpected(OutputError::from_engine(EngineError::UnsupportedSampleRate));
    } else {
        SharedTrack track = request.track;
        if (track) {
            auto resampled = Track::resample_to(track, rate, request.abandoned);
            if (!resampled) {
                result = std::unexpected(OutputError::from_engine(resampled.error()));
            } else {
                track = std::move(*resampled);
            }
        }
        if (result) {
            // A session started without rings still meters into rings of its own, so the render
            // block never needs to ask whether anyone listens.
            auto rings = request.scopes ? request.scopes : ScopeBuffers::create();
            result = std::make_unique<RenderState>(rate, std::move(track),
                                                   std::move(request.session), std::move(rings));
        }
    }
    // Sent after a failed preparation too. The starter waits without a limit from Preparing on,
    // and this message puts it back on what is left of its budget; without it, building and
    // starting the stream would not be timed at all.
    if (auto sent = send_readiness(readiness, Prepared{}); !sent) {
        return std::unexpected(sent.error());
    }
    return result;
}

void output_worker_body(OutputSettings settings, RenderRequest request,
                        Sender<ReadinessMessage> readiness, Receiver<StopSignal> stop,
                        std::shared_ptr<StreamStatus> status) {
    const auto fail = [&](OutputError error) { (void)send_readiness(readiness, std::move(error)); };
    // 1.
    auto device = select_output_device(settings.device);
    if (!device) {
        return fail(device.error());
    }
    // 2.
    auto config = choose_output_config(*device, settings.match_track_rate, settings.track_rate);
    if (!config) {
        return fail(config.error());
    }
    // 3., 4.
    const std::uint32_t frames = output_buffer_frames(settings.buffer_frames, config->buffer_size);
    const auto channels = static_cast<std::uint16_t>(std::max<std::uint16_t>(config->channels, 1));
    const std::uint32_t rate = config->sample_rate;
    // 5., 6.
    auto render = start_stream(readiness, request, rate);
    if (!render) {
        return fail(render.error());
    }
    // 7.
    NewStreamWatch watched = new_stream_watch(settings.watch, frames, rate, device->name);
    // 8.
    auto state = std::make_shared<CallbackState>(
        std::move(*render), channels, frames, std::move(watched.watch), std::move(request.capture));
    // 9.
    PcmStreamConfig stream_config{device->name, Direction::Output, rate,
                                  channels,     config->format,    frames};
    auto stream = build_output_stream(stream_config, state, status);
    if (!stream) {
        // The first error is copied out because the retry overwrites `stream`, and the final
        // message needs both texts. Clearing `period_frames` leaves the period to the device.
        const OutputError fixed = stream.error();
        stream_config.period_frames.reset();
        stream = build_output_stream(stream_config, state, status);
        if (!stream) {
            return fail(
                OutputError::stream("output stream failed with fixed buffer (" + fixed.message() +
                                    "); default buffer also failed: " + stream.error().message()));
        }
    }
    // 10. A stream that does not start would leave the session silent while it shows as
    // playing, so the failure is reported like a failed build.
    if (auto started = (*stream)->start(); !started) {
        return fail(OutputError::stream("output stream could not start: " + started.error()));
    }
    // 11.
    StreamInfo info{device->name, rate, frames, channels};
    // A failed send means that the starter no longer waits, so supervision is skipped and the
    // stream is stopped at once. Otherwise this thread stays in `supervise_stream`, which keeps
    // `stream` alive meanwhile.
    if (send_readiness(readiness, std::move(info))) {
        supervise_stream(stop, watched.supervision, *status);
    }
    (*stream)->stop();
}

}  // namespace

// A request of 0 means 512 frames; others are held to 16..16384 first. The device's range is
// applied last and so has the final word: 0 against 1024..4096 gives 1024. The range's ends may
// come in either order. A range whose larger end is 0 is ignored, and the lower end is raised to
// at least 1, so the result is never 0.
std::uint32_t output_buffer_frames(std::uint32_t requested,
                                   const std::optional<BufferSizeRange>& device_range) {
    std::uint32_t frames = requested == 0 ? 512 : std::clamp<std::uint32_t>(requested, 16, 16384);
    if (device_range) {
        const std::uint32_t lo = std::min(device_range->min, device_range->max);
        const std::uint32_t hi = std::max(device_range->min, device_range->max);
        if (hi != 0) {
            frames = std::clamp(frames, std::max<std::uint32_t>(lo, 1), hi);
        }
    }
    return frames;
}

std::expected<StreamInfo, OutputError> wait_for_readiness(Receiver<ReadinessMessage>& readiness,
                                                          std::chrono::milliseconds budget) {
    using Clock = std::chrono::steady_clock;
    // With a budget of 5000 ms and Preparing after 300 ms, 4700 ms are left; a preparation of 20 s
    // costs nothing, and the wait after Prepared again has 4700 ms.
    auto left = std::chrono::duration_cast<Clock::duration>(budget);
    const auto closed = [] {
        return OutputError::stream("output worker exited before the stream became ready");
    };
    for (;;) {
        // 1.
        const auto began = Clock::now();
        auto message = readiness.recv_timeout(left);
        left = std::max(left - (Clock::now() - began), Clock::duration::zero());
        if (!message) {
            // 5.
            if (message.error() == RecvError::Timeout) {
                return std::unexpected(
                    OutputError::start_timeout(static_cast<std::uint64_t>(budget.count())));
            }
            return std::unexpected(closed());
        }
        // 2. Preparation is not counted: the next message is waited for without a limit.
        if (std::holds_alternative<Preparing>(*message)) {
            message = readiness.recv();
            if (!message) {
                return std::unexpected(closed());
            }
        }
        // 3., 4.
        if (std::holds_alternative<Prepared>(*message) ||
            std::holds_alternative<Preparing>(*message)) {
            continue;
        }
        if (auto* info = std::get_if<StreamInfo>(&*message)) {
            return std::move(*info);
        }
        return std::unexpected(std::get<OutputError>(std::move(*message)));
    }
}

std::expected<std::unique_ptr<PcmStream>, OutputError> build_output_stream(
    const PcmStreamConfig& config, std::shared_ptr<CallbackState> state,
    std::shared_ptr<StreamStatus> status) {
    PcmStream::DataCallback data;
    // The type chosen here has to match `config.format`, because the PCM is opened in that format
    // and the callback casts its buffer to the type.
    switch (config.format) {
        case SampleFormat::I8:
            data = adaptor<std::int8_t>(std::move(state));
            break;
        case SampleFormat::I16:
            data = adaptor<std::int16_t>(std::move(state));
            break;
        case SampleFormat::I32:
            data = adaptor<std::int32_t>(std::move(state));
            break;
        case SampleFormat::I64:
            data = adaptor<std::int64_t>(std::move(state));
            break;
        case SampleFormat::U8:
            data = adaptor<std::uint8_t>(std::move(state));
            break;
        case SampleFormat::U16:
            data = adaptor<std::uint16_t>(std::move(state));
            break;
        case SampleFormat::U32:
            data = adaptor<std::uint32_t>(std::move(state));
            break;
        case SampleFormat::U64:
            data = adaptor<std::uint64_t>(std::move(state));
            break;
        case SampleFormat::F32:
            data = adaptor<float>(std::move(state));
            break;
        case SampleFormat::F64:
            data = adaptor<double>(std::move(state));
            break;
    }
    // 7. The error's own description is not kept.
    auto error = [status = std::move(status)](StreamErrorKind kind) {
        status->failure_kind.store(kind == StreamErrorKind::DeviceGone ? kStatusDeviceGone
                                                                       : kStatusBackendError);
    };
    auto stream = PcmStream::build(config, std::move(data), std::move(error));
    if (!stream) {
        return std::unexpected(OutputError::stream(stream.error()));
    }
    return std::move(*stream);
}

// [SECTION] Handle

std::expected<OutputWorker, OutputError> OutputWorker::spawn(OutputSettings settings,
                                                             RenderRequest request,
                                                             std::chrono::milliseconds budget) {
    // 1., 2.
    auto [ready_sender, ready_receiver] = bounded_channel<ReadinessMessage>(0);
    auto [stop_sender, stop_receiver] = unbounded_channel<StopSignal>();
    // Made before the thread because `settings` is moved into the lambda below; the handle and the
    // worker each keep a pointer to it.
    auto status = std::make_shared<StreamStatus>(settings.watch);
    // 3. The thread holds only what it owns or shares, so that after a timeout it can finish on
    // its own.
    auto thread = base::spawn_named_thread(
        "audio-core output worker",
        [settings = std::move(settings), request = std::move(request),
         readiness = std::move(ready_sender), stop = std::move(stop_receiver), status]() mutable {
            output_worker_body(std::move(settings), std::move(request), std::move(readiness),
                               std::move(stop), std::move(status));
        });
    if (!thread) {
        return std::unexpected(
            OutputError::stream("could not spawn output worker: " + thread.error().message()));
    }
    // 4.
    auto ready = wait_for_readiness(ready_receiver, budget);
    if (!ready) {
        // A timed-out worker may still be busy with the device, and joining it would hold the
        // caller past the budget. After other errors the worker has sent its last message or has
        // already left, so the join is short.
        if (ready.error().kind == OutputError::Kind::StartTimeout) {
            // It ends at its next readiness send, which finds nobody waiting.
            thread->detach();
        } else {
            thread->join();
        }
        // Returning destroys `ready_receiver`, which is what makes a detached worker's pending or
        // next send fail.
        return std::unexpected(ready.error());
    }
    OutputWorker worker;
    worker.stop_ = std::move(stop_sender);
    worker.info_ = std::move(*ready);
    worker.status_ = std::move(status);
    worker.thread_ = std::move(*thread);
    return worker;
}

// The stream held so far is stopped and joined first: assigning to a `std::thread` that is still
// joinable ends the program. Self-assignment is left out, as it would stop the handle's own
// stream.
OutputWorker& OutputWorker::operator=(OutputWorker&& other) noexcept {
    if (this != &other) {
        release();
        stop_ = std::move(other.stop_);
        info_ = std::move(other.info_);
        status_ = std::move(other.status_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

// The order matters: disconnecting ends the worker's supervision, and a join before it would wait
// for a thread that nobody has told to stop. A moved-from handle has no joinable thread and skips
// the join.
void OutputWorker::release() noexcept {
    stop_.disconnect();
    if (thread_.joinable()) {
        thread_.join();
    }
    status_.reset();
}

}  // namespace dizirev::engine
