/*
 * Converts between PNG files and RGBA byte arrays with libpng's simplified API. Writing takes
 * premultiplied pixels and encodes fully in memory before the output is opened, so an encoding
 * failure touches no file. Reading returns the straight alpha that PNG stores and does not
 * premultiply it again, so translucent pixels do not come back as they were passed to the writer.
 */
#include "kit/tk/shell/png.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

#include "base/safe_output.hpp"
#include "kit/tk/color.hpp"

namespace dizirev::tk {

std::expected<void, base::IoError> write_png(const std::filesystem::path& path, int width,
                                             int height, std::span<const std::uint8_t> rgba) {
    // The signs are tested first, because a negative size would turn into a huge one in the casts.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return std::unexpected(
            base::IoError::invalid_input("image size does not match its pixels"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> straight(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const StraightColor s =
            Color32{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}.to_straight();
        straight[i] = s.r;
        straight[i + 1] = s.g;
        straight[i + 2] = s.b;
        straight[i + 3] = s.a;
    }
    png_alloc_size_t size = 0;
    // With no buffer given, this call only computes the size needed; the second one encodes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(base::IoError::other("PNG encoding failed"));
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(base::IoError::other("PNG encoding failed"));
    auto out = base::safe_write_output(path, /*replace=*/true);
    if (!out)
        return std::unexpected(out.error());
    // Writes `size` bytes as updated by the second call, not the whole vector. An early return
    // here skips the commit.
    if (auto w = out->write_all(std::as_bytes(std::span(bytes.data(), size))); !w)
        return std::unexpected(w.error());
    return base::commit_safe_output(std::move(*out));
}

// `width` and `height` are set only on success; after an error they keep the caller's values.
std::expected<std::vector<std::uint8_t>, base::IoError> read_png(const std::filesystem::path& path,
                                                                 int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::unexpected(base::IoError::other("not a readable PNG: " + path.string()));
    // Set after the header is read, since that step fills in the file's own format. Other layouts
    // are then converted to four 8-bit channels, for which the buffer is sized.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::unexpected(base::IoError::other("PNG decoding failed: " + path.string()));
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

}  // namespace dizirev::tk
