// The shortcuts reference: key texts rewritten for Linux and cut into keycaps, their widths and
// colours, the filter by text and section, and the dialog's chips, empty state and closing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/dialogs/shortcuts.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

// Each case runs the steps in order: linux_key_names rewrites the text, key_alternatives cuts the
// result at its slashes, key_tokens cuts each alternative into caps. The rewrite comes first so
// that a Ctrl / Cmd pair folds into one key: "Ctrl / Cmd+Shift+Z" becomes "Ctrl+Shift+Z", one
// alternative of three caps, while the slash in "Space / Enter" survives and gives two
// alternatives.
TEST(ShortcutKeys, LinuxNamesAlternativesAndTokens) {
    struct Case {
        std::string_view keys;
        std::string_view linux_keys;
        std::vector<std::vector<std::string_view>> caps;  // per alternative
    };
    // A plus can be a key as well as a joiner: "Ctrl++" must give the caps "Ctrl" and "+". Empty
    // text still gives one alternative holding one empty cap, not an empty list.
    const Case cases[] = {
        {"Ctrl / Cmd+Shift+Z", "Ctrl+Shift+Z", {{"Ctrl", "Shift", "Z"}}},
        {"Ctrl/Cmd+S", "Ctrl+S", {{"Ctrl", "S"}}},
        {"Cmd+Option+K", "Ctrl+Alt+K", {{"Ctrl", "Alt", "K"}}},
        {"Option", "Alt", {{"Alt"}}},
        {"Space / Enter", "Space / Enter", {{"Space"}, {"Enter"}}},
        {"Ctrl++", "Ctrl++", {{"Ctrl", "+"}}},
        {"+", "+", {{"+"}}},
        {"Ctrl + +", "Ctrl + +", {{"Ctrl"}}},
        {"Shift + Tab", "Shift + Tab", {{"Shift", "Tab"}}},
        {"", "", {{""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Kept in a named string because the caps gathered below are views; text they point into
        // has to live until the comparison.
        const std::string linux_keys = linux_key_names(c.keys);
        EXPECT_EQ(linux_keys, c.linux_keys);
        std::vector<std::vector<std::string_view>> caps;
        for (const std::string_view alt : key_alternatives(linux_keys))
            caps.push_back(key_tokens(alt));
        EXPECT_EQ(caps, c.caps);
    }
}

TEST(ShortcutKeys, WidthsCountCapsAndSeparatorsAsDrawn) {
    test::SheetBench b;
    tk::Context& ctx = b.h.ctx;
    // The bench calls its scene in every pass, and calling an unset std::function throws, so even
    // a frame that draws nothing needs a scene.
    b.scene = [](tk::Ui&) {};
    b.frame();
    // A one-letter cap and an empty text both get the 26-point minimum.
    EXPECT_EQ(shortcut_keys_width(ctx, "I"), 26.0f);
    EXPECT_EQ(shortcut_keys_width(ctx, ""), 26.0f);
    const float one = shortcut_keys_width(ctx, "K");
    const float two = shortcut_keys_width(ctx, "K / K");
    const float joined = shortcut_keys_width(ctx, "K+K");
    // Strictly greater, because the separator's own glyph takes room beyond the gaps. With a "K"
    // cap of 26 points, both widths must exceed 2 × 26 + 8 = 60.
    EXPECT_GT(two, 2.0f * one + 8.0f);     // "/" and its two 4-point gaps
    EXPECT_GT(joined, 2.0f * one + 8.0f);  // "+" and its gaps

    // The width measured is the width drawn.
    float drawn = 0.0f;
    b.scene = [&](tk::Ui& ui) {
        ui.horizontal([&](tk::Ui& row) {
            const tk::Vec2 start = row.cursor();
            paint_key_chips(row, "Ctrl+Shift+Z / F5", ThemePalette::dark_palette(),
                            ThemePalette::dark_palette().muted, 0.0f);
            // Assigned, not added up, so a frame that runs the scene in more than one pass still
            // leaves the width of a single drawing.
            drawn = row.cursor().x - start.x - 4.0f;  // the spacing after the last cap
        });
    };
    b.frame();
    EXPECT_NEAR(drawn, shortcut_keys_width(ctx, "Ctrl+Shift+Z / F5"), 0.01f);
}

// Values below 0 must give the colours of 0, and values above 1 those of 1. The check that the
// face differs between 0 and 1 keeps the test from passing on a function that ignores the hover
// value.
TEST(ShortcutKeys, KeycapColoursClampTheHoverValue) {
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        EXPECT_EQ(keycap_colors(p, -3.0f), keycap_colors(p, 0.0f));
        EXPECT_EQ(keycap_colors(p, 7.0f), keycap_colors(p, 1.0f));
        EXPECT_NE(keycap_colors(p, 0.0f).face, keycap_colors(p, 1.0f).face);
        EXPECT_NE(keycap_colors(p, 0.0f).base, keycap_colors(p, 0.0f).face);
    }
}

// The filter tests depend on this exact content: five rows in all, "Transport" at index 0,
// "Editing" at index 1, and three key texts containing "Cmd". A change here has to be matched in
// their expected labels, indices and totals.
std::vector<ShortcutGroup> sample_groups() {
    return {{"Transport", {{"Space", "Play or pause"}, {"Cmd+R", "Record"}}, Icon{105}},
            {"Editing", {{"Ctrl / Cmd+Z", "Undo"}, {"Cmd+S", "Save project"}}, Icon{54}},
            {"View", {{"F11", "Full screen"}}, Icon{1}}};
}

TEST(ShortcutFilter, TextAndSectionNarrowTheList) {
    struct Case {
        std::string_view what;
        std::string_view query;
        std::optional<std::size_t> category;
        std::vector<std::string_view> labels;
    };
    // Keys match in both spellings: "ctrl+s" finds "Cmd+S" through its rewritten form, and "cmd"
    // finds the three texts as they were written. "edit" occurs in no row, only in the title
    // "Editing", so both rows there stay. Query and section must both hold, so "save" within
    // section 0 finds nothing.
    const Case cases[] = {
        {"nothing",
         "",
         std::nullopt,
         {"Play or pause", "Record", "Undo", "Save project", "Full screen"}},
        {"white space only",
         "   ",
         std::nullopt,
         {"Play or pause", "Record", "Undo", "Save project", "Full screen"}},
        {"section title keeps all its rows", "edit", std::nullopt, {"Undo", "Save project"}},
        {"rewritten keys", "ctrl+s", std::nullopt, {"Save project"}},
        {"keys as written", "cmd", std::nullopt, {"Record", "Undo", "Save project"}},
        {"label, trimmed and lowered", "  SAVE ", std::nullopt, {"Save project"}},
        {"section only", "", 0, {"Play or pause", "Record"}},
        {"section skips matches elsewhere", "save", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilteredShortcuts f = filter_shortcuts(sample_groups(), c.query, c.category);
        std::vector<std::string_view> labels;
        for (const FilteredShortcutGroup& g : f.groups)
            for (const FilteredShortcutRow& r : g.rows)
                labels.push_back(r.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(f.shown, c.labels.size());
        // The total ignores the filter and stays 5 even when no row is shown.
        EXPECT_EQ(f.total, 5u);
    }
    const FilteredShortcuts f = filter_shortcuts(sample_groups(), "undo", std::nullopt);
    ASSERT_EQ(f.groups.size(), 1u);
    // Groups without a match are dropped, yet a remaining group keeps its index in the unfiltered
    // list: "Editing" comes first in the result but still reports 1.
    EXPECT_EQ(f.groups[0].index, 1u);
    EXPECT_EQ(f.groups[0].rows[0].keys, "Ctrl+Z");
}

// The last argument bounds the section index: a stored 7 is out of range for 5 but valid for 8.
// Reading with 5 hides the index without erasing it, as the next read with 8 shows, and leaves the
// query alone.
TEST(ShortcutFilter, AStaleSectionIndexSelectsNothing) {
    test::SheetBench b;
    const tk::Id id = tk::Id::of("sc");
    store_shortcut_filter(b.h.ctx, id, {"ctrl", 7});
    EXPECT_EQ(shortcuts_view_state(b.h.ctx, id, 5).category, std::nullopt);
    EXPECT_EQ(shortcuts_view_state(b.h.ctx, id, 8).category, std::optional<std::size_t>(7));
    EXPECT_EQ(shortcuts_view_state(b.h.ctx, id, 5).query, "ctrl");
    reset_shortcut_filter(b.h.ctx, id);
    // Read with 8, since with 5 a section left behind by the reset would be hidden by the range
    // check.
    EXPECT_EQ(shortcuts_view_state(b.h.ctx, id, 8).query, "");
    EXPECT_EQ(shortcuts_view_state(b.h.ctx, id, 8).category, std::nullopt);
}

TEST(ShortcutLayout, ListHeightAndKeyColumn) {
    EXPECT_EQ(shortcut_list_height(500.0f), 320.0f);
    EXPECT_EQ(shortcut_list_height(700.0f), 450.0f);
    EXPECT_EQ(shortcut_list_height(1000.0f), 560.0f);
    EXPECT_EQ(shortcut_key_column(476.0f, 30.0f), 80.0f);
    // A wide request is limited to 46% of the available width, and that limit itself stays between
    // 156 and 276: 476 gives 218.96, 100 would give 46 and rises to 156, 1000 would give 460 and
    // falls to 276.
    EXPECT_NEAR(shortcut_key_column(476.0f, 500.0f), 476.0f * 0.46f, 1e-3f);
    EXPECT_EQ(shortcut_key_column(100.0f, 500.0f), 156.0f);
    EXPECT_EQ(shortcut_key_column(1000.0f, 500.0f), 276.0f);
}

// Closes are counted, not flagged, so that a close reported twice shows up as 2. The dialog does
// not clear `shown` here; the test does that, and a hidden dialog is not called at all.
struct ShortcutsScene {
    ShortcutsRequest request{.id = tk::Id::of("shortcuts"), .groups = sample_groups()};
    bool shown = true;
    int closes = 0;
    void draw(tk::Ui& ui) {
        if (shown && shortcuts_dialog(request, ui))
            ++closes;
    }
};

// Returns null when nothing matches; of nodes at equal height the first one wins. The result
// points into the accessibility tree, so read it before running another frame.
const tk::A11yNode* lowest(test::SheetBench& b, tk::Role role, std::string_view label) {
    const tk::A11yNode* found = nullptr;
    for (const tk::A11yNode& n : b.h.ctx.a11y().nodes())
        if (n.role == role && n.label == label &&
            (found == nullptr || n.rect.min.y > found->rect.min.y))
            found = &n;
    return found;
}

// A failed ASSERT leaves only this helper, so the calling test carries on after a missing chip.
void click_chip(test::SheetBench& b, std::string_view title) {
    const tk::A11yNode* chip = b.find(tk::Role::Selectable, title);
    ASSERT_NE(chip, nullptr) << title;
    b.click_at(chip->rect.center());
}

TEST(ShortcutsDialog, ChipsSelectASectionAndClearEmptiesQueryAndSection) {
    test::SheetBench b;
    ShortcutsScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    EXPECT_NE(b.find(tk::Role::Label, "Full screen"), nullptr);
    click_chip(b, "Transport");
    b.settle(3);
    EXPECT_EQ(b.find(tk::Role::Label, "Full screen"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "Record"), nullptr);
    const tk::A11yNode* field = b.find(tk::Role::TextInput, "Filter shortcuts or keys…");
    ASSERT_NE(field, nullptr);
    b.click_at(field->rect.center());
    // "Undo" belongs to "Editing" while "Transport" is still selected, so the list is empty only
    // if query and section apply together. The message below quotes the query without its spaces.
    b.frame({tk::Event{tk::event::Text{" undo "}}});
    b.settle(3);
    EXPECT_NE(b.find(tk::Role::Label, "No shortcuts match “undo”."), nullptr);
    // The search field may have a "Clear" button of its own, so the test takes the lowest one,
    // under the empty message.
    const tk::A11yNode* clear = lowest(b, tk::Role::Button, "Clear");
    ASSERT_NE(clear, nullptr);
    b.click_at(clear->rect.center());
    b.settle(3);
    // "Full screen" is neither in "Transport" nor a match for "undo", so it returns only if both
    // section and query were cleared.
    EXPECT_NE(b.find(tk::Role::Label, "Full screen"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "Undo"), nullptr);
}

TEST(ShortcutsDialog, OneSectionShowsNoChipsAndNoRowsShowsNoClear) {
    test::SheetBench b;
    ShortcutsScene s;
    s.request.groups = {{"Transport", {}, Icon{105}}};
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    EXPECT_EQ(b.find(tk::Role::Selectable, "Transport"), nullptr);
    EXPECT_NE(b.find(tk::Role::Label, "No matching results"), nullptr);
    // Taking the lowest match lets one position check cover the buttons above it as well.
    const tk::A11yNode* clear = lowest(b, tk::Role::Button, "Clear");
    // Only the search field's own clear button may carry the name, never a button under it.
    EXPECT_TRUE(clear == nullptr ||
                clear->rect.max.y <=
                    b.find(tk::Role::TextInput, "Filter shortcuts or keys…")->rect.max.y + 1.0f);
}

TEST(ShortcutsDialog, EveryWayOutClosesOnceAndForgetsTheFilter) {
    for (const std::string_view how : {"escape", "outside", "Close"}) {
        SCOPED_TRACE(how);
        test::SheetBench b;
        ShortcutsScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        click_chip(b, "View");
        b.settle(3);
        // Shows that the "View" filter really hid this row; otherwise finding it after the
        // reopening would prove nothing.
        ASSERT_EQ(b.find(tk::Role::Label, "Record"), nullptr);
        b.close_and_show_again(how, s.closes, s.shown);
        EXPECT_NE(b.find(tk::Role::Label, "Record"), nullptr);
        // Checked again after the reopened dialog has run for 40 frames, so an old close delivered
        // late would be noticed.
        EXPECT_EQ(s.closes, 1);
    }
}

// Only the selected chip has a remove control; it clears the filter, like a second click does.
TEST(ShortcutsDialog, TheSelectedChipsRemoveControlClearsTheCategory) {
    test::SheetBench b;
    ShortcutsScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    EXPECT_EQ(b.find(tk::Role::Button, "Remove"), nullptr);
    click_chip(b, "Transport");
    b.settle(3);
    // Confirms that the selection took effect, so the row's return at the end can be credited to
    // the remove control.
    ASSERT_EQ(b.find(tk::Role::Label, "Full screen"), nullptr);
    const tk::A11yNode* remove = b.find(tk::Role::Button, "Remove");
    ASSERT_NE(remove, nullptr);
    const tk::A11yNode* chip = b.find(tk::Role::Selectable, "Transport");
    ASSERT_NE(chip, nullptr);
    EXPECT_GE(remove->rect.min.x, chip->rect.center().x);  // at the chip's right end
    b.click_at(remove->rect.center());
    b.settle(3);
    EXPECT_NE(b.find(tk::Role::Label, "Full screen"), nullptr);
    EXPECT_EQ(b.find(tk::Role::Button, "Remove"), nullptr);
}

}  // namespace
}  // namespace dizirev::kit
