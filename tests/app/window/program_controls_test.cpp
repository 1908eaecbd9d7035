// The real program's everyday controls, driven from outside as a user would (see
// program_session.hpp), on an X server of its own so that it runs beside the other session: each
// menu opened from its title, a quiet passage looped while playing, Settings listing two named
// devices, live input from a capture device showing levels, and About on to its notices and back.
// Its sound goes to ALSA devices that keep time (the paced FIFOs of `PacedAlsa`), so playback and
// live input run as long as the test wants instead of being refused as clockless.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

// Ten seconds of two tones, loud for the first five and 12 dB softer for the last five, as 16-bit
// stereo: the analysis finds its loud passage in the first half and its quiet one in the second.
void write_two_level_wav(const fs::path& path) {
    constexpr std::uint32_t frames = 10 * kRate;
    std::ofstream out(path, std::ios::binary);
    out << test_support::wav16_header(frames, kRate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double amplitude = i < frames / 2 ? 0.5 : 0.125;
        for (const double hz : {440.0, 660.0}) {
            const double s = amplitude * std::sin(2.0 * std::numbers::pi * hz * t);
            out.write(test_support::wav16_bytes(static_cast<std::int16_t>(std::lround(s * 32767.0)))
                          .data(),
                      2);
        }
    }
}

// A second of a 330 Hz tone at half scale, interleaved stereo: what the capture device delivers.
std::vector<float> captured_tone() {
    std::vector<float> samples;
    for (std::uint32_t i = 0; i < kRate; ++i) {
        const auto s =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 330.0 * i / kRate));
        samples.push_back(s);
        samples.push_back(s);
    }
    return samples;
}

// The root mean square of each 100 ms block of interleaved stereo, from frame `from` on.
std::vector<double> block_levels(const std::vector<float>& played, std::size_t from) {
    std::vector<double> levels;
    constexpr std::size_t block = kRate / 10;
    for (std::size_t at = from; (at + block) * 2 <= played.size(); at += block)
        levels.push_back(rms(std::span(played).subspan(at * 2, block * 2)));
    return levels;
}

TEST(ProgramSession, MenusLoopedPassageSettingsLiveInputAbout) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-controls", server.name());
    const PacedAlsa alsa(home.root() / "alsa", captured_tone());
    home.use_alsa_config(alsa.config());
    const fs::path song = home.root() / "two-levels.wav";
    write_two_level_wav(song);
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        ProgramRun run(home, display, {song.string()});
        ASSERT_TRUE(open_and_settle(run));
        const Picture closed = run.picture();
        save_picture(closed, "program-controls-start-dark");

        // [1] Each menu from a click on its title: a popup opens under the title, and Escape
        // closes it again.
        const struct {
            const char* name;
            int x;
        } menus[] = {{"file", 279}, {"edit", 320}, {"listen", 367}, {"view", 417}, {"help", 463}};
        for (const auto& menu : menus) {
            SCOPED_TRACE(menu.name);
            const auto popup_pixels = [&] {
                return changed_pixels(run.picture(), closed, menu.x - 20, 48, menu.x + 180, 200);
            };
            run.click(menu.x, 21);
            ASSERT_TRUE(run.wait_for([&] { return popup_pixels() > 500; }))
                << "no menu under the title";
            run.pointer_away();
            run.wait_still();
            save_picture(run.picture(), std::string("program-menu-") + menu.name + "-dark");
            run.key("Escape");
            ASSERT_TRUE(run.wait_for([&] { return popup_pixels() == 0; }))
                << "the menu stayed open";
        }

        // [2] Settings lists the two named devices beside the system's default.
        run.key("ctrl+comma");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        run.wait_still();
        save_picture(run.picture(), "program-settings-dark");
        const Picture settings = run.picture();
        const auto list_pixels = [&] {
            return changed_pixels(run.picture(), settings, 540, 390, 780, 560);
        };
        run.held_click(661, 370);  // the output device's list
        ASSERT_TRUE(run.wait_for([&] { return list_pixels() > 500; }))
            << "the device list did not open";
        run.pointer_away();
        run.wait_still();
        const Picture devices = run.picture();
        save_picture(devices, "program-settings-devices-dark");
        // The list's rows (the system's default, "default", "phones", "studio") reach down beside
        // the Live input key, where a list of the system's default alone leaves the sheet bare.
        EXPECT_GT(changed_pixels(devices, settings, 545, 486, 780, 516), 100)
            << "the named devices are not listed";
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return list_pixels() < 500; }))
            << "the device list stayed open";
        ASSERT_TRUE(run.picture().sheet_in_middle());

        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));

        // [3] The quiet passage looped while playing: the Loop key lights, a click on "Quiet"
        // (there once the analysis is done) selects the passage and plays it. What the device
        // receives stays at the quiet level and goes on past the passage's length (at most 4 s
        // here: the quiet half is 5 s long).
        run.click(108, 65);
        ASSERT_TRUE(run.wait_for([&] {
            return changed_pixels(run.picture(), closed, 90, 50, 126, 80) > 50;
        })) << "the Loop key did not light";
        const std::size_t before = alsa.played_frames();
        const auto sounding = [&] { return alsa.played_frames() > before + kRate / 10; };
        // "Quiet" keeps its distance from the window's right edge.
        const int quiet_x = run.picture().width - 475;
        for (int i = 0; i < 20 && !sounding(); ++i) {
            run.click(quiet_x, 65);
            (void)run.wait_for(sounding, 10);
        }
        ASSERT_TRUE(sounding()) << "the quiet passage did not play";
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] { return alsa.played_frames() > before + 7 * kRate; }))
            << "playback did not go on";
        save_picture(run.picture(), "program-playing-loop-dark");
        // Pause from its button.
        run.click(35, 65);
        const std::vector<float> played = alsa.played();
        std::size_t onset = before;
        while (onset * 2 < played.size() && std::fabs(played[onset * 2]) < 1e-3f)
            ++onset;
        const std::vector<double> levels = block_levels(played, onset + kRate / 10);
        ASSERT_GE(levels.size(), 60u);
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.begin() + 60);
        std::printf("looped quiet passage: 100 ms levels from %.3f to %.3f over 6 s\n", *quietest,
                    *loudest);
        // The quiet half plays at about 0.09 RMS, the loud half at about 0.35.
        EXPECT_LT(*loudest, 0.2);
        EXPECT_GT(*quietest, 0.02) << "a gap in the loop";

        // [4] Live input from the capture device, started from Settings: it reaches the output
        // at its level, the plate's lamp shows it, and the transport's Stop ends it.
        run.pointer_away();
        run.wait_still();
        const Picture paused = run.picture();
        run.key("ctrl+comma");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        run.wait_still();
        const std::size_t live_from = alsa.played_frames();
        run.click(387, 499);  // "Live input"
        run.pointer_away();
        // The captured tone, through the chain, at about its own level (0.35 RMS).
        const auto live_level = [&] {
            const std::vector<float> now = alsa.played();
            const std::vector<double> blocks = block_levels(now, live_from);
            return blocks.size() >= 3 ? blocks[blocks.size() - 1] : 0.0;
        };
        if (!run.wait_for([&] { return live_level() > 0.2; })) {
            save_picture(run.picture(), "program-live-input-failed-dark");
            FAIL() << "the captured tone did not reach the output: "
                   << alsa.played_frames() - live_from << " frames since the click, last 100 ms at "
                   << live_level() << " RMS";
        }
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));
        ProgramRun::settle(1000);
        const Picture live = run.picture();
        save_picture(live, "program-live-input-dark");
        std::printf("live input: the output's last 100 ms at %.3f RMS\n", live_level());
        EXPECT_GT(changed_pixels(live, paused, 285, 680, 350, 706), 30)
            << "the plate's lamp does not show the live levels";
        run.click(47, 65);  // "Stop": the stream ends, and nothing more reaches the device
        ASSERT_TRUE(run.wait_for([&] {
            const std::size_t frames = alsa.played_frames();
            ProgramRun::settle(300);
            return alsa.played_frames() == frames;
        })) << "live input went on";

        // [5] About from the Help menu, on to the notices and back to About, and closed.
        const Picture before_about = run.picture();
        run.click(473, 21);
        ASSERT_TRUE(run.wait_for([&] {
            return changed_pixels(run.picture(), before_about, 455, 40, 695, 105) > 500;
        })) << "no Help menu";
        run.click(522, 88);  // "About Dizirev"
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); })) << "no About";
        run.pointer_away();
        run.wait_still();
        const Picture about = run.picture();
        save_picture(about, "program-about-dark");
        const auto sheet_pixels = [&] {
            return changed_pixels(run.picture(), about, 350, 180, 776, 580);
        };
        // "Notices", in the About sheet's footer, 63 points left of the window's centre.
        run.click(run.picture().width / 2 - 63, 528);
        if (!run.wait_for([&] { return sheet_pixels() > 5000; })) {
            save_picture(run.picture(), "program-notices-failed-dark");
            FAIL() << "no notices: " << sheet_pixels() << " pixels changed";
        }
        run.pointer_away();
        run.wait_still();
        save_picture(run.picture(), "program-notices-dark");
        // Escape goes back to About, which stayed open underneath; a second one closes it.
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return sheet_pixels() < 500; })) << "not back at About";
        ASSERT_TRUE(run.picture().sheet_in_middle());
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }))
            << "About stayed open";
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
