// The kit's animators on a real toolkit context: `ContextMotion` implements `MotionMemory` over the
// context's typed memory, input clock, repaint scheduler and pass counter. A record lives under the
// caller's id salted with the record's text, stored as a `MotionRecord`; the kind inside tells the
// records apart, so a slot holding another kind reads as absent.
//
// Made for a frame (or for one call) on the context's interface thread; it holds a reference to
// the context and must not outlive it.
#pragma once

#include "kit/motion/animated.hpp"
#include "kit/motion/motion_memory.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::kit {

class ContextMotion final : public MotionMemory {
  public:
    // `reduced_motion`: the flag of the palette in force (`context_theme(ctx).reduced_motion`).
    ContextMotion(tk::Context& ctx, bool reduced_motion) : ctx_(&ctx), reduced_(reduced_motion) {}

    [[nodiscard]] double now_s() const override { return ctx_->time_s(); }
    [[nodiscard]] bool reduced_motion() const override { return reduced_; }
    [[nodiscard]] std::uint64_t pass() const override { return ctx_->pass_number(); }
    void request_repaint_after(double delay_s) override { ctx_->request_repaint_after(delay_s); }

    [[nodiscard]] const MotionRecord* find(std::uint64_t id, std::string_view salt) override {
        return ctx_->memory().get<MotionRecord>(key(id, salt));
    }
    void store(std::uint64_t id, std::string_view salt, const MotionRecord& record) override {
        ctx_->memory().insert<MotionRecord>(key(id, salt), record);
    }

    // The memory key of a record.
    [[nodiscard]] static tk::Id key(std::uint64_t id, std::string_view salt) {
        return tk::Id::from_value(id).with(salt);
    }

  private:
    tk::Context* ctx_;
    bool reduced_;
};

// One frame of `transition_value` under `id` on `ctx`'s memory and clock: the eased value, for a
// widget that needs nothing else of the animators this frame.
[[nodiscard]] inline float context_transition(tk::Context& ctx, tk::Id id, float target,
                                              float duration_s, Easing easing,
                                              bool scale_by_distance, bool reduced_motion) {
    ContextMotion motion(ctx, reduced_motion);
    return transition_value(motion, id.value(), target, duration_s, easing, scale_by_distance,
                            reduced_motion)
        .value;
}

}  // namespace dizirev::kit
