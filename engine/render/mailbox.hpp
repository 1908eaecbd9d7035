#pragma once

// How the interface steers a running playback stream without the render thread ever waiting,
// allocating or freeing.
//
// - RenderSettings: everything the render block follows that is not transport (selection, patch,
//   level match, listen mode, repeat). The interface allocates one record per change.
// - SettingsMailbox: a single slot that always holds the newest record not yet taken, filled by
//   the interface with an atomic exchange and emptied by the render thread the same way, plus a
//   return ring of capacity 4 through which the render thread hands back every record it is done
//   with. Records are freed only on the interface thread (in send and reclaim) or when the
//   mailbox itself is released after the stream has stopped.
// - TransportState: the seek request, the playing flag and the playhead, plain atomics shared by
//   both sides.
//
// Threads: SettingsSender, push and TransportState::request_seek belong to the interface thread;
// SettingsReceiver belongs to the render thread while the stream runs. Nothing on the render side
// allocates, frees, locks or fails.

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "engine/core/ring.hpp"
#include "engine/core/track.hpp"

namespace dizirev::engine {

// [SECTION] Records

struct RenderSettings {
    std::optional<Passage> selection;
    dsp::Patch patch;  // the interface's effective patch
    bool level_match = false;
    dsp::ListenMode listen_mode = dsp::ListenMode::Stereo;
    bool repeat = false;

    // Equal when every field is: patch values and selection bounds compare as numbers (a NaN never
    // equals), switches as bytes, an absent selection only equals an absent one.
    friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};
// The render thread copies records; a plain copy must never allocate.
static_assert(std::is_trivially_copyable_v<RenderSettings>);

// Shared by the interface and the render thread of one stream.
class TransportState {
  public:
    // The seek slot's "no request" pattern; no clamped target fraction has these bits.
    static constexpr std::uint32_t kNoSeek = 0xFFFF'FFFFu;

    // Playhead at `position` clamped to 0..1, no seek request, playing.
    explicit TransportState(float position) noexcept;

    // Interface: asks for a seek to `target` clamped to 0..1; a non-finite target is ignored.
    void request_seek(float target) noexcept;
    // Render thread: takes the pending target, leaving no request behind.
    std::optional<float> take_seek() noexcept;

    [[nodiscard]] bool playing() const noexcept {
        return playing_.load(std::memory_order_acquire) != 0;
    }
    void set_playing(bool on) noexcept { playing_.store(on ? 1 : 0, std::memory_order_release); }
    [[nodiscard]] float playhead() const noexcept {
        return playhead_.load(std::memory_order_acquire);
    }
    void set_playhead(float fraction) noexcept {
        playhead_.store(fraction, std::memory_order_release);
    }

  private:
    // The render thread only touches values the processor updates without a lock.
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    std::atomic<float> playhead_;
    std::atomic<std::uint32_t> seek_request_{kNoSeek};
    std::atomic<std::uint8_t> playing_{1};
};

// The playing flag as the audio I/O worker asks for it; keeps the transport alive.
class PlayingProbe {
  public:
    explicit PlayingProbe(std::shared_ptr<const TransportState> transport)
        : transport_(std::move(transport)) {}
    bool operator()() const noexcept { return transport_->playing(); }

  private:
    std::shared_ptr<const TransportState> transport_;
};

PlayingProbe is_playing_probe(std::shared_ptr<const TransportState> transport);

// [SECTION] Mailbox

// Records travel through the slot and the ring as plain pointers because the ring copies items
// as bytes; each pointer in flight owns its record. They become std::unique_ptr again as soon as
// they arrive on the interface side, and only the mailbox and its two ends ever hold them.
class SettingsMailbox {
  public:
    static constexpr std::uint64_t kMinReturnCapacity = 4;

    // A return ring of `return_capacity` (below 4 gives 4) and an empty slot.
    explicit SettingsMailbox(std::uint64_t return_capacity = kMinReturnCapacity);
    // Frees the record in the slot and every record in the return ring.
    ~SettingsMailbox();
    SettingsMailbox(const SettingsMailbox&) = delete;
    SettingsMailbox& operator=(const SettingsMailbox&) = delete;

    // Interface: frees what came back, then puts `record` into the slot; a record the render
    // thread never took is freed here.
    void send(std::unique_ptr<RenderSettings> record);
    // Interface: frees returned records until the ring is empty or its consumer side is busy.
    void reclaim();

    // Render thread: empties the slot; the record (if any) is now the caller's to hand back.
    RenderSettings* take_slot() noexcept {
        return slot_.exchange(nullptr, std::memory_order_seq_cst);
    }
    // Render thread: hands a record back; false (and still the caller's) when the ring is full or
    // its producer side is busy.
    bool give_back(RenderSettings* record) noexcept;

    [[nodiscard]] std::uint64_t return_capacity() const noexcept { return returned_.capacity(); }
    // Records waiting in the return ring.
    [[nodiscard]] std::uint64_t returned() const noexcept { return returned_.available(); }

  private:
    static_assert(std::atomic<RenderSettings*>::is_always_lock_free);

    SpscRing<RenderSettings*> returned_;
    std::atomic<RenderSettings*> slot_{nullptr};
};

// The render thread's end: the mailbox and at most one record it could not yet return.
class SettingsReceiver {
  public:
    explicit SettingsReceiver(std::shared_ptr<SettingsMailbox> mailbox)
        : mailbox_(std::move(mailbox)) {}
    // A held record goes back into the ring, or is freed when there is no room (the stream has
    // stopped by then).
    ~SettingsReceiver();
    SettingsReceiver(SettingsReceiver&& other) noexcept
        : mailbox_(std::move(other.mailbox_)), held_(std::exchange(other.held_, nullptr)) {}
    SettingsReceiver& operator=(SettingsReceiver&&) = delete;
    SettingsReceiver(const SettingsReceiver&) = delete;
    SettingsReceiver& operator=(const SettingsReceiver&) = delete;

    // Copies the newest record the interface sent into `out` and hands the record straight back
    // (holding it when the return ring has no room); false, leaving `out` alone, when there is
    // none. A held record is returned first; while that fails, no newer record is taken.
    bool take(RenderSettings& out) noexcept;

    [[nodiscard]] bool holding() const noexcept { return held_ != nullptr; }
    [[nodiscard]] const SettingsMailbox& mailbox() const noexcept { return *mailbox_; }

  private:
    std::shared_ptr<SettingsMailbox> mailbox_;
    RenderSettings* held_ = nullptr;
};

// [SECTION] Playback session

// The interface's end of one stream: it publishes settings and steers the transport.
class SettingsSender {
  public:
    SettingsSender(std::shared_ptr<SettingsMailbox> mailbox,
                   std::shared_ptr<TransportState> transport, RenderSettings last_sent)
        : mailbox_(std::move(mailbox)),
          transport_(std::move(transport)),
          last_sent_(std::move(last_sent)) {}

    // Once per interface frame and after every seek: sends a new record when `settings` differ
    // from the last one sent, and frees what the render thread returned.
    void push(const RenderSettings& settings);

    [[nodiscard]] const RenderSettings& last_sent() const noexcept { return last_sent_; }
    [[nodiscard]] const std::shared_ptr<TransportState>& transport() const noexcept {
        return transport_;
    }
    [[nodiscard]] const std::shared_ptr<SettingsMailbox>& mailbox() const noexcept {
        return mailbox_;
    }

  private:
    std::shared_ptr<SettingsMailbox> mailbox_;
    std::shared_ptr<TransportState> transport_;
    RenderSettings last_sent_;
};

inline void push_render_settings(SettingsSender& sender, const RenderSettings& settings) {
    sender.push(settings);
}

// What the render state is built from: the receiver, the transport and the first settings.
struct RenderSide {
    SettingsReceiver receiver;
    std::shared_ptr<TransportState> transport;
    RenderSettings initial;
};

// The two halves of a new stream: the sender stays with the interface, the render side goes to
// the output worker that builds the render state.
struct SessionEnds {
    SettingsSender sender;
    RenderSide render;
};

// A transport at `position` (clamped to 0..1), playing, and an empty mailbox with a return ring
// of 4; the sender remembers `settings` as sent.
SessionEnds new_playback_session(const RenderSettings& settings, float position);

}  // namespace dizirev::engine
