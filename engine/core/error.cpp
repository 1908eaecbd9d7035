/*
 * Supplies the wording of engine failures: a switch maps an error code to the fixed sentence users
 * read, and a helper joins a file's path and a technical reason into the details text.
 */
#include "engine/core/error.hpp"

#include "base/text.hpp"

namespace dizirev::engine {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default label, which lets compilers warn when an enumerator has no text.
std::string_view message(EngineError error) noexcept {
    switch (error) {
        case EngineError::InvalidAudio:
            return "Audio must be a finite mono or stereo signal at 8\u2013384 kHz";
        case EngineError::AudioTooLarge:
            return "Audio exceeds the memory or duration limit";
        case EngineError::Cancelled:
            return "Operation cancelled";
        case EngineError::DecodeFailed:
            return "Cannot decode this file";
        case EngineError::SameSourceAndDestination:
            return "The source and destination must be different files";
        case EngineError::WriteFailed:
            return "Cannot write the selected file";
        case EngineError::InvalidPresetName:
            return "The preset name must contain 1 to 56 visible characters";
        case EngineError::PresetNameTaken:
            return "A preset with this name already exists";
        case EngineError::PresetChanged:
            return "The preset changed in another window";
        case EngineError::NotAPresetFile:
            return "The file is not a Dizirev preset";
        case EngineError::ProjectDamaged:
            return "The project is incomplete or damaged";
        case EngineError::UnsupportedSampleRate:
            return "The selected output does not support this sample rate";
        case EngineError::DeviceStartFailed:
            return "The audio device could not start";
        case EngineError::NoInputDevice:
            return "No suitable input device";
        case EngineError::WorkerBusy:
            return "The audio worker is busy";
    }
    // Reached just for a value outside the enumeration, such as a byte of 15 cast to EngineError;
    // the text is then empty.
    return {};
}

// `reason` is copied into the result, so the caller's buffer may go away afterwards.
std::string file_details(const std::filesystem::path& file, std::string_view reason) {
    return base::printable_path(file) + ": " + std::string(reason);
}

}  // namespace dizirev::engine
