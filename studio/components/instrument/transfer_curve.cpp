/*
 * Each call runs the whole control for one frame: it reserves the rectangle, reads the pointer and
 * arrow keys, writes the edited value, reports an accessibility node and then paints. TransferPlot
 * is the shared mapping between levels and points, used both to read the pointer and to place what
 * is drawn. Input comes before the report and the painting, so both show the new value in the same
 * frame. The value lives with the caller, and without a pointer to it the plot can be viewed but
 * not edited.
 */
#include "studio/components/instrument/transfer_curve.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"

namespace dizirev::studio {

// The margins leave room for labels: a 200 × 102 allocation at the origin plots from 28 to 187
// across and 16 to 83 down. An empty or reversed range is refused because x() and y() divide by
// it, and the negated comparisons also refuse NaN.
std::optional<TransferPlot> transfer_plot(Rect a, float min, float max) {
    const float range = max - min;
    TransferPlot p{a.min.x + 28.0f, a.max.x - 13.0f, a.min.y + 16.0f, a.max.y - 19.0f, min, range};
    if (!std::isfinite(range) || !(range > 0.0f) || !(p.px1 - p.px0 >= 2.0f) ||
        !std::isfinite(p.px0) || !std::isfinite(p.pt) || !std::isfinite(p.pb))
        return std::nullopt;
    return p;
}

// A pointer beyond either side takes that end of the range. With the plot from 28 to 187 and
// levels from -48 to 0, x = 60 gives about -38.34, so -38.3. Rounding can pass an end that is not
// a multiple of 0.1, for example 0.96 to 1.0, so transfer_curve clamps the result before storing
// it.
float transfer_pointer_value(const TransferPlot& plot, float pointer_x) {
    const float t = ink::clamp01((pointer_x - plot.px0) / (plot.px1 - plot.px0));
    const double v = static_cast<double>(plot.min) + static_cast<double>(t) * plot.range;
    return static_cast<float>(std::round(v * 10.0) / 10.0);
}

// About one segment per point, at most 256, which bounds the calls to the curve. A width that is
// not finite is caught first, because converting it to int would be undefined.
int transfer_curve_samples(float pw) {
    if (!std::isfinite(pw))
        return 2;
    return static_cast<int>(std::clamp(std::ceil(pw), 2.0f, 256.0f));
}

// Rounding a small negative level such as -0.02 yields negative zero, which would otherwise print
// as "-0". The buffer exceeds the longest shortest-form float, so the conversion cannot run out of
// room.
std::string transfer_level_text(float v) {
    char buf[32];
    const auto done = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, done.ptr);
    return s == "-0" ? "0" : s;
}

tk::Response transfer_curve(tk::Ui& ui, const TransferCurveConfig& cfg) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    const bool embedded = cfg.embedded.has_value();
    // A height that is not finite falls back to 102, and the allocation below turns a negative one
    // into 0.
    const float height =
        embedded && std::isfinite(cfg.embedded->height) ? cfg.embedded->height : 102.0f;
    const Rect rect = ui.allocate({ui.available_size().x, std::max(height, 0.0f)});
    const tk::Id id = ui.id(cfg.label);
    ui.add_item(id, rect);
    constexpr auto kSense = static_cast<tk::Sense>(static_cast<unsigned>(tk::Sense::ClickAndDrag) |
                                                   static_cast<unsigned>(tk::Sense::Focusable));
    tk::Response r = ui.interact(id, rect, kSense, tk::KeyFilter{.horizontal = true});
    const float current = cfg.value != nullptr ? *cfg.value : cfg.min;
    // Called once on either path: at once when there is no plot, otherwise after input so that it
    // reports the edited value.
    const auto describe = [&](float v) {
        tk::A11yNode node;
        node.id = id;
        node.role = tk::Role::Slider;
        node.label = cfg.label;
        node.value = transfer_level_text(v);
        node.rect = rect;
        node.enabled = ui.enabled();
        node.focused = r.has_focus;
        ui.a11y().node(node);
    };
    const auto plot = transfer_plot(rect, cfg.min, cfg.max);
    // Without a plot there is no mapping from pointer to level, so input and painting are skipped,
    // but the item keeps its place and its accessibility node.
    if (!plot) {
        describe(current);
        return r;
    }
    const tk::InputState& in = ui.ctx().input_state();
    const bool focused = in.window_focused && r.has_focus;
    if (ui.enabled() && cfg.value != nullptr) {
        if ((r.clicked_by_pointer || r.drag_started || r.dragged) && in.pointer_present &&
            in.pointer.is_finite()) {
            const float v = transfer_pointer_value(*plot, in.pointer.x);
            if (v != *cfg.value) {
                *cfg.value = std::clamp(v, cfg.min, cfg.max);
                r.mark_changed();
            }
        }
        if (focused) {
            // Both keys are consumed even when they cancel out. At a limit the clamped value
            // equals the old one, so no change is reported.
            const int step = (ui.input().consume_key({}, tk::Key::ArrowRight) ? 1 : 0) -
                             (ui.input().consume_key({}, tk::Key::ArrowLeft) ? 1 : 0);
            if (step != 0) {
                const float v = std::clamp(*cfg.value + static_cast<float>(step), cfg.min, cfg.max);
                if (v != *cfg.value) {
                    *cfg.value = v;
                    r.mark_changed();
                }
            }
        }
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::ResizeHorizontal;
    }
    describe(cfg.value != nullptr ? *cfg.value : current);
    // A plot scrolled out of view skips just the painting; its input and accessibility have been
    // handled by now.
    if (!ui.clip().intersect(rect).is_positive())
        return r;

    const tk::Painter p = ui.painter();
    const TransferPlot& pl = *plot;
    if (!embedded) {
        p.rect_filled(rect, tk::CornerRadii::same(5.0f), palette.background);
        p.rect_stroke(rect, tk::CornerRadii::same(5.0f),
                      {1.0f, focused ? palette.accent_text : palette.border},
                      tk::StrokeKind::Inside);
    }
    const Color32 grid = ink::blend(palette.background, palette.border, 0.7f);
    const tk::FontId font{tk::FontFamily::Monospace, tk::FontWeight::Regular,
                          embedded ? 10.5f : 9.0f};
    const kit::Language language = kit::active_language(ui.ctx());
    // The axis titles in English are the short unit captions; other languages take the kit
    // catalogue's translations.
    const bool english = language == kit::Language::En || language == kit::Language::None;
    const std::string in_title(english ? "IN dB" : kit::catalog_lookup(language, "gain.input"));
    const std::string out_title(english ? "OUT dB" : kit::catalog_lookup(language, "gain.output"));
    tk::FontRegistry& fonts = ui.fonts();
    const float in_width = fonts.text_width(in_title, font);
    // Half the input title plus a 5-point gap. The middle tick sits exactly under the title, so
    // its bottom label is always left out; other labels are dropped when they would come too
    // close.
    const float g = in_width / 2.0f + 5.0f;
    const float line_h = fonts.layout("0", font).size.y;
    const float mid_x = (pl.px0 + pl.px1) / 2.0f;
    // Lines fall on the quarters of the range, -48, -36, -24, -12 and 0 by default. The left edge
    // labels every second one, so -48, -24 and 0.
    for (int k = 0; k <= 4; ++k) {
        const float v = cfg.min + static_cast<float>(k) * pl.range / 4.0f;
        p.line_segment({pl.px0, pl.y(v)}, {pl.px1, pl.y(v)}, {1.0f, grid});
        p.line_segment({pl.x(v), pl.pt}, {pl.x(v), pl.pb}, {1.0f, grid});
        const std::string text = transfer_level_text(v);
        const float tw = fonts.text_width(text, font);
        if (k % 2 == 0)
            p.text({pl.px0 - 4.0f - tw, pl.y(v) - line_h / 2.0f}, text, font, palette.muted);
        if (std::abs(pl.x(v) - mid_x) >= tw / 2.0f + g)
            p.text({pl.x(v) - tw / 2.0f, pl.pb + 3.0f}, text, font, palette.muted);
    }
    const tk::FontId readout_font{tk::FontFamily::Monospace, tk::FontWeight::Regular, 10.0f};
    const float readout_w = cfg.readout ? fonts.text_width(*cfg.readout, readout_font) : 0.0f;
    const float pw = pl.px1 - pl.px0;
    // The output title and the readout share the top row; when both do not fit with 6 points
    // between them, the title gives way.
    if (!(cfg.readout && pw < fonts.text_width(out_title, font) + readout_w + 6.0f))
        p.text({pl.px0, rect.min.y + 2.0f}, out_title, font, palette.muted);
    p.text({mid_x - in_width / 2.0f, pl.pb + 3.0f}, in_title, font, palette.muted);
    // Both axes cover the same range, so output equal to input runs from corner to corner.
    p.line_segment({pl.px0, pl.pb}, {pl.px1, pl.pt}, {1.0f, palette.muted});

    Color32 c = embedded ? cfg.embedded->accent : palette.accent_text;
    if (!ui.enabled())
        c = palette.muted;
    const int n = transfer_curve_samples(pw);
    std::vector<Vec2> run;
    run.reserve(static_cast<std::size_t>(n) + 1);
    const tk::Stroke curve_stroke{c.a == 0 ? 0.0f : 1.8f, c};
    // Both ends are sampled. An output that is not finite closes the current run, leaving a gap
    // instead of a line across the missing part, while finite outputs beyond the range lie flat on
    // the plot's edge.
    for (int i = 0; i <= n; ++i) {
        const float vin = cfg.min + static_cast<float>(i) * pl.range / static_cast<float>(n);
        const float vout = cfg.curve ? cfg.curve(vin) : vin;
        if (std::isfinite(vout)) {
            run.push_back({pl.x(vin), pl.y(vout)});
        } else {
            if (!run.empty())
                p.polyline(run, false, curve_stroke);
            run.clear();
        }
    }
    if (!run.empty())
        p.polyline(run, false, curve_stroke);

    if (ui.enabled() && cfg.value != nullptr) {
        // The curve gets the stored value as it is, but the point is drawn clamped to the plot, so
        // a value outside the range shows at the edge.
        const float vin = *cfg.value;
        const float vout = cfg.curve ? cfg.curve(vin) : vin;
        if (std::isfinite(vin) && std::isfinite(vout)) {
            const Vec2 at{pl.x(vin), pl.y(vout)};
            p.line_segment({at.x, pl.pb}, at, {1.0f, ink::blend(palette.background, c, 0.6f)});
            // The embedded form has no frame to recolour, so a wider halo marks the focus.
            if (embedded)
                p.circle_filled(at, focused ? 12.0f : 8.0f,
                                ink::times(cfg.embedded->accent, 0.17f));
            p.circle_filled(at, 4.0f, c);
            p.circle_filled(at, 1.6f, palette.background);
        }
    }
    if (cfg.readout) {
        p.text({pl.px1 - readout_w, rect.min.y + 2.0f}, *cfg.readout, readout_font, palette.text);
        // NaN measurements fail these comparisons and draw nothing. With exclusive_max a level
        // exactly at the maximum is hidden as well.
        const float a = cfg.operating_input, b = cfg.operating_output;
        const bool below =
            cfg.exclusive_max ? (a < cfg.max && b < cfg.max) : (a <= cfg.max && b <= cfg.max);
        if (cfg.min <= a && cfg.min <= b && below) {
            const float x = pl.x(a), yb = pl.y(b);
            // The line runs from the diagonal to the measured output, so its length is the gain:
            // -20 in and -14 out gives 6 dB upward.
            p.line_segment({x, pl.y(a)}, {x, yb}, {1.0f, palette.text});
            const Vec2 diamond[4] = {
                {x, yb - 4.5f}, {x + 4.5f, yb}, {x, yb + 4.5f}, {x - 4.5f, yb}};
            p.convex_filled(diamond, palette.text);
            p.polyline(diamond, true,
                       {palette.background.a == 0 ? 0.0f : 1.0f, palette.background});
        }
    }
    return r;
}

}  // namespace dizirev::studio
