// The disclosure: what is written to memory and when, the chevron's points, the animation under
// reduced motion, the header's width and the body's indents.
#include "kit/widgets/disclosure.hpp"

#include <gtest/gtest.h>

#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::key;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

// One disclosure at the top of the screen, with what it reported in the last frame.
struct Scene {
    explicit Scene(Disclosure d, float w = 0.0f) : spec(std::move(d)), width(w) {}
    Disclosure spec;
    ThemePalette palette = ThemePalette::dark_palette();
    float width = 0.0f;  // 0: the whole screen
    DisclosureResult result;
    // Set only when the body is drawn, so after closing it still holds the last open rectangle.
    tk::Rect body;
    int bodies = 0;
    tk::Id id;
    // Any pass reported a toggle (a card's frame changes size with the body, so the toolkit
    // runs the frame a second time, without the click).
    bool changed_seen = false;

    // The tests pass the scene through std::ref, so the results land in their own object and not
    // in a copy.
    void operator()(tk::Ui& ui) {
        // The theme is applied on every run, so a test may change the palette after building the
        // scene, as long as it does so before the frame it looks at.
        apply_theme_in_ui(palette, ui);
        tk::Ui area =
            width > 0.0f
                ? ui.child({ui.max_rect().min, ui.max_rect().min + tk::Vec2{width, 300.0f}},
                           tk::Layout{})
                : ui.child(ui.max_rect(), tk::Layout{});
        // The same id the disclosure derives for itself. The stored open state, the chevron's
        // animation and the keyboard focus are all reached through it.
        id = area.id(spec.id_source);
        result = show_disclosure(spec, area, [&](tk::Ui& b) {
            body = b.max_rect();
            ++bodies;
            b.label("Body");
        });
        changed_seen = changed_seen || result.header.changed;
    }
    // Null means nothing was ever written, which is different from a stored false.
    [[nodiscard]] const bool* stored(tk::test::Harness& h) const {
        return h.ctx.memory().get<bool>(id.with("open"));
    }
};

Disclosure spec_of(bool default_open, bool card = false) {
    Disclosure d;
    d.title = "Technical Details";
    d.detail = "3 lines";
    d.id_source = 41;
    d.default_open = default_open;
    d.card = card;
    return d;
}

TEST(Disclosure, MemoryIsWrittenOnlyOnChangeOrActivation) {
    for (const bool card : {false, true}) {
        SCOPED_TRACE(card);
        tk::test::Harness h;
        Scene scene(spec_of(true, card));
        // A single frame before settling, to show that a disclosure open by default has its body
        // from the start and does not animate into it.
        h.frame({}, std::ref(scene));
        // Default open: drawn at once, nothing written.
        EXPECT_TRUE(scene.result.body_drawn);
        EXPECT_EQ(scene.stored(h), nullptr);
        h.settle(std::ref(scene));
        EXPECT_EQ(scene.stored(h), nullptr);
        const tk::Vec2 header = scene.result.header.rect.center();
        h.frame({move_to(header)}, std::ref(scene));
        h.frame({press(header)}, std::ref(scene));
        // The flag gathers changes over all passes, so it is reset right before the frame under
        // test.
        scene.changed_seen = false;
        h.frame({release(header)}, std::ref(scene));
        EXPECT_TRUE(scene.changed_seen);
        EXPECT_FALSE(scene.result.body_drawn);
        ASSERT_NE(scene.stored(h), nullptr);
        EXPECT_FALSE(*scene.stored(h));
        scene.changed_seen = false;
        h.frame({}, std::ref(scene));
        EXPECT_FALSE(scene.changed_seen);
        // Closing it again writes the default value too.
        h.ctx.memory().remove<bool>(scene.id.with("open"));
        h.ctx.memory().insert<bool>(scene.id.with("open"), false);
        // Starting from a stored false, this click opens the disclosure. The true it writes equals
        // default_open and is stored all the same, not dropped as redundant.
        h.frame({press(header)}, std::ref(scene));
        h.frame({release(header)}, std::ref(scene));
        ASSERT_NE(scene.stored(h), nullptr);
        EXPECT_TRUE(*scene.stored(h));
        EXPECT_TRUE(scene.result.body_drawn);
    }
}

TEST(Disclosure, KeyboardActivationTogglesAndKeepsTheKeyFromOthers) {
    tk::test::Harness h;
    Scene scene(spec_of(false));
    // Starts at -1, so that a 0 later proves the reader ran and found no press left.
    int later_space = -1;
    const auto frame = [&](tk::Ui& ui) {
        scene(ui);
        later_space = ui.input().count_presses(tk::Key::Space);
    };
    h.settle(frame);
    // Focus goes straight to the header's id, so the test does not depend on the Tab order.
    h.ctx.focus().request_focus(scene.id, true);
    h.frame({key(tk::Key::Space)}, frame);
    EXPECT_TRUE(scene.result.header.clicked_by_keyboard);
    EXPECT_TRUE(scene.result.body_drawn);
    EXPECT_EQ(later_space, 0);
    ASSERT_NE(scene.stored(h), nullptr);
    EXPECT_TRUE(*scene.stored(h));
}

TEST(Disclosure, DisabledHeaderDoesNotToggle) {
    tk::test::Harness h;
    Scene scene(spec_of(false));
    const auto frame = [&](tk::Ui& ui) {
        // Set on the outer Ui before the scene runs; the area the scene creates inherits it.
        ui.set_enabled(false);
        scene(ui);
    };
    h.settle(frame);
    const tk::Vec2 header = scene.result.header.rect.center();
    h.frame({press(header)}, frame);
    h.frame({release(header)}, frame);
    EXPECT_FALSE(scene.result.body_drawn);
    EXPECT_EQ(scene.stored(h), nullptr);
}

// The chevron's open fraction as stored by the transition.
float chevron_turn(tk::test::Harness& h, const Scene& scene) {
    // The record is found by the disclosure's "anim" id combined with the salt for transitions.
    // Both must match what the widget uses, or the lookup finds nothing.
    const auto* record = h.ctx.memory().get<MotionRecord>(
        ContextMotion::key(scene.id.with("anim").value(), kTransitionSalt));
    // -1 lies outside the range from 0 to 1, so a missing record cannot pass for a closed chevron.
    if (record == nullptr)
        return -1.0f;
    return evaluate_transition(std::get<TransitionRecord>(*record), h.ctx.time_s()).value;
}

TEST(Disclosure, ChevronTurnsOverTimeOrJumpsWithReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        tk::test::Harness h;
        Scene scene(spec_of(false));
        // Set before the first frame, so the whole run uses one motion setting.
        scene.palette.reduced_motion = reduced;
        h.settle(std::ref(scene));
        EXPECT_EQ(chevron_turn(h, scene), 0.0f);
        const tk::Vec2 header = scene.result.header.rect.center();
        h.frame({press(header)}, std::ref(scene));
        h.frame({release(header)}, std::ref(scene));
        // In the frame of the click: at the end already, or only just leaving the start.
        if (reduced) {
            EXPECT_EQ(chevron_turn(h, scene), 1.0f);
        } else {
            EXPECT_LT(chevron_turn(h, scene), 0.1f);
        }
        // Fifteen frames of 1/60 s make the 0.25 s after which the turn must have ended exactly at
        // 1.
        for (int i = 0; i < 15; ++i)
            h.frame({}, std::ref(scene));
        EXPECT_EQ(chevron_turn(h, scene), 1.0f);  // 0.25 s later
    }
}

TEST(Disclosure, ChevronPoints) {
    struct Case {
        float f;
        tk::Vec2 a, b, c;
    };
    // The centre is (10, 20). Closed, the points lie at (-2, -4), (2.2, 0) and (-2, 4) from it. A
    // quarter turn maps (x, y) to (-y, x), so the tip moves to (0, 2.2), which is (10, 22.2).
    // Fractions outside 0 to 1 are clamped, and NaN counts as closed.
    const Case cases[] = {
        {0.0f, {8, 16}, {12.2f, 20}, {8, 24}},   // pointing right
        {1.0f, {14, 18}, {10, 22.2f}, {6, 18}},  // pointing down
        {-3.0f, {8, 16}, {12.2f, 20}, {8, 24}},  // clamped
        {NAN, {8, 16}, {12.2f, 20}, {8, 24}},   {7.0f, {14, 18}, {10, 22.2f}, {6, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        tk::RecordingSink sink;
        const tk::Painter p(sink, {{0, 0}, {100, 100}});
        paint_disclosure_chevron(p, Color32::from_rgb(200, 200, 200), 10, 20, c.f);
        ASSERT_EQ(sink.shapes.size(), 1u);
        const auto& path = std::get<tk::shape::Path>(sink.shapes[0].shape);
        // Checked before the loop below reads three points by index.
        ASSERT_EQ(path.points.size(), 3u);
        EXPECT_FALSE(path.closed);
        EXPECT_FLOAT_EQ(path.stroke.width, 1.5f);
        const tk::Vec2 want[] = {c.a, c.b, c.c};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(path.points[i].x, want[i].x, 1e-4f) << i;
            EXPECT_NEAR(path.points[i].y, want[i].y, 1e-4f) << i;
        }
    }
    // A default colour must leave no shape behind, even halfway through the turn.
    tk::RecordingSink sink;
    paint_disclosure_chevron(tk::Painter(sink, {{0, 0}, {100, 100}}), Color32{}, 10, 20, 0.5f);
    EXPECT_TRUE(sink.shapes.empty());
}

TEST(Disclosure, HeaderSizeAndBodyIndents) {
    struct Case {
        const char* name;
        bool card;
        bool comfortable;
        float width;
        float header_w, header_h;
        float body_left, body_right, body_top;  // offsets from the header's edges
    };
    // The body offsets are measured inwards from the header's sides. In the plain 300-point case
    // the body runs from 24 to 296, in the card from 12 to 288. The compact palette lowers the
    // header from 36 to 32 and leaves the indents alone. In a 50-point column the header keeps its
    // minimum width of 80.
    const Case cases[] = {
        {"plain", false, true, 300, 300, 36, 24, 4, 6},
        {"plain, compact", false, false, 300, 300, 32, 24, 4, 6},
        {"card", true, true, 300, 300, 36, 12, 12, 10},
        {"plain, narrow", false, true, 50, 80, 36, 24, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        Scene scene(spec_of(true, c.card), c.width);
        scene.palette.comfortable = c.comfortable;
        h.settle(std::ref(scene));
        const tk::Rect header = scene.result.header.rect;
        EXPECT_FLOAT_EQ(header.width(), c.header_w);
        EXPECT_FLOAT_EQ(header.height(), c.header_h);
        EXPECT_FLOAT_EQ(scene.body.min.x - header.min.x, c.body_left);
        // In the narrow case the header is wider than its column, so its right edge says nothing
        // about where the body ends.
        if (c.width >= 80) {
            EXPECT_FLOAT_EQ(header.max.x - scene.body.max.x, c.body_right);
        }
        EXPECT_FLOAT_EQ(scene.body.min.y - header.max.y, c.body_top);
    }
}

}  // namespace
}  // namespace dizirev::kit
