/*
 * Checks the About sheet and what surrounds it: which sheet wins, how the program's picture is
 * drawn, what Copy Info writes and which shortcuts each mode lists. A test fills an AppState or a
 * MainWindowView, hands it to a view function and reads the returned value, so the choice and text
 * checks compare plain values with literals. The two picture tests look at drawing instead: one
 * runs a harness for several frames and searches the final primitives, the other records painter
 * shapes and compares them. The tests share no state and can run in any order.
 */
#include "app/views/about_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/images/product_mark.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

// One sheet a frame: the notices over the shortcuts over About, so closing either secondary sheet
// returns to About.
TEST(AboutChain, OneSheetAFrameInPriorityOrder) {
    struct Case {
        bool about, shortcuts, notices;
        AboutSurface surface;
    };
    // The last row fixes the top of the order: with all three flags set only Notices may come
    // back. The fourth row, About and shortcuts without notices, then shows that the shortcuts win
    // over About.
    const std::vector<Case> cases = {
        {false, false, false, AboutSurface::None},     {true, false, false, AboutSurface::About},
        {false, true, false, AboutSurface::Shortcuts}, {true, true, false, AboutSurface::Shortcuts},
        {true, false, true, AboutSurface::Notices},    {true, true, true, AboutSurface::Notices}};
    for (const auto& c : cases) {
        // Message writes a bool as a word, so a failure in the fourth row is traced as
        // truetruefalse.
        SCOPED_TRACE(testing::Message() << c.about << c.shortcuts << c.notices);
        MainWindowView view;
        view.about_open = c.about;
        view.shortcuts_open = c.shortcuts;
        view.notices_open = c.notices;
        EXPECT_EQ(about_surface(view), c.surface);
    }
}

// About, the welcome sheet and the failure notice show the program's one mark, the product
// picture the title bar shows, in their header tiles.
TEST(AboutChain, AboutTheWelcomeAndTheFailureNoticeShowTheProductMark) {
    enum class Sheet { About, Welcome, Failure };
    for (const Sheet sheet : {Sheet::About, Sheet::Welcome, Sheet::Failure}) {
        SCOPED_TRACE(sheet == Sheet::About     ? "About"
                     : sheet == Sheet::Welcome ? "welcome"
                                               : "failure");
        // About is drawn by its own function from the view's flag; the other two sheets come out
        // of show_dialogs, which picks them from the state.
        const bool about = sheet == Sheet::About;
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
        const auto state = AppState::with_defaults(false);
        // Assigned in every round, so About and the failure notice run with the welcome sheet
        // explicitly off and the mark found below belongs to the sheet under test.
        state->welcome_visible = sheet == Sheet::Welcome;
        if (sheet == Sheet::Failure)
            state->notice = "The file could not be opened";
        MainWindowView view;
        view.about_open = about;
        std::vector<AppCommand> commands;
        tk::FullOutput out;
        // Each round overwrites the output, so only the last of the 40 frames is inspected; a
        // picture that is not decoded on the first frame has the earlier ones to become ready.
        for (int i = 0; i < 40; ++i)
            out = h.frame({}, [&](tk::Ui& ui) {
                kit::apply_theme_in_ui(app_palette(true), ui);
                if (about)
                    show_about_dialog(ui, *state, view);
                else
                    show_dialogs(ui, *state, commands);
            });
        // The meshes are matched by texture id, so this call must use the context the sheet was
        // drawn in and yield the very texture the sheet used.
        const auto mark = kit::product_mark_texture(h.ctx, "dizirev.logo", kit::product_mark_png());
        ASSERT_TRUE(mark);
        // The bounds start inverted: if no mesh carries the mark, the width is -1e9 - 1e9 = -2e9
        // and the comparison with 20 fails, so no separate found flag is needed.
        float min_x = 1e9f;
        float max_x = -1e9f;
        for (const renderer::ClippedPrimitive& p : out.frame.primitives)
            if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content);
                mesh != nullptr && mesh->texture == mark->id())
                for (const renderer::Vertex& v : mesh->vertices) {
                    min_x = std::min(min_x, v.x);
                    max_x = std::max(max_x, v.x);
                }
        EXPECT_GT(max_x - min_x, 20.0f) << "the mark is not in the sheet's tile";
    }
}

// Without its picture (not decoded yet, or refused) the logo is the kit's placeholder glyph 102
// in the current text colour, never a block of the brand colour.
TEST(AboutChain, TheLogoWithoutItsPictureIsThePlaceholderGlyph) {
    tk::test::Harness h;
    // A picture the decoder refuses leaves the context without a mark, as before it is decoded.
    ASSERT_FALSE(kit::product_mark_texture(h.ctx, "dizirev.logo", {}));
    const tk::Rect rect{{10, 10}, {38, 38}};
    // The glyph is painted with the style's text colour, so the comparison below fails if the logo
    // used another colour, even with the right shape.
    const tk::Color32 ink = h.ctx.style()->text_color();
    tk::RecordingSink logo;
    paint_app_logo(h.ctx, tk::Painter(logo, h.viewport.screen_rect), rect);
    tk::RecordingSink glyph;
    kit::paint_icon(kit::Icon{102}, tk::Painter(glyph, h.viewport.screen_rect), rect, ink);
    // Two empty recordings would compare as equal, so the reference must have drawn something
    // first. The size check after it keeps the loop's index valid in both lists.
    ASSERT_FALSE(glyph.shapes.empty());
    ASSERT_EQ(logo.shapes.size(), glyph.shapes.size());
    // Compares two recorded shapes by content. Only paths, convex fills and meshes are understood;
    // any other kind counts as different, so a new shape kind fails the test until it is added
    // here.
    const auto same = [](const tk::Shape& a, const tk::Shape& b) {
        // With equal indices the std::get calls on the second shape cannot throw.
        if (a.index() != b.index())
            return false;
        if (const auto* p = std::get_if<tk::shape::Path>(&a)) {
            const auto& q = std::get<tk::shape::Path>(b);
            return p->points == q.points && p->closed == q.closed &&
                   p->stroke.width == q.stroke.width && p->stroke.color == q.stroke.color;
        }
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&a)) {
            const auto& g = std::get<tk::shape::ConvexFill>(b);
            return f->points == g.points && f->fill == g.fill;
        }
        if (const auto* m = std::get_if<tk::shape::Mesh>(&a)) {
            const auto& n = std::get<tk::shape::Mesh>(b);
            // The four-iterator form of std::equal also compares the lengths, so a mesh with extra
            // vertices is not taken as equal.
            return m->texture == n.texture && m->indices == n.indices &&
                   std::equal(m->vertices.begin(), m->vertices.end(), n.vertices.begin(),
                              n.vertices.end(), [](const auto& u, const auto& v) {
                                  return u.pos == v.pos && u.color == v.color;
                              });
        }
        return false;
    };
    for (std::size_t i = 0; i < logo.shapes.size(); ++i)
        EXPECT_TRUE(same(logo.shapes[i].shape, glyph.shapes[i].shape)) << "shape " << i;
}

// What Copy Info puts on the clipboard names the edition and the device's rate, whatever the
// source's rate is.
TEST(AboutChain, CopiedInfoNamesTheEditionAndTheDevicesRate) {
    tk::test::Harness h;
    struct Case {
        bool host;
        kit::Language language;
        std::string_view edition, output;
    };
    const std::vector<Case> cases = {{false, kit::Language::En, "Standalone", "Output: 44.1 kHz"},
                                     {true, kit::Language::En, "Plug-in", "Output: 44.1 kHz"},
                                     {false, kit::Language::De, "Eigenständig", "44,1 kHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        const auto state = AppState::with_defaults(c.host);
        // The two rates share no digits that could confuse the check: 44100 prints as 44.1, so a
        // 96 anywhere in the text can only come from the source's rate.
        state->source_rate = 96000;
        state->device_rate = 44100;
        const AboutTexts texts = about_texts(*state, c.language);
        const kit::AboutRequest request = about_request(texts);
        EXPECT_EQ(request.width, 424.0f);
        EXPECT_TRUE(request.show_notices);
        EXPECT_TRUE(request.show_shortcuts);
        const std::string info = kit::about_info_text(request, h.ctx);
        // The line break in the prefix pins the end of the version, so a longer version string
        // would not pass. The output rate must be the very end of the text, with no line break
        // after it.
        EXPECT_TRUE(info.starts_with("Dizirev v0.1.1\n")) << info;
        EXPECT_NE(info.find(c.edition), std::string::npos) << info;
        EXPECT_TRUE(info.ends_with(c.output)) << info;
        EXPECT_EQ(info.find("96"), std::string::npos) << info;
    }
}

// One decimal is kept even when it is zero, so 48000 gives 48.0 and not 48, and German replaces
// the point with a comma.
TEST(AboutChain, OutputRateInTheLanguagesNumbers) {
    EXPECT_EQ(about_output_value(kit::Language::En, 44100), "44.1 kHz");
    EXPECT_EQ(about_output_value(kit::Language::De, 44100), "44,1 kHz");
    EXPECT_EQ(about_output_value(kit::Language::En, 48000), "48.0 kHz");
}

// The last argument selects the mode: false lists the program's shortcuts, true the editor's. The
// editor's first section has no entries for play, passages or the full song.
TEST(AboutChain, ShortcutSectionsPerMode) {
    tk::test::Harness h;
    const auto labels = [](const ShortcutSection& s) {
        std::vector<std::string> out;
        for (const auto& l : s.lines)
            out.push_back(l.label);
        return out;
    };
    const auto program = shortcut_sections(h.ctx, kit::Language::En, false);
    ASSERT_EQ(program.size(), 2u);
    EXPECT_EQ(program[0].title, "Listen");
    EXPECT_EQ(program[1].title, "Edit");
    // Whole vectors are compared, so the order of the lines is part of the expectation as well as
    // their wording.
    EXPECT_EQ(labels(program[0]),
              (std::vector<std::string>{"Play or pause", "Bypass", "Match level", "Compare A",
                                        "Compare B", "Play a softer passage",
                                        "Play a louder passage", "Full song"}));
    EXPECT_EQ(program[1].lines.size(), 12u);
    EXPECT_EQ(program[0].lines[0].keys, "Space");
    const auto editor = shortcut_sections(h.ctx, kit::Language::En, true);
    EXPECT_EQ(labels(editor[0]),
              (std::vector<std::string>{"Bypass", "Match level", "Compare A", "Compare B"}));
    EXPECT_EQ(labels(editor[1]),
              (std::vector<std::string>{"Open reference", "Load preset", "Save preset", "Settings",
                                        "Redo", "Undo", "Dov Uduzur"}));
}

}  // namespace
}  // namespace dizirev::app
