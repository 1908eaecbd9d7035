// Photographs of the kit's controls through the real window shell on the Xvfb server of the
// kit_xvfb fixture: the text button matrix (five variants × four sizes × rest, hover, pressed,
// focus, disabled and checked) in the depth and the flat style, and the icon buttons with keys,
// status dots and the raised surfaces, each in both palettes. States are painted side by side
// with the buttons' own paint steps, so one frame shows all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/controls/icon_button.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"
#include "tests/support/state_pixels.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;

// Fixture for both gallery tests. Each test opens a window, lets its scene paint every state and
// record the rectangles it used, and reads the finished photograph back at those rectangles, so
// the checks follow the layout rather than fixed coordinates.
class ControlsGallery : public tk::OnXvfb {
  protected:
    // The pixel at a point (the windows open at one pixel per point).
    static Color32 pixel(const tk::Window& w, const std::vector<std::uint8_t>& px, tk::Vec2 at) {
        // The buffer is row by row with four bytes per pixel. In a 900 wide window the point (20,
        // 30) gives (30 * 900 + 20) * 4 = 108080. Fractions are cut off by the casts, and the
        // point has to lie inside the window.
        const auto i = (static_cast<std::size_t>(at.y) * static_cast<std::size_t>(w.width_px()) +
                        static_cast<std::size_t>(at.x)) *
                       4;
        // All four channels are read, so the last one, i + 3, is what must be in range. A point
        // past the end of the buffer gives a default colour instead of a read outside it.
        return i + 3 < px.size() ? Color32{px[i], px[i + 1], px[i + 2], px[i + 3]} : Color32{};
    }
};

// The values double as indices: the cell arrays are filled and read with a State cast to an index.
// The order here, in kStates and in kStateNames must therefore stay the same, and a new state has
// to be added to all three.
enum class State { Rest, Hover, Pressed, Focus, Disabled, Checked };
constexpr State kStates[] = {State::Rest,  State::Hover,    State::Pressed,
                             State::Focus, State::Disabled, State::Checked};
// Column headings, drawn in this order above cells that are drawn in the order of kStates.
constexpr const char* kStateNames[] = {"Rest", "Hover", "Pressed", "Focus", "Disabled", "Checked"};
// Indexed together with kVariantNames by the same counter, so the two lists must keep the same
// order and length. Accent has to stay first, because the colour check of the text button matrix
// takes variant 0 to be the accent button.
constexpr ButtonVariant kVariants[] = {ButtonVariant::Accent, ButtonVariant::Neutral,
                                       ButtonVariant::Quiet, ButtonVariant::DangerSoft,
                                       ButtonVariant::Danger};
constexpr const char* kVariantNames[] = {"Accent", "Neutral", "Quiet", "Danger soft", "Danger"};

// Gives the interaction a button is painted with, so no pointer or keyboard has to bring the state
// about. Focus carries full hover as well: a focused cell then differs from the hovered one by
// focus_visible alone, which is what expect_states_show relies on to find the ring.
ControlInteraction look_of(State s) {
    switch (s) {
        case State::Hover:
            return {.hover = 1.0f};
        case State::Pressed:
            return {.hover = 1.0f, .pressed = true};
        case State::Focus:
            return {.hover = 1.0f, .focus_visible = true};
        // Rest, Disabled and Checked have no interaction of their own. Disabled comes from the
        // cell that in_state switches off, and Checked from a flag in the button's spec.
        default:
            return {};
    }
}

// Runs `paint` in a cell scope that is disabled for the disabled state.
template <class F>
void in_state(tk::Ui& row, State s, F&& paint) {
    // The enabled flag is set on a cell of its own and not on the row, since the row goes on to
    // hold the states after this one. The cell takes over the row's layout, so its buttons run in
    // the same direction.
    row.scope(row.layout(), [&](tk::Ui& cell) {
        // Set before painting, because the paint steps are handed this cell and the look passed
        // beside it says nothing about being disabled.
        cell.set_enabled(s != State::Disabled);
        paint(cell);
    });
}

// The photographed states a user must tell apart: in each row of state cells (rectangles
// indexed by `State`), the disabled and the checked button look different from the one at rest,
// and the focused one shows a ring along its edge that the hovered one has not.
void expect_states_show(const tk::Window& w, const std::vector<std::uint8_t>& px,
                        const tk::Rect (&cells)[std::size(kStates)]) {
    // Looks a rectangle up by state, so the comparisons below do not depend on positions written
    // out as numbers.
    const auto cell = [&](State s) { return cells[static_cast<std::size_t>(s)]; };
    // A share of 0.02 asks for two pixels in a hundred to differ, enough to catch a state that is
    // painted exactly like rest while still allowing a subtle change.
    EXPECT_GE(tk::differing_share(w, px, cell(State::Disabled), cell(State::Rest)), 0.02)
        << "disabled looks like rest";
    EXPECT_GE(tk::differing_share(w, px, cell(State::Checked), cell(State::Rest)), 0.02)
        << "checked looks like rest";
    // Compared with Hover and not with Rest: both cells are painted fully hovered, so the hover
    // fill cancels out and cannot pass for a ring. The bar is half of the compared pixels, far
    // above the 0.02 used for the other states.
    EXPECT_GE(tk::differing_share(w, px, cell(State::Focus), cell(State::Hover), 1.0f, 1.2f), 0.5)
        << "no focus ring";
}

// Has to run before anything else is painted in a scene, as it fills the whole window and would
// cover earlier content.
void background(tk::Ui& ui, const ThemePalette& p) {
    ui.painter().rect_filled(ui.max_rect(), {}, p.background);
}

// Insets the content by 16 points left and right and 14 at the top and bottom, so a 900 by 860
// area leaves 868 by 832. The horizontal spacing of 8 set here is the same 8 that the text button
// matrix subtracts when it pads its cells.
tk::Ui content_of(tk::Ui& ui) {
    tk::Ui c = ui.child(
        tk::Rect{ui.max_rect().min + tk::Vec2{16, 14}, ui.max_rect().max - tk::Vec2{16, 14}},
        tk::Layout{});
    c.set_spacing({8, 6});
    return c;
}

// Takes a fixed width whatever the text measures, which keeps headings and row names in line with
// the cells. An empty text still takes its width and serves as the blank corner above the row
// names.
void caption(tk::Ui& ui, const ThemePalette& p, std::string_view text, float width) {
    const tk::Rect r = ui.allocate({width, 20});
    ui.painter().text({r.min.x, r.min.y + 3}, std::string(text), tk::FontId{.size_pt = 11.5f},
                      p.muted);
}

// Each of the four combinations of palette and style gets a new window, so no style or theme is
// carried over from the one before. The scene only paints and records rectangles; the checks run
// afterwards on the pixels of the photograph.
TEST_F(ControlsGallery, TextButtonMatrixInBothStylesAndPalettes) {
    for (const bool dark : {true, false}) {
        for (const bool flat : {false, true}) {
            SCOPED_TRACE(dark);
            SCOPED_TRACE(flat);
            auto w = open(tk::WindowOptions{.title = "buttons", .width_pt = 900, .height_pt = 860});
            ASSERT_NE(w, nullptr);
            register_fonts(w->context());
            // The style is put into the context's memory before the first frame, under the id that
            // holds the control style. The value is 3 for flat and 2 for depth, here and in the
            // icon button test.
            w->context().memory().insert(tk::Id::of(kControlStyleId),
                                         ControlStyle{static_cast<std::uint8_t>(flat ? 3 : 2)});
            const ThemePalette p =
                dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
            // Both this and the cells live outside the scene, which fills them by reference. They
            // hold nothing useful until the photograph has been taken.
            tk::Rect accent_rest;
            // Indexed by variant, size and state. State comes last so that cells[v][s] is a
            // complete row of states and can go to expect_states_show as it is. The 4 must match
            // the number of sizes listed in the scene.
            tk::Rect cells[std::size(kVariants)][4][std::size(kStates)];
            const auto scene = [&](tk::Ui& ui) {
                apply_theme_in_ui(p, ui);
                background(ui, p);
                tk::Ui c = content_of(ui);
                c.label(std::string("Text buttons · ") + (dark ? "dark" : "light") + " palette · " +
                            (flat ? "flat" : "depth") + " style",
                        font_with_size(c, 16), p.text);
                // The heading row uses the widths of the rows below it: 120 for the row name and
                // 114 for each state.
                c.horizontal([&](tk::Ui& row) {
                    caption(row, p, "", 120);
                    for (const char* name : kStateNames)
                        caption(row, p, name, 114);
                });
                const ButtonSize sizes[] = {ButtonSize::Small, ButtonSize::Medium,
                                            ButtonSize::Large, ButtonSize::Auto};
                const char* size_names[] = {"small", "medium", "large", "auto"};
                for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                    for (std::size_t s = 0; s < std::size(sizes); ++s) {
                        c.horizontal(
                            [&](tk::Ui& row) {
                                caption(row, p,
                                        std::string(kVariantNames[v]) + " · " + size_names[s], 120);
                                for (const State st : kStates) {
                                    in_state(row, st, [&](tk::Ui& cell) {
                                        // Only the third size, Large, gets a leading icon, so the
                                        // matrix shows buttons both with and without one. The
                                        // checked state is part of the spec, as look_of leaves it
                                        // out.
                                        TextButtonSpec spec{
                                            .text = "Export",
                                            .checked = st == State::Checked,
                                            .size = sizes[s],
                                            .variant = kVariants[v],
                                            .leading_icon = s == 2 ? Icon{54} : kNoIcon};
                                        // Measured from the full spec, so the width follows the
                                        // size and the icon. It is needed before the allocation,
                                        // since the painting step is given a finished rectangle.
                                        const float width = measure_button(spec, cell);
                                        const float height =
                                            text_button_class(sizes[s], p.comfortable).height;
                                        const tk::Rect r = cell.allocate({width, height});
                                        paint_text_button(cell, spec, r, look_of(st));
                                        // Fills the rest of the 114 point column: a button 70 wide
                                        // leaves 36, and 70 + 8 + 36 = 114, the 8 being the gap
                                        // between the two allocations. The button may be at most
                                        // 106 wide, or the filler would turn negative.
                                        cell.allocate({114 - width - 8, height});
                                        cells[v][s][static_cast<std::size_t>(st)] = r;
                                        // Variant 0 and size 1 are the medium accent button, whose
                                        // rest cell is kept for the colour check after the
                                        // photograph.
                                        if (v == 0 && s == 1 && st == State::Rest)
                                            accent_rest = r;
                                    });
                                }
                            },
                            34);
                    }
                    c.space(4);
                }
            };
            // Palette and style are both in the name, so the four pictures do not overwrite one
            // another, as in controls-buttons-dark-flat.png.
            const std::string name = std::string("controls-buttons-") + (dark ? "dark" : "light") +
                                     "-" + (flat ? "flat" : "depth") + ".png";
            // This runs the scene, so the rectangles are filled only from here on.
            const auto px = photograph_into(*w, scene, name);
            // The accent button at rest shows the accent fill beside its label.
            ASSERT_TRUE(accent_rest.is_positive());
            // Four points in from the left edge, at mid height: past the button's outline but
            // still short of its label.
            const Color32 seen = pixel(*w, px, {accent_rest.min.x + 4, accent_rest.center().y});
            // A tolerance of 3 per channel allows for rounding and slight shading: an accent
            // channel of 200 accepts 197 to 203.
            EXPECT_NEAR(seen.r, p.accent.r, 3);
            EXPECT_NEAR(seen.g, p.accent.g, 3);
            EXPECT_NEAR(seen.b, p.accent.b, 3);
            // Five variants in four sizes make 20 rows with three comparisons each, 60 in every
            // picture. The trace names the variant and the size index, as the failure message
            // itself tells only which state went wrong.
            for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                for (std::size_t s = 0; s < 4; ++s) {
                    SCOPED_TRACE(testing::Message() << kVariantNames[v] << " size " << s);
                    expect_states_show(*w, px, cells[v][s]);
                }
            }
        }
    }
}

// Unlike the text button matrix, one window shows both styles: the scene switches the style in
// memory between its two halves. That leaves one photograph for each palette.
TEST_F(ControlsGallery, IconButtonsKeysDotsAndSurfaces) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto w = open(tk::WindowOptions{.title = "icons", .width_pt = 1240, .height_pt = 900});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        // Runs in step with the icons below, one glyph for each size. The last index, 4, is also
        // the one that gets the status dot.
        const ButtonSize sizes[] = {ButtonSize::Small, ButtonSize::Wide, ButtonSize::Medium,
                                    ButtonSize::Large, ButtonSize::Auto};
        const Icon icons[] = {Icon{1}, Icon{10}, Icon{74}, Icon{211}, Icon{218}};
        // Each state cell's buttons, by style, variant, state and size.
        tk::Rect cells[2][std::size(kVariants)][std::size(kStates)][std::size(sizes)];
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(p, ui);
            background(ui, p);
            tk::Ui c = content_of(ui);
            c.label(std::string("Icon buttons and raised surfaces · ") + (dark ? "dark" : "light") +
                        " palette",
                    font_with_size(c, 16), p.text);
            for (const bool flat : {false, true}) {
                // Written during the scene, before the controls of this half are painted, and
                // repeated in each frame because the flat half of the previous frame left its own
                // value behind.
                ui.ctx().memory().insert(tk::Id::of(kControlStyleId),
                                         ControlStyle{static_cast<std::uint8_t>(flat ? 3 : 2)});
                c.label(flat ? "Flat style" : "Depth style", font_with_size(c, 13), p.muted);
                c.horizontal([&](tk::Ui& row) {
                    caption(row, p, "", 90);
                    for (const char* name : kStateNames)
                        caption(row, p, name, 182);
                });
                for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                    c.horizontal(
                        [&](tk::Ui& row) {
                            caption(row, p, kVariantNames[v], 90);
                            for (const State st : kStates) {
                                in_state(row, st, [&](tk::Ui& cell) {
                                    // A tighter gap than the row's, to fit five buttons into one
                                    // state cell. The sum in `used` counts the same 4 points after
                                    // each button.
                                    cell.set_spacing({4, 4});
                                    float used = 0;
                                    for (std::size_t s = 0; s < std::size(sizes); ++s) {
                                        // The checked state is called `active` in this spec. Only
                                        // the last size carries a dot, so the other four show the
                                        // plain button.
                                        const IconButtonSpec spec{
                                            .glyph = icons[s],
                                            .active = st == State::Checked,
                                            .variant = kVariants[v],
                                            .size = sizes[s],
                                            .dot = s == 4 ? std::optional(Tone::Success)
                                                          : std::nullopt};
                                        const ButtonSizeMetrics m =
                                            button_size_metrics(sizes[s], p.comfortable);
                                        const tk::Rect r = cell.allocate({m.min_width, m.height});
                                        paint_icon_button(cell, spec, r, look_of(st));
                                        // State comes before size here, so the states of one
                                        // button size are not next to each other in memory. The
                                        // checks at the end have to gather them into a row first.
                                        cells[flat ? 1 : 0][v][static_cast<std::size_t>(st)][s] = r;
                                        used += m.min_width + 4;
                                    }
                                    // Evens out the cell whatever the buttons measure, because
                                    // `used` and this filler add up to 178: buttons 140 wide in
                                    // total make `used` 160 and leave 18. It is one point high so
                                    // that it does not raise the row.
                                    cell.allocate({182 - used - 4, 1});
                                });
                            }
                        },
                        36);
                }
                // Coloured keys: rest, hover, pressed, active, and a key with its own fill.
                c.horizontal(
                    [&](tk::Ui& row) {
                        caption(row, p, "Keys", 90);
                        const Color32 keys[] = {Color32::from_hex(0xE8A33A),
                                                Color32::from_hex(0x3FB7A0),
                                                Color32::from_hex(0xE25C5C)};
                        for (const Color32 key : keys) {
                            // Focus and Disabled are left out for the keys, so no disabled cell is
                            // needed and the buttons are painted straight into the row.
                            for (const State st :
                                 {State::Rest, State::Hover, State::Pressed, State::Checked}) {
                                const IconButtonSpec spec{.key_colour = key,
                                                          .glyph = Icon{211},
                                                          .active = st == State::Checked,
                                                          .size = ButtonSize::Large};
                                const tk::Rect r = row.allocate({34, 34});
                                paint_icon_button(row, spec, r, look_of(st));
                            }
                            row.space(10);
                        }
                        // Sets key_fill beside key_colour, which the keys before it leave unset,
                        // and is painted at rest with an empty interaction.
                        const IconButtonSpec own{.key_colour = Color32::from_hex(0xFFFFFF),
                                                 .key_fill = Color32::from_hex(0x3A4A8C),
                                                 .glyph = Icon{100},
                                                 .size = ButtonSize::Large};
                        paint_icon_button(row, own, row.allocate({34, 34}), {});
                        row.space(16);
                        caption(row, p, "Dots", 40);
                        // Numbers 0 to 4 are cast to Tone, one button for each. A tone added to
                        // the enum shows up here only when the bound is raised.
                        for (int tone = 0; tone < 5; ++tone) {
                            const IconButtonSpec spec{.glyph = Icon{213},
                                                      .size = ButtonSize::Medium,
                                                      .dot = static_cast<Tone>(tone)};
                            paint_icon_button(row, spec, row.allocate({28, 28}), {});
                        }
                    },
                    36);
                c.space(6);
            }
            // The loop ends with the flat style in memory. Without this reset the text buttons and
            // surfaces below would be painted after it with that value still set.
            ui.ctx().memory().insert(tk::Id::of(kControlStyleId), ControlStyle{2});
            // Text buttons with icons, a dot, a shortcut, a tint and start alignment.
            c.label("Text button content", font_with_size(c, 13), p.muted);
            // These go through the real button calls and not the paint steps alone, so layout and
            // content are arranged by the controls themselves. The results are dropped, since
            // nothing is clicked in this test.
            c.horizontal(
                [&](tk::Ui& row) {
                    (void)text_button(
                        row, {.text = "Open project",
                              .shortcut =
                                  tk::KeyboardShortcut{{.ctrl = true, .command = true}, tk::Key::O},
                              .leading_icon = Icon{54}});
                    (void)text_button(
                        row, {.text = "Scene B", .dot = Tone::Success, .trailing_icon = Icon{2}});
                    (void)text_button(row, {.text = "Limiter",
                                            .tint = Color32::from_hex(0xE8A33A),
                                            .checked = true,
                                            .size = ButtonSize::Medium});
                    (void)text_button(row, {.text = "", .leading_icon = Icon{76}});
                    (void)default_button(row, "Cancel", 90, Tone::Neutral);
                    (void)default_button(row, "Delete", 90, Tone::Danger);
                    (void)close_button(row, true, "Close");
                },
                34);
            // The width limit gives the start-aligned button a bounded line of its own, separate
            // from the row above.
            c.scope(tk::Layout{}, [&](tk::Ui& s) {
                s.set_max_width(360);
                (void)text_button(s, {.text = "Recent projects",
                                      .align_start = true,
                                      .variant = ButtonVariant::Quiet,
                                      .leading_icon = Icon{54},
                                      .trailing_icon = Icon{2}});
            });
            c.space(6);
            // Raised surfaces: gradients, sheens, key caps, slider thumbs.
            c.label("Raised surfaces", font_with_size(c, 13), p.muted);
            c.horizontal(
                [&](tk::Ui& row) {
                    const tk::Painter painter = row.painter();
                    const tk::Rect g1 = row.allocate({90, 44});
                    paint_gradient_rect(painter, g1, tk::CornerRadii::same(8), p.raised, p.subtle);
                    paint_top_highlight(painter, g1, tk::CornerRadii::same(8),
                                        Color32{120, 120, 120, 120});
                    // The corner radius of 30 is twice the 15 points that half of this height
                    // leaves room for, so the swatch shows how an oversized radius is drawn.
                    const tk::Rect g2 = row.allocate({60, 30});
                    paint_gradient_rect(painter, g2, tk::CornerRadii::same(30), p.accent,
                                        p.accent_text);
                    const tk::Rect g3 = row.allocate({90, 44});
                    // The shadow goes first so that the gradient painted next covers its middle
                    // and leaves only the rim. It is stronger on the dark palette, with an alpha
                    // of 96 against 40.
                    paint_drop_shadow(
                        painter, g3, tk::CornerRadii::same(6),
                        {Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 96 : 40)}, 0, 3, 10, 0});
                    paint_gradient_rect(painter, g3, {6, 6, 0, 0}, p.surface, p.raised);
                    row.space(10);
                    const Color32 lamp = Color32::from_hex(0xFF6A3D);
                    // Three lamp states, each raised and pressed, make six caps.
                    for (const LampState lamp_state :
                         {LampState::Off, LampState::Lit, LampState::None}) {
                        for (const bool pressed : {false, true}) {
                            const tk::Rect k = row.allocate({40, 36});
                            paint_key_cap({Color32::from_hex(0x4A4F5C), lamp, lamp_state}, painter,
                                          k, pressed);
                        }
                    }
                    row.space(10);
                    // The groove is 4 points high, 2 on either side of the middle of a 36 point
                    // area, which leaves room for the thumbs to stand out above and below it.
                    const tk::Rect track = row.allocate({240, 36});
                    painter.rect_filled(
                        {{track.min.x, track.center().y - 2}, {track.max.x, track.center().y + 2}},
                        tk::CornerRadii::same(2), p.subtle);
                    // Responses made by hand, each with a single flag set, show the hovered and
                    // the dragged thumb without any pointer input.
                    tk::Response hover;
                    hover.hovered = true;
                    tk::Response drag;
                    drag.dragged = true;
                    // Three thumbs share one track, at 0, 120 and 200 points from its left end: at
                    // rest, hovered and dragged.
                    paint_slider_thumb(painter, p, track, {}, track.center().y, track.min.x);
                    paint_slider_thumb(painter, p, track, hover, track.center().y,
                                       track.center().x);
                    paint_slider_thumb(painter, p, track, drag, track.center().y, track.max.x - 40);
                },
                44);
        };
        // The name carries the palette only, as both styles are in the same picture.
        const auto px = photograph_into(
            *w, scene, std::string("controls-icons-") + (dark ? "dark" : "light") + ".png");
        for (std::size_t flat = 0; flat < 2; ++flat) {
            for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                for (std::size_t s = 0; s < std::size(sizes); ++s) {
                    SCOPED_TRACE(testing::Message() << (flat != 0 ? "flat " : "depth ")
                                                    << kVariantNames[v] << " size " << s);
                    // Collects one button size across all states, in the order of State, because
                    // expect_states_show looks its cells up by that index.
                    tk::Rect row[std::size(kStates)];
                    for (std::size_t st = 0; st < std::size(kStates); ++st)
                        row[st] = cells[flat][v][st][s];
                    expect_states_show(*w, px, row);
                }
            }
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
