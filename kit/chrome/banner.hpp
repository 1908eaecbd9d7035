// The kit's inline banner, and the header band and window scrim of the updater dialog.
//
// A banner is a framed notice inside a dialog or sheet: a circular tone badge with an icon, a
// title, an optional subtitle, an optional action button and an optional close button.
// `show_banner` draws the frame (margins, corner radius, fill and stroke by tone) and picks the
// icon and colours; `banner_body` fills it, choosing between a one-row and a stacked layout from
// the width (`banner_metrics`) and placing the action inline or on its own row below the text.
//
// `header_band` is the band at the top of the updater dialog; `paint_window_scrim` dims the window
// behind it, with the window's corner radius unless the window is maximised or full screen.
//
// Immediate-mode calls on the interface thread of the context's window; nothing is kept between
// frames except what the buttons and frames keep in the toolkit's memory.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

struct Banner {
    std::optional<std::string_view> action = {};  // caption of the action button; none: no button
    std::string_view title = {};                  // 13 points, wraps
    std::string_view subtitle = {};               // 12 points, wraps; empty: none
    std::string_view close_label = {};            // accessible label of the close button
    BadgeTone tone = BadgeTone::Neutral;
    bool closable = false;
};

// What `show_banner` hands the body besides the banner.
struct BannerColors {
    Icon icon = kNoIcon;
    Color32 icon_color;
    Color32 badge_color;
    Color32 title_color;
    Color32 subtitle_color;
    bool dark = true;
};

// Set, never cleared, by the body.
struct BannerResult {
    bool dismissed = false;  // the close button was clicked
    bool acted = false;      // the action button was clicked
};

struct BannerMetrics {
    float width = 0.0f;
    float gap = 10.0f;
    float icon_column = 20.0f;
    float close_area = 0.0f;    // 30 when closable
    float action_width = 0.0f;  // caption at 12 points + 22, at least 76; 0 without an action
    float text_room = 0.0f;     // width - 20 - 10 - close area
    bool action_inline = true;  // no action, or at least 170 left beside it
    bool one_row = true;        // text room at least 88
};

inline constexpr float kBannerMinActionWidth = 76.0f;

// The metrics for a body `width` wide; the action caption is measured in `ui`'s fonts.
[[nodiscard]] BannerMetrics banner_metrics(tk::Ui& ui, const Banner& banner, float width);

// The tone's icon and colours (icon: accent and neutral 132, success 139, warning 133, danger 134;
// the tone's colour for icon and badge; `text` and `muted` for the title and subtitle).
[[nodiscard]] BannerColors banner_colors(const ThemePalette& palette, BadgeTone tone);

// Lays out and draws the body in the available width (at least 1).
void banner_body(tk::Ui& ui, const Banner& banner, const BannerColors& colors,
                 BannerResult& result);

// The whole banner: a frame with margins 13 left and right and 10 top and bottom, corner radius 8
// (0 in the square-corner form), fill and 1-point stroke in the tone's colours, around the body.
BannerResult show_banner(tk::Ui& ui, const Banner& banner, const ThemePalette& palette);

// The updater dialog's header band: margins left 20, right 16, top 15, bottom 13; fill `raised`
// (dark: `raised` toward `surface` by 0.24); top corners 12 and bottom corners square, or all
// square in the square-corner form; no stroke. Spans the available width.
void header_band(tk::Ui& ui, const ThemePalette& palette,
                 const std::function<void(tk::Ui&)>& contents);
[[nodiscard]] Color32 header_band_fill(const ThemePalette& palette);

// The kit scrim over the context's screen, open by `open_fraction`, with the window's corner
// radius (10; 0 while the window is maximised or full screen).
void paint_window_scrim(const tk::Context& ctx, const tk::Painter& painter, bool dark,
                        float open_fraction);

}  // namespace dizirev::kit
