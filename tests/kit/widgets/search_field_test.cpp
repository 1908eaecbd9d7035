// The search field driven through the display-free harness: width rule, Escape and undo, input
// method composition, the clear button, the keycap and the accessibility node.
#include "kit/fields/search_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::key;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

constexpr tk::Modifiers kCtrl{.ctrl = true, .command = true};

// One search field in a scene, its text and the last result.
struct SearchScene {
    tk::test::Harness h;
    std::string text;
    float area_width = 400.0f;
    std::optional<float> width = 300.0f;
    std::optional<std::string_view> hint;
    SearchFieldResult result;
    tk::Rect rect;
    tk::RecordingSink sink;  // what the field painted through its painter
    bool changed_seen = false;
    bool discard = false;  // lay the next frame out twice

    SearchScene() {
        register_fonts(h.ctx);
        h.settle(scene());
    }

    std::function<void(tk::Ui&)> scene() {
        return [this](tk::Ui& root) {
            apply_theme_in_ui(ThemePalette::dark_palette(), root);
            sink.shapes.clear();
            tk::Ui ui(root.ctx(), sink, tk::Rect::from_min_size({10, 10}, {area_width, 100}),
                      root.id());
            result = show_search_field(ui, SearchFieldSpec{.width = width,
                                                           .id_salt = "find",
                                                           .text = text,
                                                           .placeholder = "Search presets",
                                                           .clear_label = "Clear search",
                                                           .shortcut_hint = hint});
            rect = result.rect;
            if (discard && ui.ctx().passes().pass_index() == 0)
                ui.ctx().passes().request_discard("test");
            changed_seen = changed_seen || result.changed;
        };
    }
    tk::Id input() const { return tk::Id::of("root").with("find").with("input"); }
    void frame(std::vector<tk::Event> events) { h.frame(std::move(events), scene()); }
    void click(tk::Vec2 at) {
        frame({move_to(at), press(at)});
        frame({release(at)});
        frame({});
    }
    bool focused() { return h.ctx.focus().has_focus(input()); }
    bool painted_text(std::string_view t) const {
        for (const auto& s : sink.shapes)
            if (const auto* x = std::get_if<tk::shape::Text>(&s.shape); x && x->text == t)
                return true;
        return false;
    }
    // Focuses the field by a click into its text and waits for the editor to take it.
    void focus_by_click() {
        click({rect.min.x + 60, rect.center().y});
        frame({});
        ASSERT_TRUE(focused());
    }
};

TEST(SearchField, WidthRule) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float available, requested, minimum, expected;
    };
    for (const Case c : {Case{400, 20, 72, 72}, Case{50, 20, 72, 50}, Case{400, 280, 72, 280},
                         Case{200, 280, 72, 200}, Case{10, 280, 72, 24}, Case{400, nan, 72, 400},
                         Case{inf, 20, 72, 72}, Case{inf, 500, 72, 500}, Case{inf, nan, 72, 240},
                         Case{inf, inf, 300, 300}}) {
        SCOPED_TRACE(testing::Message() << c.available << " " << c.requested);
        EXPECT_FLOAT_EQ(fit_width(c.available, c.requested, c.minimum), c.expected);
    }
    // The field itself: 20 requested gives 72 in a wide area and 50 in an area 50 wide.
    for (const auto& [area, expected] : {std::pair{400.0f, 72.0f}, std::pair{50.0f, 50.0f}}) {
        SearchScene s;
        s.area_width = area;
        s.width = 20.0f;
        s.frame({});
        EXPECT_FLOAT_EQ(s.rect.width(), expected);
        EXPECT_FLOAT_EQ(s.rect.height(), 28.0f);  // dark palette: comfortable, Medium
    }
}

TEST(SearchField, EscapeClearsThenUndoRestoresThenEscapeLeaves) {
    SearchScene s;
    s.text = "abc";
    s.focus_by_click();

    s.changed_seen = false;
    s.frame({key(tk::Key::Escape)});
    EXPECT_EQ(s.text, "");
    EXPECT_TRUE(s.result.changed);
    EXPECT_TRUE(s.result.response.changed);
    EXPECT_TRUE(s.focused());
    // The clear is reported to the accessibility layer with the old and the new text.
    bool reported = false;
    for (const auto& e : s.h.ctx.a11y().events())
        if (const auto* v = std::get_if<tk::a11y_event::ValueChanged>(&e))
            reported = reported || (v->old_value == "abc" && v->new_value.empty());
    EXPECT_TRUE(reported);

    // The editor's undo brings the text back, in the editor and in the caller's string.
    s.frame({key(tk::Key::Z, true, kCtrl)});
    s.frame({key(tk::Key::Z, false, kCtrl)});
    EXPECT_EQ(s.text, "abc");
    EXPECT_TRUE(s.focused());

    s.frame({key(tk::Key::Escape)});
    s.frame({key(tk::Key::Escape, false)});
    EXPECT_EQ(s.text, "");
    EXPECT_TRUE(s.focused());
    s.frame({key(tk::Key::Escape)});
    EXPECT_FALSE(s.focused());
    EXPECT_EQ(s.text, "");

    // A frame laid out twice still reports the clear in its last pass.
    s.text = "abc";
    s.focus_by_click();
    s.discard = true;
    s.frame({key(tk::Key::Escape)});
    EXPECT_EQ(s.text, "");
    EXPECT_TRUE(s.result.changed);
    s.discard = false;
    s.frame({});
    EXPECT_FALSE(s.result.changed);
}

TEST(SearchField, CompositionStep) {
    using tk::event::ImePreedit;
    const tk::Event tab = key(tk::Key::Tab);
    const tk::Event click = press({1, 1});
    struct Case {
        const char* name;
        std::vector<tk::Event> events;
        bool stored, focused;
        CompositionStep expected;
    };
    const Case cases[] = {
        {"nothing happens", {}, false, true, {false, false}},
        {"a pre-edit starts one", {ImePreedit{"ka", 2}}, false, true, {true, true}},
        {"stored flag keeps Escape for the input method", {}, true, true, {true, true}},
        {"an empty pre-edit ends it", {ImePreedit{"", 0}}, true, true, {false, true}},
        {"a commit ends it", {tk::event::Text{"か"}}, true, true, {false, true}},
        {"plain typing is no composition", {tk::event::Text{"a"}}, false, true, {false, false}},
        {"disable notice", {tk::event::ImeDisabled{}}, true, true, {false, true}},
        {"the last of them decides",
         {ImePreedit{"", 0}, ImePreedit{"kan", 3}},
         false,
         true,
         {true, true}},
        {"a pointer press resets", {ImePreedit{"ka", 2}, click}, true, true, {false, false}},
        {"a Tab press resets", {tab}, true, true, {false, false}},
        {"unfocused keeps the flag", {ImePreedit{"ka", 2}}, false, false, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompositionStep got = composition_step(c.events, c.stored, c.focused);
        EXPECT_EQ(got.flag, c.expected.flag);
        EXPECT_EQ(got.in_ime, c.expected.in_ime);
    }
}

TEST(SearchField, CompositionHoldsEscapeUntilAPointerPress) {
    SearchScene s;
    s.text = "abc";
    s.focus_by_click();
    s.frame({tk::event::ImePreedit{"かな", 6}});
    EXPECT_TRUE(s.painted_text("かな"));  // the pre-edit is drawn in the field
    s.frame({key(tk::Key::Escape)});
    s.frame({key(tk::Key::Escape, false)});
    EXPECT_EQ(s.text, "abc");
    EXPECT_TRUE(s.focused());
    EXPECT_FALSE(s.changed_seen && s.text.empty());
    // An abandoned composition: a pointer press in the field resets the flag.
    s.click({s.rect.min.x + 60, s.rect.center().y});
    s.frame({key(tk::Key::Escape)});
    EXPECT_EQ(s.text, "");
    EXPECT_TRUE(s.focused());
}

TEST(SearchField, ClearButtonEmptiesAndKeepsFocusInTheInput) {
    SearchScene s;
    s.text = "abc";
    s.frame({});
    ASSERT_FLOAT_EQ(s.rect.width(), 300.0f);
    EXPECT_NE(s.h.ctx.a11y().find(tk::Role::Button, "Clear search"), nullptr);
    const tk::Vec2 button{s.rect.max.x - 14.0f, s.rect.center().y};
    s.changed_seen = false;
    // Hovering first shows the tooltip; the press that follows still clicks.
    s.frame({move_to(button)});
    s.frame({});
    s.click(button);
    EXPECT_EQ(s.text, "");
    EXPECT_TRUE(s.changed_seen);
    EXPECT_TRUE(s.focused());
    // Without text there is no clear button.
    EXPECT_EQ(s.h.ctx.a11y().find(tk::Role::Button, "Clear search"), nullptr);
    // Typing goes on into the input.
    s.frame({tk::event::Text{"x"}});
    s.frame({});
    EXPECT_EQ(s.text, "x");
}

TEST(SearchField, NarrowFieldsDropTheClearButton) {
    SearchScene s;
    s.text = "abc";
    for (const auto& [width, button] : {std::pair{51.0f, false}, std::pair{52.0f, true}}) {
        SCOPED_TRACE(width);
        s.area_width = width;
        s.width = width;
        s.frame({});
        EXPECT_EQ(s.h.ctx.a11y().find(tk::Role::Button, "Clear search") != nullptr, button);
    }
}

TEST(SearchField, KeycapWhileIdleOnly) {
    SearchScene s;
    s.hint = "Ctrl+K";
    for (const auto& [width, shown] : {std::pair{90.0f, false}, std::pair{96.0f, true}}) {
        SCOPED_TRACE(width);
        s.width = width;
        s.frame({});
        EXPECT_EQ(s.painted_text("Ctrl+K"), shown);
    }
    // Typing one character (focus, then text) hides it.
    s.focus_by_click();
    EXPECT_FALSE(s.painted_text("Ctrl+K"));
    s.frame({tk::event::Text{"q"}});
    s.frame({});
    EXPECT_EQ(s.text, "q");
    s.h.ctx.focus().clear();
    s.frame({});
    s.frame({});
    EXPECT_FALSE(s.painted_text("Ctrl+K"));
    s.text.clear();
    s.frame({});
    EXPECT_TRUE(s.painted_text("Ctrl+K"));
}

TEST(SearchField, AccessibleInputLabelAndStatuses) {
    SearchScene s;
    s.frame({});
    const tk::A11yNode* node = s.h.ctx.a11y().find(s.input());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, tk::Role::TextInput);
    EXPECT_EQ(node->label, "Search presets");

    // Statuses applied in turn to one node in one pass.
    struct Case {
        FieldStatus status;
        const char* message;
        bool invalid;
        const char* description;
    };
    const Case cases[] = {
        {FieldStatus::Error, "", true, ""},
        {FieldStatus::Error, "Name is taken", true, "Name is taken"},
        {FieldStatus::Warning, "Long name", false, "Long name"},
        {FieldStatus::Warning, "", false, ""},
        {FieldStatus::Valid, "ignored", false, ""},
        {FieldStatus::None, "", false, ""},
    };
    const tk::Id id = tk::Id::of("status-node");
    std::vector<tk::A11yNode> seen;
    s.h.frame({}, [&](tk::Ui& ui) {
        tk::A11yNode n;
        n.id = id;
        n.role = tk::Role::TextInput;
        n.value = "v";
        ui.a11y().node(n);
        for (const Case& c : cases) {
            set_text_field_a11y_value(ui, id, "Name", c.status, c.message);
            seen.push_back(*ui.a11y().find(id));
        }
        // An id with no node in this pass is left alone.
        set_text_field_a11y_value(ui, tk::Id::of("absent"), "Name", FieldStatus::Error, "x");
        EXPECT_EQ(ui.a11y().find(tk::Id::of("absent")), nullptr);
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].label, "Name");
        EXPECT_EQ(seen[i].invalid, cases[i].invalid);
        EXPECT_EQ(seen[i].description, cases[i].description);
        EXPECT_EQ(seen[i].value, "v");  // never the value
    }
}

}  // namespace
}  // namespace dizirev::kit
