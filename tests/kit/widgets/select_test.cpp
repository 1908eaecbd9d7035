// The select box: its width and popup height rules, the filter, the popup's keys, and sessions
// through the display-free harness (opening, choosing, reopening, tooltips of long options).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/menus/select.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Key;
using tk::test::key;

SelectOption option(std::string label, bool enabled = true,
                    std::optional<std::string> detail = std::nullopt) {
    SelectOption o;
    o.label = std::move(label);
    o.enabled = enabled;
    o.detail = std::move(detail);
    return o;
}

TEST(SelectGeometry, FieldWidthFollowsTheSpaceThenTheFloor) {
    struct Case {
        float requested, available, want;
    };
    // The request is first cut to the available width, then raised to 72. The floor comes last and
    // wins: 180 in a space of 50 gives 72, wider than the space.
    const Case cases[] = {{500, 300, 300}, {50, 300, 72}, {180, 50, 72}, {180, 400, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_FLOAT_EQ(select_field_width(c.requested, c.available), c.want);
    }
}

TEST(SelectGeometry, PopupLimitTakesTheLargerSideLessTheSearchBox) {
    const tk::Rect screen{{0, 0}, {800, 600}};
    const tk::Rect near_bottom{{10, 548}, {190, 576}};  // 24 from the bottom
    const tk::Rect near_top{{10, 30}, {190, 58}};
    struct Case {
        const char* name;
        tk::Rect field;
        bool search;
        float max;
        float want;
    };
    // The larger side counts: 548 above the low field against 24 below it, and 542 below the high
    // field against 30 above it. From that go 18, or 60 with a search box. A field as tall as the
    // screen leaves 0 on both sides, so the floor of 28 applies.
    const Case cases[] = {
        {"above, no search", near_bottom, false, 1000, 548 - 18},
        {"above, with search", near_bottom, true, 1000, 548 - 60},
        {"below, no search", near_top, false, 1000, 542 - 18},
        {"the caller's maximum", near_bottom, true, 240, 240},
        {"never below 28", {{0, 0}, {100, 600}}, true, 1000, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(select_popup_height_limit(c.field, screen, c.search, c.max), c.want);
    }
}

TEST(SelectFilter, TrimsAndIgnoresCaseInLabelsAndDetails) {
    const std::vector<SelectOption> options{option("FLAC 24-bit"), option("Wave"),
                                            option("Archive", true, "lossless flac copy"),
                                            option("MP3"), option("Flacon", false)};
    // The results are positions in the full list, in its order. Entry 2 matches through its detail
    // alone, and entry 4 is listed although it is disabled: filtering does not look at `enabled`.
    EXPECT_EQ(visible_options(options, "  FLaC  "), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(visible_options(options, ""), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(visible_options(options, " \t "), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(visible_options(options, "ogg").empty());
    // Full Unicode lower-casing, not only ASCII.
    const std::vector<SelectOption> accented{option("ÉCOUTE"), option("Ecoute")};
    // Case is folded but accents are not, so the plain "Ecoute" is no match.
    EXPECT_EQ(visible_options(accented, "écou"), (std::vector<std::size_t>{0}));
}

TEST(SelectKeys, EnterAndArrowsSkipDisabledOptionsWithWrapAround) {
    const std::vector<SelectOption> options{option("A"), option("B", false), option("C")};
    const std::vector<std::size_t> all{0, 1, 2};
    struct Case {
        const char* name;
        std::optional<std::size_t> highlight;
        Key key;
        std::optional<std::size_t> want;
        bool moved;
        bool chosen;
    };
    // With B disabled, the steps run between 0 and 2. In the last case the highlight sits on B: a
    // plain step up from there would give 0, but it is treated as no highlight, so Up starts at
    // the end and gives 2.
    const Case cases[] = {
        {"down with no highlight", std::nullopt, Key::ArrowDown, 0, true, false},
        {"up with no highlight", std::nullopt, Key::ArrowUp, 2, true, false},
        {"enter with no highlight", std::nullopt, Key::Enter, 0, false, true},
        {"down from A skips B", 0, Key::ArrowDown, 2, true, false},
        {"down from C wraps", 2, Key::ArrowDown, 0, true, false},
        {"up from A wraps", 0, Key::ArrowUp, 2, true, false},
        {"enter keeps the highlight", 2, Key::Enter, 2, false, true},
        {"a disabled highlight counts as none", 1, Key::ArrowUp, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new input for each case, so the count below sees this case's key alone.
        tk::FrameInput input({key(c.key)});
        std::optional<std::size_t> h = c.highlight;
        const SelectKeys k = select_popup_keys(input, options, all, h);
        EXPECT_EQ(h, c.want);
        EXPECT_EQ(k.moved, c.moved);
        EXPECT_EQ(k.chosen, c.chosen);
        EXPECT_EQ(input.count_presses(c.key), 0) << "the key is consumed";
    }
    // An empty list takes no key.
    tk::FrameInput input({key(Key::Enter)});
    std::optional<std::size_t> h;
    const std::vector<std::size_t> none;
    EXPECT_FALSE(select_popup_keys(input, options, none, h).chosen);
    // Nothing could be chosen, so Enter stays in the input for whoever reads it next.
    EXPECT_EQ(input.count_presses(Key::Enter), 1);
}

// [SECTION] Sessions

struct SelectSession : ::testing::Test {
    tk::test::Harness h;
    std::vector<SelectOption> options{option("A"), option("B", false), option("C")};
    std::optional<std::size_t> choice;
    std::string query;
    SelectSpec spec;
    // Latched by `build` and not reset by `step`, so it tells whether any frame so far reported a
    // change.
    bool changed = false;
    tk::Rect field;

    // The members declared further down already have their default values here, since member
    // initialisers run before the constructor's body; `build` depends on them. The window size and
    // the salt are set first, so the first frame already uses them.
    SelectSession() {
        h.viewport.screen_rect = {{0, 0}, {600, 400}};
        spec.id_salt = "format";
        h.settle([&](tk::Ui& ui) { build(ui); });
    }
    float space_above = 0.0f;
    float area_width = 0.0f;  // the width the field is laid out in; the whole window when 0
    bool enabled = true;
    void build(tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        if (area_width > 0.0f)
            ui.set_max_width(area_width);
        ui.set_enabled(enabled);
        ui.space(space_above);
        const tk::Response r = show_select(ui, spec, options, choice);
        field = r.rect;
        changed = changed || r.changed;
    }
    // The events go into the first frame alone. The two empty ones give effects that show up a
    // frame later, such as a popup opening or closing, time to arrive before the test looks.
    void step(std::vector<tk::Event> events) {
        h.frame(std::move(events), [&](tk::Ui& ui) { build(ui); });
        for (int i = 0; i < 2; ++i)
            h.frame({}, [&](tk::Ui& ui) { build(ui); });
    }
    // Press and release are separate steps, so one click spans six frames.
    void click(tk::Vec2 p) {
        step({tk::test::move_to(p), tk::test::press(p)});
        step({tk::test::release(p)});
    }
    void press(Key k) { step({key(k), key(k, false)}); }
    // Mirrors the path under which the select files its popup: the root, the salt set in the
    // constructor, then "popup". With another salt, `open` would ask about the wrong popup.
    tk::Id popup() const { return tk::Id::of("root").with("format").with("popup"); }
    bool open() { return tk::is_popup_open(h.ctx, popup()); }
    // Null when no row has that label, which covers a closed popup and a row filtered out alike.
    // Look the row up again after each step, as its position can change.
    const tk::A11yNode* row(const std::string& label) {
        return h.ctx.a11y().find(tk::Role::Selectable, label);
    }
};

TEST_F(SelectSession, ClickOpensAndAClickOnAnOptionChoosesAndCloses) {
    const tk::A11yNode* box = h.ctx.a11y().find(tk::Role::ComboBox, "Select…");
    ASSERT_NE(box, nullptr) << "the placeholder labels the field";
    click(field.center());
    ASSERT_TRUE(open());
    ASSERT_NE(row("C"), nullptr);
    // Both centres are read while the popup is open; the click on B must leave it open for the
    // click on C to land.
    const tk::Vec2 c = row("C")->rect.center();
    const tk::Vec2 b = row("B")->rect.center();
    click(b);
    EXPECT_TRUE(open()) << "a disabled option is not chosen";
    EXPECT_FALSE(choice.has_value());
    click(c);
    EXPECT_EQ(choice, 2u);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(open());
    EXPECT_NE(h.ctx.a11y().find(tk::Role::ComboBox, "C"), nullptr);
}

TEST_F(SelectSession, KeysMoveTheChoiceAndEnterCloses) {
    click(field.center());
    ASSERT_TRUE(open());
    press(Key::ArrowDown);
    EXPECT_EQ(choice, 0u) << "without a keyboard cursor the arrows choose at once";
    press(Key::ArrowDown);
    // The second press goes from 0 past the disabled 1 to 2.
    EXPECT_EQ(choice, 2u);
    EXPECT_TRUE(open());
    // The arrows have already made the choice, so Enter keeps it and only closes the popup.
    press(Key::Enter);
    EXPECT_EQ(choice, 2u);
    EXPECT_FALSE(open());
}

TEST_F(SelectSession, HoldingAnArrowKeepsMovingTheChoice) {
    // Replaces the options after the constructor has drawn the old ones; the frames of the next
    // click pick up the new list.
    options = {option("A"), option("B", false), option("C"), option("D")};
    click(field.center());
    ASSERT_TRUE(open());
    step({key(Key::ArrowDown)});
    EXPECT_EQ(choice, 0u);
    // Each repeat of the held key is one more step, past the disabled B and round again.
    for (const std::size_t want : {2u, 3u, 0u}) {
        step({key(Key::ArrowDown, true, {}, true)});
        EXPECT_EQ(choice, want);
    }
    step({key(Key::ArrowDown, false)});
    EXPECT_EQ(choice, 0u);
    EXPECT_TRUE(open());
}

TEST_F(SelectSession, EnterOnTheFocusedFieldOpensWithoutChoosing) {
    spec.keyboard_cursor = true;
    // The field's id is the popup's path without its last part. Asking for focus directly avoids a
    // click, which would open the popup.
    h.ctx.focus().request_focus(tk::Id::of("root").with("format"), true);
    step({});
    // The popup opens on this same press. If the key remained for the popup's own handling, the
    // first enabled option would be chosen at once.
    press(Key::Enter);
    ASSERT_TRUE(open());
    EXPECT_FALSE(choice.has_value()) << "the opening Enter does not choose";
    // The first press puts the cursor on A, the second skips B and lands on C, which Enter then
    // takes.
    press(Key::ArrowDown);
    press(Key::ArrowDown);
    EXPECT_FALSE(choice.has_value()) << "the cursor moves, the choice waits";
    press(Key::Enter);
    EXPECT_EQ(choice, 2u);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(open());
}

TEST_F(SelectSession, ReopeningClearsTheQueryAndTheKeyboardCursor) {
    // Binding a query is what gives the popup its search box. The select writes through this
    // pointer, so the string has to outlive the frames.
    spec.query = &query;
    spec.keyboard_cursor = true;
    click(field.center());
    ASSERT_TRUE(open());
    step({tk::event::Text{"c"}});  // typed into the search box, which has the focus
    EXPECT_EQ(query, "c");
    EXPECT_EQ(row("A"), nullptr) << "filtered out";
    ASSERT_NE(row("C"), nullptr);
    press(Key::Escape);  // the search box clears its text and the popup stays
    EXPECT_TRUE(query.empty());
    ASSERT_TRUE(open());
    press(Key::ArrowUp);  // the cursor moves to C; nothing is chosen yet
    EXPECT_FALSE(choice.has_value());
    click(field.center());  // closes
    ASSERT_FALSE(open());
    // Written while the popup is closed, so the empty query below can only come from the
    // reopening.
    query = "leftover";
    click(field.center());  // reopens
    ASSERT_TRUE(open());
    EXPECT_TRUE(query.empty());
    press(Key::Enter);  // the cursor was dropped: Enter takes the first enabled option
    // Had the cursor stayed on C, Enter would give 2; the 0 shows that it was forgotten.
    EXPECT_EQ(choice, 0u);
    EXPECT_FALSE(open());
}

TEST_F(SelectSession, ALongOptionShowsItsWholeTextAsATooltip) {
    const std::string long_label =
        "Headphones on the second output, with the long name the driver reports";
    // The detail belongs to the tooltip too: the text looked up below is the label, a line break
    // and then the detail.
    options.push_back(option(long_label, true, "48 kHz"));
    click(field.center());
    ASSERT_TRUE(open());
    ASSERT_NE(row(long_label), nullptr);
    const tk::Vec2 p = row(long_label)->rect.center();
    step({tk::test::move_to(p)});
    // The pointer rests while these frames run; the delay has to pass without another event.
    for (int i = 0; i < 45; ++i)  // past the tooltip delay
        h.frame({}, [&](tk::Ui& ui) { build(ui); });
    EXPECT_NE(h.ctx.a11y().find(tk::Role::Label, long_label + "\n48 kHz"), nullptr);
    // A short option shows none.
    step({tk::test::move_to(row("A")->rect.center())});
    for (int i = 0; i < 45; ++i)
        h.frame({}, [&](tk::Ui& ui) { build(ui); });
    EXPECT_EQ(h.ctx.a11y().find(tk::Role::Label, "A"), nullptr);
}

TEST_F(SelectSession, TheHighlightedRowScrollsIntoView) {
    options.clear();
    for (int i = 0; i < 30; ++i)
        options.push_back(option("Take " + std::to_string(i + 1)));
    spec.max_popup_height = 120.0f;
    spec.keyboard_cursor = true;
    click(field.center());
    ASSERT_TRUE(open());
    ASSERT_NE(row("Take 1"), nullptr);
    // Measured before anything scrolls, when the first row still lies at the top of the view.
    // Adding the height limit of 120 gives the lower edge used below.
    const float list_top = row("Take 1")->rect.min.y;
    const float list_bottom = list_top + 120.0f;
    ASSERT_GT(row("Take 30")->rect.min.y, list_bottom) << "the last row starts out of view";
    // With no cursor yet, Up starts from the end, which brings the farthest row into view with one
    // key.
    press(Key::ArrowUp);  // the cursor wraps to the last row
    EXPECT_LE(row("Take 30")->rect.max.y, list_bottom + 0.5f);
    EXPECT_LT(row("Take 1")->rect.min.y, list_top) << "the list scrolled";
    press(Key::ArrowDown);  // and back to the first
    // Half a point of slack allows for rounding in the scroll position.
    EXPECT_GE(row("Take 1")->rect.min.y, list_top - 0.5f);
}

TEST_F(SelectSession, ALabelTooLongForTheFieldEndsInAnEllipsis) {
    options.push_back(option("Studio interface, main outputs one and two, 48 kHz"));
    // Index 3 is the option just appended after the fixture's three.
    choice = 3;
    spec.width = 140.0f;
    tk::RecordingSink sink;
    // Draws one frame without `build`, because the select has to paint through a ui that records.
    // That ui keeps the outer id, so the field keeps its identity.
    h.frame({}, [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id());
        show_select(rec, spec, options, choice);
    });
    std::vector<std::string> texts;
    for (const auto& s : sink.shapes)
        if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
            texts.push_back(t->text);
    // The popup is closed, so the field's label is the only text painted.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts.front().ends_with("…")) << texts.front();
    // Compares bytes, not characters: the ellipsis alone takes three in UTF-8, so more than three
    // bytes of the label must be gone.
    EXPECT_LT(texts.front().size(), options.back().label.size());
    const tk::A11yNode* box = h.ctx.a11y().find(tk::Role::ComboBox, options.back().label);
    EXPECT_NE(box, nullptr) << "the accessible label is the whole text";
}

TEST_F(SelectSession, NearTheBottomThePopupOpensAbove) {
    space_above = 360.0f;  // the field ends 12 points above the bottom of the 400-high window
    step({});
    ASSERT_GT(field.max.y, 380.0f);
    click(field.center());
    ASSERT_TRUE(open());
    step({});
    for (const char* label : {"A", "B", "C"}) {
        SCOPED_TRACE(label);
        ASSERT_NE(row(label), nullptr);
        // Every row has to end above the field's top edge, so the popup covers no part of the
        // field, and none may start above the window.
        EXPECT_LT(row(label)->rect.max.y, field.min.y);
        EXPECT_GE(row(label)->rect.min.y, 0.0f);
    }
}

TEST_F(SelectSession, ThePopupIsAsWideAsTheFieldItsAreaAllows) {
    struct Case {
        float requested, area, popup;
    };
    // The popup follows the field's width as the area cut it (not the width asked for), but is
    // never narrower than 220.
    const Case cases[] = {{500, 300, 300}, {500, 0, 500}, {120, 300, 220}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " in " << c.area);
        // The previous case leaves its popup open, and a click on the field would then close it
        // instead of opening it.
        tk::close_popup(h.ctx);
        spec.width = c.requested;
        area_width = c.area;
        // Lays the field out at its new width first, so that the click aims at the current
        // rectangle.
        step({});
        click(field.center());
        ASSERT_TRUE(open());
        ASSERT_NE(row("A"), nullptr);
        // The rows fill the popup less its margins of 7 on each side.
        EXPECT_NEAR(row("A")->rect.width(), c.popup - 14.0f, 0.5f);
    }
}

TEST_F(SelectSession, EnterInTheSearchBoxChoosesTheFirstMatch) {
    spec.query = &query;
    for (const bool cursor : {false, true}) {
        SCOPED_TRACE(cursor ? "keyboard cursor" : "arrows choose");
        spec.keyboard_cursor = cursor;
        // The choice outlives a pass, so without the reset the second pass would start with the
        // answer already in place. The query needs none, since reopening empties it.
        choice.reset();
        click(field.center());
        ASSERT_TRUE(open());
        step({tk::event::Text{"c"}});
        ASSERT_EQ(query, "c");
        press(Key::Enter);
        EXPECT_EQ(choice, 2u);
        EXPECT_FALSE(open());
    }
}

TEST_F(SelectSession, DisablingTheInterfaceClosesThePopupForGood) {
    click(field.center());
    ASSERT_TRUE(open());
    enabled = false;
    step({});
    EXPECT_FALSE(open());
    click(field.center());
    EXPECT_FALSE(open()) << "a disabled field does not open";
    enabled = true;
    step({});
    // Disabling really closes the popup and does not merely hide it, so there is nothing to bring
    // back.
    EXPECT_FALSE(open()) << "enabling again leaves it closed";
    EXPECT_FALSE(changed);
}

TEST_F(SelectSession, ALongListWithSearchFitsTheSpaceAboveTheField) {
    for (int i = 0; i < 40; ++i)
        options.push_back(option("Take " + std::to_string(i + 1)));
    spec.query = &query;
    // More than the window is high, so the space above the field sets the limit and not this
    // value: about 360 less 60 for the search box and margins.
    spec.max_popup_height = 1000.0f;
    space_above = 360.0f;
    step({});
    click(field.center());
    ASSERT_TRUE(open());
    step({});
    const tk::A11yNode* search = nullptr;
    // Looks for the role, as the test knows no label for the search box.
    for (const tk::A11yNode& n : h.ctx.a11y().nodes())
        if (n.role == tk::Role::TextInput)
            search = &n;
    ASSERT_NE(search, nullptr);
    ASSERT_NE(row("A"), nullptr);
    EXPECT_LT(search->rect.max.y, row("A")->rect.min.y) << "the search box heads the list";
    // Placed above the field, the popup is not pushed against the window's top (where it would
    // cover the field): its top margin lies inside the window.
    EXPECT_GT(search->rect.min.y, 7.0f);
}

TEST_F(SelectSession, TheBoundIndexIsClampedAndWrittenBack) {
    std::size_t index = 9;
    h.frame({}, [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        SelectSpec s;
        s.id_salt = "bound";
        // Reported as a change without any input from the user: 9 lies past the three options and
        // is brought back to the last one, 2. A caller storing the index therefore learns that it
        // was corrected.
        EXPECT_TRUE(select_index(ui, s, options, index).changed);
    });
    EXPECT_EQ(index, 2u);
}

}  // namespace
}  // namespace dizirev::kit
