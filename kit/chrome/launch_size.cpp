/*
 * Fits the window to the monitor during the first two passes of a run, then adjusts the toolkit
 * zoom to the design size. fit_launch_size is plain arithmetic; apply_launch_size compares its
 * result with the real window and queues commands for the platform. fit_content_zoom only asks for
 * a repaint in those early passes and starts work on the third, so the two never act on the window
 * in the same pass.
 */
#include "kit/chrome/launch_size.hpp"

#include <algorithm>
#include <cmath>

#include "kit/memory/kit_memory.hpp"
#include "kit/tk/viewport.hpp"

namespace dizirev::kit {

namespace {

// The window's size is not trusted before the shell has shown two passes.
constexpr std::uint64_t kUntrustedPasses = 2;

bool known_monitor(float w, float h) {
    return std::isfinite(w) && std::isfinite(h) && std::min(w, h) > 0.0f;
}

// The pass being run, counted from 0.
std::uint64_t pass_counter(const tk::Context& ctx) {
    // Without the test a pass number of 0 would wrap to a huge value, and the launch passes would
    // count as over.
    return ctx.pass_number() > 0 ? ctx.pass_number() - 1 : 0;
}

// std::min(NaN, cap) returns the NaN, so a NaN size has to become the cap before it is compared.
float or_cap(float value, float cap) {
    return std::isnan(value) ? cap : value;
}

}  // namespace

LaunchSize fit_launch_size(const LaunchSize& launch, float monitor_width, float monitor_height) {
    if (!known_monitor(monitor_width, monitor_height))
        return launch;
    const float cap_w = std::round(monitor_width * 0.88f);
    const float cap_h = std::round(monitor_height * 0.9f);
    const float min_w =
        std::min(or_cap(launch.min_width, cap_w), std::max(monitor_width - 16.0f, 0.0f));
    const float min_h =
        std::min(or_cap(launch.min_height, cap_h), std::max(monitor_height - 24.0f, 0.0f));
    // On a 1366 x 768 monitor the caps are 1202 x 691, so 1280 x 800 with a minimum of 960 x 600
    // becomes 1202 x 691. The minimum is applied last and wins over the cap: a minimum width of
    // 1300 gives 1300.
    return LaunchSize{
        .width = std::max(std::min(or_cap(launch.width, cap_w), cap_w), min_w),
        .height = std::max(std::min(or_cap(launch.height, cap_h), cap_h), min_h),
        .min_width = min_w,
        .min_height = min_h,
    };
}

void apply_launch_size(const LaunchSize& launch, tk::Context& ctx) {
    const tk::ViewportInfo& viewport = ctx.viewport();
    if (!viewport.monitor_size ||
        !known_monitor(viewport.monitor_size->x, viewport.monitor_size->y))
        return;
    const float z = viewport.zoom;
    const tk::Vec2 monitor{viewport.monitor_size->x * z, viewport.monitor_size->y * z};
    const LaunchSize fitted = fit_launch_size(launch, monitor.x, monitor.y);
    if (pass_counter(ctx) >= kUntrustedPasses)
        return;
    // Reached only in a launch pass with a known monitor. A 2 ends the call; a 1 still sends the
    // minimum size but turns off the as_launched test.
    const int applied = launch_size_applied_once(ctx, tk::Id::of(kLaunchSizeId));
    if (applied == 2)
        return;
    const bool applied_before = applied == 1;
    auto& commands = ctx.platform().commands;
    commands.emplace_back(
        tk::viewport_command::SetMinInnerSize{{fitted.min_width / z, fitted.min_height / z}});
    const tk::Vec2 cur{viewport.screen_rect.width() * z, viewport.screen_rect.height() * z};
    if (viewport.maximized || viewport.fullscreen)
        return;
    // Larger than the monitor, or (on the first launch) still the size the program asked for at
    // start, which the monitor may not hold.
    const bool too_large = cur.x > monitor.x + 1.0f || cur.y > monitor.y + 1.0f;
    const bool as_launched =
        !applied_before && std::max(std::abs(cur.x - std::min(launch.width, monitor.x)),
                                    std::abs(cur.y - std::min(launch.height, monitor.y))) < 2.0f;
    if (!too_large && !as_launched)
        return;
    // Taking the smaller side each time means the window is shrunk here but never enlarged.
    const tk::Vec2 next{std::min(cur.x, fitted.width), std::min(cur.y, fitted.height)};
    if (std::max(cur.x - next.x, cur.y - next.y) < 1.0f)
        return;
    commands.emplace_back(tk::viewport_command::SetInnerSize{{next.x / z, next.y / z}});
    if (!viewport.outer_position)
        return;
    const tk::Vec2 outer = *viewport.outer_position;
    // An outer position of exactly 0, 0 centres the window on the monitor. Any other position
    // moves by half of the shrinkage, which keeps the window's centre where it was.
    const tk::Vec2 position =
        outer.x == 0.0f && outer.y == 0.0f
            ? tk::Vec2{(monitor.x - next.x) * 0.5f / z, (monitor.y - next.y) * 0.5f / z}
            : tk::Vec2{outer.x + (cur.x - next.x) * 0.5f / z,
                       outer.y + (cur.y - next.y) * 0.5f / z};
    commands.emplace_back(tk::viewport_command::SetOuterPosition{position});
}

void fit_content_zoom(tk::Context& ctx, float design_width, float design_height) {
    if (!std::isfinite(design_width) || !std::isfinite(design_height) ||
        std::min(design_width, design_height) <= 0.0f)
        return;
    const tk::ViewportInfo& viewport = ctx.viewport();
    const float w = viewport.screen_rect.width();
    const float h = viewport.screen_rect.height();
    if (!std::isfinite(w) || !std::isfinite(h) || std::min(w, h) < 64.0f || viewport.minimized)
        return;
    if (pass_counter(ctx) < kUntrustedPasses) {
        ctx.request_repaint();
        return;
    }
    const float z = viewport.zoom;
    // Multiplying by the zoom cancels its effect on the measured size: 1000 points at zoom 1 and
    // 1250 at zoom 0.8 both give 0.8 for a design width of 1250, so the zoom does not chase its
    // own changes.
    const float across = w * z / design_width;
    const float down = h * z / design_height;
    const float candidate = std::isnan(across) ? down : std::min(across, down);
    const float next = store_content_zoom(ctx, z, candidate);
    // A steady window sends no zoom command.
    if (std::abs(next - z) >= 0.0001f)
        ctx.platform().commands.emplace_back(tk::viewport_command::SetZoom{next});
}

}  // namespace dizirev::kit
