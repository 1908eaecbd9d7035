// The preset library's action card (the clickable banner with artwork, title, badge, level bars
// and an underline or a progress line) and its action rows (a selectable row with a character
// curve, a title, a detail mark and a star or options button). Both allocate their own space,
// report themselves to the accessibility tree and return their responses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "renderer/frame_output.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::studio {

// [SECTION] Action card

struct ActionCard {
    std::optional<renderer::TextureId> artwork = {};
    std::array<float, 4> artwork_uv{0, 0, 1, 1};  // left, top, right, bottom
    std::uint32_t has_progress = 0;
    float progress = 0.0f;
    std::string title = {};
    std::vector<float> levels = {};  // dB
    std::optional<std::string> badge = {};
    std::uint8_t active = 0;
};

// The card with `artwork` over `uv`, or without artwork when the coordinates are not finite or
// enclose nothing.
[[nodiscard]] ActionCard card_with_artwork(ActionCard card, renderer::TextureId artwork,
                                           std::array<float, 4> uv);

// The level bars between xl and xr: how many, and which level indices each covers.
struct CardBar {
    std::size_t first = 0, end = 0;  // indices [first, end)
    float fill = 0.0f;               // 0 (−78 dB and below) .. 1 (0 dB)
};
[[nodiscard]] std::vector<CardBar> action_card_bars(float span, std::span<const float> levels);
// The badge's rectangle in the card's lower band (from `xl` to `xr`, `band_height` tall, its
// middle at `mb`) for a text `text_width` wide on one line at 10 points: that width + 9 within
// the band's width, 16 points tall; 24 tall when a text of several words (`words`) does not fit
// on one line and the band is that tall, so that a long translation wraps between its words
// instead of shrinking past reading (the card keeps 16 when the fitted text stays on one row).
[[nodiscard]] tk::Rect action_card_badge(float xl, float xr, float mb, float band_height,
                                         float text_width, bool words);
// The badge's rectangle as the card paints it, for `text` in `font` (10 points) within the lower
// band: `action_card_badge`, kept 16 tall when the text does not wrap into its second row. A text
// that still cannot be read there (one row below 8 points, as a sentence of a detail is in a
// library's card) takes the band's whole width instead, from the card's left edge `x0` + 6 to
// `xr`, up to 28 tall, and wraps between its words; the level bars give way to it.
[[nodiscard]] tk::Rect action_card_badge_rect(tk::Context& ctx, float x0, float xl, float xr,
                                              float mb, float band_height, std::string_view text,
                                              tk::FontId font);
// The accessible label: the title, or the title, two spaces and the badge.
[[nodiscard]] std::string action_card_label(const ActionCard& card);

tk::Response action_card(tk::Ui& ui, const ActionCard& card, const LabelFont& title_font,
                         float height);

// [SECTION] Action row

struct ActionRow {
    std::optional<tk::Color32> tint = {};
    std::string action_label = {};
    std::uint8_t action_icon = 0;
    std::uint8_t action_state = 2;  // 0 off, 1 on, 2 no action button
    std::uint64_t salt = 0;
    std::string title = {};
    std::vector<float> curve = {};
    std::optional<std::string> detail = {};
    std::optional<std::pair<tk::Color32, tk::Color32>> curve_colours = {};
    bool selected = false;
    bool display = false;
};

struct ActionRowResponse {
    tk::Response row;
    std::optional<tk::Response> action;
};

// The row's measures for a width: narrow below 211, the title's font size, the display panel's
// and the curve's widths.
struct ActionRowMetrics {
    bool narrow = false;
    float font_size = 12.25f;
    float panel_width = 50.0f;
    float curve_width = 31.0f;
};
[[nodiscard]] ActionRowMetrics action_row_metrics(float width);
// The accessible label of the row: the title, and " · " and the detail when there is one.
[[nodiscard]] std::string action_row_label(const ActionRow& row);

ActionRowResponse action_row(const ActionRow& row, tk::Ui& ui);

}  // namespace dizirev::studio
