// Timed effects of the kit's dialogs: the entrance of a modal and of a sheet (the scrim and the
// panel fade in, the panel slides up 12 px on a critically damped spring), the shake of a sheet
// that refuses an input, the phase of pulsing marks and the feedback of a copy button. Called once
// per frame per dialog or button on the interface thread.
//
// The curves are pure functions of the elapsed time (`*_at`, tested at exact instants); the calls
// over `MotionMemory` keep the time stamps and ask for frames while an effect runs.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/motion/motion_memory.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kModalEnterSalt = "oskel-modal-enter";
inline constexpr std::string_view kSheetEntranceSalt = "qv-entrance";
inline constexpr std::string_view kShakeSalt = "qv-shake";
inline constexpr std::string_view kCopyTimeSalt = "qv-copy-t0";

inline constexpr double kModalSpringS = 0.22;
inline constexpr double kSheetSpringS = 0.23;
inline constexpr double kSheetRepaintS = 0.348;  // the sheet repaints on past its spring
inline constexpr double kShakeS = 0.32;
inline constexpr double kCopiedS = 1.8;
inline constexpr double kCopyFlashS = 0.46;
inline constexpr float kSlidePx = 12.0f;

struct ModalMotion {
    float scrim = 1.0f;   // opacity factor of the dimming layer, 0..1
    float panel = 1.0f;   // opacity factor of the panel, 0..1
    float spring = 1.0f;  // progress of the slide, 0..1
    float offset = 0.0f;  // pixels below the resting place

    friend bool operator==(const ModalMotion&, const ModalMotion&) = default;
};

struct SheetMotion {
    float elapsed = 1.0f;  // seconds since the entrance began; 1.0 when motion is skipped
    float scrim = 1.0f;
    float panel = 1.0f;
    float spring = 1.0f;
    float offset = 0.0f;
    bool motionless = true;  // true only when motion was skipped

    friend bool operator==(const SheetMotion&, const SheetMotion&) = default;
};

// The entrance start: kept while the dialog was drawn in the previous pass too, else `now_s`.
[[nodiscard]] EntranceStart entrance_start_step(const std::optional<EntranceStart>& stored,
                                                double now_s, std::uint64_t pass);

// The curves at `elapsed_s` seconds after the entrance began.
[[nodiscard]] ModalMotion modal_motion_at(double elapsed_s);
[[nodiscard]] SheetMotion sheet_motion_at(double elapsed_s);
// The shake offset in pixels `t_s` seconds after its start; 0 outside 0..0.32 s.
[[nodiscard]] float shake_offset_at(double t_s);
// (now mod P) / P with P = max(period, 0.25 s).
[[nodiscard]] float pulse_phase_at(double now_s, float period_s);
// Seconds since the copy: copied for 1.8 s, flashing 0 → 1 over the first 0.46 s; a copy time in
// the future (the clock went back) is neither.
[[nodiscard]] bool copied_recently_at(double since_copy_s);
[[nodiscard]] std::optional<float> copy_flash_at(double since_copy_s);

[[nodiscard]] ModalMotion modal_enter_motion(MotionMemory& memory, std::uint64_t id, bool skip);
[[nodiscard]] SheetMotion sheet_entrance_motion(MotionMemory& memory, std::uint64_t id, bool skip);
[[nodiscard]] float shake_offset(MotionMemory& memory, std::uint64_t shake_id);
void start_shake(MotionMemory& memory, std::uint64_t shake_id);
[[nodiscard]] float pulse_phase(MotionMemory& memory, float period_s);
void mark_copied(MotionMemory& memory, std::uint64_t id);
[[nodiscard]] bool copied_recently(MotionMemory& memory, std::uint64_t id);
[[nodiscard]] std::optional<float> copy_flash_progress(MotionMemory& memory, std::uint64_t id);

}  // namespace dizirev::kit
