#include <ebur128.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/acceptance.hpp"
#include "tests/support/files.hpp"

namespace dizirev::engine {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

std::vector<float> read_preview(const fs::path& p) {
    const std::string bytes = read_file(p);
    std::vector<float> samples(bytes.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) {
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * i + b]))
                    << (8 * b);
        }
        std::memcpy(&samples[i], &bits, 4);
    }
    return samples;
}

class AcceptanceRun : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-acceptance"};
    const fs::path root_ = scratch_.path();

    fs::path fresh(const std::string& name) {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        return dir;
    }
};

// A fresh directory receives the report and the raw preview; the report's measurements agree
// with an independent BS.1770 meter reading the preview; a second run never replaces them; and
// every run of the same build writes the same bytes.
TEST_F(AcceptanceRun, WritesAVerifiableReportOnceAndTheSameEveryTime) {
    const fs::path dir = fresh("first");
    auto report = run_acceptance_smoke(dir);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(test_support::names_in(dir),
              (std::vector<std::string>{"preview.f32le", "report.json"}));

    const std::string report_file = read_file(dir / "report.json");
    EXPECT_EQ(report_file, *report + "\n");
    EXPECT_EQ(fs::file_size(dir / "preview.f32le"), 7089232u);

    // Two-space pretty layout with the keys in byte order.
    std::vector<std::string> lines;
    std::istringstream in(*report);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const std::vector<std::string> keys = {
        "audible", "channels",   "frames", "integratedLufs", "peak",
        "product", "sampleRate", "schema", "truePeakDbtp",   "version"};
    ASSERT_EQ(lines.size(), keys.size() + 2);
    EXPECT_EQ(lines.front(), "{");
    EXPECT_EQ(lines.back(), "}");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].starts_with("  \"" + keys[i] + "\": ")) << lines[i + 1];
        EXPECT_EQ(lines[i + 1].ends_with(","), i + 1 < keys.size()) << lines[i + 1];
    }

    const auto json = nlohmann::json::parse(*report);
    EXPECT_EQ(json["audible"], true);
    EXPECT_EQ(json["channels"], 2);
    EXPECT_EQ(json["frames"], 886154);
    EXPECT_EQ(json["sampleRate"], 48000);
    EXPECT_EQ(json["product"], "dizirev");
    EXPECT_EQ(json["schema"], "dizirev.acceptance-smoke.v1");
    EXPECT_EQ(json["version"], "0.1.1");
    ASSERT_TRUE(json["integratedLufs"].is_number_float());
    ASSERT_TRUE(json["peak"].is_number_float());
    ASSERT_TRUE(json["truePeakDbtp"].is_number_float());
    const double integrated = json["integratedLufs"];
    const double peak = json["peak"];
    const double true_peak = json["truePeakDbtp"];
    EXPECT_LE(true_peak, 0.0);

    // The peak is the preview's largest sample, written as the float widened to double.
    const std::vector<float> preview = read_preview(dir / "preview.f32le");
    ASSERT_EQ(preview.size(), 2u * 886154u);
    float largest = 0.0f;
    for (const float s : preview) {
        largest = std::fmax(largest, std::fabs(s));
    }
    EXPECT_EQ(peak, static_cast<double>(largest));

    // An independent meter on the preview.
    ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(ebur128_add_frames_float(meter, preview.data(), preview.size() / 2), EBUR128_SUCCESS);
    double reference_loudness = 0.0;
    ASSERT_EQ(ebur128_loudness_global(meter, &reference_loudness), EBUR128_SUCCESS);
    double tp_left = 0.0;
    double tp_right = 0.0;
    ASSERT_EQ(ebur128_true_peak(meter, 0, &tp_left), EBUR128_SUCCESS);
    ASSERT_EQ(ebur128_true_peak(meter, 1, &tp_right), EBUR128_SUCCESS);
    ebur128_destroy(&meter);
    EXPECT_NEAR(integrated, reference_loudness, 0.1);
    EXPECT_NEAR(true_peak, 20.0 * std::log10(std::max(tp_left, tp_right)), 0.2);

    // A second run into the same directory fails and leaves the first run's files as they were.
    auto again = run_acceptance_smoke(dir);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, AcceptanceError::Kind::AlreadyExists);
    EXPECT_EQ(test_support::names_in(dir),
              (std::vector<std::string>{"preview.f32le", "report.json"}));
    EXPECT_EQ(read_file(dir / "report.json"), report_file);
    EXPECT_EQ(fs::file_size(dir / "preview.f32le"), 7089232u);

    // Another directory gets byte-identical files.
    const fs::path other = fresh("second");
    auto second = run_acceptance_smoke(other);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *report);
    EXPECT_EQ(read_file(other / "report.json"), report_file);
    EXPECT_TRUE(read_file(other / "preview.f32le") == read_file(dir / "preview.f32le"));
}

// A path that is not an existing directory gives not-found and nothing is written; a directory
// holding only the preview is refused too, without writing the report.
TEST_F(AcceptanceRun, RefusesMissingDirectoriesAndExistingFiles) {
    const fs::path file = root_ / "plain-file";
    std::ofstream(file) << "x";
    for (const fs::path& target : {root_ / "missing", file}) {
        auto result = run_acceptance_smoke(target);
        ASSERT_FALSE(result.has_value()) << target;
        EXPECT_EQ(result.error().kind, AcceptanceError::Kind::NotFound) << target;
        EXPECT_EQ(result.error().message(), "No such file or directory");
    }
    EXPECT_EQ(test_support::names_in(root_), (std::vector<std::string>{"plain-file"}));
    EXPECT_EQ(read_file(file), "x");

    // A directory that cannot be written: the system's error, and no temporary file left.
    const fs::path locked = fresh("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = run_acceptance_smoke(locked);
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, AcceptanceError::Kind::Io);
    EXPECT_EQ(refused.error().message(), "Permission denied");
    EXPECT_TRUE(test_support::names_in(locked).empty());

    const fs::path dir = fresh("half");
    std::ofstream(dir / "preview.f32le") << "old";
    auto result = run_acceptance_smoke(dir);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, AcceptanceError::Kind::AlreadyExists);
    EXPECT_EQ(result.error().message(), "File exists");
    EXPECT_EQ(test_support::names_in(dir), (std::vector<std::string>{"preview.f32le"}));
    EXPECT_EQ(read_file(dir / "preview.f32le"), "old");
}

}  // namespace
}  // namespace dizirev::engine
