#include "renderer/frame/textures.hpp"

#include <emmintrin.h>

#include <cstring>
#include <limits>

#include "renderer/invariant.hpp"

namespace dizirev::renderer {
namespace {

std::uint32_t to_word(PremulRgba8 p, bool swap_red_blue) {
    const std::uint8_t c0 = swap_red_blue ? p.b : p.r;
    const std::uint8_t c2 = swap_red_blue ? p.r : p.b;
    return std::uint32_t{c0} | std::uint32_t{p.g} << 8 | std::uint32_t{c2} << 16 |
           std::uint32_t{p.a} << 24;
}

// A whole image into words, eight pixels per step with 128-bit integer operations when bytes 0
// and 2 must be exchanged.
void convert_whole(std::uint32_t* out, const PremulRgba8* in, std::size_t n, bool swap_red_blue) {
    if (!swap_red_blue) {
        std::memcpy(out, in, n * sizeof(std::uint32_t));
        return;
    }
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0x000000FF);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t half = 0; half < 8; half += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + half));
            const __m128i swapped = _mm_or_si128(
                _mm_and_si128(p, keep), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                                     _mm_slli_epi32(_mm_and_si128(p, low), 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + half), swapped);
        }
    }
    for (; i < n; ++i) {
        out[i] = to_word(in[i], true);
    }
}

void next_generation(TextureStore& store, const TextureId& id) {
    check(store.generation_counter != std::numeric_limits<std::uint64_t>::max(),
          "texture generations exhausted");
    store.generation_counter += 1;
    store.generations[id] = store.generation_counter;
}

}  // namespace

std::uint64_t TextureStore::generation(const TextureId& id) const {
    const auto it = generations.find(id);
    return it == generations.end() ? 0 : it->second;
}

const Texture* TextureStore::find(const TextureId& id) const {
    const auto it = textures.find(id);
    return it == textures.end() ? nullptr : &it->second;
}

void apply_texture_set(TextureStore& store, bool swap_red_blue,
                       std::span<const TextureSet> entries) {
    for (const TextureSet& entry : entries) {
        const ImageDelta& image = entry.image;
        // 1. The image holds exactly width × height pixels.
        check_equal(image.pixels.size(), image.width * image.height);
        if (!image.position) {
            // 2. Whole texture.
            check(!image.pixels.empty(), "assertion failed: !image.pixels.is_empty()");
            // A texture sent again whole (the font atlas after every rebuild) is written over its
            // old words when they have room for the new image and not more than twice that:
            // nothing samples it between frames, and fresh memory costs a page fault per 4 KiB.
            // The words are not cleared first, since the conversion writes every one of them.
            const std::size_t count = image.pixels.size();
            const auto existing = store.textures.find(entry.id);
            Texture t;
            if (existing != store.textures.end() && existing->second.pixels.capacity() >= count &&
                existing->second.pixels.capacity() / 2 <= count) {
                t.pixels = std::move(existing->second.pixels);
            }
            t.pixels.resize(count);
            convert_whole(t.pixels.data(), image.pixels.data(), count, swap_red_blue);
            t.width = image.width;
            t.height = image.height;
            t.size_x = static_cast<float>(image.width);
            t.size_y = static_cast<float>(image.height);
            t.options = image.options;
            t.first_pixel = t.pixels[0];
            t.max_x = static_cast<std::int32_t>(image.width - 1);
            t.max_y = static_cast<std::int32_t>(image.height - 1);
            store.textures.insert_or_assign(entry.id, std::move(t));
        } else {
            // 3. Patch of an existing texture; an unknown id is ignored entirely.
            const auto it = store.textures.find(entry.id);
            if (it == store.textures.end()) {
                continue;
            }
            Texture& t = it->second;
            const auto [x, y] = *image.position;
            for (std::size_t row = 0; row < image.height; ++row) {
                for (std::size_t col = 0; col < image.width; ++col) {
                    const std::size_t target = (y + row) * t.width + (x + col);
                    check(target < t.pixels.size(),
                          "assertion failed: texture patch inside its texture");
                    t.pixels[target] =
                        to_word(image.pixels[row * image.width + col], swap_red_blue);
                }
            }
            t.first_pixel = t.pixels[0];
            t.options = image.options;
        }
        // 4. A new generation.
        next_generation(store, entry.id);
    }
}

void free_textures(TextureStore& store, std::span<const TextureId> ids) {
    for (const TextureId& id : ids) {
        store.textures.erase(id);
        store.generations.erase(id);
    }
}

}  // namespace dizirev::renderer
