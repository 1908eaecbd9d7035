/*
 * Opens and configures an ALSA PCM and moves audio between it and a callback, one period at a
 * time, through a single buffer. `build` has to succeed first; it fixes the period size, the poll
 * descriptors and the buffer that `run` works with. `start` then gets the PCM running and launches
 * `run` on its own thread, where ALSA errors go through `recover`, which decides whether the loop
 * goes on. `stop` wakes that thread through an eventfd polled together with the PCM.
 */
#include "engine/infra/audio/pcm_stream.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/thread.hpp"

namespace dizirev::engine {

namespace {

snd_pcm_format_t to_alsa(SampleFormat format) {
    return static_cast<snd_pcm_format_t>(alsa_pcm_format(format));
}

std::string alsa_text(const char* what, int err) {
    return std::string(what) + ": " + snd_strerror(err);
}

}  // namespace

// Owns the PCM: destroying it closes the handle, if one was opened. In `fds` the stop descriptor
// has to stay last, since `run` takes everything before it for ALSA's own.
struct PcmStream::Pcm {
    snd_pcm_t* handle = nullptr;
    std::vector<pollfd> fds;  // the PCM's descriptors, then the stop descriptor
    ~Pcm() {
        if (handle != nullptr) {
            snd_pcm_close(handle);
        }
    }
};

PcmStream::PcmStream(PcmStreamConfig config, DataCallback data, ErrorCallback error)
    : config_(std::move(config)),
      data_(std::move(data)),
      error_(std::move(error)),
      pcm_(std::make_unique<Pcm>()) {}

// The thread must be gone before the descriptor is closed, because `run` polls it. The PCM itself
// is closed afterwards, when `pcm_` is destroyed.
PcmStream::~PcmStream() {
    stop();
    if (stop_fd_ >= 0) {
        close(stop_fd_);
    }
}

std::expected<std::unique_ptr<PcmStream>, std::string> PcmStream::build(
    const PcmStreamConfig& config, DataCallback data, ErrorCallback error) {
    const AlsaErrorSilence silence;
    // Created before anything is opened, so each early return below destroys it and with it closes
    // whatever was opened by then.
    std::unique_ptr<PcmStream> stream(new PcmStream(config, std::move(data), std::move(error)));
    const snd_pcm_format_t format = to_alsa(config.format);
    if (format == SND_PCM_FORMAT_UNKNOWN) {
        return std::unexpected(std::string("sample format not supported by ALSA"));
    }
    // `c_str` would end the name at the first NUL, and a different device could be opened.
    if (config.device.find('\0') != std::string::npos) {
        return std::unexpected(std::string("invalid device name"));
    }
    const snd_pcm_stream_t direction =
        config.direction == Direction::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    snd_pcm_t*& pcm = stream->pcm_->handle;
    // Non-blocking mode keeps reads and writes from waiting; they return -EAGAIN instead, which
    // `recover` takes as no error. The callback thread's waiting is left to `poll`, where a stop
    // can interrupt it.
    if (const int err = snd_pcm_open(&pcm, config.device.c_str(), direction, SND_PCM_NONBLOCK);
        err < 0) {
        pcm = nullptr;
        return std::unexpected(alsa_text("could not open the device", err));
    }
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    const auto check = [](int err, const char* what) -> std::expected<void, std::string> {
        if (err < 0) {
            return std::unexpected(alsa_text(what, err));
        }
        return {};
    };
    std::expected<void, std::string> ok = check(snd_pcm_hw_params_any(pcm, hw), "no configuration");
    if (ok) {
        ok = check(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED),
                   "interleaved access refused");
    }
    if (ok) {
        ok = check(snd_pcm_hw_params_set_format(pcm, hw, format), "sample format refused");
    }
    if (ok) {
        ok = check(snd_pcm_hw_params_set_channels(pcm, hw, config.channels),
                   "channel count refused");
    }
    if (ok) {
        // Direction 0 asks for this exact rate, so a device that cannot run at it refuses instead
        // of settling on a nearby one.
        ok = check(snd_pcm_hw_params_set_rate(pcm, hw, config.sample_rate, 0),
                   "sample rate refused");
    }
    if (ok && config.period_frames) {
        const snd_pcm_uframes_t period = *config.period_frames;
        ok = check(snd_pcm_hw_params_set_period_size(pcm, hw, period, 0), "buffer size refused");
        if (ok) {
            // Two periods: one being played while the next is rendered.
            snd_pcm_uframes_t size = 2 * period;
            ok = check(snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &size),
                       "buffer size refused");
        }
    } else if (ok) {
        // The device's own choice, kept near 10 ms callbacks so that a device offering seconds
        // of buffer does not answer in seconds.
        unsigned period_us = 10000;
        int dir = 0;
        // Both calls only state wishes, so their results are not checked. At 48000 Hz they aim at
        // 480 frames per period and 1920 in the buffer.
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, &dir);
        unsigned buffer_us = 40000;
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, &dir);
    }
    if (ok) {
        ok = check(snd_pcm_hw_params(pcm, hw), "configuration refused");
    }
    if (!ok) {
        return std::unexpected(ok.error());
    }
    // What the device settled on counts from here, not what was asked for: the sample buffer, the
    // wake-ups and the stall window are sized from it.
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t size = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &size);
    if (period == 0 || size < period) {
        return std::unexpected(std::string("the device chose no usable buffer size"));
    }
    stream->period_frames_ = static_cast<std::uint32_t>(period);
    stream->buffer_frames_ = static_cast<std::uint32_t>(size);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    ok = check(snd_pcm_sw_params_current(pcm, sw), "no software configuration");
    if (ok) {
        ok = check(snd_pcm_sw_params_set_avail_min(pcm, sw, period), "wake-up size refused");
    }
    if (ok) {
        // Playback restarts by itself once a recovered buffer is full again.
        const snd_pcm_uframes_t threshold = direction == SND_PCM_STREAM_PLAYBACK ? size : 1;
        ok = check(snd_pcm_sw_params_set_start_threshold(pcm, sw, threshold),
                   "start threshold refused");
    }
    if (ok) {
        ok = check(snd_pcm_sw_params(pcm, sw), "software configuration refused");
    }
    if (!ok) {
        return std::unexpected(ok.error());
    }

    const int count = snd_pcm_poll_descriptors_count(pcm);
    if (count <= 0) {
        return std::unexpected(std::string("the device has no poll descriptors"));
    }
    stream->pcm_->fds.resize(static_cast<std::size_t>(count) + 1);
    if (const int got =
            snd_pcm_poll_descriptors(pcm, stream->pcm_->fds.data(), static_cast<unsigned>(count));
        got < 0) {
        return std::unexpected(alsa_text("could not read the poll descriptors", got));
    }
    stream->stop_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stream->stop_fd_ < 0) {
        return std::unexpected(std::string("could not create the stop descriptor"));
    }
    stream->pcm_->fds.back() = pollfd{stream->stop_fd_, POLLIN, 0};
    stream->buffer_.assign(
        static_cast<std::size_t>(period) * config.channels * sample_bytes(config.format), 0);
    return stream;
}

std::expected<void, std::string> PcmStream::start() {
    if (thread_.joinable()) {
        return {};
    }
    const AlsaErrorSilence silence;
    snd_pcm_t* pcm = pcm_->handle;
    if (config_.direction == Direction::Output) {
        // Silence is written in the stream's format because it is not always zero: unsigned
        // samples rest at their midpoint, 128 for U8.
        snd_pcm_format_set_silence(to_alsa(config_.format), buffer_.data(),
                                   period_frames_ * config_.channels);
        const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, buffer_.data(), period_frames_);
        if (wrote < 0) {
            return std::unexpected(alsa_text("could not pre-roll", static_cast<int>(wrote)));
        }
    }
    // One period normally stays below the start threshold, so the PCM is started by hand. If the
    // buffer is just one period long, the write above has already started it, and a second start
    // would fail.
    if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) {
        if (const int err = snd_pcm_start(pcm); err < 0) {
            return std::unexpected(alsa_text("could not start", err));
        }
    }
    // The stream's callback thread; the name is cut to what the system keeps.
    auto thread = base::spawn_named_thread("audio-core stream", [this] { run(); });
    if (!thread) {
        snd_pcm_drop(pcm);
        return std::unexpected("could not start the callback thread: " + thread.error().message());
    }
    thread_ = std::move(*thread);
    return {};
}

// The eventfd is never read, so the wake-up holds even if the thread is between two polls. The PCM
// is dropped only after the join, when `run` no longer uses it. Not to be called from a callback:
// the thread would join itself, which throws inside a `noexcept` function.
void PcmStream::stop() noexcept {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    if (pcm_ && pcm_->handle != nullptr) {
        snd_pcm_drop(pcm_->handle);
    }
}

StreamErrorKind PcmStream::error_kind(long err) noexcept {
    return err == -ENODEV || err == -EBADFD || err == -ENXIO ? StreamErrorKind::DeviceGone
                                                             : StreamErrorKind::Backend;
}

// Returns true when the loop may go on. On false the error callback has already been called, so
// `run` has to return without reporting again. A playback PCM left prepared is not started here:
// that happens once `run` has filled it.
bool PcmStream::recover(long err) noexcept {
    snd_pcm_t* pcm = pcm_->handle;
    if (err == -EAGAIN) {
        return true;
    }
    if (snd_pcm_recover(pcm, static_cast<int>(err), 1) == 0) {
        // A capture stream runs again only once it is started; one that will not start delivers
        // nothing more and is as lost as one whose recovery failed.
        if (config_.direction == Direction::Input && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) {
            if (const int started = snd_pcm_start(pcm); started < 0) {
                error_(error_kind(started));
                return false;
            }
        }
        return true;
    }
    error_(error_kind(err));
    return false;
}

// The division rounds up: 4096 frames at 44100 Hz give 371.5, so 372 ms, while 512 at 48000 Hz
// give 43 and fall back on 100 ms. A zero rate counts as 1 to avoid dividing by zero.
std::chrono::milliseconds stall_window(std::uint32_t period_frames,
                                       std::uint32_t sample_rate) noexcept {
    const std::uint64_t rate = sample_rate == 0 ? 1 : sample_rate;
    const std::uint64_t four_periods = (4000 * std::uint64_t{period_frames} + rate - 1) / rate;
    return std::chrono::milliseconds(std::max<std::uint64_t>(100, four_periods));
}

// The loop is left either for a stop or after an error reported just once. Since the function is
// `noexcept`, an exception from a callback ends the program.
void PcmStream::run() noexcept {
    silence_alsa_errors_on_this_thread();
    snd_pcm_t* pcm = pcm_->handle;
    std::vector<pollfd>& fds = pcm_->fds;
    const auto pcm_fds = static_cast<unsigned>(fds.size() - 1);
    const bool output = config_.direction == Direction::Output;
    const std::uint64_t samples = std::uint64_t{period_frames_} * config_.channels;
    const std::size_t frame_bytes = std::size_t{config_.channels} * sample_bytes(config_.format);
    const auto period = static_cast<snd_pcm_sframes_t>(period_frames_);

    // Playback writes every rendered period whole: after an underrun or a short write the rest
    // of it goes out once the device takes samples again, before the next period is rendered.
    bool pending = false;
    snd_pcm_sframes_t written = 0;
    // A playback device that has taken nothing for a whole stall window (no room, no error) no
    // longer plays; the stream fails instead of waiting for it forever.
    const std::chrono::milliseconds window = stall_window(period_frames_, config_.sample_rate);
    const int timeout = output ? static_cast<int>(window.count()) : -1;
    auto progressed = std::chrono::steady_clock::now();

    for (;;) {
        const int woke = poll(fds.data(), fds.size(), timeout);
        if (woke < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_(StreamErrorKind::Backend);
            return;
        }
        if ((fds.back().revents & POLLIN) != 0) {
            return;
        }
        bool room = false;
        if (woke > 0) {
            unsigned short revents = 0;
            if (const int err =
                    snd_pcm_poll_descriptors_revents(pcm, fds.data(), pcm_fds, &revents);
                err < 0) {
                if (!recover(err)) {
                    return;
                }
                continue;
            }
            // The poll flags only say that something is wrong; the PCM's state tells what, and is
            // turned into the error code `recover` expects. With another state the loop goes on,
            // and `snd_pcm_avail_update` gets to report an error if there is one.
            if ((revents & (POLLERR | POLLHUP)) != 0) {
                const snd_pcm_state_t state = snd_pcm_state(pcm);
                const long err = state == SND_PCM_STATE_XRUN           ? -EPIPE
                                 : state == SND_PCM_STATE_SUSPENDED    ? -ESTRPIPE
                                 : state == SND_PCM_STATE_DISCONNECTED ? -ENODEV
                                                                       : 0;
                if (err != 0 && !recover(err)) {
                    return;
                }
                if (err != 0) {
                    continue;
                }
            }
            room = (revents & (POLLIN | POLLOUT)) != 0;
        }
        // Playback goes on even after a timeout or without room, since the stall check further
        // down is only reached this way.
        if (!room && !output) {
            continue;
        }
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (!recover(avail)) {
                return;
            }
            continue;
        }
        if (!output) {
            // With 1100 frames available and a period of 480, two periods are read and 140 stay
            // for a later wake-up. A short read is passed on with its own count.
            while (avail >= period) {
                const snd_pcm_sframes_t done = snd_pcm_readi(pcm, buffer_.data(), period_frames_);
                if (done < 0) {
                    if (!recover(done)) {
                        return;
                    }
                    break;
                }
                if (done == 0) {
                    break;
                }
                data_(buffer_.data(), static_cast<std::uint64_t>(done) * config_.channels,
                      config_.sample_rate);
                avail -= done;
            }
            continue;
        }
        // Any room is enough to finish a period already begun, but a new one is rendered only if
        // it fits whole.
        if (pending ? avail == 0 : avail < period) {
            // After a recovery that ended part-way into a period, the buffer fills up to less
            // than its start threshold: it starts as full as whole periods make it.
            if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) {
                // Take a buffer of 1024 frames, periods of 512 and 200 frames left over: they go
                // out with one more period, 712 in all, and the remaining 312 are too few for
                // another. The threshold of 1024 would never be reached.
                if (const int err = snd_pcm_start(pcm); err < 0 && !recover(err)) {
                    return;
                }
                continue;
            }
            // Time counts from the last frames taken, not from the last wake-up, so wake-ups
            // without progress do not put off the failure.
            if (std::chrono::steady_clock::now() - progressed >= window) {
                error_(StreamErrorKind::Backend);
                return;
            }
            continue;
        }
        for (;;) {
            if (!pending) {
                if (avail < period) {
                    break;
                }
                // While `pending` is set, `buffer_` still holds the unwritten rest, so the
                // callback must not run then, or that rest would be overwritten.
                data_(buffer_.data(), samples, config_.sample_rate);
                pending = true;
                written = 0;
            }
            // The offset is in bytes, the length in frames: with 312 of 512 stereo F32 frames
            // written, it starts at byte 2496 and 200 frames remain.
            const snd_pcm_sframes_t done = snd_pcm_writei(
                pcm, buffer_.data() + static_cast<std::size_t>(written) * frame_bytes,
                static_cast<snd_pcm_uframes_t>(period - written));
            // After a recovery `pending` and `written` stay as they are, so a later round sends
            // the rest of the period.
            if (done < 0) {
                if (!recover(done)) {
                    return;
                }
                break;
            }
            if (done == 0) {
                break;
            }
            progressed = std::chrono::steady_clock::now();
            written += done;
            avail -= done;
            if (written < period) {
                break;  // the device took part of it; the rest waits for room
            }
            pending = false;
        }
    }
}

}  // namespace dizirev::engine
