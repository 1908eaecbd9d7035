/*
 * Times each hover with one stamp in the toolkit's memory and shows the tooltip once the delay has
 * passed. The caller must call it on every pass, also when the widget is not hovered, since that
 * call drops the stamp.
 */
#include "kit/controls/tooltip.hpp"

#include <string>

#include "kit/theme/apply.hpp"
#include "kit/tk/area.hpp"

namespace dizirev::kit {

namespace {
struct HoverSince {
    double time_s = 0.0;
};
}  // namespace

void hover_tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text) {
    const tk::Id key = response.id.with("tooltip");
    if (text.empty() || !response.hovered) {
        ui.memory().remove<HoverSince>(key);
        return;
    }
    const double now = ui.ctx().time_s();
    const double since =
        ui.memory().get_or_insert_with<HoverSince>(key, [now] { return HoverSince{now}; }).time_s;
    const double delay = ui.style()->tooltip_delay_s;
    if (now - since < delay) {
        // A resting pointer may cause no further frame, so the tooltip needs this wake-up: with a
        // 0.5 s delay and 0.2 s gone, it asks for a repaint in 0.3 s.
        ui.ctx().request_repaint_after(delay - (now - since));
        return;
    }
    const ThemePalette p = ui_theme(ui);
    const std::string label(text);
    tk::show_tooltip(ui, key, [&](tk::Ui& tip) {
        tip.frame(key.with("frame"),
                  tk::Frame{.inner_margin = {8.0f, 5.0f},
                            .fill = p.raised,
                            .stroke = {1.0f, p.border},
                            .radii = tk::CornerRadii::same(6.0f)},
                  [&](tk::Ui& body) { body.label(label, tk::FontId{.size_pt = 12.0f}, p.text); });
    });
}

}  // namespace dizirev::kit
