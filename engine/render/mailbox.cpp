/*
 * Passes settings records from the interface to the render thread by pointer and brings them back
 * to be freed, with seek targets going through one atomic word. A push swaps a fresh copy into the
 * slot; the receiver swaps it out, copies the values and returns the pointer through the ring,
 * which later pushes drain.
 */
#include "engine/render/mailbox.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace dizirev::engine {

// [SECTION] Transport

TransportState::TransportState(float position) noexcept
    : playhead_(std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f)) {}

void TransportState::request_seek(float target) noexcept {
    if (!std::isfinite(target)) {
        return;
    }
    // A second request before the render thread looks replaces the first, so only the latest
    // target is followed.
    seek_request_.store(std::bit_cast<std::uint32_t>(std::clamp(target, 0.0f, 1.0f)),
                        std::memory_order_release);
}

std::optional<float> TransportState::take_seek() noexcept {
    // Reading and clearing in one exchange keeps a request that arrives in between from being
    // wiped out.
    const std::uint32_t bits = seek_request_.exchange(kNoSeek, std::memory_order_acq_rel);
    if (bits == kNoSeek) {
        return std::nullopt;
    }
    return std::bit_cast<float>(bits);
}

PlayingProbe is_playing_probe(std::shared_ptr<const TransportState> transport) {
    return PlayingProbe(std::move(transport));
}

// [SECTION] Mailbox

SettingsMailbox::SettingsMailbox(std::uint64_t return_capacity)
    : returned_(std::max(return_capacity, kMinReturnCapacity)) {}

SettingsMailbox::~SettingsMailbox() {
    // Both ends are gone, so nothing else touches the slot or the ring any more.
    std::unique_ptr<RenderSettings> in_slot(slot_.exchange(nullptr));
    reclaim();
}

void SettingsMailbox::send(std::unique_ptr<RenderSettings> record) {
    reclaim();
    // The exchange hands each record to exactly one side: either the render thread took the old
    // one, or it comes back here and is freed.
    std::unique_ptr<RenderSettings> never_taken(
        slot_.exchange(record.release(), std::memory_order_seq_cst));
}

void SettingsMailbox::reclaim() {
    std::array<RenderSettings*, 1> one{};
    while (returned_.pop(std::span(one)) == 1) {
        std::unique_ptr<RenderSettings> done(one[0]);
    }
}

bool SettingsMailbox::give_back(RenderSettings* record) noexcept {
    const std::array<RenderSettings*, 1> one{record};
    return returned_.push(std::span<RenderSettings* const>(one)) == 1;
}

// [SECTION] Receiver

SettingsReceiver::~SettingsReceiver() {
    if (held_ != nullptr && !(mailbox_ && mailbox_->give_back(held_))) {
        std::unique_ptr<RenderSettings> no_room(held_);
    }
}

bool SettingsReceiver::take(RenderSettings& out) noexcept {
    if (held_ != nullptr) {
        // Returning the held record first means there is never more than one to hold.
        if (!mailbox_->give_back(held_)) {
            return false;  // the newest settings wait until there is room again
        }
        held_ = nullptr;
    }
    RenderSettings* record = mailbox_->take_slot();
    if (record == nullptr) {
        return false;
    }
    out = *record;  // plain values: copying allocates nothing
    // Freeing here would run the allocator on the render thread, so a record without room is kept
    // for the next call.
    if (!mailbox_->give_back(record)) {
        held_ = record;
    }
    return true;
}

// [SECTION] Sender

void SettingsSender::push(const RenderSettings& settings) {
    if (!(settings == last_sent_)) {
        mailbox_->send(std::make_unique<RenderSettings>(settings));
        last_sent_ = settings;
    }
    // Runs even when nothing was sent, so returned records do not pile up while the settings stay
    // unchanged.
    mailbox_->reclaim();
}

// Both ends start from the same settings, so the first push sends nothing unless something has
// changed.
SessionEnds new_playback_session(const RenderSettings& settings, float position) {
    auto mailbox = std::make_shared<SettingsMailbox>();
    auto transport = std::make_shared<TransportState>(position);
    return SessionEnds{
        .sender = SettingsSender(mailbox, transport, settings),
        .render =
            RenderSide{
                .receiver = SettingsReceiver(mailbox), .transport = transport, .initial = settings},
    };
}

}  // namespace dizirev::engine
