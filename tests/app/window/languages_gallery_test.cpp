// Photographs of the whole window in the interface languages written in another script than
// English (Chinese, Japanese, Korean, Russian) at the window's smallest size and
// at its launch size: a loaded, playing song with a reference and two user presets, on each
// analysis page (Tone with the pointer on the curve, Contour, Dynamics, Limit, the stereo image
// and Colour), on the Overview with a Dov Uduzur preview in the comparison panel, and with the
// preset name prompt over the window. The pictures are for looking at; the English galleries hold
// the two renderers to each other, so these windows draw through one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "app/views/plot_view.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/app/window/gallery_states.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace languages_gallery {

class LanguagesGallery : public tk::OnXvfb {};

documents::PresetEntry user_preset(std::string name, std::uint8_t tag) {
    documents::PresetEntry e;
    e.name = std::move(name);
    e.id.bytes.fill(tag);
    e.revision.bytes.fill(static_cast<std::uint8_t>(tag + 1));
    return e;
}

// A song loaded and playing, a reference beside it, two presets of the user's own.
std::unique_ptr<AppState> session() {
    auto s = gallery_states::loaded_state();
    s->source_name = "Night drive (master 3).wav";
    s->reference = documents::NamedTrack{"Reference master.wav", gallery_states::song_track()};
    s->reference_name = "Reference master.wav";
    s->reference_analysis = gallery_states::song_analysis();
    s->library.entries = {user_preset("Warm bus", 3), user_preset("Night drive", 4)};
    s->playing = true;
    s->position = 0.3f;
    gallery_states::play_into(*s);
    return s;
}

struct Shot {
    const char* name;
    std::uint8_t page = kOverviewPage;
    bool hover = false;    // the pointer on the analysis plot
    bool preview = false;  // a Dov Uduzur preview in the comparison panel
    bool prompt = false;   // the preset name prompt
};

TEST_F(LanguagesGallery, WholeWindowAtItsSmallestAndLaunchSizes) {
    // The Overview shows during the preview.
    const Shot shots[] = {{"tone", kPlotTonePage, true},
                          {"contour", kPlotContourPage},
                          {"dynamics", kPlotDynamicsPage},
                          {"limit", kPlotLimitPage},
                          {"image", kPlotImagePage},
                          {"colour", kPlotColourPage},
                          {"overview-preview", kOverviewPage, false, true},
                          {"prompt", kOverviewPage, false, false, true}};
    struct Size {
        const char* name;
        int width;
        int height;
    };
    const Size sizes[] = {{"small", 900, 600}, {"launch", 1180, 760}};
    const kit::Language languages[] = {kit::Language::ZhCn, kit::Language::Ja, kit::Language::Ko,
                                       kit::Language::Ru};
    const kit::ThemePalette palette = app_palette(true);
    const std::unique_ptr<AppState> state = session();
    for (const Size& size : sizes) {
        for (const kit::Language language : languages) {
            const std::string stem = std::string("app-lang-") +
                                     std::string(kit::language_code(language)) + "-" + size.name;
            SCOPED_TRACE(stem);
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            auto win = tk::open_photographed_window(tk::WindowOptions{.title = "languages",
                                                                      .width_pt = size.width,
                                                                      .height_pt = size.height,
                                                                      .zoom = 1.0f,
                                                                      .clock = clock},
                                                    false);
            ASSERT_NE(win, nullptr);
            kit::register_fonts(win->context());
            studio::register_typefaces(win->context());
            kit::set_language(win->context(), language);
            state->status = std::string(translate(language, "Ready"));
            // Where the pointer rests on the plot: the comparison area's lower part.
            const tk::Rect content{
                {0, 0}, {static_cast<float>(size.width), static_cast<float>(size.height)}};
            const tk::Rect comparison =
                workspace_rects(window_regions(content, false).central, false, false).comparison;
            const tk::Vec2 on_plot{comparison.min.x + 0.62f * comparison.width(),
                                   comparison.min.y + 0.72f * comparison.height()};
            for (const Shot& shot : shots) {
                SCOPED_TRACE(shot.name);
                state->mix_assist.reset();
                state->naming = {};
                if (shot.preview) {
                    auto bank = engine::AuditionBank::from_assist(
                        state->audition, engine::AssistSuggestion{.rate = 48000});
                    ASSERT_TRUE(bank);
                    state->mix_assist.emplace(std::move(*bank));
                }
                if (shot.prompt)
                    state->naming =
                        PresetNaming{0, preset_identity(state->library.entries[0]), "warm BUS"};
                MainWindowView view;
                view.controls.page = shot.page;
                const auto build = [&](tk::Ui& ui) {
                    kit::apply_theme(palette, ui.ctx(), false);
                    ui.set_style(ui.ctx().style());
                    std::vector<AppCommand> commands = draw_main_window(ui, *state, view);
                    show_dialogs(ui, *state, commands);
                };
                win->push_event(shot.hover ? tk::Event{tk::event::PointerMoved{on_plot}}
                                           : tk::Event{tk::event::PointerGone{}});
                // The first pass bakes the new glyphs; a second second lets every fade end.
                for (int i = 0; i < 2; ++i) {
                    clock->advance(1.0);
                    win->frame_now(build);
                }
                std::vector<std::uint8_t> px;
                win->frame_now(build, &px);
                ASSERT_FALSE(px.empty());
                tk::save_gallery_photo(*win, stem + "-" + shot.name + ".png", px);
            }
        }
    }
}

}  // namespace languages_gallery
}  // namespace dizirev::app
