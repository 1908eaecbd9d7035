// Menu keyboard navigation: the focus step table, the menu records (registration order, extents,
// the shared row width) and scripted keyboard and pointer sessions over a bar of three menus,
// driven through the display-free harness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/menus/menu_nav.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Id;
using tk::Key;
using tk::test::key;

const Id kA = Id::of("a");
const Id kB = Id::of("b");
const Id kC = Id::of("c");
// This id is in none of the item lists and stands for focus held by some other widget.
const Id kElsewhere = Id::of("elsewhere");

// Tests the step as a pure function of the list, the focused id and the move, with no frame or
// focus state involved.
TEST(MenuFocusStep, MovesOverEnabledItemsWithWrapAround) {
    // The disabled item is in the middle, so a step in either direction has to pass over it.
    const std::vector<MenuNavItem> abc{{kA, true}, {kB, false}, {kC, true}};
    struct Case {
        const char* name;
        std::vector<MenuNavItem> items;
        std::optional<Id> current;
        FocusMove move;
        bool backward;
        std::optional<Id> want;
    };
    // A focused id that is missing or disabled counts as no focus: a forward step then gives the
    // first enabled item and a backward step the last. With kB focused and backward set, the
    // result is therefore kC and not its neighbour kA.
    const Case cases[] = {
        {"down from the last wraps to the first", abc, kC, FocusMove::Adjacent, false, kA},
        {"up from the last skips the disabled", abc, kC, FocusMove::Adjacent, true, kA},
        {"up from the first wraps to the last", abc, kA, FocusMove::Adjacent, true, kC},
        {"down from the first skips the disabled", abc, kA, FocusMove::Adjacent, false, kC},
        {"home", abc, kC, FocusMove::First, false, kA},
        {"end", abc, kA, FocusMove::Last, false, kC},
        {"nothing focused, down", abc, std::nullopt, FocusMove::Adjacent, false, kA},
        {"nothing focused, up", abc, std::nullopt, FocusMove::Adjacent, true, kC},
        {"focus outside the list, down", abc, kElsewhere, FocusMove::Adjacent, false, kA},
        {"a disabled item focused moves from the ends", abc, kB, FocusMove::Adjacent, true, kC},
        {"no enabled item", {{kA, false}, {kB, false}}, kA, FocusMove::First, false, std::nullopt},
        {"empty list", {}, std::nullopt, FocusMove::Adjacent, false, std::nullopt},
        {"one item wraps onto itself", {{kA, true}}, kA, FocusMove::Adjacent, false, kA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menu_focus_step(c.items, c.current, c.move, c.backward), c.want);
    }
}

TEST(ConsumeKey, TakesEveryPressWithoutCtrlOrCommand) {
    // Two of the three Down presses qualify, the plain one and the one with Shift. The first call
    // takes both at once, which is why the second call finds nothing.
    tk::FrameInput input({key(Key::ArrowDown), key(Key::ArrowDown, true, {.shift = true}),
                          key(Key::ArrowDown, true, {.ctrl = true}), key(Key::Escape)});
    EXPECT_TRUE(consume_key(input, Key::ArrowDown));
    EXPECT_FALSE(consume_key(input, Key::ArrowDown));
    EXPECT_EQ(input.count_presses(Key::ArrowDown), 1);  // the Ctrl press stays for shortcuts
    EXPECT_TRUE(consume_key(input, Key::Escape));
    // The Ctrl press is still in the input, so this also shows that the navigation query ignores
    // it.
    EXPECT_FALSE(consume_nav_key(input));
}

// Repeats may move the focus, but a repeated Enter or Escape would act again on whatever the first
// press led to, such as the next menu up.
TEST(ConsumeKey, AHeldNavigationKeyRepeatsButEscapeAndEnterActOncePerPress) {
    // The last argument of key() marks the press as a repeat of a held key.
    const auto held = [](Key k) { return key(k, true, {}, true); };
    struct Case {
        Key key;
        bool taken;
    };
    const Case cases[] = {{Key::ArrowDown, true},  {Key::ArrowUp, true}, {Key::ArrowLeft, true},
                          {Key::ArrowRight, true}, {Key::Home, true},    {Key::End, true},
                          {Key::Escape, false},    {Key::Enter, false},  {Key::Space, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tk::key_name(c.key));
        tk::FrameInput input({held(c.key), held(c.key)});
        EXPECT_EQ(consume_key(input, c.key), c.taken);
        // The second argument makes the count include repeats. A key that is taken loses both of
        // its events in one call, and one that is refused leaves both in the input.
        EXPECT_EQ(input.count_presses(c.key, true), c.taken ? 0 : 2);
    }
}

// [SECTION] Records inside a menu popup

struct PopupFixture : ::testing::Test {
    tk::test::Harness h;
    Id popup = Id::of("test-popup");
    // The tests below rely on this size: the popup must stay within a height of 500, and the
    // clicks outside it must land on the screen.
    PopupFixture() { h.viewport.screen_rect = {{0, 0}, {900, 500}}; }

    // Runs one frame with the popup's contents. The popup must have been opened with open_popup
    // before, since show() does not open it.
    tk::FullOutput show(const std::function<void(tk::Ui&)>& contents,
                        std::vector<tk::Event> events = {}) {
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(ThemePalette::dark_palette(), ui);
            const tk::Rect anchor = ui.allocate({80, 26});
            // The frame's minimum width is read from the menu's record before the contents run, so
            // it reflects what earlier passes measured. This is why a change of width needs
            // another pass.
            tk::show_popup(
                ui, popup, anchor,
                menu_popup_frame(ThemePalette::dark_palette(), menu_min_width(ui.ctx(), popup)),
                true, [&](tk::Ui& m) {
                    // The last two fields of the link stay empty, which makes this a menu that
                    // belongs to no bar.
                    menu_panel(m, MenuLink{Id::of("opener"), popup, {}, {}}, contents);
                });
        });
    }
};

// The record must list the items as they were drawn, including disabled ones, and must ignore
// widths that are not finite.
TEST_F(PopupFixture, ItemsRegisterInDrawingOrderAndOutsideAMenuNothing) {
    tk::open_popup(h.ctx, popup);
    std::vector<std::pair<Id, bool>> drawn;
    const auto contents = [&](tk::Ui& m) {
        // The labels are not in alphabetical order, so a record that sorted them would not match.
        for (const char* label : {"Zeta", "Alpha", "Mid"}) {
            tk::Response r;
            r.id = m.id(label);
            r.enabled = std::string(label) != "Alpha";
            register_menu_item(m, r);
        }
        menu_nav_set_extent(m, std::numeric_limits<float>::infinity());
        menu_nav_set_extent(m, std::numeric_limits<float>::quiet_NaN());
        menu_nav_set_extent(m, 240.0f);
    };
    // Showing the menu three times also proves that the list is rebuilt: if items piled up, there
    // would be nine instead of three.
    for (int i = 0; i < 3; ++i)
        show(contents);
    const auto s = load_menu_nav(h.ctx, popup);
    ASSERT_TRUE(s.has_value());
    // Inside the menu m.id(label) is the popup's id combined with the label, so the expected ids
    // can be built without drawing.
    const Id base = popup;
    const std::vector<MenuNavItem> want{
        {base.with("Zeta"), true}, {base.with("Alpha"), false}, {base.with("Mid"), true}};
    EXPECT_EQ(s->items, want);
    EXPECT_FLOAT_EQ(s->extent, 240.0f);  // the non-finite widths were ignored
    EXPECT_FLOAT_EQ(menu_min_width(h.ctx, popup), 240.0f);

    // Outside any menu, nothing registers and no record appears.
    const Id loose = Id::of("loose");
    // The same calls on the root Ui have no menu to belong to and must leave no record behind.
    h.frame({}, [&](tk::Ui& ui) {
        tk::Response r;
        r.id = loose;
        register_menu_item(ui, r);
        menu_nav_set_extent(ui, 500.0f);
    });
    EXPECT_FALSE(load_menu_nav(h.ctx, Id::of("root")).has_value());
    EXPECT_EQ(h.ctx.memory().get<MenuNavState>(menu_nav_key(loose)), nullptr);
}

// The rows share the widest extent, held in the menu's record between frames. Small changes are
// ignored, because each accepted change costs a discarded pass.
TEST_F(PopupFixture, RowsShareTheWidestWidthWithHalfAPointOfHysteresis) {
    tk::open_popup(h.ctx, popup);
    // The widest is neither first nor last, so keeping either of those would give the wrong width.
    // The lambda captures the vector by reference, and the cases below change it.
    std::vector<float> widths{180, 250, 240};
    const auto contents = [&](tk::Ui& m) {
        for (float w : widths)
            menu_nav_set_extent(m, w);
    };
    // The first showing is a sizing pass: the width change discards it once.
    const auto first = show(contents);
    EXPECT_EQ(first.passes, 2);
    EXPECT_FLOAT_EQ(menu_min_width(h.ctx, popup), 250.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(show(contents).passes, 1) << "a settled menu discards nothing";

    struct Case {
        std::vector<float> rows;
        float want;
    };
    // The rows build on each other. From 250, a width of 250.4 is within half a point and changes
    // nothing, 251 is a full point away and is taken, and 100 falls back to the narrowest width of
    // 232.
    const Case cases[] = {{{250.4f}, 250.0f}, {{251.0f}, 251.0f}, {{100.0f}, 232.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.front());
        widths = c.rows;
        show(contents);
        EXPECT_FLOAT_EQ(menu_min_width(h.ctx, popup), c.want);
    }
    // A record without a width, or a NaN width, reads as the narrowest menu.
    EXPECT_FLOAT_EQ(menu_min_width(h.ctx, Id::of("never shown")), 232.0f);
    // The state is stored directly, because a NaN extent is dropped on the normal path and would
    // not get into a record that way.
    MenuNavState nan_state;
    nan_state.width = std::numeric_limits<float>::quiet_NaN();
    store_menu_nav(h.ctx, Id::of("nan"), nan_state);
    EXPECT_FLOAT_EQ(menu_min_width(h.ctx, Id::of("nan")), 232.0f);
}

TEST_F(PopupFixture, AKeyDuringTheSizingPassWaitsForTheNextPass) {
    tk::open_popup(h.ctx, popup);
    // The entry is a request for focus on the last row that waits in the menu's record. It is set
    // before any row exists.
    arm_menu_entry(h.ctx, popup, EntryEdge::Last);
    const auto contents = [&](tk::Ui& m) {
        menu_row(m, MenuRowSpec::named("One"));
        menu_row(m, MenuRowSpec::named("Two"));
    };
    // The first showing is laid out invisibly: the entry is kept and used by the shown pass.
    const auto out = show(contents);
    EXPECT_EQ(out.passes, 2);
    // Both passes belong to one frame. Had the invisible first pass used up the entry, focus would
    // not have reached the last row in the pass that is shown.
    EXPECT_EQ(h.ctx.focus().focused(), popup.with("Two"));
    // A used entry must be cleared, or it would pull the focus back to the last row on later
    // frames.
    EXPECT_EQ(load_menu_nav(h.ctx, popup)->entry, EntryEdge::None);
}

TEST_F(PopupFixture, OutsideABarLeftAndRightDoNothingAndEscapeGoesBackToTheOpener) {
    tk::open_popup(h.ctx, popup);
    const auto contents = [&](tk::Ui& m) {
        menu_row(m, MenuRowSpec::named("Rename"));
        menu_row(m, MenuRowSpec::named("Delete"));
    };
    // The sizing pass and any change of width are over after these frames, so the keys below meet
    // a settled menu.
    for (int i = 0; i < 3; ++i)
        show(contents);
    // The frame without events after the key gives a requested change of focus time to take effect
    // before it is checked.
    const auto press = [&](Key k) {
        show(contents, {key(k), key(k, false)});
        show(contents);
    };
    press(Key::ArrowDown);
    ASSERT_EQ(h.ctx.focus().focused(), popup.with("Rename"));
    for (const Key k : {Key::ArrowLeft, Key::ArrowRight}) {
        SCOPED_TRACE(tk::key_name(k));
        press(k);
        EXPECT_TRUE(tk::is_popup_open(h.ctx, popup));
        EXPECT_EQ(h.ctx.focus().focused(), popup.with("Rename"));
    }
    press(Key::ArrowUp);
    EXPECT_EQ(h.ctx.focus().focused(), popup.with("Delete")) << "wraps to the last row";
    // One frame with the key is enough here, because the popup is checked for being closed and not
    // for where the focus went.
    show(contents, {key(Key::Escape), key(Key::Escape, false)});
    EXPECT_FALSE(tk::is_popup_open(h.ctx, popup));
    // The opener is just an id in this fixture and is not drawn, so the test reads the flag in the
    // record instead of the focus.
    EXPECT_TRUE(load_menu_nav(h.ctx, popup)->closed_by_key);
}

TEST_F(PopupFixture, APopupStaysOnScreenWhenItFitsOnNeitherSideOfItsAnchor) {
    // Anchors as tall as the window leave no room below or above: the popup is pulled up (or
    // down) into the window rather than hung outside it.
    struct Case {
        const char* name;
        float top, height;
    };
    // With a window height of 500, the first anchor covers 0 to 480 and leaves 20 points below it.
    // The second covers 20 to 500 and leaves 20 above.
    const Case cases[] = {{"little room below", 0, 480}, {"little room above", 20, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one harness, so the popup of the previous case is closed first.
        tk::close_popup(h.ctx);
        tk::open_popup(h.ctx, popup);
        std::optional<tk::PopupResult> shown;
        for (int i = 0; i < 3; ++i)
            h.frame({}, [&](tk::Ui& ui) {
                apply_theme_in_ui(ThemePalette::dark_palette(), ui);
                const tk::Rect anchor = tk::Rect::from_min_size({100, c.top}, {200, c.height});
                shown = tk::show_popup(
                    ui, popup, anchor, menu_popup_frame(ThemePalette::dark_palette(), 232.0f), true,
                    [&](tk::Ui& m) {
                        for (const char* label : {"Cut", "Copy", "Paste", "Delete"})
                            menu_row(m, MenuRowSpec::named(label));
                    });
            });
        ASSERT_TRUE(shown.has_value());
        // The popup is taller than 100 points while either side offers 20 at most, so the checks
        // below really cover the case where it fits on neither side.
        EXPECT_GT(shown->rect.height(), 100.0f);
        EXPECT_GE(shown->rect.min.y, 0.0f);
        EXPECT_LE(shown->rect.max.y, 500.0f);
    }
}

// A context menu opens on a secondary click and ignores a primary one, while a button's popup
// toggles on primary clicks.
TEST_F(PopupFixture, ContextAndButtonPopupsToggleOnTheirClicks) {
    tk::Response target;
    int rows = 0;
    // The scene stores the button's response in `target`, from which the test takes the place to
    // click and the popup's id.
    const auto scene = [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        target = ui.button("Track");
        context_menu_popup(ui, target, [&](tk::Ui& m) {
            ++rows;
            menu_row(m, MenuRowSpec::named("Rename"));
        });
    };
    // The button's rect has to be final before its centre is used for the clicks.
    h.settle(scene);
    const tk::Vec2 at = target.rect.center();
    // context_menu_popup takes no id, so its popup is found under the target's id combined with
    // "popup". button_popup further down is given its id.
    const tk::Id popup_id = target.id.with("popup");
    h.frame({tk::test::move_to(at), tk::test::press(at)}, scene);
    h.frame({tk::test::release(at)}, scene);
    EXPECT_FALSE(tk::is_popup_open(h.ctx, popup_id)) << "a primary click opens no context menu";
    h.frame({tk::test::press(at, tk::PointerButton::Secondary)}, scene);
    h.frame({tk::test::release(at, tk::PointerButton::Secondary)}, scene);
    h.frame({}, scene);
    EXPECT_TRUE(tk::is_popup_open(h.ctx, popup_id));
    // More than zero is enough to ask for, since the contents run once per pass and the number of
    // passes does not matter here.
    EXPECT_GT(rows, 0);
    // A press outside closes it.
    h.frame({tk::test::move_to({390, 290}), tk::test::press({390, 290})}, scene);
    h.frame({tk::test::release({390, 290})}, scene);
    EXPECT_FALSE(tk::is_popup_open(h.ctx, popup_id));

    // A button's popup opens on a primary click and closes on the next.
    const tk::Id menu = Id::of("presets-menu");
    const auto buttons = [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        target = ui.button("Presets");
        button_popup(ui, target, menu, [&](tk::Ui& m) { menu_row(m, MenuRowSpec::named("Save")); });
    };
    h.settle(buttons);
    const tk::Vec2 b = target.rect.center();
    // The same click is sent twice on the same button: the first must open the popup and the
    // second close it.
    for (const bool want : {true, false}) {
        h.frame({tk::test::move_to(b), tk::test::press(b)}, buttons);
        h.frame({tk::test::release(b)}, buttons);
        EXPECT_EQ(tk::is_popup_open(h.ctx, menu), want);
    }
}

// [SECTION] A bar of three menus

struct MenuBarSession : ::testing::Test {
    tk::test::Harness h;
    const Id bar = Id::of("main-bar");
    const Id root = Id::of("root");
    // build() reads these three flags on each run. A test that changes one has to run a step
    // before the menus show it.
    bool undo_enabled = false;
    bool edit_enabled = true;
    bool zoom_enabled = true;
    // Labels of the rows that reported a click, in order. Comparing the whole vector also catches
    // a row that was chosen twice.
    std::vector<std::string> chosen;

    MenuBarSession() {
        h.viewport.screen_rect = {{0, 0}, {900, 500}};
        h.settle([&](tk::Ui& ui) { build(ui); });
    }

    // A row counts as chosen when its response says clicked, and that covers Enter on a focused
    // row as well as the pointer.
    void row(tk::Ui& m, const char* label, bool enabled = true) {
        if (menu_row(m, MenuRowSpec::named(label, enabled)).clicked())
            chosen.emplace_back(label);
    }

    // The scene under test: File holds plain rows and the submenu Recent, Edit starts with a
    // disabled row, and View has a single row that can be disabled to leave the menu without any
    // choice.
    void build(tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        menu_bar(ui, bar, [&](tk::Ui& b) {
            menu_button(b, "File", true, [&](tk::Ui& m) {
                row(m, "New");
                row(m, "Open");
                menu_button(m, "Recent", true, [&](tk::Ui& s) {
                    row(s, "Mix A");
                    row(s, "Mix B");
                });
                row(m, "Quit");
            });
            menu_button(b, "Edit", edit_enabled, [&](tk::Ui& m) {
                row(m, "Undo", undo_enabled);
                row(m, "Cut");
                row(m, "Copy");
            });
            menu_button(b, "View", true, [&](tk::Ui& m) { row(m, "Zoom", zoom_enabled); });
        });
    }

    // One frame with the events, then the frames its repaint requests would bring.
    void step(std::vector<tk::Event> events) {
        h.frame(std::move(events), [&](tk::Ui& ui) { build(ui); });
        // Opening a popup, laying it out and moving the focus into it can take more than the frame
        // with the key, so two frames without events follow before a test looks at the result.
        for (int i = 0; i < 2; ++i)
            h.frame({}, [&](tk::Ui& ui) { build(ui); });
    }
    // A key's press and release share one frame, unlike the pointer's in click().
    void press(Key k) { step({key(k), key(k, false)}); }
    // A press and its release arrive in separate frames, as the shells' input queue hands them.
    void click(tk::Vec2 p) {
        step({tk::test::press(p)});
        step({tk::test::release(p)});
    }

    // The ids are rebuilt from the labels by the same chain the widgets use: root, "File",
    // "popup", "Recent", "submenu", "Mix A". Bar entries hang from the root's id and not from
    // `bar`, and a submenu uses "submenu" where a bar menu uses "popup".
    Id entry(const char* label) const { return root.with(label); }
    Id popup_of(const char* label) const { return entry(label).with("popup"); }
    Id item(const char* menu, const char* label) const { return popup_of(menu).with(label); }
    Id recent_popup() const { return item("File", "Recent").with("submenu"); }
    std::optional<Id> focused() { return h.ctx.focus().focused(); }
    bool open(const char* menu) { return tk::is_popup_open(h.ctx, popup_of(menu)); }
    // An open submenu is kept in the record of its parent menu, so that record is read here
    // instead of asking is_popup_open.
    bool recent_open() {
        return tk::menu_record(h.ctx, popup_of("File")).open_submenu == recent_popup();
    }
    tk::Rect rect_of(const char* label) {
        // Looks the widget up in the accessibility tree by its label, so it finds what the last
        // frame drew. A row of a closed menu gives an empty rect.
        const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Button, label);
        return n != nullptr ? n->rect : tk::Rect{};
    }
    // Puts the focus on a bar entry without a pointer or a key. The step that follows lets the bar
    // see the focus before a test sends its first key.
    void focus_bar_entry(const char* label) {
        h.ctx.focus().request_focus(entry(label), true);
        step({});
    }
};

TEST_F(MenuBarSession, OpeningKeysPutFocusOnTheFirstOrLastItem) {
    struct Case {
        Key key;
        const char* want;
    };
    // Down, Enter and Space enter the menu at its top. Up enters from below and lands on the last
    // row.
    const Case cases[] = {
        {Key::ArrowDown, "New"}, {Key::Enter, "New"}, {Key::Space, "New"}, {Key::ArrowUp, "Quit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tk::key_name(c.key));
        // The previous case leaves File open, and the test needs to start from a closed bar.
        tk::close_popup(h.ctx);
        focus_bar_entry("File");
        ASSERT_FALSE(open("File"));
        press(c.key);
        EXPECT_TRUE(open("File"));
        EXPECT_EQ(focused(), item("File", c.want));
    }
}

// Undo is disabled by default, which makes Cut the first row that can take the focus, for Home and
// for wrapping as well as on opening.
TEST_F(MenuBarSession, ArrowsHomeAndEndSkipDisabledItems) {
    focus_bar_entry("Edit");
    press(Key::ArrowDown);
    EXPECT_EQ(focused(), item("Edit", "Cut")) << "Undo is disabled";
    press(Key::ArrowDown);
    EXPECT_EQ(focused(), item("Edit", "Copy"));
    press(Key::ArrowDown);
    EXPECT_EQ(focused(), item("Edit", "Cut")) << "wraps past the disabled Undo";
    press(Key::End);
    EXPECT_EQ(focused(), item("Edit", "Copy"));
    press(Key::Home);
    EXPECT_EQ(focused(), item("Edit", "Cut"));
    // From Cut, moving up passes over the disabled Undo, reaches the top and wraps to Copy.
    press(Key::ArrowUp);
    EXPECT_EQ(focused(), item("Edit", "Copy"));
}

TEST_F(MenuBarSession, HoldingAnArrowKeepsMovingThroughTheMenu) {
    // The shell reports a held key as one press, then repeats until the release.
    focus_bar_entry("File");
    // The press comes without a release, so the key counts as held through the steps below.
    step({key(Key::ArrowDown)});
    ASSERT_TRUE(open("File"));
    EXPECT_EQ(focused(), item("File", "New"));
    // One repeat moves by one row. The walk passes over Recent without opening its submenu and
    // wraps from Quit to New.
    const char* walk[] = {"Open", "Recent", "Quit", "New"};
    for (const char* want : walk) {
        step({key(Key::ArrowDown, true, {}, true)});
        EXPECT_EQ(focused(), item("File", want));
    }
    step({key(Key::ArrowDown, false)});
    // Letting go of the key must not count as another move.
    EXPECT_EQ(focused(), item("File", "New"));
    // Held Right on a bar entry walks the bar.
    tk::close_popup(h.ctx);
    focus_bar_entry("File");
    step({key(Key::ArrowRight)});
    EXPECT_EQ(focused(), entry("Edit"));
    step({key(Key::ArrowRight, true, {}, true)});
    EXPECT_EQ(focused(), entry("View"));
}

TEST_F(MenuBarSession, EscapeInASubmenuReturnsFocusToItsOpener) {
    focus_bar_entry("File");
    // The first Down opens File on New, and the next two go through Open to Recent.
    press(Key::ArrowDown);
    press(Key::ArrowDown);
    press(Key::ArrowDown);
    ASSERT_EQ(focused(), item("File", "Recent"));
    // On a row with a submenu, Right opens it and focuses its first row instead of moving along
    // the bar.
    press(Key::ArrowRight);
    EXPECT_TRUE(recent_open());
    EXPECT_EQ(focused(), recent_popup().with("Mix A"));
    press(Key::ArrowDown);
    EXPECT_EQ(focused(), recent_popup().with("Mix B"));

    press(Key::Escape);
    EXPECT_FALSE(recent_open());
    EXPECT_TRUE(open("File")) << "only the submenu closes";
    EXPECT_EQ(focused(), item("File", "Recent"));

    // Left closes a submenu the same way; Escape in the bar menu closes it onto its bar entry.
    press(Key::ArrowRight);
    ASSERT_TRUE(recent_open());
    press(Key::ArrowLeft);
    EXPECT_FALSE(recent_open());
    EXPECT_EQ(focused(), item("File", "Recent"));
    // The focus is on Recent with its submenu closed, so Escape now applies to the File menu
    // itself.
    press(Key::Escape);
    EXPECT_FALSE(open("File"));
    EXPECT_EQ(focused(), entry("File"));
}

TEST_F(MenuBarSession, LeftAndRightMoveAcrossTheBarWithWrapAround) {
    focus_bar_entry("File");
    press(Key::ArrowDown);
    ASSERT_EQ(focused(), item("File", "New"));
    struct Step {
        Key key;
        const char* menu;
        const char* item;
    };
    // Starting in File, the path is View by wrapping left, then Edit, View, File by wrapping
    // right, and Edit. Edit is entered at Cut because Undo is disabled.
    const Step steps[] = {{Key::ArrowLeft, "View", "Zoom"},
                          {Key::ArrowLeft, "Edit", "Cut"},
                          {Key::ArrowRight, "View", "Zoom"},
                          {Key::ArrowRight, "File", "New"},
                          {Key::ArrowRight, "Edit", "Cut"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(tk::key_name(s.key)) + " to " + s.menu);
        press(s.key);
        EXPECT_TRUE(open(s.menu));
        EXPECT_EQ(focused(), item(s.menu, s.item));
    }
    // The walk ends in Edit. Both other menus were open on the way and must have been closed as
    // the focus moved on.
    EXPECT_FALSE(open("File"));
    EXPECT_FALSE(open("View"));
}

TEST_F(MenuBarSession, RightFromAPlainEntryInASubmenuMovesToTheNextBarMenu) {
    focus_bar_entry("File");
    press(Key::ArrowDown);
    // End goes to Quit and Up to Recent, the row just above it.
    press(Key::End);
    press(Key::ArrowUp);
    ASSERT_EQ(focused(), item("File", "Recent"));
    press(Key::ArrowRight);
    ASSERT_EQ(focused(), recent_popup().with("Mix A"));
    // Mix A has no submenu to open, so Right leaves the submenu and File together and goes to
    // File's neighbour on the bar.
    press(Key::ArrowRight);
    EXPECT_FALSE(open("File")) << "the whole chain closes";
    EXPECT_FALSE(recent_open());
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(focused(), item("Edit", "Cut"));
}

TEST_F(MenuBarSession, HoverSwitchesMenusOnlyWhileOneIsOpen) {
    // The bar entries are drawn whether or not a menu is open, so their places can be taken once
    // at the start.
    const tk::Vec2 over_edit = rect_of("Edit").center();
    const tk::Vec2 over_view = rect_of("View").center();
    // A label that is not found gives an empty rect with its centre at 0, which would make the
    // hover steps below meaningless.
    ASSERT_GT(over_edit.x, 0.0f);
    step({tk::test::move_to(over_edit)});
    step({tk::test::move_to(over_view)});
    EXPECT_FALSE(tk::open_popup_id(h.ctx).has_value()) << "hovering opens nothing";

    const tk::Vec2 over_file = rect_of("File").center();
    step({tk::test::move_to(over_file)});
    click(over_file);
    ASSERT_TRUE(open("File"));
    step({tk::test::move_to(over_edit)});
    EXPECT_TRUE(open("Edit"));
    EXPECT_FALSE(open("File"));
    step({tk::test::move_to(over_view)});
    EXPECT_TRUE(open("View"));
    // Edit's entry disabled: the pointer crossing it leaves the open menu alone.
    undo_enabled = true;
    edit_enabled = false;
    // The bar must be drawn with Edit disabled before the pointer moves there, so that the hover
    // meets the disabled entry.
    step({});
    step({tk::test::move_to(over_edit)});
    EXPECT_TRUE(open("View"));
    EXPECT_FALSE(open("Edit"));
}

TEST_F(MenuBarSession, EnterOnAFocusedRowChoosesItAndClosesTheMenu) {
    focus_bar_entry("Edit");
    press(Key::ArrowDown);
    // The first Down opens the menu on Cut and the second moves to Copy.
    press(Key::ArrowDown);
    ASSERT_EQ(focused(), item("Edit", "Copy"));
    press(Key::Enter);
    // The list must hold Copy exactly once: neither the key's release nor the frames after it may
    // choose again.
    EXPECT_EQ(chosen, std::vector<std::string>{"Copy"});
    EXPECT_FALSE(open("Edit"));
}

TEST_F(MenuBarSession, ClickingARowChoosesItAndClosesTheMenu) {
    const tk::Vec2 over_edit = rect_of("Edit").center();
    step({tk::test::move_to(over_edit)});
    click(over_edit);
    ASSERT_TRUE(open("Edit"));
    // Rows are drawn only while their menu is open, so these rects cannot be looked up before the
    // click on Edit.
    const tk::Vec2 copy = rect_of("Copy").center();
    const tk::Vec2 undo = rect_of("Undo").center();
    step({tk::test::move_to(undo)});
    click(undo);
    EXPECT_TRUE(chosen.empty()) << "a disabled row takes no click";
    EXPECT_TRUE(open("Edit"));
    // click() sends no movement of its own, so the pointer is moved onto the row first.
    step({tk::test::move_to(copy)});
    click(copy);
    EXPECT_EQ(chosen, std::vector<std::string>{"Copy"});
    EXPECT_FALSE(open("Edit"));
}

TEST_F(MenuBarSession, EnterOrSpaceOnASubmenuEntryOpensItOnItsFirstItem) {
    for (const Key k : {Key::Enter, Key::Space}) {
        SCOPED_TRACE(tk::key_name(k));
        tk::close_popup(h.ctx);
        focus_bar_entry("File");
        // Up opens File on its last row, Quit, and the second Up reaches Recent.
        press(Key::ArrowUp);
        press(Key::ArrowUp);
        ASSERT_EQ(focused(), item("File", "Recent"));
        press(k);
        EXPECT_TRUE(open("File"));
        EXPECT_TRUE(recent_open());
        EXPECT_EQ(focused(), recent_popup().with("Mix A"));
        // Mix A gets the focus as a result of this very key, and must not take the same press as a
        // choice.
        EXPECT_TRUE(chosen.empty()) << "the opening key chooses nothing";
    }
}

TEST_F(MenuBarSession, LeftAndRightOnAClosedBarMoveFocusWithoutOpening) {
    focus_bar_entry("File");
    struct Step {
        Key key;
        const char* want;
    };
    // From File the focus wraps left to View, goes to Edit, back to View, and wraps right to File.
    // No step may open a menu, since none was open.
    const Step steps[] = {{Key::ArrowLeft, "View"},
                          {Key::ArrowLeft, "Edit"},
                          {Key::ArrowRight, "View"},
                          {Key::ArrowRight, "File"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(tk::key_name(s.key)) + " to " + s.want);
        press(s.key);
        EXPECT_EQ(focused(), entry(s.want));
        EXPECT_FALSE(tk::open_popup_id(h.ctx).has_value());
    }
    // A disabled bar entry is stepped over.
    edit_enabled = false;
    step({});
    // The walk above ended on File, so with Edit disabled the next entry to the right is View.
    press(Key::ArrowRight);
    EXPECT_EQ(focused(), entry("View"));
}

// The request to focus a row stays in the menu's record as long as no row can take it, while the
// focus remains on the bar entry.
TEST_F(MenuBarSession, AMenuWithoutEnabledRowsKeepsItsEntryUntilOneRegisters) {
    // Zoom is View's one row, so disabling it leaves an open menu with nothing to focus.
    zoom_enabled = false;
    step({});
    focus_bar_entry("View");
    press(Key::ArrowDown);
    EXPECT_TRUE(open("View"));
    EXPECT_EQ(focused(), entry("View")) << "nothing to focus yet";
    press(Key::End);
    EXPECT_EQ(focused(), entry("View"));
    zoom_enabled = true;
    // No key is sent here. The focus moves because the waiting entry finds an enabled row as soon
    // as one registers.
    step({});
    EXPECT_EQ(focused(), item("View", "Zoom"));
}

TEST_F(MenuBarSession, RightOnABarEntryWithItsMenuOpenOpensTheNextMenu) {
    // Without an enabled row, the focus stays on the bar entry while its menu is open. Right is
    // then pressed on the entry and not on a row, and still has to open the next menu instead of
    // just moving the focus.
    zoom_enabled = false;
    step({});
    focus_bar_entry("View");
    press(Key::ArrowDown);
    ASSERT_TRUE(open("View"));
    ASSERT_EQ(focused(), entry("View"));
    press(Key::ArrowRight);
    EXPECT_FALSE(open("View"));
    EXPECT_TRUE(open("File")) << "wraps from the last menu to the first";
    EXPECT_EQ(focused(), item("File", "New"));
}

}  // namespace
}  // namespace dizirev::kit
