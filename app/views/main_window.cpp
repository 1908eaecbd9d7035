/*
 * Draws the window for one pass and gathers the commands its parts raise. draw_main_window cuts
 * the content into bands, fills their backgrounds, then draws the workspace through nested splits:
 * the library against the rest, loudness against the detail area, controls under the comparison.
 * The status bar, title bar and transport follow, so they paint over the workspace. Application
 * state is only read here; user input changes MainWindowView directly or joins one shared command
 * vector, which the caller gets back. The layout and text functions further down draw nothing, and
 * workspace_rects repeats the split arithmetic, so a change to the nesting or thresholds has to be
 * made in both places.
 */
#include "app/views/main_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/state/catalog.hpp"
#include "app/views/about_chain.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/colour_view.hpp"
#include "app/views/comparison.hpp"
#include "app/views/controls.hpp"
#include "app/views/copy.hpp"
#include "app/views/field.hpp"
#include "app/views/loudness_page.hpp"
#include "app/views/menus.hpp"
#include "app/views/mix_assist.hpp"
#include "app/views/plot_view.hpp"
#include "app/views/transport.hpp"
#include "base/version.hpp"
#include "kit/chrome/window_shell.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/images/product_mark.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/viewport.hpp"
#include "kit/widgets/small_widgets.hpp"
#include "kit/widgets/status_line.hpp"

namespace dizirev::app {

namespace {

using tk::Rect;
using tk::Vec2;

constexpr tk::Color32 kChromeFill = tk::Color32::from_rgb(11, 14, 20);
constexpr tk::Color32 kBrandColor = tk::Color32::from_rgb(255, 201, 121);
constexpr tk::Color32 kCentralDark = tk::Color32::from_rgb(9, 11, 18);
constexpr tk::Color32 kCentralLight = tk::Color32::from_rgb(250, 249, 247);
constexpr float kTitleRowHeight = 26.0f;
constexpr float kBrandHeight = 28.0f;
constexpr float kLogoSize = 28.0f;
constexpr std::string_view kBrandFamily = "barlow";
constexpr std::string_view kStatusSeparator = "    \u00b7    ";

// A divider is never thicker than the extent it divides, so subtracting it from a non-negative
// extent cannot give a negative size.
float handle_thickness(float extent) {
    return std::min(extent, kit::kSplitHandle);
}

// The pane's identity comes from the spec's id alone, so two specs must not share one. Defaults
// follow the available room, and keep_default_unstored lets a pane still at its default keep
// following it.
kit::SplitPane kit_pane(const SplitSpec& spec) {
    return kit::SplitPane{.id_source = tk::Id::of(spec.id).value(),
                          .default_size = spec.default_size,
                          .min_size = spec.primary_min,
                          .other_min_size = spec.secondary_min,
                          .side = spec.side,
                          .write_only_on_change = spec.keep_default_unstored};
}

// The close press is returned instead of queued here, so that draw_main_window can put Quit after
// whatever the title bar's own menus queued in the same pass.
struct TitleBarResult {
    bool close_pressed = false;
};

TitleBarResult title_bar(tk::Ui& ui, Rect bar, const AppState& state, MainWindowView& view,
                         kit::Language language, std::vector<AppCommand>& commands) {
    tk::Context& ctx = ui.ctx();
    const tk::ViewportInfo& viewport = ctx.viewport();
    // Only a floating window of the program's own gets rounded top corners. Maximised, fullscreen
    // and plug-in windows get square ones, and the sheen further down uses the same radii to stay
    // on the shape.
    const bool framed = !state.host_mode && !viewport.maximized && !viewport.fullscreen;
    const tk::CornerRadii radii =
        framed ? tk::CornerRadii{kWindowCornerRadius, kWindowCornerRadius, 0.0f, 0.0f}
               : tk::CornerRadii{};
    const tk::Painter painter = ui.painter().with_clip(bar);
    painter.rect_filled(bar, radii, kChromeFill);

    // The bar is dark in either appearance: its texts, outline and inactive buttons take the dark
    // palette's colours, whatever the window's theme.
    const kit::ThemePalette dark = app_palette(true);
    const kit::WindowChromeColors colors{.fill = kChromeFill,
                                         .text = dark.text,
                                         .weak_text = dark.muted,
                                         .outline = dark.border,
                                         .accent = dark.accent};

    const float inner_left = bar.min.x + 14.0f;
    const float inner_right = bar.max.x - 12.0f;
    // The 26-point row starts 9 points down, which leaves 9 below it in the 44-point bar. The
    // brand and menus are 28 tall and centred on this row, so they overhang it by a point on each
    // side.
    const float row_top = bar.min.y + 9.0f;
    const float left_inset = state.host_mode ? 0.0f : ui.style()->item_spacing.x + 55.0f;
    const Rect row{{inner_left + left_inset, row_top}, {inner_right, row_top + kTitleRowHeight}};

    TitleBarResult result;
    // The right edge still free. It moves left past the window buttons when there are any, and the
    // brand, the menus and the editor's transport row all measure their room from it.
    float right = row.max.x;
    if (!state.host_mode) {
        const Rect buttons = Rect::from_min_size({right - kit::kWindowControlsSize.x, row.min.y},
                                                 kit::kWindowControlsSize);
        tk::Ui controls = ui.child(buttons, tk::Layout{.direction = tk::Direction::LeftToRight},
                                   ui.id().with("ostrun-window-controls"));
        result.close_pressed =
            kit::window_controls(controls, colors, viewport.maximized, viewport.focused,
                                 kit::window_control_labels(language));
        right = buttons.min.x - ui.style()->item_spacing.x;
    }

    // The brand: logo, product name and, in the program's own window, the document's name.
    const tk::FontId name_font = brand_name_font(ui);
    const tk::FontId subtitle_font = kit::font_with_size(ui, 13.0f);
    const std::string_view name = base::kDisplayName;
    const std::string subtitle =
        state.host_mode ? std::string() : document_title(state, translate(language, "Demo"));
    // The brand leaves the menu strip the width of the five titles.
    const MenuTitles titles = menu_titles(language, state.host_mode);
    // The titles are measured before the brand is laid out because the brand gets only what they
    // leave. Rounding up keeps a fractional width from clipping the last title.
    const float titles_width = std::ceil(kit::labels_row_width(ui, titles));
    // With the row starting at 80, a right edge of 1000, a spacing of 8 and titles 300 wide, the
    // brand gets 1000 - 80 - 8 - 318 = 594. In a narrow window the sum turns negative and is held
    // at zero.
    const float room =
        std::max(0.0f, right - row.min.x - ui.style()->item_spacing.x - (titles_width + 18.0f));
    // The editor's subtitle is empty, and it is passed as no subtitle at all, so no room is set
    // aside for it or its dot.
    const BrandLayout brand = brand_layout(
        room, kit::text_width(ctx, name, name_font),
        subtitle.empty() ? std::nullopt
                         : std::optional<float>(kit::text_width(ctx, subtitle, subtitle_font)));
    const Rect brand_rect{{row.min.x, row.center().y - kBrandHeight * 0.5f},
                          {row.min.x + brand.width, row.center().y + kBrandHeight * 0.5f}};
    const tk::Response brand_response =
        ui.interact(ui.id().with("dizirev.brand"), brand_rect, tk::Sense::ClickFocusable);
    (void)report_app_widget(ui, brand_response, [&] {
        return AppWidgetInfo{.role = tk::Role::Button, .label = about_title(language)};
    });
    // This runs before the menu flags are filled from the view, so a click on the brand already
    // counts when the menus are drawn in this pass.
    if (brand_response.clicked_by_pointer || brand_response.clicked_by_keyboard)
        view.about_open = true;
    paint_app_logo(ui, {brand_rect.min.x + 13.0f, brand_rect.center().y}, kLogoSize);
    if (brand.show_name) {
        const bool lit = brand_response.hovered || brand_response.is_pointer_button_down_on;
        paint_aligned_text(ui,
                           Rect{{brand_rect.min.x + 32.0f, brand_rect.min.y},
                                {brand_rect.min.x + 32.0f + brand.name_width, brand_rect.max.y}},
                           TextAlign{0, 1}, name, name_font, lit ? colors.text : kBrandColor);
    }
    if (brand.subtitle_width > 0.0f) {
        // These offsets pair with brand_layout. The name starts at 32 and base_width is its width
        // plus 44, so the dot sits 10 points after the name and the subtitle 10 after the dot. The
        // 14 points added for a subtitle then leave 6 beyond its end.
        const float dot_x = brand_rect.min.x + brand.base_width - 2.0f;
        ui.painter().circle_filled({dot_x, brand_rect.center().y}, 1.35f, colors.weak_text);
        paint_aligned_text(ui,
                           Rect{{dot_x + 10.0f, brand_rect.min.y},
                                {dot_x + 10.0f + brand.subtitle_width, brand_rect.max.y}},
                           TextAlign{0, 1}, subtitle, 13.0f, colors.weak_text);
    }

    // The menu strip after the brand.
    float strip_right = brand_rect.max.x;
    {
        const float strip_left = brand_rect.max.x + ui.style()->item_spacing.x;
        // The strip takes the titles' width or whatever is left before the right edge, and nothing
        // when the brand already reaches past that edge.
        const float strip_width = std::max(0.0f, std::min(titles_width, right - strip_left));
        const Rect strip{{strip_left, row.center().y - kBrandHeight * 0.5f},
                         {strip_left + strip_width, row.center().y + kBrandHeight * 0.5f}};
        strip_right = strip.max.x;
        tk::Ui strip_ui = ui.child(strip, tk::Layout{}, ui.id().with("dizirev.menus"));
        // The menus work on a copy of the view's flags, and the assignments after the call carry
        // the changes back. A new flag needs a line in both places, or the menu's change to it is
        // lost at the end of this block.
        MenuFlags flags{.library_hidden = view.library_hidden,
                        .loudness_hidden = view.loudness_hidden,
                        .about_open = view.about_open,
                        .shortcuts_open = view.shortcuts_open,
                        .settings_requested = view.settings_requested};
        menu_bar_strip(strip_ui, titles, menu_facts(state, view), language, flags, commands);
        // The titles' own padding can make the bar wider than the strip's measure: what follows
        // starts after the last title drawn, not over it.
        strip_right = std::max(strip_right, strip_ui.min_rect().max.x);
        view.library_hidden = flags.library_hidden;
        view.loudness_hidden = flags.loudness_hidden;
        view.about_open = flags.about_open;
        view.shortcuts_open = flags.shortcuts_open;
        view.settings_requested = flags.settings_requested;
    }

    // The plug-in's editor has no transport row: its editing row follows the menus.
    if (state.host_mode) {
        const float left = strip_right + ui.style()->item_spacing.x;
        // The editing row is left out when the brand and menus have used up the width, since its
        // rectangle would otherwise be inverted.
        if (right > left)
            transport_title_row(
                ui, Rect{{left, row.center().y - 14.0f}, {right, row.center().y + 14.0f}}, state,
                view, commands);
    }

    // The whole bar moves the window. It is registered after the brand and the buttons, which
    // lie on it: the item registered first under the pointer takes it.
    const tk::Id drag_id = ui.id().with("ostrun-titlebar-drag");
    // In the plug-in's editor the bar senses hovering only, because moving and maximising belong
    // to the program's own window.
    const tk::Response drag =
        ui.interact(drag_id, bar, state.host_mode ? tk::Sense::Hover : tk::Sense::ClickAndDrag);
    if (!state.host_mode) {
        // A double click is handled first and excludes a move in the same pass. A press held on
        // the window's edge is handed on as no drag, so that resizing from the edge does not also
        // move the window. Both requests go to the platform's command list, not to the application
        // commands the caller runs.
        if (drag.double_clicked) {
            ctx.platform().commands.emplace_back(
                tk::viewport_command::Maximize{.maximized = !viewport.maximized});
        } else if (kit::window_drag_due(ctx, drag_id,
                                        drag.dragged && !kit::window_edge_press_held(ctx)
                                            ? std::optional<tk::Vec2>(drag.drag_origin)
                                            : std::nullopt)) {
            // Only a drag moves the window: a short click (a touchpad's tap) is over before the
            // window manager could take the button, and it would then carry the window on with
            // no button held.
            ctx.platform().commands.emplace_back(
                tk::viewport_command::BeginMove{.press = drag.drag_origin});
        }
    }

    // The sheen along the top edge, and the line under the bar.
    const std::uint8_t sheen = kChromeFill.r >= 128 ? 110 : 14;
    // The sheen's strength follows the fill: its red channel of 11 is under 128, so the white is
    // laid on at an alpha of 14.
    kit::paint_top_highlight(ui.painter(), bar, radii,
                             tk::Color32::from_rgba_unmultiplied(255, 255, 255, sheen));
    // A one-point stroke is centred on its path, so the half-point inset makes it cover exactly
    // the last point of the bar and not spill into the band below.
    ui.painter().line_segment({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f},
                              tk::Stroke{1.0f, colors.outline});
    return result;
}

// The kit's status shell along the bottom: the status on the left, the rate on the right.
void status_bar(tk::Ui& ui, Rect bar, const AppState& state, kit::Language language,
                const kit::ThemePalette& palette) {
    const std::string status = status_text(state, language);
    // The rate is handed to the status line as a view and the content callback captures by
    // reference, so both strings have to live until status_panel returns.
    const std::string rate = rate_text(state, language);
    const tk::Id id = tk::Id::of("dizirev-statusbar");
    tk::Ui strip = ui.child(bar, tk::Layout{}, ui.id().with("dizirev.status"));
    (void)kit::status_panel(
        strip,
        kit::StatusPanel{
            .id = id, .round_window_corners = !state.host_mode, .content = [&](tk::Ui& content) {
                (void)kit::show_status_line(
                    content,
                    kit::StatusLine{
                        .message = status, .side_text = std::string_view(rate), .id = id},
                    palette);
            }});
}

// What the workspace's panes draw from.
struct PaneInputs {
    const AppState& state;
    // Passing PaneInputs as const does not protect what it refers to: panes change the view and
    // append commands through it. It holds references only, so it must not be kept past the pass
    // that built it.
    MainWindowView& view;
    kit::Language language;
    std::vector<AppCommand>& commands;
};

// Below the comparison strip: the stereo field on the Image page, else the analysis plot.
void analysis_area(tk::Ui& ui, Rect rect, const PaneInputs& in) {
    if (in.view.controls.page == kPlotImagePage) {
        stereo_field_view(ui, in.state, rect, in.commands);
        return;
    }
    if (in.view.controls.page == kPlotColourPage) {
        colour_view(ui, in.state, rect, in.commands);
        return;
    }
    // Any page other than Image and Colour ends up here. Unlike the other two views, the plot is
    // given no rectangle and lays itself out in the ui it receives.
    plot_view(ui, plot_inputs(in.state, in.language), in.view.controls, in.commands);
}

// The detail area: the comparison panel above the controls overview.
void detail_area(tk::Ui& ui, const PaneInputs& in) {
    const Rect area = ui.max_rect();
    const SplitSpec spec = controls_split_spec(area.height());
    (void)kit::show_split_pane(
        kit_pane(spec), ui,
        [&in](tk::Ui& pane) {
            std::vector<AppCommand> queued =
                controls_overview(pane, controls_frame(in.state, in.language), in.view.controls);
            // The controls return their own list, which is appended, so commands queued earlier in
            // the pass keep their place ahead of these.
            in.commands.insert(in.commands.end(), queued.begin(), queued.end());
        },
        [&in](tk::Ui& rest) {
            tk::Ui panel = rest.child(rest.max_rect(), tk::Layout{}, rest.id().with("comparison"));
            // The clip keeps the comparison's contents from painting over the divider and the
            // controls next to it.
            panel.set_clip(rest.max_rect());
            const AssistFacts facts = assist_facts(in.state, in.language, panel.ctx().dark_mode());
            // This comes before comparison_model reads changes_view from the same ControlsView, so
            // whatever it changes there shows in this pass and not one pass late.
            follow_assist_preview(in.view.controls, facts.preview);
            // The slots capture the facts and the inputs by reference. They are good for the
            // comparison_panel call below and must not be stored beyond it.
            const ComparisonSlots slots{
                .plot = [&in](tk::Ui& area, Rect rect) { analysis_area(area, rect, in); },
                .assist_progress =
                    [&in, &facts](tk::Ui& strip_ui, Rect strip) {
                        assist_progress_strip(strip_ui, facts, strip, in.commands);
                    },
                .assist_versions =
                    [&in, &facts](tk::Ui& strip_ui, Rect strip) {
                        // The versions strip reads the audition bank itself, so it draws nothing
                        // without one. The progress strip works from the facts alone and needs no
                        // such test.
                        if (!in.state.mix_assist)
                            return;
                        const engine::AuditionBank& bank = *in.state.mix_assist;
                        assist_versions_view(strip_ui, facts, strip, bank.selected(), bank.busy(),
                                             in.view.controls, in.commands);
                    }};
            comparison_panel(panel,
                             comparison_model(in.state, in.language, in.view.controls.changes_view),
                             in.commands, slots);
        });
}

void workspace_view(tk::Ui& ui, const PaneInputs& in) {
    const float width = ui.max_rect().width();
    // The width tested is what remains after the library pane, not the window's. A pane dropped
    // for lack of room leaves loudness_hidden untouched, so it comes back by itself once the
    // window is wide enough.
    if (in.view.loudness_hidden || width < kLoudnessMinWorkspace) {
        detail_area(ui, in);
        return;
    }
    (void)kit::show_split_pane(
        kit_pane(loudness_split_spec(width)), ui,
        [&in](tk::Ui& pane) {
            std::vector<AppCommand> queued = loudness_page(pane, in.state, in.view.controls);
            in.commands.insert(in.commands.end(), queued.begin(), queued.end());
        },
        [&in](tk::Ui& rest) { detail_area(rest, in); });
}

}  // namespace

// Bands are claimed from the top and each edge is held by the one before it. A 600-point window
// gives title 0-44, transport 44-88, central 88-571 and status 571-600. At 100 points the status
// gets 88-100 and the central band is empty, so bands shrink but do not overlap.
WindowRegions window_regions(Rect content, bool host_mode) {
    WindowRegions r;
    const float title_bottom = std::min(content.max.y, content.min.y + kTitleBarHeight);
    r.title_bar = Rect{content.min, {content.max.x, title_bottom}};
    const float transport_bottom =
        host_mode ? title_bottom : std::min(content.max.y, title_bottom + kTransportHeight);
    r.transport = Rect{{content.min.x, title_bottom}, {content.max.x, transport_bottom}};
    const float status_top = std::max(transport_bottom, content.max.y - kStatusBarHeight);
    r.status = Rect{{content.min.x, status_top}, content.max};
    r.central = Rect{{content.min.x, transport_bottom}, {content.max.x, status_top}};
    return r;
}

// The two minimums add up to 838, more than the 800 at which the library appears. Just above that
// threshold they do not both fit, and split_primary_size falls back to proportional shares.
SplitSpec library_split_spec(float available_width) {
    return SplitSpec{.id = "dizirev.library",
                     .default_size = available_width >= 1060.0f ? 218.0f : 190.0f,
                     .primary_min = 178.0f,
                     .secondary_min = 660.0f,
                     .side = kit::SplitSide::Left};
}

// As with the library, the minimums add up to 642 against a threshold of 640, so the narrowest
// workspaces that show this pane get proportional shares.
SplitSpec loudness_split_spec(float available_width) {
    return SplitSpec{.id = "dizirev.meters",
                     .default_size = available_width >= 800.0f ? 184.0f : 162.0f,
                     .primary_min = 152.0f,
                     .secondary_min = 490.0f,
                     .side = kit::SplitSide::Right};
}

SplitSpec controls_split_spec(float available_height) {
    const float share = 0.3f * available_height;
    // The controls take three tenths of the height within limits: 600 gives 180, 400 is raised to
    // 158 and 900 is cut to 228. An infinite or NaN height is caught first, because clamp would
    // let a NaN through.
    const float size = std::isfinite(share) ? std::clamp(share, 158.0f, 228.0f) : 240.0f;
    return SplitSpec{.id = "dizirev.detail",
                     .default_size = std::max(size, 48.0f),
                     .primary_min = 146.0f,
                     .secondary_min = 270.0f,
                     .side = kit::SplitSide::Bottom};
}

float split_primary_size(const SplitSpec& spec, float extent, std::optional<float> stored) {
    const float avail = extent - handle_thickness(extent);
    if (avail < spec.primary_min + spec.secondary_min) {
        // Both sides shrink in the ratio of their minimums. With 810 points for the library's 178
        // and 660, the primary side gets 178 * 810 / 838, about 172. An extent of zero gives zero.
        return static_cast<float>(static_cast<double>(spec.primary_min) * avail /
                                  (static_cast<double>(spec.primary_min) + spec.secondary_min));
    }
    // std::clamp is undefined when its upper bound lies below the lower one, and rounding in the
    // subtraction could bring that about, so the bound is held at the minimum.
    const float high = std::max(spec.primary_min, avail - spec.secondary_min);
    // A remembered size that is not finite counts as none. For the library with 990 points
    // available the upper bound is 330, so a remembered 400 becomes 330 while the default of 190
    // stands.
    const float wanted = stored && std::isfinite(*stored) ? *stored : spec.default_size;
    return std::clamp(wanted, spec.primary_min, high);
}

// Mirrors the nesting that the drawing code builds from split panes: library first, then loudness
// from what is left, then the controls from the bottom of the remaining column. A pane that is
// hidden or has too little room stays empty in the result and takes no divider either.
WorkspaceRects workspace_rects(Rect central, bool library_hidden, bool loudness_hidden) {
    WorkspaceRects out;
    Rect rest = central;
    if (!library_hidden && central.width() >= kLibraryMinWorkspace) {
        const float size = split_primary_size(library_split_spec(central.width()), central.width());
        out.library = Rect{central.min, {central.min.x + size, central.max.y}};
        rest.min.x = central.min.x + size + handle_thickness(central.width());
    }
    Rect detail = rest;
    // Both the threshold and the default size use the width left after the library and its
    // divider. A central band can therefore be wide enough for loudness alone but not for both
    // panes.
    if (!loudness_hidden && rest.width() >= kLoudnessMinWorkspace) {
        const float size = split_primary_size(loudness_split_spec(rest.width()), rest.width());
        out.loudness = Rect{{rest.max.x - size, rest.min.y}, rest.max};
        detail.max.x = rest.max.x - size - handle_thickness(rest.width());
    }
    const float height = detail.height();
    const float size = split_primary_size(controls_split_spec(height), height);
    out.controls = Rect{{detail.min.x, detail.max.y - size}, detail.max};
    out.comparison =
        Rect{detail.min, {detail.max.x, detail.max.y - size - handle_thickness(height)}};
    return out;
}

std::string document_name(const AppState& state, std::string_view demo_text) {
    // A path ending in a separator has an empty file name, so it falls through to the source's
    // name instead of giving a blank title.
    if (state.project_path && !state.project_path->filename().empty())
        return state.project_path->filename().string();
    if (!state.source_name.empty())
        return state.source_name;
    return std::string(demo_text);
}

std::string document_title(const AppState& state, std::string_view demo_text) {
    std::string title = document_name(state, demo_text);
    // Without a clean snapshot there is no saved state to differ from, so the mark is left off and
    // the comparison is not made.
    if (!state.host_mode && state.clean_snapshot && state.has_unsaved_changes())
        title += "  \u2022";
    return title;
}

std::string status_text(const AppState& state, kit::Language language) {
    const auto tr = [language](std::string_view english) {
        return std::string(translate(language, english));
    };
    if (state.job_running()) {
        // Truncating keeps the figure from running ahead: 0.999 reads 99, and 100 appears only
        // when the job is complete. Non-finite and negative progress reads 0, and the upper bound
        // keeps the conversion to an integer in range.
        const double percent = std::trunc(100.0 * static_cast<double>(state.job_progress()));
        const double clamped =
            std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 4294967295.0);
        return tr(state.status) + "    " +
               kit::format_percent(language, static_cast<std::int64_t>(clamped));
    }
    // The stored English word works as a key here, so it must match exactly what the measuring
    // code sets. A running job has already returned above and takes precedence over it.
    if (state.status != "Measured")
        return tr(state.status);
    // A measurement speaks for the mix it was made of, and only while that is what plays.
    const engine::LevelMatch* measured = state.level_measurement.get();
    // The null test has to stay first, since the patch comparison reads through the pointer. Live
    // input and mix assist rule the figures out even when the patch still matches.
    if (measured == nullptr || state.live_input || state.mix_assist ||
        measured->patch != state.audition.program().effective())
        return tr("Ready");
    std::string text =
        tr("Target") + "  " + format_number(language, 0, measured->target) + " " + tr("LUFS");
    text += kStatusSeparator;
    text += tr("Measured") + "  " + format_level_db(language, measured->meters.integrated_lufs) +
            " " + tr("LUFS");
    text += kStatusSeparator;
    text += format_level_db(language, measured->meters.true_peak_db) + " " + tr("dBTP");
    return text;
}

std::string rate_text(const AppState& state, kit::Language language) {
    // A device rate of zero is replaced by 1 for the division only, which avoids dividing by zero.
    // The kilohertz figure still uses the real value.
    const double rate = state.device_rate == 0 ? 1.0 : static_cast<double>(state.device_rate);
    std::string text = format_number(language, 1, static_cast<double>(state.device_rate) / 1000.0);
    text += ' ';
    text += translate(language, "kHz");
    text += kStatusSeparator;
    // This is 384 samples expressed in milliseconds: 384000 / 48000 gives 8.0, and at 44100 it
    // gives 8.7.
    text += format_number(language, 1, 384000.0 / rate);
    text += ' ';
    text += translate(language, "ms");
    return text;
}

tk::FontId brand_name_font(tk::Ui& ui) {
    if (ui.fonts().has_family(kBrandFamily))
        return ui.fonts().font_of(kBrandFamily, 19.0f);
    return kit::font_with_size(ui, 14.0f);
}

// With room 400, a name of 90 and a subtitle of 150, the name is shown whole, base_width is 134
// and the width is 134 + 164 = 298. With room 100 the name is cut to 52 and the subtitle dropped.
// With room 90 only the logo's 32 points remain.
BrandLayout brand_layout(float room, float name_width, std::optional<float> subtitle_width) {
    BrandLayout b;
    room = std::max(room, 0.0f);
    // A name is cut to no less than 48 points, while a shorter one only needs its own width. Below
    // that it disappears, because a few leftover letters would not be readable.
    if (room - 48.0f >= std::min(name_width, 48.0f)) {
        b.show_name = true;
        b.name_width = std::min(name_width, room - 48.0f);
        b.base_width = b.name_width + 44.0f;
    }
    float extra = 0.0f;
    if (subtitle_width && b.show_name) {
        // The subtitle gets at most 220 points however wide the window is, and is dropped entirely
        // when fewer than 48 are left for it.
        const float gap = std::min(room - b.base_width - 14.0f, 220.0f);
        if (gap >= 48.0f) {
            b.subtitle_width = std::min(*subtitle_width, gap);
            extra = b.subtitle_width + 14.0f;
        }
    }
    b.width = std::min(room, b.base_width + extra);
    return b;
}

namespace {

// The mark, or the kit's logo placeholder glyph in `ink` while there is no picture to show.
void paint_logo_in(tk::Context& ctx, const tk::Painter& painter, Rect rect, tk::Color32 ink) {
    // White is the neutral tint, so the mark keeps its own colours in either theme. The ink
    // affects the placeholder glyph alone.
    if (auto texture = kit::product_mark_texture(ctx, "dizirev.logo", kit::product_mark_png())) {
        painter.image(texture->id(), rect, Rect{{0.0f, 0.0f}, {1.0f, 1.0f}},
                      tk::Color32::from_rgb(255, 255, 255));
        return;
    }
    kit::paint_icon(kit::Icon{102}, painter, rect, ink);
}

}  // namespace

void paint_app_logo(tk::Ui& ui, Vec2 centre, float size) {
    paint_logo_in(ui.ctx(), ui.painter(),
                  Rect{{centre.x - size * 0.5f, centre.y - size * 0.5f},
                       {centre.x + size * 0.5f, centre.y + size * 0.5f}},
                  ui.style()->text_color());
}

// For callers that have a painter but no Ui, such as the dialog headers. The placeholder's colour
// then comes from the context's style instead of the ui's.
void paint_app_logo(tk::Context& ctx, const tk::Painter& painter, Rect rect) {
    paint_logo_in(ctx, painter, rect, ctx.style()->text_color());
}

kit::TilePainter logo_painter_callback(tk::Context& ctx) {
    return [&ctx](const tk::Painter& painter, Rect rect) { paint_app_logo(ctx, painter, rect); };
}

std::vector<AppCommand> draw_main_window(tk::Ui& ui, const AppState& state, MainWindowView& view) {
    tk::Context& ctx = ui.ctx();
    const kit::Language language = kit::active_language(ctx);
    const kit::ThemePalette palette = app_palette(ctx.dark_mode());
    // The theme has to be applied before anything is drawn, because the parts below take their
    // spacing and text colour from the ui's style.
    kit::apply_theme_in_ui(palette, ui);

    // One list serves the whole pass, so its order is the drawing order: workspace, menus and
    // title row, Quit, then the transport panel.
    std::vector<AppCommand> commands;
    const Rect content = ui.max_rect();
    const WindowRegions regions = window_regions(content, state.host_mode);
    const tk::ViewportInfo& viewport = ctx.viewport();

    ui.painter().rect_filled(regions.central, tk::CornerRadii{},
                             palette.dark ? kCentralDark : kCentralLight);
    if (!state.host_mode) {
        ui.painter().rect_filled(regions.transport, tk::CornerRadii{}, palette.background);
    }

    // The workspace first, so that the bars drawn after it stay on top of its dividers.
    tk::Ui central = ui.child(regions.central, tk::Layout{}, ui.id().with("dizirev.central"));
    central.set_clip(regions.central);
    // With no spacing, only the dividers separate the panes, which is what workspace_rects assumes
    // when it computes their places.
    central.set_spacing({0.0f, 0.0f});
    const PaneInputs panes{state, view, language, commands};
    if (view.library_hidden || regions.central.width() < kLibraryMinWorkspace) {
        workspace_view(central, panes);
    } else {
        (void)kit::show_split_pane(
            kit_pane(library_split_spec(regions.central.width())), central,
            [&](tk::Ui& pane) { library_view(pane, state, view.library, commands); },
            [&panes](tk::Ui& rest) { workspace_view(rest, panes); });
    }

    status_bar(ui, regions.status, state, language, palette);
    if (title_bar(ui, regions.title_bar, state, view, language, commands).close_pressed)
        commands.emplace_back(cmd::Quit{});
    if (!state.host_mode)
        transport_panel(ui, regions.transport, state, view, commands);

    if (!state.host_mode) {
        // A maximised or fullscreen window has no free edge to outline. The resize handling below
        // is still called in those states, but not in the plug-in's editor, where neither applies.
        if (!viewport.maximized && !viewport.fullscreen)
            kit::paint_root_hairline(ctx);
        kit::window_edge_resize(ctx);
    }
    return commands;
}

}  // namespace dizirev::app
