// Parameter faces: the small drawing in the middle of seventeen knobs (a tone band's response
// with the range it reaches, a contour band's reach, the compressor's transfer curve, an envelope,
// the saturated test wave, or a plain symbol). Building a face runs the engine's response
// functions, so `parameter_face_model` builds it once and keeps it in the toolkit's memory, keyed
// by the parameter and guarded by the patch and sample rate it was built from; the painter draws
// the shared record every frame from vector shapes.
//
// Interface thread only; a face record is immutable once built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "app/views/controls_model.hpp"
#include "dsp/params.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

namespace face {
// Curves are vertical fractions of the face box (0 top, 1 bottom); the marker lies in 0..1.
struct Response {
    FaceCurve current{};
    FaceCurve range_start{};
    FaceCurve range_end{};
    float marker = 0.0f;
};
struct Blend {
    FaceCurve a{};
    FaceCurve b{};
};
struct Transfer {
    FaceCurve a{};
    FaceCurve b{};
    float marker = 0.0f;
};
struct Harmonics {
    std::array<float, 64> a{};
    std::array<float, 64> b{};
};
struct Envelope {
    bool rising = false;
    float time = 0.0f;
    float scale = 1.0f;  // never 0
};
struct StereoWidth {};
struct PanBalance {};
struct Link {};
}  // namespace face

using ParameterFace = std::variant<face::Response, face::Blend, face::Transfer, face::Harmonics,
                                   face::Envelope, face::StereoWidth, face::PanBalance, face::Link>;
using FaceHandle = std::shared_ptr<const ParameterFace>;

// Builds the face of `param` for the patch and sample rate (none for a parameter without one).
[[nodiscard]] FaceHandle build_parameter_face(std::size_t param, const dsp::Patch& patch,
                                              std::uint32_t sample_rate);
// The heights of a contour band's face with its control at `control`.
[[nodiscard]] FaceCurve contour_face_curve(const dsp::Patch& patch, std::size_t param,
                                           std::size_t band, std::uint32_t sample_rate,
                                           float control);

// The face kept under the interface's id for `param`: rebuilt only when the patch (compared
// exactly, so a NaN never matches) or the sample rate differs from the one it was built from.
[[nodiscard]] FaceHandle parameter_face_model(tk::Ui& ui, std::size_t param,
                                              const dsp::Patch& patch, std::uint32_t sample_rate);
// How many faces this context has built (for tests and the bench).
[[nodiscard]] std::size_t parameter_faces_built(tk::Context& ctx);

// [SECTION] Painting

struct FaceKnob {
    tk::Rect rect;
    float value = 0.0f;  // the knob's normalised position
    bool emphasis = false;
};

// The box a face is drawn in for a knob's rectangle.
[[nodiscard]] tk::Rect face_box(tk::Rect knob);
// The largest magnitude of both lists, never below 0.001.
[[nodiscard]] float face_peak(std::span<const float> a, std::span<const float> b);

// Draws the face of one knob: fan curves, then the filled curve, then the dot.
void paint_parameter_face(const ParameterFace& face, const tk::Painter& painter,
                          const FaceKnob& knob, tk::Color32 text_colour, tk::Color32 colour);

}  // namespace dizirev::app
