// What the controls area computes before it paints: the colours of pages and parameters, the
// seven plate skins and the interface style each tints, the row of cells a page shows (which
// parameters, which face, how wide), the curves behind the parameter faces, and meter readings
// made safe for the painters. Pure functions, usable on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/geometry.hpp"
#include "studio/components/instrument/plate_skin.hpp"

namespace dizirev::app {

// The controls pages: 0..5 the stages (Tone, Contour, Dynamics, Colour, Image, Limit), 6 the
// Overview.
inline constexpr std::uint8_t kOverviewPage = 6;
inline constexpr std::size_t kPageCount = 7;

// [SECTION] Colours

// A colour mixed toward another (each channel, rounded) and a colour at a share of its strength.
[[nodiscard]] tk::Color32 mix_toward(tk::Color32 a, tk::Color32 b, float t);
[[nodiscard]] tk::Color32 at_share(tk::Color32 c, float share);

// A page's accent (6: the Overview's teal); a parameter's accent.
[[nodiscard]] tk::Color32 stage_accent(const AppPalette& palette, std::uint8_t stage);
[[nodiscard]] tk::Color32 param_accent(const AppPalette& palette, std::size_t param);

// [SECTION] Plates

[[nodiscard]] studio::PlateSkin plate_skin(std::uint8_t page);
// The interface style a plate tints: a dark base under a light ink, a light one under a dark ink.
[[nodiscard]] kit::ThemePalette tinted_style(const studio::PlateSkin& skin);
// Each level in dB as a share of a 48 dB scale: 0 dB and above 1, -48 dB and below 0.
[[nodiscard]] std::array<float, 2> gain_reduction_fractions(std::array<float, 2> levels_db);

// A meter reading as the painters take it: a finite number; -inf (silence) and NaN read as
// `floor`, +inf as `ceiling`.
[[nodiscard]] float safe_reading(float value, float floor, float ceiling);

// [SECTION] The row of a page

// The face of a cell: 0..15 a knob with that cap style, 16 a knob with its parameter face, 18 a
// slide, 19 the ring dial fed with a live contour value.
inline constexpr std::uint8_t kFaceParameter = 16;
inline constexpr std::uint8_t kFaceSlide = 18;
inline constexpr std::uint8_t kFaceRing = 19;

struct CellFace {
    std::uint8_t code = 0;
    float weight = 1.0f;
};
[[nodiscard]] CellFace row_cell_face(std::uint8_t page, std::size_t param);
// The parameters a page shows, in order.
[[nodiscard]] std::vector<std::uint32_t> page_parameters(std::uint8_t page);

struct RowCell {
    std::uint32_t param = 0;
    tk::Rect rect;
    std::uint8_t face = 0;
};

struct StageRowLayout {
    std::vector<RowCell> cells;
    tk::Rect area;
    std::uint8_t page = 0;
    // Empty (+inf, +inf, -inf, -inf) when the row has no plate picture.
    tk::Rect plate;
    float controls_right = 0.0f;  // the right edge of the cells; the stage column lies beyond
    [[nodiscard]] bool has_plate() const { return plate.min.x < plate.max.x; }
    // The column for the stage's power switch and reset button (empty on the Overview).
    [[nodiscard]] tk::Rect stage_column() const {
        return {{controls_right, area.min.y}, {area.max.x, area.max.y}};
    }
};
[[nodiscard]] StageRowLayout stage_row_layout(tk::Rect area, std::uint8_t page);

// [SECTION] Curves of the parameter faces (49 points each)

inline constexpr std::size_t kFacePoints = 49;
using FaceCurve = std::array<float, kFacePoints>;

// Three bumps at 0.23, 0.44 and 0.71 of the width.
[[nodiscard]] float face_reference_curve(std::size_t i);
// Band 0..2 (85, 330, 4400 Hz): the frequencies of five octaves centred on the band.
[[nodiscard]] float face_tilt_curve(std::size_t band, std::size_t i);
// Each linear value through the static compressor curve of `patch`, in dB and back.
[[nodiscard]] FaceCurve map_points_through_curve(const FaceCurve& values, const dsp::Patch& patch);
// Each value lowered by the compressor's reduction at its level; never below 0.
[[nodiscard]] FaceCurve reduce_points_by_curve(const FaceCurve& values, float offset_db,
                                               const dsp::Patch& patch);

}  // namespace dizirev::app
