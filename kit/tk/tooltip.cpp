/*
 * Turns the hover flag of each pass into a delayed tooltip: the first hovered pass stores its
 * time, later ones measure against it, and a pass without hover erases it, so the wait must run
 * unbroken.
 */
#include "kit/tk/tooltip.hpp"

#include "kit/tk/area.hpp"

namespace dizirev::tk {

namespace {

struct HoverStart {
    double time_s = 0.0;
};

}  // namespace

bool hover_tooltip(Ui& ui, const Response& response, const std::function<void(Ui&)>& fill) {
    Context& ctx = ui.ctx();
    const Id key = response.id.with("tooltip-hover");
    if (!response.hovered) {
        ctx.memory().remove<HoverStart>(key);
        return false;
    }
    const double now = ctx.time_s();
    const HoverStart* stored = ctx.memory().get<HoverStart>(key);
    // A start after now means the clock went back: the wait starts again.
    const double start = stored != nullptr && stored->time_s <= now ? stored->time_s : now;
    ctx.memory().insert(key, HoverStart{start});
    const double delay = ui.style() != nullptr ? ui.style()->tooltip_delay_s : 0.5;
    const double waited = now - start;
    // With a delay of 0.5 and a start at 10.0, a pass at 10.2 asks for a repaint 0.3 later.
    if (waited < delay) {
        ctx.request_repaint_after(delay - waited);
        return false;
    }
    show_tooltip(ui, response.id.with("tooltip"), fill);
    return true;
}

}  // namespace dizirev::tk
