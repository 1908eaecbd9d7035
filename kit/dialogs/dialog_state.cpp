#include "kit/dialogs/dialog_state.hpp"

#include "kit/i18n/language_memory.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"

namespace dizirev::kit {

namespace {

// One type per dialog's decision, so that two dialogs sharing an id never read each other's.
// The pass that stored it travels with the decision: a decision is meant for the pass right after
// the one that was discarded, and one left behind by a dialog that was not shown in that pass must
// not fire when the dialog opens again later.
template <int Dialog>
struct StoredDecision {
    std::uint8_t value = 0;
    std::uint64_t pass = 0;
};
using StoredUnsavedDecision = StoredDecision<0>;
using StoredAboutDecision = StoredDecision<1>;
using StoredErrorDecision = StoredDecision<2>;
using StoredConfirmDecision = StoredDecision<3>;

template <class T>
std::uint8_t take(tk::Context& ctx, tk::Id id, std::uint8_t absent) {
    const std::optional<T> taken = ctx.memory().take<T>(id);
    return taken && carried_into(taken->pass, ctx.pass_number()) ? taken->value : absent;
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
    ctx.memory().insert<StoredUnsavedDecision>(id, {decision, ctx.pass_number()});
}
void store_about_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<StoredAboutDecision>(id, {decision, ctx.pass_number()});
}
void store_error_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<StoredErrorDecision>(id, {decision, ctx.pass_number()});
}
void store_confirm_decision(tk::Context& ctx, tk::Id id, std::uint8_t decision) {
    ctx.memory().insert<StoredConfirmDecision>(id, {decision, ctx.pass_number()});
}
std::uint8_t take_unsaved_decision(tk::Context& ctx, tk::Id id) {
    return take<StoredUnsavedDecision>(ctx, id, kNoUnsavedDecision);
}
std::uint8_t take_about_decision(tk::Context& ctx, tk::Id id) {
    return take<StoredAboutDecision>(ctx, id, kNoAboutDecision);
}
std::uint8_t take_error_decision(tk::Context& ctx, tk::Id id) {
    return take<StoredErrorDecision>(ctx, id, kNoErrorDecision);
}
std::uint8_t take_confirm_decision(tk::Context& ctx, tk::Id id) {
    return take<StoredConfirmDecision>(ctx, id, kNoConfirmDecision);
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
