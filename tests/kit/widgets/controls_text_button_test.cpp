// The text button: size classes, the width and padding rules, the default button, measuring,
// the label colour and clipping, the report and the activation keys it swallows.
#include <gtest/gtest.h>

#include <limits>

#include "kit/controls/access.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/memory/kit_memory.hpp"
#include "tests/kit/widgets/controls_fixture.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;

// The four expected values are height, icon size, padding and font size, in that order. Auto is
// the one size shown with both flags: comfortable gives the same row as Medium, compact gives
// Small's row except for an icon of 14.5 instead of 14. Wide shares Medium's numbers here.
TEST(TextButtonClass, HeightsIconsPaddingsAndFonts) {
    struct Case {
        ButtonSize size;
        bool comfortable;
        TextButtonClass expected;
    };
    const Case cases[] = {
        {ButtonSize::Small, true, {24, 14, 9, 12}},
        {ButtonSize::Medium, false, {28, 16, 12, 13}},
        {ButtonSize::Large, true, {34, 17, 15, 13.5f}},
        {ButtonSize::Auto, true, {28, 16, 12, 13}},
        {ButtonSize::Auto, false, {24, 14.5f, 9, 12}},
        {ButtonSize::Wide, true, {28, 16, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size));
        EXPECT_EQ(text_button_class(c.size, c.comfortable), c.expected);
    }
}

// The metrics come from plain numbers, with no Ui or fonts, so the width can be checked as a sum:
// both paddings, the label and the advances of the extras, then raised to the minimum width or to
// the class height where the sum is smaller.
TEST(ButtonMetrics, WidthsAndPaddings) {
    const TextButtonClass medium = text_button_class(ButtonSize::Medium, true);  // pad 12, icon 16
    const TextButtonClass small = text_button_class(ButtonSize::Small, true);    // pad 9, icon 14
    struct Case {
        const char* name;
        ButtonContent content;
        TextButtonClass cls;
        float min_width;
        bool align_start;
        float left, right, width;
    };
    // Icon and text: 10 + 16 + 6.5 + 40 + 12 = 84.5. With a trailing icon as well: 10 + 22.5 + 40
    // + 22.5 + 10 = 105. Dot and shortcut: 12 + 13 + 40 + (30 + 12) + 12 = 119. Short text sums to
    // 12 + 2 + 12 = 26 and is raised to the height, 28. An icon alone skips the sum, which would
    // give 40, and keeps the unreduced paddings.
    const Case cases[] = {
        {"text only", {.label_width = 40, .has_text = true}, medium, 0, false, 12, 12, 64},
        {"short text is at least square",
         {.label_width = 2, .has_text = true},
         medium,
         0,
         false,
         12,
         12,
         28},
        {"minimum width", {.label_width = 40, .has_text = true}, medium, 90, false, 12, 12, 90},
        // An icon before text: the left side reduced (12 − 2), the icon advance 16 + 6.5.
        {"icon and text",
         {.label_width = 40, .has_text = true, .leading_icon = true},
         medium,
         0,
         false,
         10,
         12,
         84.5f},
        {"icon, text and icon",
         {.label_width = 40, .has_text = true, .leading_icon = true, .trailing_icon = true},
         medium,
         0,
         false,
         10,
         10,
         105},
        {"text and trailing icon",
         {.label_width = 40, .has_text = true, .trailing_icon = true},
         medium,
         0,
         false,
         12,
         10,
         84.5f},
        // The reduced padding never drops below 6.
        {"small icon and text",
         {.label_width = 30, .has_text = true, .leading_icon = true},
         small,
         0,
         false,
         7,
         9,
         66.5f},
        // An icon alone makes a square button.
        {"icon alone", {.leading_icon = true}, medium, 0, false, 12, 12, 28},
        {"icon alone, small", {.leading_icon = true}, small, 0, false, 9, 9, 24},
        // Dot 13 and shortcut width + 12.
        {"dot, text and shortcut",
         {.label_width = 40, .has_text = true, .shortcut_width = 30.0f, .dot = true},
         medium,
         0,
         false,
         12,
         12,
         119},
        // Start-aligned: the width left in the layout, at least the height.
        {"align start", {.label_width = 40, .has_text = true}, medium, 0, true, 12, 12, 300},
        {"align start, narrow", {.label_width = 40, .has_text = true}, medium, 0, true, 12, 12, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other cases get 10 points, less than their expected widths, so they also show that
        // the room left does not shrink a button. In the narrow start-aligned case the 10 is
        // raised to the height, 28. The name goes through string_view because comparing two char
        // pointers would compare addresses, not characters.
        const float available = std::string_view(c.name) == "align start" ? 300.0f : 10.0f;
        const ButtonMetrics m =
            button_metrics(c.content, c.cls, c.min_width, c.align_start, available);
        EXPECT_FLOAT_EQ(m.left_padding, c.left);
        EXPECT_FLOAT_EQ(m.right_padding, c.right);
        EXPECT_FLOAT_EQ(m.width, c.width);
    }
}

// NaN fails every ordered comparison, so a check written as size > 0 rejects it together with zero
// and negatives, while one written as size <= 0 would let it through. The spec is const, so the
// font has to arrive in the returned value.
TEST(TextButtonSpec, WithFontOnlyForAPositiveSize) {
    const TextButtonSpec spec{.text = "Apply"};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float size : {0.0f, -3.0f, nan}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(spec.with_font(tk::FontId{.size_pt = size}).font.has_value());
    }
    EXPECT_EQ(spec.with_font(tk::FontId{.size_pt = 15}).font->size_pt, 15.0f);
}

// The minimum can only widen the button. Zero, a negative, NaN and infinity all fall back to the
// natural width, so a bad number from a caller cannot spoil the layout.
TEST(DefaultButton, MinimumWidthAndTone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float min_width;
        Tone tone;
    };
    const Case cases[] = {{0, Tone::Neutral},
                          {-20, Tone::Neutral},
                          {nan, Tone::Danger},
                          {inf, Tone::Neutral},
                          {150, Tone::Danger}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_width);
        test::ControlsBench b;
        b.palette.reduced_motion = true;
        tk::Response r;
        float natural = 0;
        b.scene = [&](tk::Ui& ui) {
            // The natural width has to be taken inside the scene, because measuring needs a Ui.
            // The size must stay Small to match default_button, whose height is checked against 24
            // below.
            natural = measure_button({.text = "Retry", .size = ButtonSize::Small}, ui);
            r = default_button(ui, "Retry", c.min_width, c.tone);
        };
        b.settle();
        EXPECT_FLOAT_EQ(r.rect.height(), 24.0f);
        // NaN == 150 is false, so the NaN case lands on the natural width like the others.
        const float expected = c.min_width == 150 ? 150.0f : natural;
        EXPECT_FLOAT_EQ(r.rect.width(), expected);
        // The danger tone maps to the soft variant, not to the solid Danger one.
        const ButtonVariant v =
            c.tone == Tone::Danger ? ButtonVariant::DangerSoft : ButtonVariant::Neutral;
        const auto fills = b.shapes<tk::shape::ConvexFill>();
        ASSERT_FALSE(fills.empty());
        // The frame is painted before the content, so the first fill is the button's background.
        // The empty interaction stands for a button at rest, which holds because no pointer event
        // was sent.
        EXPECT_EQ(fills.front().fill, control_colors(b.palette, v, false, {}).fill);
    }
}

// Callers that reserve room with measure_button depend on it agreeing with text_button. The specs
// cover a leading icon, a shortcut, an icon without text, and a dot with a trailing icon, so an
// extra counted on one side and missed on the other shows up as a difference.
TEST(MeasureButton, MatchesWhatIsAllocated) {
    test::ControlsBench b;
    const TextButtonSpec specs[] = {
        {.text = "Export mix", .size = ButtonSize::Large, .leading_icon = Icon{54}},
        {.text = "Open", .shortcut = tk::KeyboardShortcut{{.ctrl = true}, tk::Key::O}},
        {.text = "", .leading_icon = Icon{76}},
        {.text = "Scene A", .dot = Tone::Success, .trailing_icon = Icon{2}},
    };
    std::vector<float> measured;
    std::vector<float> allocated;
    b.scene = [&](tk::Ui& ui) {
        // The scene runs again for each frame while settling. Without clearing, the lists would
        // collect the widths of all those frames, and the comparison would no longer be about the
        // last one.
        measured.clear();
        allocated.clear();
        for (const auto& s : specs) {
            measured.push_back(measure_button(s, ui));
            allocated.push_back(text_button(ui, s).rect.width());
        }
    };
    b.settle();
    for (std::size_t i = 0; i < measured.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(measured[i], allocated[i]);
    }
    // Index 2 is the spec with empty text, so this line has to follow if the specs are reordered.
    EXPECT_FLOAT_EQ(allocated[2], 28.0f);  // icon only: square
}

TEST(TextButton, IconAloneIsCentred) {
    test::ControlsBench b;
    tk::Response r;
    b.scene = [&](tk::Ui& ui) {
        r = text_button(ui,
                        {.text = "", .variant = ButtonVariant::Quiet, .leading_icon = Icon{76}});
    };
    b.settle();
    // A quiet button at rest paints only its icon: its shapes lie symmetric about the centre.
    float lo = 1e9f, hi = -1e9f;
    // Widens the horizontal extent to include one point. Both ends start inverted, lo above hi, so
    // the first point sets them.
    const auto take = [&](tk::Vec2 q) {
        lo = std::min(lo, q.x);
        hi = std::max(hi, q.x);
    };
    // An icon may be drawn as strokes, fills or meshes, so the points of all three kinds are
    // gathered. Looking at one kind alone could measure just a part of the icon.
    for (const auto& p : b.shapes<tk::shape::Path>())
        for (const tk::Vec2 q : p.points)
            take(q);
    for (const auto& f : b.shapes<tk::shape::ConvexFill>())
        for (const tk::Vec2 q : f.points)
            take(q);
    for (const auto& m : b.shapes<tk::shape::Mesh>())
        for (const auto& v : m.vertices)
            take(v.pos);
    // If nothing was painted, lo stays at 1e9 and hi at -1e9. Their midpoint is 0, a number
    // without meaning, so the test stops here.
    ASSERT_LT(lo, hi);
    EXPECT_NEAR((lo + hi) * 0.5f, r.rect.center().x, 0.5f);
    EXPECT_FLOAT_EQ(r.rect.width(), r.rect.height());
}

// The order is the order of painting. The clipping test relies on it: index 0 is the label and
// index 1 the shortcut.
std::vector<tk::shape::Text> texts(const test::ControlsBench& b) {
    return b.shapes<tk::shape::Text>();
}

// The muted flag marks the two solid variants, Accent and Danger. Their labels are expected in the
// palette's muted colour at full strength, the other three in their own content colour times the
// disabled opacity.
TEST(TextButton, LabelColourWhenDisabled) {
    struct Case {
        ButtonVariant variant;
        bool muted;
    };
    const Case cases[] = {{ButtonVariant::Accent, true},
                          {ButtonVariant::Danger, true},
                          {ButtonVariant::Neutral, false},
                          {ButtonVariant::Quiet, false},
                          {ButtonVariant::DangerSoft, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        test::ControlsBench b;
        b.scene = [&](tk::Ui& ui) {
            // Has to come before the button, which takes its enabled state from the Ui it is drawn
            // in.
            ui.set_enabled(false);
            (void)text_button(ui, {.text = "Save", .variant = c.variant});
        };
        b.settle();
        const auto t = texts(b);
        ASSERT_EQ(t.size(), 1u);
        // Every disabled button fades. A solid button's label turns muted and stays opaque, so
        // that it reads on the faded fill; the other labels fade with their frame.
        const ControlColors rest = control_colors(b.palette, c.variant, false, {});
        EXPECT_EQ(t[0].color,
                  c.muted ? b.palette.muted : rest.content.gamma_multiply(kDisabledOpacity));
        const Color32 expected = rest.fill.gamma_multiply(kDisabledOpacity);
        // The faded frame is looked for among all the fills rather than at a fixed index. A
        // variant whose resting fill is fully transparent has no frame to find, hence the
        // alternative on a zero alpha below.
        bool found = false;
        for (const auto& f : b.shapes<tk::shape::ConvexFill>())
            found = found || f.fill == expected;
        EXPECT_TRUE(found || expected.a == 0);
    }
}

TEST(TextButton, LongLabelIsClippedAndTheShortcutKeepsItsPlace) {
    test::ControlsBench b;
    tk::Response r;
    b.scene = [&](tk::Ui& ui) {
        // The 150-point child is what makes the label too long. With align_start the button takes
        // exactly that width instead of growing to fit its text.
        tk::Ui narrow = ui.child({ui.max_rect().min, ui.max_rect().min + tk::Vec2{150, 40}}, {});
        r = text_button(narrow, {.text = "Export the processed mix as a WAV file",
                                 .shortcut = tk::KeyboardShortcut{{.ctrl = true}, tk::Key::E},
                                 .align_start = true,
                                 .size = ButtonSize::Medium});
    };
    b.settle();
    ASSERT_FLOAT_EQ(r.rect.width(), 150.0f);
    const auto t = texts(b);
    ASSERT_EQ(t.size(), 2u);
    const auto& label = t[0];
    const auto& shortcut = t[1];
    // Measured with the font stored in the painted shape, so the check holds whatever size the
    // button picks for its shortcut.
    const float shortcut_width = b.h.ctx.fonts().text_width(shortcut.text, shortcut.font);
    // The shortcut ends at the right padding; the label stops 12 points before the shortcut.
    EXPECT_NEAR(shortcut.pos.x + shortcut_width, r.rect.max.x - 12.0f, 0.01f);
    tk::Rect label_clip;
    // The clip rectangle sits on the recorded entry, not on the text shape, so the sink is
    // searched directly. The label is painted before the shortcut, so the first text entry is the
    // label's.
    for (const auto& shape : b.sink.shapes)
        if (std::holds_alternative<tk::shape::Text>(shape.shape)) {
            label_clip = shape.clip;
            break;
        }
    // With a button from 0 to 150 and a shortcut 40 wide, the shortcut spans 98 to 138, the
    // label's room ends at 86, and the clip ends at 87 because it allows one extra point.
    EXPECT_NEAR(label_clip.max.x, r.rect.max.x - (12.0f + shortcut_width + 12.0f) + 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(label.pos.x, r.rect.min.x + 12.0f);
    // The shortcut is drawn at 72% strength: 255 * 0.72 = 183.6, and rounding to nearest gives
    // 184.
    EXPECT_EQ(shortcut.color.a, static_cast<std::uint8_t>(std::floor(255 * 0.72f + 0.5f)));
}

TEST(TextButton, CheckedIsReportedSelected) {
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        test::ControlsBench b;
        tk::Response r;
        b.scene = [&](tk::Ui& ui) { r = text_button(ui, {.text = "Solo", .checked = checked}); };
        b.settle();
        const tk::A11yNode* n = b.h.ctx.a11y().find(r.id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->role, tk::Role::Button);
        EXPECT_EQ(n->label, "Solo");
        EXPECT_EQ(n->selected, checked);
        // An unchecked button leaves the optional empty rather than storing false in it, while the
        // node above still reads as not selected.
        EXPECT_EQ(button_access_info(true, "Solo", checked).selected.has_value(), checked);
    }
}

// Space and Enter press a button the keyboard moved the focus to; after a pointer click the
// button holds the focus too, but the keys go on to the window (where Space plays).
TEST(TextButton, ActivationKeysDoNotReachTheDialogBehind) {
    // Keyboard and Pointer both leave the button focused; what differs is how the focus got there,
    // and that alone decides whether the button takes the key.
    enum class Focus { None, Keyboard, Pointer };
    struct Case {
        const char* name;
        Focus focus;
        std::vector<tk::Event> keys;
        int clicks;
        int keys_left;  // Space and Enter presses a later reader still sees
    };
    const tk::Modifiers ctrl{.ctrl = true, .command = true};
    // Several activation keys in one frame give one click, because the response is asked once per
    // frame, yet all of them must be consumed. Leaving the second Enter behind would let it reach
    // whatever reads input next. Ctrl+Enter stays in the input for others to use as a shortcut.
    const Case cases[] = {
        {"enter on the focused button", Focus::Keyboard, {tk::test::key(tk::Key::Enter)}, 1, 0},
        {"space then enter",
         Focus::Keyboard,
         {tk::test::key(tk::Key::Space), tk::test::key(tk::Key::Enter)},
         1,
         0},
        {"enter, space, enter",
         Focus::Keyboard,
         {tk::test::key(tk::Key::Enter), tk::test::key(tk::Key::Space),
          tk::test::key(tk::Key::Enter)},
         1,
         0},
        {"not focused", Focus::None, {tk::test::key(tk::Key::Enter)}, 0, 1},
        {"ctrl+enter is not an activation",
         Focus::Keyboard,
         {tk::test::key(tk::Key::Enter, true, ctrl)},
         0,
         1},
        {"space after a pointer click", Focus::Pointer, {tk::test::key(tk::Key::Space)}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ControlsBench b;
        int clicks = 0;
        int left = 0;
        tk::Rect rect;
        b.scene = [&](tk::Ui& ui) {
            const tk::Response r = text_button(ui, {.text = "Keep"});
            clicks += r.clicked() ? 1 : 0;
            rect = r.rect;
            // Counted after the button in the same frame, so it sees what a dialog or window that
            // reads its keys later would see.
            left =
                ui.input().count_presses(tk::Key::Enter) + ui.input().count_presses(tk::Key::Space);
        };
        b.settle();
        if (c.focus == Focus::Keyboard) {
            b.frame({tk::test::key(tk::Key::Tab)});
            b.frame();
        } else if (c.focus == Focus::Pointer) {
            // Move, press and release go in separate frames, as a real click would arrive,
            // followed by an idle frame.
            b.frame({tk::test::move_to(rect.center())});
            b.frame({tk::test::press(rect.center())});
            b.frame({tk::test::release(rect.center())});
            b.frame();
            // Without this check the pointer case could pass merely because nothing was focused,
            // which the "not focused" case already covers.
            ASSERT_TRUE(b.h.ctx.focus().focused().has_value()) << "the click left no focus";
        }
        // The pointer click that set the focus was itself counted, so the counter restarts just
        // before the keys under test.
        clicks = 0;
        b.frame(c.keys);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(left, c.keys_left);
    }
}

// A hidden button must be missing from the accessibility tree as well as from the screen, or a
// screen reader would offer something that cannot be seen.
TEST(CloseButton, HiddenDrawsNothingShownClicksOnce) {
    test::ControlsBench b;
    bool shown = false;
    bool clicked = false;
    b.scene = [&](tk::Ui& ui) { clicked = close_button(ui, shown, "Close"); };
    b.settle();
    EXPECT_TRUE(b.sink.shapes.empty());
    EXPECT_EQ(b.h.ctx.a11y().find(tk::Role::Button, "Close"), nullptr);
    shown = true;
    b.settle();
    const tk::A11yNode* n = b.h.ctx.a11y().find(tk::Role::Button, "Close");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rect.size(), (tk::Vec2{28, 28}));
    const tk::Vec2 at = n->rect.center();
    // The press alone does not count as a click; the click is reported in the frame of the
    // release, while the pointer is still on the button.
    b.frame({tk::test::move_to(at), tk::test::press(at)});
    EXPECT_FALSE(clicked);
    b.frame({tk::test::release(at)});
    EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace dizirev::kit

namespace dizirev::kit {
namespace {

// The plain and the tinted label are painted into the same rectangle, in that order, so the
// difference of their heights is the tint's offset alone. Y grows downwards: -0.7 lifts the label
// at rest and 0.75 pushes it down while pressed.
TEST(TextButton, TintedContentIsRaisedInTheDepthStyleOnly) {
    struct Case {
        bool flat;
        bool pressed;
        float offset;  // of the tinted label against the plain one
    };
    for (const Case c :
         {Case{false, false, -0.7f}, Case{false, true, 0.75f}, Case{true, false, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.flat << c.pressed);
        test::ControlsBench b;
        // The style is read from the context's memory, so it is stored before the first frame.
        // Here 3 is the flat style and 2 the one with depth.
        b.h.ctx.memory().insert(tk::Id::of(kControlStyleId),
                                ControlStyle{static_cast<std::uint8_t>(c.flat ? 3 : 2)});
        b.scene = [&](tk::Ui& ui) {
            const ControlInteraction look{.pressed = c.pressed};
            const tk::Rect rect{{10, 10}, {110, 38}};
            paint_text_button(ui, {.text = "Limiter", .size = ButtonSize::Medium}, rect, look);
            paint_text_button(ui,
                              {.text = "Limiter",
                               .tint = Color32::from_rgb(230, 160, 60),
                               .size = ButtonSize::Medium},
                              rect, look);
        };
        b.settle();
        const auto t = b.shapes<tk::shape::Text>();
        ASSERT_EQ(t.size(), 2u);
        EXPECT_NEAR(t[1].pos.y - t[0].pos.y, c.offset, 1e-4);
    }
}

// On the solid variants, Accent and Danger, the dot takes the label's colour and ignores its tone.
// On the others it shows the tone.
TEST(TextButton, DotColourFollowsTheVariant) {
    struct Case {
        ButtonVariant variant;
        Tone tone;
        bool label_colour;
    };
    const Case cases[] = {{ButtonVariant::Neutral, Tone::Success, false},
                          {ButtonVariant::Quiet, Tone::Neutral, false},
                          {ButtonVariant::DangerSoft, Tone::Warning, false},
                          {ButtonVariant::Accent, Tone::Success, true},
                          {ButtonVariant::Danger, Tone::Danger, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        test::ControlsBench b;
        // The same style value that the test above uses for its flat case, where tinted content is
        // not shifted.
        b.h.ctx.memory().insert(tk::Id::of(kControlStyleId), ControlStyle{3});
        b.scene = [&](tk::Ui& ui) {
            (void)text_button(ui, {.text = "Scene A", .variant = c.variant, .dot = c.tone});
        };
        b.settle();
        // The dot is the last fill before the label (after the frame fill, if any).
        const auto fills = b.shapes<tk::shape::ConvexFill>();
        ASSERT_FALSE(fills.empty());
        const Color32 expected = c.label_colour
                                     ? control_colors(b.palette, c.variant, false, {}).content
                                     : tone_color(b.palette, c.tone);
        EXPECT_EQ(fills.back().fill, expected);
    }
}

}  // namespace
}  // namespace dizirev::kit
