/*
 * Tests the preset library from the filtering of its rows up to the files on disk. The first tests
 * call the search, suggestion, star, name and dialog-order functions directly, mostly through
 * tables of cases. The pane tests draw real frames: LibraryBench feeds input events to the pane
 * and the dialog layer, records the commands they queue and hands these to AppState, whose presets
 * worker answers on another thread. Controls are found by role and label in the accessibility
 * nodes of the last frame drawn, so a test draws frames after an input before it looks for the
 * next control.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/memory.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/library.hpp"
#include "app/views/preset_dialogs.hpp"
#include "dsp/presets.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

// Makes a listing entry whose id bytes all equal `tag` and whose revision bytes all equal tag + 1,
// so tag 3 gives an id of 3s and a revision of 4s. Entries in one list need different tags to have
// different ids.
documents::PresetEntry user_preset(std::string name, std::uint8_t tag) {
    documents::PresetEntry e;
    e.name = std::move(name);
    e.id.bytes.fill(tag);
    e.revision.bytes.fill(static_cast<std::uint8_t>(tag + 1));
    return e;
}

std::size_t count_kind(const std::vector<LibraryRow>& rows, LibraryRow::Kind kind) {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [kind](const LibraryRow& r) { return r.kind == kind; }));
}

// Joins each heading's label and count, in row order, so "Rock 6" checks the name, the number and
// the place of a group at once.
std::vector<std::string> headings(const std::vector<LibraryRow>& rows) {
    std::vector<std::string> out;
    for (const LibraryRow& r : rows)
        if (r.kind == LibraryRow::Kind::Heading)
            out.push_back(r.label + " " + std::to_string(r.count));
    return out;
}

// Each case filters the same three user presets and the factory set, and checks the headings and
// both row counts. A group with no matching row is expected to have no heading.
TEST(LibrarySearch, FiltersByNameCategoryAndGroupWithUnicodeLowerCasing) {
    const std::vector<documents::PresetEntry> mine = {
        user_preset("ÉTÉ Master", 1), user_preset("İstanbul night", 2), user_preset("Warm bus", 3)};
    struct Case {
        std::string_view name;
        kit::Language language;
        std::string query;
        std::uint64_t selection;
        std::vector<std::string> want_headings;
        std::size_t want_user;
        std::size_t want_factory;
    };
    // The full list has 12 categories of 6 presets, hence 72 factory rows. kLibraryCategoryBase +
    // 11 selects the twelfth, "Repair", and + 0 the first, "Pop". In the "warm" case the user's
    // "Warm bus" would match, but the category selection leaves it out. The dotted capital I,
    // U+0130, lower-cases to two code points, so the query finds "İstanbul night" only if name and
    // query are lowered the same way.
    const Case cases[] = {
        {"everything",
         kit::Language::En,
         "",
         kLibraryAll,
         {"My presets 3", "Pop 6", "Rock 6", "Club 6", "Beats 6", "Soul 6", "Acoustic 6", "Score 6",
          "Heavy 6", "Jazz 6", "Electronic 6", "Drums 6", "Repair 6"},
         3,
         72},
        {"blank query lists everything",
         kit::Language::En,
         "   \t",
         kLibraryAll,
         {"My presets 3", "Pop 6", "Rock 6", "Club 6", "Beats 6", "Soul 6", "Acoustic 6", "Score 6",
          "Heavy 6", "Jazz 6", "Electronic 6", "Drums 6", "Repair 6"},
         3,
         72},
        {"a category name in another case lists the whole category",
         kit::Language::En,
         " rOCK ",
         kLibraryAll,
         {"Rock 6"},
         0,
         6},
        {"a translated category name, upper-cased Cyrillic",
         kit::Language::Ru,
         "РОК",
         kLibraryAll,
         {"Рок 6"},
         0,
         6},
        {"accented capitals of a user name",
         kit::Language::En,
         "été",
         kLibraryAll,
         {"My presets 1"},
         1,
         0},
        {"dotted capital I lower-cases to i and a combining dot",
         kit::Language::En,
         "\u0130STANBUL",
         kLibraryAll,
         {"My presets 1"},
         1,
         0},
        {"my presets only", kit::Language::En, "", kLibraryMine, {"My presets 3"}, 3, 0},
        {"one category only", kit::Language::En, "", kLibraryCategoryBase + 11, {"Repair 6"}, 0, 6},
        {"a category group hides the user's presets",
         kit::Language::En,
         "warm",
         kLibraryCategoryBase + 0,
         {},
         0,
         0},
        {"nothing matches", kit::Language::En, "zzqx", kLibraryAll, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState library;
        library.query = c.query;
        library.selection = c.selection;
        const std::vector<LibraryRow> rows = library_rows(library, c.language, mine);
        EXPECT_EQ(headings(rows), c.want_headings);
        EXPECT_EQ(count_kind(rows, LibraryRow::Kind::User), c.want_user);
        EXPECT_EQ(count_kind(rows, LibraryRow::Kind::Factory), c.want_factory);
    }
}

// matches_search is given a query that prepare_query has already lower-cased, and the text as
// written: "ARM B" becomes "arm b", which is found inside "Warm bus".
TEST(LibrarySearch, PresetNamesMatchAsContiguousLowerCasedText) {
    const std::string_view first = dsp::FACTORY_PRESETS[0].name;
    struct Case {
        std::string_view name;
        std::string query;
        std::string_view text;
        bool want;
    };
    // Lower-casing leaves the sharp s as one letter and does not turn it into "ss", so "straße" is
    // not found in "STRASSE".
    const Case cases[] = {
        {"empty query", "", "anything", true},
        {"inner part, any case", prepare_query("ARM B"), "Warm bus", true},
        {"not contiguous", prepare_query("wb"), "Warm bus", false},
        {"longer than the text", prepare_query("warm bus 2"), "Warm bus", false},
        {"equal length, equal text", prepare_query("WARM BUS"), "warm bus", true},
        {"a factory name", prepare_query(std::string(first)), first, true},
        {"sharp s stays", prepare_query("straße"), "STRASSE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches_search(c.query, c.text), c.want);
    }
}

TEST(LibrarySearch, FavouritesFilterKeepsOnlyStarredPresets) {
    const std::vector<documents::PresetEntry> mine = {user_preset("Warm bus", 3),
                                                      user_preset("Cold bus", 4)};
    LibraryState library;
    library.favourites_only = true;
    // Given as 13 then 2, so the expected {2, 13} shows that the rows do not follow the order of
    // starring.
    library.starred_presets = {13, 2};
    library.starred_voices = {voice_star_text(mine[1].id.bytes)};
    const std::vector<LibraryRow> rows = library_rows(library, kit::Language::En, mine);
    ASSERT_EQ(count_kind(rows, LibraryRow::Kind::User), 1u);
    std::vector<std::uint8_t> factory;
    for (const LibraryRow& r : rows) {
        if (r.kind == LibraryRow::Kind::User) {
            EXPECT_EQ(r.user, 1u);
        }
        if (r.kind == LibraryRow::Kind::Factory)
            factory.push_back(r.factory);
    }
    EXPECT_EQ(factory, (std::vector<std::uint8_t>{2, 13}));  // in index order
}

// Suggestions need all of these: the whole library selected, an empty or blank query, no
// favourites filter and a height of at least 235; 234.9 is already too low. The own-empty state
// looks at the filters alone and is expected only for the user's presets with no query and no
// favourites filter.
TEST(LibrarySearch, SuggestionsAndEmptyStatesFollowTheFilters) {
    struct Case {
        std::string_view name;
        std::string query;
        std::uint64_t selection;
        bool favourites;
        float height;
        bool want_suggestions;
        bool want_own_empty;
    };
    const Case cases[] = {
        {"no filter, room enough", "", kLibraryAll, false, 235.0f, true, false},
        {"blank query still suggests", "  ", kLibraryAll, false, 400.0f, true, false},
        {"just too low", "", kLibraryAll, false, 234.9f, false, false},
        {"a query", "pop", kLibraryAll, false, 600.0f, false, false},
        {"favourites", "", kLibraryAll, true, 600.0f, false, false},
        {"my presets, no filter", "", kLibraryMine, false, 600.0f, false, true},
        {"my presets with a query", "x", kLibraryMine, false, 600.0f, false, false},
        {"my presets with favourites", "", kLibraryMine, true, 600.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState library;
        library.query = c.query;
        library.selection = c.selection;
        library.favourites_only = c.favourites;
        EXPECT_EQ(suggestions_shown(library, c.height), c.want_suggestions);
        EXPECT_EQ(library_own_empty(library), c.want_own_empty);
    }
    LibraryState library;
    library.query = "x";
    library.selection = kLibraryMine;
    library.favourites_only = true;
    library.search_open = true;
    clear_library_search(library);
    EXPECT_EQ(library.query, "");
    EXPECT_EQ(library.selection, kLibraryAll);
    EXPECT_FALSE(library.favourites_only);
    EXPECT_FALSE(library.search_open);
}

TEST(LibrarySuggestions, LiveSuggestionsHoldUnderThePointerForSixSecondsAndThroughSilence) {
    struct Case {
        std::string_view name;
        std::optional<double> stored_at;
        double now;
        bool pointer_over;
        bool signal;
        LiveSuggestionStep want;
    };
    const Case cases[] = {
        {"nothing kept, signal: fresh and kept", std::nullopt, 10.0, false, true, {false, true}},
        {"nothing kept, silence: fresh, not kept",
         std::nullopt,
         10.0,
         false,
         false,
         {false, false}},
        {"young", 10.0, 15.9, false, true, {true, false}},
        {"six seconds old", 10.0, 16.0, false, true, {false, true}},
        {"old but the pointer is on the pane", 10.0, 60.0, true, true, {true, false}},
        {"old, silence", 10.0, 60.0, false, false, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveSuggestionStep got =
            live_suggestion_step(c.stored_at, c.now, c.pointer_over, c.signal);
        EXPECT_EQ(got.keep, c.want.keep);
        EXPECT_EQ(got.store, c.want.store);
    }
}

// A toggle changes both the LibraryState and the list stored through the context, so both are read
// back. Starring appends: 40, 7, 12 stay in that order, and toggling 7 again takes it out and
// leaves 40, 12.
TEST(LibraryStars, StarringTwiceRemovesAndTheStoredListKeepsTheOrder) {
    tk::test::Harness h;
    LibraryState library;
    toggle_factory_star(h.ctx, library, 40);
    toggle_factory_star(h.ctx, library, 7);
    toggle_factory_star(h.ctx, library, 12);
    EXPECT_EQ(load_preset_stars(h.ctx), (PresetStars{{40, 7, 12}}));
    toggle_factory_star(h.ctx, library, 7);
    EXPECT_EQ(library.starred_presets, (std::vector<std::uint64_t>{40, 12}));
    EXPECT_EQ(load_preset_stars(h.ctx), (PresetStars{{40, 12}}));

    toggle_voice_star(h.ctx, library, "12345");
    toggle_voice_star(h.ctx, library, "99");
    toggle_voice_star(h.ctx, library, "12345");
    EXPECT_EQ(load_voice_stars(h.ctx), (VoiceStars{{"99"}}));
}

// No message is expected both for a usable name and for an empty or blank one, so nullopt does not
// tell the two apart.
TEST(PresetNames, TheNamePromptsMessageFollowsTheLibrary) {
    const std::vector<documents::PresetEntry> mine = {user_preset("Warm bus", 3),
                                                      user_preset("Night drive", 4)};
    const PresetIdentity warm = preset_identity(mine[0]);
    struct Case {
        std::string_view name;
        std::uint8_t kind;
        std::string text;
        std::optional<std::string_view> want;
    };
    // Kind 0 checks a new name against the listing. Kind 1 is a rename, which leaves out the
    // preset given as `warm`: "warm BUS" is fine for it, while "night drive" still clashes with
    // the other entry. Surrounding blanks and case are ignored in the comparison, and 56
    // characters is the longest length accepted.
    const Case cases[] = {
        {"empty", 0, "", std::nullopt},
        {"all blank", 0, " \t ", std::nullopt},
        {"a free name", 0, "Bright bus", std::nullopt},
        {"taken in another case", 0, "  WARM BUS ", "Name already in use"},
        {"renaming to its own name in another case", 1, "warm BUS", std::nullopt},
        {"renaming onto another preset's name", 1, "night drive", "Name already in use"},
        {"57 characters", 0, std::string(57, 'a'), "Choose a different name"},
        {"56 characters", 0, std::string(56, 'a'), std::nullopt},
        {"a control character", 0, "Warm\x01 tape", "Choose a different name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preset_name_message(mine, c.kind, warm, c.text), c.want);
    }
}

// A notice comes first, then the unsaved-changes question, then the preset dialog; the save
// choice, the opening progress and the welcome all give way to it.
TEST(PresetNames, ThePresetDialogComesAfterTheNoticeAndTheQuestionAndBeforeTheRest) {
    struct Case {
        std::string_view name;
        bool notice;
        Question question;
        bool open_running;
        bool welcome;
        DialogSurface want;
    };
    const Case cases[] = {
        {"alone", false, Question::None, false, false, DialogSurface::PresetNaming},
        {"over progress and welcome", false, Question::None, true, true,
         DialogSurface::PresetNaming},
        {"over the save choice", false, Question::SaveChoice, false, false,
         DialogSurface::PresetNaming},
        {"under the unsaved question", false, Question::UnsavedChanges, false, false,
         DialogSurface::UnsavedChanges},
        {"under a failure", true, Question::None, false, false, DialogSurface::Failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<AppState> state = AppState::with_defaults(false);
        state->naming = PresetNaming{3, PresetIdentity{}, "Warm bus"};
        if (c.notice)
            state->notice = "File error";
        state->question = c.question;
        if (c.open_running)
            state->open_label = OpenLabel::OpenAudio;
        state->welcome_visible = c.welcome;
        EXPECT_EQ(dialog_surface(*state), c.want);
    }
}

// [SECTION] The pane in a window-sized frame

// A frame loop that draws the library pane at the window's left and the dialog layer over it,
// then runs the queued commands as the program does, so a click goes all the way to the presets
// worker.
struct LibraryBench {
    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);
    LibraryState library;
    std::vector<AppCommand> seen;  // every command queued, in order
    bool run = true;               // run the commands after drawing
    bool logic = true;             // run the logic step before drawing
    float pane_height = 700.0f;

    LibraryBench() {
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
    }
    // Draws one frame in a fixed order: theme, logic step, pane, dialogs over it, then the queued
    // commands. The events belong to this frame only.
    void frame(std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(app_palette(true), ui);
            if (logic)
                state->process_frame(ui.ctx());
            std::vector<AppCommand> commands;
            tk::Ui pane = ui.child(tk::Rect{{0, 30}, {240, 30 + pane_height}}, tk::Layout{},
                                   ui.id().with("pane"));
            pane.set_clip(pane.max_rect());
            library_view(pane, *state, library, commands);
            show_dialogs(ui, *state, commands);
            // Copied before the move below, after which the vector can no longer serve as a
            // record.
            seen.insert(seen.end(), commands.begin(), commands.end());
            if (run)
                state->run_commands(ui.ctx(), std::move(commands));
        });
    }
    // Draws frames without input, so that popups, dialogs and their transitions finish before the
    // next look-up. It does not wait for the worker; frames_until does that.
    void settle(int n = 30) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    [[nodiscard]] const tk::A11yNode* button(std::string_view label) {
        return h.ctx.a11y().find(tk::Role::Button, label);
    }
    // Moves and presses in one frame and releases in the next, so the control gets the press and
    // the release in separate frames.
    void click_at(tk::Vec2 at) {
        frame({tk::test::move_to(at), tk::test::press(at)});
        frame({tk::test::release(at)});
    }
    // A missing button fails the test but leaves only this function, so the test body goes on
    // after it.
    void click(std::string_view label) {
        const tk::A11yNode* n = button(label);
        ASSERT_NE(n, nullptr) << label;
        click_at(n->rect.center());
    }
    // Frames until `done` holds; the worker answers on its own thread, so this waits for it
    // (bounded only to stop a hung worker from hanging the suite).
    template <class F>
    bool frames_until(F&& done) {
        // At most 6000 rounds of 5 ms, so at least 30 seconds of waiting, plus drawing time,
        // before it gives up. The frames matter as much as the wait, since the logic step in them
        // brings the worker's answer into the state. If the condition already holds, no frame is
        // drawn.
        for (int i = 0; i < 6000; ++i) {
            if (done())
                return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

// The pane is dark in either appearance, but what is drawn after it (the workspace, the bars and
// the dialogs on their own layers, which take the context's style) keeps the window's theme. The
// header's title is in the pane's text colour and its buttons are keys in the teal accent.
TEST(LibraryPane, TheWindowKeepsItsOwnThemeAfterThePane) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
        const std::unique_ptr<AppState> state = AppState::with_defaults(false);
        LibraryState library;
        const kit::ThemePalette window = app_palette(dark);
        // The pane paints into this sink instead of the frame's own output, so its shapes can be
        // looked through one by one. It is cleared on each frame and ends up with those of the
        // last.
        tk::RecordingSink sink;
        for (int i = 0; i < 4; ++i) {
            h.frame({}, [&](tk::Ui& ui) {
                kit::apply_theme_in_ui(window, ui);
                const tk::StyleRef before = ui.ctx().style();
                std::vector<AppCommand> commands;
                sink.shapes.clear();
                tk::Ui pane(ui.ctx(), sink, tk::Rect{{0, 30}, {240, 730}}, ui.id());
                library_view(pane, *state, library, commands);
                EXPECT_EQ(ui.ctx().dark_mode(), dark);
                EXPECT_EQ(ui.ctx().style(), before);
                EXPECT_EQ(kit::context_theme(ui.ctx()), window);
                EXPECT_EQ(kit::ui_theme(ui), window);
            });
        }
        bool title = false;
        for (const auto& s : sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape); t && t->text == "Presets") {
                title = true;
                EXPECT_EQ(t->color, AppPalette::dark().text);
            }
        EXPECT_TRUE(title);
        for (const std::string_view button : {"Search", "Favorites", "Save preset"}) {
            SCOPED_TRACE(button);
            const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Button, button);
            ASSERT_NE(n, nullptr);
            // A key: its cap is a shaded mesh, where a quiet button has a plain fill.
            bool key_cap = false;
            // Looks for a mesh whose first vertex lies within the button's rectangle, widened by
            // half a unit so that a vertex just on the edge counts.
            for (const auto& s : sink.shapes)
                if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape))
                    key_cap = key_cap || (!m->vertices.empty() &&
                                          n->rect.expand(0.5f).contains(m->vertices.front().pos));
            EXPECT_TRUE(key_cap);
        }
    }
}

// The refresh belongs to the change of selection, not to each frame with the user's presets on
// show: ten more frames are drawn after the switch and still one command is expected.
TEST(LibraryPane, SwitchingToMyPresetsQueuesOneRefreshPerSwitch) {
    LibraryBench b;
    b.run = false;
    b.settle();
    for (int round = 0; round < 2; ++round) {
        // Going back to the whole library and drawing a few frames lets the pane see the next
        // selection as a new switch. The record is then cleared so that each round counts its own
        // commands.
        b.library.selection = kLibraryAll;
        b.settle(3);
        b.seen.clear();
        const tk::A11yNode* groups = b.h.ctx.a11y().find(tk::Role::ComboBox, "All sounds");
        ASSERT_NE(groups, nullptr);
        b.click_at(groups->rect.center());
        b.settle(3);
        const tk::A11yNode* mine = b.h.ctx.a11y().find(tk::Role::Selectable, "My presets");
        ASSERT_NE(mine, nullptr);
        b.click_at(mine->rect.center());
        b.settle(10);
        EXPECT_EQ(b.library.selection, kLibraryMine);
        EXPECT_EQ(std::count(b.seen.begin(), b.seen.end(), AppCommand{cmd::RefreshLibrary{}}), 1);
    }
}

TEST(LibraryPane, PresetOptionsAreDisabledWhileAPresetRequestIsPending) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        LibraryBench b;
        b.run = false;
        b.logic = false;  // the listing stays the one given here
        b.state->library.entries = {user_preset("Warm bus", 3)};
        if (pending)
            b.state->preset_request_sent = PresetRequestSent{0, PresetIdentity{}};
        b.settle();
        b.click("Preset options");
        b.settle(5);
        for (const std::string_view item : {"Rename", "Overwrite", "Delete"}) {
            const tk::A11yNode* n = b.button(item);
            ASSERT_NE(n, nullptr) << item;
            EXPECT_EQ(n->enabled, !pending) << item;
        }
        // While a request is pending the click lands on a disabled item and must queue nothing.
        // Otherwise it queues OpenPresetNaming of kind 3 with the entry's identity; the dialog
        // itself stays shut, as the commands are not run.
        b.click("Delete");
        b.settle(3);
        const std::vector<AppCommand> want =
            pending ? std::vector<AppCommand>{}
                    : std::vector<AppCommand>{
                          cmd::OpenPresetNaming{3, preset_identity(b.state->library.entries[0])}};
        EXPECT_EQ(b.seen, want);
    }
}

// The presets directory of a fresh data home, and the preset files in it.
std::vector<std::filesystem::path> preset_files(const std::filesystem::path& data_home) {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path dir = data_home / "Ostrun Software" / "Dizirev" / "Presets";
    // Iterating over a directory that does not exist throws, and a fresh data home may have none
    // yet.
    if (!std::filesystem::exists(dir))
        return out;
    // Names that begin with a dot are not counted as presets. The order of the iteration is
    // unspecified, which does not matter to the tests here, as they look for a single file.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (!e.path().filename().string().starts_with("."))
            out.push_back(e.path());
    return out;
}

TEST(LibraryPane, DeletingOrOverwritingAUserPresetGoesThroughTheConfirmationToTheDisk) {
    struct Case {
        std::string_view name;
        std::string_view item;    // in "Preset options"
        std::string_view answer;  // in the confirmation
        bool file_kept;
        bool file_rewritten;
    };
    const Case cases[] = {
        {"delete", "Delete", "Delete", false, false},
        {"delete cancelled", "Delete", "Cancel", true, false},
        {"overwrite", "Overwrite", "Replace", true, true},
        {"overwrite cancelled", "Overwrite", "Cancel", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scratch directory and the override come before the bench, so the preset is written
        // under them and not in the user's own data home.
        const test_support::ScratchDir home("dizirev-library");
        const test_support::EnvOverride data("XDG_DATA_HOME", home.path().string());
        LibraryBench b;
        ASSERT_TRUE(b.state->request_presets(documents::preset_request::Create{"Warm bus"}));
        ASSERT_TRUE(b.frames_until([&] { return b.state->library.entries.size() == 1; }));
        const std::vector<std::filesystem::path> files = preset_files(home.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string before = test_support::read_file(files[0]);
        b.settle();

        b.click("Preset options");
        b.settle(5);
        b.click(c.item);
        // Leaves time for the options to close and the dialog to open. It matters in the delete
        // case, where the menu item and the confirming button are both called "Delete".
        b.settle(20);
        ASSERT_EQ(dialog_surface(*b.state), DialogSurface::PresetNaming);
        ASSERT_NE(b.button("Cancel"), nullptr);
        // Nothing reaches the store before the answer.
        EXPECT_EQ(test_support::read_file(files[0]), before);
        b.click(c.answer);
        // Done when the dialog is closed, no request is marked as sent and the worker owes no
        // reply. A cancelled dialog sends nothing, so there the first condition decides. Checking
        // the disk sooner could catch the worker before its write.
        ASSERT_TRUE(b.frames_until([&] {
            return !b.state->naming.kind && !b.state->preset_request_sent &&
                   !(b.state->presets && b.state->presets->reply_pending);
        }));
        EXPECT_EQ(std::filesystem::exists(files[0]), c.file_kept);
        EXPECT_EQ(b.state->library.entries.size(), c.file_kept ? 1u : 0u);
        if (c.file_kept) {
            EXPECT_EQ(test_support::read_file(files[0]) != before, c.file_rewritten);
        }
        b.state.reset();  // the worker goes before its data home
    }
}

TEST(LibraryPane, SavingAndRenamingGoThroughTheNamePromptToTheDisk) {
    const test_support::ScratchDir home("dizirev-library");
    const test_support::EnvOverride data("XDG_DATA_HOME", home.path().string());
    LibraryBench b;
    b.settle();
    ASSERT_TRUE(b.frames_until([&] { return !b.state->preset_request_sent; }));

    // Save: the header's button, a name typed into the prompt (emoji too, each a keystroke of
    // its own), then Save.
    b.click("Save preset");
    b.settle(20);
    ASSERT_EQ(dialog_surface(*b.state), DialogSurface::PresetNaming);
    // One event per frame. No click into the field comes first, so the prompt must take the
    // keyboard focus by itself when it opens.
    for (const char* typed : {"Night ", "\U0001F525", " drive ", "\U0001F3B8"})
        b.frame({tk::event::Text{typed}});
    b.settle(3);
    b.click("Save");
    ASSERT_TRUE(b.frames_until([&] { return b.state->library.entries.size() == 1; }));
    EXPECT_EQ(b.state->library.entries[0].name, "Night \U0001F525 drive \U0001F3B8");
    const std::vector<std::filesystem::path> saved = preset_files(home.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(b.state->naming.kind.has_value());

    // Rename: the prompt starts with the preset's name; the typed text is added to it.
    b.settle();
    b.click("Preset options");
    b.settle(5);
    b.click("Rename");
    b.settle(20);
    ASSERT_EQ(b.state->naming.name, "Night \U0001F525 drive \U0001F3B8");
    // Must land at the end of the name, so the prompt has to open with the caret there and without
    // the name selected.
    b.frame({tk::event::Text{" 2"}});
    b.settle(3);
    b.click("Rename");
    // Waits on the name rather than the size, which is 1 before and after the rename. The empty
    // check guards the index should the listing have no entry for a frame.
    ASSERT_TRUE(b.frames_until([&] {
        return !b.state->library.entries.empty() &&
               b.state->library.entries[0].name == "Night \U0001F525 drive \U0001F3B8 2";
    }));
    EXPECT_EQ(preset_files(home.path()), saved);  // the same file, rewritten under its id
    EXPECT_FALSE(b.state->naming.kind.has_value());
    b.state.reset();
}

TEST(LibraryPane, AStarClickedOnARowIsStoredAndClickedAgainRemoved) {
    LibraryBench b;
    b.run = false;
    b.logic = false;
    b.settle();
    // The first "Favorites" button is the header's filter; the rows' stars follow it.
    const auto row_star = [&]() -> const tk::A11yNode* {
        int seen = 0;
        for (const tk::A11yNode& n : b.h.ctx.a11y().nodes())
            if (n.role == tk::Role::Button && n.label == "Favorites" && ++seen == 2)
                return &n;
        return nullptr;
    };
    // The first row star in the pane belongs to the first suggestion, picks[0]. The call uses the
    // same context and state as the pane so that it gets the same picks.
    const std::array<std::uint8_t, 3> picks =
        library_suggestions(b.h.ctx, tk::Id{}, *b.state, false);
    for (int round = 0; round < 2; ++round) {
        const tk::A11yNode* star = row_star();
        ASSERT_NE(star, nullptr);
        b.click_at(star->rect.center());
        b.settle(3);
        const std::vector<std::uint64_t> want =
            round == 0 ? std::vector<std::uint64_t>{picks[0]} : std::vector<std::uint64_t>{};
        EXPECT_EQ(b.library.starred_presets, want);
        EXPECT_EQ(load_preset_stars(b.h.ctx), PresetStars{want});
    }
}

}  // namespace
}  // namespace dizirev::app
