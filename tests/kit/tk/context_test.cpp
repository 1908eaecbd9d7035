// Frames through the real ImGui context: passes, focus, repaint, a11y nodes.
#include "kit/tk/context.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kit/tk/area.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

using test::Harness;
using test::key;
using test::move_to;
using test::press;
using test::release;

namespace {

// One matching vertex is enough, so fringe vertices of other colours do not disturb the search.
// The comparison is exact, which works for the opaque markers below because premultiplying by full
// alpha leaves them unchanged. Primitives that hold no mesh are skipped.
bool has_vertex_colored(const renderer::FrameOutput& out, Color32 c) {
    for (const auto& p : out.primitives)
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
            for (const auto& v : m->vertices)
                if (v.color == c)
                    return true;
    return false;
}

}  // namespace

// The scene paints a different marker colour in its first pass than in later ones, so the vertices
// that reach the output tell which pass was presented.
TEST(Passes, DiscardRerunsTheFramePresentsTheLastPassAndDoesNotRepeatAClick) {
    Harness h;
    const Color32 first_pass_marker = Color32::from_rgb(250, 1, 2);
    const Color32 last_pass_marker = Color32::from_rgb(3, 250, 4);
    int runs = 0;
    int clicks = 0;
    bool discard = false;
    const auto scene = [&](Ui& ui) {
        ++runs;
        const bool first = ui.ctx().passes().pass_index() == 0;
        ui.painter().rect_filled({{300, 200}, {320, 220}}, {},
                                 first ? first_pass_marker : last_pass_marker);
        // Counted on every run of the scene, so a release that was replayed as a click in the
        // second pass would give 2.
        if (ui.button("Measure").clicked())
            ++clicks;
        if (discard)
            ui.ctx().passes().request_discard("measured width changed");
    };
    h.settle(scene);
    h.frame({move_to({20, 10}), press({20, 10})}, scene);

    // Switched on only now, so the release that completes the click falls into the frame that runs
    // twice. The press was already taken in an ordinary frame.
    discard = true;
    runs = 0;
    const FullOutput out = h.frame({release({20, 10})}, scene);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(out.passes, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(has_vertex_colored(out.frame, first_pass_marker));
    EXPECT_TRUE(has_vertex_colored(out.frame, last_pass_marker));

    // The last allowed pass cannot be discarded: a view that always asks still gets a frame.
    runs = 0;
    // The flag is still set, so every pass asks for a discard, and the run count shows where the
    // context stops listening. The frame above ended after two runs under the same constant
    // request, so the limit is two.
    const FullOutput again = h.frame({}, scene);
    EXPECT_EQ(runs, Passes::kMaxPasses);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(has_vertex_colored(again.frame, last_pass_marker));
}

TEST(Focus, TabChainShiftTabAndKeyFilters) {
    Harness h;
    std::string name;
    const auto scene = [&](Ui& ui) {
        ui.button("One");
        ui.text_edit("Name", name, "Your name");
        // The bool is a temporary that lives until the end of this statement, long enough for the
        // call. Each pass starts again from false, which is fine because this test only needs the
        // box as a stop in the Tab chain.
        ui.checkbox("Three", *std::make_unique<bool>(false));
    };
    h.settle(scene);
    const auto focused = [&] { return h.ctx.focus().focused(); };
    // Widget ids derive from the label under the root scope, so the expected ids can be built here
    // without keeping any response. Renaming a label in the scene changes its id.
    const Id root = Id::of("root");
    h.frame({key(Key::Tab)}, scene);
    EXPECT_EQ(focused(), root.with("One"));
    EXPECT_TRUE(h.ctx.focus().focus_visible());
    h.frame({key(Key::Tab)}, scene);
    EXPECT_EQ(focused(), root.with("Name"));
    h.frame({key(Key::Tab)}, scene);
    EXPECT_EQ(focused(), root.with("Three"));
    h.frame({key(Key::Tab)}, scene);  // wraps
    EXPECT_EQ(focused(), root.with("One"));
    h.frame({key(Key::Tab, true, {.shift = true})}, scene);
    EXPECT_EQ(focused(), root.with("Three"));

    // Typing goes to the focused field; Space there is text, not a click.
    // Shift+Tab and typing in one batch: the text waits a frame for the field to take it.
    InputQueue q;
    // Focus is on "Three" at this point, so one step back lands on "Name", the field that has to
    // receive the text.
    q.push(key(Key::Tab, true, {.shift = true}));
    q.push(event::Text{"Ada"});
    // The queue decides how many events go into one frame, so it is drained in a loop. Passing
    // both events to a single frame call would go round that splitting.
    while (q.has_pending())
        h.frame(q.take_frame(), scene);
    h.frame({}, scene);
    EXPECT_EQ(focused(), root.with("Name"));
    EXPECT_EQ(name, "Ada");
    // The field keeps Left/Right for its caret; a focused button does not filter them.
    EXPECT_TRUE(h.ctx.focus().filter_of(root.with("Name")).horizontal);
    EXPECT_FALSE(h.ctx.focus().filter_of(root.with("One")).horizontal);
    // Escape drops the focus.
    h.frame({key(Key::Escape)}, scene);
    // No widget has focus after Escape, so the Tab below has to give it to one again before
    // visibility can be checked.
    EXPECT_EQ(focused(), std::nullopt);

    // Focus is shown only while the window has focus.
    h.frame({key(Key::Tab)}, scene);
    EXPECT_TRUE(h.ctx.focus().focus_visible());
    h.frame({event::WindowFocus{false}}, scene);
    EXPECT_FALSE(h.ctx.focus().focus_visible());
}

TEST(Focus, AWidgetThatKeepsTabGetsIt) {
    Harness h;
    int tabs_seen = 0;
    const auto scene = [&](Ui& ui) {
        const Id id = ui.id("editor");
        const Rect r = ui.allocate({100, 20});
        // The filter claims Tab for this widget while it is focused. Without it the key would move
        // the focus on to "After", as in the chain test above.
        ui.interact(id, r, Sense::ClickFocusable, KeyFilter{.tab = true});
        ui.button("After");
        // Read after both widgets are drawn, so it counts the presses that are still in the input
        // and have not been used up by focus navigation.
        tabs_seen += ui.input().count_presses(Key::Tab);
    };
    h.settle(scene);
    h.ctx.focus().request_focus(Id::of("root").with("editor"), true);
    // Draws the editor once with the focus before the key arrives, so that its key filter is in
    // place when Tab is handled.
    h.frame({}, scene);
    tabs_seen = 0;
    h.frame({key(Key::Tab)}, scene);
    EXPECT_EQ(h.ctx.focus().focused(), Id::of("root").with("editor"));
    EXPECT_EQ(tabs_seen, 1);
}

TEST(Focus, KeyboardActivationClicksOnceAndReportsIt) {
    Harness h;
    Response last;
    int clicks = 0;
    const auto scene = [&](Ui& ui) {
        // Overwritten on each run, so the checks after a frame see the response from the last run
        // of the scene.
        last = ui.button("Save");
        clicks += last.clicked() ? 1 : 0;
    };
    h.settle(scene);
    h.frame({key(Key::Tab)}, scene);
    EXPECT_TRUE(last.gained_focus);
    h.frame({}, scene);
    EXPECT_FALSE(last.gained_focus);
    // Two activation keys arrive in the same frame. They must merge into a single click, and the
    // total of 1 also shows that neither settling nor the Tab press clicked anything.
    h.frame({key(Key::Enter), key(Key::Space, true, {}, true)}, scene);
    EXPECT_TRUE(last.clicked_by_keyboard);
    EXPECT_FALSE(last.clicked_by_pointer);
    EXPECT_EQ(clicks, 1);
}

// The widget that loses the focus learns it exactly once, whichever of the two is drawn first:
// in the frame of the move when it is drawn after the widget that takes the focus, in the next
// frame when it is drawn before (that frame asks for the next one at once, even without input).
TEST(Focus, TheLossReachesTheWidgetWhateverTheDrawingOrder) {
    // The cases cross the drawing order with the way the focus moves. A value of 0 in the last
    // field means the loss is seen in the very frame of the move. That happens only when the taker
    // is drawn first and grabs the focus on the press, before the loser is drawn.
    struct Case {
        const char* name;
        bool loser_first;
        bool by_click;  // else the program moves the focus after both are drawn
        int seen_in;    // frames after the move
    };
    const Case cases[] = {
        {"click on a widget drawn later", true, true, 1},
        {"click on a widget drawn earlier", false, true, 0},
        {"request after both, loser first", true, false, 1},
        {"request after both, loser second", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Response loser;
        Response taker;
        // Frame numbers are collected instead of a flag, so a loss reported twice or in the wrong
        // frame both fail the comparison at the end.
        std::vector<int> lost_in;
        std::vector<int> gained_in;
        int frame = 0;
        bool request = false;
        const auto scene = [&](Ui& ui) {
            const auto draw = [&](const char* salt, Response& out) {
                out = ui.interact(ui.id(salt), ui.allocate({120, 30}), Sense::ClickFocusable);
            };
            if (c.loser_first) {
                draw("loser", loser);
                draw("taker", taker);
            } else {
                draw("taker", taker);
                draw("loser", loser);
            }
            if (loser.lost_focus)
                lost_in.push_back(frame);
            if (taker.gained_focus)
                gained_in.push_back(frame);
            // Runs after both widgets have been drawn, so neither response of this frame can show
            // the move any more. That is why both request cases expect the loss in frame 1,
            // whatever the order.
            if (request)
                ui.focus().request_focus(taker.id);
        };
        h.settle(scene);
        h.ctx.focus().request_focus(loser.id, true);
        h.settle(scene);
        ASSERT_TRUE(loser.has_focus);
        const Vec2 at = taker.rect.center();
        h.frame({move_to(at)}, scene);
        // Setting up the focus may have recorded events of its own; only those from the move
        // onwards count. The frame counter is still 0 here, so the move itself is frame 0.
        lost_in.clear();
        gained_in.clear();
        std::optional<double> repaint;
        if (c.by_click) {
            h.frame({press(at)}, scene);
        } else {
            request = true;
            repaint = h.frame({}, scene).repaint_after_s;
            request = false;
        }
        // The scene reads this counter through its capture, so it must be the outer variable and
        // not a new one. For a request, frame 0 records nothing, frame 1 records the loss, and
        // frames 2 and 3 show that it is not repeated.
        for (frame = 1; frame < 4; ++frame)
            h.frame({}, scene);
        EXPECT_EQ(lost_in, std::vector<int>{c.seen_in});
        EXPECT_FALSE(loser.has_focus);
        EXPECT_TRUE(taker.has_focus);
        EXPECT_EQ(gained_in.size(), 1u);
        // Left out for clicks, since a press asks for another frame anyway and would prove nothing
        // about the focus change.
        if (!c.by_click) {
            EXPECT_EQ(repaint, std::optional<double>(0.0));
        }
    }
}

TEST(RepaintScheduler, EarliestDeadlineWinsAndIsFulfilledByTheFrame) {
    RepaintScheduler r;
    EXPECT_EQ(r.wait_s(10.0), std::nullopt);
    r.request_repaint_after(10.0, 0.5);
    // The requests stand for deadlines 10.5, 10.2 and 13.0, so the second one wins and the later
    // third one must not push it back. The infinite delay that follows must not replace it either.
    r.request_repaint_after(10.0, 0.2);
    r.request_repaint_after(10.0, 3.0);
    r.request_repaint_after(10.0, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(*r.wait_s(10.0), 0.2, 1e-9);
    // The deadline of 10.2 has passed by 0.3 s, and the wait is held at zero instead of going
    // negative.
    EXPECT_DOUBLE_EQ(*r.wait_s(10.5), 0.0);
    r.begin_frame(10.1);  // not due yet: kept
    EXPECT_NEAR(*r.deadline_s(), 10.2, 1e-9);
    // A frame exactly at the deadline counts as due. Nothing is left afterwards, so the later
    // requests for 10.5 and 13.0 are not kept as separate deadlines.
    r.begin_frame(10.2);
    EXPECT_EQ(r.deadline_s(), std::nullopt);

    Harness h;
    const auto idle_scene = [](Ui&) {};
    h.settle(idle_scene);
    const FullOutput out = h.frame({}, [](Ui& ui) { ui.ctx().request_repaint_after(0.45); });
    ASSERT_TRUE(out.repaint_after_s.has_value());
    EXPECT_NEAR(*out.repaint_after_s, 0.45, 1e-9);
    // A later frame before the deadline keeps it; the frame at the deadline fulfils it.
    const FullOutput before = h.frame({}, idle_scene);  // 1/60 s later
    ASSERT_TRUE(before.repaint_after_s.has_value());
    EXPECT_NEAR(*before.repaint_after_s, 0.45 - 1.0 / 60.0, 1e-9);
    // Together with the time of the frames already run, this takes the clock past the deadline.
    h.clock->advance(0.45);
    EXPECT_EQ(h.frame({}, idle_scene).repaint_after_s, std::nullopt);

    // Input that decides something asks for one more frame, which draws what it decided (a
    // button's click is known only after the layers before it were drawn); a pointer that only
    // moves, and that following frame, ask for none.
    const struct {
        const char* name;
        Event event;
        bool repaint;
    } inputs[] = {
        {"press", press({5.0f, 5.0f}), true},
        {"release", release({5.0f, 5.0f}), true},
        {"key", key(Key::Escape), true},
        {"move", event::PointerMoved{{6.0f, 6.0f}}, false},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const FullOutput after = h.frame({input.event}, idle_scene);
        EXPECT_EQ(after.repaint_after_s == std::optional<double>(0.0), input.repaint);
        // The follow-up frame has no input and asks for nothing, so one event cannot keep the
        // window repainting forever.
        EXPECT_EQ(h.frame({}, idle_scene).repaint_after_s, std::nullopt);
    }
}

TEST(A11y, NodesOfAButtonACheckBoxAndATextInput) {
    Harness h;
    bool loud = false;
    std::string preset = "Warm";
    const auto scene = [&](Ui& ui) {
        ui.button("Export");
        ui.checkbox("Loud", loud);
        ui.text_edit("Preset name", preset, "Name");
    };
    h.settle(scene);
    const A11yNode* check = h.ctx.a11y().find(Role::CheckBox, "Loud");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->checked, std::optional<bool>(false));
    const Vec2 at = check->rect.center();
    // Press and release go into separate frames, and the box changes its value on the release.
    h.frame({move_to(at), press(at)}, scene);
    h.frame({release(at)}, scene);
    EXPECT_TRUE(loud);

    const A11yTree& tree = h.ctx.a11y();
    const A11yNode* button = tree.find(Role::Button, "Export");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->enabled);
    EXPECT_GT(button->rect.width(), 0.0f);
    // Looked up again after the frames above, because the earlier pointer refers to the tree as it
    // was before the click.
    check = tree.find(Role::CheckBox, "Loud");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->checked, std::optional<bool>(true));
    // One click gives two events in a fixed order: first the click, then the change of value, with
    // the old and new state written as text.
    ASSERT_EQ(tree.events().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<a11y_event::Clicked>(tree.events()[0]));
    const auto& changed = std::get<a11y_event::ValueChanged>(tree.events()[1]);
    EXPECT_EQ(changed.old_value, "false");
    EXPECT_EQ(changed.new_value, "true");
    const A11yNode* field = tree.find(Role::TextInput, "Preset name");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, "Warm");
    // The hint passed to the field ends up as the description, apart from the value, which is the
    // edited text.
    EXPECT_EQ(field->description, "Name");
}

TEST(Viewport, OnlyWebLinksAreOpened) {
    const auto ok = open_url_command("https://example.org/notes?v=1.2");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->program, "xdg-open");
    // The whole address is one argument, with the query left as it is.
    EXPECT_EQ(ok->arguments, std::vector<std::string>{"https://example.org/notes?v=1.2"});
    // Refused are the empty string, a scheme with no host, other schemes, an option, a plain path,
    // and addresses that contain a space or a line break.
    for (const char* bad : {"", "https://", "file:///etc/passwd", "--help", "/home/user/mix.wav",
                            "https://a b", "https://x\ny", "javascript:alert(1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(open_url_command(bad), std::nullopt);
    }
}

TEST(Modal, BackdropTakesThePointerFromWidgetsBelow) {
    Harness h;
    int below_clicks = 0;
    bool open = false;
    bool dismissed = false;
    const auto scene = [&](Ui& ui) {
        if (ui.button("Below").clicked())
            ++below_clicks;
        if (open) {
            const ModalResponse m = show_modal(ui, Id::of("dialog"), ui.visuals().backdrop,
                                               [](Ui& d) { d.label("Are you sure?"); });
            // The response describes a single frame, so the result is accumulated over all of
            // them.
            dismissed = dismissed || m.backdrop_clicked;
        }
    };
    h.settle(scene);
    const Vec2 at = h.ctx.a11y().find(Role::Button, "Below")->rect.center();
    // This first click proves that the point really hits the button; otherwise the unchanged count
    // further down would mean nothing.
    h.frame({move_to(at), press(at)}, scene);
    h.frame({release(at)}, scene);
    EXPECT_EQ(below_clicks, 1);

    open = true;
    // The modal has to be known to the context before the next press, so that the press is already
    // routed to it.
    h.settle(scene);
    EXPECT_EQ(h.ctx.top_modal(), Id::of("dialog"));
    h.frame({move_to(at), press(at)}, scene);
    h.frame({release(at)}, scene);
    // The same point now counts as a click on the backdrop: the button's total stays at 1 and the
    // modal reports the click.
    EXPECT_EQ(below_clicks, 1);
    EXPECT_TRUE(dismissed);
}

}  // namespace dizirev::tk
