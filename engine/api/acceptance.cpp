/*
 * Runs an end-to-end check of the engine: it renders the demo clip with the starter sound,
 * measures the result and rejects a mix that is silent, non-finite, over full scale or of the
 * wrong length. Only a valid mix goes on to the output stage, where a JSON report and the raw
 * samples are opened, written and committed. Failures from rendering, checking and file access are
 * all turned into AcceptanceError, and the first one ends the run.
 */
#include "engine/api/acceptance.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/safe_output.hpp"
#include "base/version.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/demo.hpp"
#include "engine/core/render.hpp"

namespace dizirev::engine {

namespace {

constexpr std::string_view kSchema = "dizirev.acceptance-smoke.v1";
constexpr std::string_view kInvalidMix = "Invalid stereo mix";
// Must stay a multiple of four: write_preview flushes only when the buffer is exactly full after a
// whole sample. 8192 bytes hold 2048 samples.
constexpr std::size_t kWriteBuffer = 8192;

// Leaves the error code empty, so the text is what message() shows.
AcceptanceError other(std::string text) {
    return AcceptanceError{AcceptanceError::Kind::Other, {}, std::move(text)};
}

// Two conditions get their own kind and the rest become Io; the original code and text are kept
// either way.
AcceptanceError from_io(const base::IoError& e) {
    AcceptanceError::Kind kind = AcceptanceError::Kind::Io;
    if (e.is(std::errc::file_exists)) {
        kind = AcceptanceError::Kind::AlreadyExists;
    } else if (e.is(std::errc::no_such_file_or_directory)) {
        kind = AcceptanceError::Kind::NotFound;
    }
    return AcceptanceError{kind, e.code, e.text};
}

// A 32-bit value widened to 64 bits, as the shortest text that reads back as the same double,
// with ".0" when it is integral; null when it is not finite.
std::string number_text(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    std::array<char, 64> buffer{};
    // Widening first exposes the float's exact value: 0.1f is written as 0.10000000149011612.
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value));
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    // -14 becomes -14.0, while 1e-05 already reads as a floating-point number and is left alone.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string string_text(std::string_view s) {
    // The report's strings are fixed identifiers without characters that need escaping.
    return "\"" + std::string(s) + "\"";
}

struct Measured {
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    float integrated_lufs = 0.0f;
    float peak = 0.0f;
    float true_peak_dbtp = 0.0f;
};

// Each value is stored as finished JSON text, so strings arrive quoted and numbers bare. The fixed
// audible and channels entries hold because the caller builds a report only after its validity
// check.
std::string report_text(const Measured& m) {
    std::vector<std::pair<std::string_view, std::string>> members = {
        {"product", string_text(base::kProductId)},
        {"version", string_text(base::kVersion)},
        {"schema", string_text(kSchema)},
        {"audible", "true"},
        {"channels", "2"},
        {"frames", std::to_string(m.frames)},
        {"sampleRate", std::to_string(m.sample_rate)},
        {"integratedLufs", number_text(m.integrated_lufs)},
        {"peak", number_text(m.peak)},
        {"truePeakDbtp", number_text(m.true_peak_dbtp)},
    };
    // Keys in byte order, whatever order the members were listed in.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += "  \"";
        text += members[i].first;
        text += "\": ";
        text += members[i].second;
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    text += "}";
    return text;
}

// Writes each float as four bytes, lowest first, whatever the host's byte order: 1.0f (0x3f800000)
// goes out as 00 00 80 3f.
std::expected<void, base::IoError> write_preview(base::SafeOutput& out,
                                                 std::span<const float> samples) {
    std::array<std::byte, kWriteBuffer> buffer{};
    std::size_t used = 0;
    for (const float s : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(s);
        for (int b = 0; b < 4; ++b) {
            buffer[used++] = static_cast<std::byte>((bits >> (8 * b)) & 0xffu);
        }
        if (used == buffer.size()) {
            if (auto w = out.write_all(std::span(buffer.data(), used)); !w) {
                return w;
            }
            used = 0;
        }
    }
    // The remainder after the full blocks: 5000 samples make 20000 bytes, two full writes and a
    // last one of 3616. An empty span writes nothing.
    if (used > 0) {
        return out.write_all(std::span(buffer.data(), used));
    }
    return {};
}

}  // namespace

std::expected<std::string, AcceptanceError> run_acceptance_smoke(
    const std::filesystem::path& output_dir) {
    // The directory is looked at before the clip is made: a mistyped path fails at once instead
    // of after a whole render (it is looked at again when the files are opened).
    std::error_code ec;
    if (!std::filesystem::is_directory(output_dir, ec)) {
        return std::unexpected(
            AcceptanceError{AcceptanceError::Kind::NotFound,
                            std::make_error_code(std::errc::no_such_file_or_directory),
                            {}});
    }

    const std::shared_ptr<const Track> clip = synthesize_demo_clip();

    const dsp::Patch patch = Program::starter().effective();

    auto rendered = render_track(*clip, patch);
    if (!rendered) {
        return std::unexpected(other(std::string(message(rendered.error()))));
    }
    // The track and the span below refer into the render result, so rendered must stay alive until
    // the preview is written.
    const Track& track = *rendered->track;
    const std::span<const float> samples = track.samples();

    float peak = 0.0f;
    bool finite = true;
    for (const float s : samples) {
        // Tracked apart from the peak because a NaN fails every comparison and would leave the
        // peak untouched.
        finite = finite && std::isfinite(s);
        const float a = std::fabs(s);
        if (a > peak) {
            peak = a;
        }
    }
    const float integrated = rendered->meters.integrated_lufs;
    const float true_peak = rendered->meters.true_peak_db;
    const std::uint64_t clip_samples = clip->samples().size();
    // The XOR is at most 1 when the two lengths match or differ only in their lowest bit, which
    // means the same number of stereo frames: 10 and 11 pass, 11 and 12 do not. A true peak of
    // exactly 0 dB is accepted, and the sample peak must exceed 0.0001, about -80 dB.
    const bool valid = (samples.size() ^ clip_samples) <= 1 && finite &&
                       std::isfinite(integrated) && std::isfinite(true_peak) && true_peak <= 0.0f &&
                       peak > 0.0001f;
    if (!valid) {
        return std::unexpected(other(std::string(kInvalidMix)));
    }

    const std::string report = report_text(Measured{
        .frames = samples.size() / 2,
        .sample_rate = track.sample_rate(),
        .integrated_lufs = integrated,
        .peak = peak,
        .true_peak_dbtp = true_peak,
    });

    auto report_out = base::safe_write_output(output_dir / "report.json", false);
    if (!report_out) {
        return std::unexpected(from_io(report_out.error()));
    }
    // Both outputs are opened before either is written, so a name already taken stops the run
    // before any data goes out.
    auto preview_out = base::safe_write_output(output_dir / "preview.f32le", false);
    if (!preview_out) {
        return std::unexpected(from_io(preview_out.error()));
    }
    if (auto w = write_preview(*preview_out, samples); !w) {
        return std::unexpected(from_io(w.error()));
    }
    if (auto w = report_out->write_all(report + "\n"); !w) {
        return std::unexpected(from_io(w.error()));
    }
    // The preview is committed first, so the report is committed only once the samples it
    // describes have been.
    if (auto c = base::commit_safe_output(std::move(*preview_out)); !c) {
        return std::unexpected(from_io(c.error()));
    }
    if (auto c = base::commit_safe_output(std::move(*report_out)); !c) {
        return std::unexpected(from_io(c.error()));
    }
    return report;
}

}  // namespace dizirev::engine
