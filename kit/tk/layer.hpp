// Layers: the paint order of the window's regions. The window's own content is the background
// layer; floating areas lie on the middle, foreground or tooltip layer, later areas of a kind above
// earlier ones. Each region is known by the id of the area that made it ("root" for the window's
// content), so kit code can ask what lies topmost at a point, as of the last finished pass.
// Plain values, used on the frame thread.
#pragma once

#include <cstdint>

#include "kit/tk/geometry.hpp"
#include "kit/tk/id.hpp"

namespace dizirev::tk {

enum class Layer : std::uint8_t { Background, Middle, Foreground, Tooltip };

// One region as shown in a pass: the area's id, its layer and where it lay.
struct LayerInfo {
    Id id;
    Layer kind = Layer::Background;
    Rect rect;
};

// The id of the window's own content region.
inline constexpr Id kRootLayerId = Id::of("root");

}  // namespace dizirev::tk
