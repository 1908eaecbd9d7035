// Keeping the interface usable on small screens and in small windows. At the start of every
// frame the application first applies its launch size (effective only in the first passes after
// the program starts: the window's minimum size, and on the very first launch, or when the window
// is larger than the monitor, a window shrunk to fit the monitor and centred), then fits the
// content zoom (when the window is too small for the design size, the zoom goes down just enough
// for the design to fit, never above the zoom the user chose).
//
// Sizes here are points at zoom 1; the toolkit's own sizes shrink and grow with the zoom, so they
// are multiplied by it before comparing and divided by it again in the window commands.
// Interface thread, inside a frame.
#pragma once

#include "kit/tk/context.hpp"

namespace dizirev::kit {

struct LaunchSize {
    float width = 0.0f;  // the preferred window size
    float height = 0.0f;
    float min_width = 0.0f;  // the smallest allowed window size
    float min_height = 0.0f;
};

// The launch size fitted to a monitor of `monitor_width` x `monitor_height` points: at most 88 %
// of its width and 90 % of its height, at least the minimum, which itself leaves room for the
// window frame (16 x 24 points). An unknown monitor (a side not finite or not above 0) changes
// nothing.
[[nodiscard]] LaunchSize fit_launch_size(const LaunchSize& launch, float monitor_width,
                                         float monitor_height);

// Sends the window commands of the launch size in the first two passes of the run, once.
void apply_launch_size(const LaunchSize& launch, tk::Context& ctx);

// Lowers the toolkit's zoom so that `design_width` x `design_height` points fit the window's
// content, in steps of 0.005, not below 0.5 and not above the user's own zoom.
void fit_content_zoom(tk::Context& ctx, float design_width, float design_height);

}  // namespace dizirev::kit
