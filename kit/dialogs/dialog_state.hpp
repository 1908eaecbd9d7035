// What the kit's dialogs keep in the toolkit memory between frames and passes: a decision given
// in a pass the toolkit discards (delivered once in the next pass), shake and copy times, and the
// records of hover, smoothing and transition animations. Every record is temporary (never
// persisted) and keyed by an id and its own type, so records of different kinds under one id
// never mix. Each operation touches exactly one entry.
//
// `dialog_texts` reads the active language of the context (`Language::None` reads as English).
//
// Called on the interface thread of the context's window.
#pragma once

#include <cstdint>

#include "kit/dialogs/dialog_texts.hpp"
#include "kit/motion/animated.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::kit {

// The absence markers: what a take returns when nothing is stored.
inline constexpr std::uint8_t kNoUnsavedDecision = 4;
inline constexpr std::uint8_t kNoAboutDecision = 6;
inline constexpr std::uint8_t kNoErrorDecision = 5;
inline constexpr std::uint8_t kNoConfirmDecision = 3;

// Whether a decision stored in pass `stored` may still be taken in pass `now`: in the same pass or
// the one right after it, never later (the dialog was not shown in between).
[[nodiscard]] constexpr bool carried_into(std::uint64_t stored, std::uint64_t now) {
    return now >= stored && now - stored <= 1;
}

// A take returns the stored byte only in the pass of the store or the one right after it; a
// decision left behind by a dialog that was not shown in that pass reads as absent.
void store_unsaved_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision);
void store_about_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision);
void store_error_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision);
void store_confirm_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision);
[[nodiscard]] std::uint8_t take_unsaved_decision(tk::Context& ctx, tk::Id id);
[[nodiscard]] std::uint8_t take_about_decision(tk::Context& ctx, tk::Id id);
[[nodiscard]] std::uint8_t take_error_decision(tk::Context& ctx, tk::Id id);
[[nodiscard]] std::uint8_t take_confirm_decision(tk::Context& ctx, tk::Id id);

// The time under the parent id salted with "qv-shake" / "qv-copy-t0".
void set_shake_start(tk::Context& ctx, tk::Id parent, double time_s);
void set_copy_time(tk::Context& ctx, tk::Id parent, double time_s);

// One step of each animation over its record under `id` (the caller salts it).
[[nodiscard]] float hover_step(tk::Context& ctx, tk::Id id, float target, double now_s,
                               bool rising);
[[nodiscard]] float smooth_step(tk::Context& ctx, tk::Id id, float target, double now_s,
                                float rate);
[[nodiscard]] Animated transition_step(tk::Context& ctx, tk::Id id, float target, double now_s,
                                       float duration_s, bool reduced_motion, Easing easing,
                                       bool scale_by_distance);

[[nodiscard]] const DialogTexts& dialog_texts(tk::Context& ctx);

}  // namespace dizirev::kit
