// The reel-to-reel tape transport: two open reels whose wound radius and rotation follow the
// playback position and the duration, the tape over the guide rollers, the head block and the
// two-row segment meter inside it. Drawn afresh each frame; the reels turn as the position moves.
#pragma once

#include <array>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

struct TapeState {
    bool active = false;
    double duration = 0.0;
    double position = 0.0;
};

struct ReelGeometry {
    float wound = 0.0f;  // radius of the wound tape as a fraction of the reel radius
    float angle = 0.0f;  // rotation in radians, 0..2π
};

// `supply`: the left reel, which unwinds as the position grows.
[[nodiscard]] ReelGeometry tape_reel_geometry(bool active, bool supply, double position,
                                              double duration);

// The meter's segments per row in a head block of the given width (none when 22 points or less).
[[nodiscard]] int tape_meter_segments(float head_width);

void paint_tape_reels(tk::Context& ctx, const TapeState& state, const tk::Painter& painter,
                      tk::Rect rect, tk::Color32 accent, std::array<float, 2> levels);

}  // namespace dizirev::studio
