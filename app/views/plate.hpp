// The plate behind each controls page: a hardware faceplate in the page's skin with its own
// decoration (stripes, a record sleeve, the gain reduction needle meter, the limiter's readout, the
// tape deck). The sleeve pictures are ours, computed pixel by pixel once per toolkit context.
// Interface thread only; nothing is kept between frames apart from the cached pictures.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/views/controls_model.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/instrument/plate_skin.hpp"

namespace dizirev::app {

// What the plate reads of the frame; the caller has made every reading finite.
struct PlateReadings {
    kit::Language language = kit::Language::En;
    bool tape = false;  // a source is playing from a file (not the host's or live input)
    double duration_s = 0.0;
    double position_s = 0.0;
    bool show_levels = false;
    std::array<float, 2> reel_levels_db{-120.0f, -120.0f};
    float compressor_reduction_db = 0.0f;
    float limiter_reduction_db = 0.0f;
    bool dynamics_on = true;
};

// The sleeve picture of a cell (1 Contour, 2 Colour, 3 Image): `size` × `size` premultiplied
// pixels, row-major.
[[nodiscard]] std::vector<tk::Color32> sleeve_pixels(std::uint8_t cell, std::size_t size);
// The square a sleeve takes in a rectangle.
[[nodiscard]] tk::Rect sleeve_square(tk::Rect rect, bool centred);
void paint_sleeve(tk::Ui& ui, tk::Rect rect, std::uint8_t cell, bool centred);

// The LEDs of the limiter's readout: how many, and how many are lit for a reduction.
[[nodiscard]] int limiter_led_count(float row_width);
[[nodiscard]] int limiter_leds_lit(float reduction_db, int count);
// The reading under a meter: the reduction negated with one decimal, a space and "dB".
[[nodiscard]] std::string reduction_text(kit::Language language, float reduction_db);

void plate_view(tk::Ui& ui, const PlateReadings& readings, const StageRowLayout& layout,
                const studio::PlateSkin& skin);

}  // namespace dizirev::app
