/*
 * Gives callers an ordinary function around the always-inlined texture sampler.
 */
#include "renderer/texture.hpp"

namespace dizirev::renderer {

std::uint32_t sample_texel(const Texture& texture, float u, float v) {
    return sample_texel_inline(texture, u, v);
}

}  // namespace dizirev::renderer
