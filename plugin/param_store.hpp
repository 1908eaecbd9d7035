// The plug-in's shared program state: the host, the audio thread and the editor read and change
// it concurrently without a lock. The program lives in atomic words behind a sequence counter
// (odd while a write is in progress); readers retry or give up, writers claim the sequence with
// one compare-and-swap.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "dsp/params.hpp"
#include "engine/core/audition.hpp"
#include "engine/service/scope.hpp"
#include "plugin/host_echo.hpp"

namespace dizirev::plugin {

struct StoreSnapshot {
    std::uint64_t sequence;
    engine::Program program;
};

// A preview patch as the audio thread adopts it.
struct PreviewRecord {
    std::uint64_t sequence;
    std::optional<dsp::Patch> patch;
};

class ParamStore;
class EditorSlot;
// The slot when it was free, nothing while another editor holds it.
std::unique_ptr<EditorSlot> claim_editor_slot(const std::shared_ptr<ParamStore>& store);

class ParamStore {
  public:
    ParamStore();
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // One attempt: nothing while a write is in progress or when one ended during the read.
    std::optional<StoreSnapshot> try_read() const;
    // Retries, yielding the thread, until no write is in progress.
    StoreSnapshot read() const;
    std::uint64_t sequence() const noexcept { return sequence_.load(std::memory_order_acquire); }

    // Host id 0..39 to a plain value the host's way (up to three attempts). True when the store
    // holds the value afterwards. A write that moves what the host shows for other parameters
    // asks the host to re-read them.
    bool set_param(std::uint32_t id, float plain);
    // One attempt to write `program` when the sequence is still `expected`.
    bool publish(std::uint64_t expected, const engine::Program& program);
    // Waits for any write in progress, then writes. False only for an invalid program.
    bool write_program(const engine::Program& program);

    // Whole programs loaded by the host (setState), counted before each is written: an editor
    // that sees the count move forgets its undo history instead of adopting the new program
    // as one more change.
    void note_program_load() noexcept { loads_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t program_loads() const noexcept { return loads_.load(std::memory_order_acquire); }

    // The preview channel (one writer: the editor holding the slot).
    std::optional<PreviewRecord> try_read_preview(std::uint64_t known_sequence) const;
    std::uint64_t preview_sequence() const noexcept {
        return preview_sequence_.load(std::memory_order_acquire);
    }
    std::uint32_t monitor_word() const noexcept {
        return monitor_word_.load(std::memory_order_relaxed);
    }
    bool editor_slot_taken() const noexcept {
        return editor_slot_.load(std::memory_order_acquire) != 0;
    }

    // The rings through which the audio thread feeds the editor's meters; they also carry the
    // editor's meter-reset request and the engine's sample rate.
    const std::shared_ptr<engine::ScopeBuffers>& analysis_rings() const noexcept {
        return analysis_rings_;
    }
    // The editor's meter-reset request, taken by the audio thread.
    void request_meter_reset() noexcept { analysis_rings_->request_meter_reset(); }
    bool take_meter_reset() noexcept { return analysis_rings_->take_meter_reset(); }
    void set_sample_rate(std::uint32_t rate) noexcept {
        analysis_rings_->sample_rate.store(rate, std::memory_order_release);
    }
    std::uint32_t sample_rate() const noexcept {
        return analysis_rings_->sample_rate.load(std::memory_order_acquire);
    }

    // What the host last knew of each parameter, shared by the host's threads and the audio
    // thread.
    HostEcho& host_echo() noexcept { return host_echo_; }

  private:
    friend class EditorSlot;
    friend std::unique_ptr<EditorSlot> claim_editor_slot(const std::shared_ptr<ParamStore>& store);
    // The write section, entered with the sequence already moved from s to s + 1.
    void write_locked(std::uint64_t s, const engine::Program& program) noexcept;
    void write_preview(const std::optional<dsp::Patch>& patch) noexcept;

    std::shared_ptr<engine::ScopeBuffers> analysis_rings_ = engine::ScopeBuffers::create();
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::uint64_t> loads_{0};
    std::array<std::atomic<std::uint64_t>, dsp::kParamCount> slots_{};
    std::atomic<std::uint64_t> program_word_{0};
    std::atomic<std::uint64_t> preview_sequence_{0};
    std::array<std::atomic<float>, dsp::kParamCount> preview_values_{};
    std::atomic<std::uint8_t> preview_present_{0};
    std::atomic<std::uint32_t> monitor_word_{0};
    std::atomic<std::uint8_t> editor_slot_{0};
    HostEcho host_echo_{engine::Program::defaults()};
};

// The editor's hold on the store's preview and monitor channels. Dropping it publishes no
// preview, sets the monitor word to 0 and frees the slot.
class EditorSlot {
  public:
    explicit EditorSlot(std::shared_ptr<ParamStore> store) : store_(std::move(store)) {}
    ~EditorSlot();
    EditorSlot(const EditorSlot&) = delete;
    EditorSlot& operator=(const EditorSlot&) = delete;

    // Publishes a patch (an invalid one counts as none) unless it equals the last published.
    void publish_preview(const std::optional<dsp::Patch>& patch);
    void set_monitor(bool level_match, std::uint8_t listen_mode);
    ParamStore& store() const { return *store_; }

  private:
    std::shared_ptr<ParamStore> store_;
    std::optional<dsp::Patch> last_preview_;
};

}  // namespace dizirev::plugin
