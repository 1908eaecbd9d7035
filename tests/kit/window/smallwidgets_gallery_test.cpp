// Photographs of the small kit widgets through the real window shell on the kit_xvfb server, in
// both palettes: status chips in every tone, copy buttons at rest and just after a copy, a tinted
// band, a hairline, a banner per tone, status lines in every tone and the status panel at the
// bottom of the window holding a status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/chrome/banner.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/widgets/small_widgets.hpp"
#include "kit/widgets/status_line.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

// Draws every sample widget into one tall window per palette and saves a photograph of each, then
// checks the few sizes that must be exact. The tables below hold the samples, and one scene
// callback turns them into widgets each time a frame is drawn. While drawing, the callback also
// records the status lines' heights and the panel's rectangle in locals of the test, so the checks
// have to come after the frames and see the values of the last one.
class SmallWidgetsGallery : public tk::OnXvfb {
  protected:
};

struct ChipSample {
    Icon icon;
    const char* label;
    BadgeTone tone;
    bool pulsing;
};
// The entries cover icon and label together, a label alone and, last, a chip with neither. Pulsing
// is on for two of them, with different tones.
constexpr ChipSample kChips[] = {
    {kNoIcon, "IDLE", BadgeTone::Neutral, false},
    {Icon{132}, "48 kHz", BadgeTone::Accent, false},
    {kNoIcon, "LIVE", BadgeTone::Success, true},
    {Icon{133}, "-0.4 dBTP", BadgeTone::Warning, false},
    {Icon{134}, "CLIP", BadgeTone::Danger, true},
    {kNoIcon, "", BadgeTone::Neutral, false},
};

struct LineSample {
    const char* message;
    BadgeTone tone;
};
// The narrow banners in the scene pick entries 3 and 4 by index, so inserting or reordering
// entries changes what they show. The entries differ in which parts they leave out: the first has
// no action and names no tone, the second has no subtitle, the third has neither an action nor a
// close button.
const Banner kBanners[] = {
    {.title = "Projects are saved as bundles", .subtitle = "Audio travels inside the file."},
    {.action = "Open settings",
     .title = "A newer version is available",
     .close_label = "Dismiss",
     .tone = BadgeTone::Accent,
     .closable = true},
    {.title = "Exported master.wav",
     .subtitle = "24-bit, 48 kHz, -14.0 LUFS",
     .tone = BadgeTone::Success},
    {.action = "Retry",
     .title = "The output device went away",
     .subtitle = "Playback stopped at 01:12.4",
     .close_label = "Dismiss",
     .tone = BadgeTone::Warning,
     .closable = true},
    {.action = "Choose another folder",
     .title = "Cannot write the export",
     .subtitle = "The folder is read-only.",
     .close_label = "Dismiss",
     .tone = BadgeTone::Danger,
     .closable = true},
};

// Each message also serves as the source of its line's id, so the messages must stay distinct.
constexpr LineSample kLines[] = {
    {"Ready", BadgeTone::Neutral},
    {"Analyzing mix.wav", BadgeTone::Accent},
    {"Exported master.wav", BadgeTone::Success},
    {"True peak above the ceiling", BadgeTone::Warning},
    {"The audio worker is busy", BadgeTone::Danger},
};

TEST_F(SmallWidgetsGallery, EveryWidgetInBothPalettes) {
    for (const bool dark : {true, false}) {
        // Adds the palette to any failure message, since both rounds run the same checks.
        SCOPED_TRACE(dark);
        // The test never advances this clock. The copy time stored in the scene is relative to it:
        // 10.0 - 9.8 = 0.2 s, so changing one value means changing the other.
        auto clock = std::make_shared<tk::ManualClock>(10.0);
        auto w = open(tk::WindowOptions{
            .title = "small widgets", .width_pt = 640, .height_pt = 1000, .clock = clock});
        ASSERT_NE(w, nullptr);
        // Each round opens a new window with its own context, so the fonts are registered again,
        // before the first frame is drawn.
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        const std::vector<std::string> side{"48 kHz", "512", "2.1 ms"};
        // The scene captures these by reference and fills them; they are read once photograph_into
        // has returned.
        std::vector<float> line_heights;
        tk::Rect panel;
        const auto scene = [&](tk::Ui& ui) {
            // photograph_into draws nine frames: five to settle, three for its event lists and one
            // for the picture. Without this clear, the five lines would leave at least 45 heights
            // instead of 5 and the count check would fail.
            line_heights.clear();
            apply_theme_in_ui(palette, ui);
            const ThemePalette p = ui_theme(ui);
            ui.painter().rect_filled(ui.max_rect(), {}, p.background);
            panel =
                status_panel(ui, StatusPanel{.id = tk::Id::of("gallery-status"),
                                             .round_window_corners = true,
                                             .content = [&](tk::Ui& bar) {
                                                 // This line's response is dropped, so its height
                                                 // does not enter line_heights; the panel's own
                                                 // height is checked instead.
                                                 show_status_line(bar,
                                                                  {.message = "Playing demo clip",
                                                                   .tone = BadgeTone::Success,
                                                                   .side_items = side,
                                                                   .id = tk::Id::of("bar-line")},
                                                                  p);
                                             }});
            tk::Ui content = ui.child(
                tk::Rect{ui.max_rect().min + tk::Vec2{18, 16}, ui.max_rect().max - tk::Vec2{18, 8}},
                tk::Layout{});
            content.set_spacing({8, 8});
            content.label(dark ? "Small widgets, dark" : "Small widgets, light",
                          font_with_size(content, 16), p.text);
            content.horizontal([&](tk::Ui& row) {
                for (const ChipSample& c : kChips)
                    status_chip(row, p, c.icon, c.label, c.tone, 0.5f, c.pulsing);
            });
            // Copy buttons at rest and 0.2 s after a copy (the flash still going out).
            const tk::Id copied_id = tk::Id::of("gallery-copied");
            ContextMotion motion(ui.ctx(), false);
            // Must run before the buttons are drawn and use the id of the second one. Both buttons
            // copy the same text, so the id alone decides which of them shows the flash.
            motion.store(copied_id.value(), kCopyTimeSalt, TimeStamp{9.8});
            content.horizontal([&](tk::Ui& row) {
                row.set_spacing({24, 8});
                copy_button(row, tk::Id::of("gallery-copy"), {}, "Dizirev 0.1.1");
                copy_button(row, copied_id, {}, "Dizirev 0.1.1");
            });
            tinted_band(content, p, [&](tk::Ui& band) {
                band.label("A tinted band: framed by hairlines, 14 by 11 points of margin.",
                           tk::FontId{.size_pt = 12}, p.text);
                band.label("Monospace body at 11 points",
                           tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 11}, p.muted);
            });
            content.label("Hairline", tk::FontId{.size_pt = 11}, p.muted);
            hairline_divider(content, p);
            for (const Banner& b : kBanners)
                show_banner(content, b, p);
            // Narrow banners: the action below the text at 250, stacked under 118.
            content.horizontal([&](tk::Ui& row) {
                row.set_spacing({12, 8});
                row.vertical([&](tk::Ui& c) {
                    // Both columns add the same 26 points to the width they aim for: 276 here for
                    // 250, and 136 in the next one for 110, which falls under the 118 limit and
                    // stacks the action.
                    c.set_max_width(250 + 26);
                    show_banner(c, kBanners[4], p);
                });
                row.vertical([&](tk::Ui& c) {
                    c.set_max_width(110 + 26);
                    show_banner(c, kBanners[3], p);
                });
            });
            header_band(content, p, [&](tk::Ui& band) {
                band.label("Header band", font_with_size(band, 15), p.text);
                band.label("Version 0.1.2 is ready to install", tk::FontId{.size_pt = 12}, p.muted);
            });
            for (const LineSample& l : kLines) {
                // The warning line alone gets a side text, so the height check covers lines with
                // and without one.
                const tk::Response r = show_status_line(
                    content,
                    {.message = l.message,
                     .tone = l.tone,
                     .side_text = l.tone == BadgeTone::Warning
                                      ? std::optional<std::string_view>("-0.4 dBTP")
                                      : std::nullopt,
                     .id = tk::Id::of(l.message)},
                    p);
                // Only the lines from kLines are recorded. The narrow line further down is left
                // out, which keeps the count equal to the table's size.
                line_heights.push_back(r.rect.height());
            }
            // A narrow line: the message cut with "…", the side string at half the row.
            const std::vector<std::string> many{"48 kHz", "512 frames", "2.1 ms", "CPU 4 %"};
            content.horizontal([&](tk::Ui& row) {
                row.set_max_width(300);
                show_status_line(row,
                                 {.message = "Cannot decode this file: the stream ended early",
                                  .tone = BadgeTone::Danger,
                                  .side_items = many,
                                  .id = tk::Id::of("narrow-line")},
                                 p);
            });
        };
        // No events are passed, so the pointer and keyboard stay idle. The file name depends on
        // the palette, so the second round does not overwrite the first picture.
        photograph_into(*w, scene, dark ? "smallwidgets-dark.png" : "smallwidgets-light.png");
        // Comes before the loop because an empty list would let the height checks pass without
        // comparing anything.
        ASSERT_EQ(line_heights.size(), std::size(kLines));
        for (const float h : line_heights)
            EXPECT_FLOAT_EQ(h, 29.0f);
        // The same 29 points as a line on its own: the panel adds no height around the line it
        // holds.
        EXPECT_FLOAT_EQ(panel.height(), 29.0f);
        // The window is 1000 points high, so the panel ends exactly at its bottom edge and, being
        // 29 high, starts at 971.
        EXPECT_FLOAT_EQ(panel.max.y, 1000.0f);
    }
}

}  // namespace
}  // namespace dizirev::kit
