#pragma once

// The output worker: the thread "audio-core output worker" that owns one output stream. The audio
// I/O worker starts one per session with OutputWorker::spawn and gets back, within a budget of
// 5 s that leaves out the time spent preparing the track, either a running stream or an error.
// On its own thread the worker chooses the device and format, resamples the track to the device
// rate, builds the render state, builds and starts the stream, reports readiness, and then
// supervises the stream until the handle is released.
//
// The handle is kept by the I/O worker; releasing it stops the stream's callbacks and joins the
// thread before the release returns.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "engine/core/channel.hpp"
#include "engine/core/track.hpp"
#include "engine/infra/audio/alsa_device.hpp"
#include "engine/infra/audio/callback_buffer.hpp"
#include "engine/infra/audio/capture.hpp"
#include "engine/infra/audio/pcm_stream.hpp"
#include "engine/infra/audio/stream_watch.hpp"
#include "engine/render/mailbox.hpp"
#include "engine/service/scope.hpp"

namespace dizirev::engine {

struct OutputSettings {
    std::optional<std::string> device;  // none: the default output device
    bool match_track_rate = false;      // playback opens the device at the track's rate
    std::uint32_t track_rate = 0;
    std::uint32_t buffer_frames = 512;  // clamped to 64..4096 by the I/O worker
    bool watch = true;                  // judge the stream's clock
};

struct RenderRequest {
    RenderSide session;
    std::optional<CaptureReader> capture;  // live input only
    std::shared_ptr<ScopeBuffers> scopes;
    SharedTrack track;  // playback only
    // Asked while the track is resampled to the device rate: true once nobody wants the session
    // any more (a newer session, a stop, the program ending), so that preparing a long track
    // never holds up the release of the I/O worker.
    std::function<bool()> abandoned = {};
};

struct StreamInfo {
    std::string device;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 0;
};

struct Preparing {};
struct Prepared {};
using ReadinessMessage = std::variant<Preparing, Prepared, StreamInfo, OutputError>;

inline constexpr std::chrono::milliseconds kReadinessBudget{5000};

// [SECTION] Steps of the body, for the tests

// The stream's buffer frames from the settings' frames and the device's range.
std::uint32_t output_buffer_frames(std::uint32_t requested,
                                   const std::optional<BufferSizeRange>& device_range);

// The starter's wait: the final message within `budget`, not counting the time between
// Preparing and Prepared.
std::expected<StreamInfo, OutputError> wait_for_readiness(Receiver<ReadinessMessage>& readiness,
                                                          std::chrono::milliseconds budget);

// Builds the output stream for the sample format; its data callback is the device callback
// adaptor of that type, its error callback sets the failure kind (1 device gone, 2 other).
std::expected<std::unique_ptr<PcmStream>, OutputError> build_output_stream(
    const PcmStreamConfig& config, std::shared_ptr<CallbackState> state,
    std::shared_ptr<StreamStatus> status);

// [SECTION] Handle

class OutputWorker {
  public:
    static std::expected<OutputWorker, OutputError> spawn(
        OutputSettings settings, RenderRequest request,
        std::chrono::milliseconds budget = kReadinessBudget);

    OutputWorker(OutputWorker&&) noexcept = default;
    OutputWorker& operator=(OutputWorker&&) noexcept;
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;
    ~OutputWorker() { release(); }

    [[nodiscard]] const StreamInfo& info() const noexcept { return info_; }
    [[nodiscard]] const std::shared_ptr<StreamStatus>& status() const noexcept { return status_; }

  private:
    OutputWorker() = default;
    void release() noexcept;

    Sender<StopSignal> stop_;
    StreamInfo info_;
    std::shared_ptr<StreamStatus> status_;
    std::thread thread_;
};

}  // namespace dizirev::engine
