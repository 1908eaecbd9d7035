// The real program's comparison road, driven from outside as a user would (see
// program_session.hpp), on an X server of its own: a song opened from the command line, Dov
// Uduzur run from its card and its Warm version applied, a reference track loaded, scene B chosen
// and the two scenes blended, Space played with the Blend slider focused; then the project saved,
// the program quit and started again on the project, which comes back as it was: the scenes, the
// blend and the reference, in the project file and in the window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "base/repaint.hpp"
#include "documents/project_io.hpp"
#include "engine/api/audition_bank.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/job_control.hpp"
#include "engine/core/track.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/track.hpp"
#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

constexpr std::uint32_t kSongFrames = 8 * kRate;

// Eight seconds of a little song as 16-bit stereo: a bass line, a chord and a ticking noise
// (the same on every run), whose level rises and falls so that the analysis finds passages.
// `bright` gives the reference's balance: less bass, more tick, louder.
std::vector<std::int16_t> song_samples(bool bright) {
    std::vector<std::int16_t> samples;
    samples.reserve(2 * kSongFrames);
    std::uint32_t noise = 0x2468ACE1u;
    const double bass_gain = bright ? 0.12 : 0.35;
    const double tick_gain = bright ? 0.20 : 0.05;
    const double level = bright ? 1.4 : 1.0;
    for (std::uint32_t i = 0; i < kSongFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = std::fmod(t, 0.5);
        const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * t / 8.0);
        const double bass_hz = std::fmod(t, 2.0) < 1.0 ? 55.0 : 73.4;
        const double bass = bass_gain * std::sin(2.0 * std::numbers::pi * bass_hz * t);
        double chord = 0.0;
        for (const double hz : {220.0, 277.2, 329.6})
            chord += 0.08 * std::sin(2.0 * std::numbers::pi * hz * t);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double tick = tick_gain * white * std::exp(-beat * 40.0);
        const double left = level * swell * (bass + chord + tick);
        const double right = level * swell * (bass + 0.8 * chord + 1.2 * tick);
        for (const double s : {left, right})
            samples.push_back(
                static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0)));
    }
    return samples;
}

// The program Dov Uduzur's Warm version makes of a new session on the song, worked out here the
// way the program does it: the song's analysis, the suggestion from its measurements, the bank of
// versions over the starting program, Warm chosen and applied.
std::optional<engine::Program> warm_applied(const engine::SharedTrack& song) {
    if (!song)
        return std::nullopt;
    const std::shared_ptr<base::RepaintNotifier> notifier = base::RepaintNotifier::create();
    engine::JobControl control{notifier};
    engine::NotifyClock clock;
    const auto analysis = engine::compute_track_spectra(song, control, clock, {0.0f, 1.0f});
    if (!analysis)
        return std::nullopt;
    engine::StereoSpectrum spectrum;
    spectrum.bands = analysis->mean_bands;
    spectrum.levels = analysis->band_levels;
    spectrum.bins = analysis->mean_spectrum;
    spectrum.correlation = analysis->correlation;
    const std::optional<engine::AssistSuggestion> suggestion =
        engine::suggest_from_measurements(song->sample_rate(), spectrum, analysis->integrated_lufs,
                                          analysis->true_peak_db, analysis->peak_level_db);
    if (!suggestion)
        return std::nullopt;
    engine::Audition audition;
    if (!audition.replace_program(engine::Program::defaults()))
        return std::nullopt;
    auto bank = engine::AuditionBank::from_assist(audition, *suggestion);
    if (!bank || !bank->select_slot(1) || !bank->commit_selected(audition))
        return std::nullopt;
    return audition.program();
}

// The largest difference between two patches' values.
float patch_distance(const dsp::Patch& a, const dsp::Patch& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        largest = std::max(largest, std::fabs(a.values[i] - b.values[i]));
    return largest;
}

// The comparison strip (scene cards and Blend), the plot's header row (its legend names the
// reference) and the controls area (the dials of the sound): what the window shows of the
// program, the scenes and the reference, the same before a save and after the reopen.
struct Region {
    const char* name;
    int x0, y0, x1, y1;
};
constexpr Region kStrip{"comparison strip", 230, 90, 988, 125};
constexpr Region kLegend{"plot header's reference", 780, 135, 988, 158};
constexpr Region kControls{"dials", 440, 578, 988, 712};

int region_changes(const Picture& a, const Picture& b, const Region& r) {
    return changed_pixels(a, b, r.x0, r.y0, r.x1, r.y1);
}

// A pointer move to a point of the window (at the screen's corner: the server has no window
// manager), without a click.
void hover(const ProgramHome& home, int x, int y) {
    EXPECT_EQ(run_and_wait({"xdotool", "mousemove", std::to_string(x), std::to_string(y)},
                           home.environment()),
              0);
}

TEST(ProgramSession, AssistCompareSaveReopen) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-compare", server.name());
    const PacedAlsa alsa(home.root() / "alsa", std::vector<float>(2, 0.0f));
    home.use_alsa_config(alsa.config());
    home.install_dialog_script();
    const std::vector<std::int16_t> song = song_samples(false);
    const fs::path song_path = home.root() / "song.wav";
    write_wav(song_path, song);
    const std::vector<std::int16_t> bright = song_samples(true);
    const fs::path reference_path = home.root() / "bright.wav";
    write_wav(reference_path, bright);
    const fs::path project = home.root() / "mix.cvproject";

    // What applying Warm must make of the sound.
    const std::optional<engine::Program> warm = warm_applied(track_of(song));
    ASSERT_TRUE(warm.has_value()) << "no Warm version for the song";
    const engine::Program starter = engine::Program::defaults();
    ASSERT_GT(
        patch_distance(warm->scenes[engine::kSceneA].patch, starter.scenes[engine::kSceneA].patch),
        1e-3f)
        << "the Warm version would change nothing";

    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    Picture kept;
    {
        ProgramRun run(home, display, {song_path.string()});
        ASSERT_TRUE(open_and_settle(run));
        const Picture start = run.picture();
        // A click, then the strip changed in more than `least` pixels from `before`, and the
        // window settled with the pointer away: the picture then, or none.
        const auto click_changing_strip = [&](int x, int y, const Picture& before, int least) {
            run.click(x, y);
            if (!run.wait_for(
                    [&] { return region_changes(run.picture(), before, kStrip) > least; }))
                return std::optional<Picture>();
            run.pointer_away();
            run.wait_still();
            return std::optional<Picture>(run.picture());
        };

        // [1] Dov Uduzur from its card at the top of the library: it waits for the song's
        // analysis, then the strip holds the versions and the changes view compares the own
        // sound with Balanced on an excerpt.
        const std::optional<Picture> versions = click_changing_strip(100, 200, start, 3000);
        ASSERT_TRUE(versions) << "no versions in the strip";
        const Picture& balanced = *versions;
        save_picture(balanced, "program-assist-versions-dark");
        // The changes view replaces the plot's header and legend.
        EXPECT_GT(region_changes(balanced, start, kLegend), 200) << "the preview kept the plot";

        // Warm (the third entry): what is heard and compared turns to it.
        const std::optional<Picture> warm_chosen = click_changing_strip(520, 107, balanced, 500);
        ASSERT_TRUE(warm_chosen) << "Warm was not chosen";
        const Picture& chosen = *warm_chosen;
        save_picture(chosen, "program-assist-warm-dark");

        // "Apply": the preview ends on the scene cards, with Warm in scene A.
        const std::optional<Picture> preview_ended = click_changing_strip(835, 107, chosen, 3000);
        ASSERT_TRUE(preview_ended) << "Apply did not end the preview";
        const Picture& applied = *preview_ended;
        save_picture(applied, "program-compare-applied-dark");
        EXPECT_GT(region_changes(applied, start, kControls), 500)
            << "the controls do not show the applied version";

        // [2] A reference from File's shortcut: the plot's legend names it.
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+r"));
        {
            const std::vector<std::string> asked = home.dialog_requests().back();
            EXPECT_NE(std::find(asked.begin(), asked.end(), "--title=Reference"), asked.end());
        }
        home.answer_dialog(reference_path);
        ASSERT_TRUE(run.wait_for([&] {
            return region_changes(run.picture(), applied, kLegend) > 100;
        })) << "the reference does not show";
        run.wait_still();

        // Scene B, from a click at its card's centre after the pointer rested there (its tooltip
        // up, as a person's click comes).
        const Picture on_a = run.picture();
        hover(home, 872, 107);
        ProgramRun::settle(1200);
        run.click(872, 107);
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] {
            return region_changes(run.picture(), on_a, kStrip) > 1000 &&
                   region_changes(run.picture(), on_a, kControls) > 500;
        })) << "a click at the centre of card B did not choose scene B";
        run.wait_still();

        // The Blend at about a third towards B, from a click on its ruler, which also gives it
        // the keyboard: Space then plays, and pauses again.
        const Picture on_b = run.picture();
        run.click(553, 107);
        ASSERT_TRUE(run.wait_for([&] { return region_changes(run.picture(), on_b, kStrip) > 50; }))
            << "the Blend did not move";
        // The level of the last tenth of a second the device received (silence while paused,
        // whether or not the stream goes on).
        const auto last_level = [&] {
            const std::vector<float> played = alsa.played();
            return rms(std::span(played).last(std::min<std::size_t>(played.size(), kRate / 5)));
        };
        run.key("space");
        ASSERT_TRUE(run.wait_for([&] { return last_level() > 0.02; }))
            << "Space with the Blend focused did not play";
        run.key("space");
        ASSERT_TRUE(run.wait_for([&] { return last_level() < 1e-4; }))
            << "Space with the Blend focused did not pause";
        run.pointer_away();
        run.wait_still();
        save_picture(run.picture(), "program-compare-reference-dark");

        // [3] Saved as a new project, then quit: nothing is left unsaved, so it ends at once.
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+s"));
        home.answer_dialog(project);
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(project); }));
        run.wait_still();
        kept = run.picture();
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }

    // The project file holds the applied version in scene A, scene B as it was, B chosen at the
    // blend set, the song and the reference, sample for sample.
    {
        const auto snapshot = documents::load_project_file(project, documents::Progress{});
        ASSERT_TRUE(snapshot.has_value()) << "the saved project does not read back";
        const engine::Program& saved = snapshot->program;
        EXPECT_LT(patch_distance(saved.scenes[engine::kSceneA].patch,
                                 warm->scenes[engine::kSceneA].patch),
                  1e-5f)
            << "scene A is not the Warm version";
        EXPECT_LT(patch_distance(saved.scenes[engine::kSceneB].patch,
                                 warm->scenes[engine::kSceneB].patch),
                  1e-5f)
            << "scene B changed";
        EXPECT_EQ(saved.selected, engine::kSceneB);
        std::printf("saved blend: %.3f towards B\n", static_cast<double>(saved.morph));
        EXPECT_GT(saved.morph, 0.15f);
        EXPECT_LT(saved.morph, 0.5f);
        EXPECT_EQ(snapshot->source_name, "song.wav");
        ASSERT_TRUE(snapshot->reference.has_value()) << "no reference in the project";
        EXPECT_EQ(snapshot->reference->name, "bright");
        const engine::SharedTrack expected = track_of(bright);
        ASSERT_TRUE(expected && snapshot->reference->track);
        const auto got = snapshot->reference->track->samples();
        const auto want = expected->samples();
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "the reference's samples";
    }

    // [4] Started again on the project: the window shows the scenes, the blend, the sound and
    // the reference as they were when it was saved.
    {
        ProgramRun run(home, display, {project.string()});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();
        // The strip and the reference exactly; the dials but for a few pixels of the live
        // level marks beside them (a dial turned elsewhere changes hundreds).
        const auto as_saved = [&] {
            const Picture now = run.picture();
            return region_changes(now, kept, kStrip) == 0 &&
                   region_changes(now, kept, kLegend) == 0 &&
                   region_changes(now, kept, kControls) < 40;
        };
        const bool same = run.wait_for(as_saved);
        run.wait_still();
        const Picture reopened = run.picture();
        save_picture(reopened, "program-compare-reopened-dark");
        EXPECT_EQ(region_changes(reopened, kept, kStrip), 0) << "the scenes or the blend differ";
        EXPECT_EQ(region_changes(reopened, kept, kLegend), 0) << "the reference differs";
        EXPECT_LT(region_changes(reopened, kept, kControls), 40) << "the sound differs";
        EXPECT_TRUE(same);
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
