// The program's updater as a user meets it: the program, built on the updater that trusts the
// tests' authority, starts against the local HTTPS test server; its daily check runs by itself,
// finds a newer release and opens the update dialog; a click on its accent button downloads the
// installer, which is verified and staged in the program's cache.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sha256.hpp"
#include "tests/support/files.hpp"
#include "tests/support/release_replies.hpp"
#include "tests/support/update_test_server.hpp"
#include "tests/support/wav16.hpp"

#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

using updater::testing::quoted;
using updater::testing::ReplyFields;
using updater::testing::TestServer;

constexpr const char* kFeedPath = "/api/products/dizirev/updates/latest";
constexpr const char* kInstallerPath = "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage";

struct Point {
    int x = 0;
    int y = 0;
};

// The centre of the largest patch of the colour (each channel within 6) in the window's lower
// half, counted by rows: where the dialog's footer keeps its accent button.
std::optional<Point> find_colour(const Picture& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    long sx = 0, sy = 0, n = 0;
    for (int y = p.height / 2; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                 static_cast<std::size_t>(x)) *
                4;
            if (std::abs(int{p.rgba[at]} - r) <= 6 && std::abs(int{p.rgba[at + 1]} - g) <= 6 &&
                std::abs(int{p.rgba[at + 2]} - b) <= 6) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    if (n < 200)
        return std::nullopt;
    return Point{static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

std::size_t count_requests(const TestServer& server, std::string_view path) {
    std::size_t n = 0;
    for (const std::string& line : server.requests())
        if (line.starts_with(path))
            ++n;
    return n;
}

TEST(ProgramUpdates, ANewerReleaseOpensTheDialogAndItsInstallerIsStaged) {
    const OwnDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-updates", x.name());
    home.use_alsa_default(std::nullopt);
    // A file on the command line keeps the welcome away.
    const fs::path tone = home.root() / "tone.wav";
    test_support::write_wav16(tone, std::vector<std::int16_t>(44100, 0), 44100);

    TestServer server(home.root() / "server");
    std::string installer(300'000, '\0');
    for (std::size_t i = 0; i < installer.size(); ++i)
        installer[i] = static_cast<char>((i * 131) % 251);
    ReplyFields reply;
    reply.fields.size = std::to_string(installer.size());
    reply.fields.sha256 =
        quoted(base::sha256_hex(std::as_bytes(std::span(installer.data(), installer.size()))));
    server.put_body("feed.json", reply.json(server.origin()));
    server.put_body("installer", installer);
    server.set_plan(std::string(R"({")") + kFeedPath + R"(":{"body":"feed.json"},")" +
                    kInstallerPath + R"(":{"body":"installer"}})");

    Display* display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        ProgramRun run(home, display, {tone.string()}, DIZIREV_UPDATE_PROGRAM,
                       {"DIZIREV_TEST_UPDATE_ORIGIN=" + server.origin(),
                        "DIZIREV_TEST_UPDATE_CA=" + server.ca_file().string()});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(open_and_settle(run));

        // Nobody asked: the daily check ran at the first frame, once, and its offer opened the
        // dialog over the window.
        ASSERT_TRUE(run.wait_for([&] { return count_requests(server, kFeedPath) == 1; }));
        // The server counts the request when it arrives; the reply still has to be read, checked
        // and shown, which on a loaded machine outlasts a still window's quarter second.
        ASSERT_TRUE(run.wait_for([&] {
            return find_colour(run.picture(), 0xff, 0x74, 0x45).has_value();
        })) << "no accent button in the window's lower half";
        run.wait_still();
        const Picture offered = run.picture();
        save_picture(offered, "program-update-offered");
        const std::optional<Point> download = find_colour(offered, 0xff, 0x74, 0x45);
        ASSERT_TRUE(download.has_value()) << "no accent button in the window's lower half";

        run.click(download->x, download->y);
        const fs::path staged = home.root() / "cache" / "ostrun-software" / "dizirev" / "updates" /
                                "dizirev-1.2.0-linux-x64.AppImage";
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(staged); }));
        EXPECT_EQ(test_support::read_file(staged), installer);
        EXPECT_EQ(count_requests(server, kInstallerPath), 1u);
        EXPECT_EQ(count_requests(server, kFeedPath), 1u);
        run.pointer_away();
        run.wait_still();
        save_picture(run.picture(), "program-update-downloaded");

        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
