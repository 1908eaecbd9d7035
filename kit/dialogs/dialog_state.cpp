#include "kit/dialogs/dialog_state.hpp"

#include "kit/i18n/language_memory.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"

namespace dizirev::kit {

namespace {

// One type per dialog's decision, so that two dialogs sharing an id never read each other's.
template <int Dialog>
struct Decision {
    std::uint8_t value = 0;
};
using UnsavedDecision = Decision<0>;
using AboutDecision = Decision<1>;
using ErrorDecision = Decision<2>;
using ConfirmDecision = Decision<3>;

template <class T>
std::uint8_t take(tk::Context& ctx, tk::Id id, std::uint8_t absent) {
    const std::optional<T> taken = ctx.memory().take<T>(id);
    return taken ? taken->value : absent;
}

// The stored record of kind T under `id`, stored as a `MotionRecord` as the animators keep it.
template <class T>
std::optional<T> record_at(tk::Context& ctx, tk::Id id) {
    const MotionRecord* r = ctx.memory().get<MotionRecord>(id);
    const T* found = r != nullptr ? std::get_if<T>(r) : nullptr;
    return found != nullptr ? std::optional(*found) : std::nullopt;
}

}  // namespace

void store_unsaved_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<UnsavedDecision>(id, {decision});
}
void store_about_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<AboutDecision>(id, {decision});
}
void store_error_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<ErrorDecision>(id, {decision});
}
void store_confirm_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<ConfirmDecision>(id, {decision});
}
std::uint8_t take_unsaved_decision(tk::Context& ctx, tk::Id id) {
    return take<UnsavedDecision>(ctx, id, kNoUnsavedDecision);
}
std::uint8_t take_about_decision(tk::Context& ctx, tk::Id id) {
    return take<AboutDecision>(ctx, id, kNoAboutDecision);
}
std::uint8_t take_error_decision(tk::Context& ctx, tk::Id id) {
    return take<ErrorDecision>(ctx, id, kNoErrorDecision);
}
std::uint8_t take_confirm_decision(tk::Context& ctx, tk::Id id) {
    return take<ConfirmDecision>(ctx, id, kNoConfirmDecision);
}

void set_shake_start(tk::Context& ctx, tk::Id parent, double time_s) {
    ctx.memory().insert<MotionRecord>(ContextMotion::key(parent.value(), kShakeSalt),
                                      TimeStamp{time_s});
}
void set_copy_time(tk::Context& ctx, tk::Id parent, double time_s) {
    ctx.memory().insert<MotionRecord>(ContextMotion::key(parent.value(), kCopyTimeSalt),
                                      TimeStamp{time_s});
}

float hover_step(tk::Context& ctx, tk::Id id, float target, double now_s, bool rising) {
    const SmoothStep step = hover_step(record_at<SmoothRecord>(ctx, id), now_s, target, rising);
    ctx.memory().insert<MotionRecord>(id, step.record);
    return step.value;
}

float smooth_step(tk::Context& ctx, tk::Id id, float target, double now_s, float rate) {
    const SmoothStep step = smooth_step(record_at<SmoothRecord>(ctx, id), now_s, target, rate);
    ctx.memory().insert<MotionRecord>(id, step.record);
    return step.value;
}

Animated transition_step(tk::Context& ctx, tk::Id id, float target, double now_s, float duration_s,
                         bool reduced_motion, Easing easing, bool scale_by_distance) {
    const TransitionStep step =
        transition_step(record_at<TransitionRecord>(ctx, id), now_s, target, duration_s, easing,
                        scale_by_distance, reduced_motion);
    ctx.memory().insert<MotionRecord>(id, step.record);
    return step.result;
}

const DialogTexts& dialog_texts(tk::Context& ctx) {
    return dialog_texts_for(active_language(ctx));
}

}  // namespace dizirev::kit
