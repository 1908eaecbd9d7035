// The single-line editor placed in a rectangle: what it draws does not depend on the clip the
// scope's painter used last, and a masked editor never reports its text.
#include "kit/tk/text_edit.hpp"
#include "kit/tk/wide_chars.hpp"

#include <gtest/gtest.h>

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {
namespace {

std::size_t vertex_count(const FullOutput& out) {
    std::size_t n = 0;
    for (const auto& p : out.frame.primitives)
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
            n += m->vertices.size();
    return n;
}

TEST(TextEdit, DrawsItsHintWhateverClipThePainterUsedLast) {
    for (const bool narrow_paint_first : {false, true}) {
        SCOPED_TRACE(narrow_paint_first);
        test::Harness h;
        std::string text;
        std::size_t with_hint = 0;
        std::size_t without_hint = 0;
        for (const std::string_view hint : {"Hello", ""}) {
            const auto scene = [&](Ui& ui) {
                if (narrow_paint_first)
                    ui.painter()
                        .with_clip({{300, 250}, {310, 260}})
                        .rect_filled({{300, 250}, {310, 260}}, {}, Color32::from_rgb(9, 9, 9));
                text_edit_at(ui, ui.id("e"), {{10, 10}, {200, 38}}, text,
                             TextEditOptions{.hint = hint});
            };
            h.settle(scene);
            (hint.empty() ? without_hint : with_hint) = vertex_count(h.frame({}, scene));
        }
        EXPECT_GE(with_hint, without_hint + 5 * 4);  // four vertices a glyph
    }
}

TEST(TextEdit, MaskedEditorReportsOneDotPerCharacter) {
    test::Harness h;
    std::string text = "pässwörd";
    h.settle([&](Ui& ui) {
        text_edit_at(ui, ui.id("e"), {{10, 10}, {200, 38}}, text,
                     TextEditOptions{.label = "Password", .masked = true});
    });
    const A11yNode* n = h.ctx.a11y().find(Role::TextInput, "Password");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, masked_value("12345678"));
    EXPECT_EQ(masked_value(""), "");
}

TEST(TextEdit, CallersChangeWhileEditingIsKept) {
    // The caller replaces (or empties) the text while the editor holds the keyboard: the editor
    // goes on from the caller's text, and its undo does not bring the replaced text back.
    for (const std::string_view replacement : {"xyz", ""}) {
        SCOPED_TRACE(replacement);
        test::Harness h;
        std::string text = "abc";
        const auto scene = [&](Ui& ui) {
            text_edit_at(ui, ui.id("e"), {{10, 10}, {200, 38}}, text, TextEditOptions{});
        };
        h.settle(scene);
        const Vec2 at{60, 24};
        h.frame({test::move_to(at), test::press(at)}, scene);
        h.frame({test::release(at)}, scene);
        h.settle(scene);
        ASSERT_TRUE(h.ctx.focus().has_focus(Id::of("root").with("e")));

        text = std::string(replacement);
        h.frame({}, scene);
        h.frame({}, scene);
        EXPECT_EQ(text, replacement);
        h.frame({event::Text{"!"}}, scene);
        h.frame({}, scene);
        EXPECT_EQ(text, std::string(replacement) + "!");
        const Modifiers ctrl{.ctrl = true, .command = true};
        for (int i = 0; i < 3; ++i) {
            h.frame({test::key(Key::Z, true, ctrl)}, scene);
            h.frame({test::key(Key::Z, false, ctrl)}, scene);
        }
        EXPECT_EQ(text.find("abc"), std::string::npos) << text;
    }
}

TEST(TextEdit, KeystrokesWhileTheFocusArrivesLandInOrder) {
    // Text typed while the editor takes the keyboard (focus given by the program, or given back
    // after Enter) is neither lost nor typed twice, and goes where the caret is.
    struct Case {
        const char* name;
        bool by_click;  // else the program gives the focus
        std::vector<Event> before;
        std::string expected;
    };
    const Case cases[] = {
        {"focus given by the program", false, {}, "abcdef"},
        {"after Enter, at the caret", true,
         std::vector<Event>{test::key(Key::ArrowLeft), test::key(Key::ArrowLeft, false),
                            test::key(Key::Enter), test::key(Key::Enter, false)},
         "abdefc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        std::string text = "abc";
        const Id id = Id::of("root").with("e");
        const auto scene = [&](Ui& ui) {
            text_edit_at(ui, ui.id("e"), {{10, 10}, {200, 38}}, text, TextEditOptions{});
        };
        h.settle(scene);
        if (c.by_click) {
            const Vec2 at{190, 24};  // past the end: the caret goes after "abc"
            h.frame({test::move_to(at), test::press(at)}, scene);
            h.frame({test::release(at)}, scene);
            h.settle(scene);
            for (const Event& e : c.before)
                h.frame({e}, scene);
        } else {
            h.ctx.focus().request_focus(id, true);
        }
        for (const char* typed : {"d", "e", "f"})
            h.frame({event::Text{typed}}, scene);
        h.settle(scene);
        EXPECT_EQ(text, c.expected);
        EXPECT_TRUE(h.ctx.focus().has_focus(id));
    }
}

TEST(TextEdit, CharactersBeyondU10000AreKeptAsTyped) {
    // ImGui holds a character in 16 bits; an emoji typed, pasted or committed by an input method
    // still arrives whole, one character for the caret, the selection and undo.
    const std::string name = "Fire \U0001F525 mix \U0001F3B8";
    struct Case {
        const char* what;
        bool by_click;  // else the program gives the focus and the typing starts at once
        std::vector<std::string> typed;
    };
    const Case cases[] = {
        {"one event per keystroke",
         true,
         {"F", "i", "r", "e", " ", "\U0001F525", " ", "m", "i", "x", " ", "\U0001F3B8"}},
        {"committed at once", true, {name}},
        {"while the focus arrives", false, {"Fire ", "\U0001F525", " mix ", "\U0001F3B8"}},
    };
    const Modifiers ctrl{.ctrl = true, .command = true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Harness h;
        std::string text;
        const Id id = Id::of("root").with("e");
        const auto scene = [&](Ui& ui) {
            text_edit_at(ui, ui.id("e"), {{10, 10}, {300, 38}}, text, TextEditOptions{});
        };
        h.settle(scene);
        if (c.by_click) {
            h.frame({test::move_to({100, 24}), test::press({100, 24})}, scene);
            h.frame({test::release({100, 24})}, scene);
            h.settle(scene);
        } else {
            h.ctx.focus().request_focus(id, true);
        }
        for (const std::string& t : c.typed)
            h.frame({event::Text{t}}, scene);
        h.settle(scene);
        EXPECT_EQ(text, name);
        // One Backspace takes the guitar away whole, and undo brings it back.
        h.frame({test::key(Key::Backspace)}, scene);
        h.frame({test::key(Key::Backspace, false)}, scene);
        EXPECT_EQ(text, "Fire \U0001F525 mix ");
        h.frame({test::key(Key::Z, true, ctrl)}, scene);
        h.frame({test::key(Key::Z, false, ctrl)}, scene);
        EXPECT_EQ(text, name);
    }
}

TEST(TextEdit, ClipboardAndPrivateUseCharactersKeepEveryCharacter) {
    // A copy hands the clipboard the real characters; a paste brings them in; the Private Use
    // Area's own characters, where ImGui sees the stand-ins, stay themselves.
    test::Harness h;
    std::string text = "\U0001F525\uE000";
    std::string clipboard = "\U0001F3B8\uE001";
    h.ctx.set_clipboard_source([&] { return clipboard; });
    const auto scene = [&](Ui& ui) {
        text_edit_at(ui, ui.id("e"), {{10, 10}, {300, 38}}, text, TextEditOptions{});
    };
    h.settle(scene);
    h.frame({test::move_to({290, 24}), test::press({290, 24})}, scene);
    h.frame({test::release({290, 24})}, scene);
    h.settle(scene);
    h.frame({event::Text{"\uE002"}}, scene);
    h.frame({}, scene);
    EXPECT_EQ(text, "\U0001F525\uE000\uE002");
    const Modifiers ctrl{.ctrl = true, .command = true};
    h.frame({test::key(Key::V, true, ctrl)}, scene);
    h.frame({test::key(Key::V, false, ctrl)}, scene);
    EXPECT_EQ(text, "\U0001F525\uE000\uE002\U0001F3B8\uE001");
    h.frame({test::key(Key::A, true, ctrl)}, scene);
    h.frame({test::key(Key::A, false, ctrl)}, scene);
    const FullOutput copied = h.frame({test::key(Key::C, true, ctrl)}, scene);
    h.frame({test::key(Key::C, false, ctrl)}, scene);
    EXPECT_EQ(copied.platform.copied_text, text);
}

TEST(WideChars, StandInsGoBothWaysAndRunOut) {
    WideChars wide;
    const std::string text = "a\U0001F525b\uE000\u00E9\U0001F525\xFF";
    const std::string shown = wide.to_editor(text);
    // Two stand-ins, the emoji's used twice; the rest (and a byte that is no UTF-8) unchanged.
    EXPECT_EQ(shown, "a\uE000b\uE001\u00E9\uE000\xFF");
    EXPECT_EQ(wide.from_editor(shown), text);
    EXPECT_EQ(wide.from_editor("\uF000"), "\uF000") << "a stand-in never handed out";
    // 6400 stand-ins in all, two of them taken.
    int handed_out = 0;
    for (char32_t c = 0x1F600; wide.stand_in(c) != 0xFFFD; ++c)
        ++handed_out;
    EXPECT_EQ(handed_out, 6398);
    EXPECT_EQ(wide.stand_in(U'\U0001F525'), 0xE000u) << "those handed out stay";
    EXPECT_EQ(wide.to_editor("\U0010FFFD"), "\uFFFD");
}

TEST(TextEdit, OnlyTheFocusedEditorTakesTyping) {
    // The keyboard moves from one editor to the other (Tab, a dialog focusing its field) in the
    // frame of a keystroke: the editor ImGui still holds does not take it.
    test::Harness h;
    std::string first = "one";
    std::string second = "two";
    const auto scene = [&](Ui& ui) {
        text_edit_at(ui, ui.id("first"), {{10, 10}, {200, 38}}, first, TextEditOptions{});
        text_edit_at(ui, ui.id("second"), {{10, 50}, {200, 78}}, second, TextEditOptions{});
    };
    h.settle(scene);
    const Vec2 at{190, 24};
    h.frame({test::move_to(at), test::press(at)}, scene);
    h.frame({test::release(at)}, scene);
    h.settle(scene);
    h.frame({event::Text{"!"}}, scene);
    ASSERT_EQ(first, "one!");

    h.ctx.focus().request_focus(Id::of("root").with("second"), true);
    h.frame({event::Text{"x"}}, scene);
    h.frame({event::Text{"y"}}, scene);
    h.settle(scene);
    EXPECT_EQ(first, "one!");
    EXPECT_EQ(second, "twoxy");
}

TEST(TextEdit, CandidateWindowFollowsTheCaret) {
    // The input method is told where the caret stands, so its candidate window opens there: after
    // the text, then two characters back once the caret moved left.
    test::Harness h;
    std::string text = "abcdef";
    const Rect rect{{10, 10}, {300, 38}};
    const auto scene = [&](Ui& ui) { text_edit_at(ui, ui.id("e"), rect, text, TextEditOptions{}); };
    const auto ime_rect = [](const FullOutput& out) -> std::optional<Rect> {
        for (const ViewportCommand& c : out.platform.commands)
            if (const auto* r = std::get_if<viewport_command::ImeRect>(&c))
                return r->rect;
        return std::nullopt;
    };
    h.settle(scene);
    const Vec2 at{290, 24};  // past the end: the caret goes after the text
    h.frame({test::move_to(at), test::press(at)}, scene);
    h.frame({test::release(at)}, scene);
    const auto end = ime_rect(h.frame({}, scene));
    ASSERT_TRUE(end.has_value());
    EXPECT_GT(end->min.x, rect.min.x + 20.0f);  // past six characters, not at the field's start
    EXPECT_LT(end->min.x, rect.max.x);
    EXPECT_EQ(end->min.y, rect.min.y);
    EXPECT_EQ(end->max.y, rect.max.y);
    for (int i = 0; i < 2; ++i) {
        h.frame({test::key(Key::ArrowLeft)}, scene);
        h.frame({test::key(Key::ArrowLeft, false)}, scene);
    }
    const auto moved = ime_rect(h.frame({}, scene));
    ASSERT_TRUE(moved.has_value());
    EXPECT_LT(moved->min.x, end->min.x - 8.0f);  // two characters back
}

TEST(TextEdit, CompositionIsInsertedAtTheCaretWithItsOwnCaret) {
    // "abcdef" with the caret after "ab" and the input method composing "かな" with its caret after
    // "か": the line reads "ab", "かな" (underlined), then "cdef" moved along behind it, and the
    // caret stands after "か", not at the composition's start where it would cut through "か".
    struct Case {
        const char* what;
        int cursor_bytes;
        std::string_view to_caret;  // the part of the composition before its caret
    };
    const Case cases[] = {
        {"caret inside", 3, "か"},          {"caret at the end", 6, "かな"},
        {"caret at the start", 0, ""},      {"caret inside a character", 4, "か"},
        {"caret past the end", 40, "かな"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Harness h;
        std::string text = "abcdef";
        const Rect rect{{10, 10}, {300, 38}};
        RecordingSink sink;
        const auto scene = [&](Ui& ui) {
            sink.shapes.clear();
            Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id("scope"));
            text_edit_at(rec, rec.id("e"), rect, text, TextEditOptions{});
        };
        h.settle(scene);
        const Vec2 at{290, 24};
        h.frame({test::move_to(at), test::press(at)}, scene);
        h.frame({test::release(at)}, scene);
        for (int i = 0; i < 4; ++i) {
            h.frame({test::key(Key::ArrowLeft)}, scene);
            h.frame({test::key(Key::ArrowLeft, false)}, scene);
        }
        const std::size_t plain = vertex_count(h.frame({}, scene));
        const FullOutput out = h.frame({event::ImePreedit{"かな", c.cursor_bytes}}, scene);
        EXPECT_EQ(text, "abcdef") << "a composition is not yet text";
        // ImGui's own line (and its caret) are hidden while the composition is painted.
        EXPECT_LE(vertex_count(out) + 4 * 6, plain);

        std::vector<const shape::Text*> texts;
        std::vector<Rect> fills;
        for (const auto& shape : sink.shapes) {
            if (const auto* t = std::get_if<shape::Text>(&shape.shape))
                texts.push_back(t);
            else if (const auto* f = std::get_if<shape::ConvexFill>(&shape.shape)) {
                Rect b{f->points.front(), f->points.front()};
                for (const Vec2 p : f->points)
                    b = b.union_with(Rect{p, p});
                fills.push_back(b);
            }
        }
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0]->text, "ab");
        EXPECT_EQ(texts[1]->text, "かな");
        EXPECT_EQ(texts[2]->text, "cdef");
        const FontId font = texts[1]->font;
        FontRegistry& fonts = h.ctx.fonts();
        EXPECT_NEAR(texts[1]->pos.x, texts[0]->pos.x + fonts.text_width("ab", font), 0.01f);
        EXPECT_NEAR(texts[2]->pos.x, texts[1]->pos.x + fonts.text_width("かな", font), 0.01f);
        ASSERT_EQ(fills.size(), 1u) << "the caret";
        const float caret = texts[1]->pos.x + fonts.text_width(c.to_caret, font);
        EXPECT_NEAR(fills[0].min.x, caret, 1.0f);
        EXPECT_NEAR(fills[0].width(), 1.0f, 0.01f);
        EXPECT_GE(fills[0].height(), font.size_pt - 0.01f);
        // The candidate window opens at the composition's caret.
        for (const ViewportCommand& cmd : out.platform.commands) {
            if (const auto* r = std::get_if<viewport_command::ImeRect>(&cmd)) {
                EXPECT_NEAR(r->rect.min.x, fills[0].min.x, 0.01f);
            }
        }
        // Committed, the text takes it at the caret and the editor paints its line again.
        h.frame({event::ImePreedit{"", 0}, event::Text{"かな"}}, scene);
        h.frame({}, scene);
        EXPECT_EQ(text, "abかなcdef");
        EXPECT_TRUE(sink.shapes.empty());
    }
}

}  // namespace
}  // namespace dizirev::tk
