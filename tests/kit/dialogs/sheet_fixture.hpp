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
    // The lowest button called `label`: a footer's, where the header's close button shares
    // Cancel's name.
    [[nodiscard]] const tk::A11yNode* lowest_button(std::string_view label) {
        const tk::A11yNode* lowest = nullptr;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (n.role == tk::Role::Button && n.label == label &&
                (lowest == nullptr || n.rect.min.y > lowest->rect.min.y))
                lowest = &n;
        return lowest;
    }
    // Closes the sheet once the way `how` names ("escape" with nothing focused, "outside" for a
    // click on the scrim, else a button's label), checks that the scene counted one close, hides
    // the sheet for a few passes and shows it again: a sheet shown after an absence starts afresh.
    void close_and_show_again(std::string_view how, const int& closes, bool& shown) {
        if (how == "escape") {
            h.ctx.focus().clear();
            frame({tk::test::key(tk::Key::Escape)});
        } else if (how == "outside") {
            click_at({20, 20});
        } else {
            click(how);
        }
        settle(2);
        EXPECT_EQ(closes, 1);
        shown = false;
        settle(3);
        shown = true;
        settle();
    }
};

}  // namespace dizirev::kit::test
