// Photographs of the comparison panel through the real window shell on the kit's Xvfb server, in
// both palettes and through both renderers: the scenes with a blend between them, a Dov Uduzur
// preview's changes view with measured sounds, and the same view narrow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/views/comparison.hpp"
#include "app/views/copy.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

// Draws the comparison panel from hand-set models, so the pictures need no audio file or engine
// run. Builder functions fill the models, and the test pairs them with window sizes, then opens a
// new window for each size and palette. Within a run, fonts and typefaces are registered before
// the first frame, warm-up frames move a manual clock, and one more frame is read back as pixels
// and saved. The panel reports user actions through a command list, which must stay empty because
// no input is sent.
class ComparisonGallery : public tk::OnXvfb {};

// The strip's hardware panel is a textured overlay, which the software renderer rounds texel by
// texel.
constexpr tk::gallery::RendererAgreement kPanelAgreement{.beyond_share = 0.0003,
                                                         .mean_difference = 0.15};

engine::ComparisonPair gallery_pair() {
    auto pair = std::make_shared<std::array<engine::ComparisonReport, 2>>();
    for (std::size_t side = 0; side < 2; ++side) {
        engine::ComparisonReport& r = (*pair)[side];
        // Side 1 is 2.3 louder. Its band levels below rise by 4, 1.5, 2.3 and 4.5, so with the
        // loudness step taken off they change by 1.7, -0.8, 0 and 2.2: the low mids drop only
        // relative to the whole.
        r.meters.integrated_lufs = side == 0 ? -15.4f : -13.1f;
        r.meters.true_peak_db = side == 0 ? -1.3f : 0.3f;
        for (std::size_t i = 0; i < r.peaks.size(); ++i) {
            const float t = static_cast<float>(i);
            const float beat = 0.55f + 0.4f * std::fabs(std::sin(t * 0.087f));
            r.peaks[i] = (side == 0 ? 0.62f : 0.8f) * beat * (0.8f + 0.2f * std::sin(t * 0.9f));
        }
        // The version: more bass, a little less low mids, brighter on top.
        r.band_levels = side == 0 ? std::array<float, 4>{-20.0f, -18.0f, -22.0f, -30.0f}
                                  : std::array<float, 4>{-16.0f, -16.5f, -19.7f, -25.5f};
    }
    return pair;
}

ComparisonModel scenes_model() {
    ComparisonModel m;
    m.program = engine::Program::starter();
    m.program.morph = 0.333f;
    m.program.selected = engine::kSceneB;
    // Added to the starter's own bass value rather than replacing it, so scene B no longer matches
    // the preset it came from.
    m.program.scenes[engine::kSceneB].patch.values[dsp::param_id::kBass] += 2.0f;
    // Scene B holds the user's saved preset, which reads by its own name.
    m.scene_names = {std::string(preset_display_name(kit::Language::En, m.program.scenes[0])),
                     "Night drive"};
    return m;
}

ComparisonModel changes_model() {
    ComparisonModel m;
    m.program = engine::Program::starter();
    m.preview = true;
    m.changes = true;
    m.version = 1;
    m.tonal = true;
    m.excerpt.kind = ExcerptKind::TrackPassage;
    // These numbers belong together: the passage spans 0.375 - 0.25 = 0.125 of the track, and
    // 0.125 of 64 s is the 8 s set below. The play position of 0.30 also falls inside it.
    m.excerpt.passage = engine::Passage{0.25f, 0.375f, -14.0f};
    m.excerpt.seconds = 8.0;
    m.track_seconds = 64.0;
    m.report = gallery_pair();
    m.selection = m.excerpt.passage;
    m.playing = true;
    m.position = 0.30f;
    m.source_label = "night-drive.wav";
    for (std::size_t slot = 0; slot < m.scene_names.size(); ++slot)
        m.scene_names[slot] = preset_display_name(kit::Language::En, m.program.scenes[slot]);
    return m;
}

TEST_F(ComparisonGallery, ScenesAndChangesInBothPalettes) {
    struct Shot {
        const char* name;
        float width;
        float height;
        ComparisonModel model;
    };
    const std::vector<Shot> shots = {
        {"scenes", 820, 300, scenes_model()},
        {"changes", 820, 420, changes_model()},
        {"changes-narrow", 560, 300, changes_model()},
    };
    for (const Shot& shot : shots) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(std::string(shot.name) + (dark ? " dark" : " light"));
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            // Fetched before the window opens because the window's clear colour comes from it.
            const kit::ThemePalette palette = app_palette(dark);
            auto win = tk::open_photographed_window(
                tk::WindowOptions{.title = "comparison",
                                  .width_pt = static_cast<int>(shot.width),
                                  .height_pt = static_cast<int>(shot.height),
                                  .zoom = 1.0f,
                                  .clear_color = palette.background,
                                  .clock = clock});
            ASSERT_NE(win, nullptr);
            kit::register_fonts(win->context());
            studio::register_typefaces(win->context());
            std::vector<AppCommand> commands;
            const auto build = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                ui.painter().rect_filled(ui.max_rect(), tk::CornerRadii{}, palette.background);
                comparison_panel(ui, shot.model, commands);
            };
            // Six steps of 0.25 s take the clock from 1.0 to 2.5, giving anything that eases over
            // time 1.5 s to settle before the photograph.
            for (int i = 0; i < 6; ++i) {
                clock->advance(0.25);
                win->frame_now(build);
            }
            std::vector<std::uint8_t> px;
            win->frame_now(build, &px);
            ASSERT_FALSE(px.empty());
            tk::save_gallery_photo(*win,
                                   std::string("app-comparison-") + shot.name + "-" +
                                       (dark ? "dark" : "light") + ".png",
                                   px, kPanelAgreement);
            // The list is shared by all seven frames of this run, so a command from a warm-up
            // frame fails the test too.
            EXPECT_TRUE(commands.empty());
        }
    }
}

}  // namespace
}  // namespace dizirev::app
