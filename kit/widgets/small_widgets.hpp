// Small drawing helpers that dialogs and application views share: the status chip (a pill with an
// optional pulsing dot, icon and label), the copy button that confirms a copy, the tinted band
// framed by hairlines, the hairline itself, the frame of the window's bottom status panel, the icon
// that stands for a file kind in recent-file lists, the menu entry record and the text filter of
// searchable lists. Colours come from the `ThemePalette` in force, icons from the kit icon set.
//
// The widgets are immediate-mode calls on the interface thread of the context's window; only the
// copy button keeps state (the time of its last copy, in the toolkit's memory). `file_kind_badge`,
// `entry_matches_query` and the metric helpers are pure and usable anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/controls/control_colors.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The tone of badges, chips, tiles, banners and callouts: the controls' tone (0 neutral, 1 accent,
// 2 success, 3 warning, 4 danger), so a banner hands its tone to its buttons as it is.
using BadgeTone = Tone;

// The tone's colour as badges, chips and lines show it: neutral `muted`, accent `accent_text`,
// success, warning and danger their own. (A button's status dot uses `accent` instead:
// `tone_color` of the controls.)
[[nodiscard]] Color32 badge_tone_color(const ThemePalette& palette, BadgeTone tone);

// [SECTION] Status chip

inline constexpr float kStatusChipHeight = 22.0f;

// The chip's width for a label `label_width` wide: + 16 with an icon, + 29 when pulsing (+ 16
// without), never under 28.
[[nodiscard]] float status_chip_width(float label_width, bool has_icon, bool pulsing);

// A 22-point pill at the layout position: a pulsing dot (phase 0..1) when `pulsing`, the icon
// (`kNoIcon` for none) in the tone's colour and the label in the monospace family at 11 points.
void status_chip(tk::Ui& ui, const ThemePalette& palette, Icon icon, std::string_view label,
                 BadgeTone tone, float pulse_phase, bool pulsing);

// [SECTION] Tinted band and hairline

// The band's fill: `background` toward `surface` by 0.58 (dark) or 0.45 (light).
[[nodiscard]] Color32 tinted_band_color(const ThemePalette& palette);

// A hairline, the content in a band with margins 14 left and right and 11 top and bottom, and a
// hairline, with no spacing between them.
void tinted_band(tk::Ui& ui, const ThemePalette& palette,
                 const std::function<void(tk::Ui&)>& content);

// A 1-point line in `border` across the available width.
void hairline_divider(tk::Ui& ui, const ThemePalette& palette);

// [SECTION] Status panel

inline constexpr float kStatusPanelHeight = 29.0f;
inline constexpr float kWindowCornerRadius = 10.0f;

struct StatusPanel {
    tk::Id id = {};
    // Round the panel's two bottom corners like the window's (not while maximised or full screen).
    bool round_window_corners = false;
    std::function<void(tk::Ui&)> content = {};
};

// The radius of the window's own corners: 10, or 0 while maximised or full screen.
[[nodiscard]] float window_corner_radius(const tk::ViewportInfo& viewport);
// The radius of the panel's bottom corners for the window state in `viewport`.
[[nodiscard]] float status_panel_corner_radius(const tk::ViewportInfo& viewport,
                                               bool round_window_corners);
// The panel's fill in `surface` with the bottom corners rounded by `corner_radius`, and a 1-point
// `border` line along its top edge.
void paint_status_panel(const tk::Painter& painter, tk::Rect rect, const ThemePalette& palette,
                        float corner_radius);

// The content in the toolkit's edge panel along the window's bottom, 29 points high, inner margins
// 14 left and 12 right, the content centred vertically; returns the panel's rectangle.
tk::Rect status_panel(tk::Ui& ui, const StatusPanel& panel);

// [SECTION] Copy button

struct CopyLabels {
    std::string_view copy = "Copy";
    std::string_view copied = "Copied";
};

// The kit's text button with the copy icon (79) and `labels.copy`; for 1.8 s after a copy, the
// check mark (131) and `labels.copied` in the selected look, with a ring flashing out over the
// first 0.46 s (a second copy restarts both). A click copies `text` to the clipboard and answers
// true in that frame; where the shell has no clipboard nothing is copied, the button shows no
// copied state and the answer is false. The copy time is kept under `id` salted "qv-copy-t0".
bool copy_button(tk::Ui& ui, tk::Id id, const CopyLabels& labels, std::string_view text);

// [SECTION] File kinds

// The icon standing for a file kind, decided by the end of the lower-cased name: audio 57, music
// notation and MIDI 115, data 56, documents 54, anything else (".aif" included) 197.
[[nodiscard]] Icon file_kind_badge(std::string_view file_name);

// [SECTION] Menu entries and list filters

// One entry of a menu (drawn by the menu rows).
struct MenuEntry {
    std::string label;
    std::optional<tk::KeyboardShortcut> shortcut;
    bool enabled = true;
    bool checked = false;      // shows the check mark instead of the icon
    bool destructive = false;  // label and icon in `danger`
    bool attention = false;    // label and icon in amber
    Icon icon = kNoIcon;

    // An enabled entry with the label, no shortcut, not ticked and no icon.
    explicit MenuEntry(std::string_view label_text) : label(label_text) {}
};

// The texts of one searchable list entry.
struct EntryTexts {
    std::string_view name = {};
    std::optional<std::string_view> second = {};  // e.g. a licence
    std::string_view third = {};                  // e.g. a body text
};

// Whether an entry passes `query` (already lower case): an empty query passes everything,
// otherwise it must occur in one of the lower-cased texts.
[[nodiscard]] bool entry_matches_query(const EntryTexts& entry, std::string_view query);

}  // namespace dizirev::kit
