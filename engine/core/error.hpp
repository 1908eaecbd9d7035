#pragma once

#include <array>
#include <cstdint>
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

}  // namespace dizirev::engine
