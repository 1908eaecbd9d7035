// libpng reports errors by longjmp out of its own frames. The decoding therefore runs in one
// function (`read_picture`) that keeps nothing in local variables across the jump: everything it
// changes lives in a `DecodeState` the caller owns, and the libpng structures are released by the
// caller's RAII guard after the jump has landed.
#include "kit/images/png_decode.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/tk/color.hpp"

namespace dizirev::kit {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// What the decoding changes; reached from libpng's callbacks through their user pointers.
struct DecodeState {
    std::span<const std::uint8_t> input;
    std::size_t offset = 0;
    // Memory handed to libpng (and the row buffer), against the caller's limit.
    std::size_t in_use = 0;
    std::size_t limit = 0;
    bool limit_hit = false;
    char error[160] = {};
    std::uint32_t width = 0;
    std::uint32_t rows_read = 0;
    int channels = 0;
    std::vector<std::uint8_t> buffer;     // libpng's rows as it hands them out
    std::vector<png_bytep> row_pointers;  // into `buffer`, for whole-image reads
};

// Every block libpng asks for carries its size in front, so that freeing can give it back to
// the budget. 16 bytes keep the block aligned as malloc's would be.
constexpr std::size_t kHeader = 16;

png_voidp tracked_malloc(png_structp png, png_alloc_size_t size) {
    auto* st = static_cast<DecodeState*>(png_get_mem_ptr(png));
    if (size > st->limit || st->in_use > st->limit - size) {
        st->limit_hit = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    st->in_use += size;
    return block + kHeader;
}

void tracked_free(png_structp png, png_voidp ptr) {
    if (ptr == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    auto* st = static_cast<DecodeState*>(png_get_mem_ptr(png));
    st->in_use -= size;
    std::free(block);
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* st = static_cast<DecodeState*>(png_get_error_ptr(png));
    std::snprintf(st->error, sizeof st->error, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* st = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (count > st->input.size() - st->offset)
        png_error(png, "the data ends early");
    std::memcpy(out, st->input.data() + st->offset, count);
    st->offset += count;
}

// The libpng structures of one decoding, released when the decoding ends however it ends.
class Reader {
  public:
    explicit Reader(DecodeState& st) {
        png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning, &st,
                                        tracked_malloc, tracked_free);
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
    }
    ~Reader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    [[nodiscard]] bool ok() const { return png_ != nullptr && info_ != nullptr; }
    [[nodiscard]] png_structp png() const { return png_; }
    [[nodiscard]] png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Reads the picture into `st`; the error kind, or none on success. Only trivially destructible
// locals: libpng may leave this function through longjmp at any of its calls.
std::optional<PngErrorKind> read_picture(const Reader& reader, DecodeState& st,
                                         const PngRules& rules, bool animated) {
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (setjmp(png_jmpbuf(png)))
        return st.limit_hit ? PngErrorKind::MemoryLimit : PngErrorKind::Malformed;
    png_set_read_fn(png, &st, read_bytes);
    // Ancillary chunks (compressed text, profiles) may inflate to at most the limit, and a chunk
    // libpng would skip with a warning is a refusal here: a damaged picture is not shown.
    png_set_chunk_malloc_max(png, st.limit);
    png_set_benign_errors(png, 0);
    // libpng drops an ancillary chunk whose checksum is wrong and reads on; a picture with any
    // damaged chunk is refused here, as a damaged critical chunk is.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int color = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
    if (width > rules.max_width || height > rules.max_height ||
        std::uint64_t{width} * height > rules.max_pixels)
        return PngErrorKind::TooLarge;
    if (rules.row_limit) {
        if (*rules.row_limit == 0 || *rules.row_limit > height)
            return PngErrorKind::RowLimit;
        if (interlace != PNG_INTERLACE_NONE)
            return PngErrorKind::Interlaced;
        if (animated)
            return PngErrorKind::Animated;
    }
    if (rules.expand)
        png_set_expand(png);
    if (!rules.row_limit)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int out_depth = png_get_bit_depth(png, info);
    const int out_color = png_get_color_type(png, info);
    if (out_depth == 8 && out_color == PNG_COLOR_TYPE_RGB_ALPHA)
        st.channels = 4;
    else if (out_depth == 8 && out_color == PNG_COLOR_TYPE_RGB && rules.accept_rgb)
        st.channels = 3;
    else
        return PngErrorKind::UnsupportedFormat;

    const std::size_t row_bytes = png_get_rowbytes(png, info);
    const std::uint32_t rows = rules.row_limit.value_or(height);
    // The rows libpng writes into and the RGBA copy made from them count against the limit.
    const std::uint64_t need =
        std::uint64_t{row_bytes} * rows + std::uint64_t{width} * 4u * rows + rows * sizeof(void*);
    if (need > st.limit || st.in_use > st.limit - need) {
        st.limit_hit = true;
        return PngErrorKind::MemoryLimit;
    }
    st.width = width;
    st.buffer.resize(row_bytes * rows);
    if (rules.row_limit) {
        for (std::uint32_t y = 0; y < rows; ++y) {
            png_read_row(png, st.buffer.data() + row_bytes * y, nullptr);
            st.rows_read = y + 1;
        }
    } else {
        st.row_pointers.resize(rows);
        for (std::uint32_t y = 0; y < rows; ++y)
            st.row_pointers[y] = st.buffer.data() + row_bytes * y;
        png_read_image(png, st.row_pointers.data());
        png_read_end(png, nullptr);
        st.rows_read = rows;
    }
    return std::nullopt;
}

std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

std::string PngError::message() const {
    std::string text;
    switch (kind) {
        case PngErrorKind::NotPng:
            text = "not a PNG picture";
            break;
        case PngErrorKind::Malformed:
            text = "the PNG picture is damaged";
            break;
        case PngErrorKind::TooLarge:
            text = "the PNG picture is too large";
            break;
        case PngErrorKind::MemoryLimit:
            text = "the PNG picture needs more memory than allowed";
            break;
        case PngErrorKind::UnsupportedFormat:
            text = "the PNG picture is not 8-bit RGBA";
            break;
        case PngErrorKind::RowLimit:
            text = "the row limit does not fit the PNG picture";
            break;
        case PngErrorKind::Interlaced:
            text = "an interlaced PNG picture cannot be read in part";
            break;
        case PngErrorKind::Animated:
            text = "an animated PNG picture cannot be read in part";
            break;
    }
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

bool png_is_animated(std::span<const std::uint8_t> bytes) {
    // Chunks after the signature: length, type, data, CRC. An animation control chunk must come
    // before the first image data chunk.
    std::size_t at = kSignatureBytes;
    while (bytes.size() >= 8 && at <= bytes.size() - 8) {
        const std::uint32_t length = load_be32(bytes.data() + at);
        const auto* type = bytes.data() + at + 4;
        if (std::memcmp(type, "acTL", 4) == 0)
            return true;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return false;
        const std::uint64_t next = std::uint64_t{at} + 12u + length;
        if (next > bytes.size())
            return false;
        at = static_cast<std::size_t>(next);
    }
    return false;
}

std::expected<PngPicture, PngError> decode_png(std::span<const std::uint8_t> bytes,
                                               const PngRules& rules) {
    if (bytes.size() < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0)
        return std::unexpected(PngError{PngErrorKind::NotPng, {}});
    DecodeState st;
    st.input = bytes;
    st.limit = rules.memory_limit_bytes;
    std::optional<PngErrorKind> failure;
    {
        const Reader reader(st);
        if (!reader.ok())
            return std::unexpected(PngError{PngErrorKind::MemoryLimit, {}});
        failure = read_picture(reader, st, rules, png_is_animated(bytes));
    }
    if (failure)
        return std::unexpected(PngError{*failure, st.error});

    PngPicture picture;
    picture.width = st.width;
    picture.height = st.rows_read;
    picture.rgba.resize(std::size_t{picture.width} * picture.height * 4u);
    const std::size_t row_bytes = std::size_t{st.width} * static_cast<std::size_t>(st.channels);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = st.buffer.data() + row_bytes * y;
        std::uint8_t* dst = picture.rgba.data() + std::size_t{picture.width} * 4u * y;
        if (st.channels == 4) {
            std::memcpy(dst, src, row_bytes);
            continue;
        }
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            dst[4 * x + 0] = src[3 * x + 0];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x + 2];
            dst[4 * x + 3] = 255;
        }
    }
    return picture;
}

renderer::ImageDelta premultiplied_image(const PngPicture& picture) {
    renderer::ImageDelta image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.resize(std::size_t{picture.width} * picture.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* p = picture.rgba.data() + 4 * i;
        image.pixels[i] = tk::Color32::from_straight({p[0], p[1], p[2], p[3]});
    }
    return image;
}

}  // namespace dizirev::kit
