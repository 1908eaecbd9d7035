#pragma once

// The audio I/O worker "Dizirev I/O": the one thread that owns the standalone program's audio
// device session. The interface thread holds the AudioIo handle, sends commands without waiting
// and drains the worker's events once per frame; it never touches a device. The worker lists
// devices, starts playback or live input through the output worker and the capture stream,
// supervises the running stream every 28 ms, reports failures and live-input dropouts, and wakes
// the interface through the repaint notifier.
//
// Every session has a generation. The handle raises the shared generation whenever it starts or
// stops a session; the worker ends a stream whose generation is no longer current and ignores
// start requests of an older one, and the handle discards events of older generations. A stop
// thus takes effect even when the stop command cannot be delivered, and nothing of an earlier
// session reaches the interface.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "base/repaint.hpp"
#include "engine/core/error.hpp"
#include "engine/core/track.hpp"
#include "engine/core/worker.hpp"
#include "engine/render/mailbox.hpp"
#include "engine/service/scope.hpp"

namespace dizirev::engine {

// The user's choice of devices and buffer size, persisted by the application shell.
struct Route {
    std::optional<std::string> input;   // capture device; none: the default input
    std::optional<std::string> output;  // output device; none: the default output
    std::uint32_t frames = 512;

    // Frames other than 64, 128, 256, 512, 1024 or 2048 become 512; the devices stay.
    [[nodiscard]] Route sanitized() const;
    friend bool operator==(const Route&, const Route&) = default;
};

// A session to start; whoever holds it releases everything it carries.
struct StartRequest {
    Route route;
    RenderSide session;
    std::shared_ptr<ScopeBuffers> scopes;
    std::uint64_t generation = 0;
    SharedTrack track;  // playback; none for live input
};

struct IoCommand {
    struct ListDevices {};
    struct Stop {};
    struct Start {
        std::unique_ptr<StartRequest> request;
    };
    std::variant<ListDevices, Stop, Start> value;
};

struct IoEvent {
    struct Devices {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    };
    struct Started {
        std::uint32_t sample_rate = 0;
    };
    struct Failed {
        EngineError error = EngineError::DeviceStartFailed;
        // Why, in the device layer's words (for the notice's technical details).
        std::string reason;
    };
    struct InputDropouts {
        std::uint64_t count = 0;
    };
    std::uint64_t generation = 0;  // 0 for Devices, which every session accepts
    std::variant<Devices, Started, Failed, InputDropouts> value;
};

struct OutputSettings;

// The output settings of a session: the route's output device, its frames clamped to 64..4096,
// the stream watched; playback at the track's rate, live input at the device's own.
OutputSettings output_settings_for(const Route& route, const SharedTrack& track);

// The interface's half of a running session.
using PlaybackSession = SettingsSender;

inline constexpr std::size_t kIoCommandCapacity = 4;
inline constexpr std::size_t kIoEventCapacity = 16;

// The worker's loop; AudioIo::spawn runs it on "Dizirev I/O".
using IoWorker = Worker<IoCommand, IoEvent, std::atomic<std::uint64_t>>;
void io_worker_loop(IoWorker::Context& context);

class AudioIo {
  public:
    // Starts the worker; the operating system's error when the thread cannot be started.
    static std::expected<AudioIo, std::error_code> spawn(
        std::shared_ptr<base::RepaintNotifier> notifier);

    AudioIo(AudioIo&&) noexcept = default;
    AudioIo& operator=(AudioIo&&) noexcept = default;
    AudioIo(const AudioIo&) = delete;
    AudioIo& operator=(const AudioIo&) = delete;
    // Stops the session, closes the command channel and joins the worker, which ends its stream.
    ~AudioIo();

    // All of these run on the interface thread and never wait.

    // A full channel or a gone worker releases the command and answers WorkerBusy.
    std::expected<void, EngineError> send(IoCommand command);
    // Ends the session: clears its playing flag, raises the generation, sends Stop.
    std::expected<void, EngineError> stop();
    // Starts playback of `track`, or live input without one, at `position` (0..1).
    std::expected<void, EngineError> start(const Route& route, SharedTrack track,
                                           const RenderSettings& settings,
                                           std::shared_ptr<ScopeBuffers> rings, float position);
    // The next event of the current generation (or a Devices event); older ones are dropped.
    std::optional<IoEvent> next_event();

    [[nodiscard]] PlaybackSession* session() noexcept { return session_ ? &*session_ : nullptr; }
    [[nodiscard]] std::uint64_t generation() const noexcept;

  private:
    AudioIo() = default;

    IoWorker worker_;
    std::optional<PlaybackSession> session_;
};

}  // namespace dizirev::engine
