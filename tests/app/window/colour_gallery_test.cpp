// Photographs of the colour view through the real window shell on the kit's Xvfb server, in both
// palettes and through both renderers: wide with a strong drive and some mix, and narrow beside
// it at the defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/colour_view.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace colour_gallery {

class ColourGallery : public tk::OnXvfb {};

// The waves and the waterfall are the studio's translucent analysis meshes: held to the same
// agreement as the studio's own analysis pages.
constexpr tk::gallery::RendererAgreement kColourAgreement{
    .tolerance = 3, .beyond_share = 0.001, .mean_difference = 0.2};

TEST_F(ColourGallery, WideAndNarrow) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "colour", .width_pt = 1060, .height_pt = 380, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        auto strong = AppState::with_defaults(false);
        (void)strong->audition.apply(engine::AuditionRequest::SetValue{
            static_cast<std::uint32_t>(dsp::param_id::kDrive), 18.0f});
        (void)strong->audition.apply(engine::AuditionRequest::SetValue{
            static_cast<std::uint32_t>(dsp::param_id::kSaturationMix), 40.0f});
        auto plain = AppState::with_defaults(false);
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            const tk::Rect wide{{4, 4}, {624, 376}};
            const tk::Rect narrow{{630, 4}, {1056, 300}};
            ui.painter().rect_filled(wide, {}, AppPalette::of(dark).panel);
            ui.painter().rect_filled(narrow, {}, AppPalette::of(dark).panel);
            tk::Ui a = ui.child(wide, tk::Layout{}, ui.id().with("wide"));
            colour_view(a, *strong, wide, commands);
            tk::Ui b = ui.child(narrow, tk::Layout{}, ui.id().with("narrow"));
            colour_view(b, *plain, narrow, commands);
        };
        for (int i = 0; i < 6; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(*win,
                               std::string("app-colour-") + (dark ? "dark" : "light") + ".png", px,
                               kColourAgreement);
        ASSERT_FALSE(px.empty());
        EXPECT_TRUE(commands.empty());
    }
}

}  // namespace colour_gallery
}  // namespace dizirev::app
