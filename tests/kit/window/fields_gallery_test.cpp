// Photographs of the kit's fields through the real window shell on the Xvfb server of the
// kit_xvfb fixture, in both palettes: search fields (empty with placeholder and keycap, with text
// and the clear button, focused with an input-method pre-edit) and text fields (secret masked and
// revealed, valid, error with its status line, icon with suffix). The pictures go to
// build/tests/kit/fields-*.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/fields/search_field.hpp"
#include "kit/fields/text_field.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "kit/tk/text_edit.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

// Adds nothing to the shared fixture; its own name keeps these tests in a suite of their own.
class FieldsGallery : public tk::OnXvfb {};

// The contents of the fields, kept by the test so that they last from frame to frame. Each palette
// starts with a new set. `empty` serves four fields at once, which works because the test types
// into none of them.
struct Texts {
    std::string empty;
    std::string search = "Warm tape";
    // Ends in a single "2" so that one step to the left puts the caret between the space and the
    // digit, where the composition is inserted.
    std::string composing = "Tape 2";
    // Thirteen characters with the space. The test compares the masked value with a written-out
    // row of bullets, so a change of length here needs the same change there.
    std::string masked = "correct horse";
    std::string revealed = "correct horse";
    std::string valid = "Warm master";
    std::string error = "Warm master";
    std::string loudness = "-14.0";
};

void caption(tk::Ui& ui, const ThemePalette& p, std::string_view text) {
    ui.label(text, tk::FontId{.weight = tk::FontWeight::Medium, .size_pt = 11.0f}, p.muted);
}

// Draws the whole window anew in each frame: theme, then background, then two columns. Two columns
// of 280 and the gap of 36 take 596 of the 620 points that the inset leaves in a 660 wide window.
void fields_scene(tk::Ui& ui, const ThemePalette& p, Texts& t) {
    apply_theme_in_ui(p, ui);
    ui.painter().rect_filled(ui.max_rect(), {}, p.background);
    tk::Ui content = ui.child(
        tk::Rect{ui.max_rect().min + tk::Vec2{20, 18}, ui.max_rect().max - tk::Vec2{20, 18}},
        tk::Layout{tk::Direction::LeftToRight});
    content.set_spacing({36, 6});
    content.vertical([&](tk::Ui& col) {
        col.set_max_width(280);
        caption(col, p, "Search, empty with shortcut");
        show_search_field(col, SearchFieldSpec{.id_salt = "empty",
                                               .text = t.empty,
                                               .placeholder = "Search presets",
                                               .clear_label = "Clear search",
                                               .shortcut_hint = "Ctrl+F"});
        col.space(8);
        caption(col, p, "Search with text");
        show_search_field(col, SearchFieldSpec{.id_salt = "text",
                                               .text = t.search,
                                               .placeholder = "Search presets",
                                               .clear_label = "Clear search",
                                               .shortcut_hint = "Ctrl+F"});
        col.space(8);
        caption(col, p, "Search, composing");
        // The test finds this field by its salt, as root, "ime", "input". Renaming the salt breaks
        // that lookup, and sharing it with another field would make the two ids collide.
        show_search_field(col, SearchFieldSpec{.id_salt = "ime",
                                               .text = t.composing,
                                               .placeholder = "Filter shortcuts",
                                               .clear_label = "Clear search"});
        col.space(8);
        caption(col, p, "Small and large");
        show_search_field(col, SearchFieldSpec{.width = 200.0f,
                                               .id_salt = "small",
                                               .text = t.empty,
                                               .placeholder = "Small",
                                               .clear_label = "Clear search",
                                               .shortcut_hint = "/",
                                               .size = ButtonSize::Small});
        show_search_field(col, SearchFieldSpec{.id_salt = "large",
                                               .text = t.empty,
                                               .placeholder = "Large",
                                               .clear_label = "Clear search",
                                               .size = ButtonSize::Large});
    });
    content.vertical([&](tk::Ui& col) {
        col.set_max_width(280);
        caption(col, p, "Secret, masked");
        // Has the same text and options as the revealed field below and differs only in its id.
        // What sets them apart in the picture is the click that the test makes on the other one's
        // eye.
        text_field(
            col, TextFieldOptions{
                     .id_source = "masked", .text = t.masked, .hint = "Password", .secret = true});
        col.space(8);
        caption(col, p, "Secret, revealed");
        text_field(
            col,
            TextFieldOptions{
                .id_source = "revealed", .text = t.revealed, .hint = "Password", .secret = true});
        col.space(8);
        caption(col, p, "Valid");
        text_field(col, TextFieldOptions{.status = FieldStatus::Valid,
                                         .id_source = "valid",
                                         .text = t.valid,
                                         .hint = "Preset name"});
        col.space(8);
        caption(col, p, "Error");
        // The status is what the test reads back as the `invalid` flag of the field's
        // accessibility node; the Valid field above has no message, so only this one shows a
        // status line.
        text_field(col, TextFieldOptions{.status = FieldStatus::Error,
                                         .status_message = "A preset with this name already exists",
                                         .id_source = "error",
                                         .text = t.error,
                                         .hint = "Preset name"});
        col.space(8);
        caption(col, p, "Icon, empty with hint; suffix, monospace");
        text_field(col, TextFieldOptions{.id_source = "hinted",
                                         .text = t.empty,
                                         .hint = "Name this preset",
                                         .icon = Icon{54}});
        text_field(
            col,
            TextFieldOptions{
                .id_source = "loudness", .text = t.loudness, .suffix = "LUFS", .monospace = true});
    });
}

// One window per palette goes through two stages, each ending in a photograph: first the idle
// fields with one secret revealed, then the composing field focused with a pre-edit. The second
// stage builds on the first, so the order of events matters.
TEST_F(FieldsGallery, FieldStatesInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // A clock moved by hand makes the animations depend on the number of frames and not on the
        // speed of the machine. The window and the test share it.
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto w = open(tk::WindowOptions{
            .title = "fields", .width_pt = 660, .height_pt = 380, .clock = clock});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        Texts texts;
        const auto scene = [&](tk::Ui& ui) { fields_scene(ui, palette, texts); };
        // Moves time on by a sixtieth of a second before drawing, so each call is one frame at 60
        // Hz. The pixels are read back only when a buffer is passed.
        const auto frame = [&](std::vector<std::uint8_t>* px = nullptr) {
            clock->advance(1.0 / 60.0);
            w->frame_now(scene, px);
        };
        // The nodes looked up below come from drawn frames, so some have to run first; five also
        // give the layout time to settle.
        for (int i = 0; i < 5; ++i)
            frame();
        tk::Context& ctx = w->context();
        const tk::Id root = tk::Id::of("root");

        // Reveal the second secret with a click on its eye.
        const tk::A11yNode* eye = ctx.a11y().find(root.with("revealed").with("eye"));
        ASSERT_NE(eye, nullptr);
        // The position is copied now because the frames that follow draw the scene again; later
        // checks look the node up afresh instead of keeping this pointer.
        const tk::Vec2 at = eye->rect.center();
        w->push_event(tk::event::PointerMoved{at});
        // Press and release are pushed in separate frames, so the control sees the button held for
        // a frame before it is let go.
        w->push_event(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
        frame();
        w->push_event(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
        frame();
        // The point (2, 2) lies in the margin outside both columns, so no field is hovered in the
        // photograph.
        w->push_event(tk::event::PointerMoved{{2, 2}});
        for (int i = 0; i < 3; ++i)
            frame();

        std::vector<std::uint8_t> idle;
        frame(&idle);
        const std::string name = dark ? "dark" : "light";
        tk::save_gallery_photo(*w, "fields-" + name + ".png", idle);
        // The changed label shows that the click landed and the secret is revealed.
        EXPECT_EQ(ctx.a11y().find(root.with("revealed").with("eye"))->label, "Hide secret");
        // Even when the secret is revealed on screen, its accessibility value stays masked.
        EXPECT_EQ(ctx.a11y().find(root.with("revealed").with("text"))->value,
                  tk::masked_value(texts.revealed));
        EXPECT_EQ(ctx.a11y().find(root.with("masked").with("text"))->value, "•••••••••••••");
        EXPECT_TRUE(ctx.a11y().find(root.with("error").with("text"))->invalid);

        // Focus the composing field with a click after its text and hand it a pre-edit.
        const tk::Id ime = root.with("ime").with("input");
        const tk::A11yNode* editor = ctx.a11y().find(ime);
        ASSERT_NE(editor, nullptr);
        // Four points inside the right edge is past the end of the short text, so the click puts
        // the caret after "Tape 2".
        const tk::Vec2 end{editor->rect.max.x - 4.0f, editor->rect.center().y};
        w->push_event(tk::event::PointerMoved{end});
        w->push_event(tk::event::PointerButton{end, tk::PointerButton::Primary, true, {}});
        frame();
        w->push_event(tk::event::PointerButton{end, tk::PointerButton::Primary, false, {}});
        // Pushed after the release, so the click is completed on the field before the pointer
        // leaves it.
        w->push_event(tk::event::PointerMoved{{2, 2}});
        for (int i = 0; i < 3; ++i)
            frame();
        // The caret one character back, before "2": the composition goes in there, with the
        // input method's caret after its first character.
        w->push_event(tk::event::Key{tk::Key::ArrowLeft, true, false, {}});
        frame();
        w->push_event(tk::event::Key{tk::Key::ArrowLeft, false, false, {}});
        frame();
        // The 3 counts bytes: each of the two characters takes three bytes in UTF-8, so 3 of 6
        // lies right after the first one.
        w->push_event(tk::event::ImePreedit{"かな", 3});
        // Twenty frames are a third of a second, well past the 0.14 s, which is over after about
        // nine.
        for (int i = 0; i < 20; ++i)  // the focus glow eases in over 0.14 s
            frame();
        std::vector<std::uint8_t> focused;
        frame(&focused);
        tk::save_gallery_photo(*w, "fields-focused-" + name + ".png", focused);
        EXPECT_TRUE(ctx.focus().has_focus(ime));
        EXPECT_EQ(texts.composing, "Tape 2");  // a pre-edit is not yet text
        // Both pictures come from the same window and palette, so a difference means that focus
        // and composition changed something on screen.
        EXPECT_NE(idle, focused);
    }
}

}  // namespace
}  // namespace dizirev::kit
