// The real program shaped and its library used from outside as a user would (see
// program_session.hpp), on an X server of its own: a tone opened from the command line plays on a
// device that keeps time; a tone band handle dragged up a quarter of the plot is one undo step;
// every page of the controls area is photographed; the library is searched and a preset starred,
// which a restart keeps; a user preset is saved, renamed and deleted through its dialogs, each
// step checked in the preset folder; and what the device received after the drag matches an
// offline render of the patch the saved preset holds.
//
// The window opens at its launch size (1180 x 760 points at zoom 1), so the places clicked below
// are the layout's own: the transport keys at the top left, the library on the left (its header
// keys, then rows 30 points high from y = 241), the analysis plot in the middle (20 Hz at x = 267,
// 20 kHz at x = 950, its tone window of 20 dB from y = 169 to y = 502) and the controls' tabs
// along y = 556. Every click is held a fifth of a second, as a person's is: a press and its release
// that reach the program within one frame are not seen as a click at all.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "documents/bundle/profile.hpp"
#include "documents/bundle/reader.hpp"
#include "kit/tk/id.hpp"
#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

// A second of the two tones.
constexpr std::uint32_t kShapeToneFrames = kRate;

// The plot's frame at the launch size, and where the body band's handle sits at 340 Hz, 0 dB.
constexpr float kPlotLeft = 267.0f;
constexpr float kPlotRight = 950.0f;
constexpr float kPlotTop = 169.0f;
constexpr float kPlotBottom = 502.0f;
constexpr int kBodyX = 547;  // 267 + 683 * log10(340 / 20) / 3
constexpr int kBodyY = 335;  // the middle of the window: 0 dB of +10..-10 dB

// The largest difference between the recording and the reference where the two agree best,
// leaving out the first and last 20 ms: the 4 ms fades that start and end a playback pass, and
// the ringing of the raised band that the fades set off; none when the recording holds no tone.
std::optional<float> recorded_difference(const std::vector<float>& played,
                                         const std::vector<float>& reference) {
    return align(played, reference, kRate * 20 / 1000).transform([](const Alignment& a) {
        return a.largest_body;
    });
}

// How many pixels of a square around (x, y) carry the tone curve's orange.
int orange_pixels(const Picture& p, int x, int y, int reach = 3) {
    int n = 0;
    for (int yy = y - reach; yy <= y + reach; ++yy) {
        for (int xx = x - reach; xx <= x + reach; ++xx) {
            const std::size_t at = (static_cast<std::size_t>(yy) * p.width + xx) * 4;
            const int r = p.rgba[at], g = p.rgba[at + 1], b = p.rgba[at + 2];
            if (r > 180 && g > 60 && g < 170 && b < 130)
                ++n;
        }
    }
    return n;
}

// How many pixels of a rectangle carry a star's amber.
int amber_pixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 4;
            if (p.rgba[at] > 200 && p.rgba[at + 1] > 140 && p.rgba[at + 2] < 110)
                ++n;
        }
    }
    return n;
}

// How many pixels of a rectangle are as light as text.
int text_pixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.luma(x, y) > 450)
                ++n;
    return n;
}

// The user's preset files (the library's lock file aside).
std::vector<fs::path> preset_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (!entry.path().filename().string().starts_with("."))
            files.push_back(entry.path());
    return files;
}

std::optional<documents::PresetDocument> read_preset(const fs::path& path) {
    auto bundle = documents::read_preset_bundle(documents::preset_profile(), path);
    if (!bundle)
        return std::nullopt;
    return bundle->document;
}

// The starred factory presets in the memory file the program wrote, if it holds them.
std::optional<std::vector<std::uint64_t>> stored_stars(const fs::path& memory_file) {
    std::ifstream in(memory_file);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json memory = nlohmann::json::parse(text.str(), nullptr, false);
    if (memory.is_discarded() || !memory.contains("entries"))
        return std::nullopt;
    char id[17];
    std::snprintf(id, sizeof id, "%016llx",
                  static_cast<unsigned long long>(tk::Id::of("dizirev.stars").value()));
    for (const nlohmann::json& entry : memory["entries"])
        if (entry.value("id", "") == id && entry["value"].is_array())
            return entry["value"].get<std::vector<std::uint64_t>>();
    return std::nullopt;
}

// Input the session needs beyond ProgramRun's keys and clicks: a drag in steps, typed text.
class Hands {
  public:
    Hands(const ProgramHome& home, Display* display) : home_(home), display_(display) {}

    // Finds the program's window (call once it is up).
    void attach() { window_ = program_window(display_); }

    // A primary drag from (x, y) by (0, dy) in four steps, each in a frame of its own.
    void drag_vertically(int x, int y, int dy) {
        std::vector<std::string> args = {"xdotool", "mousemove", "--window",  id(), s(x),    s(y),
                                         "sleep",   "0.3",       "mousedown", "1",  "sleep", "0.2"};
        for (int step = 1; step <= 4; ++step) {
            for (const std::string& a :
                 {std::string("mousemove"), std::string("--window"), id(), s(x),
                  s(y + dy * step / 4), std::string("sleep"), std::string("0.15")})
                args.push_back(a);
        }
        for (const char* a : {"sleep", "0.2", "mouseup", "1"})
            args.emplace_back(a);
        EXPECT_EQ(run_and_wait(args, home_.environment()), 0);
    }

    void type(const std::string& text) {
        XSetInputFocus(display_, *window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        EXPECT_EQ(run_and_wait({"xdotool", "type", "--delay", "60", text}, home_.environment()), 0);
    }

  private:
    std::string id() const { return std::to_string(*window_); }
    static std::string s(int v) { return std::to_string(v); }

    const ProgramHome& home_;
    Display* display_;
    std::optional<::Window> window_;
};

// Clicks at (x, y) until `done` (a click that lands while a closing sheet still holds the pointer
// goes to the sheet); false when it never comes.
bool click_until(ProgramRun& run, int x, int y, const std::function<bool()>& done) {
    for (int i = 0; i < 10 && run.running(); ++i) {
        run.held_click(x, y);
        run.pointer_away();
        if (run.wait_for(done, 20))
            return true;
    }
    return false;
}

// Waits for the first frame, then for the window to settle (the tone analysed).
void wait_ready(ProgramRun& run, Hands& hands) {
    ASSERT_TRUE(run.wait_for_window());
    hands.attach();
    run.pointer_away();
    ASSERT_TRUE(run.wait_for([&] {
        const Picture p = run.picture();
        return p.drawn() && text_pixels(p, 14, 736, 60, 754) > 0;
    }));
    run.wait_still();
    ProgramRun::settle(1000);
}

TEST(ProgramSession, ShapePagesLibraryStarSavedPresetsAndTheRecordedDrag) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-shape", server.name());
    const PacedAlsa alsa(home.root() / "alsa", {0.0f, 0.0f});
    home.use_alsa_config(alsa.config());
    const std::vector<std::int16_t> tone = two_tones(kShapeToneFrames);
    const fs::path tone_path = home.root() / "tone.wav";
    write_wav(tone_path, tone);
    const fs::path presets = home.root() / "data" / "Ostrun Software" / "Dizirev" / "Presets";
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    Hands hands(home, display);
    // Played as long as the tone lasts, then a moment for the chain's delay and the fade out.
    const auto sounded = [&](std::size_t from) {
        if (alsa.played_frames() < from + kShapeToneFrames)
            return false;
        ProgramRun::settle(700);
        return true;
    };

    {
        // [1] The tone from the command line, played on the device.
        ProgramRun run(home, display, {tone_path.string()});
        ASSERT_NO_FATAL_FAILURE(wait_ready(run, hands));
        save_picture(run.picture(), "program-shape-start-dark");
        std::size_t from = alsa.played_frames();
        run.held_click(35, 65);  // Play
        ASSERT_TRUE(run.wait_for([&] { return sounded(from); })) << "the tone did not play";
        run.held_click(73, 65);  // Stop: back to the start
        run.pointer_away();
        run.wait_still();

        // [2] The body band's handle dragged up a quarter of the plot: +5 dB, in one undo step.
        const Picture before = run.picture();
        const int raised_y = kBodyY - static_cast<int>(std::lround((kPlotBottom - kPlotTop) / 4));
        ASSERT_GT(orange_pixels(before, kBodyX, kBodyY), 0) << "no tone curve under the handle";
        EXPECT_EQ(orange_pixels(before, kBodyX, raised_y), 0);
        hands.drag_vertically(kBodyX, kBodyY, raised_y - kBodyY);
        run.pointer_away();
        const auto handle_at = [&](int y) {
            return run.wait_for([&] {
                const Picture p = run.picture();
                const int other = y == kBodyY ? raised_y : kBodyY;
                return orange_pixels(p, kBodyX, y) > 0 && orange_pixels(p, kBodyX, other) == 0;
            });
        };
        ASSERT_TRUE(handle_at(raised_y)) << "the drag did not raise the body band";
        run.wait_still();
        save_picture(run.picture(), "program-band-dragged-dark");
        run.key("ctrl+z");
        EXPECT_TRUE(handle_at(kBodyY)) << "one undo did not take back the whole drag";
        run.key("ctrl+shift+z");
        EXPECT_TRUE(handle_at(raised_y)) << "redo did not bring the drag back";

        // The patch as it now sounds, played from the start.
        from = alsa.played_frames();
        run.held_click(35, 65);
        ASSERT_TRUE(run.wait_for([&] { return sounded(from); })) << "the tone did not play again";
        const std::vector<float> everything = alsa.played();
        const std::vector<float> after_drag(everything.begin() + static_cast<long>(from * 2),
                                            everything.end());
        run.held_click(73, 65);
        run.pointer_away();

        // [3] Every page of the controls area, each with its analysis view (the drag left the
        // Tone page or the Overview up; a click on the page that is up would go back to the
        // Overview, so neither comes first).
        const struct {
            const char* name;
            int x;
        } pages[] = {{"contour", 500}, {"dynamics", 607}, {"colour", 713}, {"image", 820},
                     {"limit", 928},   {"overview", 286}, {"tone", 393}};
        for (const auto& page : pages) {
            SCOPED_TRACE(page.name);
            const Picture last = run.picture();
            EXPECT_TRUE(click_until(run, page.x, 556, [&] {
                return changed_pixels(run.picture(), last, 226, 570, 990, 730) > 2000;
            })) << "the controls did not change page";
            run.wait_still();
            save_picture(run.picture(), std::string("program-page-") + page.name + "-dark");
        }
        run.held_click(286, 556);  // back to the Overview
        run.pointer_away();
        run.wait_still();

        // [4] The library searched: "rock" leaves the Rock group alone, the rows below it empty.
        const Picture full_list = run.picture();
        EXPECT_GT(text_pixels(full_list, 55, 470, 180, 720), 200);
        run.held_click(137, 107);  // Search
        run.wait_still();
        run.held_click(100, 139);  // the search field
        hands.type("rock");
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] {
            return text_pixels(run.picture(), 55, 470, 180, 720) == 0;
        })) << "the list did not narrow";
        // Live Wire, the first of the Rock group, starred from its row.
        run.held_click(203, 286);
        run.pointer_away();
        if (!run.wait_for([&] { return amber_pixels(run.picture(), 190, 276, 216, 296) > 10; })) {
            save_picture(run.picture(), "program-library-star-failed-dark");
            FAIL() << "no star on Live Wire";
        }
        run.wait_still();
        save_picture(run.picture(), "program-library-search-dark");

        // [5] The current sound saved as a user preset through the name dialog.
        run.held_click(196, 107);  // Save preset
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "no name dialog";
        run.wait_still();
        hands.type("Bright body");
        save_picture(run.picture(), "program-preset-save-dark");
        run.key("Return");
        ASSERT_TRUE(run.wait_for([&] { return preset_files(presets).size() == 1; }))
            << "no preset file";
        const fs::path preset_file = preset_files(presets).front();
        std::optional<documents::PresetDocument> saved;
        ASSERT_TRUE(run.wait_for([&] { return (saved = read_preset(preset_file)).has_value(); }));
        EXPECT_EQ(saved->name, "Bright body");
        const float body_db = saved->patch.values[dsp::param_id::kBody];
        std::printf("body band after the drag: %+.3f dB\n", static_cast<double>(body_db));
        EXPECT_NEAR(body_db, 5.0f, 0.1f) << "a quarter of the plot is 5 dB";
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));
        run.wait_still();

        // [6] What the device played after the drag is the saved patch's sound.
        const std::vector<float> reference = render_offline(tone, saved->patch);
        ASSERT_EQ(reference.size(), tone.size());
        const std::optional<float> difference = recorded_difference(after_drag, reference);
        ASSERT_TRUE(difference.has_value()) << "no tone in the recording";
        std::printf("played after the drag vs offline render: largest difference %.3g\n",
                    static_cast<double>(*difference));
        EXPECT_LT(*difference, 1e-5f);

        // The search closed (its query goes with it): "My presets" lists the new preset under the
        // suggestions, with its options at the row's end.
        ASSERT_TRUE(click_until(run, 137, 107, [&] {
            return text_pixels(run.picture(), 55, 470, 180, 720) > 200;
        })) << "the search did not close";
        run.wait_still();
        constexpr int kUserRowY = 406;
        const auto open_options_row = [&](int row_offset, const char* picture) {
            const Picture closed = run.picture();
            ASSERT_TRUE(click_until(run, 203, kUserRowY, [&] {
                return changed_pixels(run.picture(), closed, 190, 430, 420, 550) > 2000;
            })) << "no options menu";
            run.wait_still();
            save_picture(run.picture(), picture);
            run.held_click(300, kUserRowY + 35 + row_offset * 30);
        };

        // [7] Renamed through the same dialog: the same file now holds the new name.
        open_options_row(1, "program-preset-options-dark");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "no rename dialog";
        run.wait_still();
        run.key("ctrl+a");
        hands.type("Warm body");
        run.wait_still();
        save_picture(run.picture(), "program-preset-rename-dark");
        run.key("Return");
        ASSERT_TRUE(run.wait_for([&] {
            const auto now = read_preset(preset_file);
            return now && now->name == "Warm body";
        })) << "the preset was not renamed";
        EXPECT_EQ(preset_files(presets).size(), 1u);
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));
        run.wait_still();

        // [8] Deleted after the confirmation: the file is gone.
        open_options_row(3, "program-preset-options-again-dark");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "no delete confirmation";
        run.wait_still();
        save_picture(run.picture(), "program-preset-delete-dark");
        EXPECT_TRUE(fs::exists(preset_file)) << "deleted before the confirmation";
        run.key("Return");
        ASSERT_TRUE(run.wait_for([&] { return preset_files(presets).empty(); }))
            << "the preset was not deleted";

        // A click at the middle of scene card B selects it: its letter's ring lights.
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));
        run.wait_still();
        const Picture scene_a = run.picture();
        run.held_click(872, 107);
        run.pointer_away();
        EXPECT_TRUE(run.wait_for([&] {
            return changed_pixels(run.picture(), scene_a, 940, 92, 970, 122) > 100;
        })) << "scene B was not selected";
        run.wait_still();
        save_picture(run.picture(), "program-scene-b-dark");

        // Quit: the drag is an unsaved change, so the program asks; "Discard Changes" ends it.
        run.request_close();
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        run.wait_still();
        run.held_click(419, 452);
        EXPECT_EQ(run.exit_status(), 0);
    }
    EXPECT_EQ(stored_stars(home.memory_file()), std::vector<std::uint64_t>{6});

    // [9] Restarted: Live Wire keeps its star in the full list.
    {
        ProgramRun run(home, display, {tone_path.string()});
        ASSERT_NO_FATAL_FAILURE(wait_ready(run, hands));
        const Picture p = run.picture();
        save_picture(p, "program-library-star-kept-dark");
        EXPECT_GT(amber_pixels(p, 190, 606, 216, 626), 10) << "the star was not kept";
        EXPECT_EQ(amber_pixels(p, 190, 636, 216, 656), 0) << "Open Road has a star";
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    EXPECT_EQ(stored_stars(home.memory_file()), std::vector<std::uint64_t>{6});
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
