/*
 * Plots two loudness series against a target and finds the history point under the pointer. A long
 * history is thinned into groups counted back from the newest point, each smoothed into one
 * plotted point, and these collect into runs that end at gaps. Each run is painted on its own, so
 * no line crosses a gap.
 */
#include "studio/components/analysis/loudness.hpp"

#include <vector>

namespace dizirev::studio {

namespace {

bool loudness_valid(float v) {
    return std::isfinite(v) && v > -100.0f;
}

}  // namespace

float effective_loudness_target(float target) {
    if (!std::isfinite(target) || target <= -100.0f)
        return -18.0f;
    return std::clamp(target, -60.0f, 0.0f);
}

// With n = 1000 and w = 300 the step is 3 and the radius 4, so neighbouring windows overlap. Below
// two points per unit of width, every point is used unsmoothed. A NaN width gives the defaults.
LoudnessSteps loudness_steps(std::size_t n, float w) {
    if (!(w >= 1.0f))
        return {};
    const double groups = std::floor(static_cast<double>(n) / static_cast<double>(w));
    const std::size_t step = groups >= 1.0 ? static_cast<std::size_t>(groups) : 1;
    return {step, step == 1 ? 0 : step + 1};
}

void paint_loudness_run(const tk::Painter& painter, const PlotRect& rect, std::span<const Vec2> run,
                        Color32 c, bool filled) {
    if (run.empty())
        return;
    const float w = rect.width();
    // A run of one point has no line; it shows just as a dot, and then only at the right edge.
    if (run.size() >= 2) {
        float line = 1.24f;
        if (filled) {
            MeshBuilder mesh(run.size() * 2, (run.size() - 1) * 6);
            std::uint32_t pt = 0, pb = 0;
            for (std::size_t i = 0; i < run.size(); ++i) {
                const Vec2 q = run[i];
                // The fill grows stronger to the right, from 0.22 to 0.51 of the colour along the
                // trace, and fades almost to nothing at the bottom.
                const std::uint32_t t =
                    mesh.vertex(q, ink::times(c, (q.x - rect.left) / w * 0.29f + 0.22f));
                const std::uint32_t b = mesh.vertex({q.x, rect.bottom}, ink::times(c, 0.012f));
                if (i > 0)
                    mesh.quad(pt, pb, t, b);
                pt = t;
                pb = b;
            }
            mesh.paint(painter);
            line = 1.5f;
        }
        painter.polyline(run, false, {line + 3.6f, ink::times(c, 0.11f)});
        painter.polyline(run, false, {line, c});
    }
    const Vec2 last = run.back();
    // Marks the newest value: a run that ended earlier at a gap does not reach the right edge and
    // gets no dot.
    if (last.x >= rect.right - 0.5f) {
        painter.circle_filled(last, 4.5f, ink::times(c, 0.18f));
        painter.circle_filled(last, 1.95f, ink::blend(c, ink::kWhite, 0.22f));
    }
}

void paint_loudness_history(const LoudnessPlotSpec& spec, const tk::Painter& painter,
                            LoudnessHistory history, bool show_hover, std::size_t hover,
                            float target) {
    const PlotRect& r = spec.rect;
    const float w = r.width();
    const float h = r.height();
    if (!r.ordered() || !(w >= 8.0f) || !(h >= 8.0f))
        return;
    const tk::Painter p = painter.with_clip(r.rect().expand(3.0f));
    for (int i = 0; i <= 8; ++i) {
        const float x = r.left + static_cast<float>(i) / 8.0f * w;
        const float f = i % 4 == 0 ? 0.54f : 0.26f;
        p.line_segment({x, r.top}, {x, r.bottom}, {1.0f, ink::times(spec.grid, f)});
    }
    const float t = effective_loudness_target(target);
    // The window runs from 8 below the target to 6 above it, so for −18 from −26 to −12. Values
    // outside are held at the edges.
    const auto y_of = [&](float v) { return r.bottom - ink::clamp01((v - t + 8.0f) / 14.0f) * h; };
    const Vec2 target_line[2] = {{r.left, y_of(t)}, {r.right, y_of(t)}};
    p.dashed_polyline(target_line, {1.0f, spec.grid}, 3.0f, 3.0f);

    const std::size_t n = history.size();
    if (n == 0)
        return;
    // A single point would divide by zero; with 1 it sits on the right edge.
    const float d = n == 1 ? 1.0f : static_cast<float>(n - 1);
    const auto x_of = [&](std::size_t i) {
        return r.right - static_cast<float>(n - 1 - i) * w / d;
    };
    const LoudnessSteps steps = loudness_steps(n, w);
    std::vector<Vec2> run;
    // One point per column at most; the width is compared as a float first, as a plot wider
    // than any count would not convert to one.
    run.reserve(w < static_cast<float>(n) ? static_cast<std::size_t>(w) + 2 : n);
    for (int s = 0; s < 2; ++s) {
        const Color32 colour = spec.series[s];
        run.clear();
        // The oldest group takes the remainder so that the last one ends exactly at the newest
        // point: n = 10 and step 3 give ends 1, 4, 7 and 10.
        const std::size_t first = n % steps.step == 0 ? steps.step : n % steps.step;
        for (std::size_t end = first; end <= n; end += steps.step) {
            const std::size_t i = end - 1;  // the group's newest point
            const float v = history[i].series[s];
            // A group counts as a gap when its newest point is one, whatever its other points
            // hold.
            if (!loudness_valid(v)) {
                paint_loudness_run(p, r, run, colour, s == 0);
                run.clear();
                continue;
            }
            double sum = 0.0, weights = 0.0;
            // Tested before subtracting, as the unsigned index would wrap near the start.
            const std::size_t lo = i >= steps.radius ? i - steps.radius : 0;
            const std::size_t hi = std::min(n - 1, i + steps.radius);
            for (std::size_t j = lo; j <= hi; ++j) {
                const float u = history[j].series[s];
                if (!loudness_valid(u))
                    continue;
                const std::size_t dist = j > i ? j - i : i - j;
                // Triangular weights: radius 4 gives 5 at the centre and 1 four points away. Gaps
                // add nothing, and the centre is known to be valid, so the sum of weights is above
                // zero.
                const double wgt = static_cast<double>(steps.radius + 1 - dist);
                sum += wgt * u;
                weights += wgt;
            }
            run.push_back({x_of(i), y_of(static_cast<float>(sum / weights))});
        }
        paint_loudness_run(p, r, run, colour, s == 0);
        // The readout dot sits at the raw value of the hovered point, so it can lie off the
        // smoothed trace.
        if (show_hover && hover < n && loudness_valid(history[hover].series[s])) {
            const float x = x_of(hover);
            p.line_segment({x, r.top}, {x, r.bottom}, {1.0f, ink::times(colour, 0.45f)});
            p.circle_filled({x, y_of(history[hover].series[s])}, 3.0f, colour);
        }
    }
}

// The inverse of the painter's x mapping, rounded to the nearest point: n = 101 at 0.253 of the
// width gives 25.3, so index 25.
std::optional<std::size_t> loudness_index_at(const LoudnessPlotSpec& spec, std::size_t n, float x,
                                             float y) {
    const PlotRect& r = spec.rect;
    if (n == 0 || !r.ordered() || !(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom))
        return std::nullopt;
    const float i = std::round((x - r.left) / r.width() * static_cast<float>(n - 1));
    return std::min(n - 1, static_cast<std::size_t>(std::max(i, 0.0f)));
}

}  // namespace dizirev::studio
