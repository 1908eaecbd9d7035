/*
 * Advances animated values one frame at a time. The step functions take the stored record, the
 * time and the target, and return a new record with the value to draw; they touch no memory
 * themselves. The calls over MotionMemory fetch the record, run the step, store the result and
 * request another frame while the value still moves. Transitions derive their value from the start
 * of a leg, whereas hover and smooth values build on the previous frame's value.
 */
#include "kit/motion/animated.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::kit {
namespace {

// p from here on counts as arrived: 1 − 2⁻²⁵, the largest value below 1 that f32 arithmetic on
// the progress would still tell apart from 1.
constexpr double kArrived = 1.0 - 1.0 / 33554432.0;

// A NaN target would compare unequal to the stored one on every frame and restart the leg each
// time.
double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// The exponential makes the result independent of frame rate: two steps of 10 ms cover the same
// share as one of 20 ms, up to max_step_s. At rate 18, a 16 ms frame covers 1 - e^(-0.288), about
// 25% of what remains.
SmoothStep approach(const std::optional<SmoothRecord>& stored, double now_s, float target,
                    double rate, double max_step_s, float snap) {
    // With no record the value starts on its target, so a first showing does not animate.
    const SmoothRecord last = stored.value_or(SmoothRecord{now_s, target});
    // A clock that went back gives a step of 0, and a long gap between frames cannot make the
    // value leap.
    const double dt = std::clamp(now_s - last.time_s, 0.0, max_step_s);
    float next =
        last.value + (target - last.value) * static_cast<float>(1.0 - std::exp(-rate * dt));
    // The curve only nears its target; without the snap, repaints would go on long after the
    // change stopped being visible.
    if (std::abs(target - next) < snap) {
        next = target;
    }
    return {.record = {now_s, next}, .value = next, .moving = std::abs(target - next) >= snap};
}

}  // namespace

Animated evaluate_transition(const TransitionRecord& r, double now_s) {
    float effective = r.duration_s;
    if (r.scale_by_distance) {
        // With a duration of 0.2 s, a move of 0.5 takes 0.1 s; moves longer than 1 still take 0.2
        // s.
        effective *= std::min(std::abs(r.to - r.from), 1.0f);
    }
    // Also keeps a zero duration out of the division below.
    if (r.from == r.to || !(effective > 0.0f)) {
        return {false, r.to};
    }
    const double p = std::clamp((now_s - r.start_s) / static_cast<double>(effective), 0.0, 1.0);
    if (p >= kArrived) {
        return {false, r.to};
    }
    const float e = ease(r.easing, static_cast<float>(p));
    return {true, r.to * e + r.from * (1.0f - e)};
}

TransitionStep transition_step(const std::optional<TransitionRecord>& stored, double now_s,
                               float target, float duration_s, Easing easing,
                               bool scale_by_distance, bool instant) {
    // 1. Sanitise.
    target = finite_or_zero(target);
    // A negative, NaN or infinite duration becomes 0, which lands on the target at once.
    duration_s = std::isfinite(duration_s) && duration_s > 0.0f ? duration_s : 0.0f;
    now_s = finite_or_zero(now_s);
    // 2. The first call starts at rest on the target.
    TransitionRecord record = stored.value_or(
        TransitionRecord{now_s, target, target, duration_s, easing, scale_by_distance});
    // 3. The leg.
    if (duration_s == 0.0f || instant || now_s < record.start_s) {
        record.from = target;  // land at once (also when the clock went back)
        record.start_s = now_s;
    } else if (target != record.to || duration_s != record.duration_s || easing != record.easing ||
               scale_by_distance != record.scale_by_distance) {
        // Must run before the fields below are overwritten, as it evaluates the old leg. A cubic 0
        // to 1 leg reversed halfway has reached 0.875 and heads back from there.
        record.from = evaluate_transition(record, now_s).value;  // on from where it is now
        record.start_s = now_s;
    }
    record.to = target;
    record.duration_s = duration_s;
    record.easing = easing;
    record.scale_by_distance = scale_by_distance;
    // 4. Evaluate the new leg now.
    return {record, evaluate_transition(record, now_s)};
}

SmoothStep hover_step(const std::optional<SmoothRecord>& stored, double now_s, bool hovered) {
    return hover_step(stored, now_s, hovered ? 1.0f : 0.0f, hovered);
}

SmoothStep hover_step(const std::optional<SmoothRecord>& stored, double now_s, float target,
                      bool rising) {
    // The longest step, 0.08 s, covers about 76% of the way when rising and 65% when falling.
    return approach(stored, sanitised_input_time(now_s), finite_or_zero(target),
                    rising ? 18.0 : 13.0, 0.08, 0.004f);
}

SmoothStep smooth_step(const std::optional<SmoothRecord>& stored, double now_s, float target,
                       float rate) {
    // A floor of 1 keeps the value converging; a negative rate would drive it away from the
    // target.
    const double r = std::isfinite(rate) ? std::max(static_cast<double>(rate), 1.0) : 1.0;
    return approach(stored, sanitised_input_time(now_s), finite_or_zero(target), r, 0.1, 0.0015f);
}

Animated transition_value(MotionMemory& memory, std::uint64_t id, float target, float duration_s,
                          Easing easing, bool scale_by_distance, bool instant) {
    const TransitionRecord* found = memory.find_as<TransitionRecord>(id, kTransitionSalt);
    const TransitionStep step =
        transition_step(found ? std::optional(*found) : std::nullopt, memory.now_s(), target,
                        duration_s, easing, scale_by_distance, instant);
    // Stored at rest too, so that a later change of target has a value to start from.
    memory.store(id, kTransitionSalt, step.record);
    if (step.result.animating) {
        memory.request_repaint_after(0.0);
    }
    return step.result;
}

float hover_progress(MotionMemory& memory, std::uint64_t id, bool hovered) {
    if (memory.reduced_motion()) {
        // The old record stays, so once motion is back on the value continues from what was stored
        // last.
        return hovered ? 1.0f : 0.0f;  // and touch nothing
    }
    const SmoothRecord* found = memory.find_as<SmoothRecord>(id, kHoverSalt);
    const SmoothStep step =
        hover_step(found ? std::optional(*found) : std::nullopt, memory.now_s(), hovered);
    memory.store(id, kHoverSalt, step.record);
    if (step.moving) {
        memory.request_repaint_after(0.0);
    }
    return step.value;
}

float smooth_value(MotionMemory& memory, std::uint64_t id, float target, float rate) {
    if (memory.reduced_motion()) {
        return finite_or_zero(target);
    }
    const SmoothRecord* found = memory.find_as<SmoothRecord>(id, kSmoothSalt);
    const SmoothStep step =
        smooth_step(found ? std::optional(*found) : std::nullopt, memory.now_s(), target, rate);
    memory.store(id, kSmoothSalt, step.record);
    if (step.moving) {
        memory.request_repaint_after(0.0);
    }
    return step.value;
}

}  // namespace dizirev::kit
