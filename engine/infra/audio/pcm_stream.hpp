#pragma once

// One open ALSA stream with its own callback thread. The thread waits on the PCM's poll
// descriptors (and on a stop descriptor of its own) and, whenever a period of room (playback) or
// data (capture) is there, calls the data callback with one period of interleaved samples in the
// stream's sample format; playback writes what the callback left in the buffer, all of it: what
// an underrun or a short write left over is written once the device takes samples again, before
// the next period is rendered. Underruns, overruns and suspends are recovered and the stream goes
// on; an error that cannot be recovered (a capture stream that will not start again included) is
// passed to the error callback once and the thread ends. So is a playback device that takes no
// sample for a whole stall window (stall_window): a stalled device is a failed one.
//
// build opens and configures the PCM and allocates every buffer; start pre-rolls and starts the
// PCM on the calling thread and reports a failure to start; stop (and the destructor) end the
// callback thread before they return, so no callback runs after them. The callbacks run on the
// stream's thread: that thread never allocates, locks or logs on its own account.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/infra/audio/alsa_device.hpp"

namespace dizirev::engine {

// What went wrong on a running stream.
enum class StreamErrorKind : std::uint8_t {
    DeviceGone,  // the device was unplugged or is no longer usable
    Backend,     // any other error the backend reported
};

struct PcmStreamConfig {
    std::string device;
    Direction direction = Direction::Output;
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 2;
    SampleFormat format = SampleFormat::F32;
    // Frames per callback; none lets the device choose.
    std::optional<std::uint32_t> period_frames;
};

// How long a playback device may take no sample at all before its stream fails as stalled: the
// length of the stream watch's window, 100 ms or 4 periods at the stream's rate if longer.
std::chrono::milliseconds stall_window(std::uint32_t period_frames,
                                       std::uint32_t sample_rate) noexcept;

class PcmStream {
  public:
    // (interleaved samples, sample count, sample rate). Playback fills the buffer; capture reads
    // it.
    using DataCallback =
        std::function<void(void* samples, std::uint64_t count, std::uint32_t rate)>;
    using ErrorCallback = std::function<void(StreamErrorKind)>;

    // Opens the device for the direction in exactly this format, rate and channel count. Fails
    // with a text naming what the device refused.
    static std::expected<std::unique_ptr<PcmStream>, std::string> build(
        const PcmStreamConfig& config, DataCallback data, ErrorCallback error);

    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;
    ~PcmStream();

    // Playback: one period of silence, then the PCM starts; capture: the PCM starts. Then the
    // callback thread runs. Fails with ALSA's reason when the PCM does not start.
    std::expected<void, std::string> start();

    // Ends the callback thread and drops what the device still holds. Idempotent.
    void stop() noexcept;

    [[nodiscard]] std::uint32_t period_frames() const noexcept { return period_frames_; }
    [[nodiscard]] std::uint32_t buffer_frames() const noexcept { return buffer_frames_; }
    [[nodiscard]] std::uint32_t sample_rate() const noexcept { return config_.sample_rate; }

  private:
    struct Pcm;
    explicit PcmStream(PcmStreamConfig config, DataCallback data, ErrorCallback error);
    void run() noexcept;
    bool recover(long err) noexcept;
    static StreamErrorKind error_kind(long err) noexcept;

    PcmStreamConfig config_;
    DataCallback data_;
    ErrorCallback error_;
    std::unique_ptr<Pcm> pcm_;
    std::vector<unsigned char> buffer_;  // one period, interleaved
    std::uint32_t period_frames_ = 0;
    std::uint32_t buffer_frames_ = 0;
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace dizirev::engine
