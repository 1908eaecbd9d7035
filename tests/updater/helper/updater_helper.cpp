// A second process for the updater's tests: runs one updater operation the way another running
// instance of the program would, and reports through its exit status and standard output.
//
//   updater_helper bump PRODUCT N       N preference transactions, each adding 1 to last_check
//   updater_helper download PRODUCT VERSION SIZE SHA256 URL
//                                      one download of the linux installer; prints the outcome

#include <cstdio>
#include <cstdlib>
#include <string>

#include "updater/prefs.hpp"
#include "updater/release/download.hpp"

int main(int argc, char** argv) {
    using namespace dizirev::updater;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "bump" && argc == 4) {
        const int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            if (!modify_prefs(argv[2], [](Prefs& p) { p.last_check += 1; })) {
                return 1;
            }
        }
        return 0;
    }
    if (command == "download" && argc == 7) {
        Download release;
        release.version = argv[3];
        release.file_name = installer_file_name(argv[2], argv[3], ReleasePlatform::LinuxX64);
        release.size = std::strtoull(argv[4], nullptr, 10);
        release.sha256 = argv[5];
        release.url = argv[6];
        ClientSettings settings;
        // The test server serves as both hosts (and the build's addresses may be placeholders).
        const std::string url = argv[6];
        const std::size_t path = url.find('/', std::string_view("https://").size());
        const std::string origin = url.substr(0, path);
        settings.endpoints = ReleaseEndpoints{origin, origin};
        if (const char* ca = std::getenv("DIZIREV_HELPER_TEST_CA")) {
            settings.test_ca_file = ca;
        }
        release.platform = "linux-x64";
        const auto result = download_update(
            argv[2], release, [](std::uint64_t) {}, settings);
        std::printf("%s\n", result ? result->c_str() : result.error().c_str());
        return result ? 0 : 2;
    }
    return 64;
}
