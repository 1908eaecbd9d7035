// The typed confirmation: how the typed text follows the token, the counter's colours and the
// bar, the kinds' defaults, Enter and the ways out, a confirmation shown again after an answer or
// an absence, the field's one-time focus and an empty callout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/dialogs/typed_confirm.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

TEST(TokenMatch, PartialCompleteAndDivergedTexts) {
    const ThemePalette p = ThemePalette::dark_palette();
    struct Case {
        std::string_view token, typed;
        TokenMatch want;
        Color32 counter;
        float bar;
    };
    const Case cases[] = {
        {"Delete", "", {0, 0, 6, false, false}, p.muted, 0.0f},
        {"Delete", "Del", {3, 3, 6, false, false}, p.danger, 0.5f},
        {"Delete", "Dex", {2, 3, 6, true, false}, p.danger, 0.5f},
        {"Delete", "Delete", {6, 6, 6, false, true}, p.success, 1.0f},
        {"Delete", "Delete!", {6, 7, 6, true, false}, p.danger, 1.0f},
        {"Delete now", "d", {0, 1, 10, true, false}, p.danger, 0.14f},  // case-sensitive
        {"abc", "abd", {2, 3, 3, true, false}, p.danger, 1.0f},
        {"Größe", "Größe", {5, 5, 5, false, true}, p.success, 1.0f},
        {"Größe", "Grö", {3, 3, 5, false, false}, p.danger, 0.6f},
        {"", "", {0, 0, 0, false, true}, p.success, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " / " + std::string(c.typed));
        const TokenMatch m = token_match(c.token, c.typed);
        EXPECT_EQ(m, c.want);
        // The partial cases are drawn in the dialog's tone (Danger here).
        EXPECT_EQ(token_counter_color(p, Tone::Danger, m), c.counter);
        EXPECT_FLOAT_EQ(token_bar_target(m), c.bar);
    }
    // Neutral and accent tones colour a partial match with the accent as text.
    EXPECT_EQ(token_counter_color(p, Tone::Accent, token_match("Delete", "Del")), p.accent_text);
    EXPECT_EQ(token_counter_color(p, Tone::Warning, token_match("Delete", "Del")), p.warning);
}

TEST(ConfirmLook, KindsChooseTitleActionToneAndIcons) {
    struct Case {
        ConfirmKind kind;
        Tone tone;
        std::uint8_t title_icon, callout_icon;
        DialogText title, confirm;
        ButtonVariant variant;
    };
    const Case cases[] = {
        {ConfirmKind::Neutral, Tone::Neutral, 132, 215, DialogText::Confirm, DialogText::Confirm,
         ButtonVariant::Accent},
        {ConfirmKind::Success, Tone::Success, 139, 215, DialogText::Confirm, DialogText::Confirm,
         ButtonVariant::Accent},
        {ConfirmKind::Danger, Tone::Danger, 134, 134, DialogText::Confirm, DialogText::Confirm,
         ButtonVariant::Danger},
        {ConfirmKind::Delete, Tone::Danger, 81, 81, DialogText::DeletePermanently,
         DialogText::Delete, ButtonVariant::Danger},
        {ConfirmKind::Replace, Tone::Warning, 133, 54, DialogText::ReplaceExisting,
         DialogText::Replace, ButtonVariant::Accent},
        {ConfirmKind::Reset, Tone::Warning, 93, 100, DialogText::ResetToDefaults, DialogText::Reset,
         ButtonVariant::Accent},
        {ConfirmKind::Clear, Tone::Warning, 84, 84, DialogText::ClearCurrentContent,
         DialogText::ClearContent, ButtonVariant::Accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const ConfirmLook l = confirm_look(c.kind);
        EXPECT_EQ(l.tone, c.tone);
        EXPECT_EQ(l.title_icon, Icon{c.title_icon});
        EXPECT_EQ(l.callout_icon, Icon{c.callout_icon});
        EXPECT_EQ(l.title, c.title);
        EXPECT_EQ(l.confirm, c.confirm);
        EXPECT_EQ(l.confirm_variant, c.variant);
    }
}

struct ConfirmScene {
    ConfirmRequest request{.subject = "Warm Tape Bus",
                           .token = "Warm",
                           .message = "The preset is removed from your user presets.",
                           .id = tk::Id::of("confirm"),
                           .kind = ConfirmKind::Delete};
    bool shown = true;
    std::vector<ConfirmResult> answers;
    void draw(tk::Ui& ui) {
        if (!shown)
            return;
        const ConfirmResult r = typed_confirm_dialog(request, ui);
        if (r != ConfirmResult::None)
            answers.push_back(r);
    }
};

void type(test::SheetBench& b, std::string_view text) {
    b.frame({tk::Event{tk::event::Text{std::string(text)}}});
}

void enter(test::SheetBench& b) {
    b.frame({tk::test::key(tk::Key::Enter)});
    b.frame({tk::test::key(tk::Key::Enter, false)});
}

TEST(TypedConfirmDialog, EnterConfirmsOnlyTheTypedTokenAndTheWaysOutCancel) {
    struct Case {
        std::string_view what;
        std::optional<std::string_view> token;
        std::string_view typed;
        bool enter_cancels;
        std::string_view action;  // "enter", "escape", "outside" or a footer button
        std::vector<ConfirmResult> want;
    };
    const std::vector<ConfirmResult> yes{ConfirmResult::Confirmed};
    const std::vector<ConfirmResult> no{ConfirmResult::Cancelled};
    const Case cases[] = {
        {"partial", "Warm", "Wa", false, "enter", {}},
        {"diverged", "Warm", "Warx", false, "enter", {}},
        {"complete", "Warm", "Warm", false, "enter", yes},
        {"complete, Enter cancels", "Warm", "Warm", true, "enter", no},
        {"no token", std::nullopt, "", false, "enter", yes},
        {"no token, Enter cancels", std::nullopt, "", true, "enter", no},
        {"button while partial", "Warm", "War", false, "Delete", {}},
        {"button when complete", "Warm", "Warm", false, "Delete", yes},
        {"cancel", "Warm", "Warm", false, "Cancel", no},
        {"escape", "Warm", "", false, "escape", no},
        {"a click on the scrim", "Warm", "Warm", false, "outside", no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SheetBench b;
        ConfirmScene s;
        s.request.token = c.token;
        s.request.enter_cancels = c.enter_cancels;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        if (!c.typed.empty())
            type(b, c.typed);
        b.settle(2);
        if (c.action == "enter") {
            enter(b);
        } else if (c.action == "escape") {
            b.frame({tk::test::key(tk::Key::Escape)});
        } else if (c.action == "outside") {
            b.click_at({20, 20});
        } else {
            const tk::A11yNode* n = b.lowest_button(c.action);
            ASSERT_NE(n, nullptr);
            b.click_at(n->rect.center());
        }
        b.settle(2);
        EXPECT_EQ(s.answers, c.want);
    }
}

TEST(TypedConfirmDialog, ShownAgainItStartsEmptyAndOneEnterNeverConfirms) {
    struct Case {
        std::string_view what;
        bool answered;  // closed by a decision, or simply no longer shown by its caller
        int gap;        // frames without the dialog before it is shown again
    };
    // Shown again in the very frame after the answer (the caller's next confirmation under the
    // same id), no absence clears the old state: the answer itself must have.
    for (const Case c : {Case{"after Cancel", true, 5}, Case{"after an absence", false, 5},
                         Case{"at once after Cancel", true, 0}}) {
        SCOPED_TRACE(c.what);
        test::SheetBench b;
        ConfirmScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        type(b, "Warm");
        b.settle(2);
        ASSERT_TRUE(b.lowest_button("Delete")->enabled);
        if (c.answered) {
            b.click_at(b.lowest_button("Cancel")->rect.center());
            ASSERT_EQ(s.answers, std::vector<ConfirmResult>{ConfirmResult::Cancelled});
        }
        s.shown = false;
        b.settle(c.gap);
        s.answers.clear();
        s.shown = true;
        b.settle();
        EXPECT_FALSE(b.lowest_button("Delete")->enabled);
        const tk::A11yNode* field = b.find(tk::Role::TextInput, "Type “Warm” to confirm");
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->focused);
        enter(b);
        b.settle(2);
        EXPECT_TRUE(s.answers.empty());
    }
}

// The token field takes the focus once, when the sheet opens: Tab then moves it on, and it stays
// where the user put it.
TEST(TypedConfirmDialog, TheTokenFieldTakesTheFocusOnlyOnce) {
    test::SheetBench b;
    ConfirmScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    const auto field_focused = [&] {
        const tk::A11yNode* field = b.find(tk::Role::TextInput, "Type “Warm” to confirm");
        return field != nullptr && field->focused;
    };
    ASSERT_TRUE(field_focused());
    b.frame({tk::test::key(tk::Key::Tab)});
    b.frame({tk::test::key(tk::Key::Tab, false)});
    b.settle(10);
    EXPECT_FALSE(field_focused()) << "Tab could not leave the token field";
    bool other = false;
    for (const tk::A11yNode& n : b.h.ctx.a11y().nodes())
        other = other || n.focused;
    EXPECT_TRUE(other) << "the focus went nowhere";
}

// A callout that is present but empty draws nothing and adds no space: the field sits where it
// sits without a callout, and a callout with text moves it down.
TEST(TypedConfirmDialog, AnEmptyCalloutDrawsNothing) {
    const auto field_top = [](std::optional<std::string_view> subject) {
        test::SheetBench b;
        ConfirmScene s;
        s.request.subject = subject;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* field = b.find(tk::Role::TextInput, "Type “Warm” to confirm");
        return field != nullptr ? field->rect.min.y : -1.0f;
    };
    const float none = field_top(std::nullopt);
    ASSERT_GT(none, 0.0f);
    EXPECT_EQ(field_top(""), none);
    EXPECT_GT(field_top("Warm Tape Bus"), none + 10.0f);
}

}  // namespace
}  // namespace dizirev::kit
