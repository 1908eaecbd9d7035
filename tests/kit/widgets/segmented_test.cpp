// The segmented control and its segment painter through the toolkit harness: widths against the
// measured labels, the pointer and the keys (wrap over enabled segments, Home/End, a disabled ui),
// focus after a click, and the table of `fit_widths_to_total`.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/segmented.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::Harness;

// Both constants stand for sizes that are no usable number: NaN goes in as the control's fixed
// width, and both go into the `fit_widths_to_total` table as widths and totals. NaN compares
// unequal even to itself, so each expectation on such input names a finite result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One control drawn every frame with the dark palette; remembers what the frame gave.
struct Control {
    std::vector<Segment> segments;
    SegmentedControl options{.id_source = "modes"};
    std::size_t selection = 0;
    bool disabled = false;
    ThemePalette palette = ThemePalette::dark_palette();
    // Not owned. When set, the control paints into this sink, which has to outlive every frame
    // drawn with it; when null, it paints into the frame's own ui.
    tk::RecordingSink* sink = nullptr;

    tk::Response response;
    // Counts over all frames since construction, the settling ones included, so tests compare
    // running totals and not the last frame's result.
    int changes = 0;
    std::vector<tk::Rect> segment_rects;

    // Tests hand the control over with `std::ref`, because the selection and the counters must
    // survive from frame to frame; a copy would drop what the frame wrote.
    void operator()(tk::Ui& ui) {
        apply_theme_in_ui(palette, ui);
        ui.scope(tk::Layout{}, [&](tk::Ui& s) {
            s.set_enabled(!disabled);
            if (sink != nullptr) {
                // Emptied on each pass, so the sink holds one pass of shapes; without this the
                // colour and opacity lists would grow with every frame.
                sink->shapes.clear();
                // A second ui on the same context, rectangle and id, differing in where it paints.
                // Style and enabled state are handed over by hand below, so that a recorded
                // control is drawn like an unrecorded one.
                tk::Ui rec(s.ctx(), *sink, s.max_rect(), s.id());
                rec.set_style(s.style());
                rec.set_enabled(!disabled);
                response = show_segmented_control(rec, options, selection, segments);
            } else {
                response = show_segmented_control(s, options, selection, segments);
            }
        });
        changes += response.changed ? 1 : 0;
        segment_rects.clear();
        // The ids are built from the outer ui, while the control is drawn in the inner one, so the
        // lookups below work only as long as the scope passes the same id on.
        ids = segments_id(ui.id(options.id_source));
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const tk::Id id = segment_id(ids, k);
            // Runs after the control was drawn, since drawing is what reports the nodes. A segment
            // without a node is skipped, which would shift the later entries; index k matches
            // segment k only when all were found.
            if (const tk::A11yNode* n = ui.a11y().find(id))
                segment_rects.push_back(n->rect);
        }
    }
    // Valid only after one frame has run, because `ids` is filled in while drawing.
    [[nodiscard]] tk::Id id_of(std::size_t k) const { return segment_id(ids, k); }
    tk::Id ids;
};

// Press and release go into separate frames, so the control sees the button held and then let go.
// A changed selection adds to `changes` in whichever of the two frames reports it.
void click(Harness& h, Control& c, tk::Vec2 at) {
    h.frame({tk::test::move_to(at), tk::test::press(at)}, std::ref(c));
    h.frame({tk::test::release(at)}, std::ref(c));
}

TEST(SegmentedControl, NaturalWidthsAreSharedInProportion) {
    Harness h;
    Control c;
    c.segments = {{.label = "A"}, {.label = "Bbbbbb", .icon = Icon{40}}};
    float wa = 0;
    float wb = 0;
    const auto scene = [&](tk::Ui& ui) {
        c(ui);
        // Measured inside the frame with the live context, at the 12.5 pt the widths are expected
        // to follow; the expectations therefore hold for whatever font is loaded.
        wa = text_width(ui.ctx(), "A", tk::FontId{.size_pt = 12.5f});
        wb = text_width(ui.ctx(), "Bbbbbb", tk::FontId{.size_pt = 12.5f});
    };
    h.settle(scene);
    // A text segment is its label plus 22; an icon adds 16 more, hence 38. A label measuring 10
    // would need 32 without an icon and 48 with one.
    const float na = wa + 22.0f;
    const float nb = wb + 38.0f;
    // The extra 4 is the track's margin of 2 on both sides, checked edge by edge below. The same
    // margin leaves segments 24 high in the 28 high control.
    EXPECT_FLOAT_EQ(c.response.rect.width(), na + nb + 4.0f);
    EXPECT_FLOAT_EQ(c.response.rect.height(), 28.0f);
    ASSERT_EQ(c.segment_rects.size(), 2u);
    EXPECT_NEAR(c.segment_rects[0].width(), na, 1e-3f);
    EXPECT_NEAR(c.segment_rects[1].width(), nb, 1e-3f);
    EXPECT_FLOAT_EQ(c.segment_rects[0].min.x, c.response.rect.min.x + 2.0f);
    EXPECT_NEAR(c.segment_rects[1].max.x, c.response.rect.max.x - 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(c.segment_rects[0].min.y, c.response.rect.min.y + 2.0f);
    EXPECT_FLOAT_EQ(c.segment_rects[0].max.y, c.response.rect.max.y - 2.0f);

    // A fixed width keeps the proportions; one wider than the space left is cut to it.
    c.options.width = 200.0f;
    h.frame({}, scene);
    EXPECT_FLOAT_EQ(c.response.rect.width(), 200.0f);
    // Of the 200, 196 remain for the segments after the margins. Comparing the ratio and not the
    // widths shows that both were scaled by the same factor.
    EXPECT_NEAR(c.segment_rects[0].width() / c.segment_rects[1].width(), na / nb, 1e-4f);
    c.options.width = 5000.0f;
    h.frame({}, scene);
    // 400 is the width the harness leaves for the control. A NaN width ends at the same value
    // below instead of spreading into the layout.
    EXPECT_FLOAT_EQ(c.response.rect.width(), 400.0f);
    c.options.width = kNaN;
    h.frame({}, scene);
    EXPECT_FLOAT_EQ(c.response.rect.width(), 400.0f);
}

TEST(SegmentedControl, WithoutSegmentsOnlyTheTrackIsDrawn) {
    Harness h;
    Control c;
    // An index past the end of an empty list: it must neither be used to look up a segment nor be
    // corrected, so it is still 3 after the keys.
    c.selection = 3;
    c.options.width = 0.0f;
    h.settle(std::ref(c));
    // With nothing inside, the requested width of 0 still leaves the two margins of 2.
    EXPECT_FLOAT_EQ(c.response.rect.width(), 4.0f);
    h.frame({tk::test::key(tk::Key::ArrowRight), tk::test::key(tk::Key::Home)}, std::ref(c));
    EXPECT_EQ(c.selection, 3u);
    EXPECT_EQ(c.changes, 0);
}

TEST(SegmentedControl, FlatStyleGivesEqualSharesWhenTheContentFits) {
    const float natural[] = {30.0f, 60.0f};
    // The equal share is 200 / 2 = 100, and both 30 and 60 fit in it. Without the flat style the
    // same input is split 30 : 60, giving 66.7 and 133.3.
    EXPECT_EQ(segment_widths(natural, 200.0f, true), (std::vector<float>{100.0f, 100.0f}));
    const std::vector<float> depth = segment_widths(natural, 200.0f, false);
    EXPECT_NEAR(depth[0], 200.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(depth[1], 400.0f / 3.0f, 1e-4f);
    // A segment wider than its share keeps the proportional split even in the flat style.
    const std::vector<float> tight = segment_widths(natural, 100.0f, true);
    EXPECT_NEAR(tight[0] + tight[1], 100.0f, 1e-4f);
    EXPECT_NEAR(tight[1], 2.0f * tight[0], 1e-4f);
    // Widths that sum to zero have no proportions to keep and would mean dividing by zero; the
    // total is then shared equally, 90 / 3 = 30.
    const float empty[] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(segment_widths(empty, 90.0f, false), (std::vector<float>{30.0f, 30.0f, 30.0f}));
}

TEST(SegmentedControl, PointerSelectsAndLeavesNoFocusUnlessAsked) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // A new harness for each pass, so that focus kept by one pass cannot be seen by the next.
        Harness h;
        Control c;
        c.segments = {{.label = "Stereo"}, {.label = "Mid"}, {.label = "Side"}};
        c.options.keep_focus_on_click = keep;
        h.settle(std::ref(c));
        click(h, c, c.segment_rects[2].center());
        EXPECT_EQ(c.selection, 2u);
        EXPECT_EQ(c.changes, 1);
        // The selection changes in both passes; only whether a segment holds the focus afterwards
        // depends on the option.
        EXPECT_EQ(h.ctx.focus().focused().has_value(), keep);
        // Clicking the selected segment again changes nothing.
        click(h, c, c.segment_rects[2].center());
        EXPECT_EQ(c.changes, 1);
        const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::RadioButton, "Side");
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->selected);
    }
}

TEST(SegmentedControl, ArrowsWrapOverEnabledSegmentsAndHomeEndReachTheEnds) {
    Harness h;
    Control c;
    c.segments = {{.label = "Off", .enabled = false},
                  {.label = "Stereo"},
                  {.label = "Mid"},
                  {.label = "Side", .enabled = false},
                  {.label = "Delta"}};
    // Segments 1, 2 and 4 are enabled, so every target below is one of these three, and 1 is both
    // the selected and the first enabled one.
    c.selection = 1;
    h.settle(std::ref(c));
    // Tab gives the first enabled segment focus with its ring.
    h.frame({tk::test::key(tk::Key::Tab)}, std::ref(c));
    // An assertion that stops the test, because the keys that follow act on the focused segment.
    ASSERT_EQ(h.ctx.focus().focused(), c.id_of(1));

    struct Step {
        tk::Key key;
        std::size_t selection;
    };
    // Traced from 1: Right gives 2, then skips 3 to reach 4, then wraps past the disabled 0 to 1.
    // Left wraps back to 4, Home stops at 1 and not at 0, End gives 4, and Left skips 3 again to
    // reach 2.
    const Step steps[] = {
        {tk::Key::ArrowRight, 2}, {tk::Key::ArrowRight, 4}, {tk::Key::ArrowRight, 1},
        {tk::Key::ArrowLeft, 4},  {tk::Key::Home, 1},       {tk::Key::End, 4},
        {tk::Key::ArrowLeft, 2},
    };
    int expected_changes = c.changes;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(s.key));
        const std::size_t before = c.selection;
        h.frame({tk::test::key(s.key)}, std::ref(c));
        EXPECT_EQ(c.selection, s.selection);
        // Focus travels with the selection, and its ring stays visible; the next arrow therefore
        // starts from the new segment.
        EXPECT_EQ(h.ctx.focus().focused(), c.id_of(s.selection));
        EXPECT_TRUE(h.ctx.focus().focus_visible());
        expected_changes += before != s.selection ? 1 : 0;
        EXPECT_EQ(c.changes, expected_changes);
    }
    // A held key repeats: each repeat is one more step.
    h.frame({tk::test::key(tk::Key::Home)}, std::ref(c));
    ASSERT_EQ(c.selection, 1u);
    for (const std::size_t want : {2u, 4u, 1u}) {
        // The last argument marks the press as a repeat, without a release in between. The wrap
        // applies to repeats too: 1, 2, 4 and back to 1.
        h.frame({tk::test::key(tk::Key::ArrowRight, true, {}, true)}, std::ref(c));
        EXPECT_EQ(c.selection, want);
        EXPECT_EQ(h.ctx.focus().focused(), c.id_of(want));
    }
    h.frame({tk::test::key(tk::Key::ArrowRight, false)}, std::ref(c));
    EXPECT_EQ(c.selection, 1u);
    h.frame({tk::test::key(tk::Key::ArrowRight)}, std::ref(c));
    EXPECT_EQ(c.selection, 2u);
    // One change for Home (2 to 1), three for the repeats and one for the fresh press (1 to 2).
    // The release adds none.
    expected_changes += 5;
    EXPECT_EQ(c.changes, expected_changes);
    // Only the first navigation key of a frame counts.
    h.frame({tk::test::key(tk::Key::Home), tk::test::key(tk::Key::ArrowRight)}, std::ref(c));
    // From 2, Right alone gives 4 and Home alone gives 1, while taking both in the order sent
    // would end on 2 again. Only 4 shows that one key was used and which.
    EXPECT_EQ(c.selection, 4u);  // Right is tried before Home
    // Keys with Ctrl are not navigation.
    h.frame({tk::test::key(tk::Key::End, true, tk::Modifiers{.ctrl = true, .command = true})},
            std::ref(c));
    EXPECT_EQ(c.selection, 4u);

    const tk::A11yNode* off = h.ctx.a11y().find(tk::Role::RadioButton, "Off");
    const tk::A11yNode* mid = h.ctx.a11y().find(tk::Role::RadioButton, "Mid");
    ASSERT_NE(off, nullptr);
    ASSERT_NE(mid, nullptr);
    EXPECT_FALSE(off->enabled);
    EXPECT_TRUE(mid->enabled);
}

TEST(SegmentedControl, TabThenSpaceSelectsAndKeepsTheRing) {
    Harness h;
    Control c;
    c.segments = {{.label = "Stereo"}, {.label = "Mid"}};
    c.selection = 7;  // none selected
    bool enter_left = true;
    const auto scene = [&](tk::Ui& ui) {
        c(ui);
        // Read after the control has drawn, so false means that the control took Enter out of the
        // input. The starting value of true keeps the check from passing if the scene never ran.
        enter_left = ui.input().key_pressed(tk::Key::Enter);
    };
    h.settle(scene);
    h.frame({tk::test::key(tk::Key::Tab)}, scene);
    h.frame({tk::test::key(tk::Key::Space), tk::test::key(tk::Key::Enter)}, scene);
    EXPECT_EQ(c.selection, 0u);
    // Space and Enter arrive in one frame, yet the segment is activated once.
    EXPECT_EQ(c.changes, 1);
    EXPECT_FALSE(enter_left);
    EXPECT_EQ(h.ctx.focus().focused(), c.id_of(0));
    EXPECT_TRUE(h.ctx.focus().focus_visible());
}

TEST(SegmentedControl, DisabledUiChangesNothing) {
    Harness h;
    Control c;
    c.segments = {{.label = "Stereo"}, {.label = "Mid"}, {.label = "Side"}};
    c.selection = 1;
    h.settle(std::ref(c));
    // Focus a segment while enabled, then disable the ui.
    h.frame({tk::test::key(tk::Key::Tab)}, std::ref(c));
    c.disabled = true;
    h.frame({tk::test::key(tk::Key::ArrowRight)}, std::ref(c));
    h.frame({tk::test::key(tk::Key::End)}, std::ref(c));
    // The rectangles are still there because a disabled control keeps reporting its nodes; the
    // loop below checks that these are marked as disabled.
    click(h, c, c.segment_rects[2].center());
    EXPECT_EQ(c.selection, 1u);
    EXPECT_EQ(c.changes, 0);
    for (const char* label : {"Stereo", "Mid", "Side"}) {
        const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::RadioButton, label);
        ASSERT_NE(n, nullptr);
        EXPECT_FALSE(n->enabled);
    }
}

TEST(SegmentedControl, DisabledSegmentIgnoresThePointer) {
    Harness h;
    Control c;
    c.segments = {{.label = "Stereo"}, {.label = "Mid", .enabled = false}};
    h.settle(std::ref(c));
    click(h, c, c.segment_rects[1].center());
    // 0 is the starting selection, so the click on segment 1 has left no trace.
    EXPECT_EQ(c.selection, 0u);
    EXPECT_EQ(c.changes, 0);
}

// [SECTION] Segment face

TEST(SegmentFace, IconSizeAndLabelElision) {
    // The two heights lie on either side of the step: up to 21 the icon is 13.5, above that 15.
    // The loop below repeats this rule to work out its expectations.
    EXPECT_FLOAT_EQ(segment_icon_size(21.0f), 13.5f);
    EXPECT_FLOAT_EQ(segment_icon_size(22.0f), 15.0f);

    struct Case {
        float width;
        float height;
        bool icon;
    };
    // Room left for the label: 60 - 8 = 52 without an icon, 60 - 21 - 8 = 31 with one, 200 - 21 -
    // 8 = 171, and 12 - 21 - 8 = -17, which counts as 0.
    const Case cases[] = {{60, 20, false}, {60, 24, true}, {200, 24, true}, {12, 24, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " icon " << k.icon);
        Harness h;
        tk::RecordingSink sink;
        const std::string label = "Correlation over time";
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(ThemePalette::dark_palette(), ui);
            sink.shapes.clear();
            tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id());
            const tk::Rect seg{{10, 10}, {10 + k.width, 10 + k.height}};
            // The painter takes a response as its input, so the segment is first registered for
            // interaction under an id and rectangle of its own.
            const tk::Response r = rec.interact(rec.id("seg"), seg, tk::Sense::ClickFocusable);
            paint_segment(rec, ThemePalette::dark_palette(),
                          SegmentFace{.track = seg.expand(2),
                                      .rect = seg,
                                      .label = label,
                                      .icon = k.icon ? Icon{40} : kNoIcon,
                                      .selected = true},
                          r);
        };
        h.settle(scene);
        const float icon = k.height > 21.0f ? 15.0f : 13.5f;
        // The icon takes its own size plus a gap of 6, so 21 at height 24. The label then loses
        // another 8 as padding.
        const float slot = k.icon ? icon + 6.0f : 0.0f;
        const float room = std::max(k.width - slot - 8.0f, 0.0f);
        // The last text in the sink wins, so this relies on the label being the final text
        // painted.
        const tk::shape::Text* text = nullptr;
        for (const auto& s : sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
                text = t;
        ASSERT_NE(text, nullptr);
        // Measures the text that was painted, in the font it was painted with, so a shortened
        // label is judged by its shortened width.
        const float shown = text_width(h.ctx, text->text, text->font);
        if (room > 0.0f) {
            EXPECT_LE(shown, room + 0.5f);
        } else {
            EXPECT_EQ(text->text, "…");  // no room at all: the ellipsis alone
        }
        if (k.width < 100.0f) {
            EXPECT_NE(text->text, label);
            EXPECT_NE(text->text.find("…"), std::string::npos);
        } else {
            EXPECT_EQ(text->text, label);
        }
        // Icon and text are centred together in the segment.
        const float content = slot + shown;
        // With a slot of 21 and a text 100 wide in a 200 wide segment, the text starts at 10 +
        // (200 - 121) / 2 + 21 = 70.5. In the 12 wide case the content exceeds the segment, the
        // half difference turns negative, and it sticks out equally on both sides.
        EXPECT_NEAR(text->pos.x, 10.0f + (k.width - content) * 0.5f + slot, 0.01f);
    }
}

// Colours of the text runs painted, in order.
std::vector<tk::Color32> text_colors(const tk::RecordingSink& sink) {
    std::vector<tk::Color32> out;
    for (const auto& s : sink.shapes)
        if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
            out.push_back(t->color);
    return out;
}

// Fills whose colour is `color` faded by some amount in (0, 1]: the highlight at opacity t.
std::vector<float> highlight_opacities(const tk::RecordingSink& sink, tk::Color32 color) {
    std::vector<float> out;
    for (const auto& s : sink.shapes) {
        const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape);
        // A fully transparent fill has to be left out: faded to zero, any colour becomes the same
        // black, so it would match whatever colour is asked for.
        if (f == nullptr || f->fill.a == 0)
            continue;
        // The opacity is read back from the fill's alpha, which is right only if `color` itself is
        // opaque.
        const float t = static_cast<float>(f->fill.a) / 255.0f;
        const tk::Color32 want = color.gamma_multiply(t);
        // The bytes are promoted to int before the subtraction, so the difference can be negative
        // without wrapping. One step of tolerance absorbs rounding in the fade.
        const auto near = [](std::uint8_t a, std::uint8_t b) { return std::abs(a - b) <= 1; };
        if (near(f->fill.r, want.r) && near(f->fill.g, want.g) && near(f->fill.b, want.b))
            out.push_back(t);
    }
    return out;
}

TEST(SegmentFace, DisabledSegmentIsFadedAndSelectionFadesAcross) {
    Harness h;
    tk::RecordingSink sink;
    Control c;
    c.sink = &sink;
    c.segments = {{.label = "Stereo"}, {.label = "Mid"}, {.label = "Side", .enabled = false}};
    h.settle(std::ref(c));
    const ThemePalette& p = c.palette;
    // Depth style: the selected and the disabled label in the text colour, the disabled one faded.
    EXPECT_EQ(text_colors(sink),
              (std::vector<tk::Color32>{p.text, p.muted, p.text.gamma_multiply(0.45f)}));
    const tk::Color32 lit = blend_color(p.raised, p.subtle, 0.65f);
    // After settling there is one highlight at full strength, so the later lists can be read as
    // departures from this state.
    EXPECT_EQ(highlight_opacities(sink, lit), (std::vector<float>{1.0f}));

    c.selection = 1;
    h.frame({}, std::ref(c));  // both legs start here
    h.frame({}, std::ref(c));
    const std::vector<float> mid_way = highlight_opacities(sink, lit);
    ASSERT_EQ(mid_way.size(), 2u);  // the old one fading out, the new one in
    // The list follows paint order: entry 0 is the first segment, losing its highlight, and entry
    // 1 the second. So early in the fade the old one is still the stronger.
    EXPECT_GT(mid_way[0], mid_way[1]);
    EXPECT_LT(mid_way[0], 1.0f);
    for (int i = 0; i < 12; ++i)
        h.frame({}, std::ref(c));
    EXPECT_EQ(highlight_opacities(sink, lit), (std::vector<float>{1.0f}));

    // Reduced motion switches at once.
    c.palette.reduced_motion = true;
    c.selection = 0;
    // A single frame, without the run of frames above, has to show the finished state.
    h.frame({}, std::ref(c));
    EXPECT_EQ(highlight_opacities(sink, lit), (std::vector<float>{1.0f}));
}

TEST(SegmentFace, FlatStyleHoverFillsOnlyUnselectedSegments) {
    Harness h;
    tk::RecordingSink sink;
    Control c;
    c.sink = &sink;
    c.palette = ThemePalette::light_palette();
    // Without motion the hover colour is reached at once, which lets the fills be compared for
    // exact equality below.
    c.palette.reduced_motion = true;
    c.segments = {{.label = "Stereo"}, {.label = "Mid"}};
    // Placed in the context's memory before the first frame, so that every frame of the test is
    // drawn in this style.
    h.ctx.memory().insert<ControlStyle>(tk::Id::of(kControlStyleId), ControlStyle{3});
    h.settle(std::ref(c));
    const ThemePalette& p = c.palette;
    const auto subtle_fills = [&] {
        int n = 0;
        for (const auto& s : sink.shapes)
            if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
                n += f->fill == p.subtle ? 1 : 0;
        return n;
    };
    for (const std::size_t k : {0u, 1u}) {
        SCOPED_TRACE(k);
        h.frame({tk::test::move_to(c.segment_rects[k].center())}, std::ref(c));
        h.frame({}, std::ref(c));
        // Segment 0 is the selected one: pointing at it adds no fill, while pointing at segment 1
        // adds one.
        EXPECT_EQ(subtle_fills(), k == 0 ? 0 : 1);
        // Selected: accent text; hovered: text; resting: muted.
        EXPECT_EQ(text_colors(sink)[0], p.accent_text);
        EXPECT_EQ(text_colors(sink)[1], k == 1 ? p.text : p.muted);
    }
}

// [SECTION] fit_widths_to_total

TEST(FitWidthsToTotal, Table) {
    struct Case {
        const char* name;
        std::vector<float> widths;
        float total;
        // Capped at the equal share: a minimum of 30 for two widths in 40 becomes 20. Widths below
        // it, or not finite, are raised to it before anything is shared, so {2, 2, 80} starts as
        // {10, 10, 80}.
        float minimum;
        // When the widths fit, spare room goes to those below the equal share, by how much they
        // lack. For {50, 10, 20} in 90 the share is 30, the lacks are 20 and 10, and the spare 10
        // splits into 6.67 and 3.33.
        std::vector<float> expected;
    };
    // When the widths do not fit, only the part above the minimum shrinks. For {130, 70, 40} in
    // 120 with minimum 10, the parts are 120, 60 and 30, together 210, and 120 - 30 = 90 is left
    // for them. The factor 90 / 210 gives 51.43, 25.71 and 12.86, each plus 10.
    const std::vector<Case> cases = {
        {"no widths", {}, 100, 10, {}},
        {"all equal already", {50, 50}, 100, 10, {50, 50}},
        {"fits: narrow ones give way", {80, 20, 20}, 120, 10, {80, 20, 20}},
        {"fits with room: narrow ones grow", {60, 10, 10}, 120, 0, {60, 30, 30}},
        {"fits partly", {50, 10, 20}, 90, 0, {50, 16.6667f, 23.3333f}},
        {"does not fit: scaled above the minimum", {100, 100}, 100, 10, {50, 50}},
        {"does not fit, uneven", {130, 70, 40}, 120, 10, {61.4286f, 35.7143f, 22.8571f}},
        {"minimum above the share", {10, 90}, 40, 30, {20, 20}},
        {"nan minimum counts as zero", {10, 90}, 40, kNaN, {4, 36}},
        {"non-finite width is the minimum", {kNaN, kInf, 30}, 90, 10, {30, 30, 30}},
        {"zero total", {10, 20}, 0, 5, {0, 0}},
        {"negative total", {10, 20}, -5, 5, {0, 0}},
        {"nan total", {10, 20}, kNaN, 5, {0, 0}},
        {"infinite total", {10, 20}, kInf, 5, {0, 0}},
        {"widths below the minimum are raised", {2, 2, 80}, 60, 10, {10, 10, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function rewrites the vector in place, and the case is const, so it works on a copy.
        std::vector<float> w = c.widths;
        fit_widths_to_total(w, c.total, c.minimum);
        ASSERT_EQ(w.size(), c.expected.size());
        for (std::size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-3f) << i;
        // Filling the total exactly is promised only for a finite, positive total and at least one
        // width; the other totals give zeros, with the number of widths kept.
        if (!w.empty() && std::isfinite(c.total) && c.total > 0) {
            EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), c.total, 1e-3f);
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
