// Photographs of the preset library pane and the preset dialogs through the real window shell on
// the kit's Xvfb server, in both palettes and through both renderers: the pane with the user's
// presets and the suggestions, a search for a category with starred rows, the empty "My presets"
// group, a search without results; then the name prompt with a taken name and the delete
// confirmation over the window; and a preset named with emoji, in its row, in a search for one
// and in the name prompt.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/library.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

// Each test fills an AppState by hand, opens a window on a manual clock, registers the fonts and
// draws one scene for several frames before a last frame yields the pixels to save. No input is
// sent, so the list that collects commands has to stay empty: drawing alone must not ask for
// anything. The pane tests keep a LibraryState beside each AppState, while the dialogs are driven
// by the state's naming field alone. The emoji test also searches the last frame's vertices for
// particular glyphs.
class LibraryGallery : public tk::OnXvfb {};

// The tag stands for identity: 3 fills the id with 3s and the revision with 4s. Presets in one
// library need different tags, or their ids coincide. A tag of 255 would wrap the revision to 0.
documents::PresetEntry gallery_preset(std::string name, std::uint8_t tag, float bass) {
    documents::PresetEntry e;
    e.name = std::move(name);
    e.id.bytes.fill(tag);
    e.revision.bytes.fill(static_cast<std::uint8_t>(tag + 1));
    e.patch.values[1] = bass;
    return e;
}

// Move-only because of the unique_ptr. The AppState stays at its heap address when a vector of
// panes grows.
struct Pane {
    std::unique_ptr<AppState> state;
    LibraryState library;
};

std::vector<Pane> panes() {
    std::vector<Pane> out;
    // Called once per pane, so panes with the same presets still share no state.
    const auto with_presets = [] {
        auto s = AppState::with_defaults(false);
        s->library.entries = {gallery_preset("Night drive", 3, 4.0f),
                              gallery_preset("Warm bus", 4, -3.0f)};
        return s;
    };
    {
        Pane p{with_presets(), {}};
        p.library.starred_presets = {2, 14};
        p.library.stars_taken = true;
        out.push_back(std::move(p));
    }
    {
        Pane p{with_presets(), {}};
        p.library.search_open = true;
        p.library.query = "rOCK";
        p.library.starred_presets = {7, 9};
        p.library.stars_taken = true;
        out.push_back(std::move(p));
    }
    {
        // Bare defaults instead of with_presets(): the two added entries would fill the group that
        // this pane shows empty.
        Pane p{AppState::with_defaults(false), {}};
        p.library.selection = kLibraryMine;
        out.push_back(std::move(p));
    }
    {
        Pane p{with_presets(), {}};
        p.library.search_open = true;
        // Must match no preset name or category; a new entry containing these letters would spoil
        // the picture without results.
        p.library.query = "zzqx";
        out.push_back(std::move(p));
    }
    return out;
}

constexpr float kPaneWidth = 240.0f;
// Four panes and five gaps fill the 1020-point window exactly: 4 * 240 + 5 * 12 = 1020. A fifth
// pane needs a wider window.
constexpr float kPaneGap = 12.0f;

TEST_F(LibraryGallery, PaneStates) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "library", .width_pt = 1020, .height_pt = 620, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        // Built anew for each palette, so nothing the view changed in the dark pass reaches the
        // light one.
        std::vector<Pane> states = panes();
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            // The Ui carries a style of its own, so the theme just applied to the context has to
            // be handed over before anything is drawn.
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            float x = kPaneGap;
            for (Pane& pane : states) {
                const tk::Rect rect{{x, 10.0f}, {x + kPaneWidth, 610.0f}};
                // The same view code runs four times in one frame, so each child takes an id from
                // its left edge (12, 264, 516, 768) to keep the widgets of different panes apart.
                tk::Ui scope =
                    ui.child(rect, tk::Layout{}, ui.id().with(static_cast<std::uint64_t>(x)));
                scope.set_clip(rect);
                library_view(scope, *pane.state, pane.library, commands);
                x += kPaneWidth + kPaneGap;
            }
        };
        // The clock moves only when advanced: eight passes of 0.25 s give animations two seconds
        // to finish. The photographed pass that follows adds no time.
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(
            *win, std::string("app-library-") + (dark ? "dark" : "light") + ".png", px);
        ASSERT_FALSE(px.empty());
        // The list gathers from every pane and frame of this palette, so a single command from any
        // of them fails here.
        EXPECT_TRUE(commands.empty());
    }
}

TEST_F(LibraryGallery, PresetDialogs) {
    struct Shot {
        std::string_view name;
        std::uint8_t kind;
        std::string text;
    };
    // The save text differs from the stored "Warm bus" in case alone, so the prompt shows it as
    // taken only if names are compared without case. The delete text is the stored name itself.
    const Shot shots[] = {{"save", 0, "warm BUS"}, {"delete", 3, "Warm bus"}};
    for (const Shot& shot : shots) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(std::string(shot.name) + (dark ? " dark" : " light"));
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            auto win = tk::open_photographed_window(tk::WindowOptions{.title = "preset dialog",
                                                                      .width_pt = 640,
                                                                      .height_pt = 420,
                                                                      .zoom = 1.0f,
                                                                      .clock = clock});
            ASSERT_NE(win, nullptr);
            kit::register_fonts(win->context());
            const kit::ThemePalette palette = app_palette(dark);
            auto state = AppState::with_defaults(false);
            state->library.entries = {gallery_preset("Warm bus", 4, -3.0f)};
            // The preset has to be in the library first, since the dialog refers to it by the
            // identity taken from entries[0].
            state->naming =
                PresetNaming{shot.kind, preset_identity(state->library.entries[0]), shot.text};
            std::vector<AppCommand> commands;
            const auto build = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                // No main window is drawn in this scene, so the background is painted by hand
                // under the dialog.
                ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
                show_dialogs(ui, *state, commands);
            };
            for (int i = 0; i < 8; ++i) {
                clock->advance(0.25);
                win->frame_now(build);
            }
            std::vector<std::uint8_t> px;
            win->frame_now(build, &px);
            tk::save_gallery_photo(*win,
                                   std::string("app-library-") + std::string(shot.name) + "-" +
                                       (dark ? "dark" : "light") + ".png",
                                   px);
            ASSERT_FALSE(px.empty());
            EXPECT_TRUE(commands.empty());
        }
    }
}

// Whether the frame samples any font's atlas glyph of `c` (its quad's top-left corner).
bool draws_char(tk::Window& win, const tk::FullOutput& out, char32_t c) {
    for (ImFont* font : win.context().fonts().baked_fonts()) {
        const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (g == nullptr)
            continue;
        // Compares texture coordinates exactly, which relies on the glyph's corner reaching the
        // vertex unchanged. One matching vertex is enough; its place on screen is not considered.
        for (const auto& p : out.frame.primitives)
            if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
                for (const renderer::Vertex& v : m->vertices)
                    if (v.u == g->U0 && v.v == g->V0)
                        return true;
    }
    // Also the answer when no baked font holds the character.
    return false;
}

// A name with emoji shows them in the library's row, in the search field and in the name prompt,
// drawn from the emoji face: no U+FFFD glyph anywhere in the picture.
TEST_F(LibraryGallery, EmojiInAPresetName) {
    const std::string name = "Night \U0001F525 drive \U0001F3B8";
    const kit::ThemePalette palette = app_palette(true);
    const auto with_emoji = [&] {
        auto s = AppState::with_defaults(false);
        s->library.entries = {gallery_preset(name, 3, 4.0f), gallery_preset("Warm bus", 4, -3.0f)};
        return s;
    };
    std::vector<Pane> states;
    states.push_back({with_emoji(), {}});
    states.push_back({with_emoji(), {}});
    states.back().library.search_open = true;
    // Only the second emoji, found at the end of the first preset's name and absent from "Warm
    // bus", so the search tells the two entries apart.
    states.back().library.query = "\U0001F3B8";
    auto prompt = with_emoji();
    prompt->naming = PresetNaming{1, preset_identity(prompt->library.entries[0]), name};
    // Shared by both shots: a command issued in the first stays in the list and fails the check of
    // the second too.
    std::vector<AppCommand> commands;
    const auto panes_scene = [&](tk::Ui& ui) {
        float x = kPaneGap;
        for (Pane& pane : states) {
            const tk::Rect rect{{x, 10.0f}, {x + kPaneWidth, 410.0f}};
            tk::Ui scope =
                ui.child(rect, tk::Layout{}, ui.id().with(static_cast<std::uint64_t>(x)));
            scope.set_clip(rect);
            library_view(scope, *pane.state, pane.library, commands);
            x += kPaneWidth + kPaneGap;
        }
    };
    const auto prompt_scene = [&](tk::Ui& ui) { show_dialogs(ui, *prompt, commands); };
    // The scenes capture the panes, the prompt state and the command list by reference, so these
    // locals must outlive the loop that calls them.
    struct Shot {
        std::string_view file;
        std::function<void(tk::Ui&)> scene;
    };
    const Shot shots[] = {{"app-library-emoji.png", panes_scene},
                          {"app-library-emoji-prompt.png", prompt_scene}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "emoji", .width_pt = 640, .height_pt = 420, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            shot.scene(ui);
        };
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        // Output and pixels come from the same pass, so the glyph checks below speak about the
        // very picture that is saved.
        const tk::FullOutput out = win->frame_now(build, &px);
        tk::save_gallery_photo(*win, std::string(shot.file), px);
        EXPECT_FALSE(draws_char(*win, out, 0xFFFD)) << "an emoji drawn as the missing-glyph mark";
        for (const char32_t c : {U'\U0001F525', U'\U0001F3B8'})
            EXPECT_TRUE(draws_char(*win, out, win->context().wide_chars().stand_in(c)));
        EXPECT_TRUE(commands.empty());
    }
}

}  // namespace
}  // namespace dizirev::app
