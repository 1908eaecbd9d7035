// The update dialog drawn on a real toolkit context: what each status shows and offers, the
// actions each control returns, the ways it closes, its numbers, and the controller's notices,
// which the dialog must show so that a failure that did not end the work on screen (a switch of
// the automatic setting that could not be stored, a failed install or reveal) is never silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ui_harness.hpp"
#include "updater/ui/dialog.hpp"

namespace dizirev::updater {
namespace {

// The tests draw and compare these values but download nothing, so neither the address nor the
// digest has to lead to a real file. The size matters: it is the 48.2 MB the cards must show.
const Download kRelease{"1.2.0",       "dizirev-1.2.0-linux-x64.AppImage",
                        48'234'496,    std::string(64, 'a'),
                        "https://d/x", "linux-x64",
                        "x86_64",      "appimage"};
// No file has to exist here; the dialog only hands the path back in its install and reveal
// actions.
constexpr const char* kInstaller = "/cache/updates/dizirev-1.2.0-linux-x64.AppImage";

// A 1180 × 760 window with the kit's fonts and dark palette, drawing the dialog every frame.
struct DialogBench {
    tk::test::Harness h;
    UpdateStatus status = status::Idle{};
    bool automatic = false;
    DialogOutcome last;                 // the outcome of the last pass of the last frame
    std::vector<UpdateAction> actions;  // every action of every pass, in order
    bool dismissed = false;

    // The fonts are registered before the first frame, so every text is laid out with them from
    // the start.
    DialogBench() {
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
    }
    tk::FullOutput frame(std::vector<tk::Event> events = {}) {
        // The toolkit may run this function more than once for a frame. The last outcome is
        // overwritten by each pass, while actions are appended and the dismissal is kept once set,
        // so that a click seen in an early pass is not lost to a later one.
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
            last = show_update_dialog(ui, kUpdateDialogId, "0.1.1", automatic, status,
                                      update_strings(ui.ctx()));
            for (const auto& a : last.actions)
                actions.push_back(a);
            dismissed = dismissed || last.dismissed;
        });
    }
    // Draws enough frames for the layout to come to rest, then forgets what they returned. What a
    // test finds afterwards was caused by its own input, and the positions it clicks are those of
    // the settled dialog.
    void settle(int n = 30) {
        for (int i = 0; i < n; ++i)
            frame();
        actions.clear();
        dismissed = false;
    }
    // Returns the first node with this label, whatever its role, so a caption that is both a label
    // and a control needs a search by role as well. The pointer leads into the toolkit's list of
    // nodes: copy what is needed before drawing the next frame.
    [[nodiscard]] const tk::A11yNode* node(std::string_view label) {
        for (const auto& n : h.ctx.a11y().nodes())
            if (n.label == label)
                return &n;
        return nullptr;
    }
    [[nodiscard]] std::vector<std::string> buttons() {
        std::vector<std::string> out;
        for (const auto& n : h.ctx.a11y().nodes())
            if (n.role == tk::Role::Button)
                out.push_back(n.label);
        return out;
    }
    void click(std::string_view label) {
        const tk::A11yNode* n = node(label);
        ASSERT_NE(n, nullptr) << label;
        const tk::Vec2 at = n->rect.center();
        frame({tk::test::move_to(at), tk::test::press(at)});
        frame({tk::test::release(at)});
        frame();
    }
};

struct StatusCase {
    const char* name;
    UpdateStatus status;
    UpdateHeaderMark mark;
    std::vector<std::string> footer;  // the footer's buttons besides Close
    std::vector<std::string> shown;   // texts that must be on screen
    std::vector<std::string> absent;  // texts that must not
};

// One row for each alternative of the status. An empty footer list means that Close is the only
// button there. Texts follow from the release above: 48'234'496 bytes read as 48.2 MB, and
// versions get a v in front. The failure title is listed as absent for idle and for a download
// without a notice, since it must not appear unless something failed.
std::vector<StatusCase> status_cases() {
    return {
        {"idle",
         status::Idle{},
         {209, 1},
         {"Check for updates"},
         {"Automatically check for updates"},
         {"Update did not complete"}},
        {"checking", status::Checking{}, {209, 1}, {}, {"Checking…"}, {}},
        {"up to date",
         status::UpToDate{},
         {139, 2},
         {"Check for updates"},
         {"You are up to date", "v0.1.1"},
         {}},
        {"available",
         status::Available{kRelease},
         {61, 1},
         {"Download update"},
         {"New version", "48.2 MB", "v0.1.1", "v1.2.0"},
         {}},
        {"downloading",
         status::Downloading{12'500'000, 48'234'496},
         {61, 1},
         {},
         {"Downloading"},
         {}},
        {"downloaded",
         status::Downloaded{kRelease, kInstaller, std::nullopt},
         {61, 1},
         {"Install update", "Show downloaded installer"},
         {"New version", "v1.2.0", "48.2 MB"},
         {"Update did not complete"}},
        {"installing", status::Installing{}, {61, 1}, {}, {"Preparing installation…"}, {}},
        {"installed",
         status::Installed{},
         {139, 2},
         {},
         {"Update ready. Save your work, quit the app normally, then reopen it."},
         {}},
        {"failed",
         status::Failed{"The update service could not be reached."},
         {134, 4},
         {"Check for updates"},
         {"Update did not complete", "The update service could not be reached."},
         {}},
        {"incomplete",
         status::Incomplete{},
         {134, 3},
         {"Check for updates"},
         {"Update did not complete"},
         {}},
    };
}

TEST(UpdateDialog, EachStatusShowsItsHeaderTextsAndButtons) {
    const auto cases = status_cases();
    // A status added to the variant fails here until it has a row of its own.
    ASSERT_EQ(cases.size(), std::variant_size_v<UpdateStatus>);
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update_header_mark(c.status), c.mark);
        // A new bench for each case, so no focus, hover or animation carries over from the status
        // before.
        DialogBench b;
        b.status = c.status;
        b.settle();
        EXPECT_NE(b.node("Software Update"), nullptr);
        EXPECT_NE(b.node("v0.1.1"), nullptr);  // the subtitle, and in some cards a badge
        std::vector<std::string> want = c.footer;
        want.emplace_back("Close");  // the footer's own
        for (const auto& label : want)
            EXPECT_NE(b.node(label), nullptr) << label;
        // No button of another status: the three status buttons appear only where listed.
        for (const char* other : {"Check for updates", "Download update", "Install update",
                                  "Show downloaded installer"}) {
            const bool listed = std::find(want.begin(), want.end(), other) != want.end();
            // Works in both directions: a listed button must be there and an unlisted one must
            // not. The role is part of the test because the same words could also stand as plain
            // text.
            EXPECT_EQ(b.node(other) != nullptr && b.node(other)->role == tk::Role::Button, listed)
                << other;
        }
        for (const auto& text : c.shown)
            EXPECT_NE(b.node(text), nullptr) << text;
        for (const auto& text : c.absent)
            EXPECT_EQ(b.node(text), nullptr) << text;
        // The switch for automatic checks is offered in every status, even while work is running.
        EXPECT_NE(b.node("Automatically check for updates"), nullptr);
        EXPECT_TRUE(b.actions.empty());
        EXPECT_FALSE(b.dismissed);
    }
}

TEST(UpdateDialog, EachControlReturnsItsAction) {
    struct Case {
        const char* name;
        UpdateStatus status;
        bool automatic;
        std::string control;
        UpdateAction expected;
    };
    // The expected switch value is the opposite of the automatic setting the case is drawn with:
    // off gives true, on gives false. The last case also shows that the switch works during a
    // download.
    const Case cases[] = {
        {"check from idle", status::Idle{}, false, "Check for updates", action::CheckNow{}},
        {"check again after a failure", status::Failed{"x"}, false, "Check for updates",
         action::CheckNow{}},
        {"download the offer", status::Available{kRelease}, false, "Download update",
         action::StartDownload{kRelease}},
        {"install the download", status::Downloaded{kRelease, kInstaller, std::nullopt}, false,
         "Install update", action::StartInstall{kRelease, kInstaller}},
        {"reveal the installer", status::Downloaded{kRelease, kInstaller, std::nullopt}, false,
         "Show downloaded installer", action::ShowInstaller{kInstaller}},
        {"switch automatic checks on", status::UpToDate{}, false, "Automatically check for updates",
         action::SetAutomatic{true}},
        {"switch them off while downloading", status::Downloading{1, 2}, true,
         "Automatically check for updates", action::SetAutomatic{false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogBench b;
        b.status = c.status;
        b.automatic = c.automatic;
        b.settle();
        const tk::A11yNode* n = nullptr;
        // Searched by hand because the caption of the switch can also stand as a label with the
        // same text, and the node lookup could return that one. Labels are skipped so that the
        // click lands on the control.
        for (const auto& node : b.h.ctx.a11y().nodes())
            if (node.label == c.control && node.role != tk::Role::Label)
                n = &node;
        ASSERT_NE(n, nullptr);
        // Copied before the frames below, which renew the nodes this pointer leads into.
        const tk::Vec2 at = n->rect.center();
        // Press and release come in separate frames, as with a real click. The third frame has no
        // input and would show an action that is returned again.
        b.frame({tk::test::move_to(at), tk::test::press(at)});
        b.frame({tk::test::release(at)});
        b.frame();
        ASSERT_EQ(b.actions.size(), 1u);  // exactly one, in the frame of the click
        // Compared first, for a readable failure: the get below throws if the action is of another
        // kind.
        EXPECT_EQ(b.actions[0].index(), c.expected.index());
        // The expected action picks the type, and only the members it has are compared. A check
        // has none, so its index is enough; an install has both a release and an installer path.
        std::visit(
            [&](const auto& want) {
                using A = std::decay_t<decltype(want)>;
                const A& got = std::get<A>(b.actions[0]);
                if constexpr (std::is_same_v<A, action::SetAutomatic>) {
                    EXPECT_EQ(got.on, want.on);
                }
                if constexpr (requires { want.release; }) {
                    EXPECT_EQ(got.release, want.release);
                }
                if constexpr (requires { want.installer; }) {
                    EXPECT_EQ(got.installer, want.installer);
                }
            },
            c.expected);
        EXPECT_FALSE(b.dismissed);
    }
}

// Each way of closing must return nothing but the dismissal. The cases close during a download or
// a check, and the empty list of actions means that closing the dialog does not ask for that work
// to end.
TEST(UpdateDialog, EveryWayOfClosingDismissesWithoutAnAction) {
    struct Case {
        const char* name;
        std::vector<std::vector<tk::Event>> script;  // one list of events per frame
    };
    // Escape is pressed in one frame and let go in the next. The point (30, 30) is near the corner
    // of the 1180 × 760 window, outside the panel.
    const Case cases[] = {
        {"Escape", {{tk::test::key(tk::Key::Escape)}, {tk::test::key(tk::Key::Escape, false)}}},
        {"a click outside the panel",
         {{tk::test::move_to({30, 30}), tk::test::press({30, 30})}, {tk::test::release({30, 30})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogBench b;
        b.status = status::Downloading{5, 10};
        b.settle();
        for (const auto& events : c.script)
            b.frame(events);
        // The dismissal is gathered over all frames of the script, so it does not matter whether
        // the press or the release brings it about.
        EXPECT_TRUE(b.dismissed);
        EXPECT_TRUE(b.actions.empty());
    }
    // The footer's Close and the header's close button (the same caption, the header's first).
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "header close" : "footer Close");
        DialogBench b;
        b.status = status::Checking{};
        b.settle();
        // Both buttons have the same caption and role, so only their height tells them apart: the
        // smallest y is the header's, the largest the footer's.
        const tk::A11yNode* pick = nullptr;
        for (const auto& n : b.h.ctx.a11y().nodes()) {
            if (n.role == tk::Role::Button && n.label == "Close") {
                if (pick == nullptr ||
                    (header ? n.rect.min.y < pick->rect.min.y : n.rect.min.y > pick->rect.min.y))
                    pick = &n;
            }
        }
        ASSERT_NE(pick, nullptr);
        const tk::Vec2 at = pick->rect.center();
        b.frame({tk::test::move_to(at), tk::test::press(at)});
        b.frame({tk::test::release(at)});
        EXPECT_TRUE(b.dismissed);
        EXPECT_TRUE(b.actions.empty());
    }
}

TEST(UpdateDialog, ANoticeStandsAboveTheWorkItDidNotEnd) {
    const std::string failure = "The update settings could not be written.";
    // Each status that can hold a notice is drawn with the same one, so the title and the text
    // must appear whatever card stands below.
    const UpdateStatus with_notice[] = {
        status::Downloaded{kRelease, kInstaller, failure},
        status::Available{kRelease, failure},
        status::Checking{failure},
        status::Downloading{1, 2, failure},
        status::Installing{failure},
    };
    for (const UpdateStatus& s : with_notice) {
        SCOPED_TRACE(s.index());
        DialogBench b;
        b.status = s;
        b.settle();
        const tk::A11yNode* title = b.node("Update did not complete");
        const tk::A11yNode* text = b.node(failure);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(text, nullptr);
        // Above the status's own card, whose controls stay offered.
        for (const char* below : {"Install update", "Download update", "Checking…", "Downloading",
                                  "Preparing installation…"}) {
            // Only captions of the status being drawn exist, so the others are skipped. Buttons
            // are left out, as is anything that starts at 600 or lower in the 760 high window,
            // because the check is about the card and not the footer.
            if (const tk::A11yNode* n = b.node(below);
                n != nullptr && n->rect.min.y < 600.0f && n->role != tk::Role::Button) {
                // y grows downwards, so the card's text has to start below the lower edge of the
                // notice.
                EXPECT_GT(n->rect.min.y, text->rect.max.y) << below;
            }
        }
        if (std::holds_alternative<status::Downloaded>(s)) {
            EXPECT_NE(b.node("Install update"), nullptr);
        }
    }
}

TEST(UpdateDialog, NumbersReadInDecimalMegabytesWithAFullStop) {
    struct Case {
        std::uint64_t received, total;
        const char* progress;
        float fraction;
    };
    // A megabyte is 1'000'000 bytes, shown with one decimal: 48'234'496 gives 48.234 and so 48.2.
    // The last two rows mark the rounding limit, 0.049999 to 0.0 and 0.05 to 0.1. A total of zero
    // gives an empty bar and not a division by zero. When more arrives than was announced, the bar
    // stops at 1 while the text still shows the real 60.0.
    const Case cases[] = {
        {12'500'000, 48'234'496, "12.5 / 48.2 MB", 12'500'000.0f / 48'234'496.0f},
        {0, 0, "0.0 / 0.0 MB", 0.0f},
        {5, 0, "0.0 / 0.0 MB", 0.0f},
        {60'000'000, 48'234'496, "60.0 / 48.2 MB", 1.0f},  // more than announced: a full bar
        {48'234'496, 48'234'496, "48.2 / 48.2 MB", 1.0f},
        {49'999, 1'000'000, "0.0 / 1.0 MB", 0.049999f},
        {50'000, 1'000'000, "0.1 / 1.0 MB", 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(download_progress_text(c.received, c.total), c.progress);
        EXPECT_FLOAT_EQ(download_fraction(c.received, c.total), c.fraction);
    }
    EXPECT_EQ(megabytes_text(48'234'496), "48.2 MB");
    // Rounds up to the next whole number: 0.999999 becomes 1.0.
    EXPECT_EQ(megabytes_text(999'999), "1.0 MB");
    // One more than a 32-bit count can hold, so the size must be kept in 64 bits. 4294.967 rounds
    // to 4295.0, still in megabytes and without a thousands separator.
    EXPECT_EQ(megabytes_text(4'294'967'296), "4295.0 MB");
}

TEST(UpdateDialog, FollowsTheKitLanguageForTitleAndCloseLabel) {
    DialogBench b;
    // Set before the first frame, so the dialog is never drawn in another language.
    kit::set_language(b.h.ctx, kit::Language::Fr);
    b.settle();
    EXPECT_NE(b.node("Mises à jour"), nullptr);
    const std::string_view close = kit::catalog_lookup(kit::Language::Fr, "window.close");
    // If the French caption were the same as the English one, the count below could not tell
    // whether the language was followed.
    EXPECT_NE(close, "Close");
    int closes = 0;
    for (const auto& n : b.h.ctx.a11y().nodes())
        closes += n.role == tk::Role::Button && n.label == close ? 1 : 0;
    EXPECT_EQ(closes, 2);  // the header's and the footer's
    // This caption is one of the dialog's own texts, while the close label comes from the kit's
    // catalogue; both have to follow the one language setting.
    EXPECT_NE(b.node("Rechercher une mise à jour"), nullptr);
}

// The controller and the dialog together: a switch of the automatic setting that cannot be stored
// while a download is on screen keeps the download and shows the failure above it.
TEST(UpdateDialog, AFailedSwitchOfTheAutomaticSettingIsShown) {
    const test_support::ScratchDir scratch("dizirev-dialog");
    const test_support::EnvOverride config("XDG_CONFIG_HOME", (scratch.path() / "config").string());
    const test_support::EnvOverride cache("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    // Automatic checks off: no check starts by itself.
    const auto prefs_folder = scratch.path() / "config" / "ostrun-software" / "dizirev";
    std::filesystem::create_directories(prefs_folder);
    test_support::write_file(prefs_folder / "updates.json",
                             R"({"automatic":false,"last_check":0,"pending":null})");
    // Apart from the lookup, the host keeps its defaults. The stored preferences keep automatic
    // checks off, so drawing frames sends no request.
    UpdateHost host;
    host.locate = [] { return std::nullopt; };
    // Built after the overrides and the preferences file, so it works in the scratch directory and
    // not in the user's own folders.
    UpdateController controller("dizirev", "0.1.1", host);
    DialogBench b;
    // The bench's frames draw the controller's dialog.
    const auto frame = [&](std::vector<tk::Event> events = {}) {
        b.h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
            // The dialog function is made anew in each pass because it is bound to the interface
            // of that pass.
            controller.show_update_ui(update_dialog(ui));
        });
    };
    frame();
    {
        const std::lock_guard guard(controller.state()->lock);
        // Planted after a first frame, so whatever the controller does at its start is over by
        // then. Opening the dialog by hand is needed because no check will open it.
        controller.state()->open = true;
        controller.state()->status = status::Downloaded{kRelease, kInstaller, std::nullopt};
    }
    for (int i = 0; i < 30; ++i)
        frame();
    // The state before the click: no failure is on screen, so one found later comes from the
    // switch.
    ASSERT_EQ(b.node("Update did not complete"), nullptr);

    // The settings folder cannot be made any more: a file stands where it should be.
    test_support::write_file(scratch.path() / "blocked", "");
    const test_support::EnvOverride broken("XDG_CONFIG_HOME",
                                           (scratch.path() / "blocked").string());
    const tk::A11yNode* toggle = nullptr;
    for (const auto& n : b.h.ctx.a11y().nodes())
        if (n.label == "Automatically check for updates" && n.role != tk::Role::Label)
            toggle = &n;
    ASSERT_NE(toggle, nullptr);
    const tk::Vec2 at = toggle->rect.center();
    frame({tk::test::move_to(at), tk::test::press(at)});
    frame({tk::test::release(at)});
    // The frame that returns the switch has drawn its dialog before the write is tried, so the
    // notice needs a further frame to reach the screen.
    for (int i = 0; i < 3; ++i)
        frame();
    // Copied under the lock and examined after it is released; the pointer taken below leads into
    // this copy.
    UpdateStatus now;
    {
        const std::lock_guard guard(controller.state()->lock);
        now = controller.state()->status;
        EXPECT_FALSE(controller.state()->prefs.automatic);  // the stored value did not change
    }
    const auto* downloaded = std::get_if<status::Downloaded>(&now);
    ASSERT_NE(downloaded, nullptr);
    ASSERT_TRUE(downloaded->notice.has_value());
    EXPECT_NE(b.node("Update did not complete"), nullptr);
    // The text is taken from the controller's own notice, so this ties what it stored to what the
    // dialog shows, whatever the wording.
    EXPECT_NE(b.node(*downloaded->notice), nullptr);
    EXPECT_NE(b.node("Install update"), nullptr);  // a second attempt stays offered
}

}  // namespace
}  // namespace dizirev::updater
