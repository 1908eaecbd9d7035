// The real program at the edges of its window, driven from outside (see program_session.hpp) on
// an X server of its own: under a window manager (openbox), a short click on the title bar leaves
// the window where it is while a drag moves it and a double click maximises it; the window tells
// the window manager its smallest size and keeps to it; and when the X server goes away, the
// program ends at once with a line on standard error and its interface memory written.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

#include <X11/Xatom.h>

namespace dizirev::app::program_test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs xdotool with the home's environment (its display); true when it succeeded.
bool xdotool(const ProgramHome& home, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_and_wait(args, home.environment()) == 0;
}

// Openbox on the home's display, ended with the object.
class WindowManager {
  public:
    WindowManager(const ProgramHome& home, Display* display) {
        std::vector<std::string> args = {"openbox", "--sm-disable"};
        std::vector<std::string> env = home.environment();
        const std::vector<char*> argv = test_support::null_ended(args);
        const std::vector<char*> envp = test_support::null_ended(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Ready once it names itself on the root window (the standard check of a running
        // manager).
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 600 && pid_ > 0 && !ready_; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                count > 0)
                ready_ = true;
            if (data != nullptr)
                XFree(data);
            if (!ready_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The program's own window as the window manager lists it (inside the manager's frame).
std::optional<::Window> client_window(Display* display) {
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<::Window> found;
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 64, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        count > 0 && format == 32)
        found = reinterpret_cast<const unsigned long*>(data)[0];
    if (data != nullptr)
        XFree(data);
    return found;
}

// How far the pointer went, or where it is, in pixels.
struct Travel {
    int x = 0;
    int y = 0;
};

// Where a window stands on the screen and its size, in pixels.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry geometry_of(Display* display, ::Window window) {
    XSync(display, False);
    Geometry g;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return g;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

std::string describe(const Geometry& g) {
    return std::to_string(g.width) + " x " + std::to_string(g.height) + " at " +
           std::to_string(g.x) + ", " + std::to_string(g.y);
}

// The program under openbox on a server of its own, its window open and drawn.
struct ManagedSession {
    OwnDisplay server;
    ProgramHome home;
    Display* display = nullptr;
    std::optional<WindowManager> manager;
    std::optional<ProgramRun> run;
    ::Window client = 0;

    explicit ManagedSession(const std::string& name) : home(name, server.name()) {
        home.use_alsa_default(std::nullopt);
    }
    ~ManagedSession() {
        run.reset();
        manager.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ManagedSession(const ManagedSession&) = delete;
    ManagedSession& operator=(const ManagedSession&) = delete;

    // Starts the manager and the program; false (with the reason) when either did not come up.
    testing::AssertionResult start() {
        if (server.name().empty())
            return testing::AssertionFailure() << "Xvfb did not start";
        display = XOpenDisplay(server.name().c_str());
        if (display == nullptr)
            return testing::AssertionFailure() << "no connection to " << server.name();
        XSetErrorHandler(ignore_x_error);
        manager.emplace(home, display);
        if (!manager->ready())
            return testing::AssertionFailure() << "openbox did not start";
        run.emplace(home, display, std::vector<std::string>{});
        // Managed first: until then the largest window on the screen is one of openbox's own.
        if (!run->wait_for([&] {
                const auto found = client_window(display);
                client = found.value_or(0);
                XWindowAttributes attributes{};
                return found.has_value() &&
                       XGetWindowAttributes(display, client, &attributes) != 0 &&
                       attributes.map_state == IsViewable;
            }))
            return testing::AssertionFailure() << "openbox did not manage the window";
        if (!open_and_settle(*run))
            return testing::AssertionFailure() << "the window did not open";
        // The welcome sheet would take the clicks: Escape closes it.
        if (run->picture().sheet_in_middle()) {
            key("Escape");
            if (!run->wait_for([&] { return !run->picture().sheet_in_middle(); }))
                return testing::AssertionFailure() << "the welcome stayed";
        }
        run->wait_still();
        return testing::AssertionSuccess();
    }

    [[nodiscard]] Geometry geometry() const { return geometry_of(display, client); }

    // A key to the program's own window (the manager's frame around it would keep it).
    void key(const std::string& chord) {
        XSetInputFocus(display, client, RevertToParent, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(xdotool(home, {"key", "--clearmodifiers", chord})) << chord;
    }

    // Moves the pointer to a point of the client window, in pixels.
    void point_at(int x, int y) {
        EXPECT_TRUE(xdotool(home, {"mousemove", "--window", std::to_string(client),
                                   std::to_string(x), std::to_string(y)}));
    }
    // Moves the pointer by (dx, dy) in `steps` steps a twentieth of a second apart, as a hand
    // does (each step reaches the program as a motion of its own).
    void glide(int dx, int dy, int steps) {
        for (int i = 0; i < steps; ++i) {
            EXPECT_TRUE(xdotool(home, {"mousemove_relative", "--", std::to_string(dx / steps),
                                       std::to_string(dy / steps)}));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Where the pointer is on the screen, in pixels.
    [[nodiscard]] Travel pointer() const {
        ::Window root = 0;
        ::Window child = 0;
        Travel at;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &at.x, &at.y, &x, &y,
                      &mask);
        return at;
    }

    // A drag as a hand makes it: the primary button pressed where the pointer is, the pointer
    // moved by (dx, dy) in `steps` equal steps `step_ms` apart (in one run of xdotool, so that
    // the pace is the hand's and not that of starting programs), then the hand rests, trembling
    // by a pixel, until `followed` holds for the pointer's travel since the press (four seconds
    // at most), and lets go. Returns that travel. The window manager follows the pointer only as
    // it moves: a drag that a busy machine's frames noticed after the glide shows on the tremor.
    Travel drag(int dx, int dy, int steps, int step_ms,
                const std::function<bool(Travel)>& followed) {
        const Travel press = pointer();
        std::vector<std::string> args = {"mousedown", "1"};
        const std::string pause = std::to_string(step_ms / 1000.0);
        for (int i = 0; i < steps; ++i) {
            args.insert(args.end(), {"sleep", pause, "mousemove_relative", "--",
                                     std::to_string(dx / steps), std::to_string(dy / steps)});
        }
        EXPECT_TRUE(xdotool(home, args));
        const auto travel = [&] {
            const Travel now = pointer();
            return Travel{now.x - press.x, now.y - press.y};
        };
        for (int i = 0; i < 40 && run->running() && !followed(travel()); ++i) {
            EXPECT_TRUE(xdotool(home, {"mousemove_relative", "--", i % 2 == 0 ? "1" : "-1", "0"}));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const Travel made = travel();
        EXPECT_TRUE(xdotool(home, {"mouseup", "1"}));
        return made;
    }

    // Whether the window has the keyboard focus (the manager gives it to the client window).
    [[nodiscard]] bool focused() const {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == client;
    }

    // A click on the desktop, away from the window: the window manager takes the focus from it.
    testing::AssertionResult click_desktop() {
        if (!xdotool(home, {"mousemove", "5", "5", "click", "1"}))
            return testing::AssertionFailure() << "xdotool failed";
        if (!run->wait_for([&] { return !focused(); }, 50))
            return testing::AssertionFailure() << "the window kept the focus";
        return testing::AssertionSuccess();
    }
};

// An empty part of the title bar: between the menus and the window buttons, below the edge along
// the top from which the window resizes.
constexpr int kBarX = 640;
constexpr int kBarY = 16;

TEST(ProgramSession, TitleBarClicksLeaveTheWindowADragMovesItTheNextClickCounts) {
    ManagedSession s("dizirev-title-bar");
    ASSERT_TRUE(s.start());
    const Geometry start = s.geometry();
    ASSERT_GT(start.width, kBarX + 100) << describe(start);

    // [1] Short clicks, as a touchpad's tap gives them, then the hand moves on with no button
    // held: the window stays. (Before, the window manager was asked to move the window on the
    // press and took the release as already over: the window followed the pointer.)
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        s.point_at(kBarX, kBarY);
        ASSERT_TRUE(xdotool(s.home, {"mousedown", "1", "sleep", "0.03", "mouseup", "1"}));
        ProgramRun::settle(300);
        s.glide(attempt % 2 == 0 ? 150 : -150, 120, 6);
        ProgramRun::settle(500);
        ASSERT_EQ(s.geometry(), start)
            << "the window followed the pointer after a click: " << describe(s.geometry())
            << ", was " << describe(start);
    }

    // [2] A drag moves it by the pointer's whole travel from the press, at a brisk pace (20
    // pixels every 16 ms) and at a slow one: the point of the bar that was grabbed stays under
    // the pointer. The program notices the drag a frame or more after the press, past a
    // threshold; the travel before that counts too. (Before, the window manager was told of the
    // pointer's place when the program noticed, and the window lagged 15 to 160 pixels behind.)
    const struct {
        const char* pace;
        int dx;
        int dy;
        int steps;
        int step_ms;
    } drags[] = {{"brisk", 200, 100, 10, 16}, {"slow", -200, -100, 20, 60}};
    Geometry moved = start;
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.pace);
        const Geometry from = s.geometry();
        s.point_at(kBarX, kBarY);
        const auto followed = [&](Travel t) {
            moved = s.geometry();
            return std::abs(moved.x - from.x - t.x) <= 3 && std::abs(moved.y - from.y - t.y) <= 3;
        };
        const Travel travel = s.drag(drag.dx, drag.dy, drag.steps, drag.step_ms, followed);
        EXPECT_LE(std::abs(travel.x - drag.dx), 1);
        EXPECT_EQ(travel.y, drag.dy);
        ProgramRun::settle(300);
        EXPECT_TRUE(followed(travel))
            << "the pointer went " << travel.x << ", " << travel.y << " from the press; the window "
            << moved.x - from.x << ", " << moved.y - from.y;
        EXPECT_EQ(moved.width, from.width);
    }

    // [3] The first click after the drag counts: the window manager took the drag's release, and
    // a press the program then dropped as "already down" would leave the maximise button dead.
    // (A double click on the bar maximises too, but two clicks within a third of a second as the
    // program's frames see them cannot be promised on a machine this busy; the window's test of
    // the bar asks for it frame by frame.)
    const int screen_width = DisplayWidth(s.display, DefaultScreen(s.display));
    s.run->wait_still();
    s.point_at(moved.width - 40, 21);  // the middle of the three window buttons
    EXPECT_TRUE(xdotool(s.home, {"click", "1"}));
    EXPECT_TRUE(s.run->wait_for([&] { return s.geometry().width == screen_width; }))
        << "the first click after the drag did not maximise: " << describe(s.geometry());
    s.run->wait_still();
    s.point_at(screen_width - 40, 21);
    EXPECT_TRUE(xdotool(s.home, {"click", "1"}));
    EXPECT_TRUE(s.run->wait_for([&] { return s.geometry().width == moved.width; }))
        << "the restore button did not restore: " << describe(s.geometry());
    s.run->pointer_away();
    s.run->wait_still();
    save_picture(grab(s.display, s.client), "program-title-bar-after-clicks-dark");
}

// The click that gives the window the focus acts as any other: after a click on the desktop, a
// still click on a knob changes nothing, one click on a tab chooses it, one on the maximise
// button maximises, and a double click on the title bar maximises. (Before, the window took the
// focus and dropped the press: the tab stayed as it was, and a double click counted as one click.)
TEST(ProgramSession, TheClickThatFocusesTheWindowActs) {
    ManagedSession s("dizirev-focus-click");
    ASSERT_TRUE(s.start());
    const Geometry start = s.geometry();
    const int screen_width = DisplayWidth(s.display, DefaultScreen(s.display));
    ASSERT_LT(start.width, screen_width) << describe(start);
    const auto held_click = [&](int x, int y) {
        s.point_at(x, y);
        EXPECT_TRUE(xdotool(s.home, {"mousedown", "1", "sleep", "0.2", "mouseup", "1"}));
    };

    // [1] A still click that gives the focus on the Overview's Amount knob writes nothing: the
    // scene header still names the chosen scene (an edit makes it "Custom"), and the values under
    // the knobs stand.
    ASSERT_TRUE(s.click_desktop());
    s.run->wait_still();
    const Picture overview = s.run->picture();
    EXPECT_TRUE(xdotool(s.home, {"mousemove", "--window", std::to_string(s.client), "492", "655",
                                 "mousedown", "1", "sleep", "0.2", "mouseup", "1"}));
    EXPECT_TRUE(s.run->wait_for([&] { return s.focused(); }, 50));
    s.run->pointer_away();
    s.run->wait_still();
    const Picture knob_clicked = s.run->picture();
    EXPECT_EQ(changed_pixels(knob_clicked, overview, 226, 92, 990, 122), 0) << "the scene header";
    EXPECT_EQ(changed_pixels(knob_clicked, overview, 440, 700, 900, 725), 0) << "the knobs' values";

    // [2] The Limit tab (the controls' tabs run along y = 556 at the launch size): the controls
    // area below it shows the Limit page.
    ASSERT_TRUE(s.click_desktop());
    s.run->wait_still();
    const Picture before_tab = s.run->picture();
    held_click(928, 556);
    EXPECT_TRUE(s.run->wait_for(
        [&] { return changed_pixels(s.run->picture(), before_tab, 226, 570, 990, 730) > 2000; },
        50))
        << "one click on the Limit tab of the unfocused window did not show the Limit page";
    EXPECT_TRUE(s.focused()) << "the click did not give the window the focus";
    s.run->pointer_away();
    s.run->wait_still();
    save_picture(s.run->picture(), "program-focus-click-limit-dark");

    // [3] The maximise button, the middle of the three window buttons; the restore button then
    // brings the window back.
    const auto restore = [&] {
        s.run->wait_still();
        held_click(screen_width - 40, 21);
        EXPECT_TRUE(s.run->wait_for([&] { return s.geometry().width == start.width; }))
            << "the restore button did not restore: " << describe(s.geometry());
        s.run->pointer_away();
        s.run->wait_still();
    };
    ASSERT_TRUE(s.click_desktop());
    held_click(start.width - 40, 21);
    EXPECT_TRUE(s.run->wait_for([&] { return s.geometry().width == screen_width; }, 50))
        << "one click on the maximise button of the unfocused window did not maximise: "
        << describe(s.geometry());
    restore();

    // [4] A double click on an empty part of the title bar. Two clicks within a third of a
    // second as the program's frames see them cannot be promised on a busy machine: three
    // tries, each from a click on the desktop. The sanitized program draws each of the four
    // frames a double click takes more slowly than that, on any machine; there the focusing
    // click is shown by the steps above, and the bar's frame test keeps the double click.
#ifdef __SANITIZE_ADDRESS__
    return;
#endif
    bool maximised = false;
    for (int attempt = 0; attempt < 3 && !maximised; ++attempt) {
        ASSERT_TRUE(s.click_desktop());
        s.point_at(kBarX, kBarY);
        EXPECT_TRUE(xdotool(s.home, {"mousedown", "1", "sleep", "0.04", "mouseup", "1", "sleep",
                                     "0.08", "mousedown", "1", "sleep", "0.04", "mouseup", "1"}));
        maximised = s.run->wait_for([&] { return s.geometry().width == screen_width; }, 20);
    }
    EXPECT_TRUE(maximised)
        << "a double click on the title bar of the unfocused window did not maximise: "
        << describe(s.geometry());
    if (maximised)
        restore();
}

TEST(ProgramSession, TheWindowTellsItsSmallestSizeAndKeepsToIt) {
    ManagedSession s("dizirev-min-size");
    ASSERT_TRUE(s.start());

    // [1] The size hints hold the smallest size: 900 × 600 at zoom 1 on this 1600 × 1200 screen.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(s.display, s.client, &hints, &supplied), 0);
    ASSERT_NE(hints.flags & PMinSize, 0) << "no minimum size in WM_NORMAL_HINTS";
    EXPECT_EQ(hints.min_width, 900);
    EXPECT_EQ(hints.min_height, 600);

    // [2] A short click on the bottom-right corner leaves the size as it is.
    const Geometry start = s.geometry();
    s.point_at(start.width - 4, start.height - 4);
    ASSERT_TRUE(xdotool(s.home, {"mousedown", "1", "sleep", "0.03", "mouseup", "1"}));
    ProgramRun::settle(300);
    s.glide(-150, -150, 6);
    ProgramRun::settle(500);
    EXPECT_EQ(s.geometry(), start) << "a click on the corner resized the window";

    // [3] A drag of the right edge resizes by the pointer's whole travel from the press, at a
    // brisk pace and at a slow one: the edge stays under the pointer. (Before, the travel until
    // the program noticed the drag was lost.)
    const struct {
        const char* pace;
        int dx;
        int steps;
        int step_ms;
    } drags[] = {{"brisk", -200, 10, 16}, {"slow", 200, 20, 60}};
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.pace);
        const Geometry from = s.geometry();
        s.run->pointer_away();
        s.run->wait_still();
        s.point_at(from.width - 3, from.height / 2);
        Geometry resized;
        const auto followed = [&](Travel t) {
            resized = s.geometry();
            return std::abs(resized.width - from.width - t.x) <= 3;
        };
        const Travel travel = s.drag(drag.dx, 0, drag.steps, drag.step_ms, followed);
        EXPECT_LE(std::abs(travel.x - drag.dx), 1);
        ProgramRun::settle(300);
        EXPECT_TRUE(followed(travel))
            << "the pointer went " << travel.x << " from the press; the right edge "
            << resized.width - from.width;
        EXPECT_EQ(resized.x, from.x) << "the left edge moved";
        EXPECT_EQ(resized.height, from.height);
    }

    // [4] A drag of the corner far inwards shrinks the window to its minimum and no further.
    s.run->pointer_away();
    s.run->wait_still();
    s.point_at(start.width - 4, start.height - 4);
    ASSERT_TRUE(xdotool(s.home, {"mousedown", "1"}));
    s.glide(-12, -12, 2);  // past the drag threshold; the resize is asked for from here
    ProgramRun::settle(1500);
    s.glide(-600, -600, 12);
    ASSERT_TRUE(xdotool(s.home, {"mouseup", "1"}));
    Geometry shrunk;
    EXPECT_TRUE(s.run->wait_for([&] {
        shrunk = s.geometry();
        return shrunk.width == 900 && shrunk.height == 600;
    })) << "the corner's drag did not shrink the window to its minimum: "
        << describe(shrunk) << ", was " << describe(start);

    // [5] A smaller size asked from outside is refused too.
    ASSERT_TRUE(xdotool(s.home, {"windowsize", std::to_string(s.client), "500", "400"}));
    ProgramRun::settle(1000);
    const Geometry now = s.geometry();
    EXPECT_GE(now.width, 900) << describe(now);
    EXPECT_GE(now.height, 600) << describe(now);
    s.run->pointer_away();
    s.run->wait_still();
    save_picture(grab(s.display, s.client), "program-smallest-size-dark");
}

TEST(ProgramSession, EndsAtOnceWhenTheDisplayGoesAway) {
    std::optional<OwnDisplay> server(std::in_place);
    ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-display-gone", server->name());
    home.use_alsa_default(std::nullopt);
    const fs::path errors = home.root() / "stderr.txt";
    Display* display = XOpenDisplay(server->name().c_str());
    ASSERT_NE(display, nullptr);
    // The program through a shell that sends its standard error to a file.
    ProgramRun run(home, display, {"-c", "exec \"$0\" 2>\"$1\"", DIZIREV_PROGRAM, errors.string()},
                   "/bin/sh", {});
    ASSERT_TRUE(open_and_settle(run));
    const std::string name = server->name();

    // The server ends (the test's own connection first, which Xlib would otherwise end with it).
    XCloseDisplay(display);
    const auto ended = Clock::now();
    server.reset();
    // Ten seconds only guard against a hang: the program usually goes within a tenth of one.
    // (Before, it spun for ever in its exit handlers, waiting on the dead connection.)
    EXPECT_TRUE(run.wait_for([&] { return !run.running(); }, 100))
        << "the program still runs after its display went away";
    std::printf("gone %.2f s after the server\n",
                std::chrono::duration<double>(Clock::now() - ended).count());
    EXPECT_EQ(run.exit_status(), 1);
    std::ifstream in(errors);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Dizirev: The connection to the display " + name + " was lost\n"),
              std::string::npos)
        << all;
    EXPECT_TRUE(fs::exists(home.memory_file())) << "the interface memory was not written";
}

}  // namespace
}  // namespace dizirev::app::program_test
