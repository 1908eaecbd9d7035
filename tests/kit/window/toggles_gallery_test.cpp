// Photographs of the toggle switch, chips, tone badges, tone icon tiles and segmented controls
// through the real window shell on the Xvfb server of the kit_xvfb fixture, in both palettes:
// switches on, off, disabled and focused; chips plain, with a dot, an icon, selected, removable,
// hovered and passive; a badge and a tile per tone; segmented controls with icons, a disabled
// segment, a small size and a fixed width that shortens the labels; then all of it again in the
// square-corner form with the flat control style.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "kit/widgets/chip.hpp"
#include "kit/widgets/segmented.hpp"
#include "kit/widgets/toggle.hpp"
#include "tests/support/on_xvfb.hpp"
#include "tests/support/state_pixels.hpp"

namespace dizirev::kit {
namespace {

class TogglesGallery : public tk::OnXvfb {};

struct GalleryState {
    bool focused_on = true;
    bool on = true;
    bool off = false;
    bool disabled_on = true;
    bool disabled_off = false;
    bool hidden_label = true;
    std::size_t mode = 1;
    std::size_t small_mode = 0;
    std::size_t narrow_mode = 2;
    tk::Rect hover_chip;
    std::vector<tk::Rect> controls;  // every control's rectangle, to check they fit the window
};

void section(tk::Ui& ui, const ThemePalette& p, std::string_view title) {
    ui.space(4);
    ui.label(title, tk::FontId{.weight = tk::FontWeight::SemiBold, .size_pt = 11}, p.muted);
}

void draw(tk::Ui& ui, const ThemePalette& palette, GalleryState& s, bool square) {
    apply_theme(palette, ui.ctx(), square);
    ui.set_style(ui.ctx().style());
    const ThemePalette p = ui_theme(ui);
    s.controls.clear();
    ui.painter().rect_filled(ui.max_rect(), {}, p.background);
    tk::Ui content = ui.child(
        tk::Rect{ui.max_rect().min + tk::Vec2{16, 12}, ui.max_rect().max - tk::Vec2{16, 12}},
        tk::Layout{});
    content.set_spacing({10, 6});
    const auto keep = [&](const tk::Response& r) { s.controls.push_back(r.rect); };

    section(content, p, "TOGGLES");
    content.horizontal(
        [&](tk::Ui& row) {
            keep(toggle_switch(row, {.text = "Focused"}, s.focused_on));
            keep(toggle_switch(row, {.text = "On"}, s.on));
            keep(toggle_switch(row, {.text = "Off"}, s.off));
            row.scope(row.layout(), [&](tk::Ui& d) {
                d.set_enabled(false);
                keep(toggle_switch(d, {.text = "Disabled on"}, s.disabled_on));
                keep(toggle_switch(d, {.text = "Disabled off"}, s.disabled_off));
            });
            keep(toggle_switch(row, {.text = "Label as hover text", .label_inline = false},
                               s.hidden_label));
            keep(toggle_switch(row, {.text = "Large", .size = ButtonSize::Large}, s.on));
        },
        34.0f);

    section(content, p, "CHIPS");
    content.horizontal(
        [&](tk::Ui& row) {
            keep(chip(row, {.label = "Mastering"}).response);
            keep(chip(row, {.dot = p.success, .label = "Live"}).response);
            const ChipResponse hovered = chip(row, {.label = "Hovered", .icon = Icon{116}});
            s.hover_chip = hovered.response.rect;
            keep(hovered.response);
            keep(chip(row, {.label = "Selected", .selected = true}).response);
            keep(chip(row, {.label = "Vocal", .remove_label = "Remove", .removable = true})
                     .response);
            keep(chip(row, {.label = "Drums",
                            .remove_label = "Remove",
                            .selected = true,
                            .removable = true,
                            .icon = Icon{123}})
                     .response);
            keep(chip(row, {.dot = p.warning, .label = "Passive", .passive = true}).response);
        },
        28.0f);
    content.horizontal(
        [&](tk::Ui& row) {
            keep(chip(row, {.label = "Small", .size = ButtonSize::Small}).response);
            keep(chip(row, {.label = "Medium", .size = ButtonSize::Medium}).response);
            keep(chip(row, {.label = "Large", .size = ButtonSize::Large}).response);
        },
        34.0f);

    section(content, p, "BADGES AND TILES");
    const BadgeTone tones[] = {BadgeTone::Neutral, BadgeTone::Accent, BadgeTone::Success,
                               BadgeTone::Warning, BadgeTone::Danger};
    const char* badge_texts[] = {"Draft", "New", "Saved", "Clipping", "Failed"};
    const Icon tile_icons[] = {Icon{57}, Icon{132}, Icon{139}, Icon{133}, Icon{134}};
    content.horizontal(
        [&](tk::Ui& row) {
            for (int i = 0; i < 5; ++i)
                keep(tone_badge(row, {.text = badge_texts[i], .tone = tones[i]}));
            row.space(16);
            for (int i = 0; i < 5; ++i)
                tone_icon_tile(row, p, tile_icons[i], tones[i]);
        },
        32.0f);

    section(content, p, "SEGMENTED CONTROLS");
    const Segment modes[] = {{.label = "Stereo", .icon = Icon{121}},
                             {.label = "Mid", .icon = Icon{116}},
                             {.label = "Side", .icon = Icon{117}, .enabled = false},
                             {.label = "Delta", .icon = Icon{102}}};
    keep(show_segmented_control(content, {.id_source = "modes"}, s.mode, modes));
    content.horizontal([&](tk::Ui& row) {
        const Segment plain[] = {{.label = "A"}, {.label = "B"}, {.label = "A + B"}};
        keep(show_segmented_control(row, {.id_source = "small", .size = ButtonSize::Small},
                                    s.small_mode, plain));
        const Segment views[] = {{.label = "Correlation"},
                                 {.label = "Balance over time"},
                                 {.label = "Width", .icon = Icon{103}}};
        keep(show_segmented_control(row, {.width = 220.0f, .id_source = "narrow"}, s.narrow_mode,
                                    views));
        keep(show_segmented_control(row, {.id_source = "large", .size = ButtonSize::Large},
                                    s.small_mode, plain));
    });
}

// The switches' states as photographed (at two pixels per point): On differs from Off, a
// disabled switch from an enabled one in either position, and the focused switch shows its ring
// outside the track where the unfocused one shows the background.
void expect_switch_states_show(const tk::Window& w, const std::vector<std::uint8_t>& px,
                               const GalleryState& state) {
    ASSERT_GE(state.controls.size(), 5u);
    // The track of a switch, and a patch of it beside the knob: left of an On knob, right of an
    // Off one.
    const auto track = [](tk::Rect r) {
        const float cy = r.center().y;
        return tk::Rect{{r.min.x + 3.0f, cy - 9.0f}, {r.min.x + 35.0f, cy + 9.0f}};
    };
    const auto beside_knob = [&](tk::Rect r, bool on) {
        const tk::Rect t = track(r);
        const float x = on ? t.min.x + 4.0f : t.max.x - 10.0f;
        return tk::Rect{{x, t.center().y - 3.0f}, {x + 6.0f, t.center().y + 3.0f}};
    };
    const tk::Rect focused = state.controls[0];
    const tk::Rect on = state.controls[1];
    const tk::Rect off = state.controls[2];
    const tk::Rect disabled_on = state.controls[3];
    const tk::Rect disabled_off = state.controls[4];
    EXPECT_GT(tk::differing_share(w, px, beside_knob(on, true), beside_knob(off, false), 2.0f), 0.9)
        << "On looks like Off";
    EXPECT_GT(
        tk::differing_share(w, px, beside_knob(disabled_on, true), beside_knob(on, true), 2.0f),
        0.9)
        << "a disabled On switch looks enabled";
    EXPECT_GT(
        tk::differing_share(w, px, beside_knob(disabled_off, false), beside_knob(off, false), 2.0f),
        0.9)
        << "a disabled Off switch looks enabled";
    // The ring's 1.5 points, 2.5 outside the track's left edge, against the same place beside
    // the unfocused On switch.
    const auto ring_patch = [&](tk::Rect r) {
        const tk::Rect t = track(r);
        return tk::Rect{{t.min.x - 4.0f, t.center().y - 3.0f},
                        {t.min.x - 2.5f, t.center().y + 3.0f}};
    };
    EXPECT_GT(tk::differing_share(w, px, ring_patch(focused), ring_patch(on), 2.0f), 0.9)
        << "no focus ring";
}

// Settles the gallery, focuses the first switch with Tab, rests the pointer on the hovered chip
// and photographs the frame into `name`.
void photograph_gallery(tk::Window& w, tk::ManualClock& clock, GalleryState& state,
                        const std::function<void(tk::Ui&)>& scene, const std::string& name) {
    const auto frame = [&](std::vector<tk::Event> events, std::vector<std::uint8_t>* px) {
        clock.advance(0.25);  // every animation has landed by the next frame
        for (auto& e : events)
            w.push_event(std::move(e));
        w.frame_now(scene, px);
    };
    for (int i = 0; i < 4; ++i)
        frame({}, nullptr);
    frame({tk::event::Key{tk::Key::Tab, true, false, {}}}, nullptr);
    frame({tk::event::Key{tk::Key::Tab, false, false, {}},
           tk::event::PointerMoved{state.hover_chip.center()}},
          nullptr);
    frame({}, nullptr);
    std::vector<std::uint8_t> px;
    frame({}, &px);
    tk::save_gallery_photo(w, name, px);

    const tk::A11yNode* focused = w.context().a11y().find(tk::Role::CheckBox, "Focused");
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->focused);
    EXPECT_TRUE(state.focused_on);  // focusing is not a click
    for (const tk::Rect& r : state.controls) {
        EXPECT_LE(r.max.x, 720.0f - 16.0f);
        EXPECT_LE(r.max.y, 420.0f - 12.0f);
    }
    expect_switch_states_show(w, px, state);
}

// Photographed at twice the size, so that rings, knobs and elided labels can be checked by eye.
std::unique_ptr<tk::Window> open_gallery(const std::shared_ptr<tk::ManualClock>& clock) {
    auto w = tk::open_photographed_window(tk::WindowOptions{
        .title = "toggles", .width_pt = 720, .height_pt = 420, .zoom = 2.0f, .clock = clock});
    if (w != nullptr)
        register_fonts(w->context());
    return w;
}

TEST_F(TogglesGallery, TogglesChipsBadgesTilesAndSegmentsInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto w = open_gallery(clock);
        ASSERT_NE(w, nullptr);
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        GalleryState state;
        photograph_gallery(
            *w, *clock, state, [&](tk::Ui& ui) { draw(ui, palette, state, false); },
            dark ? "toggles-dark.png" : "toggles-light.png");
    }
}

// The square-corner form with the flat control style: square tracks and chips, tiles without a
// frame, flat segmented tracks with tinted selections.
TEST_F(TogglesGallery, SquareCornersAndFlatStyle) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto w = open_gallery(clock);
        ASSERT_NE(w, nullptr);
        w->context().memory().insert<ControlStyle>(tk::Id::of(kControlStyleId), ControlStyle{3});
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        GalleryState state;
        photograph_gallery(
            *w, *clock, state, [&](tk::Ui& ui) { draw(ui, palette, state, true); },
            dark ? "toggles-square-flat-dark.png" : "toggles-square-flat-light.png");
    }
}

}  // namespace
}  // namespace dizirev::kit
