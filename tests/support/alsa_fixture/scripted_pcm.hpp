#pragma once

// A PCM device for the engine's tests, loaded by libasound as an external plug-in ("type
// scripted" in a test's ALSA configuration), whose misbehaviour a test scripts: an underrun at a
// chosen moment, a write cut short by an underrun, a device that stops taking samples, a restart
// the device refuses. It has no clock: played samples are taken at once and recorded, captured
// samples are there at once (the frame counter, one channel after the other).
//
// The test reaches the device's one script through scripted_pcm_script(), found with dlsym in the
// loaded module. All fields are read and written with atomic accesses.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dizirev::test_alsa {

struct ScriptedPcmScript {
    // The next position query reports an underrun (playback) or overrun (capture).
    std::atomic<bool> xrun_next{false};
    // More than 0: the next transfer takes only this many frames, and an underrun follows it.
    std::atomic<std::uint64_t> cut_next_transfer{0};
    // Once this many frames have been transferred, the device takes and gives nothing more and
    // its descriptor stops waking the stream.
    std::atomic<std::uint64_t> stall_after{UINT64_MAX};
    // Starts after the first one fail with an input/output error.
    std::atomic<bool> refuse_restart{false};

    // What was played, byte for byte, up to the capacity.
    static constexpr std::size_t kCapacity = 1 << 22;
    std::atomic<std::uint64_t> recorded{0};
    unsigned char record[kCapacity];

    // Counts, for the test to wait on.
    std::atomic<std::uint64_t> transferred{0};
    std::atomic<std::uint32_t> starts{0};
    std::atomic<std::uint32_t> xruns{0};

    void reset() noexcept {
        xrun_next = false;
        cut_next_transfer = 0;
        stall_after = UINT64_MAX;
        refuse_restart = false;
        recorded = 0;
        transferred = 0;
        starts = 0;
        xruns = 0;
    }
};

using ScriptedPcmScriptFn = ScriptedPcmScript* (*)();
inline constexpr const char* kScriptedPcmScriptSymbol = "scripted_pcm_script";

}  // namespace dizirev::test_alsa
