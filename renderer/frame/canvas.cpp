/*
 * Builds the renderer, fixing its channel order, instruction-set level and worker pool for its
 * lifetime.
 */
#include "renderer/frame/canvas.hpp"

#include <tbb/task_arena.h>

#include <algorithm>

#include "renderer/frame/pool.hpp"

namespace dizirev::renderer {

// Taking the minimum means an option can lower the level but never raise it above the processor's.
Renderer::Renderer(bool swap_red_blue, RendererOptions options)
    : swap_red_blue_(swap_red_blue),
      simd_level_(std::min(detect_simd_level(), options.max_simd_level)),
      pool_(std::make_unique<Pool>(options.threads)) {}

Renderer Renderer::create(bool swap_red_blue, RendererOptions options) {
    return Renderer(swap_red_blue, options);
}

// Defaulted here rather than in the header, where Pool is incomplete and unique_ptr could not
// destroy it.
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

}  // namespace dizirev::renderer
