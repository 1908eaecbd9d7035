#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace dizirev::engine {

// Why an acceptance run ended without a report, in the manner of a file error: a kind, the
// operating system's error code where there is one, and a message where the run gives one.
struct AcceptanceError {
    enum class Kind : std::uint8_t {
        NotFound,       // the output directory is missing or not a directory
        AlreadyExists,  // a file of the run is already in the directory
        Other,          // the render failed or its result is not a valid mix
        Io,             // the operating system refused a write or a move
    };
    Kind kind = Kind::Other;
    std::error_code code;
    std::string text;

    // The text shown to the user: the run's own message, else the operating system's.
    std::string message() const { return text.empty() ? code.message() : text; }
};

// Renders the built-in demo clip through a fresh chain with the starter sound, checks that the
// result is a sane stereo mix and writes "report.json" and "preview.f32le" into `output_dir`,
// never replacing a file. Gives the report text (without its final line end).
std::expected<std::string, AcceptanceError> run_acceptance_smoke(
    const std::filesystem::path& output_dir);

}  // namespace dizirev::engine
