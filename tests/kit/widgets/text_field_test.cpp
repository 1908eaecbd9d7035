// The text field driven through the display-free harness: editable-area clamps, the secret's
// mask and eye, the valid mark, the status line and the revealed flag's lifetime.
#include "kit/fields/text_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::move_to;
using tk::test::press;
using tk::test::release;

// A shape as text (kind, colour, points rounded to 1/100), to find an icon's drawing among a
// widget's shapes.
std::string signature(const tk::Shape& s) {
    std::ostringstream out;
    const auto points = [&](const std::vector<tk::Vec2>& pts) {
        // Coordinates are scaled by 100 and rounded, so 12.341 and 12.344 both become 1234 and
        // float noise between two drawings of one icon does not break the match.
        for (const tk::Vec2 p : pts)
            out << std::lround(p.x * 100) << "," << std::lround(p.y * 100) << ";";
    };
    if (const auto* p = std::get_if<tk::shape::Path>(&s)) {
        out << "path " << p->stroke.width << " " << int(p->stroke.color.a) << ":";
        points(p->points);
    } else if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s)) {
        out << "fill " << int(f->fill.r) << "," << int(f->fill.g) << ":";
        points(f->points);
    } else if (const auto* m = std::get_if<tk::shape::Mesh>(&s)) {
        // A mesh is reduced to its vertex count; its position and colours take no part in the
        // comparison.
        out << "mesh " << m->vertices.size();
    } else if (const auto* t = std::get_if<tk::shape::Text>(&s)) {
        out << "text " << t->text;
    }
    return out.str();
}

std::vector<std::string> signatures(const std::vector<tk::RecordedShape>& shapes) {
    std::vector<std::string> out;
    for (const auto& s : shapes)
        out.push_back(signature(s.shape));
    return out;
}

// Whether `icon` drawn in `rect` in `color` appears, shape for shape, among `shapes`.
bool shows_icon(const std::vector<tk::RecordedShape>& shapes, Icon icon, tk::Rect rect,
                tk::Color32 color) {
    // The expected shapes come from the real paint_icon, drawn into a private sink whose painter
    // rectangle reaches 10000 units each way, so clipping cannot change them.
    tk::RecordingSink ref;
    paint_icon(icon, tk::Painter(ref, tk::Rect{{-1e4f, -1e4f}, {1e4f, 1e4f}}), rect, color);
    const auto want = signatures(ref.shapes);
    const auto have = signatures(shapes);
    // An empty sequence is found at the start of any list, so an icon that draws nothing would
    // count as shown without this test.
    if (want.empty())
        return false;
    // The search wants one unbroken run: the icon's shapes must have been painted one after
    // another, in the same order, with nothing between them.
    return std::search(have.begin(), have.end(), want.begin(), want.end()) != have.end();
}

// Takes the centre, not a corner: side 14.5 around (256, 24) runs from 248.75 to 263.25 across.
tk::Rect square(tk::Vec2 c, float side) {
    return {c - tk::Vec2{side * 0.5f, side * 0.5f}, c + tk::Vec2{side * 0.5f, side * 0.5f}};
}

struct FieldScene {
    tk::test::Harness h;
    std::string text = "hunter2";
    // Typed characters are read back from `text`, so the options refer to that member.
    // Initialisers run in declaration order, hence `text` must stay above `base`, and a copied
    // scene would still refer to the first one's string.
    TextFieldOptions base{.id_source = "pw", .text = text};
    bool enabled = true;
    bool shown = true;
    ThemePalette palette = ThemePalette::dark_palette();
    tk::RecordingSink sink;
    tk::Response response;

    FieldScene() { register_fonts(h.ctx); }
    // The closure captures `this` and reads the members when a frame runs, so a test changes
    // `base`, `enabled` or `shown` and sees the effect in the next frame. The scene must outlive
    // the closure.
    std::function<void(tk::Ui&)> scene() {
        return [this](tk::Ui& root) {
            apply_theme_in_ui(palette, root);
            // Keeps only the latest frame's shapes; otherwise an icon painted earlier could
            // satisfy a search after it had gone.
            sink.shapes.clear();
            // The child keeps the root's id, which id() relies on, and starts at x = 10, which
            // field() relies on. Its painting goes to the recording sink.
            tk::Ui ui(root.ctx(), sink, tk::Rect::from_min_size({10, 10}, {380, 200}), root.id());
            ui.set_enabled(enabled);
            if (shown)
                response = text_field(ui, base);
        };
    }
    void frame(std::vector<tk::Event> e = {}) { h.frame(std::move(e), scene()); }
    void settle() { h.settle(scene()); }
    // Press and release arrive in separate frames. The third, empty frame draws the field once
    // more after the release was handled, so the shapes and nodes read next show the result of the
    // click.
    void click(tk::Vec2 at) {
        frame({move_to(at), press(at)});
        frame({release(at)});
        frame({});
    }
    // Rebuilds the id path root, id_source, part. A test that changes `id_source` in `base` would
    // make editor() and eye() look for the wrong node.
    tk::Id id(std::string_view salt) const { return tk::Id::of("root").with("pw").with(salt); }
    // Null when the field was not drawn in the last frame. The tests look the node up again after
    // a frame instead of keeping the pointer.
    const tk::A11yNode* editor() { return h.ctx.a11y().find(id("text")); }
    const tk::A11yNode* eye() { return h.ctx.a11y().find(id("eye")); }
    // The field rectangle: the editor's node spans its height from x0 + 10 (no icon or prefix).
    tk::Rect field() {
        // Needs a live editor node, since the pointer is used unchecked, and the width of 260 that
        // the scene starts with: x runs from 10 to 270. It does not hold once `base.width` is
        // changed.
        const tk::Rect e = editor()->rect;
        return {{10, e.min.y}, {10 + 260, e.max.y}};
    }
    bool painted_text(std::string_view t) const {
        for (const auto& s : sink.shapes)
            if (const auto* x = std::get_if<tk::shape::Text>(&s.shape); x && x->text == t)
                return true;
        return false;
    }
};

TEST(TextField, EditableAreaClamps) {
    const tk::Rect f{{0, 0}, {260, 28}};
    struct Case {
        const char* name;
        tk::Rect field;
        FieldInsets insets;
        float left, right;
    };
    // The plain field keeps 10 at each side. An icon moves the left edge by 16, and a prefix of 20
    // by 23. On the right a valid mark reserves 20 and the eye 26. In the 40 wide field the left
    // edge would be 10 + 16 + 33 = 59, so it is pulled back to 40 - 24 = 16; in the 50 wide one
    // the right edge is held at 10 + 24 = 34.
    const Case cases[] = {
        {"plain", f, {}, 10, 250},
        {"icon", f, {.has_icon = true}, 26, 250},
        {"prefix", f, {.prefix_width = 20}, 33, 250},
        {"left inset 4", f, {.left_inset = 4}, 4, 256},
        {"suffix and secret", f, {.suffix_width = 30, .secret = true}, 10, 196},
        {"valid", f, {.status = FieldStatus::Valid}, 10, 240},
        {"valid secret: the eye only", f, {.secret = true, .status = FieldStatus::Valid}, 10, 234},
        {"narrower than its insets",
         {{0, 0}, {40, 28}},
         {.has_icon = true, .prefix_width = 30, .secret = true},
         16,
         40},
        {"reserve larger than the field", {{0, 0}, {50, 28}}, {.suffix_width = 60}, 10, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tk::Rect e = editable_area(c.field, c.insets);
        EXPECT_FLOAT_EQ(e.min.x, c.left);
        EXPECT_FLOAT_EQ(e.max.x, c.right);
        // At least 24 stays editable however large the insets are; the small tolerance absorbs
        // float subtraction.
        EXPECT_GE(e.width(), 24.0f - 1e-4f);
        EXPECT_LE(e.min.x, c.field.max.x - 24.0f);
        EXPECT_EQ(e.min.y, c.field.min.y);
        EXPECT_EQ(e.max.y, c.field.max.y);
    }
}

TEST(TextField, SizesAndWidth) {
    FieldScene s;
    s.settle();
    EXPECT_FLOAT_EQ(s.editor()->rect.height(), 28.0f);  // Auto, comfortable
    s.base.size = ButtonSize::Large;
    s.base.width = 20.0f;  // below the minimum of 64
    s.frame();
    EXPECT_FLOAT_EQ(s.editor()->rect.height(), 34.0f);
    // The field starts at 10, is widened from 20 to 64, and the editor ends 10 before its right
    // edge, at 64.
    EXPECT_FLOAT_EQ(s.editor()->rect.max.x, 10.0f + 64.0f - 10.0f);
    // An explicit height wins over the size class: Large is still set, yet the result is 40 and
    // not 34.
    s.base.height = 40.0f;
    s.frame();
    EXPECT_FLOAT_EQ(s.editor()->rect.height(), 40.0f);
}

TEST(TextField, SecretStartsMaskedAndTheEyeRevealsIt) {
    FieldScene s;
    s.base.secret = true;
    s.settle();
    ASSERT_NE(s.editor(), nullptr);
    EXPECT_EQ(s.editor()->value, "•••••••");  // a mask, never the text
    ASSERT_NE(s.eye(), nullptr);
    EXPECT_EQ(s.eye()->label, "Show secret");
    const tk::Rect r = s.field();
    // The eye is centred 14 inside the right edge, at x = 256 for a field ending at 270.
    const tk::Vec2 eye{r.max.x - 14.0f, r.center().y};
    EXPECT_TRUE(shows_icon(s.sink.shapes, kRevealIcon, square(eye, 14.5f), s.palette.muted));

    s.click(eye);
    EXPECT_EQ(s.eye()->label, "Hide secret");
    EXPECT_EQ(s.editor()->value, "•••••••");  // shown on screen, still masked to assistive tools
    // The click left the pointer on the eye. Moving it outside the field lets the icon be compared
    // without hover.
    s.frame({move_to({5, 5})});
    EXPECT_TRUE(shows_icon(s.sink.shapes, kConcealIcon, square(eye, 14.5f), s.palette.muted));

    s.click(eye);
    EXPECT_EQ(s.editor()->value, "•••••••");
    EXPECT_EQ(s.eye()->label, "Show secret");
    // Value changes of a masked field are reported masked.
    s.frame({move_to({5, 5})});
    // The click gives the editor the focus that the text event in the next frame depends on.
    s.click({r.min.x + 40, r.center().y});
    s.frame({tk::event::Text{"!"}});
    s.frame();
    EXPECT_EQ(s.text.size(), 8u);  // one more character, where the click put the caret
    for (const auto& e : s.h.ctx.a11y().events())
        if (const auto* v = std::get_if<tk::a11y_event::ValueChanged>(&e)) {
            EXPECT_EQ(v->new_value.find("hunter"), std::string::npos);
        }
}

TEST(TextField, ARevealedSecretIsMaskedAgainOnceItsFieldWasGone) {
    FieldScene s;
    s.base.secret = true;
    s.settle();
    const tk::Rect r = s.field();
    s.click({r.max.x - 14.0f, r.center().y});
    ASSERT_EQ(s.eye()->label, "Hide secret");
    s.frame();  // still shown: stays revealed
    EXPECT_EQ(s.eye()->label, "Hide secret");

    s.shown = false;  // the dialog holding it closed for a frame
    s.frame();
    EXPECT_EQ(s.editor(), nullptr);
    s.shown = true;
    s.frame();
    // The value is masked whether or not the secret is revealed, so the eye's label below is what
    // proves the reset. A single frame is run, not a settle: the field must come back masked in
    // its first frame.
    EXPECT_EQ(s.editor()->value, "•••••••");
    EXPECT_EQ(s.eye()->label, "Show secret");
}

// The mark and the eye share the right end of the field, and a secret gives the place to the eye.
// This matches the valid secret case of EditableAreaClamps, which reserves room for the eye alone.
TEST(TextField, ValidMarkOrEye) {
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret);
        FieldScene s;
        s.base.status = FieldStatus::Valid;
        s.base.secret = secret;
        s.settle();
        const tk::Rect r = s.field();
        const tk::Vec2 mark{r.max.x - 12.0f, r.center().y};
        EXPECT_EQ(shows_icon(s.sink.shapes, kValidIcon, square(mark, 13.5f), s.palette.success),
                  !secret);
        EXPECT_EQ(s.eye() != nullptr, secret);
    }
}

TEST(TextField, StatusLineOnlyForAWarningOrErrorWithAMessage) {
    struct Case {
        const char* name;
        FieldStatus status;
        std::optional<std::string_view> message;
        bool line;
        Icon icon;
    };
    const Case cases[] = {
        {"error with message", FieldStatus::Error, "Name is taken", true, kErrorIcon},
        {"warning with message", FieldStatus::Warning, "Name is long", true, kWarningIcon},
        {"warning without message", FieldStatus::Warning, std::nullopt, false, kWarningIcon},
        {"error with an empty message", FieldStatus::Error, "", false, kErrorIcon},
        {"valid with message", FieldStatus::Valid, "Fine", false, kErrorIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene s;
        s.base.status = c.status;
        s.base.status_message = c.message;
        s.settle();
        const tk::Rect r = s.field();
        // A missing message is looked up as "-", which the field is expected not to paint.
        EXPECT_EQ(s.painted_text(c.message.value_or("-")), c.line);
        // The valid case also takes the danger colour here; it expects no line, so icon and colour
        // serve only to show that the error icon is absent.
        const tk::Color32 color =
            c.status == FieldStatus::Warning ? s.palette.warning : s.palette.danger;
        // The icon's cell is 14 square at the field's left, 4 below it, drawn 0.5 inside.
        const tk::Rect cell = tk::Rect::from_min_size({r.min.x, r.max.y + 4.0f}, {14, 14});
        EXPECT_EQ(shows_icon(s.sink.shapes, c.icon, cell.expand(-0.5f), color), c.line);
        // The editor's node carries the status.
        EXPECT_EQ(s.editor()->invalid, c.status == FieldStatus::Error);
        // Both cases with a line hold a message, which makes the dereference valid.
        if (c.line) {
            EXPECT_EQ(s.editor()->description, *c.message);
        }
    }
}

TEST(TextField, DisabledFieldIgnoresTheEyeAndDrawsNoGlow) {
    FieldScene s;
    s.base.secret = true;
    s.base.status = FieldStatus::Error;  // an unfocused error shows a glow when enabled
    s.settle();
    // A glow is recognised by its stroke width of exactly 3, so another outline of that width
    // would be counted too.
    const auto glow_count = [&] {
        int n = 0;
        for (const auto& sh : s.sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&sh.shape); p && p->stroke.width == 3)
                ++n;
        return n;
    };
    // The count of 1 while enabled shows that the counter finds the glow, which gives the later 0
    // its meaning.
    EXPECT_EQ(glow_count(), 1);
    s.enabled = false;
    s.frame();
    EXPECT_EQ(glow_count(), 0);
    const tk::Rect r = s.field();
    s.click({r.max.x - 14.0f, r.center().y});
    EXPECT_EQ(s.editor()->value, "•••••••");
    EXPECT_FALSE(s.editor()->enabled);
}

}  // namespace
}  // namespace dizirev::kit
