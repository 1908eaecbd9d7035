#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dizirev::engine {

// The one error that crosses from the engine to the interface. It carries no payload so that it
// travels as a single byte inside worker messages; the interface chooses how to show it.
enum class EngineError : std::uint8_t {
    InvalidAudio,
    AudioTooLarge,
    Cancelled,
    DecodeFailed,
    SameSourceAndDestination,
    WriteFailed,
    InvalidPresetName,
    PresetNameTaken,
    PresetChanged,
    NotAPresetFile,
    ProjectDamaged,
    UnsupportedSampleRate,
    DeviceStartFailed,
    NoInputDevice,
    WorkerBusy,
};

inline constexpr std::size_t kEngineErrorCount = 15;

inline constexpr std::array<EngineError, kEngineErrorCount> kAllEngineErrors = {
    EngineError::InvalidAudio,
    EngineError::AudioTooLarge,
    EngineError::Cancelled,
    EngineError::DecodeFailed,
    EngineError::SameSourceAndDestination,
    EngineError::WriteFailed,
    EngineError::InvalidPresetName,
    EngineError::PresetNameTaken,
    EngineError::PresetChanged,
    EngineError::NotAPresetFile,
    EngineError::ProjectDamaged,
    EngineError::UnsupportedSampleRate,
    EngineError::DeviceStartFailed,
    EngineError::NoInputDevice,
    EngineError::WorkerBusy,
};

// The text the interface displays for the error, exactly as users read it.
std::string_view message(EngineError error) noexcept;

// A failure of a step that reads or writes a file: the error, whose text is what users read, and
// behind it the file and the reason in the words of the layer that failed ("/m/song.wav:
// Permission denied"), for the notice's technical details and the diagnostics. Empty details
// when there is nothing to add.
struct Failure {
    EngineError error = EngineError::InvalidAudio;
    std::string details;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// The details of a failure on `file`: its path as printable text, ": " and `reason`.
[[nodiscard]] std::string file_details(const std::filesystem::path& file, std::string_view reason);

// `std::unexpected` of a failure on `file`.
[[nodiscard]] inline std::unexpected<Failure> file_failure(EngineError error,
                                                           const std::filesystem::path& file,
                                                           std::string_view reason) {
    return std::unexpected(Failure{error, file_details(file, reason)});
}

}  // namespace dizirev::engine
