#include "kit/memory/kit_memory.hpp"

#include <array>
#include <cmath>

#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"

namespace dizirev::kit {

namespace {

std::optional<double> stored_time(tk::Context& ctx, tk::Id parent, std::string_view salt) {
    const MotionRecord* record =
        ctx.memory().get<MotionRecord>(ContextMotion::key(parent.value(), salt));
    const TimeStamp* stamp = record != nullptr ? std::get_if<TimeStamp>(record) : nullptr;
    if (stamp == nullptr)
        return std::nullopt;
    return stamp->time_s;
}

}  // namespace

std::uint8_t load_control_style(tk::Context& ctx) {
    const ControlStyle* stored = ctx.memory().get<ControlStyle>(tk::Id::of(kControlStyleId));
    return stored != nullptr ? stored->value : ControlStyle{}.value;
}

std::optional<ThemeEntry> load_theme_entry(tk::Context& ctx) {
    const ThemeEntry* stored = ctx.memory().get<ThemeEntry>(tk::Id::of(kThemeId));
    if (stored == nullptr || stored->style == nullptr)
        return std::nullopt;
    return *stored;
}

void store_theme_entry(tk::Context& ctx, tk::StyleRef style, const ThemePalette& palette) {
    ctx.memory().insert<ThemeEntry>(tk::Id::of(kThemeId), ThemeEntry{std::move(style), palette});
}

void forget_theme_entry(tk::Context& ctx) {
    (void)ctx.memory().remove<ThemeEntry>(tk::Id::of(kThemeId));
}

void store_window_controls_rect(tk::Context& ctx, std::uint64_t layer, tk::Rect rect) {
    ctx.memory().insert<WindowControlsRect>(tk::Id::of(kWindowControlsRectId),
                                            WindowControlsRect{layer, rect});
}

std::optional<WindowControlsRect> window_controls_rect(tk::Context& ctx) {
    const auto* stored = ctx.memory().get<WindowControlsRect>(tk::Id::of(kWindowControlsRectId));
    return stored != nullptr ? std::optional(*stored) : std::nullopt;
}

float store_content_zoom(tk::Context& ctx, float current_zoom, float fitting_zoom) {
    using Pair = std::array<float, 2>;  // base zoom, applied zoom
    const tk::Id id = tk::Id::of(kContentZoomId);
    const Pair* found = ctx.memory().get<Pair>(id);
    // The pair comes back from a file: one the kit could not have stored (a value that is not a
    // positive finite number, or an applied zoom above its base) counts as absent, so the result
    // stays within [0.5, base] as it would without a stored pair.
    const bool usable = found != nullptr && std::isfinite((*found)[0]) &&
                        std::isfinite((*found)[1]) && (*found)[0] > 0.0f && (*found)[1] > 0.0f &&
                        (*found)[1] <= (*found)[0];
    const Pair stored = usable ? *found : Pair{current_zoom, current_zoom};
    // The user changed the zoom since the kit applied it: that becomes the new base.
    const float base = std::abs(stored[1] - current_zoom) < 0.0001f ? stored[0] : current_zoom;
    const float fitted =
        std::max(static_cast<float>(std::floor(fitting_zoom * 200.0 + 0.001) / 200.0), 0.5f);
    const float applied = std::min(base, fitted);
    if (!usable || base != stored[0] || applied != stored[1])
        ctx.memory().insert_persisted<Pair>(id, Pair{base, applied});
    return applied;
}

namespace {

// When this run handled the launch size: the frame, and what the persisted flag said then.
struct LaunchSizeHandled {
    std::uint64_t frame = 0;
    bool applied_before = false;
};

}  // namespace

int launch_size_applied_once(tk::Context& ctx, tk::Id id) {
    tk::Memory& memory = ctx.memory();
    const tk::Id handled = id.with("applied");
    if (const auto* h = memory.get<LaunchSizeHandled>(handled)) {
        // A later pass of the frame that handled it: that pass was discarded and its window
        // commands with it (the first frame often is, while its glyphs are baked), so it is
        // handled again here, as the first pass would have been.
        if (h->frame == ctx.frame_number() && ctx.passes().pass_index() > 0)
            return h->applied_before ? 1 : 0;
        return 2;
    }
    const bool* earlier = memory.get<bool>(id);
    const bool applied_before = earlier != nullptr && *earlier;
    memory.insert<LaunchSizeHandled>(handled, {ctx.frame_number(), applied_before});
    memory.insert_persisted<bool>(id, true);
    return applied_before ? 1 : 0;
}

std::optional<double> copy_feedback_start(tk::Context& ctx, tk::Id parent) {
    return stored_time(ctx, parent, kCopyTimeSalt);
}

std::optional<double> shake_start(tk::Context& ctx, tk::Id parent) {
    return stored_time(ctx, parent, kShakeSalt);
}

double cycle_start(tk::Context& ctx, tk::Id id, double now_s) {
    const tk::Id key = id.with(kCycleSalt);
    const double* stored = ctx.memory().get<double>(key);
    const double start = stored != nullptr && *stored <= now_s ? *stored : now_s;
    ctx.memory().insert<double>(key, start);
    return start;
}

float cycle_phase(tk::Context& ctx, tk::Id id, bool reduced_motion, bool running, float period_s) {
    if (reduced_motion || !running || !std::isnormal(period_s) || period_s < 0.0f) {
        ctx.memory().remove<double>(id.with(kCycleSalt));
        return 0.0f;
    }
    const double now = ctx.time_s();
    if (!std::isfinite(now))
        return 0.0f;
    const double start = cycle_start(ctx, id, now);
    ctx.request_repaint_after(0.016);
    const double period = period_s;
    double r = std::fmod(now - start, period);
    if (r < 0.0)
        r += period;
    // The division can round up to exactly 1; the phase stays below it.
    const auto phase = static_cast<float>(r / period);
    return phase < 1.0f ? phase : 0.0f;
}

}  // namespace dizirev::kit
