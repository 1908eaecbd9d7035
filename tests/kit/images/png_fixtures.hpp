// PNGs written at test time with libpng: any colour type, depth and interlacing, with a chunk
// spliced in ahead of the image data (an animation control chunk, a compressed text chunk), cut
// short or with a damaged checksum. Pixel values follow `fixture_sample`, so a decoded picture can
// be checked against the formula.
#pragma once

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dizirev::kit::test {

struct PngSpec {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    bool interlaced = false;
};

// 8-bit RGBA pixels (straight alpha, row by row) encoded as a PNG.
inline std::vector<std::uint8_t> encode_rgba_png(std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Sample c (channel) of pixel (x, y), 0..255 for 8-bit samples; alpha varies too.
inline std::uint8_t fixture_sample(std::uint32_t x, std::uint32_t y, int c) {
    return static_cast<std::uint8_t>((x * 37u + y * 11u + static_cast<unsigned>(c) * 71u) & 0xffu);
}

inline int fixture_channels(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// The palette a palette picture uses: entry i is (i, 255 - i, 2i) and opaque.
inline png_color fixture_palette_entry(int i) {
    return {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
            static_cast<png_byte>((2 * i) & 0xff)};
}

inline std::vector<std::uint8_t> write_png(const PngSpec& spec) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.color_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i)
            palette[i] = fixture_palette_entry(i);
        png_set_PLTE(png, info, palette, 1 << spec.depth);
    }
    png_write_info(png, info);
    const int channels = fixture_channels(spec.color_type);
    const int bytes_per_sample = spec.depth == 16 ? 2 : 1;
    const std::size_t row_bytes = (std::size_t{spec.width} * channels * spec.depth + 7) / 8;
    std::vector<std::uint8_t> image(row_bytes * spec.height);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        std::uint8_t* row = image.data() + row_bytes * y;
        if (spec.depth < 8) {
            // Packed samples: a simple ramp within the depth's range.
            for (std::size_t i = 0; i < row_bytes; ++i)
                row[i] = static_cast<std::uint8_t>((i * 29u + y * 7u) & 0xffu);
            continue;
        }
        for (std::uint32_t x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < bytes_per_sample; ++b)
                    row[(std::size_t{x} * channels + c) * bytes_per_sample + b] =
                        fixture_sample(x, y, c);
    }
    std::vector<png_bytep> rows(spec.height);
    for (std::uint32_t y = 0; y < spec.height; ++y)
        rows[y] = image.data() + row_bytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline void put_be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 24));
    v.push_back(static_cast<std::uint8_t>(x >> 16));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

// A chunk with its length and checksum.
inline std::vector<std::uint8_t> png_chunk(const char type[4],
                                           const std::vector<std::uint8_t>& data) {
    // Built by copying into a sized buffer: GCC 12 warns falsely about inserting ranges here.
    std::vector<std::uint8_t> chunk(8 + data.size());
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        chunk[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    std::memcpy(chunk.data() + 4, type, 4);
    if (!data.empty())
        std::memcpy(chunk.data() + 8, data.data(), data.size());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    put_be32(chunk, crc);
    return chunk;
}

// `png` with `chunk` inserted just before its first image data chunk.
inline std::vector<std::uint8_t> insert_before_idat(std::vector<std::uint8_t> png,
                                                    const std::vector<std::uint8_t>& chunk) {
    std::size_t at = 8;
    while (at + 8 <= png.size() && std::memcmp(png.data() + at + 4, "IDAT", 4) != 0) {
        const std::uint32_t length = (std::uint32_t{png[at]} << 24) |
                                     (std::uint32_t{png[at + 1]} << 16) |
                                     (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        at += 12u + length;
    }
    std::vector<std::uint8_t> out(png.size() + chunk.size());
    std::memcpy(out.data(), png.data(), at);
    std::memcpy(out.data() + at, chunk.data(), chunk.size());
    std::memcpy(out.data() + at + chunk.size(), png.data() + at, png.size() - at);
    return out;
}

// An animated PNG of one frame whose default image is the first frame: acTL and fcTL ahead of
// the image data.
inline std::vector<std::uint8_t> make_animated(const PngSpec& spec) {
    std::vector<std::uint8_t> actl;
    put_be32(actl, 1);  // frames
    put_be32(actl, 0);  // plays: for ever
    std::vector<std::uint8_t> fctl;
    put_be32(fctl, 0);  // sequence number
    put_be32(fctl, spec.width);
    put_be32(fctl, spec.height);
    put_be32(fctl, 0);                                // x offset
    put_be32(fctl, 0);                                // y offset
    for (const std::uint8_t b : {0, 1, 0, 10, 0, 0})  // delay 1/10 s, dispose none, blend source
        fctl.push_back(b);
    auto png = insert_before_idat(write_png(spec), png_chunk("acTL", actl));
    return insert_before_idat(std::move(png), png_chunk("fcTL", fctl));
}

// A compressed text chunk whose text inflates to `text_bytes` bytes.
inline std::vector<std::uint8_t> ztxt_chunk(std::size_t text_bytes) {
    const std::vector<std::uint8_t> text(text_bytes, 'a');
    uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, text.data(), static_cast<uLong>(text.size()), 9);
    packed.resize(packed_size);
    // Keyword "Comment", its terminator, compression method 0, then the compressed text.
    std::vector<std::uint8_t> data(9 + packed.size());
    std::memcpy(data.data(), "Comment\0", 9);
    std::memcpy(data.data() + 9, packed.data(), packed.size());
    return png_chunk("zTXt", data);
}

}  // namespace dizirev::kit::test
