// The kit's small modal panel, the one the updater's window is drawn in: a centred panel over the
// dimmed window with a header band (tone icon, title, subtitle, close button), a scrolling body and
// an optional footer band whose height is measured and remembered. It is not the dialog sheet of
// kit/dialogs/sheet.hpp: it has its own options, memory keys and sizes.
//
// `show_modal` is called once per frame for as long as the panel is open; the caller stops
// calling it to close it. What lasts between frames lives in the toolkit's temporary memory under
// keys derived from the panel's id:
//   "footer-height"      f32, the footer band's height measured in an earlier frame
//   "dialog"             the toolkit layer of the panel (its size is remembered between frames)
//   "oskel-modal-enter"  the entrance start (kit/motion/sheet_motion.hpp)
//   "modal-body"         the body's scroll offset
//   "scrim-armed"        the click-outside tracking (kit/chrome/modal_surface.hpp)
//
// A measure that moved (the footer, the panel's size) discards the pass so that no frame shows a
// stale layout; the toolkit runs at most `tk::Passes::kMaxPasses` passes a frame, so a footer that
// keeps changing its height costs passes within that bound, never a loop of frames.
//
// Interface thread only, with the window's content `Ui` (the panel opens its own layer above it).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The header's tone byte that shows no icon (0..4 are the tones of `Tone`).
inline constexpr std::uint8_t kModalNoIconTone = 5;

struct ModalSpec {
    std::optional<float> max_height{};  // none: the available height
    tk::Id id{};
    std::string_view title{};
    std::string_view close_label{};  // accessible name and hover text of the header's close button
    std::string_view subtitle{};     // empty: none
    float width = std::numeric_limits<float>::quiet_NaN();  // NaN: the available width
    Icon icon = kNoIcon;
    std::uint8_t tone = 1;
    bool show_close = true;
    bool dismiss_on_scrim = true;
    bool dismiss_on_escape = true;
    // Shown without entrance motion; the pass that measures the new panel is discarded.
    bool startup = false;
};

struct ModalPanelOutcome {
    tk::Rect panel{};
    bool dismissed = false;  // Escape, a click on the scrim or the header's close button
};

// [SECTION] Geometry

struct ModalPanelSize {
    float width = 0.0f;
    float height_limit = 0.0f;
    friend bool operator==(const ModalPanelSize&, const ModalPanelSize&) = default;
};

// The panel in `avail` (`inset_screen_rect`): width max(min(avail, width), min(avail, 180)) (a
// NaN width counts as the available width); height limit max(min(avail, max_height),
// min(avail, 120)).
[[nodiscard]] ModalPanelSize modal_panel_size(tk::Vec2 avail, float width,
                                              std::optional<float> max_height);

inline constexpr float kModalRadius = 12.0f;
inline constexpr float kModalMinFooterHeight = 54.0f;

// The body's height budget: the height limit less the header, a gap (30 with a footer, 36
// without) and the footer, less 3, never below 0.
[[nodiscard]] float modal_body_budget(float height_limit, float header_height, bool has_footer,
                                      float footer_height);

// The footer height remembered for `id`: 54 before the first measure.
[[nodiscard]] float remembered_footer_height(tk::Context& ctx, tk::Id id);

// [SECTION] Header

struct ModalHeader {
    std::string_view title{};
    std::string_view subtitle{};
    Icon icon = kNoIcon;
    std::uint8_t tone = 1;
    std::string_view close_label{};
    bool show_close = true;
};

// The header band across `width`: margins 20 left, 16 right, 15 top, 13 bottom, the two top
// corners rounded 12 (square in the square-corner style), filled with `raised` (dark: toward
// `surface` by 0.24); the 34-point tone tile unless the tone is 5, the title at 15.5 points and
// the subtitle at 12, the close button that sets `dismissed`. Returns the band's rectangle.
tk::Rect modal_header(tk::Ui& ui, const ThemePalette& palette, const ModalHeader& header,
                      bool& dismissed, float width);

// [SECTION] Panel

using ModalContent = std::function<void(tk::Ui&)>;

// Shows the panel for this frame: `body` draws inside the scrolling body, `footer` (when given and
// not empty) inside the footer band's row. Both run before this returns.
ModalPanelOutcome show_modal(const ModalSpec& spec, tk::Ui& ui, const ModalContent& body,
                             const ModalContent* footer = nullptr);

// The reason text of the discarded measuring pass of a start-up panel.
inline constexpr std::string_view kModalStartupReason =
    "measure startup dialog before presenting the workspace";
inline constexpr std::string_view kModalFooterReason = "modal footer height changed";
inline constexpr std::string_view kModalSizeReason = "modal panel size changed";

}  // namespace dizirev::kit
