// Photographs of Dov Uduzur's views through the real window shell on the kit's Xvfb server, in
// both palettes and through both renderers: the library card idle, analysing, waiting for live
// audio and previewing; the comparison header's waiting strip and versions row at a wide and a
// narrow width; and the eight ink strokes behind library rows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/views/artwork.hpp"
#include "app/views/copy.hpp"
#include "app/views/mix_assist.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class AssistGallery : public tk::OnXvfb {};

// The card's artwork and the ink strokes are large pictures drawn much smaller, where the
// software renderer rounds every filtered texel to 8 bits.
constexpr tk::gallery::RendererAgreement kArtworkAgreement{.beyond_share = 0.0005,
                                                           .mean_difference = 0.2};

AssistFacts facts(bool dark, bool requested, bool preview, bool host, bool live, float progress) {
    AssistFacts f;
    f.dark = dark;
    f.requested = requested;
    f.preview = preview;
    f.host_mode = host;
    f.live_input = live;
    f.progress = progress;
    // A mix's spectrum: falling toward the highs, a little bump in the low mids.
    for (std::size_t k = 0; k < f.spectrum.size(); ++k) {
        const float x = static_cast<float>(k) / 240.0f;
        f.spectrum[k] = -18.0f - 30.0f * x + 6.0f * std::exp(-std::pow((x - 0.3f) / 0.08f, 2.0f));
    }
    return f;
}

TEST_F(AssistGallery, CardStripAndVersions) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "assist", .width_pt = 920, .height_pt = 420, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        const AppPalette roles = AppPalette::of(dark);
        const std::vector<AssistFacts> cards = {
            facts(dark, false, false, false, false, 0.0f),
            facts(dark, true, false, false, false, 0.37f),
            facts(dark, true, false, false, true, 0.0f),
            facts(dark, false, true, false, false, 0.0f),
        };
        const AssistFacts live_waiting = facts(dark, true, false, false, true, 0.0f);
        const AssistFacts host_filling = facts(dark, true, false, true, false, 0.37f);
        const AssistFacts preview = facts(dark, false, true, false, false, 0.0f);
        ControlsView wide_view{kOverviewPage, true};
        ControlsView narrow_view{kOverviewPage, false};
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, roles.background);
            // The library pane's top: one card per state.
            float y = 10.0f;
            for (std::size_t i = 0; i < cards.size(); ++i) {
                tk::Ui pane = ui.child(tk::Rect{{10, y}, {228, y + 120}}, tk::Layout{},
                                       ui.id().with(static_cast<std::uint64_t>(i)));
                mix_assist_card(pane, cards[i], commands);
                y += assist_card_height(218.0f) + 18.0f;
            }
            // The comparison header: the waiting strip and the versions row.
            const auto header = [&](float top, float width) {
                const tk::Rect r{{246, top}, {246 + width, top + 38}};
                ui.painter().rect_filled(r, {}, roles.panel);
                return r;
            };
            assist_progress_strip(ui, live_waiting, header(10, 664), commands);
            assist_progress_strip(ui, host_filling, header(56, 664), commands);
            assist_versions_view(ui, preview, header(102, 664), 1, false, wide_view, commands);
            assist_versions_view(ui, preview, header(148, 580), 2, true, narrow_view, commands);
            // Library rows with their ink strokes.
            for (std::size_t n = 0; n < kInkStrokes; ++n) {
                const float x = 246.0f + static_cast<float>(n % 2) * 336.0f;
                const float top = 206.0f + static_cast<float>(n / 2) * 50.0f;
                const tk::Rect row{{x, top}, {x + 326.0f, top + 42.0f}};
                ui.painter().rect_filled(row, {}, roles.panel);
                paint_ink_stroke(ui, row.expand(-3.0f), n, dark ? 0.22f : 0.9f);
                paint_aligned_text(ui, tk::Rect{{row.min.x + 14, row.min.y}, row.max},
                                   TextAlign{0, 1}, "Warm tape", 13.0f, roles.text);
            }
        };
        for (int i = 0; i < 6; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        ASSERT_FALSE(px.empty());
        tk::save_gallery_photo(*win,
                               std::string("app-assist-") + (dark ? "dark" : "light") + ".png", px,
                               kArtworkAgreement);
        EXPECT_TRUE(commands.empty());
    }
}

}  // namespace
}  // namespace dizirev::app
