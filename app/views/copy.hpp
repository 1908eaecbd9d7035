// The texts every view shows: parameter, stage and preset-category names, preset names and
// parameter values with their units, in the interface language; the number formatting behind
// them (decimals, signs, Hz or kHz, the minus-infinity level, clock times, the decimal comma of
// de, fr, es, pt and ru) and the reading of typed numbers. Also what all views share for drawing:
// the application palette, the kit theme palette made from it, a text painted aligned in a
// rectangle, and the small text badge.
//
// Every English text goes through the application catalogue (app/state/catalog.hpp); factory
// preset names are never translated. Numbers are formatted only here.
//
// The formatting functions are pure and usable from any thread; `paint_aligned_text` runs on the
// interface thread inside a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/audition.hpp"
#include "kit/i18n/language.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// [SECTION] Names

// The twelve preset categories, 0 "Pop" … 11 "Repair"; empty for another code.
[[nodiscard]] std::string_view category_label(kit::Language language, std::uint8_t category);
// The six stages, 0 "Tone" … 5 "Limit"; empty for the global code 6 and others.
[[nodiscard]] std::string_view stage_label(kit::Language language, std::uint8_t stage);
// A stage's switch reads as its stage ("Tone" for "Tone enabled"); any other parameter by its
// name. Bypass, whose stage is the global one, keeps its name. Empty for an index above 38.
[[nodiscard]] std::string_view param_label(kit::Language language, std::size_t index);
// A factory preset's own name; else "Original" when the patch is the default with the limiter
// off (compared exactly), else "Custom".
[[nodiscard]] std::string_view preset_display_name(kit::Language language,
                                                   const engine::Scene& scene);

// [SECTION] Numbers

// The value with exactly `decimals` decimals, rounded to nearest from the exact stored value
// (ties to even), never "-0", with the language's decimal separator.
[[nodiscard]] std::string format_number(kit::Language language, int decimals, double value);
// "−∞" from −100 down, else one decimal; no unit.
[[nodiscard]] std::string format_level_db(kit::Language language, double value);
// Value and unit of a parameter's plain value ("+3.0 dB", "2.80 kHz", "Off", "2.0∶1").
[[nodiscard]] std::string format_param_value(kit::Language language, std::size_t index,
                                             float plain);
// The plain value of a 0..1 position, formatted as above.
[[nodiscard]] std::string format_position_value(kit::Language language, std::size_t index,
                                                float position);
// "mm:ss.t": minutes not limited to two digits; negative and NaN count as 0; huge values
// saturate.
[[nodiscard]] std::string format_clock_time(double seconds);

// A number typed by the user: white space removed, U+2212 read as "-" and "," as "."; nothing
// unless the whole rest reads as a decimal number.
[[nodiscard]] std::optional<double> parse_typed_number(std::string_view text);

// What a numeric field shows.
struct NumericField {
    kit::Language language = kit::Language::En;
    bool editing = false;                   // its text editor holds the keyboard focus
    std::optional<std::string> fixed_text;  // shown as it is when not editing
    std::function<std::string(double)> formatter;
};
// While editing, the shortest decimal form that reads back to the same number; else the fixed
// text unchanged; else the formatter's text. The first and the last through the language's
// decimal separator.
[[nodiscard]] std::string numeric_field_text(const NumericField& field, double value);

// [SECTION] Palette

// The application's twelve colour roles, opaque.
struct AppPalette {
    kit::Color32 background;
    kit::Color32 panel;
    kit::Color32 raised;
    kit::Color32 line;
    kit::Color32 text;
    kit::Color32 muted_text;
    kit::Color32 faint_text;
    kit::Color32 orange;
    kit::Color32 teal;
    kit::Color32 blue;
    kit::Color32 violet;
    kit::Color32 amber;

    [[nodiscard]] static AppPalette dark();
    [[nodiscard]] static AppPalette light();
    [[nodiscard]] static AppPalette of(bool dark_theme) { return dark_theme ? dark() : light(); }
};

// The kit's own dark or light palette with the application's roles written over it; danger,
// warning and the flags stay the kit's.
[[nodiscard]] kit::ThemePalette app_palette(bool dark);

// [SECTION] Drawing

// Alignment codes: 0 start (left, top), 1 centre, 2 end (right, bottom).
struct TextAlign {
    std::uint8_t horizontal = 0;
    std::uint8_t vertical = 0;
};
// One line of text at `size_pt` anchored in `rect`, cut with "…" where it is wider, painted
// clipped to the rectangle.
void paint_aligned_text(tk::Ui& ui, tk::Rect rect, TextAlign align, std::string_view text,
                        float size_pt, tk::Color32 color);
// The same in a given font.
void paint_aligned_text(tk::Ui& ui, tk::Rect rect, TextAlign align, std::string_view text,
                        tk::FontId font, tk::Color32 color);

// The description of a small text badge: a kit button of kind 3 at text size 12 whose two colour
// overrides hold one colour.
struct SmallBadge {
    std::string text;
    std::uint8_t kind = 3;
    float text_size_pt = 12.0f;
    tk::Color32 fill_override;
    tk::Color32 text_override;
    std::uint8_t flag = 0;
    friend bool operator==(const SmallBadge&, const SmallBadge&) = default;
};
[[nodiscard]] SmallBadge small_badge_text(std::string_view text, std::uint8_t flag,
                                          tk::Color32 color);

}  // namespace dizirev::app
