/*
 * Draws three band handles over a frequency plot, together with two response curves: a dashed one
 * for the gains set in the patch and a solid one for the reduction reported by the live snapshot.
 * Each set of gains becomes decibels, then plot points, then a fill mesh and a line; the handles,
 * markers and labels are painted on top. The editor does not write to the patch: pointer gestures
 * append audition edits to the command list, and the value shown is read from the patch passed in.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/views/band_editors.hpp"
#include "app/views/copy.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/viewport.hpp"
#include "studio/components/instrument/focus.hpp"

namespace dizirev::app {

namespace {

// One band: the frequency its handle sits at, and the parameter it edits, which also indexes the
// patch values and the parameter table.
struct ContourBand {
    float centre;
    std::uint32_t param;
};
// The order must match the gain arrays, because the editor uses one index for this table, the set
// gains and the measured reductions.
constexpr std::array<ContourBand, 3> kContourBands{{
    {85.0f, dsp::param_id::kBassControl},
    {330.0f, dsp::param_id::kLowMidControl},
    {4400.0f, dsp::param_id::kHarshnessControl},
}};

// RGB scaled by k with alpha replaced (the fills keep a fixed opacity whatever the colour).
tk::Color32 contour_fill_colour(tk::Color32 c, float k, std::uint8_t alpha) {
    // Each channel is rounded and capped at the new alpha, so no colour component exceeds it. With
    // k 0.22 and alpha 56, a channel of 183 gives 40.76 and is stored as 40, while 255 gives 56.6
    // and is held at 56.
    const auto ch = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(
            std::clamp(static_cast<float>(v) * k + 0.5f, 0.0f, static_cast<float>(alpha)));
    };
    return {ch(c.r), ch(c.g), ch(c.b), alpha};
}

void queue_contour(std::vector<AppCommand>& commands, engine::AuditionRequest request) {
    commands.emplace_back(cmd::EditAudition{std::move(request)});
}

}  // namespace

std::vector<tk::Vec2> contour_curve_points(const PlotFrame& frame, std::uint32_t sample_rate,
                                           const std::array<float, 3>& gains) {
    // The array starts as frequencies and is overwritten in place with the response in decibels,
    // so the frequencies are gone after the call.
    std::array<float, kCurvePoints> db = curve_frequencies();
    (void)dsp::contour_response_db(gains, sample_rate, db);
    return db_curve_points(frame, db);
}

// Builds a strip between the curve and a horizontal baseline, fading from the full colour at the
// curve to a faint one at the baseline. An empty span gives an empty mesh, and a single point
// gives two vertices but no triangle.
tk::shape::Mesh curve_fill_mesh(std::span<const tk::Vec2> points, tk::Color32 colour,
                                float baseline) {
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(points.size() * 2);
    mesh.indices.reserve(points.size() * 6);
    const tk::Color32 faint = colour.gamma_multiply(0.09f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        mesh.vertices.push_back({points[i], {}, colour});
        mesh.vertices.push_back({{points[i].x, baseline}, {}, faint});
        if (i > 0) {
            // Even vertices lie on the curve and odd ones on the baseline. For the second point k
            // is 2, giving triangles 0, 1, 2 and 1, 2, 3, which share an edge and fill the quad
            // back to the previous point.
            const auto k = static_cast<std::uint32_t>(2 * i);
            mesh.indices.insert(mesh.indices.end(), {k - 2, k - 1, k, k - 1, k, k + 1});
        }
    }
    return mesh;
}

void contour_band_editor(tk::Ui& ui, const BandEditorInputs& in, const PlotFrame& frame,
                         std::vector<AppCommand>& commands) {
    namespace id = dsp::param_id;
    const bool dark = kit::ui_theme(ui).dark;
    const kit::Language language = kit::active_language(ui.ctx());
    const tk::Color32 background = tk::Color32::from_hex(dark ? 0x090B12 : 0xFAF9F7);
    const tk::Color32 grey = tk::Color32::from_hex(dark ? 0x85889B : 0x646573);
    // With the contour off or the bypass on, both curves turn grey and the reductions stay at
    // zero, but the handles can still be dragged.
    const bool live =
        in.patch.switch_byte(id::kContourEnabled) == 1 && in.patch.switch_byte(id::kBypass) != 1;
    const tk::Color32 range = live ? tk::Color32::from_hex(dark ? 0xB78FFF : 0x673FB7) : grey;
    const tk::Color32 reduction = live ? tk::Color32::from_hex(dark ? 0xFFC953 : 0x945E0F) : grey;

    const std::array<float, 3> fixed = dsp::contour_band_gains(in.patch);
    std::array<float, 3> now{};
    if (live && in.live != nullptr)
        now = in.live->snapshot().contour_reduction_db;

    const tk::Painter painter = ui.painter().with_clip(frame.rect());
    const float top_db = frame.eq_top_db();
    // The plot's height spans 20 dB, so this is the height of the 0 dB line, where both fills end.
    // With 10 dB at the top it lies halfway down.
    const float y0 = frame.top + frame.height() * top_db / 20.0f;
    const std::vector<tk::Vec2> s = contour_curve_points(frame, in.sample_rate, fixed);
    const std::vector<tk::Vec2> l = contour_curve_points(frame, in.sample_rate, now);
    painter.mesh(curve_fill_mesh(s, contour_fill_colour(range, 0.22f, 0x38), y0));
    painter.mesh(curve_fill_mesh(l, contour_fill_colour(reduction, 0.53f, 0x87), y0));
    painter.dashed_polyline(s, tk::Stroke{1.5f, range}, 5.0f, 3.0f);
    // Three passes from wide and faint to narrow and opaque give the line its glow; the sharp line
    // must come last to stay on top.
    for (const auto& [width, k] : {std::pair{9.0f, 0.08f}, {4.0f, 0.28f}, {1.9f, 1.0f}}) {
        const tk::Color32 c = reduction.gamma_multiply(k);
        painter.polyline(l, false, tk::Stroke{c.a == 0 ? 0.0f : width, c});
    }

    std::array<float, 3> centre_hz{};
    for (std::size_t k = 0; k < 3; ++k)
        centre_hz[k] = kContourBands[k].centre;
    // Both arrays begin as copies of the centre frequencies, since the response calls below
    // replace them with decibels.
    std::array<float, 3> s_db = centre_hz;
    std::array<float, 3> l_db = centre_hz;
    (void)dsp::contour_response_db(fixed, in.sample_rate, s_db);
    (void)dsp::contour_response_db(now, in.sample_rate, l_db);

    const tk::InputState& input = ui.ctx().input_state();
    const float fine = input.modifiers.shift ? 0.12f : 1.0f;
    const float box_w = std::clamp(0.185f * frame.width(), 73.0f, 137.0f);
    const tk::FontId font = ui.fonts().font_of({}, box_w >= 115.0f ? 11.5f : 10.5f);
    const bool with_frequency = frame.width() >= 530.0f;
    for (std::size_t k = 0; k < 3; ++k) {
        const ContourBand band = kContourBands[k];
        // The width covers three decades from 20 Hz on a logarithmic scale: 330 Hz gives
        // log10(16.5) / 3, about 0.41 of the width.
        const float x = frame.left + frame.width() * std::log10(band.centre / 20.0f) / 3.0f;
        const float hy = frame.top + (top_db - s_db[k]) * frame.height() / 20.0f;
        const float ly = frame.top + (top_db - l_db[k]) * frame.height() / 20.0f;
        // The parameter keeps the identifiers of the three handles apart; interaction, focus and
        // the accessibility node must all use the same one.
        const tk::Id hid = ui.id().with("contour").with(std::uint64_t{band.param});
        const tk::Rect hit{{x - 19.0f, hy - 18.0f}, {x + 19.0f, hy + 18.0f}};
        const tk::Response r = ui.interact(hid, hit, static_cast<tk::Sense>(7u));
        const float current = in.patch.values[band.param];
        const std::string name(param_label(language, band.param));
        tk::A11yNode node;
        node.id = hid;
        node.role = tk::Role::Slider;
        node.label = name;
        node.value = format_param_value(language, band.param, current);
        node.rect = hit;
        node.enabled = ui.enabled();
        node.focused = ui.focus().has_focus(hid);
        ui.a11y().node(std::move(node));
        kit::hover_tooltip(ui, r, name);
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::ResizeVertical;
        if (r.clicked_by_pointer)
            ui.focus().request_focus(hid);
        const bool active = r.hovered || r.dragged || r.is_pointer_button_down_on ||
                            studio::keyboard_focused(ui.ctx(), r);

        const float v = now[k];
        painter.line_segment({x, std::min(hy, ly)}, {x, std::max(hy, ly)}, tk::Stroke{1.0f, range});
        if (v > 0.05f) {
            // The marker's halo grows with the reduction: 2 dB gives a radius of 6.4, and from
            // about 5.8 dB it stays at 11.
            painter.circle_filled({x, ly}, std::min(1.2f * v, 7.0f) + 4.0f,
                                  contour_fill_colour(reduction, 0.22f, 0x38));
            painter.circle_filled({x, ly}, 3.0f, reduction);
        }
        painter.circle_filled({x, hy}, active ? 17.0f : 10.0f,
                              range.gamma_multiply(active ? 0.25f : 0.11f));
        const float knob = active ? 7.0f : 5.5f;
        painter.circle_filled({x, hy}, knob, active ? range : background);
        painter.circle_stroke({x, hy}, knob, tk::Stroke{2.0f, range});

        // A handle in use shows its setting, otherwise the measured reduction as a negative
        // number. Values up to 0.049 are shown as plain zero, so no minus sign appears before a
        // negligible amount.
        std::string text = active
                               ? format_param_value(language, band.param, current)
                               : format_param_value(language, id::kInput, v > 0.049f ? -v : 0.0f);
        if (with_frequency)
            text = format_param_value(language, id::kBassFrequency, band.centre) + "   " + text;
        // The label sits below the handle, and moves above it when it would cross the lower edge
        // of the plot.
        const float box_y = hy + 33.0f > frame.bottom ? hy - 23.0f : hy + 23.0f;
        const tk::Rect box{{x - box_w * 0.5f, box_y - 10.5f}, {x + box_w * 0.5f, box_y + 10.5f}};
        painter.rect_filled(box, tk::CornerRadii{}, contour_fill_colour(background, 0.82f, 0xd1));
        const float tw = kit::text_width(ui.ctx(), text, font);
        const float th = ui.fonts().row_height(font);
        painter.text({x - tw * 0.5f, box_y - th * 0.5f}, text, font, active ? range : reduction);

        // The order of these checks matters when several hold in one frame: the gesture must open
        // before its values are queued and close after them.
        if (r.drag_started)
            queue_contour(commands, engine::AuditionRequest::BeginGesture{});
        if (r.double_clicked)
            queue_contour(commands, engine::AuditionRequest::SetValue{
                                        band.param, dsp::kParamTable[band.param].default_value});
        // Dragging down raises the value, by 100 over 46% of the plot's height: at a height of
        // 200, 92 points make 100, or 12 with shift held. A double click in the same frame takes
        // precedence, so the drag cannot overwrite the default.
        if (r.dragged && !r.double_clicked && r.drag_delta.y != 0.0f)
            queue_contour(commands, engine::AuditionRequest::SetValue{
                                        band.param, current + fine * r.drag_delta.y * 100.0f /
                                                                  (0.46f * frame.height())});
        if (r.drag_stopped)
            queue_contour(commands, engine::AuditionRequest::EndGesture{});
    }
}

}  // namespace dizirev::app
