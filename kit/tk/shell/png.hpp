// Writing RGBA8 images as PNG files (screenshots of the gallery and the window tests), through the
// safe output write: a failed write leaves any previous file as it was. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "base/io_error.hpp"

namespace dizirev::tk {

// `rgba` holds width × height pixels, top row first, premultiplied; they are written unmultiplied.
std::expected<void, base::IoError> write_png(const std::filesystem::path& path, int width,
                                             int height, std::span<const std::uint8_t> rgba);

// Reads a PNG back as straight RGBA8 (for tests).
std::expected<std::vector<std::uint8_t>, base::IoError> read_png(const std::filesystem::path& path,
                                                                 int& width, int& height);

}  // namespace dizirev::tk
