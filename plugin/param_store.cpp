/*
 * Keeps one program in 64-bit atomic words behind a sequence counter, so threads share it without
 * a lock. A write claims the counter by moving it from an even s to s + 1, exchanges the words,
 * then releases s + 2; a reader copies the words and drops the copy unless the counter still holds
 * the same even value. set_param builds its edit on such a copy and claims the very sequence it
 * was read at, so a concurrent write is not overwritten unseen. The preview patch travels the same
 * way behind a second counter, written through the editor slot.
 */
#include "plugin/param_store.hpp"

#include <bit>
#include <cmath>
#include <thread>

#include "plugin/host_params.hpp"

namespace dizirev::plugin {

namespace {

// Stands for "no preset" in the packed byte, so a preset numbered 255 would read back as none.
constexpr std::uint8_t kNoPreset = 255;

// Bits 0 to 31 hold the bits of morph, bit 32 the selected scene, bits 40 to 47 and 48 to 55 the
// two presets; try_read unpacks with the same shifts. Morph 0.0, selected 1, preset 3 and no
// preset give 0x00FF030100000000.
std::uint64_t pack_program_word(const engine::Program& p) {
    const auto preset = [](const engine::Scene& s) -> std::uint64_t {
        return s.preset.value_or(kNoPreset);
    };
    return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.morph)) |
           (static_cast<std::uint64_t>(p.selected & 1u) << 32) | (preset(p.scenes[0]) << 40) |
           (preset(p.scenes[1]) << 48);
}

// Scene 0 takes the low half and scene 1 the high half. Copying the bits, not the number, brings
// each float back exactly.
std::uint64_t pack_slot(const engine::Program& p, std::size_t id) {
    return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.scenes[0].patch.plain(id))) |
           (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.scenes[1].patch.plain(id)))
            << 32);
}

std::optional<std::uint8_t> unpack_preset(std::uint64_t word, int shift) {
    const auto v = static_cast<std::uint8_t>(word >> shift);
    if (v == kNoPreset)
        return std::nullopt;
    return v;
}

}  // namespace

// The first write leaves the sequence at 0.
ParamStore::ParamStore() {
    // Unsigned arithmetic wraps -2 + 2 to 0. No claim is needed, since no other thread can reach
    // the object yet.
    write_locked(static_cast<std::uint64_t>(-2), engine::Program::defaults());
}

// Once the sequence is odd this has to run to its last line: until then read and write_program
// keep yielding and set_param uses up its attempts.
void ParamStore::write_locked(std::uint64_t s, const engine::Program& program) noexcept {
    // Each word is released and read with acquire: a reader that sees any new word also sees the
    // sequence already odd when it checks again, and retries.
    program_word_.exchange(pack_program_word(program), std::memory_order_acq_rel);
    for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
        slots_[id].exchange(pack_slot(program, id), std::memory_order_acq_rel);
    }
    sequence_.exchange(s + 2, std::memory_order_release);
}

std::optional<StoreSnapshot> ParamStore::try_read() const {
    const std::uint64_t s = sequence_.load(std::memory_order_acquire);
    if (s & 1u)
        return std::nullopt;
    const std::uint64_t word = program_word_.load(std::memory_order_acquire);
    std::array<std::uint64_t, dsp::kParamCount> slots;
    for (std::size_t id = 0; id < dsp::kParamCount; ++id)
        slots[id] = slots_[id].load(std::memory_order_acquire);
    // The same even value twice means the words belong to one program. Relaxed is enough, because
    // the acquire loads above cannot move below this one.
    if (sequence_.load(std::memory_order_relaxed) != s)
        return std::nullopt;

    StoreSnapshot snapshot{s, {}};
    engine::Program& p = snapshot.program;
    p.morph = std::bit_cast<float>(static_cast<std::uint32_t>(word));
    p.selected = static_cast<std::uint8_t>((word >> 32) & 1u);
    p.scenes[0] = engine::Scene{dsp::Patch::defaults(), unpack_preset(word, 40)};
    p.scenes[1] = engine::Scene{dsp::Patch::defaults(), unpack_preset(word, 48)};
    for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
        p.scenes[0].patch.set_plain(id,
                                    std::bit_cast<float>(static_cast<std::uint32_t>(slots[id])));
        p.scenes[1].patch.set_plain(
            id, std::bit_cast<float>(static_cast<std::uint32_t>(slots[id] >> 32)));
    }
    return snapshot;
}

StoreSnapshot ParamStore::read() const {
    for (;;) {
        if (auto snapshot = try_read())
            return *snapshot;
        std::this_thread::yield();
    }
}

bool ParamStore::set_param(std::uint32_t id, float plain) {
    if (!std::isfinite(plain))
        return false;
    // The attempts are bounded and do not yield, so the caller never waits for another writer; a
    // write in progress simply costs one attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto snapshot = try_read();
        if (!snapshot)
            continue;
        engine::Program program = snapshot->program;
        if (!program_apply_plain(program, id, plain))
            return true;
        // An edit without effect leaves the sequence alone, so nobody watching it adopts the same
        // program again.
        if (!engine::program_changed(snapshot->program, program))
            return true;
        if (!program.is_valid())
            continue;
        // With a snapshot at 8 the swap makes 9 and the write ends at 10. If another write came
        // first, the swap fails and the edit is rebuilt on a fresh copy.
        std::uint64_t expected = snapshot->sequence;
        if (!sequence_.compare_exchange_strong(expected, expected + 1, std::memory_order_acq_rel))
            continue;
        write_locked(snapshot->sequence, program);
        // Asked only after the write has ended, so a host that re-reads at once finds the new
        // values.
        if (edit_moves_other_values(snapshot->program, program, id))
            host_echo_.request_reread();
        return true;
    }
    return false;
}

bool ParamStore::publish(std::uint64_t expected, const engine::Program& program) {
    // An odd value belongs to a write in progress; swapping from it would let a second writer in.
    if ((expected & 1u) || !program.is_valid())
        return false;
    if (!sequence_.compare_exchange_strong(expected, expected + 1, std::memory_order_acq_rel))
        return false;
    write_locked(expected, program);
    return true;
}

bool ParamStore::write_program(const engine::Program& program) {
    if (!program.is_valid())
        return false;
    for (;;) {
        std::uint64_t s = sequence_.load(std::memory_order_acquire);
        // The weak swap may fail without cause, which the loop absorbs by loading the sequence
        // again.
        if (!(s & 1u) && sequence_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) {
            write_locked(s, program);
            return true;
        }
        std::this_thread::yield();
    }
}

std::optional<PreviewRecord> ParamStore::try_read_preview(std::uint64_t known_sequence) const {
    const std::uint64_t s = preview_sequence_.load(std::memory_order_acquire);
    // A caller passing the sequence it already holds gets nothing, the same answer as during a
    // write, and keeps what it has.
    if (s == known_sequence || (s & 1u))
        return std::nullopt;
    PreviewRecord record{s, std::nullopt};
    if (preview_present_.load(std::memory_order_acquire) != 0) {
        dsp::Patch patch = dsp::Patch::defaults();
        for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
            patch.set_plain(id, preview_values_[id].load(std::memory_order_acquire));
        }
        record.patch = patch;
    }
    if (preview_sequence_.load(std::memory_order_relaxed) != s)
        return std::nullopt;
    return record;
}

// With one writer, a plain load of the sequence is enough and no swap is needed to claim it.
void ParamStore::write_preview(const std::optional<dsp::Patch>& patch) noexcept {
    const std::uint64_t s = preview_sequence_.load(std::memory_order_relaxed);
    // Same pattern as the program words: the odd sequence is ordered before every value.
    preview_sequence_.exchange(s + 1, std::memory_order_acq_rel);
    // Without a patch the old values stay in place; readers skip them because the present flag is
    // 0.
    if (patch) {
        for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
            preview_values_[id].exchange(patch->plain(id), std::memory_order_acq_rel);
        }
    }
    preview_present_.exchange(patch ? 1 : 0, std::memory_order_acq_rel);
    preview_sequence_.store(s + 2, std::memory_order_release);
}

void EditorSlot::publish_preview(const std::optional<dsp::Patch>& patch) {
    std::optional<dsp::Patch> next = patch;
    if (next && !next->is_valid())
        next.reset();
    if (next == last_preview_)
        return;
    store_->write_preview(next);
    last_preview_ = next;
}

void EditorSlot::set_monitor(bool level_match, std::uint8_t listen_mode) {
    // Bit 0 is the level match and the listen mode sits above it: true with mode 2 gives 5.
    store_->monitor_word_.store((level_match ? 1u : 0u) + 2u * listen_mode,
                                std::memory_order_relaxed);
}

// The channels are cleared before the slot is freed, so the next editor starts with no preview, as
// its own empty last_preview_ assumes.
EditorSlot::~EditorSlot() {
    publish_preview(std::nullopt);
    store_->monitor_word_.store(0, std::memory_order_relaxed);
    store_->editor_slot_.store(0, std::memory_order_release);
}

std::unique_ptr<EditorSlot> claim_editor_slot(const std::shared_ptr<ParamStore>& store) {
    std::uint8_t expected = 0;
    if (!store->editor_slot_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        return nullptr;
    return std::make_unique<EditorSlot>(store);
}

}  // namespace dizirev::plugin
