#pragma once

// The renderer's private oneTBB arena (inside a plug-in the host's own scheduler is not shared).

#include <tbb/task_arena.h>

#include "renderer/frame/canvas.hpp"

namespace dizirev::renderer {

struct Renderer::Pool {
    explicit Pool(int threads) : arena(threads > 0 ? threads : tbb::task_arena::automatic) {}
    tbb::task_arena arena;
};

}  // namespace dizirev::renderer
