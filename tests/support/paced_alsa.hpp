// ALSA devices that keep time as a sound card does, for running the real program's audio path
// where there is no sound card: the scripted sessions of the program and the program's bench.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace dizirev::test_support {

// ALSA devices that keep time as a sound card does, made of ALSA's file plugin over its null
// device: what the program plays goes into a FIFO that this object drains at the pace of 48 kHz
// float stereo (so the device's writes wait as a card's would, and the program's clock check
// passes), and what it captures comes out of a FIFO that this object fills at the same pace with
// a signal, over and over. A plug in front of each converts what the program asks for into that
// one format. Two named devices stand beside them for the device lists.
class PacedAlsa {
  public:
    static constexpr std::uint32_t kRate = 48000;
    static constexpr std::size_t kBytesPerSecond = kRate * 2 * sizeof(float);

    // What was played: kept whole (for comparing with a render), or only counted (a long run
    // would otherwise hold every second it played).
    enum class Played { Kept, Counted };

    // `capture`: interleaved stereo frames the capture side repeats.
    PacedAlsa(const std::filesystem::path& folder, std::vector<float> capture,
              Played played = Played::Kept)
        : played_fifo_(folder / "played.fifo"),
          captured_fifo_(folder / "captured.fifo"),
          capture_(std::move(capture)),
          keep_(played == Played::Kept) {
        std::filesystem::create_directories(folder);
        ::mkfifo(played_fifo_.c_str(), 0600);
        ::mkfifo(captured_fifo_.c_str(), 0600);
        if (capture_.size() < 2)
            capture_.assign(2, 0.0f);
        drain_ = std::thread([this] { drain(); });
        fill_ = std::thread([this] { fill(); });
    }
    ~PacedAlsa() {
        stop_ = true;
        // A side waiting in open() for the program's end is let go by a short open of the other
        // end; one in the middle of a transfer sees the flag at its next block.
        while (!drained_ || !filled_) {
            if (!drained_) {
                const int fd = ::open(played_fifo_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            if (!filled_) {
                const int fd = ::open(captured_fifo_.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        drain_.join();
        fill_.join();
    }
    PacedAlsa(const PacedAlsa&) = delete;
    PacedAlsa& operator=(const PacedAlsa&) = delete;

    // The configuration: the default device plays into the drained FIFO and captures from the
    // filled one; "studio" and "phones" are named null devices.
    [[nodiscard]] std::string config() const {
        const auto paced = [](const std::string& file, const std::string& infile) {
            return "{ type plug slave { pcm { type file slave.pcm { type null } file \"" + file +
                   "\" " + (infile.empty() ? "" : "infile \"" + infile + "\" ") +
                   "format \"raw\" } format FLOAT_LE rate 48000 channels 2 } }\n";
        };
        return "pcm.!default { type asym playback.pcm \"paced_out\" capture.pcm \"paced_in\" "
               "}\n"
               "pcm.paced_out " +
               paced(played_fifo_.string(), "") + "pcm.paced_in " +
               paced("/dev/null", captured_fifo_.string()) +
               "pcm.studio { type null hint { show on description \"Studio monitors\" } }\n"
               "pcm.phones { type null hint { show on description \"Headphones\" } }\n"
               "ctl.!default { type hw card 0 }\n";
    }

    // Everything played so far, as interleaved stereo floats (nothing when only counted).
    [[nodiscard]] std::vector<float> played() const {
        const std::lock_guard lock(mutex_);
        std::vector<float> out(played_.size() / sizeof(float));
        // Before the first bytes arrive both buffers are empty and may have no storage at all.
        if (!out.empty())
            std::memcpy(out.data(), played_.data(), out.size() * sizeof(float));
        return out;
    }
    [[nodiscard]] std::size_t played_frames() const {
        const std::lock_guard lock(mutex_);
        return played_bytes_ / (2 * sizeof(float));
    }

  private:
    // Sleeps until `bytes` have had their time since `start`.
    static void pace(std::chrono::steady_clock::time_point start, std::size_t bytes) {
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(bytes * 1000000 / kBytesPerSecond));
    }

    void drain() {
        // Named, so that a reading of the process's threads tells them from the program's.
        pthread_setname_np(pthread_self(), "alsa-paced-out");
        while (!stop_) {
            const int fd = ::open(played_fifo_.c_str(), O_RDONLY);
            if (fd < 0)
                break;
            // A small pipe: the program's writes wait for the pace, not for a large buffer.
            (void)::fcntl(fd, F_SETPIPE_SZ, 4096);
            const auto start = std::chrono::steady_clock::now();
            std::size_t taken = 0;
            char block[3840];
            while (!stop_) {
                const ssize_t n = ::read(fd, block, sizeof block);
                if (n <= 0)
                    break;
                {
                    const std::lock_guard lock(mutex_);
                    if (keep_)
                        played_.insert(played_.end(), block, block + n);
                    played_bytes_ += static_cast<std::size_t>(n);
                }
                taken += static_cast<std::size_t>(n);
                pace(start, taken);
            }
            ::close(fd);
        }
        drained_ = true;
    }

    void fill() {
        pthread_setname_np(pthread_self(), "alsa-paced-in");
        // The program closing its end must not end the test: a write then fails with EPIPE.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const std::span<const char> bytes(reinterpret_cast<const char*>(capture_.data()),
                                          capture_.size() * sizeof(float));
        while (!stop_) {
            const int fd = ::open(captured_fifo_.c_str(), O_WRONLY);
            if (fd < 0)
                break;
            (void)::fcntl(fd, F_SETPIPE_SZ, 4096);
            const auto start = std::chrono::steady_clock::now();
            std::size_t given = 0;
            std::size_t at = 0;
            while (!stop_) {
                const std::size_t n = std::min<std::size_t>(3840, bytes.size() - at);
                const ssize_t written = ::write(fd, bytes.data() + at, n);
                if (written <= 0)
                    break;
                given += static_cast<std::size_t>(written);
                at = (at + static_cast<std::size_t>(written)) % bytes.size();
                pace(start, given);
            }
            ::close(fd);
        }
        filled_ = true;
    }

    std::filesystem::path played_fifo_;
    std::filesystem::path captured_fifo_;
    std::vector<float> capture_;
    bool keep_ = true;
    std::size_t played_bytes_ = 0;
    mutable std::mutex mutex_;
    std::vector<char> played_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drained_{false};
    std::atomic<bool> filled_{false};
    std::thread drain_;
    std::thread fill_;
};

}  // namespace dizirev::test_support
