// The modal sheet every kit dialog is shown in: a panel centred over the workspace on a dimming
// scrim, with an optional header band, a scrolling body and an optional footer band.
// `present_sheet` is the one routine that shows a sheet: called once per frame while its dialog is
// open, it fits the sheet to the screen, runs the entrance and the shake, shows the toolkit's
// modal layer with the sheet surface inside (scrim, shadow, panel, header, body, footer, outline,
// corner close button), and tells whether the user dismissed it by Escape, by a click outside the
// panel or by its close button. A sheet is open for as long as its dialog calls it; what must last
// between frames lives in the toolkit's temporary memory under ids derived from the sheet's id:
//   "qv-footer-h"     f32, the footer band's height measured in the last frame
//   "dialog"          the toolkit layer of the sheet (its size is remembered from frame to frame)
//   "qv-entrance"     the entrance start (kit/motion/sheet_motion.hpp)
//   "qv-body-scroll"  the body's scroll offset
//   "qv-press-popup"  whether a popup was open at the last primary press: a click that closed a
//                     drop-down never dismisses the sheet as well
//
// `carry_decision` hands a decision taken in a pass that the toolkit discards to the next pass,
// which is the one the user sees (see its comment for when a carried decision is dropped).
//
// Dialogs call these on the interface thread, with the window's content `Ui` (the sheet opens its
// own layer above it).
//
// Index:
// [SECTION] Specs and outcome
// [SECTION] Geometry
// [SECTION] Decisions across discarded passes
// [SECTION] Presenter
// [SECTION] Bands and chrome
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "kit/controls/control_colors.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// [SECTION] Specs and outcome

// How the top of a sheet looks: `Plain` has no header band (a close button may float in the
// panel's top right corner); `Header` has a band with an icon tile, the title, the subtitle and
// optionally a close button. The tone of a plain mark is kept for the dialog; the chrome draws
// nothing from it.
struct SheetMark {
    enum class Kind : std::uint8_t { Plain = 0, Header = 1 };
    Kind kind = Kind::Plain;
    Tone tone = Tone::Accent;
    bool closable = false;
    Icon icon = kNoIcon;
    std::string_view subtitle{};
    std::string_view title{};

    [[nodiscard]] static SheetMark plain(Tone tone, bool closable) {
        return {Kind::Plain, tone, closable, kNoIcon, {}, {}};
    }
    [[nodiscard]] static SheetMark header(Icon icon, Tone tone, bool closable,
                                          std::string_view title, std::string_view subtitle) {
        return {Kind::Header, tone, closable, icon, subtitle, title};
    }
};

// The options of one sheet, built by its dialog every frame.
struct SheetSpec {
    std::optional<float> max_height{};  // none (or NaN): the available height
    SheetMark mark{};
    tk::Id id{};
    std::string_view close_label{};  // tooltip and accessible name of the close button
    std::optional<tk::Id> shake_id{};
    float width = std::numeric_limits<float>::quiet_NaN();  // preferred panel width; NaN: all
    bool dismiss_on_click_outside = true;
    bool dismiss_on_escape = true;
    // Shown at once without the entrance; the pass in which the new sheet is measured is
    // discarded so the unmeasured sheet is never seen.
    bool skip_entrance = false;
};

// What presenting a sheet gave in one frame, for every sheet of the kit and of the application:
// the body's result (`std::monostate` for a body that returns nothing), the panel on screen and
// whether the user dismissed the sheet (Escape, a click outside, the close button, each only
// where the sheet's `SheetSpec` allows it).
template <class R>
struct SheetOutcome {
    R body{};
    tk::Rect panel_rect{};
    bool dismissed = false;
};

// [SECTION] Geometry

struct SheetSize {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const SheetSize&, const SheetSize&) = default;
};

// The sheet on a screen of `screen` points: margins min(4 %, 24) on each side; the preferred width
// clamped into [min(available, 200), available] (NaN: the available width); the height the
// available height, or `max_height` clamped likewise with a floor of min(available, 140).
[[nodiscard]] SheetSize sheet_size(tk::Vec2 screen, float width, std::optional<float> max_height);

// The width most dialogs ask for: the request raised to at least 240 when finite, else 520.
[[nodiscard]] constexpr float dialog_sheet_width(float requested) {
    return std::isfinite(requested) ? std::max(requested, 240.0f) : 520.0f;
}

inline constexpr float kSheetRadius = 12.0f;
inline constexpr float kSheetBodyMargin = 22.0f;
inline constexpr float kDefaultFooterHeight = 58.0f;

// The body's share of the sheet: its width (sheet width − 44, at least 60), its top margin (14
// below a header band, 22 without), its bottom margin (16 above a footer, 20 without) and its
// height budget (what the bands and margins leave, less 4, at least 40).
struct SheetBodyBox {
    float width = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float max_height = 0.0f;
    friend bool operator==(const SheetBodyBox&, const SheetBodyBox&) = default;
};
[[nodiscard]] SheetBodyBox sheet_body_box(float sheet_width, float sheet_height,
                                          float header_height, bool has_header, bool has_footer,
                                          float footer_height);

// True when `response` was clicked this frame (a keyboard activation, or a primary click) at a
// point outside `rect` (edges inside; a NaN coordinate outside). The point is the response's
// pointer position, else the pointer's latest; with neither, true.
[[nodiscard]] bool clicked_outside(tk::Context& ctx, const tk::Response& response, tk::Rect rect);

// [SECTION] Decisions across discarded passes

// The pass stamp travels with a carried decision.
template <class T>
struct CarriedDecision {
    T value{};
    std::uint64_t pass = 0;
};

// The decision a dialog reports for this pass. In a pass the toolkit will discard, a decision
// other than `none` is stored under `id` (replacing one stored before) and `none` is returned: the
// user sees the next pass, which reports it. In a kept pass the stored decision is taken out; this
// pass's own decision wins, else the stored one is returned — but only when it was stored in the
// pass right before this one. A decision left behind by a dialog that was not shown in that pass
// is dropped when the dialog runs again, so a stale answer never fires at the next opening.
template <class T>
[[nodiscard]] T carry_decision(tk::Context& ctx, tk::Id id, T none, T decision) {
    const std::uint64_t pass = ctx.pass_number();
    if (ctx.passes().will_discard()) {
        if (decision != none)
            ctx.memory().insert<CarriedDecision<T>>(id, {decision, pass});
        return none;
    }
    const std::optional<CarriedDecision<T>> stored = ctx.memory().take<CarriedDecision<T>>(id);
    if (decision != none)
        return decision;
    return stored && carried_into(stored->pass, pass) ? stored->value : none;
}

// [SECTION] Presenter

using SheetFooter = std::function<void(tk::Ui&)>;

// The presenter without the body's result type (the body writes its result itself).
SheetOutcome<std::monostate> present_sheet_with(const SheetSpec& spec, tk::Ui& ui,
                                                const std::function<void(tk::Ui&)>& body,
                                                const SheetFooter* footer);

// Shows the sheet for this frame. `body` draws the dialog's content in the scrolling body and
// returns the outcome's `body`; `footer`, when given, draws inside the footer band.
template <class R>
SheetOutcome<R> present_sheet(const SheetSpec& spec, tk::Ui& ui,
                              const std::function<R(tk::Ui&)>& body,
                              const SheetFooter* footer = nullptr) {
    R result{};
    const SheetOutcome<std::monostate> out = present_sheet_with(
        spec, ui, [&](tk::Ui& inner) { result = body(inner); }, footer);
    return SheetOutcome<R>{std::move(result), out.panel_rect, out.dismissed};
}
inline SheetOutcome<std::monostate> present_sheet(const SheetSpec& spec, tk::Ui& ui,
                                                  const std::function<void(tk::Ui&)>& body,
                                                  const SheetFooter* footer = nullptr) {
    return present_sheet_with(spec, ui, body, footer);
}

// The reason text of the discarded measuring pass of a sheet shown without entrance.
inline constexpr std::string_view kSheetMeasureReason =
    "measure ruruz_eva::dialogs sheet before presenting workspace";

// One member of the `sheet_body_contents` family: the sheet's item spacing, the width fixed to
// the available width, then the dialog's body; returns the body's result.
template <class F>
auto sheet_body_contents(tk::Ui& ui, tk::Vec2 spacing, F&& body) {
    ui.set_spacing(spacing);
    const float w = ui.available_size().x;
    ui.set_min_width(w);
    ui.set_max_width(w);
    return std::forward<F>(body)(ui);
}

// [SECTION] Bands and chrome

struct HeaderBand {
    float height = 0.0f;     // the band with its hairline; 0 without a band
    float body_gap = 22.0f;  // 14 below a band, 22 without
};

// The header band (Header marks only): icon tile, title and subtitle, close button that sets
// `dismissed`; a hairline below.
HeaderBand sheet_header(tk::Ui& ui, const SheetMark& mark, const ThemePalette& palette,
                        std::string_view close_label, bool& dismissed, float sheet_width);

// The footer band: a hairline, then `content` in a row of `content_width` at least 28 high, with
// `spacing` restored inside. Stores the band's height (at least 58) under `height_id` when it
// moved by more than half a point since `previous_height`, and asks for a frame.
void sheet_footer(tk::Ui& ui, tk::Id height_id, const ThemePalette& palette,
                  const SheetFooter& content, float sheet_width, float content_width,
                  tk::Vec2 spacing, float previous_height);

// The header band's and the footer band's fills for the palette.
[[nodiscard]] Color32 sheet_header_fill(const ThemePalette& palette);
[[nodiscard]] Color32 sheet_footer_fill(const ThemePalette& palette);

// The dimming scrim behind a sheet over the whole screen: square corners while the window is
// maximised or full screen, else radius 10.
void paint_sheet_backdrop(const tk::Painter& painter, const tk::ViewportInfo& viewport,
                          const ThemePalette& palette, float open_fraction);

// The 30 × 30 box of a corner close button: 40 left of the rectangle's right edge, 10 below its
// top.
[[nodiscard]] tk::Rect close_box(tk::Rect rect);
// The quiet close button (icon 76) in `close_box(rect)` with `label` as its tooltip; sets `flag`
// when clicked (pointer or keyboard).
tk::Response button_in_box(tk::Ui& ui, tk::Rect rect, std::string_view label, bool& flag);

}  // namespace dizirev::kit
