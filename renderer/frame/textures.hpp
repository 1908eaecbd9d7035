#pragma once

// The renderer's copy of every live texture, with a generation per texture id that changes with
// every applied change, so that layers drawn from older pixels are recognised as stale.
//
// Owned by one renderer; changed only on the editor thread between the parallel phases of a frame
// (sets before any primitive is prepared, frees after composition), read by the pool jobs.

#include <cstdint>
#include <span>
#include <unordered_map>

#include "renderer/frame_output.hpp"
#include "renderer/texture.hpp"

namespace dizirev::renderer {

struct TextureStore {
    std::unordered_map<TextureId, Texture, TextureIdHash> textures;
    std::unordered_map<TextureId, std::uint64_t, TextureIdHash> generations;
    std::uint64_t generation_counter = 0;

    // The generation of an id, 0 when it has none.
    [[nodiscard]] std::uint64_t generation(const TextureId& id) const;
    [[nodiscard]] const Texture* find(const TextureId& id) const;
};

// Applies the delta's textures to set, in order: a whole image replaces (or creates) the texture
// and a patch overwrites part of an existing one (a patch for an unknown id is ignored). Every
// applied entry takes the next generation. Invariant failures: an image whose pixel count is not
// width × height, an empty whole image, a patch reaching past its texture, and "texture
// generations exhausted".
void apply_texture_set(TextureStore& store, bool swap_red_blue,
                       std::span<const TextureSet> entries);

// Drops the textures and their generations; unknown ids are ignored.
void free_textures(TextureStore& store, std::span<const TextureId> ids);

}  // namespace dizirev::renderer
