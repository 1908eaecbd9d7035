// What the host last knew of each of the 40 host parameters, and whether it must re-read them.
//
// Hosts hand values back: every value they write again in the next process call, and the values
// they read back after a restart. While the A/B blend sits between its ends, the value a host
// wrote for a parameter is not the value that parameter now plays (the blend moved it), so an
// echo compared with the audible value would count as an edit, collapse the blend onto the
// selected scene, and let the blend apply a second time when the host echoes it too. The rule
// here: a host writing the value it last wrote, or last read back, for a parameter changes
// nothing. When the blend moves what the host shows for other parameters, the next process call
// hands the moved values to the host as output parameter changes, and the host is also asked to
// re-read them (restartComponent with kParamValuesChanged, sent at the edit queue's flush points
// on the host's interface thread), so that what it displays and saves is what plays.
//
// Hosts take neither of those into the values of their own controls, automation and saved
// controllers (Ardour 7 updates only the copy its plug-in wrapper keeps); what they all take is
// the edit of a user in the plug-in's editor. So every value the editor moves, the blend's and
// the scenes' included, goes to the host as begin / perform / end edits; the host's value then
// is the performed one. Hosts hand performed values back at once (Ardour calls
// setParamNormalized inside performEdit), later, or in the next process calls, where a drag may
// have performed newer values meanwhile: a value performed within the last few blocks is no edit
// either. The window is counted in process calls so that the host's own later writes of such a
// value (a scene's switch set again from the host's controls) are edits again.
//
// Lock-free: the host's threads and the audio thread record and compare concurrently; nothing
// here allocates, locks or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/core/audition.hpp"

namespace dizirev::plugin {

class HostEcho {
  public:
    // The host starts out knowing the values of `program` (its parameters' defaults).
    explicit HostEcho(const engine::Program& program) noexcept { know_all(program); }

    // Whether `normalized`, as the host hands it over, repeats what the host last wrote or read
    // back for host id `id` (0..39), or what it was last told through output parameter changes.
    bool repeats(std::uint32_t id, double normalized) const noexcept;
    // The host wrote `normalized` for `id`, or read it back.
    void remember(std::uint32_t id, double normalized) noexcept;
    // The host was told `normalized` for `id` through output parameter changes; hosts that keep
    // their own copy of the value they wrote may still hand that one over too.
    void tell(std::uint32_t id, double normalized) noexcept;
    // A whole program was loaded: the host's values are those it reads back from it, and values
    // performed before are edits again.
    void know_all(const engine::Program& program) noexcept;
    // The host was handed `normalized` for `id` as an edit of the plug-in's editor (performEdit):
    // its value becomes that one, and it may hand back this or another recently performed value.
    void perform(std::uint32_t id, double normalized) noexcept;
    // The audio thread's count of process calls, which ages performed values.
    void count_block() noexcept { blocks_.fetch_add(1, std::memory_order_relaxed); }

    // Performed values kept per parameter, and the process calls for which each stays a repeat.
    static constexpr std::size_t kPerformedKept = 8;
    static constexpr std::uint32_t kPerformedBlocks = 8;

    // Asks for a re-read and for a report of the moved values (safe on the audio thread);
    // `take_reread` and `take_report` each answer once per request.
    void request_reread() noexcept {
        reread_.store(true, std::memory_order_release);
        report_.store(true, std::memory_order_release);
    }
    bool take_reread() noexcept { return reread_.exchange(false, std::memory_order_acq_rel); }
    bool take_report() noexcept { return report_.exchange(false, std::memory_order_acq_rel); }
    // A report that could not be made now is made at the next chance.
    void keep_report() noexcept { report_.store(true, std::memory_order_release); }

  private:
    // Values are kept as the float the host's value becomes inside the plug-in, clamped to 0..1,
    // so a host that stores them in single precision still repeats them exactly.
    std::array<std::atomic<float>, 40> known_{};
    std::array<std::atomic<float>, 40> told_{};  // -1 when nothing was told since the last write
    // Per parameter, a ring of performed values with the process call count of each (0: empty).
    std::array<std::array<std::atomic<std::uint64_t>, kPerformedKept>, 40> performed_{};
    std::array<std::atomic<std::uint32_t>, 40> performed_next_{};
    std::atomic<std::uint32_t> blocks_{0};
    std::atomic<bool> reread_{false};
    std::atomic<bool> report_{false};
};

// Whether an edit of host id `id` that turned `before` into `after` moved the values the host
// shows for other parameters: the morph changed, and either other parameters play differently
// (the scenes differ) or the written parameter was not the blend itself (which then shows a
// collapsed blend).
bool edit_moves_other_values(const engine::Program& before, const engine::Program& after,
                             std::uint32_t id) noexcept;

}  // namespace dizirev::plugin
