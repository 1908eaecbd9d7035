#include "kit/motion/sheet_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dizirev::kit {
namespace {

double finite_time(double now_s) {
    return std::isfinite(now_s) ? now_s : 0.0;
}

// 1 − (1 − clamp(e / length))³: the ease-out cubic fades of scrim and panel.
float fade(double elapsed_s, double length_s) {
    const double x = 1.0 - std::clamp(elapsed_s / length_s, 0.0, 1.0);
    return static_cast<float>(1.0 - x * x * x);
}

// A critically damped spring's progress 1 − e^(−l)(l + 1) for l = stiffness · g, divided by its
// value at g = 1 so that the slide ends exactly at rest.
double spring(double g, double stiffness) {
    const double l = stiffness * g;
    const double end = 1.0 - std::exp(-stiffness) * (stiffness + 1.0);
    return std::clamp((1.0 - std::exp(-l) * (l + 1.0)) / end, 0.0, 1.0);
}

// Seconds since the entrance under (id, salt) began, asking for a frame while below `repaint_s`.
double entrance_elapsed(MotionMemory& memory, std::uint64_t id, std::string_view salt,
                        double repaint_s) {
    const double now = sanitised_input_time(memory.now_s());
    const EntranceStart* found = memory.find_as<EntranceStart>(id, salt);
    const EntranceStart start =
        entrance_start_step(found ? std::optional(*found) : std::nullopt, now, memory.pass());
    memory.store(id, salt, start);
    const double elapsed = std::max(now - start.start_s, 0.0);
    if (elapsed < repaint_s) {
        memory.request_repaint_after(0.0);
    }
    return elapsed;
}

std::optional<double> since_copy(MotionMemory& memory, std::uint64_t id) {
    const TimeStamp* copied = memory.find_as<TimeStamp>(id, kCopyTimeSalt);
    if (copied == nullptr) {
        return std::nullopt;
    }
    return finite_time(memory.now_s()) - copied->time_s;
}

}  // namespace

EntranceStart entrance_start_step(const std::optional<EntranceStart>& stored, double now_s,
                                  std::uint64_t pass) {
    if (stored) {
        const std::uint64_t next = stored->last_pass == std::numeric_limits<std::uint64_t>::max()
                                       ? stored->last_pass
                                       : stored->last_pass + 1;
        if (pass <= next) {
            return {stored->start_s, pass};  // drawn in the previous pass as well: keep going
        }
    }
    return {now_s, pass};  // first showing, or absent for at least one whole pass
}

ModalMotion modal_motion_at(double elapsed_s) {
    const double e = std::max(elapsed_s, 0.0);
    // The modal's normaliser is 1 − 9·e⁻⁸ = 0.99698085: the spring's value at l = 8.
    const float s = static_cast<float>(spring(std::clamp(e / kModalSpringS, 0.0, 1.0), 8.0));
    return {.scrim = fade(e, 0.17),
            .panel = fade(e, 0.13),
            .spring = s,
            .offset = (1.0f - s) * kSlidePx};
}

SheetMotion sheet_motion_at(double elapsed_s) {
    const double e = std::max(elapsed_s, 0.0);
    const double g = std::clamp(e / kSheetSpringS, 0.0, 1.0);
    // Ends pinned exactly; between them the normaliser is 1 − 8.5·e^(−7.5) = 0.9952988.
    const float s = g == 0.0 ? 0.0f : g == 1.0 ? 1.0f : static_cast<float>(spring(g, 7.5));
    return {.elapsed = static_cast<float>(e),
            .scrim = fade(e, 0.17),
            .panel = fade(e, 0.13),
            .spring = s,
            .offset = (1.0f - s) * kSlidePx,
            .motionless = false};
}

float shake_offset_at(double t_s) {
    if (!(t_s >= 0.0) || t_s >= kShakeS) {
        return 0.0f;
    }
    const float t = static_cast<float>(t_s);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    return 7.5f * std::exp(-8.5f * t) * std::sin(kTwoPi * 4.5f * t);
}

float pulse_phase_at(double now_s, float period_s) {
    // A period that is not a number counts as the shortest; an infinite one holds the phase at 0.
    const double p = std::isnan(period_s) ? 0.25 : std::max(static_cast<double>(period_s), 0.25);
    if (std::isinf(p)) {
        return 0.0f;
    }
    double r = std::fmod(sanitised_input_time(now_s), p);
    if (r < 0.0) {
        r += p;
    }
    return static_cast<float>(r / p);
}

bool copied_recently_at(double since_copy_s) {
    return since_copy_s >= 0.0 && since_copy_s < kCopiedS;
}

std::optional<float> copy_flash_at(double since_copy_s) {
    if (since_copy_s >= 0.0 && since_copy_s < kCopyFlashS) {
        return static_cast<float>(since_copy_s / kCopyFlashS);
    }
    return std::nullopt;
}

ModalMotion modal_enter_motion(MotionMemory& memory, std::uint64_t id, bool skip) {
    if (skip || memory.reduced_motion()) {
        return {};
    }
    return modal_motion_at(entrance_elapsed(memory, id, kModalEnterSalt, kModalSpringS));
}

SheetMotion sheet_entrance_motion(MotionMemory& memory, std::uint64_t id, bool skip) {
    if (skip || memory.reduced_motion()) {
        return {};
    }
    return sheet_motion_at(entrance_elapsed(memory, id, kSheetEntranceSalt, kSheetRepaintS));
}

float shake_offset(MotionMemory& memory, std::uint64_t shake_id) {
    if (memory.reduced_motion()) {
        return 0.0f;
    }
    const TimeStamp* start = memory.find_as<TimeStamp>(shake_id, kShakeSalt);
    if (start == nullptr) {
        return 0.0f;
    }
    const double t = std::max(sanitised_input_time(memory.now_s()) - start->time_s, 0.0);
    if (t >= kShakeS) {
        return 0.0f;
    }
    memory.request_repaint_after(0.0);
    return shake_offset_at(t);
}

void start_shake(MotionMemory& memory, std::uint64_t shake_id) {
    memory.store(shake_id, kShakeSalt, TimeStamp{finite_time(memory.now_s())});
    memory.request_repaint_after(0.0);
}

float pulse_phase(MotionMemory& memory, float period_s) {
    if (memory.reduced_motion()) {
        return 0.5f;
    }
    memory.request_repaint_after(0.0);  // a pulsing mark animates for as long as it is drawn
    return pulse_phase_at(memory.now_s(), period_s);
}

void mark_copied(MotionMemory& memory, std::uint64_t id) {
    memory.store(id, kCopyTimeSalt, TimeStamp{finite_time(memory.now_s())});
    memory.request_repaint_after(0.0);
}

bool copied_recently(MotionMemory& memory, std::uint64_t id) {
    // Shown under reduced motion too: it is a state, not an animation.
    const std::optional<double> d = since_copy(memory, id);
    if (!d || !copied_recently_at(*d)) {
        return false;
    }
    memory.request_repaint_after(0.0);
    return true;
}

std::optional<float> copy_flash_progress(MotionMemory& memory, std::uint64_t id) {
    if (memory.reduced_motion()) {
        return std::nullopt;
    }
    const std::optional<double> d = since_copy(memory, id);
    if (!d) {
        return std::nullopt;
    }
    const std::optional<float> flash = copy_flash_at(*d);
    if (flash) {
        memory.request_repaint_after(0.0);
    }
    return flash;
}

}  // namespace dizirev::kit
