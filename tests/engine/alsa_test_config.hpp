#pragma once

// ALSA configurations of the tests' own, so that the device layer runs against real libasound on
// a machine without a sound card. A TestAlsaConfig writes a configuration file into a fresh
// folder, points ALSA_CONFIG_PATH at it and drops ALSA's cached global configuration, so that
// the next ALSA call reads only this file; the destructor puts the environment back.
//
// The PCMs are ALSA's own plugins: `null` (takes every sample at once, no clock), `file` over
// `null` (records what was played, or plays back an input file when captured from).

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dizirev::engine::test_alsa {

// A null PCM listed by name hints.
inline std::string null_pcm(const std::string& name) {
    return "pcm." + name + " { type null hint { show on description \"" + name + "\" } }\n";
}

// A file PCM recording everything played on it, raw, into `path`.
inline std::string recording_pcm(const std::string& name, const std::filesystem::path& path) {
    return "pcm." + name + " { type file slave.pcm { type null } file \"" + path.string() +
           "\" format \"raw\" hint { show on description \"" + name + "\" } }\n";
}

// A file PCM whose capture delivers the raw samples of `input`.
inline std::string input_pcm(const std::string& name, const std::filesystem::path& input) {
    return "pcm." + name + " { type file slave.pcm { type null } file \"/dev/null\" infile \"" +
           input.string() + "\" format \"raw\" hint { show on description \"" + name + "\" } }\n";
}

class TestAlsaConfig {
  public:
    explicit TestAlsaConfig(const std::string& text) {
        char pattern[] = "/tmp/dizirev-alsa-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        dir_ = made != nullptr ? made : "/tmp";
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
            previous_ = old;
        }
        write(text);
    }
    ~TestAlsaConfig() {
        if (previous_) {
            setenv("ALSA_CONFIG_PATH", previous_->c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
        snd_config_update_free_global();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestAlsaConfig(const TestAlsaConfig&) = delete;
    TestAlsaConfig& operator=(const TestAlsaConfig&) = delete;

    // Replaces the configuration.
    void write(const std::string& text) {
        const auto path = dir_ / "asound.conf";
        std::ofstream(path) << text;
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        snd_config_update_free_global();
    }

    [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::optional<std::string> previous_;
};

inline std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace dizirev::engine::test_alsa
