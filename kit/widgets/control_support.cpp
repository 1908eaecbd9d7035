#include "kit/widgets/control_support.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/tooltip.hpp"

namespace dizirev::kit {

float by_size_class(ButtonSize size, bool comfortable, SizeClassValues values) {
    switch (size) {
        case ButtonSize::Small:
            return values.small;
        case ButtonSize::Medium:
            return values.medium;
        case ButtonSize::Large:
            return values.large;
        case ButtonSize::Auto:
            break;
    }
    return comfortable ? values.medium : values.small;
}

float control_height(ButtonSize size, bool comfortable) {
    return by_size_class(size, comfortable, {.small = 24.0f, .medium = 28.0f, .large = 34.0f});
}

bool square_corner_form(const tk::Ui& ui) {
    return ui.style()->inactive.corner_radius <= 0.0f;
}

bool focus_visible(tk::Ui& ui, const tk::Response& response) {
    return ui.focus().has_focus(response.id) && ui.focus().focus_visible();
}

void swallow_activation_keys(tk::Ui& ui, const tk::Response& response) {
    if (!response.clicked() || !ui.ctx().input_state().window_focused ||
        !ui.focus().has_focus(response.id))
        return;
    while (ui.input().consume_key({}, tk::Key::Space)) {
    }
    while (ui.input().consume_key({}, tk::Key::Enter)) {
    }
}

void paint_top_highlight(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         tk::Color32 color) {
    if (color.a < 1 || !(rect.width() > 4.0f) || !(rect.height() > 3.0f))
        return;
    const float left = rect.min.x + std::max(radii.nw, 2.0f);
    const float right = rect.max.x - std::max(radii.ne, 2.0f);
    if (!(right - left > 2.0f))
        return;
    // The alpha scaled, the hue kept: unmultiply, scale, premultiply again.
    const tk::StraightColor s = color.to_straight();
    const int a = std::max(1, static_cast<int>(std::lround(s.a * 0.55)));
    const tk::Color32 sheen = premultiply(s.r, s.g, s.b, a);
    const float y = rect.min.y + 1.0f;
    painter.line_segment({left, y}, {right, y}, {1.0f, sheen});
}

float eased_transition(tk::Ui& ui, tk::Id id, float target, float duration_s, bool reduced_motion) {
    ContextMotion motion(ui.ctx(), reduced_motion);
    return transition_value(motion, id.value(), target, duration_s, Easing::EaseOutCubic, true,
                            reduced_motion)
        .value;
}

tk::A11yNode widget_node(tk::Id id, tk::Role role, std::string_view label, tk::Rect rect,
                         bool enabled, bool focused) {
    tk::A11yNode n;
    n.id = id;
    n.role = role;
    n.label = std::string(label);
    n.rect = rect;
    n.enabled = enabled;
    n.focused = focused;
    return n;
}

void show_hover_text(tk::Ui& ui, const tk::Response& response, std::string_view text) {
    if (text.empty())
        return;
    const std::string shown(text);
    tk::hover_tooltip(ui, response, [&](tk::Ui& tip) { tip.label(shown); });
}

}  // namespace dizirev::kit
