// Photographs of the client-side window chrome through the real window shell on the Xvfb server
// of the kit_xvfb fixture, in both palettes: the window buttons in every state (focused and not,
// hovered, pressed, keyboard focus, maximised with the restore glyph, and the live buttons under
// the pointer), and a modal panel over its scrim with shadow, outline and the window's hairline.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/chrome/modal_surface.hpp"
#include "kit/chrome/window_control.hpp"
#include "kit/chrome/window_shell.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

// Adds nothing to the base; it only gives these tests a suite name of their own. Opening windows
// and taking photographs come from the base class.
class ChromeGallery : public tk::OnXvfb {
  protected:
};

// One painted state. The flags are handed to the painter directly, so states that a single pointer
// could not produce together can stand in one picture.
struct ButtonRow {
    const char* caption;
    bool active;
    bool hovered;
    bool maximised;
    int pressed;  // index of the pressed button (0 minimise, 1 maximise, 2 close), or -1
    bool keyboard_focus;
};

// The first row must stay focused, unpressed and first, because the pixel test reads its close
// disc. The number of rows also sets the window's height and the place of the live bar.
constexpr ButtonRow kRows[] = {
    {"Focused", true, false, false, -1, false},
    {"Focused, hovered", true, true, false, -1, false},
    {"Unfocused", false, false, false, -1, false},
    {"Unfocused, hovered", false, true, false, -1, false},
    {"Maximised, hovered (restore)", true, true, true, -1, false},
    {"Close pressed", true, true, false, 2, false},
    {"Keyboard focus on minimise", true, false, false, -1, true},
};

// A bar of 26 points and a gap of 8.
constexpr float kRowHeight = 34.0f;
constexpr float kWidth = 330.0f;

// One title bar per state, painted with the button painter; the live buttons last.
void draw_buttons(tk::Ui& ui, const ThemePalette& palette, bool& live_close) {
    // Comes before the colours are read and anything is painted, so that the drawing below starts
    // from the palette's theme.
    apply_theme_in_ui(palette, ui);
    ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
    WindowChromeColors colors = window_chrome_colors(ui.ctx());
    // The bars are filled with the surface colour, so the chrome has to name it as its fill too;
    // the grey of unfocused discs is mixed from that fill.
    colors.fill = palette.surface;
    const tk::FontId caption_font = font_with_size(ui, 12.0f);
    float y = 8.0f;
    // Reads `y` by reference and so draws at the current row. The caption starts 80 points in,
    // clear of the last button, which ends at 12 + 6.5 + 42 + 10 = 70.5.
    const auto title_bar = [&](const char* caption) {
        const tk::Rect bar{{8.0f, y}, {kWidth - 8.0f, y + 26.0f}};
        ui.painter().rect_filled(bar, tk::CornerRadii::same(6), colors.fill);
        ui.painter().rect_stroke(bar, tk::CornerRadii::same(6), {1.0f, palette.border},
                                 tk::StrokeKind::Inside);
        ui.painter().text({bar.min.x + 80.0f, bar.min.y + 6.0f}, caption, caption_font,
                          palette.text);
        return bar;
    };
    for (const ButtonRow& row : kRows) {
        const tk::Rect bar = title_bar(row.caption);
        for (int i = 0; i < 3; ++i) {
            const WindowControl kind =
                i == 0 ? WindowControl::Minimise
                       : (i == 1 ? WindowControl::Maximise : WindowControl::Close);
            // Repeats the spacing of window_controls, so painted and live buttons line up: centres
            // at 26.5, 47.5 and 68.5 in every row.
            const tk::Vec2 c{bar.min.x + 12.0f + 6.5f + 21.0f * static_cast<float>(i),
                             bar.center().y};
            const tk::Rect rect{{c.x - 10.0f, bar.min.y}, {c.x + 10.0f, bar.max.y}};
            tk::Response r;
            // The captions differ, so caption and index together give each painted button its own
            // id, and focus on one does not mark another.
            r.id = ui.id(row.caption).with(static_cast<std::uint64_t>(i));
            // A `pressed` of −1 matches no index and leaves all three buttons up.
            r.is_pointer_button_down_on = row.pressed == i;
            if (row.keyboard_focus && i == 0) {
                // The painter is given a response made by hand, so the flag is set beside the
                // focus request.
                ui.focus().request_focus(r.id, true);
                r.has_focus = true;
            }
            paint_window_control(ui, colors, rect, kind, row.maximised, row.active, row.hovered, r);
        }
        y += kRowHeight;
    }
    // The live buttons, hovered by the scripted pointer.
    const tk::Rect bar = title_bar("Live, under the pointer");
    // Starts 12 points into the bar; window_controls puts its first centre 6.5 further right,
    // level with the painted rows.
    tk::Ui controls = ui.child(tk::Rect{{bar.min.x + 12.0f, bar.min.y}, bar.max},
                               tk::Layout{tk::Direction::LeftToRight});
    // The call comes first so that the buttons are drawn in each frame, even once a close has been
    // noted.
    live_close =
        window_controls(controls, colors, false, true, window_control_labels(Language::En)) ||
        live_close;
}

TEST_F(ChromeGallery, WindowButtonsInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Seven painted rows and the live one: 8 + 34 × 8 = 280 points.
        const float height = 8.0f + kRowHeight * (std::size(kRows) + 1);
        auto w = open(tk::WindowOptions{.title = "window buttons",
                                        .width_pt = static_cast<int>(kWidth),
                                        .height_pt = static_cast<int>(height),
                                        .zoom = 2.0f});
        ASSERT_NE(w, nullptr);
        // Done before the first frame, since the scene draws its captions with these fonts.
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        bool closed = false;
        const auto scene = [&](tk::Ui& ui) { draw_buttons(ui, palette, closed); };
        // The pointer over the live maximise button.
        const float live_y = 8.0f + kRowHeight * std::size(kRows) + 13.0f;
        // One step with one event, at (47.5, 259): 259 is 8 + 7 × 34 + 13, the middle of the live
        // bar. The pointer moves without pressing, which is why `closed` must still be false
        // afterwards.
        const std::vector<std::vector<tk::Event>> script = {
            {tk::event::PointerMoved{{8.0f + 12.0f + 6.5f + 21.0f, live_y}}}};
        const auto px = photograph_script(
            *w, scene, script,
            dark ? "chrome-window-buttons-dark.png" : "chrome-window-buttons-light.png");
        EXPECT_FALSE(closed);
        // The focused row's close disc is the close red (a pixel at its centre, 2 pixels/point).
        const int cx = static_cast<int>((8.0f + 12.0f + 6.5f + 42.0f) * 2.0f);
        const int cy = static_cast<int>((8.0f + 13.0f) * 2.0f);
        // Four bytes a pixel, row by row. The disc's centre at (68.5, 21) points is pixel (137,
        // 42).
        const std::size_t at = (static_cast<std::size_t>(cy) * w->width_px() + cx) * 4;
        // Stops the test before the three reads below could run past the end of the buffer.
        ASSERT_GT(px.size(), at + 2);
        // A few steps of tolerance per channel leave room for rounding on the way to the screen.
        EXPECT_NEAR(px[at], 0xFF, 3);
        EXPECT_NEAR(px[at + 1], 0x5F, 3);
        EXPECT_NEAR(px[at + 2], 0x57, 3);
    }
}

// Builds the scene from back to front, so the order of the calls is the stacking order: page,
// scrim, shadow, panel, frame, text, hairline.
TEST_F(ChromeGallery, ModalSurfaceOverItsScrim) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto w = open(tk::WindowOptions{.title = "modal", .width_pt = 560, .height_pt = 380});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        tk::Rect panel;
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            const tk::Painter p = ui.painter();
            const tk::Rect screen = ui.max_rect();
            p.rect_filled(screen, {}, palette.background);
            // A workspace behind the modal.
            tk::Ui work = ui.child(screen.expand(-20.0f), tk::Layout{});
            work.label("Session: Warm master", font_with_size(work, 18.0f), palette.text);
            for (int i = 0; i < 6; ++i) {
                // The width is the screen less the 20 points that the workspace is inset on each
                // side.
                const tk::Rect lane = work.allocate({screen.width() - 40.0f, 30.0f});
                p.rect_filled(lane, tk::CornerRadii::same(6), palette.surface);
                p.text({lane.min.x + 10.0f, lane.min.y + 8.0f}, "Track " + std::to_string(i + 1),
                       font_with_size(work, 13.0f), palette.muted);
            }
            // The scrim, then the panel with its shadow and outline, in the modal area.
            paint_scrim(p, screen, 0, palette.dark, 1.0f);
            // The modal is centred in this inset area and not in the whole screen, while the scrim
            // covers the screen.
            const tk::Rect area = inset_screen_rect(ui.ctx());
            // Stepping back by half of 340 × 180 from the centre puts the panel in the middle.
            panel = tk::Rect::from_min_size(area.center() - tk::Vec2{170.0f, 90.0f}, {340, 180});
            // There may be no shadow to paint. When there is one it goes under the panel, whose
            // opaque parts then hide what falls inside. Shadow, fill and frame share the radius 14
            // so that their corners match.
            if (const auto shadow = paint_sheet_shadow(panel, 14, palette.dark, 1.0f))
                shadow->paint(p);
            p.rect_filled(panel, tk::CornerRadii::same(14), palette.raised);
            // Painted after the fill, which would otherwise cover the part of the frame inside the
            // panel.
            paint_sheet_frame(p, panel, 14, palette, 1.0f);
            p.text(panel.min + tk::Vec2{20, 20}, "Discard changes?", font_with_size(ui, 17.0f),
                   palette.text);
            p.text(panel.min + tk::Vec2{20, 52}, "The edits since the last save will be lost.",
                   font_with_size(ui, 13.0f), palette.muted);
            // Comes last so that the scrim does not dim the window's outline.
            paint_root_hairline(ui.ctx());
        };
        const auto px =
            photograph_into(*w, scene, dark ? "chrome-modal-dark.png" : "chrome-modal-light.png");
        // Outside the panel the page is dimmed: darker than the palette's background.
        const std::size_t at = (static_cast<std::size_t>(w->height_px() - 12) * w->width_px() +
                                static_cast<std::size_t>(w->width_px() / 2)) *
                               4;
        // The sample sits 12 pixels above the bottom edge, halfway across, in the margin below the
        // workspace, so neither a lane nor the panel lies there.
        ASSERT_GT(px.size(), at + 2);
        // A strict comparison in both palettes: the scrim has to darken even the dark background.
        EXPECT_LT(px[at], palette.background.r);
        EXPECT_LT(px[at + 1], palette.background.g);
    }
}

}  // namespace
}  // namespace dizirev::kit
