/*
 * Supplies the pure look-up and geometry behind the controls area: colours, plate skins, the cells
 * of each page's row and the curves some dial faces draw. The row is built in one pass: the page
 * picks its parameter list, each parameter picks a face with a weight, and the layout turns those
 * weights into cell widths beside the plate. Skins feed a tinted palette, so a plate's text and
 * borders follow from its own colours. Nothing here keeps state between calls, so the functions
 * can be called in any order.
 */
#include "app/views/controls_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::app {

namespace {

std::uint8_t model_byte(float v) {
    // Written as a negated test so that NaN fails it too and gives 0 like a negative value;
    // casting NaN to an integer would be undefined. The upper limit is applied before the cast for
    // the same reason.
    if (!(v >= 0.0f))
        return 0;
    return static_cast<std::uint8_t>(std::min(std::round(v), 255.0f));
}

tk::Color32 skin_hex(std::uint32_t rgb) {
    return tk::Color32::from_hex(rgb);
}

}  // namespace

// [SECTION] Colours

tk::Color32 mix_toward(tk::Color32 a, tk::Color32 b, float t) {
    // Alpha is mixed by the same share as the colours. With t at 0 the result is a, at 1 it is b;
    // a channel going from 100 to 200 at 0.13 becomes 113.
    const auto m = [t](std::uint8_t x, std::uint8_t y) {
        return model_byte(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Scales alpha together with the colour channels, so a share of 0.5 halves all four. A share above
// 1 saturates at 255.
tk::Color32 at_share(tk::Color32 c, float share) {
    const auto s = [share](std::uint8_t x) { return model_byte(static_cast<float>(x) * share); };
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

tk::Color32 stage_accent(const AppPalette& palette, std::uint8_t stage) {
    // The theme is told from the background's red channel alone; stages 2 and 5 need this because
    // their accents differ between dark and light.
    const bool dark = palette.background.r < 128;
    switch (stage) {
        case 0:
            return palette.blue;
        case 1:
            return palette.violet;
        case 2:
            return dark ? skin_hex(0xF9C393) : palette.orange;
        case 3:
            return palette.amber;
        case 4:
            return palette.teal;
        case 5:
            return dark ? skin_hex(0xDAFA48) : skin_hex(0x506112);
        default:
            return palette.teal;
    }
}

tk::Color32 param_accent(const AppPalette& palette, std::size_t param) {
    // These parameters keep a fixed colour whatever their stage; the rest fall through to the
    // accent of the stage they belong to.
    switch (param) {
        case 2:
        case 6:
        case 11:
        case 14:
        case 15:
        case 18:
        case 25:
            return palette.blue;
        case 4:
        case 10:
        case 23:
        case 31:
            return palette.teal;
        case 8:
        case 12:
        case 16:
        case 22:
            return palette.violet;
        case 9:
        case 29:
            return palette.orange;
        default:
            break;
    }
    // Must stay ahead of the table access below, which has no bounds check of its own.
    if (param >= dsp::kParamCount)
        return palette.teal;
    return stage_accent(palette, static_cast<std::uint8_t>(dsp::kParamTable[param].stage));
}

// [SECTION] Plates

studio::PlateSkin plate_skin(std::uint8_t page) {
    struct Row {
        const char* face;
        std::array<std::uint32_t, 4> colours;
        std::array<std::uint8_t, 2> codes;
    };
    static constexpr std::array<Row, kPageCount> kSkins{{
        {"digital", {0xCDD8DF, 0x121D28, 0x163852, 0x46DDF9}, {7, 8}},
        {"serif", {0x260F40, 0xFFE9FF, 0xE499FE, 0xFFB569}, {9, 3}},
        {"serif", {0x28312F, 0xFFEDCD, 0xD99362, 0xFFC16D}, {1, 9}},
        {"script", {0xFFCC39, 0x211513, 0xB33314, 0xFF6A1D}, {10, 2}},
        {"serif", {0x042C2A, 0xD9FFE9, 0xE2CB7D, 0x59EFC4}, {3, 1}},
        {"barlow", {0x222428, 0xF3F1DD, 0xDAFA48, 0xDAFB57}, {6, 10}},
        {"digital", {0x10172C, 0xD7E8FF, 0x729AFF, 0x45FFEB}, {6, 4}},
    }};
    // A page past the end takes the last row instead of reading outside the table.
    const Row& row = kSkins[std::min<std::size_t>(page, kPageCount - 1)];
    studio::PlateSkin skin;
    skin.typeface = row.face;
    for (std::size_t i = 0; i < 4; ++i)
        skin.colours[i] = skin_hex(row.colours[i]);
    skin.codes = row.codes;
    return skin;
}

kit::ThemePalette tinted_style(const studio::PlateSkin& skin) {
    const auto& c = skin.colours;
    // Judged by the ink, not the surface: light text implies a dark plate. Ink 0x121D28 has red 18
    // and selects the light base palette, 0xFFE9FF has red 255 and selects the dark one.
    const bool dark_base = c[1].r >= 126;
    kit::ThemePalette p = app_palette(dark_base);
    p.surface = c[0];
    p.text = c[1];
    // Muted text stays close to the ink, 13% of the way to the surface, while the border goes 73%
    // of the way. The subtle fill runs the other way, from surface towards ink.
    p.muted = mix_toward(c[1], c[0], 0.13f);
    p.border = mix_toward(c[1], c[0], 0.73f);
    p.accent_text = dark_base ? c[3] : c[2];
    p.subtle = mix_toward(c[0], c[1], 0.12f);
    return p;
}

std::array<float, 2> gain_reduction_fractions(std::array<float, 2> levels_db) {
    std::array<float, 2> out{};
    for (std::size_t i = 0; i < 2; ++i) {
        // Maps -48 dB to 0 and 0 dB to 1, so -12 dB gives 0.75. A NaN level becomes -1000 here and
        // ends as 0.
        const float x = safe_reading(levels_db[i], -1000.0f, 1000.0f);
        out[i] = std::clamp(x / 48.0f + 1.0f, 0.0f, 1.0f);
    }
    return out;
}

float safe_reading(float value, float floor, float ceiling) {
    // NaN needs its own test because std::clamp would hand it back unchanged. Infinities are
    // limited by the clamp; floor must not exceed ceiling.
    if (std::isnan(value))
        return floor;
    return std::clamp(value, floor, ceiling);
}

// [SECTION] The row of a page

CellFace row_cell_face(std::uint8_t page, std::size_t param) {
    switch (page) {
        case kOverviewPage:
            if (param == 27)
                return {kFaceSlide, 0.64f};
            if (param == 0)
                return {2, 1.9f};
            return {5, 1.0f};
        case 0:
            if (param == 1)
                return {7, 1.0f};
            if (param == 2)
                return {kFaceParameter, 1.09f};
            return {kFaceSlide, 1.0f};
        case 1:
            return {kFaceRing, 1.0f};
        case 2: {
            // Indexed by the parameter's number less 13, so the entries must stay in parameter
            // order and match the range test below.
            static constexpr std::array<CellFace, 7> kDynamics{{{2, 1.32f},
                                                                {kFaceParameter, 1.15f},
                                                                {kFaceParameter, 1.0f},
                                                                {kFaceParameter, 1.0f},
                                                                {0, 0.65f},
                                                                {5, 0.85f},
                                                                {8, 0.88f}}};
            if (param >= 13 && param <= 19)
                return kDynamics[param - 13];
            return {kFaceParameter, 1.0f};
        }
        case 3:
            if (param == 20)
                return {10, 1.13f};
            if (param == 21)
                return {0, 0.54f};
            return {kFaceParameter, 1.68f};
        case 4:
            if (param == 24 || param == 26)
                return {3, 0.73f};
            return {kFaceParameter, 1.38f};
        case 5: {
            static constexpr std::array<CellFace, 4> kLimit{
                {{kFaceSlide, 0.71f}, {6, 1.12f}, {kFaceParameter, 1.36f}, {4, 0.64f}}};
            if (param >= 27 && param <= 30)
                return kLimit[param - 27];
            return {kFaceParameter, 1.36f};
        }
        default:
            return {0, 1.0f};
    }
}

std::vector<std::uint32_t> page_parameters(std::uint8_t page) {
    // The overview and page 0 use hand-picked lists, whose order is the order of the cells. Other
    // stages collect their continuous parameters in table order, and an unknown page gets an empty
    // list.
    if (page == kOverviewPage)
        return {0, 4, 18, 22, 23, 27};
    if (page == 0)
        return {1, 2, 4, 6, 8, 9};
    std::vector<std::uint32_t> out;
    if (page > 5)
        return out;
    for (std::uint32_t p = 0; p < dsp::kContinuousCount; ++p)
        if (static_cast<std::uint8_t>(dsp::kParamTable[p].stage) == page)
            out.push_back(p);
    return out;
}

StageRowLayout stage_row_layout(tk::Rect area, std::uint8_t page) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    StageRowLayout out;
    out.area = area;
    out.page = page;
    // An inside-out rectangle stands for no plate. It remains when the page has none or the cells
    // leave it no more than one point.
    out.plate = tk::Rect{{kInf, kInf}, {-kInf, -kInf}};
    const float w = area.width();
    const float h = area.height();
    const float m = w > 740.0f ? 10.0f : 6.0f;
    const float g = page == kOverviewPage ? 0.0f : (w < 660.0f ? 41.0f : 48.0f);
    out.controls_right = area.max.x - g;
    const float d = out.controls_right - area.min.x - 2.0f * m;

    // Limits the plate by both width and height, so a low area does not get an overly wide plate.
    // A height that is not a number leaves only the width to decide.
    const auto share = [&](float of_d, float of_h) {
        const float by_h = of_h * h;
        return std::isnan(by_h) ? of_d * d : std::min(of_d * d, by_h);
    };
    float plate = 0.0f;
    switch (page) {
        case 1:
            plate = share(0.32f, 1.34f);
            break;
        case 2:
            plate = share(0.205f, 0.92f);
            break;
        case 3:
            plate = share(0.31f, 1.12f);
            break;
        case 4:
            plate = share(0.24f, 0.97f);
            break;
        case 5:
            plate = share(0.245f, 0.96f);
            break;
        case kOverviewPage:
            plate = share(0.274f, 1.35f);
            break;
        default:
            break;
    }

    const std::vector<std::uint32_t> params = page_parameters(page);
    const std::size_t n = params.size();
    if (n == 0)
        return out;
    float weights = 0.0f;
    for (const std::uint32_t p : params)
        weights += row_cell_face(page, p).weight;
    const float per_cell = d > 700.0f ? 75.0f : 55.0f;
    const float nf = static_cast<float>(n);
    // The plate gives way first: it shrinks, down to nothing, to leave 75 or 55 points per cell.
    plate = std::min(plate, std::max(d - per_cell * nf, 0.0f));
    // Each cell gets an equal base of at most 68 points, and the rest is shared by weight. An
    // overview area 800 by 300 has d = 780 and a plate of 213.72, leaving 158.28 to spare over
    // weights of 6.54; parameter 0, weighing 1.9, becomes about 114 points wide.
    const float base = std::min((d - plate) / nf, 68.0f);
    const float spare = std::max(d - plate - nf * base, 0.0f);
    const std::size_t plate_at = page == 4 ? 2 : 0;

    float cursor = area.min.x + m;
    for (std::size_t i = 0; i < n; ++i) {
        if (plate > 1.0f && i == plate_at) {
            // On page 4 the plate sits between the second and third cells. Elsewhere it starts at
            // the area's edge and covers the left margin too, so in both cases its right edge
            // meets the next cell.
            const float left = page == 4 ? cursor : area.min.x;
            const float right = left + plate + (page == 4 ? 0.0f : m);
            out.plate = tk::Rect{{left, area.min.y}, {right, area.max.y}};
            cursor += plate;
        }
        const CellFace face = row_cell_face(page, params[i]);
        const float width = face.weight * spare / weights + base;
        out.cells.push_back(RowCell{
            params[i], tk::Rect{{cursor, area.min.y}, {cursor + width, area.max.y}}, face.code});
        cursor += width;
    }
    return out;
}

// [SECTION] Curves of the parameter faces

float face_reference_curve(std::size_t i) {
    const float x = static_cast<float>(i) / 48.0f;
    const auto bump = [x](float c, float w) {
        const float u = (x - c) / w;
        return std::exp(-u * u);
    };
    // Three bell curves over a floor of 0.04. The highest point, near i = 11, reaches about 0.98,
    // so the curve stays between 0 and 1.
    return 0.04f + 0.89f * bump(0.23f, 0.106f) + 0.26f * bump(0.44f, 0.16f) +
           0.57f * bump(0.71f, 0.094f);
}

float face_tilt_curve(std::size_t band, std::size_t i) {
    static constexpr std::array<float, 3> kCentres{85.0f, 330.0f, 4400.0f};
    const float centre = kCentres[std::min<std::size_t>(band, 2)];
    // Spreads 48 steps over five doublings centred on i = 24. Band 1 runs from about 58 through
    // 330 to about 1867; a band above 2 uses the last centre.
    return centre * std::exp2((static_cast<float>(i) / 48.0f - 0.5f) * 5.0f);
}

FaceCurve map_points_through_curve(const FaceCurve& values, const dsp::Patch& patch) {
    FaceCurve out{};
    for (std::size_t i = 0; i < kFacePoints; ++i) {
        // Takes linear amplitudes, converts them to decibels for the compressor curve and back
        // again. Values should be above zero: the logarithm of zero is minus infinity, and of a
        // negative number NaN.
        const float db = 20.0f * std::log10(values[i]);
        out[i] = std::pow(10.0f, dsp::compressor_curve_db(patch, db) / 20.0f);
    }
    return out;
}

FaceCurve reduce_points_by_curve(const FaceCurve& values, float offset_db,
                                 const dsp::Patch& patch) {
    FaceCurve out{};
    for (std::size_t i = 0; i < kFacePoints; ++i) {
        const float v = values[i];
        // Here the points are heights on a scale where 1 spans 28 dB and 0.38 stands for
        // offset_db. With an offset of -20, a height of 0.88 is -6 dB; if the curve answers -13,
        // the 7 dB lost lower the point by 0.25 to 0.63. Heights stop at 0.
        const float c = (v - 0.38f) * 28.0f + offset_db;
        out[i] = std::max(v - (c - dsp::compressor_curve_db(patch, c)) / 28.0f, 0.0f);
    }
    return out;
}

}  // namespace dizirev::app
