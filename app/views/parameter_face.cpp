/*
 * Turns a parameter's settings into a small curve picture and draws it inside a knob.
 * `parameter_face_model` is the cached way in: it returns the stored model while patch and sample
 * rate are unchanged, and otherwise calls `build_parameter_face`, which samples the DSP functions
 * into heights. `paint_parameter_face` then fits a box into the knob and hands the model to the
 * painter for its type. Curves live in unit coordinates, u to the right and v downward, and
 * `FacePen::at` turns them into positions. Width, balance and link models carry no data; their
 * painters work from the knob's value at paint time.
 */
#include "app/views/parameter_face.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::app {

namespace {

constexpr float kFacePi = std::numbers::pi_v<float>;

// [SECTION] Building

FaceCurve tone_heights(const dsp::Patch& face_patch, std::uint32_t rate, float lo, float hi,
                       float base, float scale) {
    // One buffer serves twice: it goes into `tone_response_db` as frequencies and comes back as
    // decibels. The frequencies are spaced by equal ratios, so with `lo` 20 and `hi` 500 point 24
    // is 100 Hz.
    std::array<float, kFacePoints> f{};
    for (std::size_t i = 0; i < kFacePoints; ++i)
        f[i] = lo * std::pow(hi / lo, static_cast<float>(i) / 48.0f);
    (void)dsp::tone_response_db(face_patch, rate, f);
    FaceCurve out{};
    // 0 dB lands on `base` and boosts go up, towards smaller v: with base 0.5 and scale 0.046, +6
    // dB gives 0.224. The clamp keeps steep cuts and boosts inside the box.
    for (std::size_t i = 0; i < kFacePoints; ++i)
        out[i] = std::clamp(base - f[i] * scale, 0.045f, 0.96f);
    return out;
}

// Samples the same response three times, at the parameter's current value, minimum and maximum,
// over one shared frequency window so that the three curves can be blended point by point.
face::Response tone_face(std::size_t param, const dsp::Patch& patch, std::uint32_t rate) {
    const bool low_cut = param == dsp::param_id::kLowCut;
    // The window's centre in Hz. The fixed 8700 remains for the air control; bass, body and
    // presence read theirs from the slot just before their own, so each frequency id must directly
    // precede its gain id.
    float g = 8700.0f;
    if (low_cut)
        g = 65.0f;
    else if (param == dsp::param_id::kBass || param == dsp::param_id::kBody ||
             param == dsp::param_id::kPresence)
        g = patch.values[param - 1];
    const float sr = static_cast<float>(rate);
    const float five_g = 5.0f * g;
    // The window reaches up to five times the centre but stays below half the sample rate.
    // `std::min` would return a NaN first argument, hence the explicit test.
    const float hi = std::isnan(five_g) ? 0.48f * sr : std::min(five_g, 0.48f * sr);
    float lo = std::max(g / 5.0f, 20.0f);
    // Keeps `hi / lo` at 2 or more, so the logarithm that divides the marker position cannot be
    // zero.
    lo = std::min(lo, hi / 2.0f);

    // Starts from defaults and takes over only the frequencies and the amount, so the other tone
    // controls' current gains do not bend this parameter's curve.
    dsp::Patch face_patch = dsp::Patch::defaults();
    for (const std::size_t id : {dsp::param_id::kBassFrequency, dsp::param_id::kBodyFrequency,
                                 dsp::param_id::kPresenceFrequency, dsp::param_id::kAmount})
        face_patch.values[id] = patch.values[id];
    const float base = low_cut ? 0.16f : 0.5f;
    const float scale = low_cut ? 0.026f : 0.046f;
    const dsp::ParamDescriptor& d = dsp::param_descriptor(param);
    face::Response r;
    face_patch.values[param] = patch.values[param];
    r.current = tone_heights(face_patch, rate, lo, hi, base, scale);
    face_patch.values[param] = d.min;
    r.range_start = tone_heights(face_patch, rate, lo, hi, base, scale);
    face_patch.values[param] = d.max;
    r.range_end = tone_heights(face_patch, rate, lo, hi, base, scale);
    const float c = low_cut ? std::max(patch.values[param], 20.0f) : g;
    // The marker is the position on the logarithmic axis. Air at 48000 Hz has `lo` 1740 and `hi`
    // 23040, which puts 8700 at about 0.62. A low cut set below 20 Hz is treated as 20 and sits at
    // the left edge.
    r.marker = std::clamp(std::log(c / lo) / std::log(hi / lo), 0.0f, 1.0f);
    // `std::clamp` lets a NaN through, and `marker_index` would later convert it to an integer,
    // which is undefined.
    if (std::isnan(r.marker))
        r.marker = 0.0f;
    return r;
}

// The count lives in the context's memory under one id without a parameter, so all faces of a
// context add to the same total.
std::size_t& built_counter(tk::Context& ctx) {
    return ctx.memory().get_or_default<std::size_t>(tk::Id::of("dizirev.parameter.face.built"));
}

// The whole patch is the key, so a change to any parameter rebuilds this face too, even one that
// the curve does not depend on.
struct FaceCacheEntry {
    dsp::Patch patch;
    std::uint32_t rate = 0;
    FaceHandle face;
};

// [SECTION] Painting

struct FacePen {
    const tk::Painter* painter;
    tk::Rect box;
    tk::Color32 colour;
    [[nodiscard]] tk::Vec2 at(float u, float v) const {
        return {box.min.x + u * box.width(), box.min.y + v * box.height()};
    }
};

// Fades a colour by scaling alpha together with red, green and blue, as premultiplied colours
// need. A channel of 200 at 0.22 becomes 44.
tk::Color32 face_scaled(tk::Color32 c, float k) {
    const auto s = [k](std::uint8_t x) {
        const float v = static_cast<float>(x) * k + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

tk::Color32 face_mixed(tk::Color32 a, tk::Color32 b, float k) {
    const auto m = [k](std::uint8_t x, std::uint8_t y) {
        const float v = static_cast<float>(x) * (1.0f - k) + static_cast<float>(y) * k + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// A fully transparent colour or a width that is not above zero gives a zero-width stroke. Writing
// the test as `!(width > 0.0f)` catches NaN as well.
tk::Stroke stroke_of(float width, tk::Color32 c) {
    const bool clear = c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
    return tk::Stroke{clear || !(width > 0.0f) ? 0.0f : width, clear ? tk::Color32{} : c};
}

// `map` gets the point's index and its fraction t from 0 to 1 and returns (u, v). `n` must be at
// least 2, because a single point would make t 0/0.
template <class Map>
void stroke_face_curve(const FacePen& pen, std::size_t n, Map map, float width, float alpha) {
    std::vector<tk::Vec2> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const auto [u, v] = map(i, t);
        pts[i] = pen.at(u, v);
    }
    pen.painter->polyline(pts, false, stroke_of(width, face_scaled(pen.colour, alpha)));
}

// Draws a curve with a glow beneath it: a gradient mesh first, then a wide faint line, then the
// thin solid line on top. `n` must be at least 2 here too.
template <class Map>
void fill_face_curve(const FacePen& pen, std::size_t n, Map map) {
    tk::shape::Mesh mesh;
    std::vector<tk::Vec2> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const auto [u, v] = map(i, t);
        pts[i] = pen.at(u, v);
        // The glow fades out smoothly within a ninth of the box width from either side: at u = 0.5
        // the vertex has the full 0.22, at u = 0 nothing.
        const float s = std::clamp(std::min(u, 1.0f - u) * 9.0f, 0.0f, 1.0f);
        const float a = 0.22f * s * s * (3.0f - 2.0f * s);
        mesh.vertices.push_back({pts[i], {}, face_scaled(pen.colour, a)});
        // The lower edge is transparent and 0.48 below the curve, or at the bottom of the box if
        // that is nearer, so the fill dissolves downward.
        mesh.vertices.push_back({pen.at(u, std::min(v + 0.48f, 1.0f)), {}, tk::Color32{}});
        // Each point adds an even vertex on the curve and an odd one below. From the second point
        // on, two triangles join it to the previous pair: i = 1 gives 0, 1, 2 and 1, 2, 3.
        if (i > 0) {
            const auto k = static_cast<std::uint32_t>(i);
            mesh.indices.insert(mesh.indices.end(),
                                {2 * k - 2, 2 * k - 1, 2 * k, 2 * k - 1, 2 * k, 2 * k + 1});
        }
    }
    pen.painter->mesh(std::move(mesh));
    pen.painter->polyline(pts, false, stroke_of(5.0f, face_scaled(pen.colour, 0.09f)));
    pen.painter->polyline(pts, false, stroke_of(1.65f, pen.colour));
}

void paint_face_dot(const FacePen& pen, float u, float v) {
    const tk::Vec2 p = pen.at(u, v);
    pen.painter->circle_filled(p, 5.0f, face_scaled(pen.colour, 0.22f));
    pen.painter->circle_filled(p, 2.65f, pen.colour);
}

// Picks the nearest sample instead of interpolating: 0.38 × 48 = 18.24 gives 18. The result stays
// within 0 to 48, but the marker must not be NaN.
std::size_t marker_index(float marker) {
    return static_cast<std::size_t>(std::clamp(std::round(marker * 48.0f), 0.0f, 48.0f));
}

// Thirteen faint curves blend from the range's start to its end, with the two extremes brighter.
// The current curve and its dot come last so that they lie on top.
void paint_response(const FacePen& pen, const face::Response& f) {
    for (int j = 0; j <= 12; ++j) {
        const float fr = static_cast<float>(j) / 12.0f;
        stroke_face_curve(
            pen, kFacePoints,
            [&](std::size_t i, float t) {
                return std::pair{t, f.range_start[i] * (1.0f - fr) + f.range_end[i] * fr};
            },
            1.0f, j == 0 || j == 12 ? 0.29f : 0.18f);
    }
    fill_face_curve(pen, kFacePoints, [&](std::size_t i, float t) {
        return std::pair{t, f.current[i]};
    });
    paint_face_dot(pen, f.marker, f.current[marker_index(f.marker)]);
}

// Levels 0 to 1 map to v from 0.93 up to 0.06. The faint curves go from the input `a` to the
// result `b`, which is then drawn in full with the dot on it.
void paint_transfer(const FacePen& pen, const face::Transfer& f) {
    for (int j = 0; j <= 8; ++j) {
        const float fr = static_cast<float>(j) / 8.0f;
        stroke_face_curve(
            pen, kFacePoints,
            [&](std::size_t i, float t) {
                return std::pair{0.02f + 0.96f * t,
                                 0.93f - 0.87f * (f.a[i] * (1.0f - fr) + f.b[i] * fr)};
            },
            1.0f, 0.21f);
    }
    fill_face_curve(pen, kFacePoints, [&](std::size_t i, float t) {
        return std::pair{0.02f + 0.96f * t, 0.93f - 0.87f * f.b[i]};
    });
    const std::size_t k = marker_index(f.marker);
    paint_face_dot(pen, 0.02f + 0.96f * f.marker, 0.93f - 0.87f * f.b[k]);
}

void paint_harmonics(const FacePen& pen, const face::Harmonics& f) {
    // `face_peak` never returns less than 0.001, so silent harmonics draw flat lines instead of
    // dividing by zero.
    const float p = face_peak(f.a, f.b);
    // Stops at 11/12 on purpose: the filled curve below is exactly the fr = 1 case of the same
    // formula, with u = 0.9t and the offset 0.11 + 0.5 = 0.61.
    for (int j = 0; j <= 11; ++j) {
        const float fr = static_cast<float>(j) / 12.0f;
        stroke_face_curve(
            pen, 64,
            [&](std::size_t i, float t) {
                return std::pair{
                    0.9f * t + 0.1f * (1.0f - fr),
                    0.22f * (fr - 0.5f) + 0.5f - 0.37f * (f.a[i] * (1.0f - fr) + f.b[i] * fr) / p};
            },
            1.06f, 0.21f + 0.014f * static_cast<float>(j));
    }
    fill_face_curve(pen, 64, [&](std::size_t i, float t) {
        return std::pair{0.9f * t, 0.61f - 0.37f * f.b[i] / p};
    });
}

// The curve is exp(-2.7t²/k), where k is the time as a share of the parameter's maximum. The nine
// faint curves use k from 0.01 to 1 in equal ratios. With `rising`, v grows from 0.11, so the line
// runs downward on screen.
void paint_envelope(const FacePen& pen, const face::Envelope& f) {
    const float r = f.time / f.scale;
    const auto height = [&](float t, float k) {
        const float e = std::exp(-2.7f * t * t / k);
        return 0.11f + 0.78f * (f.rising ? 1.0f - e : e);
    };
    for (int m = -8; m <= 0; ++m) {
        const float k = std::pow(10.0f, static_cast<float>(m) / 4.0f);
        stroke_face_curve(
            pen, 48,
            [&](std::size_t, float t) {
                return std::pair{t, height(t, k)};
            },
            1.0f, 0.23f);
    }
    fill_face_curve(pen, 64, [&](std::size_t, float t) { return std::pair{t, height(t, r)}; });
    // At this t the exponent is exactly -1, so the dot keeps its height and only moves sideways
    // with the time: r = 1 gives 0.61, r = 0.25 gives 0.30.
    const float w = std::sqrt(r / 2.7f);
    paint_face_dot(pen, w, height(w, r));
}

// Draws everything twice, mirrored about the middle line by `s`: faint steps from `a` to `b`, then
// `b` itself as a strong line.
void paint_blend_face(const FacePen& pen, const face::Blend& f) {
    for (const float s : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 8; ++j) {
            const float fr = static_cast<float>(j) / 8.0f;
            stroke_face_curve(
                pen, kFacePoints,
                [&](std::size_t i, float t) {
                    return std::pair{t, 0.5f + 0.45f * s * (f.a[i] * (1.0f - fr) + f.b[i] * fr)};
                },
                1.0f, j == 0 ? 0.45f : 0.25f);
        }
        stroke_face_curve(
            pen, kFacePoints,
            [&](std::size_t i, float t) {
                return std::pair{t, 0.5f + 0.45f * s * f.b[i]};
            },
            1.6f, 1.0f);
    }
}

void paint_width_face(const FacePen& pen, float value) {
    // The root makes small widths visible: 0.25 already gives half the spread of 1. At 0 or below
    // every u is 0.5 and the figure collapses to a vertical line.
    const float g = std::sqrt(std::max(value, 0.0f));
    for (int b = 0; b <= 16; ++b) {
        const float phi = (static_cast<float>(b) / 16.0f - 0.5f) * 0.85f * kFacePi;
        const float k = b == 0 || b == 8 || b == 16 ? 0.9f : 0.35f;
        stroke_face_curve(
            pen, 64,
            [&](std::size_t, float t) {
                const float th = 2.0f * kFacePi * t;
                const float s = std::sin(th);
                const float u = 0.5f + (0.24f * s * std::cos(phi) + std::sin(phi) * std::cos(th)) *
                                           0.48f * g * (1.0f - 0.3f * s * s);
                const float v = 0.5f + 0.44f * (-0.16f * std::sin(phi) * std::cos(th) +
                                                (0.45f * std::cos(phi) + 0.55f) * s);
                return std::pair{u, v};
            },
            1.1f, k);
    }
}

void paint_balance_face(const FacePen& pen, float value) {
    // Polar coordinates around a pivot at the bottom centre (0.5, 0.95): p = 0.5 points straight
    // up, and 0 and 1 lean 0.38π to either side.
    const auto point = [](float p, float rho) {
        const float a = (p - 0.5f) * 0.76f * kFacePi;
        return std::pair{0.5f + 0.5f * rho * std::sin(a), 0.95f - 0.83f * rho * std::cos(a)};
    };
    for (int g = 0; g <= 5; ++g) {
        const float rho = 0.28f + 0.14f * static_cast<float>(g);
        stroke_face_curve(
            pen, 36, [&](std::size_t, float t) { return point(t, rho); }, 1.0f, 0.24f);
    }
    // Seventeen rays form a soft needle, with opacity falling from 0.98 at the value to about 0.07
    // at 0.12 away. Near the ends the clamp stacks the outer rays on the limit instead of swinging
    // past it.
    for (int o = -8; o <= 8; ++o) {
        const float r = 0.015f * static_cast<float>(o);
        const auto [u, v] = point(std::clamp(value + r, 0.0f, 1.0f), 1.0f);
        pen.painter->line_segment(
            pen.at(0.5f, 0.95f), pen.at(u, v),
            stroke_of(1.5f, face_scaled(pen.colour, 0.98f - 7.6f * std::abs(r))));
    }
    const auto [u, v] = point(value, 1.0f);
    paint_face_dot(pen, u, v);
}

void paint_link_face(const FacePen& pen, float value) {
    for (const float s : {-1.0f, 1.0f}) {
        for (int j = 0; j <= 6; ++j) {
            const float fr = static_cast<float>(j) / 6.0f;
            // The upper and lower groups shift in opposite directions by up to 0.94 radians at
            // value 0. At 1 the phase is zero and all waves run parallel.
            const float phase = s * (1.0f - value) * 0.94f * fr;
            stroke_face_curve(
                pen, 64,
                [&](std::size_t, float t) {
                    return std::pair{t, 0.5f + s * (0.08f + 0.1f * fr) +
                                            0.23f * std::sin(2.0f * kFacePi * t + phase)};
                },
                1.03f, j == 6 ? 0.94f : 0.26f);
        }
    }
}

}  // namespace

FaceCurve contour_face_curve(const dsp::Patch& patch, std::size_t param, std::size_t band,
                             std::uint32_t sample_rate, float control) {
    dsp::Patch p = patch;
    p.values[param] = control;
    // The gains come from the full patch with only `param` replaced, so the other settings still
    // count. The other two bands are zeroed afterwards to show this band alone.
    std::array<float, 3> gains = dsp::contour_band_gains(p);
    for (std::size_t k = 0; k < 3; ++k)
        if (k != band)
            gains[k] = 0.0f;
    std::array<float, kFacePoints> f{};
    for (std::size_t i = 0; i < kFacePoints; ++i)
        f[i] = face_tilt_curve(band, i);
    (void)dsp::contour_response_db(gains, sample_rate, f);
    FaceCurve out{};
    // 0 dB sits at 0.14 and cuts go down: -6 dB gives 0.59.
    for (std::size_t i = 0; i < kFacePoints; ++i)
        out[i] = std::clamp(0.14f - 0.075f * f[i], 0.06f, 0.94f);
    return out;
}

// Returns null for a parameter without a face, so callers must check before passing the result on
// to `paint_parameter_face`.
FaceHandle build_parameter_face(std::size_t param, const dsp::Patch& patch,
                                std::uint32_t sample_rate) {
    using namespace dsp::param_id;
    switch (param) {
        case kLowCut:
        case kBass:
        case kBody:
        case kPresence:
        case kAir:
            return std::make_shared<const ParameterFace>(tone_face(param, patch, sample_rate));
        case kBassControl:
        case kLowMidControl:
        case kHarshnessControl: {
            // Relies on the three control ids being consecutive and in band order.
            const std::size_t band = param - kBassControl;
            face::Response r;
            r.current = contour_face_curve(patch, param, band, sample_rate, patch.values[param]);
            // 0.14 is the 0 dB height of `contour_face_curve`, so the range starts as a flat line
            // and ends at the control's full 100.
            r.range_start.fill(0.14f);
            r.range_end = contour_face_curve(patch, param, band, sample_rate, 100.0f);
            r.marker = 0.5f;
            return std::make_shared<const ParameterFace>(r);
        }
        case kRatio: {
            // Amount and mix are forced to 100 on a copy, so the curve shows the ratio at full
            // effect however far those two are turned down. The threshold stays the user's.
            dsp::Patch p = patch;
            p.values[kAmount] = 100.0f;
            p.values[kCompressionMix] = 100.0f;
            face::Transfer t;
            for (std::size_t i = 0; i < kFacePoints; ++i)
                t.a[i] = static_cast<float>(i) / 48.0f;
            t.b = reduce_points_by_curve(t.a, patch.values[kThreshold], p);
            t.marker = 0.38f;
            return std::make_shared<const ParameterFace>(t);
        }
        case kAttack:
        case kRelease:
        case kLimiterRelease: {
            const float scale = dsp::param_descriptor(param).max;
            return std::make_shared<const ParameterFace>(
                face::Envelope{param == kAttack, patch.values[param], scale});
        }
        case kCompressionMix: {
            face::Blend b;
            for (std::size_t i = 0; i < kFacePoints; ++i)
                b.a[i] = face_reference_curve(i);
            b.b = map_points_through_curve(b.a, patch);
            return std::make_shared<const ParameterFace>(b);
        }
        case kSaturationMix: {
            const std::array<float, 142> h = dsp::colour_harmonics(patch, sample_rate, -9.0f);
            face::Harmonics f;
            // Values 0 to 63 become the starting curve and 64 to 127 the final one, matching the
            // 64 points that `paint_harmonics` reads from each.
            std::copy_n(h.begin(), 64, f.a.begin());
            std::copy_n(h.begin() + 64, 64, f.b.begin());
            return std::make_shared<const ParameterFace>(f);
        }
        case kWidth:
            return std::make_shared<const ParameterFace>(face::StereoWidth{});
        case kBalance:
            return std::make_shared<const ParameterFace>(face::PanBalance{});
        case kStereoLink:
            return std::make_shared<const ParameterFace>(face::Link{});
        default:
            return nullptr;
    }
}

FaceHandle parameter_face_model(tk::Ui& ui, std::size_t param, const dsp::Patch& patch,
                                std::uint32_t sample_rate) {
    // The id combines the surrounding interface id with the parameter, so the same parameter shown
    // in two places with different ids has two entries.
    const tk::Id id = ui.id().with("dizirev.parameter.face").with(param);
    tk::Memory& memory = ui.memory();
    if (const FaceCacheEntry* cached = memory.get<FaceCacheEntry>(id);
        cached != nullptr && cached->patch == patch && cached->rate == sample_rate)
        return cached->face;
    memory.remove<FaceCacheEntry>(id);
    FaceHandle face = build_parameter_face(param, patch, sample_rate);
    ++built_counter(ui.ctx());
    // A null face is stored as well, so a parameter without one is not built again each frame.
    memory.insert<FaceCacheEntry>(id, FaceCacheEntry{patch, sample_rate, face});
    return face;
}

std::size_t parameter_faces_built(tk::Context& ctx) {
    return built_counter(ctx);
}

// The box is centred 3 above the knob's middle. A knob of 80 × 60 gives a width of min(66, 87.6) =
// 66 and a height of min(47, 44.88) = 44.88. The lower limits win on tiny knobs, where the box may
// exceed the knob.
tk::Rect face_box(tk::Rect knob) {
    const float width = knob.width();
    const float height = knob.height();
    const float cx = knob.center().x;
    const float cy = knob.center().y - 3.0f;
    const float wa = width - 14.0f;
    float w = std::isnan(wa) ? 1.46f * height : std::min(wa, 1.46f * height);
    w = std::clamp(w, 22.0f, 130.0f);
    const float ha = height - 13.0f;
    float h = std::isnan(ha) ? 0.68f * w : std::min(ha, 0.68f * w);
    h = std::max(h, 14.0f);
    return {{cx - w / 2.0f, cy - h / 2.0f}, {cx + w / 2.0f, cy + h / 2.0f}};
}

float face_peak(std::span<const float> a, std::span<const float> b) {
    float peak = 0.001f;
    for (const float v : a)
        peak = std::max(peak, std::abs(v));
    for (const float v : b)
        peak = std::max(peak, std::abs(v));
    return peak;
}

void paint_parameter_face(const ParameterFace& face, const tk::Painter& painter,
                          const FaceKnob& knob, tk::Color32 text_colour, tk::Color32 colour) {
    // The pen keeps a pointer to the painter, so it must not outlive this call. Emphasis mixes in
    // 35 % of the text colour: channels 100 and 200 give 135.
    const FacePen pen{&painter, face_box(knob.rect),
                      knob.emphasis ? face_mixed(colour, text_colour, 0.35f) : colour};
    const float value = knob.value;
    // The last branch takes whatever the others do not, so a new model type needs its own branch
    // or it is painted as a link face.
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, face::Response>)
                paint_response(pen, f);
            else if constexpr (std::is_same_v<T, face::Blend>)
                paint_blend_face(pen, f);
            else if constexpr (std::is_same_v<T, face::Transfer>)
                paint_transfer(pen, f);
            else if constexpr (std::is_same_v<T, face::Harmonics>)
                paint_harmonics(pen, f);
            else if constexpr (std::is_same_v<T, face::Envelope>)
                paint_envelope(pen, f);
            else if constexpr (std::is_same_v<T, face::StereoWidth>)
                paint_width_face(pen, value);
            else if constexpr (std::is_same_v<T, face::PanBalance>)
                paint_balance_face(pen, value);
            else
                paint_link_face(pen, value);
        },
        face);
}

}  // namespace dizirev::app
