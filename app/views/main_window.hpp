// The program's window, drawn every pass: the client-side title bar (logo, product name and the
// document's name, the window buttons, a drag area that moves the window and toggles maximisation
// on a double click), the transport row, the status bar, and the central workspace split into the
// preset library, the loudness page and the detail area (comparison above, controls below). The
// panes' contents come with their own views; until then the panes are laid out and left empty.
//
// Views only queue commands; the caller runs them after the whole window is drawn. Runs on the
// window's interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "app/views/controls.hpp"
#include "app/views/library.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/split_pane.hpp"

namespace dizirev::app {

// [SECTION] Layout

inline constexpr float kTitleBarHeight = 44.0f;
inline constexpr float kTransportHeight = 44.0f;
inline constexpr float kStatusBarHeight = 29.0f;
inline constexpr float kWindowCornerRadius = 10.0f;

// The window's bands from top to bottom. The plug-in's editor has no transport row of its own
// (its transport sits in the title row), so its transport band is empty.
struct WindowRegions {
    tk::Rect title_bar;
    tk::Rect transport;
    tk::Rect central;
    tk::Rect status;
};
[[nodiscard]] WindowRegions window_regions(tk::Rect content, bool host_mode);

// One split pane of the workspace: the size of its primary side is remembered for the run only,
// and a size equal to the default is not remembered at all.
struct SplitSpec {
    std::string_view id;
    float default_size = 0.0f;
    float primary_min = 0.0f;
    float secondary_min = 0.0f;
    kit::SplitSide side = kit::SplitSide::Left;
    bool keep_default_unstored = true;
};

// The panes, their defaults following the room they get.
[[nodiscard]] SplitSpec library_split_spec(float available_width);
[[nodiscard]] SplitSpec loudness_split_spec(float available_width);
[[nodiscard]] SplitSpec controls_split_spec(float available_height);

// The primary side's size for an extent (the pane's width or height, divider included) and a
// remembered size: within [primary min, room - secondary min], or the proportional share of the
// room when both minimums do not fit.
[[nodiscard]] float split_primary_size(const SplitSpec& spec, float extent,
                                       std::optional<float> stored = std::nullopt);

// Below these widths a pane is not shown at all.
inline constexpr float kLibraryMinWorkspace = 800.0f;
inline constexpr float kLoudnessMinWorkspace = 640.0f;

// Where the workspace's parts lie with nothing remembered (default sizes).
struct WorkspaceRects {
    std::optional<tk::Rect> library;
    std::optional<tk::Rect> loudness;
    tk::Rect comparison;
    tk::Rect controls;
};
[[nodiscard]] WorkspaceRects workspace_rects(tk::Rect central, bool library_hidden,
                                             bool loudness_hidden);

// [SECTION] Texts

// The name of the current work: the project's file name, else the source's name, else
// `demo_text` (the translated "Demo").
[[nodiscard]] std::string document_name(const AppState& state, std::string_view demo_text);
// The document's name, followed by two blanks and "•" when the project differs from its saved
// state (never in the editor).
[[nodiscard]] std::string document_title(const AppState& state, std::string_view demo_text);

// The product name's face in the title bar: "barlow" at 19 points where that face is installed,
// else the current text style at 14.
[[nodiscard]] tk::FontId brand_name_font(tk::Ui& ui);

// The status bar's main text in `language`: a running job's progress as a percentage; the
// measured target, loudness and true peak while the level measurement still holds for the mix
// ("Ready" once it does not); otherwise the status, translated here (it is kept in English).
[[nodiscard]] std::string status_text(const AppState& state, kit::Language language);
// The rate and processing latency: "48.0 kHz    ·    8.0 ms".
[[nodiscard]] std::string rate_text(const AppState& state, kit::Language language);

// The brand's parts for the room it has: whether the name is shown, the base width D and the
// subtitle's width (0 when not shown).
struct BrandLayout {
    bool show_name = false;
    float name_width = 0.0f;
    float base_width = 32.0f;
    float subtitle_width = 0.0f;
    float width = 0.0f;
};
[[nodiscard]] BrandLayout brand_layout(float room, float name_width,
                                       std::optional<float> subtitle_width);

// [SECTION] Drawing

// What the window keeps between passes besides the application state.
struct MainWindowView {
    bool library_hidden = false;
    bool loudness_hidden = false;
    bool about_open = false;
    bool shortcuts_open = false;
    bool notices_open = false;
    // Set by the Settings row of the menus; whoever runs the frame opens the sheet and clears it.
    bool settings_requested = false;
    ControlsView controls;  // the controls area's page
    LibraryState library;   // the preset library's filters and stars
};

// Draws the window for one pass and returns the commands its parts queued, in order.
[[nodiscard]] std::vector<AppCommand> draw_main_window(tk::Ui& ui, const AppState& state,
                                                       MainWindowView& view);

// The program's logo, `size` points square, centred at `centre`: the product mark, or the kit's
// logo placeholder glyph (icon 102) in the current text colour while there is no picture.
void paint_app_logo(tk::Ui& ui, tk::Vec2 centre, float size);
void paint_app_logo(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect);

// The logo as the kit's dialogs take a header picture (the welcome sheet, About): one mark for
// the title bar and every sheet. The painter keeps `ctx`, which must outlive it.
[[nodiscard]] kit::TilePainter logo_painter_callback(tk::Context& ctx);

}  // namespace dizirev::app
