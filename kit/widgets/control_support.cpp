/*
 * Small lookups and wrappers that keep the widgets alike in size, focus ring and timing. They hold
 * no state of their own: focus and transitions live in the `Ui` and its context.
 */
#include "kit/widgets/control_support.hpp"

#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"

namespace dizirev::kit {

float by_size_class(ButtonSize size, bool comfortable, SizeClassValues values) {
    switch (size) {
        case ButtonSize::Small:
            return values.small;
        case ButtonSize::Medium:
        case ButtonSize::Wide:
            return values.medium;
        case ButtonSize::Large:
            return values.large;
        // `Auto` leaves the switch for the density rule below; the explicit sizes have returned by
        // then and ignore `comfortable`.
        case ButtonSize::Auto:
            break;
    }
    return comfortable ? values.medium : values.small;
}

float control_height(ButtonSize size, bool comfortable) {
    return by_size_class(size, comfortable, {.small = 24.0f, .medium = 28.0f, .large = 34.0f});
}

bool focus_visible(tk::Ui& ui, const tk::Response& response) {
    return ui.focus().has_focus(response.id) && ui.focus().focus_visible();
}

// The running value is kept under `id`, so each animated property needs its own; two sharing one
// would pull the same value toward different targets.
float eased_transition(tk::Ui& ui, tk::Id id, float target, float duration_s, bool reduced_motion) {
    return context_transition(ui.ctx(), id, target, duration_s, Easing::EaseOutCubic, true,
                              reduced_motion);
}

}  // namespace dizirev::kit
