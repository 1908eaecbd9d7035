// The toggle switch, the chip, the tone badge and the tone icon tile, driven through the toolkit
// harness: sizes against the measured text, clicks by pointer and keyboard, the remove button's
// click kept apart from the chip's, accessibility nodes, and the painted shapes (recording sink)
// where a colour or a position is the point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/chip.hpp"
#include "kit/widgets/toggle.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::Harness;

// Draws `draw` with `palette` applied, optionally in the square-corner form, into a recording
// sink when one is given (the shapes of the last frame stay in it).
struct Scene {
    ThemePalette palette = ThemePalette::dark_palette();
    bool square = false;
    // Not owned, and must outlive the frames. As a pointer it lets any copy of the Scene record
    // into the test's own sink.
    tk::RecordingSink* sink = nullptr;
    // Must be set before the first frame, because calling an empty function throws. The tests
    // capture their locals by reference and read them after the frame.
    std::function<void(tk::Ui&)> draw;

    // Makes the Scene itself the frame callback, so the harness runs it for settle and frame alike
    // and the palette is applied anew each time.
    void operator()(tk::Ui& ui) const {
        apply_theme(palette, ui.ctx(), square);
        // This Ui existed before the theme was applied to the context, so it is handed the new
        // style explicitly.
        ui.set_style(ui.ctx().style());
        if (sink == nullptr) {
            draw(ui);
            return;
        }
        sink->shapes.clear();
        // The recording Ui takes over rectangle, id and style, so widgets get the same place and
        // ids with a sink as without one.
        tk::Ui rec(ui.ctx(), *sink, ui.max_rect(), ui.id());
        rec.set_style(ui.style());
        draw(rec);
    }
};

// Centres of the filled shapes painted in `color` (circles and discs), in painting order.
std::vector<tk::Vec2> fills_of(const tk::RecordingSink& sink, tk::Color32 color) {
    // Colours must match exactly. Many tests use only the number of results, as the count of fills
    // in that colour.
    std::vector<tk::Vec2> out;
    for (const auto& s : sink.shapes)
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape);
            f != nullptr && f->fill == color && !f->points.empty()) {
            tk::Vec2 sum;
            for (const auto p : f->points)
                sum = sum + p;
            // The mean of the points is the centre for evenly spaced outlines: (0,0), (2,0),
            // (2,2), (0,2) gives (1,1). Empty outlines were skipped above, so the division is
            // never by zero.
            out.push_back(sum * (1.0f / static_cast<float>(f->points.size())));
        }
    return out;
}

// The knob's colour. The knob test expects exactly one fill of it, so nothing else in that scene
// may be filled white.
const tk::Color32 kWhite = tk::Color32::from_rgb(255, 255, 255);

// [SECTION] Toggle switch

TEST(ToggleSwitch, SizeFollowsLabelPlacementAndSizeClass) {
    struct Case {
        const char* text;
        bool label_inline;
        ButtonSize size;
        bool comfortable;
        bool adds_text;
        float height;
    };
    // The switch alone is 38 wide, and a visible label adds its text plus 11. A hidden or empty
    // label adds nothing, not even the gap. Auto is 28 high when comfortable and 24 otherwise,
    // while Medium stays 28 in the compact palette.
    const Case cases[] = {
        {"Automatically check for updates", true, ButtonSize::Auto, true, true, 28},
        {"Automatically check for updates", false, ButtonSize::Auto, true, false, 28},
        {"", true, ButtonSize::Small, true, false, 24},
        {"Dither", true, ButtonSize::Medium, false, true, 28},
        {"Dither", true, ButtonSize::Large, true, true, 34},
        {"Dither", true, ButtonSize::Auto, false, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " inline " + std::to_string(c.label_inline) + " size " +
                     std::to_string(static_cast<int>(c.size)));
        Harness h;
        bool value = false;
        tk::Rect rect;
        float text_w = 0;
        Scene scene;
        scene.palette.comfortable = c.comfortable;
        scene.draw = [&](tk::Ui& ui) {
            rect = toggle_switch(
                       ui, {.text = c.text, .size = c.size, .label_inline = c.label_inline}, value)
                       .rect;
            // The label has to be measured at the point size the switch uses, or the expected
            // width would be off. Only Auto looks at `comfortable`: 13 with it, 12 without.
            const float pt = c.size == ButtonSize::Large    ? 13.5f
                             : c.size == ButtonSize::Small  ? 12.0f
                             : c.size == ButtonSize::Medium ? 13.0f
                             : c.comfortable                ? 13.0f
                                                            : 12.0f;
            text_w = text_width(ui.ctx(), c.text, tk::FontId{.size_pt = pt});
        };
        h.settle(scene);
        EXPECT_FLOAT_EQ(rect.width(), c.adds_text ? text_w + 49.0f : 38.0f);
        EXPECT_FLOAT_EQ(rect.height(), c.height);
        if (c.adds_text) {
            EXPECT_GT(text_w, 10.0f);  // the label was measured, not taken as empty
        }
    }
}

TEST(ToggleSwitch, PointerAndKeyboardFlipOnceAndTheKeysGoNoFurther) {
    Harness h;
    bool value = false;
    int changes = 0;
    bool enter_left = false;
    bool space_left = false;
    tk::Rect rect;
    Scene scene;
    scene.draw = [&](tk::Ui& ui) {
        const tk::Response r = toggle_switch(ui, {.text = "Dither"}, value);
        rect = r.rect;
        // Adds up over all frames, so a change reported twice for one click would show in the
        // total.
        changes += r.changed ? 1 : 0;
        // Read after the switch has run in the same frame: false here means that it consumed the
        // key and later widgets will not see it.
        enter_left = ui.input().key_pressed(tk::Key::Enter);
        space_left = ui.input().key_pressed(tk::Key::Space);
    };
    h.settle(scene);
    h.frame({tk::test::move_to(rect.center()), tk::test::press(rect.center())}, scene);
    h.frame({tk::test::release(rect.center())}, scene);
    EXPECT_TRUE(value);
    EXPECT_EQ(changes, 1);

    // The pointer leaves the switch, so that what follows comes from the keyboard alone, and Tab
    // gives the switch the focus.
    h.frame({tk::test::move_to({390, 290}), tk::test::key(tk::Key::Tab)}, scene);
    // Both keys come in one frame and must flip the value once. Two flips would bring it back to
    // true, which the next check would catch.
    h.frame({tk::test::key(tk::Key::Space), tk::test::key(tk::Key::Enter)}, scene);
    EXPECT_FALSE(value);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(enter_left);
    EXPECT_FALSE(space_left);

    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::CheckBox, "Dither");
    ASSERT_NE(n, nullptr);
    // Stops the test here when there is no checked state, because the next line dereferences it.
    ASSERT_TRUE(n->checked.has_value());
    EXPECT_FALSE(*n->checked);
    EXPECT_TRUE(n->focused);
}

TEST(ToggleSwitch, DisabledUiNeverFlips) {
    Harness h;
    bool value = true;
    tk::Rect rect;
    Scene scene;
    scene.draw = [&](tk::Ui& ui) {
        // Only the nested scope is disabled, so the switch has to take the state from the Ui it is
        // drawn in.
        ui.scope(tk::Layout{}, [&](tk::Ui& s) {
            s.set_enabled(false);
            rect = toggle_switch(s, {.text = "Dither"}, value).rect;
        });
    };
    h.settle(scene);
    // The pointer click, the Tab and the Space are all tried before the value is read; it starts
    // true, so a single flip would leave it false.
    h.frame({tk::test::move_to(rect.center()), tk::test::press(rect.center())}, scene);
    h.frame({tk::test::release(rect.center()), tk::test::key(tk::Key::Tab)}, scene);
    h.frame({tk::test::key(tk::Key::Space)}, scene);
    EXPECT_TRUE(value);
    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::CheckBox, "Dither");
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->enabled);
}

TEST(ToggleSwitch, KnobJumpsWithReducedMotionAndGlidesOtherwise) {
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced);
        Harness h;
        tk::RecordingSink sink;
        bool value = false;
        tk::Rect rect;
        Scene scene;
        scene.palette.reduced_motion = reduced;
        scene.sink = &sink;
        scene.draw = [&](tk::Ui& ui) { rect = toggle_switch(ui, {.text = "Dither"}, value).rect; };
        h.settle(scene);
        // The knob's centre rests 12 from the left edge when off and 26 when on, a travel of 14.
        const float off_x = rect.min.x + 3.0f + 9.0f;
        const float on_x = rect.min.x + 35.0f - 9.0f;
        auto knob = fills_of(sink, kWhite);
        ASSERT_EQ(knob.size(), 1u);
        EXPECT_NEAR(knob[0].x, off_x, 0.01f);

        // The value is changed from outside, without a click, so the knob has to follow the value
        // and not the input.
        value = true;
        h.frame({}, scene);  // the first frame of the new value
        knob = fills_of(sink, kWhite);
        ASSERT_EQ(knob.size(), 1u);
        if (reduced) {
            EXPECT_NEAR(knob[0].x, on_x, 0.01f);
        } else {
            // The glide must still be at least 1 short of its end in the first frame, which tells
            // it apart from a jump.
            EXPECT_LT(knob[0].x, on_x - 1.0f);
            for (int i = 0; i < 12; ++i)  // 0.2 s: past the 0.16 s glide
                h.frame({}, scene);
            knob = fills_of(sink, kWhite);
            ASSERT_EQ(knob.size(), 1u);
            EXPECT_NEAR(knob[0].x, on_x, 0.01f);
        }
    }
}

TEST(ToggleSwitch, HiddenLabelShowsAsHoverTextAfterTheDelay) {
    Harness h;
    bool value = false;
    tk::Rect rect;
    const char* text = "Automatically check for updates";
    Scene scene;
    scene.draw = [&](tk::Ui& ui) {
        rect = toggle_switch(ui, {.text = text, .label_inline = false}, value).rect;
    };
    h.settle(scene);
    // The search asks for the Label role, so the switch's own CheckBox node cannot satisfy it.
    EXPECT_EQ(h.ctx.a11y().find(tk::Role::Label, text), nullptr);  // no label beside it
    h.frame({tk::test::move_to(rect.center())}, scene);
    EXPECT_EQ(h.ctx.a11y().find(tk::Role::Label, text), nullptr);  // not before the delay
    // At the rate of the glide test, 12 frames for 0.2 s, this is one second of hovering.
    for (int i = 0; i < 60; ++i)
        h.frame({}, scene);
    EXPECT_NE(h.ctx.a11y().find(tk::Role::Label, text), nullptr);
    h.frame({tk::test::move_to({390, 290})}, scene);
    // One more frame passes after the pointer has left before the hover text is expected to be
    // gone.
    h.frame({}, scene);
    EXPECT_EQ(h.ctx.a11y().find(tk::Role::Label, text), nullptr);
}

// [SECTION] Chip

TEST(Chip, WidthAddsLeadingRemoveAndPadding) {
    struct Case {
        const char* label;
        Icon icon;
        bool dot;
        bool removable;
        float extra;
    };
    // Padding takes 20, the dot adds 12, an icon 18 and the remove button 18. An icon with a
    // remove button gives 20 + 18 + 18 = 56; an empty label with dot and button gives 20 + 12 + 18
    // = 50.
    const Case cases[] = {
        {"Mastering", kNoIcon, false, false, 20},
        {"Mastering", kNoIcon, true, false, 32},
        {"Mastering", Icon{57}, true, false, 38},  // an icon hides the dot
        {"Mastering", kNoIcon, false, true, 38},
        {"Mastering", Icon{57}, false, true, 56},
        {"", kNoIcon, true, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " icon " << static_cast<int>(c.icon)
                                        << " dot " << c.dot << " removable " << c.removable);
        Harness h;
        tk::Rect rect;
        float label_w = 0;
        Scene scene;
        scene.draw = [&](tk::Ui& ui) {
            // The dot is assigned only where a case wants one, so the other cases test the option
            // left unset.
            ChipOptions o{.label = c.label, .remove_label = "Remove", .removable = c.removable};
            o.icon = c.icon;
            if (c.dot)
                o.dot = ThemePalette::dark_palette().success;
            rect = chip(ui, o).response.rect;
            // The label is measured at 12 points, the size the expected widths are based on.
            label_w = text_width(ui.ctx(), c.label, tk::FontId{.size_pt = 12.0f});
        };
        h.settle(scene);
        EXPECT_FLOAT_EQ(rect.width(), label_w + c.extra);
        EXPECT_FLOAT_EQ(rect.height(), 28.0f);
    }
}

TEST(Chip, RemoveClickIsNotAChipClick) {
    Harness h;
    tk::Rect rect;
    int chip_clicks = 0;
    int removals = 0;
    Scene scene;
    scene.draw = [&](tk::Ui& ui) {
        const ChipResponse r =
            chip(ui, {.label = "Vocal", .remove_label = "Remove Vocal", .removable = true});
        rect = r.response.rect;
        chip_clicks += r.response.clicked() ? 1 : 0;
        removals += r.removed ? 1 : 0;
    };
    h.settle(scene);
    // A point 12 inside the right edge lies on the remove button; the same distance from the left
    // edge, used further down, lies on the chip's body.
    const tk::Vec2 remove_at{rect.max.x - 12.0f, rect.center().y};
    h.frame({tk::test::move_to(remove_at), tk::test::press(remove_at)}, scene);
    h.frame({tk::test::release(remove_at)}, scene);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(chip_clicks, 0);

    const tk::Vec2 body{rect.min.x + 12.0f, rect.center().y};
    h.frame({tk::test::move_to(body), tk::test::press(body)}, scene);
    h.frame({tk::test::release(body)}, scene);
    // The counters are not reset between the clicks: removals staying at 1 shows that the second
    // click reached only the chip.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(chip_clicks, 1);

    // The remove button has a node of its own under `remove_label`, beside the chip's Selectable
    // node.
    const tk::A11yNode* b = h.ctx.a11y().find(tk::Role::Button, "Remove Vocal");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(h.ctx.a11y().find(tk::Role::Selectable, "Vocal"), nullptr);
}

TEST(Chip, TabReachesTheChipThenItsRemoveButton) {
    Harness h;
    int chip_clicks = 0;
    int removals = 0;
    tk::Id chip_id;
    Scene scene;
    scene.draw = [&](tk::Ui& ui) {
        const ChipResponse r =
            chip(ui, {.label = "Vocal", .remove_label = "Remove Vocal", .removable = true});
        chip_id = r.response.id;
        chip_clicks += r.response.clicked() ? 1 : 0;
        removals += r.removed ? 1 : 0;
    };
    h.settle(scene);
    h.frame({tk::test::key(tk::Key::Tab)}, scene);
    // Asserted, not merely expected, since the key presses below mean nothing if the focus is
    // elsewhere.
    ASSERT_EQ(h.ctx.focus().focused(), chip_id);
    h.frame({tk::test::key(tk::Key::Space)}, scene);
    EXPECT_EQ(chip_clicks, 1);
    EXPECT_EQ(removals, 0);

    h.frame({tk::test::key(tk::Key::Tab)}, scene);
    // The remove button's id is derived from the chip's, so the chip id taken from the response is
    // enough to find it.
    ASSERT_EQ(h.ctx.focus().focused(), chip_id.with("remove"));
    h.frame({tk::test::key(tk::Key::Enter)}, scene);
    EXPECT_EQ(removals, 1);
    // The count is still 1 from the Space press, so Enter on the remove button did not also click
    // the chip.
    EXPECT_EQ(chip_clicks, 1);
}

TEST(Chip, PassiveChipNeverHighlightsNorFocuses) {
    Harness h;
    tk::RecordingSink sink;
    tk::Rect rect;
    Scene scene;
    scene.sink = &sink;
    scene.draw = [&](tk::Ui& ui) {
        rect = chip(ui, {.label = "Read only", .passive = true}).response.rect;
    };
    h.settle(scene);
    // Hover and Tab are repeated for ten frames, so that a highlight fading in or a focus arriving
    // late would have time to show.
    for (int i = 0; i < 10; ++i)
        h.frame({tk::test::move_to(rect.center()), tk::test::key(tk::Key::Tab)}, scene);
    EXPECT_EQ(h.ctx.focus().focused(), std::nullopt);
    const ThemePalette& p = scene.palette;
    // The resting fill lies 30% of the way from surface to subtle and must still be there with the
    // pointer on the chip.
    EXPECT_EQ(fills_of(sink, blend_color(p.surface, p.subtle, 0.3f)).size(), 1u);
    for (const auto& s : sink.shapes) {  // no ring
        if (const auto* path = std::get_if<tk::shape::Path>(&s.shape)) {
            EXPECT_NE(path->stroke.color, p.accent);
        }
    }
    // A passive chip is reported as a Label, where a clickable one is a Selectable.
    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Label, "Read only");
    ASSERT_NE(n, nullptr);
}

TEST(Chip, HoverMovesTheFillTowardSubtle) {
    Harness h;
    tk::RecordingSink sink;
    tk::Rect rect;
    Scene scene;
    scene.sink = &sink;
    // With reduced motion the hover colour is reached without a fade, so the exact comparison with
    // `subtle` works after two frames.
    scene.palette.reduced_motion = true;
    scene.draw = [&](tk::Ui& ui) { rect = chip(ui, {.label = "Drums"}).response.rect; };
    h.settle(scene);
    const ThemePalette& p = scene.palette;
    // Checks the resting colour first, so that the later match can only come from the hover.
    EXPECT_EQ(fills_of(sink, blend_color(p.surface, p.subtle, 0.3f)).size(), 1u);
    h.frame({tk::test::move_to(rect.center())}, scene);
    h.frame({}, scene);
    EXPECT_EQ(fills_of(sink, p.subtle).size(), 1u);
}

// [SECTION] Tone badge and tile

TEST(ToneBadge, SizeIsTheRoundedUpTextPlusPadding) {
    for (const char* text : {"", "Ready", "Needs attention"}) {
        SCOPED_TRACE(text);
        Harness h;
        tk::Rect rect;
        tk::Galley g;
        Scene scene;
        scene.draw = [&](tk::Ui& ui) {
            rect = tone_badge(ui, {.text = text, .tone = BadgeTone::Success}).rect;
            // The same text is laid out at 11 points beside the badge, to get the size the
            // expected values start from.
            g = layout_line(ui.ctx(), text, tk::FontId{.size_pt = 11.0f});
        };
        h.settle(scene);
        // Padding is added before rounding: a text 30.2 wide gives 44.2 and so 45. The height has
        // a floor of 20, so a text 13.3 high gives 20 and one 15.2 high gives 22.
        EXPECT_FLOAT_EQ(rect.width(), std::ceil(g.size.x + 14.0f));
        EXPECT_FLOAT_EQ(rect.height(), std::max(std::ceil(g.size.y + 6.0f), 20.0f));
        if (text[0] == '\0') {
            EXPECT_FLOAT_EQ(rect.width(), 14.0f);
            EXPECT_FLOAT_EQ(rect.height(), 20.0f);
        }
        // The label node is expected for the empty text too.
        EXPECT_NE(h.ctx.a11y().find(tk::Role::Label, text), nullptr);
    }
}

TEST(ToneBadge, FillAndBorderAreTheToneAtLowAlpha) {
    // The accent tone shows in the palette's accent text colour, not the accent fill colour.
    struct Case {
        BadgeTone tone;
        bool dark;
    };
    for (const Case c : {Case{BadgeTone::Danger, true}, Case{BadgeTone::Accent, true},
                         Case{BadgeTone::Accent, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "tone " << static_cast<int>(c.tone) << " dark " << c.dark);
        Harness h;
        tk::RecordingSink sink;
        Scene scene;
        scene.palette = c.dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        scene.sink = &sink;
        scene.draw = [&](tk::Ui& ui) { tone_badge(ui, {.text = "Clip", .tone = c.tone}); };
        h.settle(scene);
        // Covers just the two tones in the list above; another tone added there would be compared
        // with the accent text colour.
        const tk::Color32 d =
            c.tone == BadgeTone::Danger ? scene.palette.danger : scene.palette.accent_text;
        // The fill has alpha 20 of 255, about 8%, and the border 44, about 17%. The expected
        // values are premultiplied because the recorded colours are compared in that form.
        EXPECT_EQ(fills_of(sink, premultiply(d.r, d.g, d.b, 20)).size(), 1u);
        bool border = false;
        bool text = false;
        for (const auto& s : sink.shapes) {
            // One matching stroke is enough; other strokes may have other colours.
            if (const auto* path = std::get_if<tk::shape::Path>(&s.shape))
                border = border || path->stroke.color == premultiply(d.r, d.g, d.b, 44);
            if (const auto* run = std::get_if<tk::shape::Text>(&s.shape))
                text = text || run->color == d;
        }
        EXPECT_TRUE(border);
        EXPECT_TRUE(text);
    }
}

TEST(ToneIconTile, SquareFormShowsTheIconOnly) {
    struct Case {
        bool square;
        bool dark;
        BadgeTone tone;
    };
    // Warning and Neutral are tried with and without the square form, Accent only without it but
    // in both palettes, where its text colour is looked up separately.
    const Case cases[] = {{false, true, BadgeTone::Warning},  {true, true, BadgeTone::Warning},
                          {false, false, BadgeTone::Neutral}, {true, false, BadgeTone::Neutral},
                          {false, true, BadgeTone::Accent},   {false, false, BadgeTone::Accent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "square " << c.square << " dark " << c.dark);
        Harness h;
        tk::RecordingSink sink;
        Scene scene;
        scene.palette = c.dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        scene.square = c.square;
        scene.sink = &sink;
        scene.draw = [&](tk::Ui& ui) { tone_icon_tile(ui, scene.palette, Icon{134}, c.tone); };
        h.settle(scene);
        const ThemePalette& p = scene.palette;
        // The last branch stands for Warning, the only other tone in the table; a further tone
        // would need a branch of its own.
        const tk::Color32 icon = c.tone == BadgeTone::Neutral  ? p.muted
                                 : c.tone == BadgeTone::Accent ? p.accent_text
                                                               : p.warning;
        // A toned tile mixes the icon's colour into the surface, 15% in a dark palette and 9% in a
        // light one. Neutral goes 55% towards `raised` when dark and is the plain surface when
        // light.
        const tk::Color32 fill =
            c.tone == BadgeTone::Neutral
                ? (p.dark ? blend_color(p.surface, p.raised, 0.55f) : p.surface)
                : blend_color(p.surface, icon, p.dark ? 0.15f : 0.09f);
        EXPECT_EQ(fills_of(sink, fill).size(), c.square ? 0u : 1u);
        std::size_t icon_shapes = 0;
        for (const auto& s : sink.shapes) {
            const auto* path = std::get_if<tk::shape::Path>(&s.shape);
            const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape);
            // An icon may be built from strokes, fills or both, so either kind counts when it has
            // the icon's colour.
            if ((path != nullptr && path->stroke.color == icon) ||
                (f != nullptr && f->fill == icon))
                ++icon_shapes;
        }
        EXPECT_GT(icon_shapes, 0u);
        // If each recorded shape has the icon's colour, then neither a tile nor a border was
        // painted behind it.
        if (c.square) {
            EXPECT_EQ(icon_shapes, sink.shapes.size());
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
