// The scripted PCM device of scripted_pcm.hpp, as an ALSA I/O plug-in.

#include "tests/support/alsa_fixture/scripted_pcm.hpp"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using dizirev::test_alsa::ScriptedPcmScript;

// One script for the whole module, built on first use: the callbacks and scripted_pcm_script()
// reach the same object, and streams opened through this module share its counters and its orders.
ScriptedPcmScript& script() {
    static ScriptedPcmScript the_script;
    return the_script;
}

// The state of one open stream. The io structure points back to it through private_data, so it
// must keep its address until close_device frees it.
struct Device {
    snd_pcm_ioplug_t io{};
    int wake_fd = -1;
    bool running = false;
    bool stalled = false;
    snd_pcm_uframes_t hw = 0;  // in boundary units, as the plug-in flag asks
};

Device& device_of(snd_pcm_ioplug_t* io) {
    return *static_cast<Device*>(io->private_data);
}

bool playback(const snd_pcm_ioplug_t* io) {
    return io->stream == SND_PCM_STREAM_PLAYBACK;
}

// The stall latches: no callback clears the flag, not even prepare. Draining the eventfd sets its
// count to zero, so poll no longer finds it readable and the stream sleeps.
void check_stall(Device& d) {
    if (!d.stalled && script().transferred.load() >= script().stall_after.load()) {
        d.stalled = true;
        std::uint64_t drained = 0;
        [[maybe_unused]] const auto n = read(d.wake_fd, &drained, sizeof drained);
    }
}

int start(snd_pcm_ioplug_t* io) {
    // fetch_add answers the count before this call, so the first start sees 0 and passes. Refused
    // starts are counted too.
    const std::uint32_t before = script().starts.fetch_add(1);
    if (before > 0 && script().refuse_restart.load()) {
        return -EIO;
    }
    device_of(io).running = true;
    return 0;
}

int stop(snd_pcm_ioplug_t* io) {
    device_of(io).running = false;
    return 0;
}

int prepare(snd_pcm_ioplug_t* io) {
    Device& d = device_of(io);
    d.running = false;
    d.hw = 0;
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
    Device& d = device_of(io);
    // The exchange takes the order and clears it in one step, so one order gives one -EPIPE,
    // ALSA's code for an xrun.
    if (script().xrun_next.exchange(false)) {
        script().xruns.fetch_add(1);
        return -EPIPE;
    }
    check_stall(d);
    if (d.running && !d.stalled) {
        // Played at once; captured frames are there as soon as there is room for them.
        d.hw = playback(io) ? io->appl_ptr : io->appl_ptr + io->buffer_size;
    }
    return static_cast<snd_pcm_sframes_t>(d.hw);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    // A stalled device still fills its buffer; it only never plays from it again.
    if (const std::uint64_t cut = script().cut_next_transfer.exchange(0); cut > 0) {
        // With size 256 and a cut of 100, 100 frames are taken and the next pointer() reports the
        // xrun.
        size = std::min<snd_pcm_uframes_t>(size, cut);
        script().xrun_next = true;
    }
    // ALSA gives step and first in bits. Interleaved stereo floats have a step of 64, so a frame
    // is 8 bytes and channel 0 starts it.
    const std::size_t frame_bytes = areas[0].step / 8;
    auto* base =
        static_cast<unsigned char*>(areas[0].addr) + areas[0].first / 8 + offset * frame_bytes;
    const std::size_t bytes = size * frame_bytes;
    if (playback(io)) {
        const std::uint64_t at = script().recorded.load();
        // The min keeps the unsigned subtraction from wrapping; once the record is full, room is 0
        // and nothing more is copied.
        const std::size_t room =
            ScriptedPcmScript::kCapacity - std::min<std::size_t>(at, ScriptedPcmScript::kCapacity);
        const std::size_t kept = std::min(bytes, room);
        std::memcpy(script().record + at, base, kept);
        // Stored after the copy, so a test that reads this count finds the bytes below it written.
        script().recorded.store(at + kept);
    } else {
        // Float frames counting up, the same value in every channel.
        const std::uint64_t first = script().transferred.load();
        auto* samples = reinterpret_cast<float*>(base);
        for (snd_pcm_uframes_t i = 0; i < size; ++i) {
            for (unsigned c = 0; c < io->channels; ++c) {
                samples[i * io->channels + c] = static_cast<float>(first + i);
            }
        }
    }
    script().transferred.fetch_add(size);
    return static_cast<snd_pcm_sframes_t>(size);
}

// The eventfd is readable in both directions, so its event is translated here: POLLOUT for
// playback, POLLIN for capture. An xrun is looked at first and so is reported on a stalled device
// too.
int poll_revents(snd_pcm_ioplug_t* io, struct pollfd*, unsigned int, unsigned short* revents) {
    Device& d = device_of(io);
    check_stall(d);
    *revents = 0;
    if (io->state == SND_PCM_STATE_XRUN) {
        *revents = POLLERR;
    } else if (!d.stalled) {
        *revents = playback(io) ? POLLOUT : POLLIN;
    }
    return 0;
}

int close_device(snd_pcm_ioplug_t* io) {
    std::unique_ptr<Device> d(&device_of(io));
    close(d->wake_fd);
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = start;
    c.stop = stop;
    c.pointer = pointer;
    c.transfer = transfer;
    c.close = close_device;
    c.prepare = prepare;
    c.poll_revents = poll_revents;
    return c;
}();

// Stops at the first failing call and returns its error. transfer() relies on the interleaved
// float layout fixed here.
int set_constraints(snd_pcm_ioplug_t* io) {
    static constexpr std::array<unsigned, 1> kAccess = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static constexpr std::array<unsigned, 1> kFormats = {SND_PCM_FORMAT_FLOAT_LE};
    int err =
        snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, kAccess.size(), kAccess.data());
    if (err >= 0) {
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, kFormats.size(),
                                            kFormats.data());
    }
    if (err >= 0) {
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    }
    if (err >= 0) {
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    }
    if (err >= 0) {
        // 256 bytes are 64 mono frames; 131072 bytes are 16384 stereo frames.
        err =
            snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * 4, 16384 * 8);
    }
    if (err >= 0) {
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 8);
    }
    return err;
}

}  // namespace

extern "C" {

// C linkage keeps the name unmangled, so dlsym finds it under kScriptedPcmScriptSymbol; the two
// must stay equal.
ScriptedPcmScript* scripted_pcm_script() {
    return &script();
}

SND_PCM_PLUGIN_DEFINE_FUNC(scripted) {
    (void)root;
    (void)conf;
    auto d = std::make_unique<Device>();
    // A starting count of 1 makes the descriptor readable at once; non-blocking, so the read in
    // check_stall cannot hang.
    d->wake_fd = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wake_fd < 0) {
        return -errno;
    }
    d->io.version = SND_PCM_IOPLUG_VERSION;
    d->io.name = "scripted test device";
    d->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    d->io.poll_fd = d->wake_fd;
    d->io.poll_events = POLLIN;
    d->io.mmap_rw = 0;
    d->io.callback = &kCallbacks;
    d->io.private_data = d.get();
    if (int err = snd_pcm_ioplug_create(&d->io, name, stream, mode); err < 0) {
        close(d->wake_fd);
        return err;
    }
    if (int err = set_constraints(&d->io); err < 0) {
        snd_pcm_ioplug_delete(&d->io);
        return err;
    }
    *pcmp = d->io.pcm;
    d.release();  // closed by close_device
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(scripted);

}  // extern "C"
