// The kit's one PNG decoder, over libpng, for pictures compiled into the program (the product mark,
// sprite sheets). Every caller states its rules: a memory limit for everything the decoder
// allocates (chunks, the inflate state, the rows), the largest sides and pixel count, whether
// palette and low-depth pictures are expanded to 8 bits per channel, whether opaque 8-bit RGB is
// accepted besides 8-bit RGBA, and an optional row limit (only the first rows are read; the
// picture must then be neither interlaced nor animated). Anything else, and any malformed,
// truncated or over-limit input, is refused with an error value; nothing is thrown.
//
// Without a row limit the whole default image is read, which for an animated PNG is its first
// frame. Pure function of its input; usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "renderer/frame_output.hpp"

namespace dizirev::kit {

inline constexpr std::size_t kPngMemoryLimitBytes = 64u * 1024u * 1024u;

enum class PngErrorKind {
    NotPng,             // no PNG signature
    Malformed,          // libpng refused the data: bad chunk, bad CRC, truncated, bad header
    TooLarge,           // a side or the pixel count is above the caller's limits
    MemoryLimit,        // decoding would need more memory than the caller allows
    UnsupportedFormat,  // not 8-bit RGBA (or 8-bit RGB where the caller accepts it)
    RowLimit,           // the row limit is 0 or above the picture's height
    Interlaced,         // a row limit on an interlaced picture
    Animated,           // a row limit on an animated picture
};

struct PngError {
    PngErrorKind kind;
    std::string detail;  // libpng's own words, when it refused the data
    [[nodiscard]] std::string message() const;
};

struct PngRules {
    std::size_t memory_limit_bytes = kPngMemoryLimitBytes;
    std::uint32_t max_width = 4096;
    std::uint32_t max_height = 4096;
    std::uint64_t max_pixels = std::uint64_t{4096} * 4096;
    // Palette pictures to RGB, depths below 8 to 8, a transparency chunk to an alpha channel.
    bool expand = false;
    // 8-bit RGB is accepted (every pixel opaque) besides 8-bit RGBA.
    bool accept_rgb = false;
    std::optional<std::uint32_t> row_limit;
};

// A decoded picture: straight (unmultiplied) RGBA, 4 bytes a pixel, row after row.
struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // the rows read: the row limit when one was given
    std::vector<std::uint8_t> rgba;
};

[[nodiscard]] std::expected<PngPicture, PngError> decode_png(std::span<const std::uint8_t> bytes,
                                                             const PngRules& rules);

// True when the PNG stream carries an animation control chunk ahead of its image data.
[[nodiscard]] bool png_is_animated(std::span<const std::uint8_t> bytes);

// The picture as the toolkit's image: premultiplied pixels, each channel c·a/255 rounded.
[[nodiscard]] renderer::ImageDelta premultiplied_image(const PngPicture& picture);

}  // namespace dizirev::kit
