// The text prompt: counting characters, the counter's colours, what may be confirmed, the
// field's message, Enter with and without modifiers, a prompt shown again after an absence, and
// text typed as the prompt opens.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "kit/dialogs/prompt_dialog.hpp"
#include "kit/tk/input.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

TEST(PromptCounter, CountsScalarValuesAndColoursByTheLimit) {
    EXPECT_EQ(char_count("名前入力"), 4u);
    EXPECT_EQ(char_count("\xC3\xA9"), 1u);   // é as one code point
    EXPECT_EQ(char_count("e\xCC\x81"), 2u);  // e and a combining accent
    struct Case {
        std::uint64_t count, max;
        Tone want;
    };
    const Case cases[] = {{15, 20, Tone::Neutral},
                          {16, 20, Tone::Warning},
                          {21, 20, Tone::Danger},
                          {44, 56, Tone::Neutral},
                          {45, 56, Tone::Warning},
                          {57, 56, Tone::Danger},
                          {0, 0, Tone::Neutral},
                          {1, 0, Tone::Danger},
                          // The products saturate instead of wrapping to a small number.
                          {~0ull / 90, ~0ull / 80, Tone::Warning}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " / " + std::to_string(c.max));
        EXPECT_EQ(prompt_counter_tone(c.count, c.max), c.want);
    }
}

TEST(PromptAccepts, ErrorsLimitsAndBlankTexts) {
    struct Case {
        std::string_view what;
        PromptRequest request;
        std::string text;
        bool accepts;
        bool touched;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"empty untouched", {}, "", false, false, std::nullopt},
        {"empty touched", {}, "", false, true, "Please enter a name."},
        {"three spaces", {}, "   ", false, true, "Please enter a name."},
        {"no-break spaces", {}, "\xC2\xA0\xE3\x80\x80", false, true, "Please enter a name."},
        {"blank allowed", {.allow_empty = true}, "   ", true, true, std::nullopt},
        {"a name", {}, "Night Drive", true, true, std::nullopt},
        {"over the limit",
         {.max_chars = 56},
         std::string(57, 'x'),
         false,
         false,
         "Maximum length is 56 characters."},
        {"at the limit", {.max_chars = 56}, std::string(56, 'x'), true, false, std::nullopt},
        {"caller error",
         {.error = "Name already taken."},
         "Pads",
         false,
         true,
         "Name already taken."},
        {"error wins over length",
         {.max_chars = 2, .error = "Taken."},
         "Pads",
         false,
         true,
         "Taken."},
        {"empty error is none", {.error = ""}, "Pads", true, true, std::nullopt},
    };
    test::SheetBench b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prompt_accepts(c.request, c.text), c.accepts);
        EXPECT_EQ(prompt_message(c.request, c.text, c.touched, b.h.ctx), c.message);
    }
}

struct PromptScene {
    PromptRequest request{.max_chars = 20,
                          .id = tk::Id::of("prompt"),
                          .title = "Save Preset",
                          .placeholder = "Preset name",
                          .label = "Name"};
    std::string text;
    bool shown = true;
    std::vector<PromptResult> answers;
    void draw(tk::Ui& ui) {
        if (!shown)
            return;
        const PromptResult r = prompt_dialog(request, ui, text);
        if (r != PromptResult::None)
            answers.push_back(r);
    }
};

const tk::A11yNode* prompt_field(test::SheetBench& b) {
    return b.find(tk::Role::TextInput, "Name");
}

TEST(PromptDialog, EnterConfirmsOnlyAnAcceptableTextAndNeverWithCtrl) {
    struct Case {
        std::string_view what;
        std::string text;
        tk::Modifiers mods;
        std::vector<PromptResult> want;
    };
    const std::vector<PromptResult> confirmed{PromptResult::Confirmed};
    const Case cases[] = {
        {"plain", "Pads", {}, confirmed},           {"shift", "Pads", {.shift = true}, confirmed},
        {"alt", "Pads", {.alt = true}, confirmed},  {"ctrl", "Pads", {.ctrl = true}, {}},
        {"command", "Pads", {.command = true}, {}}, {"blank", "   ", {}, {}},
        {"too long", std::string(21, 'x'), {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SheetBench b;
        PromptScene s;
        s.text = c.text;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        b.frame({tk::test::key(tk::Key::Enter, true, c.mods)});
        b.frame({tk::test::key(tk::Key::Enter, false, c.mods)});
        b.settle(3);
        EXPECT_EQ(s.answers, c.want);
    }
}

TEST(PromptDialog, TheFooterButtonsAnswerAndConfirmWaitsForAnAcceptableText) {
    struct Case {
        std::string_view what;
        std::string text;
        std::string_view button;
        std::vector<PromptResult> want;
    };
    const Case cases[] = {{"confirm", "Pads", "Confirm", {PromptResult::Confirmed}},
                          {"cancel", "Pads", "Cancel", {PromptResult::Cancelled}},
                          {"confirm while blank", "", "Confirm", {}},
                          {"cancel while blank", "", "Cancel", {PromptResult::Cancelled}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SheetBench b;
        PromptScene s;
        s.text = c.text;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* confirm = b.lowest_button("Confirm");
        const tk::A11yNode* cancel = b.lowest_button("Cancel");
        ASSERT_NE(confirm, nullptr);
        ASSERT_NE(cancel, nullptr);
        // Confirm sits at the right edge, Cancel to its left, both inside the sheet.
        EXPECT_LT(cancel->rect.max.x, confirm->rect.min.x);
        EXPECT_LT(cancel->rect.min.y + 20.0f, confirm->rect.max.y);
        EXPECT_GT(cancel->rect.min.x, 0.0f);
        EXPECT_EQ(confirm->enabled, !c.text.empty());
        b.click_at(b.lowest_button(c.button)->rect.center());
        b.settle(2);
        EXPECT_EQ(s.answers, c.want);
    }
}

TEST(PromptDialog, ARefusedEnterTouchesThePromptAndTheEmptyMessageAppears) {
    test::SheetBench b;
    PromptScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    const tk::A11yNode* field = prompt_field(b);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->focused);
    EXPECT_FALSE(field->invalid);
    b.frame({tk::test::key(tk::Key::Enter)});
    b.frame({tk::test::key(tk::Key::Enter, false)});
    b.settle(2);
    field = prompt_field(b);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->invalid);
    EXPECT_EQ(field->description, "Please enter a name.");
    EXPECT_TRUE(s.answers.empty());
}

TEST(PromptDialog, ShownAgainAfterAnAbsenceItStartsUntouchedAndTakesTheFocus) {
    test::SheetBench b;
    PromptScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    // A caller that hides the prompt without an answer: focus moves elsewhere and the prompt is
    // gone for a while; its flags must not survive into the next showing.
    b.frame({tk::test::key(tk::Key::Enter)});
    b.frame({tk::test::key(tk::Key::Enter, false)});
    s.shown = false;
    b.h.ctx.focus().clear();
    b.settle(5);
    s.shown = true;
    b.settle();
    const tk::A11yNode* field = prompt_field(b);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->focused);
    EXPECT_FALSE(field->invalid);
    EXPECT_TRUE(s.answers.empty());
}

TEST(PromptDialog, AClickOnTheScrimCancelsOnceWhileTheFieldIsBeingEdited) {
    // The field holds the keyboard focus from the first frame on; a press outside the panel
    // must reach the scrim all the same.
    for (const std::string_view typed : {"", "Pads"}) {
        SCOPED_TRACE(typed);
        test::SheetBench b;
        PromptScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        if (!typed.empty())
            b.frame({tk::Event{tk::event::Text{std::string(typed)}}});
        b.settle(2);
        ASSERT_TRUE(prompt_field(b)->focused);
        b.click_at({20, 20});
        b.settle(3);
        EXPECT_EQ(s.answers, std::vector<PromptResult>{PromptResult::Cancelled});
    }
}

// Text that arrives in the frame in which the prompt first shows reaches its field, ahead of what
// is typed next: the field is drawn before the prompt gives it the focus, and the first showing
// lays the sheet out in a pass that is discarded. A keyboard focus behind the prompt is put aside
// meanwhile and comes back when it closes.
TEST(PromptDialog, TextTypedAsThePromptOpensReachesItsField) {
    for (const bool shown_before : {false, true}) {
        SCOPED_TRACE(shown_before ? "shown before" : "first showing");
        test::SheetBench b;
        PromptScene s;
        s.shown = false;
        int behind_clicks = 0;
        b.scene = [&](tk::Ui& ui) {
            if (ui.button("Behind").clicked())
                ++behind_clicks;
            s.draw(ui);
        };
        b.settle();
        if (shown_before) {
            s.shown = true;
            b.settle();
            s.shown = false;
            b.settle(3);
        }
        b.frame({tk::test::key(tk::Key::Tab)});
        const tk::Id behind = b.find(tk::Role::Button, "Behind")->id;
        ASSERT_TRUE(b.h.ctx.focus().has_keyboard_focus(behind));
        s.shown = true;
        b.frame({tk::event::Text{"N"}});
        b.frame({tk::event::Text{"ight"}});
        b.frame({tk::event::Text{" drive"}});
        b.settle(3);
        EXPECT_EQ(s.text, "Night drive");
        EXPECT_TRUE(prompt_field(b)->focused);
        b.frame({tk::test::key(tk::Key::Enter)});
        b.frame({tk::test::key(tk::Key::Enter, false)});
        EXPECT_EQ(s.answers, std::vector<PromptResult>{PromptResult::Confirmed});
        s.shown = false;
        b.settle(3);
        EXPECT_TRUE(b.h.ctx.focus().has_keyboard_focus(behind)) << "the focus did not come back";
        EXPECT_EQ(behind_clicks, 0);
    }
}

// A shortcut opens the prompt at the end of the frame that reads it (as a window's shortcuts do,
// after its dialogs) and the name follows at once, key by key, through the shell's input queue:
// every character reaches the field, in order, and nothing typed reaches the window behind.
TEST(PromptDialog, KeysTypedRightAfterTheShortcutThatOpensItReachItsField) {
    const std::string name = "Bass boost";
    test::SheetBench b;
    PromptScene s;
    s.shown = false;
    int behind_keys = 0;
    b.scene = [&](tk::Ui& ui) {
        s.draw(ui);
        tk::FrameInput& in = ui.input();
        if (s.shown)
            return;  // the prompt holds the keyboard
        if (in.consume_key({.ctrl = true, .alt = true}, tk::Key::S))
            s.shown = true;
        behind_keys += in.consume_every({}, tk::Key::B) + in.consume_every({}, tk::Key::Space);
    };
    b.settle();
    tk::InputQueue q;
    const tk::Modifiers chord{.ctrl = true, .alt = true, .command = true};
    q.push(tk::test::key(tk::Key::S, true, chord));
    q.push(tk::test::key(tk::Key::S, false, chord));
    for (const char c : name) {
        const tk::Key k =
            c == ' ' ? tk::Key::Space
                     : static_cast<tk::Key>(static_cast<int>(tk::Key::A) + (std::tolower(c) - 'a'));
        const tk::Modifiers shift{.shift = c != ' ' && std::isupper(c) != 0};
        q.push(tk::test::key(k, true, shift));
        q.push(tk::event::Text{std::string(1, c)});
        q.push(tk::test::key(k, false, shift));
    }
    bool typing = false;
    int frames = 0;
    while (q.has_pending() && frames++ < 100)
        typing = b.frame(q.take_frame(typing)).platform.ime_allowed;
    b.settle(3);
    EXPECT_EQ(s.text, name);
    EXPECT_EQ(behind_keys, 0);
}

}  // namespace
}  // namespace dizirev::kit
