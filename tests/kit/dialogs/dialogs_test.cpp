// The dialogs on the sheet: unsaved changes (footers, keys, saving), the error dialog (details and
// diagnostics), the progress bar and dialog, the step list and the startup stage's recent list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/dialogs/error_dialog.hpp"
#include "kit/dialogs/progress.hpp"
#include "kit/dialogs/startup.hpp"
#include "kit/dialogs/unsaved_changes.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

// [SECTION] Unsaved changes

struct UnsavedScene {
    UnsavedChangesRequest request{.reason = UnsavedReason::Closing,
                                  .subject = "Dizirev",
                                  .id = tk::Id::of("unsaved"),
                                  .detail = "Night Drive.cvproject"};
    std::vector<UnsavedDecision> answers;
    // Frames that answer None are dropped, so the list holds the decisions in order and its length
    // is the number of answers, not of frames. The request is read anew at each draw, so a test
    // may change it between frames.
    void draw(tk::Ui& ui) {
        const UnsavedDecision d = unsaved_changes_dialog(request, ui);
        if (d != UnsavedDecision::None)
            answers.push_back(d);
    }
};

TEST(UnsavedChangesDialog, TheTwoFootersOfferTheirButtonsAndEachAnswersOnce) {
    struct Case {
        bool save_by_default;
        std::string_view button;
        UnsavedDecision want;
        bool save_shown;
    };
    // Without save_by_default the footer has no save button, which is why that half of the table
    // has two rows and expects save_shown to be false.
    const Case cases[] = {{true, "Save & Close", UnsavedDecision::Save, true},
                          {true, "Discard Changes", UnsavedDecision::Discard, true},
                          {true, "Keep Editing", UnsavedDecision::KeepEditing, true},
                          {false, "Discard Changes", UnsavedDecision::Discard, false},
                          {false, "Keep Editing", UnsavedDecision::KeepEditing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        test::SheetBench b;
        UnsavedScene s;
        s.request.save_by_default = c.save_by_default;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        // Looked up before the click, while the sheet is still unanswered; the caption "Save &
        // Close" belongs to the Closing reason with save_as left off.
        EXPECT_EQ(b.find(tk::Role::Button, "Save & Close") != nullptr, c.save_shown);
        b.click(c.button);
        // The scene keeps drawing the dialog after its answer, as a slow owner might. An answer
        // repeated in these frames would lengthen the list and fail the comparison with a single
        // entry.
        b.settle(3);
        EXPECT_EQ(s.answers, std::vector<UnsavedDecision>{c.want});
    }
}

TEST(UnsavedChangesDialog, EnterSavesOnlyBySaveByDefaultAndEscapeKeepsEditing) {
    struct Case {
        bool save_by_default;
        tk::Event key;
        UnsavedDecision want;
    };
    // Enter follows the default: it saves when save_by_default is set and otherwise keeps editing,
    // so a stray Enter never discards. Ctrl+S is tried with the saving footer, and Escape keeps
    // editing with both.
    const Case cases[] = {
        {true, tk::test::key(tk::Key::Enter), UnsavedDecision::Save},
        {true, tk::test::key(tk::Key::S, true, {.ctrl = true}), UnsavedDecision::Save},
        {true, tk::test::key(tk::Key::Escape), UnsavedDecision::KeepEditing},
        {false, tk::test::key(tk::Key::Enter), UnsavedDecision::KeepEditing},
        {false, tk::test::key(tk::Key::Escape), UnsavedDecision::KeepEditing},
    };
    for (const Case& c : cases) {
        test::SheetBench b;
        UnsavedScene s;
        s.request.save_by_default = c.save_by_default;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        // The key goes in for one frame only; the two settling frames after it would expose a
        // second answer to the same press.
        b.frame({c.key});
        b.settle(2);
        EXPECT_EQ(s.answers, std::vector<UnsavedDecision>{c.want});
    }
}

TEST(UnsavedChangesDialog, WhileSavingNothingAnswersAndTheSavingRowShows) {
    test::SheetBench b;
    UnsavedScene s;
    s.request.save_by_default = true;
    s.request.saving = true;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    // While saving, the button stays in the accessibility tree but disabled, so it must be found
    // first and then checked for its state.
    const tk::A11yNode* save = b.find(tk::Role::Button, "Save & Close");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->enabled);
    EXPECT_EQ(b.find(tk::Role::Button, "Keep Editing")->enabled, false);
    EXPECT_NE(b.find(tk::Role::Label, "Saving changes…"), nullptr);
    // The close button is removed rather than disabled while saving, unlike the footer buttons
    // above.
    EXPECT_EQ(b.find(tk::Role::Button, "Keep Editing (close)"), nullptr);
    // Tries the ways out in turn: the disabled button, both keys, and a click near the corner,
    // away from the sheet. The list stays empty only if none of them gets through.
    b.click("Save & Close");
    b.frame({tk::test::key(tk::Key::Escape)});
    b.frame({tk::test::key(tk::Key::Enter)});
    b.click_at({30, 30});
    EXPECT_TRUE(s.answers.empty());
    // The spinner turns: a settled saving sheet still asks for frames.
    EXPECT_TRUE(b.frame().repaint_after_s.has_value());
}

TEST(UnsavedTexts, QuestionsAndCaptionsFollowTheReason) {
    const DialogTexts& en = dialog_texts_for(Language::En);
    // An empty subject is not replaced by a fallback: the quotation marks simply stand with
    // nothing between them. The Switching question quotes its subject, while the Closing one below
    // prints it bare.
    UnsavedChangesRequest r{.reason = UnsavedReason::Switching, .subject = ""};
    EXPECT_EQ(unsaved_texts(r, en).question, "Save changes before switching to “”?");
    r.reason = UnsavedReason::Closing;
    r.subject = "Dizirev";
    // The flag changes the save caption from "Save & Close" to "Save As…"; the caption for keeping
    // on editing is the same as in the dialog's footer.
    r.save_as = true;
    EXPECT_EQ(unsaved_texts(r, en).save_caption, "Save As…");
    EXPECT_EQ(unsaved_decision_caption(r, en, UnsavedDecision::KeepEditing), "Keep Editing");
    r.save_as = false;
    EXPECT_EQ(unsaved_texts(r, en).save_caption, "Save & Close");
    EXPECT_EQ(unsaved_texts(r, en).question, "Save changes before closing Dizirev?");
}

// [SECTION] Error dialog

TEST(ErrorDialog, DiagnosticsTextHasFourLinesAndTheDetailsOnlyWhenNotBlank) {
    const DialogTexts& en = dialog_texts_for(Language::En);
    // The "v" before the number is added by the function, since the version is passed as plain
    // "0.1.1". The Build and Platform lines are not passed in at all, so this text holds where the
    // function reports exactly these values.
    const std::string four =
        "Product: Dizirev v0.1.1\nBuild: Official Direct Release\nPlatform: Linux · x86_64\n"
        "Summary: The file could not be read.";
    EXPECT_EQ(diagnostics_text("Dizirev", "0.1.1", en, "The file could not be read.", std::nullopt),
              four);
    // Details made of spaces, newlines and tabs count as absent, the same as nullopt, and bring no
    // "Details:" heading.
    EXPECT_EQ(diagnostics_text("Dizirev", "0.1.1", en, "The file could not be read.", " \n\t"),
              four);
    // Details with some text are copied untrimmed: the two leading spaces, which may be a trace's
    // indentation, and the final newline both survive.
    EXPECT_EQ(
        diagnostics_text("Dizirev", "0.1.1", en, "The file could not be read.", "  at decode\n"),
        four + "\nDetails:\n  at decode\n");
}

TEST(ErrorDialog, TraceGutterGrowsWithTheLineCount) {
    // The number column has at least two digits, even for 9 lines or none. A third digit, needed
    // from 100 lines, widens the gutter from 24 to 30.5 points, so 6.5 points per digit.
    EXPECT_EQ(trace_gutter(9), (TraceGutter{2, 24.0f}));
    EXPECT_EQ(trace_gutter(100), (TraceGutter{3, 30.5f}));
    EXPECT_EQ(trace_gutter(0), (TraceGutter{2, 24.0f}));
}

struct ErrorScene {
    // Two lines of details and an open section, so the numbered trace is on the sheet from the
    // first frames without a press on its header.
    ErrorDialogRequest request{.details = "decode failed\nat line 3",
                               .product = "Dizirev",
                               .version = "0.1.1",
                               .summary = "The file could not be read.",
                               .id = tk::Id::of("error"),
                               .details_open = true,
                               .show_retry = true};
    std::vector<ErrorEvent> events;
    void draw(tk::Ui& ui) {
        const ErrorEvent e = error_dialog(request, ui);
        if (e != ErrorEvent::None)
            events.push_back(e);
    }
};

TEST(ErrorDialog, EveryWayOutAnswersInItsFrame) {
    struct Case {
        std::string_view what;
        ErrorEvent want;
    };
    const Case cases[] = {{"Retry", ErrorEvent::Retry},
                          {"Close", ErrorEvent::Close},
                          {"Copy Diagnostics", ErrorEvent::CopiedDiagnostics},
                          {"escape", ErrorEvent::Close},
                          {"outside", ErrorEvent::Close}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SheetBench b;
        ErrorScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        // "escape" and "outside" are this table's own words for input that has no button; the
        // other entries are captions and are clicked as they stand.
        if (c.what == "escape")
            b.frame({tk::test::key(tk::Key::Escape)});
        else if (c.what == "outside")
            b.click_at({20, 20});
        else
            b.click(c.what);
        // Nothing settles between the input and this check, so the event must have been returned
        // in the frames the input itself ran, and exactly once.
        EXPECT_EQ(s.events, std::vector<ErrorEvent>{c.want});
    }
}

TEST(ErrorDialog, TechnicalDetailsShowTheNumberedTraceAndBlankDetailsShowNone) {
    test::SheetBench b;
    ErrorScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    // Line numbers are padded to the two-digit minimum of trace_gutter, hence "01" and not "1".
    // The second detail line is a label of its own, so the text was split at the newline.
    EXPECT_NE(b.find(tk::Role::Label, "01"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "at line 3"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "The file could not be read."), nullptr);
    // The scene draws from the same request by reference, so the change shows in the next frames.
    // Three spaces are used rather than an empty string to reach the rule for blank text.
    s.request.details = "   ";
    b.settle(3);
    EXPECT_EQ(b.find(tk::Role::Label, "01"), nullptr);
}

// A header picture takes the danger glyph's place in the header tile, beside the title; without
// one the tile keeps the glyph and nothing is asked to paint.
TEST(ErrorDialog, AHeaderPictureFillsTheHeaderTile) {
    test::SheetBench b;
    ErrorScene s;
    std::vector<tk::Rect> painted;
    // The callback paints nothing and just notes the rectangle it was given, so the list grows by
    // a call at a time and its last entry is the settled layout.
    s.request.header_picture = [&](const tk::Painter&, tk::Rect r) { painted.push_back(r); };
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    ASSERT_FALSE(painted.empty());
    const tk::Rect tile = painted.back();
    // The tile is 42 points wide with a 6-point margin on either side, which leaves 42 − 12 = 30
    // for the picture in both directions.
    EXPECT_FLOAT_EQ(tile.width(), 42.0f - 12.0f);
    EXPECT_FLOAT_EQ(tile.height(), 42.0f - 12.0f);
    const tk::A11yNode* title = b.find(tk::Role::Label, "Something went wrong");
    ASSERT_NE(title, nullptr);
    // Beside the title means two things here: the picture ends left of where the title begins, and
    // its top lies above the title's bottom edge, so it has not slipped to a row below.
    EXPECT_LT(tile.max.x, title->rect.min.x);
    EXPECT_LT(tile.min.y, title->rect.max.y);
    // The list gathers over all frames, so it must be emptied before the picture is taken away;
    // otherwise the old entries would hide whether painting stopped.
    painted.clear();
    s.request.header_picture = {};
    b.settle(2);
    EXPECT_TRUE(painted.empty());
}

// [SECTION] Progress

TEST(ProgressPercent, HundredOnlyAtCompletionAndNotANumberIsZero) {
    struct Case {
        float fraction;
        int want;
    };
    // The percentage is cut off below completion: 0.996 would round to 100 but must give 99.
    // Values outside the range go to the nearer end, 1.7 to 100 and −0.2 to 0, and a NaN, which no
    // comparison can place, gives 0.
    const Case cases[] = {{0.0f, 0},    {0.0005f, 0}, {0.994f, 99},
                          {0.996f, 99}, {0.999f, 99}, {1.0f, 100},
                          {1.7f, 100},  {-0.2f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(progress_percent(c.fraction), c.want);
    }
}

TEST(ProgressBar, TheValueTextFollowsBusyAndThePercentRule) {
    EXPECT_EQ(progress_bar_new("x", 1.7f).fraction, 1.0f);
    EXPECT_EQ(progress_bar_new("x", -0.2f).fraction, 0.0f);
    // Infinity is treated as no usable number and becomes 0; it is not clamped to 1 like the
    // finite 1.7.
    EXPECT_EQ(progress_bar_new("x", std::numeric_limits<float>::infinity()).fraction, 0.0f);
    ProgressBar bar = progress_bar_new("download", 0.999f);
    bar.show_percent = true;
    EXPECT_EQ(progress_bar_value_text(bar, Language::En), "99%");
    // A busy bar has no known share, so the percentage goes although show_percent is still set. An
    // explicit value_text, set below, is shown even then.
    bar.busy = true;
    EXPECT_EQ(progress_bar_value_text(bar, Language::En), std::nullopt);
    bar.value_text = "3.1 MB of 9 MB";
    EXPECT_EQ(progress_bar_value_text(bar, Language::En), "3.1 MB of 9 MB");
}

// The meshes a bar leaves in the recording sink.
std::vector<tk::shape::Mesh> bar_meshes(test::SheetBench& b, const ProgressBar& bar) {
    // The scene stored in the bench refers to this sink and to the bar, so it is valid for the
    // frames drawn in this call; a caller must set a new scene before drawing on, as the next
    // bar_meshes call does.
    tk::RecordingSink sink;
    b.scene = [&](tk::Ui& ui) {
        sink.shapes.clear();
        // The bar gets a rectangle from x 20 to 320, so it is 300 points wide; the expected fill
        // edge in the test below is worked out from this.
        tk::Ui rec(ui.ctx(), sink, {{20, 20}, {320, 120}}, ui.id("bar"));
        show_progress_bar(bar, rec);
    };
    // Many frames, so that the shapes kept are those of a bar at rest; the sink is cleared at each
    // draw and holds the last frame alone.
    b.settle(20);
    std::vector<tk::shape::Mesh> out;
    for (const auto& s : sink.shapes)
        if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape))
            out.push_back(*m);
    return out;
}

TEST(ProgressBar, DeterminateFillsToTheFractionBusyGlowsAndZeroDrawsOnlyTheTrack) {
    test::SheetBench b;
    ProgressBar bar = progress_bar_new("bar", 0.5f);
    std::vector<tk::shape::Mesh> m = bar_meshes(b, bar);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].vertices.size(), 6u);  // three stops
    // Two vertices per gradient stop, so three stops make 6. The last vertex sits on the right
    // edge of the fill: half of 300 is 150, and the bar starts at 20, which gives 170.
    EXPECT_NEAR(m[0].vertices.back().pos.x, 20.0f + 150.0f, 0.01f);
    bar.busy = true;
    m = bar_meshes(b, bar);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].vertices.size(), 10u);  // five stops
    bar = progress_bar_new("bar", 0.0f);
    // The track is not drawn as a mesh, so an empty list means that there is no fill at all, not
    // even one of zero width.
    EXPECT_TRUE(bar_meshes(b, bar).empty());
}

struct ProgressScene {
    // Cancellable, so Escape and the Cancel button answer until a test sets cancelling.
    ProgressRequest request{.title = "Exporting mix",
                            .status = "Rendering",
                            .fraction = 0.4f,
                            .id = tk::Id::of("progress"),
                            .cancellable = true};
    std::vector<bool> answers;
    // Only a cancel is recorded, so the length of the list is the number of frames in which the
    // dialog asked to cancel.
    void draw(tk::Ui& ui) {
        if (progress_dialog(request, ui))
            answers.push_back(true);
    }
};

TEST(ProgressDialog, CancelAnswersOnceWhileCancellableAndNotWhileCancelling) {
    test::SheetBench b;
    ProgressScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    // Escape acts as the Cancel button here. The request is left unchanged afterwards, so the
    // second size check also covers a repeated answer.
    b.frame({tk::test::key(tk::Key::Escape)});
    EXPECT_EQ(s.answers.size(), 1u);
    b.click_at({20, 20});  // no dismissal by a click outside
    EXPECT_EQ(s.answers.size(), 1u);
    // The owner, not the dialog, moves the request into this state. The "Cancelling…" label then
    // stands in for the button, and the Escape below must leave the count at 1.
    s.request.cancelling = true;
    b.settle(3);
    EXPECT_NE(b.find(tk::Role::Label, "Cancelling…"), nullptr);
    EXPECT_EQ(b.find(tk::Role::Button, "Cancel"), nullptr);
    b.frame({tk::test::key(tk::Key::Escape)});
    EXPECT_EQ(s.answers.size(), 1u);
}

TEST(ProgressDialog, TheFigureNeverShows100BeforeCompletionAndBusyShowsNone) {
    test::SheetBench b;
    ProgressScene s;
    // 99.7 % would round to 100, so this value separates cutting off from rounding.
    s.request.fraction = 0.997f;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle(60);
    EXPECT_NE(b.find(tk::Role::Label, "99%"), nullptr);
    // NaN still counts as a given fraction and shows "0%"; it is nullopt, further down, that makes
    // the dialog busy and removes the figure.
    s.request.fraction = std::numeric_limits<float>::quiet_NaN();
    b.settle(60);
    EXPECT_NE(b.find(tk::Role::Label, "0%"), nullptr);
    s.request.fraction = 1.0f;
    b.settle(60);
    EXPECT_NE(b.find(tk::Role::Label, "100%"), nullptr);
    s.request.fraction = std::nullopt;
    b.settle(3);
    EXPECT_EQ(b.find(tk::Role::Label, "100%"), nullptr);
    // German sets a no-break space before the sign, English none.
    set_language(b.h.ctx, Language::De);
    s.request.fraction = 0.5f;
    b.settle(60);
    EXPECT_NE(b.find(tk::Role::Label, "50\u00A0%"), nullptr);
    // The absence of the English form shows that the label was replaced when the language changed,
    // not joined by a second one.
    EXPECT_EQ(b.find(tk::Role::Label, "50%"), nullptr);
}

TEST(ProgressStepList, MarkersConnectorsAndRowHeights) {
    test::SheetBench b;
    ProgressRequest request{.id = tk::Id::of("steps"),
                            .steps = {{"Decode", StepState::Done},
                                      {"Render", StepState::Active},
                                      {"Write", StepState::Pending}}};
    tk::RecordingSink sink;
    // Measuring a row takes a Ui, so the height is read inside the scene and carried out through
    // this variable.
    float row_h = 0.0f;
    b.scene = [&](tk::Ui& ui) {
        sink.shapes.clear();
        tk::Ui rec(ui.ctx(), sink, {{0, 0}, {400, 400}}, ui.id("steps"));
        progress_step_list(rec, request);
        row_h = step_row_height(rec, "Decode", 300.0f);
    };
    b.settle();
    EXPECT_EQ(row_h, 30.0f);
    std::vector<tk::shape::Path> connectors;
    // Connectors are told from the markers' strokes by their shape: a straight line of two points,
    // exactly 1.2 wide. The width is compared exactly, so a change to it in the list must be made
    // here too, or the count below falls to zero.
    for (const auto& s : sink.shapes)
        if (const auto* l = std::get_if<tk::shape::Path>(&s.shape);
            l && l->points.size() == 2 && l->stroke.width == 1.2f)
            connectors.push_back(*l);
    // A connector joins neighbouring steps, so three steps give two of them and none hangs below
    // the last.
    ASSERT_EQ(connectors.size(), 2u);
    // Rows 30 high, 4 apart: from y₀ + 24.5 to y₀ + 39.5.
    const float y0 = connectors[0].points[0].y - 24.5f;
    EXPECT_NEAR(connectors[0].points[1].y - y0, 39.5f, 0.01f);
    // The first line follows a finished step and the second an active one, so progress can be read
    // from the line colours as well.
    EXPECT_NE(connectors[0].stroke.color, connectors[1].stroke.color);
    EXPECT_NE(b.find(tk::Role::Label, "Render"), nullptr);
    request.steps.clear();
    sink.shapes.clear();
    // One frame is enough, since the list is rebuilt from the request at each draw. With no steps
    // it leaves no shapes at all, not even a background.
    b.frame();
    EXPECT_TRUE(sink.shapes.empty());
}

// [SECTION] Recent list

TEST(RecentPath, SplitsNameAndFolder) {
    struct Case {
        std::string_view path;
        SplitPath want;
    };
    // Both slashes separate. A file directly under the root gets "/" as its folder, for a
    // backslash too, while deeper folders keep their own separators. If nothing follows the last
    // separator, as in "mix.wav/" or "///", there is no name to split off and the whole text is
    // kept as the name.
    const Case cases[] = {
        {"/home/user/Music/mix.wav", {"mix.wav", "/home/user/Music"}},
        {"/mix.wav", {"mix.wav", "/"}},
        {"\\mix.wav", {"mix.wav", "/"}},
        {"mix.wav", {"mix.wav", std::nullopt}},
        {"mix.wav/", {"mix.wav/", std::nullopt}},
        {"C:\\Music\\mix.wav", {"mix.wav", "C:\\Music"}},
        {"///", {"///", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(split_recent_path(c.path), c.want);
    }
}

TEST(RecentPath, OnlyTheCurrentUsersHomeBecomesATilde) {
    struct Case {
        std::string_view folder;
        std::string want;
    };
    // The home must match whole path parts: "/home/anna" begins with "/home/ann" but is another
    // folder and stays. The comparison minds case, so "/HOME/ann" is left alone, and the home
    // itself becomes a bare "~".
    const Case cases[] = {{"/home/ann/Music", "~/Music"},
                          {"/home/ann", "~"},
                          {"/home/anna/Music", "/home/anna/Music"},
                          {"/home/bob/Music", "/home/bob/Music"},
                          {"/homework", "/homework"},
                          {"/HOME/ann", "/HOME/ann"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(shorten_home(c.folder, "/home/ann"), c.want);
    }
    // With no home known the path is returned as it is; an empty prefix, which would match any
    // path, must not turn into a tilde.
    EXPECT_EQ(shorten_home("/home/ann/Music", ""), "/home/ann/Music");
}

TEST(RecentPath, ALongFolderKeepsItsEndAndANameLosesItsEnd) {
    test::SheetBench b;
    // Both results are made inside the scene, where a context with its fonts is at hand for
    // measuring, and are checked after the frames have run.
    std::string folder;
    ElidedText name;
    b.scene = [&](tk::Ui& ui) {
        const tk::FontId mono{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
        folder =
            fit_folder_tail(ui.ctx(), "/home/user/Projects/Clients/2026/Mastering", mono, 110.0f);
        name = elide_to_width(ui.ctx(), "A very long file name of a mix.wav", {.size_pt = 12.5f},
                              100.0f);
    };
    b.settle(4);
    // The two are cut at opposite ends: a folder is recognised by its last part, so the ellipsis
    // goes in front and "/Mastering" stays whole, while a file name keeps its beginning.
    EXPECT_TRUE(folder.starts_with("…"));
    EXPECT_TRUE(folder.ends_with("/Mastering")) << folder;
    EXPECT_TRUE(name.galley.text().starts_with("A very")) << name.galley.text();
    EXPECT_TRUE(name.galley.text().ends_with("…"));
}

TEST(RecentPath, ANonUtf8PathShowsAReplacementAndIsHandedBackByteForByte) {
    // The byte FF cannot occur in UTF-8 and becomes one U+FFFD, while the valid pair C3 A9 passes
    // unchanged. ED A0 80 encodes a surrogate, which UTF-8 forbids, and yields three replacements,
    // one for each byte.
    EXPECT_EQ(displayable_utf8("/tmp/mix\xff.wav"), "/tmp/mix\xEF\xBF\xBD.wav");
    EXPECT_EQ(displayable_utf8("/tmp/caf\xC3\xA9.wav"), "/tmp/caf\xC3\xA9.wav");
    EXPECT_EQ(displayable_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    test::SheetBench b;
    const std::vector<std::string> paths{"/tmp/first.wav", "/tmp/mix\xff.cvproject"};
    RecentChoice choice;
    b.scene = [&](tk::Ui& ui) {
        const RecentChoice c = recent_section(ui, b.palette, {tk::Id::of("stage"), paths, true, ""},
                                              dialog_texts_for(Language::En));
        // Most frames return None; skipping them keeps the last real choice until it is checked,
        // and a later one overwrites it.
        if (c.kind != RecentChoice::Kind::None)
            choice = c;
    };
    b.settle();
    // The row is found by its displayed name with the replacement character, yet the path checked
    // below must equal the stored bytes. Handing back the displayed text would name a file that
    // does not exist.
    const tk::A11yNode* row = b.find(tk::Role::Button, "mix\xEF\xBF\xBD.cvproject");
    ASSERT_NE(row, nullptr);
    b.click_at(row->rect.center());
    EXPECT_EQ(choice.kind, RecentChoice::Kind::Open);
    EXPECT_EQ(choice.path, paths[1]);
    b.click("Clear");
    EXPECT_EQ(choice.kind, RecentChoice::Kind::Clear);
}

TEST(StartupDialog, CardsRecentRowsAndFooterEachGiveTheirOutcome) {
    // A single card takes the full width. Three cards in 541 are 265 wide, so two stand side by
    // side (530) and the rest goes to the gap and rounding. In 200 two halves would be under 100
    // each, so the minimum of 120 applies.
    EXPECT_EQ(startup_card_width(1, 540.0f), 540.0f);
    EXPECT_EQ(startup_card_width(3, 541.0f), 265.0f);
    EXPECT_EQ(startup_card_width(2, 200.0f), 120.0f);
    struct Case {
        std::string_view press;
        StartupOutcome want;
    };
    // The text in the outcome depends on its kind: the action_id rather than the title for a card,
    // the full path for a recent row pressed by its file name, and empty for the other three.
    const Case cases[] = {
        {"Open project", {StartupOutcome::Kind::Action, "project"}},
        {"two.wav", {StartupOutcome::Kind::Recent, "/tmp/two.wav"}},
        {"Try the demo", {StartupOutcome::Kind::Sample, ""}},
        {"Start Blank", {StartupOutcome::Kind::Closed, ""}},
        {"Clear", {StartupOutcome::Kind::ClearRecent, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        // A fresh bench, request and list for each press, so no outcome or focus carries over from
        // the case before.
        test::SheetBench b;
        StartupRequest request{
            .id = tk::Id::of("welcome"),
            .title = "Dizirev",
            .subtitle = "Start a mix",
            .actions =
                {{.action_id = "audio", .title = "Open audio", .icon = Icon{57}, .primary = true},
                 {.action_id = "project", .title = "Open project", .icon = Icon{54}}},
            .recent = {"/tmp/one.wav", "/tmp/two.wav"},
            .sample_caption = "Try the demo"};
        std::vector<StartupOutcome> outcomes;
        b.scene = [&](tk::Ui& ui) {
            StartupOutcome o = startup_dialog(request, ui);
            if (o.kind != StartupOutcome::Kind::None)
                outcomes.push_back(std::move(o));
        };
        b.settle();
        b.click(c.press);
        // Comparing the whole list, not just its last entry, also fails when one press gives two
        // outcomes, such as an action followed by a close.
        EXPECT_EQ(outcomes, std::vector<StartupOutcome>{c.want});
    }
}

}  // namespace
}  // namespace dizirev::kit
