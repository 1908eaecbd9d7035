// The notices: splitting the text into blocks and headings into name and licence, the search,
// the dialog's empty state, Copy Notices and what closing leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/dialogs/notices.hpp"
#include "kit/dialogs/program_notices.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

// A heading is split at its last separator, an em dash or hyphen with a space on both sides, and
// only if what follows passes as a licence. "Alpha - Beta - MIT" therefore keeps "Alpha - Beta" as
// its title. The licence words match inside other words and in any case: "Ann Smith" passes
// because "Smith" contains "mit".
TEST(NoticesParser, HeadingsSplitOnlyAtALicenceName) {
    struct Case {
        std::string_view text;
        std::string_view title;
        // Without a licence the title keeps the whole heading, separator included.
        std::optional<std::string_view> licence;
        // Trimmed at both ends, while line ends between its lines stay as they were, "\r\n"
        // included.
        std::string_view body;
    };
    // It ends in a licence word, so only its length can keep it from being split. The cases hold
    // views of this string, so it must outlive them.
    const std::string long_candidate =
        "Alpha - " + std::string(53, 'x') + " MIT";  // 57 bytes after " - "
    const Case cases[] = {
        {"Widgetlib \xE2\x80\x94 Zlib\n  Copyright (c) Widget folk.  \n", "Widgetlib", "Zlib",
         "Copyright (c) Widget folk."},
        {"Alpha - Beta \xE2\x80\x94 MIT License", "Alpha - Beta", "MIT License", ""},
        {"Alpha - Beta - MIT", "Alpha - Beta", "MIT", ""},
        {"Typeface - Ann Smith", "Typeface", "Ann Smith", ""},
        {"Engine \xE2\x80\x94 Proprietary terms\nbody", "Engine \xE2\x80\x94 Proprietary terms",
         std::nullopt, "body"},
        {long_candidate, long_candidate, std::nullopt, ""},
        {"Name\xE2\x80\x94MIT", "Name\xE2\x80\x94MIT", std::nullopt, ""},
        {"Name-MIT", "Name-MIT", std::nullopt, ""},
        // Full-width capitals are not lowered, so "ＭＩＴ" is no licence word.
        {"Lib - \xEF\xBC\xAD\xEF\xBC\xA9\xEF\xBC\xB4", "Lib - \xEF\xBC\xAD\xEF\xBC\xA9\xEF\xBC\xB4",
         std::nullopt, ""},
        {" - MIT", "- MIT", std::nullopt, ""},
        {"Lib \xE2\x80\x94 GPL-2.0-or-later\r\nline one\r\nline two", "Lib", "GPL-2.0-or-later",
         "line one\r\nline two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<NoticeEntry> got = parse_notices(c.text);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].title, c.title);
        EXPECT_EQ(got[0].licence, c.licence);
        EXPECT_EQ(got[0].body, c.body);
    }
}

// A line of spaces, tabs, a carriage return or a no-break space counts as blank, and a run of such
// lines separates just once, so no empty entries appear.
TEST(NoticesParser, BlankLinesOfAnyKindSeparateBlocks) {
    struct Case {
        std::string_view what;
        std::string_view text;
        std::vector<std::string_view> titles;
    };
    const Case cases[] = {
        {"one, two and spaces",
         "A - MIT\nx\n\nB\n\n\nC\n   \nD\r\n\t\r\nE",
         {"A", "B", "C", "D", "E"}},
        {"blank only", "\n \n\t\n\r\n", {}},
        {"empty", "", {}},
        {"leading and trailing blanks", "\n\nOnly\n\n", {"Only"}},
        {"no-break space line", "A\n\xC2\xA0\nB", {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string_view> titles;
        // The titles are compared after the parsed entries are gone, which works only as long as a
        // title is a view into the text and not a string of its own.
        for (const NoticeEntry& e : parse_notices(c.text))
            titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(NoticesSearch, MatchesNameLicenceOrTextInAnyCase) {
    // One entry for each way to match: "MIT" finds Alpha by its licence and Beta, which has none,
    // by its body.
    const std::string text =
        "Alpha \xE2\x80\x94 MIT\nPlain words.\n\nBeta\nmentions Mit here\n\nGamma \xE2\x80\x94 "
        "Apache-2.0\nNothing else.";
    const std::vector<NoticeEntry> all = parse_notices(text);
    struct Case {
        std::string_view query;
        std::vector<std::string_view> titles;
    };
    // The query is trimmed before it is compared, so three spaces list everything, just like an
    // empty query, and "  apache " finds "Apache-2.0".
    const Case cases[] = {{"", {"Alpha", "Beta", "Gamma"}},
                          {"   ", {"Alpha", "Beta", "Gamma"}},
                          {"MIT", {"Alpha", "Beta"}},
                          {"  apache ", {"Gamma"}},
                          {"plain", {"Alpha"}},
                          {"zzz", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string_view> titles;
        for (const NoticeEntry& e : matching_notices(all, c.query))
            titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles);
    }
}

// A chip takes its own width and 30 points more: 400 - 50 - 30 = 320. The minimum is 120 beside a
// chip, so 160 - 80 - 30 = 50 becomes 120, and 180 without one, even where only 100 points are
// available.
TEST(NoticesLayout, TheTitleColumnMakesRoomForTheLicenceChip) {
    EXPECT_EQ(notice_title_width(400.0f, std::nullopt), 400.0f);
    EXPECT_EQ(notice_title_width(100.0f, std::nullopt), 180.0f);
    EXPECT_EQ(notice_title_width(400.0f, 50.0f), 320.0f);
    EXPECT_EQ(notice_title_width(160.0f, 80.0f), 120.0f);
}

TEST(ProgramNotices, EveryLibraryAndFontHasAnEntryWithItsLicence) {
    const std::vector<NoticeEntry> entries = parse_notices(program_notices());
    const std::string_view wanted[] = {
        "Dear ImGui", "SDL2", "libpng", "Brotli", "nlohmann-json", "libsoxr", "FFmpeg", "libzip",
        "zlib", "OpenSSL", "libcurl", "ICU", "oneTBB", "libxcb", "xkbcommon", "ALSA", "{fmt}",
        "FreeType",
        // The font packages scripts/bootstrap installs for the interface and the instruments.
        "fonts-inter", "fonts-dejavu-core", "fonts-noto-cjk", "fonts-noto-core",
        "fonts-roboto-unhinted", "fonts-lobster", "fonts-dseg", "fonts-arphic-ukai",
        "fonts-symbola"};
    for (const std::string_view name : wanted) {
        SCOPED_TRACE(name);
        // Looks for the name anywhere in the title, so a heading may say more than the name.
        const auto it = std::ranges::find_if(entries, [&](const NoticeEntry& e) {
            return e.title.find(name) != std::string_view::npos;
        });
        ASSERT_NE(it, entries.end());
        EXPECT_TRUE(it->licence.has_value());
        EXPECT_FALSE(it->body.empty());
    }
    // Covers the entries not listed above as well. A blank line inside a licence text would start
    // a new entry, and this loop catches it when its first line names no licence.
    for (const NoticeEntry& e : entries) {
        SCOPED_TRACE(e.title);
        EXPECT_TRUE(e.licence.has_value());
    }
}

constexpr std::string_view kNotices =
    "Alpha \xE2\x80\x94 MIT\nPermission is granted.\n\nBeta \xE2\x80\x94 Zlib\nNo warranty.";

// Plays the caller: the dialog reports that it closed, and the scene counts it. `shown` is left
// alone here, so hiding the dialog is up to the test.
struct NoticesScene {
    NoticesRequest request{.id = tk::Id::of("notices"), .text = kNotices};
    bool shown = true;
    int closes = 0;
    void draw(tk::Ui& ui) {
        if (shown && notices_dialog(request, ui))
            ++closes;
    }
};

// Focuses the search field with a click, sends the text as one event and lets the list settle. A
// failed assertion ends only this helper, not the test that called it.
void type_query(test::SheetBench& b, std::string_view text) {
    const tk::A11yNode* field = b.find(tk::Role::TextInput, "Filter licenses or libraries…");
    ASSERT_NE(field, nullptr);
    b.click_at(field->rect.center());
    b.frame({tk::Event{tk::event::Text{std::string(text)}}});
    b.settle(3);
}

TEST(NoticesDialog, AQueryWithoutMatchesShowsTheEmptyStateAndClearBringsTheListBack) {
    test::SheetBench b;
    NoticesScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    EXPECT_NE(b.find(tk::Role::Label, "Alpha"), nullptr);
    type_query(b, "nothing like it");
    EXPECT_EQ(b.find(tk::Role::Label, "Alpha"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "No matching results"), nullptr);
    const tk::A11yNode* clear = nullptr;
    // More than one button can be labelled "Clear", so the lowest on screen is taken, which is the
    // one in the empty state below the search field.
    for (const tk::A11yNode& n : b.h.ctx.a11y().nodes())
        if (n.role == tk::Role::Button && n.label == "Clear" &&
            (clear == nullptr || n.rect.min.y > clear->rect.min.y))
            clear = &n;
    ASSERT_NE(clear, nullptr);
    b.click_at(clear->rect.center());
    b.settle(3);
    EXPECT_NE(b.find(tk::Role::Label, "Alpha"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "Beta"), nullptr);
    EXPECT_EQ(b.find(tk::Role::Label, "No matching results"), nullptr);
}

TEST(NoticesDialog, CopyNoticesCopiesTheWholeTextWhileFiltered) {
    test::SheetBench b;
    NoticesScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    type_query(b, "zlib");
    // Shows that the filter is in force, so the full text copied below cannot come from an
    // unfiltered list.
    EXPECT_EQ(b.find(tk::Role::Label, "Alpha"), nullptr);
    const tk::A11yNode* copy = b.find(tk::Role::Button, "Copy Notices");
    ASSERT_NE(copy, nullptr);
    const tk::Vec2 at = copy->rect.center();
    // The click is spelled out because the copied text is read from the output of the frame in
    // which the button is released.
    b.frame({tk::test::move_to(at), tk::test::press(at)});
    const tk::FullOutput out = b.frame({tk::test::release(at)});
    EXPECT_EQ(out.platform.copied_text, kNotices);
}

TEST(NoticesDialog, EveryWayOutClosesOnceAndTheNextOpeningIsUnfiltered) {
    for (const std::string_view how : {"escape", "outside", "Close"}) {
        SCOPED_TRACE(how);
        test::SheetBench b;
        NoticesScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        // Leaves a filter behind for the next opening to drop. Alpha has to be hidden before
        // closing, or seeing it afterwards would prove nothing.
        type_query(b, "zlib");
        ASSERT_EQ(b.find(tk::Role::Label, "Alpha"), nullptr);
        // Escape in the search field empties it first; from elsewhere it closes.
        b.close_and_show_again(how, s.closes, s.shown);
        EXPECT_NE(b.find(tk::Role::Label, "Alpha"), nullptr);
        // Checked after the dialog has been shown again, so a second close reported on reopening
        // would count too.
        EXPECT_EQ(s.closes, 1);
    }
}

}  // namespace
}  // namespace dizirev::kit
