// A toolkit context on a manual clock with a fixed viewport, and short hands for scripted input.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk::test {

struct Harness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    Context ctx{clock};
    ViewportInfo viewport{.screen_rect = {{0, 0}, {400, 300}}};

    FullOutput frame(std::vector<Event> events, const std::function<void(Ui&)>& build) {
        clock->advance(1.0 / 60.0);
        return ctx.run(std::move(events), viewport, build);
    }
    // Runs frames until the fonts the scene uses are baked (the first frames bake them).
    void settle(const std::function<void(Ui&)>& build) {
        for (int i = 0; i < 4; ++i)
            frame({}, build);
    }
};

inline Event move_to(Vec2 p) {
    return event::PointerMoved{p};
}
inline Event press(Vec2 p, PointerButton b = PointerButton::Primary) {
    return event::PointerButton{p, b, true, {}};
}
inline Event release(Vec2 p, PointerButton b = PointerButton::Primary) {
    return event::PointerButton{p, b, false, {}};
}
inline Event key(Key k, bool pressed = true, Modifiers m = {}, bool repeat = false) {
    return event::Key{k, pressed, repeat, m};
}

}  // namespace dizirev::tk::test
