#pragma once

// 16-bit PCM WAV files the tests and benches make as their own material: the header alone, for
// writers that stream their samples, and whole files of interleaved samples.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace dizirev::test_support {

// The 44-byte header of a 16-bit PCM WAV file holding `frames` frames.
inline std::string wav16_header(std::uint32_t frames, std::uint32_t rate,
                                std::uint16_t channels = 2) {
    std::string h;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t frame_bytes = 2u * channels;
    const std::uint32_t data_bytes = frames * frame_bytes;
    h += "RIFF";
    put(36 + data_bytes, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * frame_bytes, 4);
    put(frame_bytes, 2);
    put(16, 2);
    h += "data";
    put(data_bytes, 4);
    return h;
}

// The little-endian bytes of one sample.
inline std::array<char, 2> wav16_bytes(std::int16_t sample) {
    const auto v = static_cast<std::uint16_t>(sample);
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A whole file of interleaved samples.
inline void write_wav16(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                        std::uint32_t rate, std::uint16_t channels = 2) {
    std::ofstream out(path, std::ios::binary);
    out << wav16_header(static_cast<std::uint32_t>(samples.size() / channels), rate, channels);
    for (const std::int16_t s : samples)
        out.write(wav16_bytes(s).data(), 2);
}

}  // namespace dizirev::test_support
