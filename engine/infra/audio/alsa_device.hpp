#pragma once

// The engine's own thin layer over libasound for finding and probing devices: which PCMs exist
// and in which direction, the format ranges a PCM accepts, the format a stream opens in, and
// whether a name stands for a PCM driven directly by hardware.
//
// A device is known by its PCM name. The default devices are the PCMs named "default". Devices
// are listed from ALSA's name hints; a device supports a direction when it can be opened for it
// and accepts at least one of the sample formats below.
//
// While devices are listed, opened by name and probed, ALSA's own error messages are silenced on
// the calling thread only (AlsaErrorSilence); any thread may call these functions, none of them is
// meant for a realtime thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"

namespace dizirev::engine {

// [SECTION] Sample formats and configurations

// The ten device sample formats, numbered as the output worker's typed builders are.
enum class SampleFormat : std::uint8_t {
    I8 = 0,
    I16 = 1,
    I32 = 2,
    I64 = 3,
    U8 = 4,
    U16 = 5,
    U32 = 6,
    U64 = 7,
    F32 = 8,
    F64 = 9,
};

// ALSA's number for the format (a snd_pcm_format_t); -1 for I64 and U64, which ALSA lacks.
int alsa_pcm_format(SampleFormat format) noexcept;

// Bytes of one sample of the format.
std::uint32_t sample_bytes(SampleFormat format) noexcept;

struct BufferSizeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// A configuration a stream can be opened in. The buffer size is the frames of one callback.
struct OutputConfig {
    std::optional<BufferSizeRange> buffer_size;  // none when the device does not tell
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
    friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

// One supported configuration range: a channel count and sample format over a range of rates.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::optional<BufferSizeRange> buffer_size;
    SampleFormat format = SampleFormat::F32;
    friend bool operator==(const ConfigRange&, const ConfigRange&) = default;
};

enum class Direction : std::uint8_t { Output, Input };

// A device, known by its PCM name.
struct Device {
    std::string name;
};

// [SECTION] Error messages of ALSA

// Silences ALSA's own error messages on this thread while it lives; the previous handler of the
// thread comes back afterwards.
class AlsaErrorSilence {
  public:
    AlsaErrorSilence() noexcept;
    ~AlsaErrorSilence();
    AlsaErrorSilence(const AlsaErrorSilence&) = delete;
    AlsaErrorSilence& operator=(const AlsaErrorSilence&) = delete;

  private:
    void* previous_;
};

// Silences ALSA's messages on the calling thread for good: a stream's callback thread calls it
// at its first callback.
void silence_alsa_errors_on_this_thread() noexcept;

// [SECTION] Device layer errors

// The error of opening and running an output stream.
struct OutputError {
    enum class Kind : std::uint8_t {
        Device,        // "audio device error: " + text
        Stream,        // "audio stream error: " + text
        StartTimeout,  // "audio stream start timed out after N ms"
        Engine,        // not displayed; the I/O worker passes the engine error on
    };
    Kind kind = Kind::Device;
    std::string text;
    std::uint64_t timeout_ms = 0;
    EngineError engine = EngineError::DeviceStartFailed;

    static OutputError device(std::string text) { return {Kind::Device, std::move(text), 0, {}}; }
    static OutputError stream(std::string text) { return {Kind::Stream, std::move(text), 0, {}}; }
    static OutputError start_timeout(std::uint64_t ms) { return {Kind::StartTimeout, {}, ms, {}}; }
    static OutputError from_engine(EngineError e) { return {Kind::Engine, {}, 0, e}; }

    // The display text; the `Engine` kind shows the engine error's own text.
    [[nodiscard]] std::string message() const;
};

// [SECTION] Device lists and choice

// Output device names, the default first; then the others in byte order, each once, names of
// only white space left out. Fails with `Device` "could not enumerate output devices: ...".
std::expected<std::vector<std::pair<std::string, bool>>, OutputError> list_output_devices();

// Steps 4 and 5 of the output list: names of only white space left out, byte order, each once,
// the name equal to `default_name` first and marked.
std::vector<std::pair<std::string, bool>> order_output_names(std::vector<std::string> names,
                                                             std::string_view default_name);

// Input device names in enumeration order, each once; empty when enumeration fails.
std::vector<std::string> list_input_devices();

// The default output device without a name, else the first output device of that exact name.
// Fails with `Device` "no default output device available", "could not enumerate output
// devices: ...", or "output device not found: NAME[; available output devices: A, B, ...]"
// listing at most the first eight output devices.
std::expected<Device, OutputError> select_output_device(const std::optional<std::string>& name);

// The same for input; none when it cannot be found (the caller says "No suitable input device").
std::optional<Device> select_input_device(const std::optional<std::string>& name);

// [SECTION] Formats

// The device's default configuration for the direction; fails with ALSA's reason.
std::expected<OutputConfig, std::string> default_config(const Device& device, Direction direction);

// The configuration ranges the device accepts for the direction, in the device's order.
std::expected<std::vector<ConfigRange>, std::string> supported_configs(const Device& device,
                                                                       Direction direction);

// The stream format for playback: the default, or at the track's rate the first range that keeps
// the default's channels and format, else the first range at that rate, else the default.
// Fails with `Device` "could not read the default output format: ...".
std::expected<OutputConfig, OutputError> choose_output_config(const Device& device,
                                                              bool match_track_rate,
                                                              std::uint32_t track_rate);

// The choice of choose_output_config over given default and ranges (none: unreadable).
OutputConfig choose_config_from(const OutputConfig& default_config,
                                const std::optional<std::vector<ConfigRange>>& ranges,
                                bool match_track_rate, std::uint32_t track_rate);

// [SECTION] Direct hardware

// True when ALSA's configuration defines `pcm_name` as a PCM of type "hw", or of type "plug"
// whose "slave.pcm.type" is "hw". Undefined names, names holding a NUL and an unreadable
// configuration give false.
bool is_direct_hardware(std::string_view pcm_name);

// True when `key` exists below `node` (a snd_config_t), holds a string, and equals `expected`.
bool config_string_equals(const void* node, const char* key, std::string_view expected);

}  // namespace dizirev::engine
