// The update dialog in real windows on the kit's Xvfb, photographed through both renderers: every
// status in both palettes, and the whole road against the local HTTPS server with a fake
// AppImage — check, offer, download with progress, downloaded, installed — one picture a step.
// The pictures go to build/tests/kit/ beside the kit's gallery.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/on_xvfb.hpp"
#include "tests/support/release_replies.hpp"
#include "tests/support/update_test_server.hpp"
#include "tests/updater/suite/appimage_fixture.hpp"
#include "updater/appimage.hpp"
#include "updater/ui/dialog.hpp"

namespace dizirev::updater {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 560;
constexpr int kHeight = 520;

const Download kRelease{"1.2.0",       "dizirev-1.2.0-linux-x64.AppImage",
                        48'234'496,    std::string(64, 'a'),
                        "https://d/x", "linux-x64",
                        "x86_64",      "appimage"};

class UpdateDialogWindow : public tk::OnXvfb {
  protected:
    std::shared_ptr<tk::ManualClock> clock_ = std::make_shared<tk::ManualClock>(1.0);

    std::unique_ptr<tk::Window> open_window(const std::string& title) {
        auto w = open(tk::WindowOptions{
            .title = title, .width_pt = kWidth, .height_pt = kHeight, .clock = clock_});
        if (w != nullptr)
            kit::register_fonts(w->context());
        return w;
    }

    // A frame on the manual clock, 50 ms after the last.
    void frame(tk::Window& w, const std::function<void(tk::Ui&)>& scene,
               std::vector<std::uint8_t>* pixels = nullptr) {
        clock_->advance(0.05);
        w.frame_now(scene, pixels);
    }
    // Lets the entrance and the widgets' motion settle, then photographs one frame.
    void photo(tk::Window& w, const std::function<void(tk::Ui&)>& scene, const std::string& name) {
        for (int i = 0; i < 12; ++i)
            frame(w, scene);
        std::vector<std::uint8_t> px;
        frame(w, scene, &px);
        tk::save_gallery_photo(w, name, px);
    }
    // Presses and releases the control labelled `label` (not a plain text) in two frames.
    void click(tk::Window& w, const std::function<void(tk::Ui&)>& scene, std::string_view label) {
        const tk::A11yNode* target = nullptr;
        for (const auto& n : w.context().a11y().nodes())
            if (n.label == label && n.role != tk::Role::Label)
                target = &n;
        ASSERT_NE(target, nullptr) << label;
        const tk::Vec2 at = target->rect.center();
        w.push_event(tk::event::PointerMoved{at});
        w.push_event(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
        frame(w, scene);
        w.push_event(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
        frame(w, scene);
    }
};

// The window behind the dialog: the palette's background and a strip like a workspace header.
void backdrop(tk::Ui& ui, const kit::ThemePalette& palette) {
    kit::apply_theme_in_ui(palette, ui);
    ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
    ui.painter().rect_filled({{0, 0}, {static_cast<float>(kWidth), 36}}, {}, palette.surface);
}

TEST_F(UpdateDialogWindow, EveryStatusInBothPalettes) {
    const std::string failure = "The update service could not be reached.";
    struct Scene {
        const char* name;
        UpdateStatus status;
        bool automatic;
    };
    const Scene scenes[] = {
        {"idle", status::Idle{}, true},
        {"checking", status::Checking{}, true},
        {"up-to-date", status::UpToDate{}, true},
        {"available", status::Available{kRelease}, false},
        {"downloading", status::Downloading{12'500'000, 48'234'496}, false},
        {"downloaded", status::Downloaded{kRelease, "/tmp/x.AppImage", std::nullopt}, false},
        {"downloaded-notice",
         status::Downloaded{kRelease, "/tmp/x.AppImage",
                            "The installed AppImage changed after startup. Reopen it and check "
                            "for updates."},
         false},
        {"installing", status::Installing{}, false},
        {"installed", status::Installed{}, false},
        {"failed", status::Failed{failure}, true},
        {"incomplete", status::Incomplete{}, true},
    };
    for (const bool dark : {true, false}) {
        const kit::ThemePalette palette =
            dark ? kit::ThemePalette::dark_palette() : kit::ThemePalette::light_palette();
        for (const Scene& s : scenes) {
            const std::string name =
                std::string("update-dialog-") + s.name + (dark ? "-dark" : "-light") + ".png";
            SCOPED_TRACE(name);
            auto w = open_window(name);
            ASSERT_NE(w, nullptr);
            const auto scene = [&](tk::Ui& ui) {
                backdrop(ui, palette);
                (void)show_update_dialog(ui, kUpdateDialogId, "0.1.1", s.automatic, s.status,
                                         update_strings(ui.ctx()));
            };
            photo(*w, scene, name);
        }
    }
}

// The road a user takes, against the local HTTPS server: the feed and the download are held at a
// gate half way, so that the checking and downloading steps stand still for their pictures.
TEST_F(UpdateDialogWindow, CheckDownloadAndInstallEndToEnd) {
    const test_support::ScratchDir scratch("dizirev-update-window");
    const test_support::EnvOverride config("XDG_CONFIG_HOME", (scratch.path() / "config").string());
    const test_support::EnvOverride cache("XDG_CACHE_HOME", (scratch.path() / "cache").string());
    testing::TestServer server(scratch.path() / "server");

    constexpr const char* kFeedPath = "/api/products/dizirev/updates/latest";
    constexpr const char* kInstallerPath = "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage";
    const std::string new_program = testing::fake_appimage(std::string(3'000'000, 'n'));
    const Download release = testing::release_of(new_program, server.origin() + kInstallerPath);
    testing::ReplyFields reply;
    reply.fields.size = std::to_string(release.size);
    reply.fields.sha256 = testing::quoted(release.sha256);
    const std::string feed = reply.json(server.origin());
    server.put_body("feed.json", feed);
    server.put_body("installer", new_program);
    server.set_plan(std::string(R"({")") + kFeedPath + R"(":{"body":"feed.json","pieces":[0,)" +
                    std::to_string(feed.size()) + R"(],"gate":"feed-go"},")" + kInstallerPath +
                    R"(":{"body":"installer","pieces":[1200000,)" +
                    std::to_string(new_program.size() - 1'200'000) + R"(],"gate":"download-go"}})");

    // The program runs from an AppImage of the old version; automatic checks are off.
    const fs::path installed = scratch.path() / "apps" / "Dizirev.AppImage";
    fs::create_directories(installed.parent_path());
    test_support::write_file(installed, testing::fake_appimage("old program"));
    fs::permissions(installed, static_cast<fs::perms>(0755));
    const std::optional<RunningAppImage> appimage = probe_appimage(installed);
    ASSERT_TRUE(appimage);
    const fs::path prefs = scratch.path() / "config" / "ostrun-software" / "dizirev";
    fs::create_directories(prefs);
    test_support::write_file(prefs / "updates.json",
                             R"({"automatic":false,"last_check":0,"pending":null})");

    UpdateHost host;
    host.settings = server.settings();
    host.locate = [appimage] { return appimage; };
    // Each reading of the progress clock is 200 ms after the last, so every piece the server
    // sends is reported (the real throttle keeps reports 120 ms apart).
    host.monotonic = [ns = std::make_shared<std::atomic<std::uint64_t>>(0)] {
        return ns->fetch_add(200'000'000) + 200'000'000;
    };
    UpdateController controller("dizirev", "0.1.1", host);
    const kit::ThemePalette palette = kit::ThemePalette::dark_palette();
    const auto scene = [&](tk::Ui& ui) {
        backdrop(ui, palette);
        controller.show_update_ui(update_dialog(ui));
    };
    const auto status_now = [&] {
        const std::lock_guard guard(controller.state()->lock);
        return controller.state()->status;
    };
    auto w = open_window("update-road");
    ASSERT_NE(w, nullptr);
    // Frames until `done` holds (the workers post from their own threads); bounded so that a
    // broken road fails instead of hanging.
    const auto frames_until = [&](const std::function<bool(const UpdateStatus&)>& done) {
        for (int i = 0; i < 3000; ++i) {
            if (done(status_now()))
                return true;
            frame(*w, scene);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    // The menu opens the dialog.
    frame(*w, scene);
    {
        const std::lock_guard guard(controller.state()->lock);
        controller.state()->open = true;
    }
    photo(*w, scene, "update-road-1-idle.png");

    click(*w, scene, "Check for updates");
    ASSERT_TRUE(std::holds_alternative<status::Checking>(status_now()));
    photo(*w, scene, "update-road-2-checking.png");
    server.put_body("feed-go", "");
    ASSERT_TRUE(frames_until(
        [](const UpdateStatus& s) { return std::holds_alternative<status::Available>(s); }));
    EXPECT_EQ(std::get<status::Available>(status_now()).release, release);
    photo(*w, scene, "update-road-3-available.png");

    click(*w, scene, "Download update");
    // The first piece arrives in reads of its own size: wait for the whole piece, which the
    // gate then holds.
    ASSERT_TRUE(frames_until([](const UpdateStatus& s) {
        const auto* d = std::get_if<status::Downloading>(&s);
        return d != nullptr && d->received >= 1'200'000u;
    }));
    const auto progress = std::get<status::Downloading>(status_now());
    EXPECT_LT(progress.received, progress.total);
    photo(*w, scene, "update-road-4-downloading.png");
    server.put_body("download-go", "");
    ASSERT_TRUE(frames_until(
        [](const UpdateStatus& s) { return std::holds_alternative<status::Downloaded>(s); }));
    const auto downloaded = std::get<status::Downloaded>(status_now());
    EXPECT_FALSE(downloaded.notice);
    EXPECT_EQ(test_support::read_file(downloaded.installer), new_program);
    photo(*w, scene, "update-road-5-downloaded.png");

    click(*w, scene, "Install update");
    ASSERT_TRUE(frames_until(
        [](const UpdateStatus& s) { return std::holds_alternative<status::Installed>(s); }));
    photo(*w, scene, "update-road-6-installed.png");
    EXPECT_EQ(test_support::read_file(installed), new_program);

    // Close: the dialog goes, nothing else changes.
    click(*w, scene, "Close");
    frame(*w, scene);
    {
        const std::lock_guard guard(controller.state()->lock);
        EXPECT_FALSE(controller.state()->open);
        EXPECT_TRUE(std::holds_alternative<status::Installed>(controller.state()->status));
    }
    EXPECT_TRUE(controller.shutdown(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace dizirev::updater
