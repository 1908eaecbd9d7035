// Animated values: the kit's three value animators. `transition_value` eases toward a target over
// a fixed duration and follows each change of target from wherever it currently is;
// `hover_progress` approaches 0 or 1 exponentially with a hovered flag; `smooth_value` approaches
// any target at a caller-given rate. Widgets call them once per frame per value, with the same id
// every frame, on the interface thread.
//
// Each animator is a pure step over its stored record (`*_step`, usable anywhere and tested on its
// own) and a call that reads and stores the record through `MotionMemory`.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/motion/ease.hpp"
#include "kit/motion/motion_memory.hpp"

namespace dizirev::kit {

// The salts under which the records are stored.
inline constexpr std::string_view kTransitionSalt = "oskel-transition";
inline constexpr std::string_view kHoverSalt = "qv-hover";
inline constexpr std::string_view kSmoothSalt = "qv-smooth";

struct Animated {
    bool animating = false;  // still moving: the caller's frame asks for another
    float value = 0.0f;      // the value to draw this frame

    friend bool operator==(const Animated&, const Animated&) = default;
};

// [Transition] The record evaluated at `now_s`.
[[nodiscard]] Animated evaluate_transition(const TransitionRecord& record, double now_s);

struct TransitionStep {
    TransitionRecord record;  // to store back
    Animated result;
};

// One frame of `transition_value` over the stored record (absent on the first call).
[[nodiscard]] TransitionStep transition_step(const std::optional<TransitionRecord>& stored,
                                             double now_s, float target, float duration_s,
                                             Easing easing, bool scale_by_distance, bool instant);

struct SmoothStep {
    SmoothRecord record;  // to store back
    float value = 0.0f;
    bool moving = false;  // not yet at the target: ask for another frame
};

// One frame of `hover_progress` (motion on): rate 18 per second toward 1, 13 toward 0, a step of
// at most 0.08 s, snapping to the target within 0.004.
[[nodiscard]] SmoothStep hover_step(const std::optional<SmoothRecord>& stored, double now_s,
                                    bool hovered);
// The same toward any target, at the rising rate (18) or the falling one (13).
[[nodiscard]] SmoothStep hover_step(const std::optional<SmoothRecord>& stored, double now_s,
                                    float target, bool rising);

// One frame of `smooth_value` (motion on): rate at least 1 per second, a step of at most 0.1 s,
// snapping to the target within 0.0015.
[[nodiscard]] SmoothStep smooth_step(const std::optional<SmoothRecord>& stored, double now_s,
                                     float target, float rate);

// The animators over the toolkit's memory and clock. `instant` (the caller's reduced-motion flag)
// lands a transition at once; `hover_progress` and `smooth_value` read the palette's flag.
[[nodiscard]] Animated transition_value(MotionMemory& memory, std::uint64_t id, float target,
                                        float duration_s, Easing easing, bool scale_by_distance,
                                        bool instant);
[[nodiscard]] float hover_progress(MotionMemory& memory, std::uint64_t id, bool hovered);
[[nodiscard]] float smooth_value(MotionMemory& memory, std::uint64_t id, float target, float rate);

}  // namespace dizirev::kit
