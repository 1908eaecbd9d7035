/*
 * Finds ALSA PCMs through the name hints, probes what each one accepts, and picks a device and a
 * stream format from the answers. Listing and selection take their candidates from
 * enumerate_hints, and supports opens a candidate through supported_configs to see whether any
 * range comes back. Probing fills a hardware parameter space with all the device allows and
 * narrows it or copies of it. No parameters are ever installed on a device, and each handle closes
 * before the result is returned. AlsaErrorSilence objects nest along these calls, each restoring
 * the handler it replaced.
 */
#include "engine/infra/audio/alsa_device.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>

// alsa/error.h of alsa-lib 1.2.8 declares snd_lib_error_set_local outside its extern "C" block,
// so a C++ caller would look for a mangled name. This declaration names the C symbol itself.
extern "C" snd_local_error_handler_t dizirev_snd_lib_error_set_local(
    snd_local_error_handler_t func) __asm__("snd_lib_error_set_local");

namespace dizirev::engine {

// [SECTION] Sample formats

namespace {

// ALSA's names without an _LE or _BE suffix mean the byte order of the host CPU, so samples need
// no swapping.
struct FormatEntry {
    SampleFormat format;
    snd_pcm_format_t alsa;
};

// ALSA has no 64-bit integer formats, so I64 and U64 are never offered by a device. The order is
// the order in which a device's ranges are listed.
constexpr std::array<FormatEntry, 8> kAlsaFormats = {{
    {SampleFormat::I8, SND_PCM_FORMAT_S8},
    {SampleFormat::U8, SND_PCM_FORMAT_U8},
    {SampleFormat::I16, SND_PCM_FORMAT_S16},
    {SampleFormat::U16, SND_PCM_FORMAT_U16},
    {SampleFormat::I32, SND_PCM_FORMAT_S32},
    {SampleFormat::U32, SND_PCM_FORMAT_U32},
    {SampleFormat::F32, SND_PCM_FORMAT_FLOAT},
    {SampleFormat::F64, SND_PCM_FORMAT_FLOAT64},
}};

// The format a device's default configuration takes, best first.
constexpr std::array<SampleFormat, 8> kDefaultPreference = {
    SampleFormat::F32, SampleFormat::I32, SampleFormat::I16, SampleFormat::F64,
    SampleFormat::U32, SampleFormat::U16, SampleFormat::I8,  SampleFormat::U8,
};

// Channel counts above this are not listed as ranges of their own.
constexpr unsigned kMaxListedChannels = 32;

// Formats missing from the table, I64 and U64, end in nullopt. Every entry of kDefaultPreference
// is in the table, which is what lets probe_default dereference the result unchecked.
std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
    for (const auto& entry : kAlsaFormats) {
        if (entry.format == format) {
            return entry.alsa;
        }
    }
    return std::nullopt;
}

// A thread's local handler receives ALSA's messages in place of the default printing to stderr, so
// an empty body drops them.
void ignore_alsa_message(const char*, int, const char*, int, const char*, va_list) {}

snd_pcm_stream_t alsa_stream(Direction direction) {
    return direction == Direction::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

// Clamps instead of wrapping: where unsigned long has 64 bits, 0x1'0000'0000 becomes 0xFFFF'FFFF,
// while a plain cast would give 0.
std::uint32_t to_u32(unsigned long v) {
    return static_cast<std::uint32_t>(std::min<unsigned long>(v, 0xFFFF'FFFFul));
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const noexcept { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// The new object describes no device yet. It has to be filled by snd_pcm_hw_params_any or by a
// copy before anything is narrowed or read.
std::expected<HwParams, std::string> new_hw_params() {
    snd_pcm_hw_params_t* raw = nullptr;
    if (const int err = snd_pcm_hw_params_malloc(&raw); err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    return HwParams(raw);
}

// Setting a parameter narrows a space in place and there is no way to widen it again, so each
// trial in probe_ranges works on its own copy.
std::expected<HwParams, std::string> copy_hw_params(const snd_pcm_hw_params_t* from) {
    auto to = new_hw_params();
    if (to) {
        snd_pcm_hw_params_copy(to->get(), from);
    }
    return to;
}

// Opens the PCM without waiting for a busy device.
std::expected<PcmHandle, std::string> open_pcm(const std::string& name, Direction direction) {
    // c_str() ends at the first NUL for ALSA, so a name such as "hw:0", NUL, "x" would otherwise
    // open "hw:0".
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(std::string("invalid device name"));
    }
    snd_pcm_t* raw = nullptr;
    // A failed open leaves nothing to close, so ownership passes to PcmHandle only after this
    // check.
    if (const int err = snd_pcm_open(&raw, name.c_str(), alsa_stream(direction), SND_PCM_NONBLOCK);
        err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    return PcmHandle(raw);
}

// Reads the period bounds, in frames, that remain after the parameters fixed so far, so the result
// depends on what the caller set before. If either bound cannot be read there is no range at all,
// rather than half of one.
std::optional<BufferSizeRange> period_range(snd_pcm_hw_params_t* hw) {
    snd_pcm_uframes_t lo = 0;
    snd_pcm_uframes_t hi = 0;
    // ALSA reports here whether the exact bound lies below, at or above the whole number it
    // returned. Only the whole number is used.
    int dir = 0;
    if (snd_pcm_hw_params_get_period_size_min(hw, &lo, &dir) < 0 ||
        snd_pcm_hw_params_get_period_size_max(hw, &hi, &dir) < 0) {
        return std::nullopt;
    }
    return BufferSizeRange{to_u32(lo), to_u32(hi)};
}

// Walks a tree of copies: the full space, one copy for each format, then one for each channel
// count, whose remaining rate and period bounds make a range. A combination that fails is skipped,
// so only failing to get the full space is an error and an empty list is a valid result. A device
// taking S16 and FLOAT with 1 or 2 channels gives four ranges: I16 with 1, I16 with 2, F32 with 1,
// F32 with 2.
std::expected<std::vector<ConfigRange>, std::string> probe_ranges(snd_pcm_t* pcm) {
    auto any = new_hw_params();
    if (!any) {
        return std::unexpected(any.error());
    }
    if (const int err = snd_pcm_hw_params_any(pcm, any->get()); err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    std::vector<ConfigRange> ranges;
    for (const auto& entry : kAlsaFormats) {
        auto with_format = copy_hw_params(any->get());
        if (!with_format || snd_pcm_hw_params_set_format(pcm, with_format->get(), entry.alsa) < 0) {
            continue;
        }
        unsigned lo = 0;
        unsigned hi = 0;
        if (snd_pcm_hw_params_get_channels_min(with_format->get(), &lo) < 0 ||
            snd_pcm_hw_params_get_channels_max(with_format->get(), &hi) < 0) {
            continue;
        }
        // Caps the walk without losing devices whose minimum is above the cap: 1 to 10000 channels
        // becomes 1 to 32, while 64 to 64 stays, since max(64, 32) is 64.
        hi = std::min(hi, std::max(lo, kMaxListedChannels));
        // Starting at 1 keeps a reported minimum of 0 from listing a range without channels.
        for (unsigned ch = std::max(lo, 1u); ch <= hi; ++ch) {
            auto hw = copy_hw_params(with_format->get());
            // The bounds do not promise every count between them: a device taking 2 and 8 channels
            // but not 3 is skipped here for 3.
            if (!hw || snd_pcm_hw_params_set_channels(pcm, hw->get(), ch) < 0) {
                continue;
            }
            unsigned rate_lo = 0;
            unsigned rate_hi = 0;
            int dir = 0;
            if (snd_pcm_hw_params_get_rate_min(hw->get(), &rate_lo, &dir) < 0 ||
                snd_pcm_hw_params_get_rate_max(hw->get(), &rate_hi, &dir) < 0) {
                continue;
            }
            ranges.push_back(ConfigRange{static_cast<std::uint16_t>(std::min(ch, 65535u)), rate_lo,
                                         rate_hi, period_range(hw->get()), entry.format});
        }
    }
    return ranges;
}

// Narrows a single space in the order channels, format, rate, so each test asks what is still
// possible after the earlier choices. The channel count therefore wins over the format, and the
// format over the rate.
std::expected<OutputConfig, std::string> probe_default(snd_pcm_t* pcm) {
    auto hw = new_hw_params();
    if (!hw) {
        return std::unexpected(hw.error());
    }
    if (const int err = snd_pcm_hw_params_any(pcm, hw->get()); err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    snd_pcm_hw_params_t* p = hw->get();
    // Stereo when the device takes it, else the nearest count it does take.
    unsigned channels = 2;
    // The test functions return 0 when the value fits and leave the space unchanged; only the set
    // functions narrow it.
    if (snd_pcm_hw_params_test_channels(pcm, p, 2) != 0) {
        unsigned lo = 0;
        unsigned hi = 0;
        snd_pcm_hw_params_get_channels_min(p, &lo);
        snd_pcm_hw_params_get_channels_max(p, &hi);
        // With 2 refused, a device of 4 to 8 channels gives 4, and a mono device, where both
        // bounds are 1, gives 1.
        channels = lo > 2 ? lo : hi;
    }
    if (const int err = snd_pcm_hw_params_set_channels(pcm, p, channels); err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    std::optional<SampleFormat> format;
    for (const SampleFormat candidate : kDefaultPreference) {
        // The first hit wins, so a device taking both I16 and F32 at this channel count gets F32.
        if (snd_pcm_hw_params_test_format(pcm, p, *alsa_format(candidate)) == 0) {
            format = candidate;
            break;
        }
    }
    if (!format) {
        return std::unexpected(std::string("no supported sample format"));
    }
    snd_pcm_hw_params_set_format(pcm, p, *alsa_format(*format));
    unsigned rate = 48000;
    // 48000 is tried first, then 44100. Failing both, ALSA looks for the rate nearest to the 48000
    // already in rate and writes its choice back, so a device limited to 8000 to 16000 Hz ends at
    // 16000.
    if (snd_pcm_hw_params_test_rate(pcm, p, 48000, 0) != 0) {
        if (snd_pcm_hw_params_test_rate(pcm, p, 44100, 0) == 0) {
            rate = 44100;
        } else {
            int dir = 0;
            if (const int err = snd_pcm_hw_params_set_rate_near(pcm, p, &rate, &dir); err < 0) {
                return std::unexpected(std::string(snd_strerror(err)));
            }
        }
    }
    // In the two tested cases this call is what fixes the rate. It must come before period_range,
    // which would otherwise report the bounds over all remaining rates.
    snd_pcm_hw_params_set_rate(pcm, p, rate, 0);
    return OutputConfig{period_range(p), rate,
                        static_cast<std::uint16_t>(std::min(channels, 65535u)), *format};
}

// The devices of ALSA's name hints, in their order, with the directions each allows.
struct Hint {
    std::string name;
    bool output = true;
    bool input = true;
};

// Card -1 asks for the PCMs of all cards, and a null pointer ends the list. A hint without a name
// is skipped, since nothing could open it.
std::expected<std::vector<Hint>, std::string> enumerate_hints() {
    void** hints = nullptr;
    if (const int err = snd_device_name_hint(-1, "pcm", &hints); err < 0) {
        return std::unexpected(std::string(snd_strerror(err)));
    }
    std::vector<Hint> out;
    for (void** h = hints; *h != nullptr; ++h) {
        // ALSA returns a string allocated with malloc, or null when the hint lacks the key, so it
        // has to be released with free and not delete.
        std::unique_ptr<char, decltype(&std::free)> name(snd_device_name_get_hint(*h, "NAME"),
                                                         &std::free);
        std::unique_ptr<char, decltype(&std::free)> ioid(snd_device_name_get_hint(*h, "IOID"),
                                                         &std::free);
        if (!name) {
            continue;
        }
        Hint hint{name.get(), true, true};
        // ALSA leaves IOID out when a PCM serves both directions, and then both flags stay true.
        // "Output" clears input, and "Input" clears output.
        if (ioid) {
            hint.output = std::strcmp(ioid.get(), "Output") == 0;
            hint.input = std::strcmp(ioid.get(), "Input") == 0;
        }
        out.push_back(std::move(hint));
    }
    // Each Hint holds its own copy of the name, so the result outlives the list freed here.
    snd_device_name_free_hint(hints);
    return out;
}

// A device supports a direction when it lists at least one configuration for it.
bool supports(const Hint& hint, Direction direction) {
    // The hint is asked first because it costs nothing, while the probe below opens the device.
    if (direction == Direction::Output ? !hint.output : !hint.input) {
        return false;
    }
    // A device that cannot be opened counts as unsupported, and that includes one that is busy at
    // the moment.
    auto ranges = supported_configs(Device{hint.name}, direction);
    return ranges && !ranges->empty();
}

// The default device exists when it opens, or is only busy.
bool default_exists(Direction direction) {
    // Tests presence and not usability: -EBUSY proves that there is a device behind the name, so a
    // default in use still counts. No format is probed.
    snd_pcm_t* raw = nullptr;
    const int err = snd_pcm_open(&raw, "default", alsa_stream(direction), SND_PCM_NONBLOCK);
    if (err == 0) {
        snd_pcm_close(raw);
        return true;
    }
    return err == -EBUSY;
}

constexpr std::string_view kDefaultName = "default";

// Also true for an empty string, since all_of holds over no characters, so order_output_names
// drops empty names too. The fixed character list keeps the result independent of the locale.
bool only_white_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

}  // namespace

// The plain int lets callers use the number without including ALSA's headers.
int alsa_pcm_format(SampleFormat format) noexcept {
    const auto found = alsa_format(format);
    return found ? static_cast<int>(*found) : static_cast<int>(SND_PCM_FORMAT_UNKNOWN);
}

std::uint32_t sample_bytes(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8:
            return 1;
        case SampleFormat::I16:
        case SampleFormat::U16:
            return 2;
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32:
            return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64:
            return 8;
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return 4;
}

// [SECTION] Error messages of ALSA

AlsaErrorSilence::AlsaErrorSilence() noexcept
    : previous_(reinterpret_cast<void*>(dizirev_snd_lib_error_set_local(&ignore_alsa_message))) {}

// The handler belongs to a thread, so the object must be destroyed on the thread that created it.
// When objects nest, the inner one puts back the ignoring handler and only the outermost restores
// the original. The pointer is kept as void* so that the header needs no ALSA type.
AlsaErrorSilence::~AlsaErrorSilence() {
    dizirev_snd_lib_error_set_local(reinterpret_cast<snd_local_error_handler_t>(previous_));
}

// The previous handler is not kept, so nothing can restore it. An AlsaErrorSilence made later on
// this thread puts this ignoring handler back when it ends.
void silence_alsa_errors_on_this_thread() noexcept {
    dizirev_snd_lib_error_set_local(&ignore_alsa_message);
}

std::string OutputError::message() const {
    switch (kind) {
        case Kind::Device:
            return "audio device error: " + text;
        case Kind::Stream:
            return "audio stream error: " + text;
        case Kind::StartTimeout:
            return "audio stream start timed out after " + std::to_string(timeout_ms) + " ms";
        case Kind::Engine:
            // The full qualification is needed: inside this member function a plain message would
            // find the member itself, and engine would find the field.
            return std::string(dizirev::engine::message(engine));
    }
    return text;
}

// [SECTION] Device lists and choice

std::vector<std::pair<std::string, bool>> order_output_names(std::vector<std::string> names,
                                                             std::string_view default_name) {
    // Sorting has to come before unique, which removes only equal neighbours. With "default" as
    // the default name, the list "hw:1", "default", "hw:0", "default", " " becomes "default"
    // marked true, then "hw:0" and "hw:1" marked false.
    std::erase_if(names, [](const std::string& n) { return only_white_space(n); });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::pair<std::string, bool>> out;
    out.reserve(names.size());
    for (auto& n : names) {
        // Compared before the move below, which leaves n without a dependable value.
        const bool is_default = n == default_name;
        out.emplace_back(std::move(n), is_default);
    }
    // The stable variant keeps the byte order among the names that are not the default.
    std::stable_partition(out.begin(), out.end(), [](const auto& e) { return e.second; });
    return out;
}

std::expected<std::vector<std::pair<std::string, bool>>, OutputError> list_output_devices() {
    const AlsaErrorSilence silence;
    // 1.-3.
    auto hints = enumerate_hints();
    if (!hints) {
        return std::unexpected(
            OutputError::device("could not enumerate output devices: " + hints.error()));
    }
    std::vector<std::string> names;
    for (const Hint& hint : *hints) {
        if (supports(hint, Direction::Output)) {
            names.push_back(hint.name);
        }
    }
    // This adds the default even when supports refused it, for example because it is busy. If the
    // hints named it as well, order_output_names removes the duplicate.
    if (default_exists(Direction::Output)) {
        names.emplace_back(kDefaultName);
    }
    return order_output_names(std::move(names), kDefaultName);
}

std::vector<std::string> list_input_devices() {
    const AlsaErrorSilence silence;
    auto hints = enumerate_hints();
    if (!hints) {
        return {};
    }
    std::vector<std::string> names;
    for (const Hint& hint : *hints) {
        // The lookup comes first, so a name already accepted is not opened a second time.
        if (std::find(names.begin(), names.end(), hint.name) == names.end() &&
            supports(hint, Direction::Input)) {
            names.push_back(hint.name);
        }
    }
    return names;
}

std::expected<Device, OutputError> select_output_device(const std::optional<std::string>& name) {
    const AlsaErrorSilence silence;
    if (!name) {
        if (!default_exists(Direction::Output)) {
            return std::unexpected(OutputError::device("no default output device available"));
        }
        return Device{std::string(kDefaultName)};
    }
    auto hints = enumerate_hints();
    if (!hints) {
        return std::unexpected(
            OutputError::device("could not enumerate output devices: " + hints.error()));
    }
    // Limits only the names quoted in the error text; the search itself goes on through all hints.
    constexpr std::size_t kRemembered = 8;
    std::vector<std::string> seen;
    for (const Hint& hint : *hints) {
        // Support is checked before the name, because the devices passed on the way are collected
        // for the error text. A device of the right name that fails the probe is reported as not
        // found.
        if (!supports(hint, Direction::Output)) {
            continue;
        }
        if (hint.name == *name) {
            return Device{hint.name};
        }
        if (seen.size() < kRemembered) {
            seen.push_back(hint.name);
        }
    }
    std::string text = "output device not found: " + *name;
    if (!seen.empty()) {
        text += "; available output devices: ";
        for (std::size_t i = 0; i < seen.size(); ++i) {
            text += (i == 0 ? "" : ", ") + seen[i];
        }
    }
    return std::unexpected(OutputError::device(std::move(text)));
}

std::optional<Device> select_input_device(const std::optional<std::string>& name) {
    const AlsaErrorSilence silence;
    if (!name) {
        // Returned without opening anything, unlike the output side, so a missing default input
        // shows only when it is opened.
        return Device{std::string(kDefaultName)};
    }
    auto hints = enumerate_hints();
    if (!hints) {
        return std::nullopt;
    }
    for (const Hint& hint : *hints) {
        // The name is compared first here, so only hints of that name are opened. If one fails the
        // probe, a later hint of the same name still gets its turn.
        if (hint.name == *name && supports(hint, Direction::Input)) {
            return Device{hint.name};
        }
    }
    return std::nullopt;
}

// [SECTION] Formats

std::expected<OutputConfig, std::string> default_config(const Device& device, Direction direction) {
    // Declared before the PCM handle and so destroyed after it, which keeps messages from closing
    // the device silent too.
    const AlsaErrorSilence silence;
    auto pcm = open_pcm(device.name, direction);
    if (!pcm) {
        return std::unexpected(pcm.error());
    }
    return probe_default(pcm->get());
}

std::expected<std::vector<ConfigRange>, std::string> supported_configs(const Device& device,
                                                                       Direction direction) {
    const AlsaErrorSilence silence;
    auto pcm = open_pcm(device.name, direction);
    if (!pcm) {
        return std::unexpected(pcm.error());
    }
    return probe_ranges(pcm->get());
}

// Chooses from its arguments alone, without touching a device. Take a default of 48000 Hz, 2
// channels, F32 and a 44100 Hz track: an I16 range and an F32 range, both stereo and covering
// 44100, give the F32 one even if it comes second. With only the I16 range the format changes to
// I16, and with no range covering 44100 the default stays.
OutputConfig choose_config_from(const OutputConfig& default_config,
                                const std::optional<std::vector<ConfigRange>>& ranges,
                                bool match_track_rate, std::uint32_t track_rate) {
    // 2.
    if (!match_track_rate || track_rate == default_config.sample_rate || !ranges) {
        return default_config;
    }
    // 4.
    const auto holds = [&](const ConfigRange& r) {
        return r.min_rate <= track_rate && track_rate <= r.max_rate;
    };
    auto it = std::find_if(ranges->begin(), ranges->end(), [&](const ConfigRange& r) {
        return holds(r) && r.channels == default_config.channels &&
               r.format == default_config.format;
    });
    if (it == ranges->end()) {
        it = std::find_if(ranges->begin(), ranges->end(), holds);
    }
    if (it == ranges->end()) {
        return default_config;
    }
    // The rate is exactly the track's, not a bound of the range. The buffer size is the one probed
    // over the whole range of rates.
    return OutputConfig{it->buffer_size, track_rate, it->channels, it->format};
}

std::expected<OutputConfig, OutputError> choose_output_config(const Device& device,
                                                              bool match_track_rate,
                                                              std::uint32_t track_rate) {
    // 1.
    auto fallback = default_config(device, Direction::Output);
    if (!fallback) {
        return std::unexpected(
            OutputError::device("could not read the default output format: " + fallback.error()));
    }
    // choose_config_from makes the same test; making it here as well avoids opening the device
    // again for ranges that would not be used.
    if (!match_track_rate || track_rate == fallback->sample_rate) {
        return *fallback;
    }
    // 3.
    std::optional<std::vector<ConfigRange>> ranges;
    // Unreadable ranges are not an error: ranges stays empty and the default is chosen.
    if (auto read = supported_configs(device, Direction::Output)) {
        ranges = std::move(*read);
    }
    return choose_config_from(*fallback, ranges, match_track_rate, track_rate);
}

// [SECTION] Direct hardware

bool config_string_equals(const void* node, const char* key, std::string_view expected) {
    snd_config_t* found = nullptr;
    // The key may be a dotted path, which ALSA follows through nested nodes. The node found still
    // belongs to the tree, so it is not released here.
    if (snd_config_search(static_cast<snd_config_t*>(const_cast<void*>(node)), key, &found) < 0) {
        return false;
    }
    const char* value = nullptr;
    if (snd_config_get_string(found, &value) < 0 || value == nullptr) {
        return false;
    }
    return std::string_view(value) == expected;
}

bool is_direct_hardware(std::string_view pcm_name) {
    if (pcm_name.find('\0') != std::string_view::npos) {
        return false;
    }
    // A string_view need not end in a NUL, and ALSA needs a C string, hence the copy.
    const std::string name(pcm_name);
    const AlsaErrorSilence silence;
    snd_config_t* top = nullptr;
    // Takes a counted reference to ALSA's global configuration, which keeps the tree alive while
    // it is read, even if another thread updates it. The reference is given back by
    // snd_config_unref below.
    if (snd_config_update_ref(&top) < 0) {
        return false;
    }
    snd_config_t* definition = nullptr;
    bool direct = false;
    // Resolves a name with arguments such as "hw:0,0" to its definition with the arguments filled
    // in. The result is a new node owned by this function, so it is deleted after the comparisons,
    // which read from it.
    if (snd_config_search_definition(top, "pcm", name.c_str(), &definition) >= 0) {
        direct = config_string_equals(definition, "type", "hw") ||
                 (config_string_equals(definition, "type", "plug") &&
                  config_string_equals(definition, "slave.pcm.type", "hw"));
        snd_config_delete(definition);
    }
    snd_config_unref(top);
    return direct;
}

}  // namespace dizirev::engine
