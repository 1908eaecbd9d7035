// What the kit's animators need of the toolkit: the input clock, the palette's reduced-motion
// flag, the viewport's pass counter, repaint requests, and small records kept per id in temporary
// memory (kept from frame to frame, never persisted).
//
// `ContextMotion` (kit/motion/context_motion.hpp) implements it over the context's typed memory: a
// record lives under the caller's id salted with the record's text ("oskel-transition", "qv-hover",
// ...), and a slot that holds another kind of value reads as absent. An animator finds and stores
// its record within one call on the interface thread; the binding holds the toolkit memory for that
// call, so the read-modify-write of one value is never split.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>

#include "kit/motion/ease.hpp"

namespace dizirev::kit {

// The state of an eased transition toward a target (`transition_value`).
struct TransitionRecord {
    double start_s = 0.0;  // input time at which the current leg began
    float from = 0.0f;     // value at `start_s`
    float to = 0.0f;       // target of the current leg
    float duration_s = 0.0f;
    Easing easing = Easing::Linear;
    bool scale_by_distance = false;  // the leg lasts duration × min(|to − from|, 1)

    friend bool operator==(const TransitionRecord&, const TransitionRecord&) = default;
};

// The state of an exponential approach (`hover_progress`, `smooth_value`).
struct SmoothRecord {
    double time_s = 0.0;  // input time of the last update
    float value = 0.0f;   // the value returned then

    friend bool operator==(const SmoothRecord&, const SmoothRecord&) = default;
};

// When an entrance began, and the pass in which its dialog was last drawn.
struct EntranceStart {
    double start_s = 0.0;
    std::uint64_t last_pass = 0;

    friend bool operator==(const EntranceStart&, const EntranceStart&) = default;
};

// A time stamp in seconds of the input clock (shake start, copy time).
struct TimeStamp {
    double time_s = 0.0;

    friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

// The input time as most animators read it: a negative or non-finite time counts as 0.
[[nodiscard]] inline double sanitised_input_time(double now_s) {
    return std::isfinite(now_s) && now_s > 0.0 ? now_s : 0.0;
}

using MotionRecord = std::variant<TransitionRecord, SmoothRecord, EntranceStart, TimeStamp>;

class MotionMemory {
  public:
    virtual ~MotionMemory() = default;

    // The toolkit's input time in seconds (not sanitised: the animators do that).
    [[nodiscard]] virtual double now_s() const = 0;
    // The reduced-motion flag of the palette in force for the context.
    [[nodiscard]] virtual bool reduced_motion() const = 0;
    // The pass counter of the viewport being drawn.
    [[nodiscard]] virtual std::uint64_t pass() const = 0;
    // Asks for another frame after `delay_s` seconds (0: at once).
    virtual void request_repaint_after(double delay_s) = 0;

    // The record under `id` salted with `salt`, or null when there is none.
    [[nodiscard]] virtual const MotionRecord* find(std::uint64_t id, std::string_view salt) = 0;
    // Stores `record` under `id` salted with `salt`, replacing what was there.
    virtual void store(std::uint64_t id, std::string_view salt, const MotionRecord& record) = 0;

    // The record of kind T, or null when the slot is empty or holds another kind.
    template <class T>
    [[nodiscard]] const T* find_as(std::uint64_t id, std::string_view salt) {
        const MotionRecord* record = find(id, salt);
        return record != nullptr ? std::get_if<T>(record) : nullptr;
    }
};

}  // namespace dizirev::kit
