// Pixel comparisons for photographs that show a control's states side by side: how much of one
// state's cell looks different from another's. Cells are compared pixel for pixel from their
// top-left corners, so both must lie at the same fraction of a pixel (the galleries place state
// cells at whole-point steps).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kit/tk/geometry.hpp"
#include "kit/tk/shell/window.hpp"

namespace dizirev::tk {

// A visible change in one pixel: some channel moves by at least this much.
inline constexpr int kVisibleStep = 24;

// The share (0..1) of the pixels of `a` that differ visibly from the pixels at the same place in
// `b` (rectangles in points, `scale` pixels per point). With `band` > 0 only the pixels whose
// centres lie within `band` points of a's edge count (a ring along the edge).
inline double differing_share(const Window& w, const std::vector<std::uint8_t>& px, Rect a, Rect b,
                              float scale = 1.0f, float band = 0.0f) {
    const int x0 = static_cast<int>(std::floor(a.min.x * scale));
    const int y0 = static_cast<int>(std::floor(a.min.y * scale));
    const int dx = static_cast<int>(std::floor(b.min.x * scale)) - x0;
    const int dy = static_cast<int>(std::floor(b.min.y * scale)) - y0;
    const int x1 = static_cast<int>(std::ceil(a.max.x * scale));
    const int y1 = static_cast<int>(std::ceil(a.max.y * scale));
    const auto at = [&](int x, int y) -> const std::uint8_t* {
        if (x < 0 || y < 0 || x >= w.width_px() || y >= w.height_px())
            return nullptr;
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w.width_px()) +
                        static_cast<std::size_t>(x)) *
                       4;
        return i + 3 < px.size() ? &px[i] : nullptr;
    };
    int counted = 0;
    int differing = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Vec2 centre{(static_cast<float>(x) + 0.5f) / scale,
                              (static_cast<float>(y) + 0.5f) / scale};
            if (!a.contains(centre))
                continue;
            if (band > 0.0f) {
                const float edge = std::min({centre.x - a.min.x, a.max.x - centre.x,
                                             centre.y - a.min.y, a.max.y - centre.y});
                if (edge > band)
                    continue;
            }
            const std::uint8_t* p = at(x, y);
            const std::uint8_t* q = at(x + dx, y + dy);
            if (p == nullptr || q == nullptr)
                continue;
            ++counted;
            const int step =
                std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
            if (step >= kVisibleStep)
                ++differing;
        }
    }
    return counted == 0 ? 0.0 : static_cast<double>(differing) / counted;
}

}  // namespace dizirev::tk
