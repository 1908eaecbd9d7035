// A themed harness for the kit's controls: each frame applies a palette, then runs the scene in a
// scope that paints into a recording sink, so tests see the shapes a control drew.
#pragma once

#include <functional>
#include <vector>

#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit::test {

struct ControlsBench {
    tk::test::Harness h;
    ThemePalette palette = ThemePalette::dark_palette();
    tk::RecordingSink sink;
    std::function<void(tk::Ui&)> scene;

    void frame(std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            sink.shapes.clear();
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            scene(recorded);
        });
    }
    void settle() {
        for (int i = 0; i < 4; ++i)
            frame();
    }
    void advance(double seconds) { h.clock->advance(seconds); }

    // The shapes of one kind, in paint order.
    template <class T>
    std::vector<T> shapes() const {
        std::vector<T> out;
        for (const auto& s : sink.shapes)
            if (const T* t = std::get_if<T>(&s.shape))
                out.push_back(*t);
        return out;
    }
};

}  // namespace dizirev::kit::test
