// A window-sized harness for the kit's sheets: fonts registered, the dark palette applied, a
// 1180 × 760 screen, and short hands for clicking a widget found by its accessible name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit::test {

struct SheetBench {
    tk::test::Harness h;
    ThemePalette palette = ThemePalette::dark_palette();
    std::function<void(tk::Ui&)> scene;
    int frames = 0;

    SheetBench() {
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        register_fonts(h.ctx);
        h.ctx.set_clipboard_available(true);
    }

    tk::FullOutput frame(std::vector<tk::Event> events = {}) {
        ++frames;
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            scene(ui);
        });
    }
    void settle(int n = 40) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    [[nodiscard]] const tk::A11yNode* find(tk::Role role, std::string_view label) {
        return h.ctx.a11y().find(role, label);
    }
    // Presses at `at` in one frame and releases in the next; returns the release frame's output.
    tk::FullOutput click_at(tk::Vec2 at) {
        frame({tk::test::move_to(at), tk::test::press(at)});
        return frame({tk::test::release(at)});
    }
    void click(std::string_view button) {
        const tk::A11yNode* n = find(tk::Role::Button, button);
        ASSERT_NE(n, nullptr) << button;
        click_at(n->rect.center());
    }
};

}  // namespace dizirev::kit::test
