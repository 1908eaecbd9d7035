// Photographs of the studio instruments through the real window shell on the kit's Xvfb server,
// in both palettes and through both renderers: the 16 knob caps and the 7 surface kinds; label
// strips in every face with English, Russian and Chinese text; the 11 power switch styles on,
// off, pressed and disabled; faders, slide scales, knobs and knob scales at three values, the
// needle meter, ring buttons, the display board and tape reels at 0, 50 and 100 %.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/menus/select.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/analysis/action.hpp"
#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/dial.hpp"
#include "studio/components/instrument/fader.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/reels.hpp"
#include "studio/components/instrument/ring_button.hpp"
#include "studio/components/instrument/switch.hpp"
#include "studio/components/instrument/texture.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "studio/components/library/library_widgets.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::studio {
namespace {

// Adds nothing to its base. The tests here get their windows from tk::open_photographed_window,
// inside photograph_page.
class InstrumentsGallery : public tk::OnXvfb {};

using Scene = std::function<void(tk::Ui&, const kit::ThemePalette&)>;

// The instruments cover their pages with texture overlays and shaded meshes, where the software
// renderer rounds every texel filter and blend to 8 bits: the mean difference grows with the
// textured area, while no pixel but an edge pixel differs by more than the tolerance.
constexpr tk::gallery::RendererAgreement kInstrumentAgreement{.beyond_share = 0.0003,
                                                              .mean_difference = 0.15};

// The view is copied into a string during the call, so callers may pass a temporary such as the
// result of std::to_string.
void caption(tk::Ui& ui, const kit::ThemePalette& p, tk::Vec2 at, std::string_view text) {
    ui.painter().text(at, std::string(text), tk::FontId{.size_pt = 11}, p.muted);
}

// Every scene is drawn on the palette's background with its captions in the palette's colours, at
// two pixels per point so that the small marks can be checked by eye.
// `hover`: where the pointer rests while the page is photographed.
void photograph_page(const std::string& name, int w, int h, const Scene& scene,
                     std::optional<tk::Vec2> hover = std::nullopt) {
    // Each palette gets a window and a clock of its own, so no widget state held by the first
    // window reaches the second photograph.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // Time moves only when the loop below advances it, which keeps animations at the same
        // point in every run.
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = name, .width_pt = w, .height_pt = h, .zoom = 2.0f, .clock = clock});
        // A failed assertion returns from this helper only: the remaining palette is skipped, but
        // the calling test carries on after the call.
        ASSERT_NE(win, nullptr);
        // Both sets of fonts are registered before the first frame, because the captions and label
        // strips need them as soon as the scene runs.
        kit::register_fonts(win->context());
        register_typefaces(win->context());
        const kit::ThemePalette palette =
            dark ? kit::ThemePalette::dark_palette() : kit::ThemePalette::light_palette();
        const auto build = [&](tk::Ui& ui) {
            // The order matters. The theme changes the context's style, the ui that was handed in
            // then takes that style over, and the background goes down before the scene so that it
            // cannot cover it.
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            scene(ui, palette);
        };
        for (int i = 0; i < 6; ++i) {
            clock->advance(0.25);
            // The pointer arrives before the fourth of six frames. Three frames have laid the page
            // out by then, and three more, 0.25 s apart, let the hover settle before the
            // photograph.
            if (hover && i == 3)
                win->push_event(tk::event::PointerMoved{*hover});
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        // The seventh frame is the one whose pixels are kept. The clock is not advanced for it, so
        // it shows the state at 2.5 s: 1.0 at the start plus six steps of 0.25.
        win->frame_now(build, &px);
        tk::save_gallery_photo(*win, name + (dark ? "-dark.png" : "-light.png"), px,
                               kInstrumentAgreement);
        ASSERT_FALSE(px.empty());
    }
}

TEST_F(InstrumentsGallery, CapsAndSurfaces) {
    photograph_page("studio-caps", 720, 430, [](tk::Ui& ui, const kit::ThemePalette& p) {
        tk::Context& ctx = ui.ctx();
        const tk::Painter painter = ui.painter();
        // Eight caps to a row. Cap 10, for example, has column 2 and row 1, which puts its cell at
        // x = 192, y = 114.
        for (int s = 0; s < kCapStyleCount; ++s) {
            const float x = 20.0f + 86.0f * static_cast<float>(s % 8);
            const float y = 14.0f + 100.0f * static_cast<float>(s / 8);
            caption(ui, p, {x, y}, "cap " + std::to_string(s));
            // The pointer angle for a value of 0.3: the sweep is 1.5 pi and starts at 0.75 pi, so
            // a = 1.2 pi, or 216 degrees. With y growing downwards, the direction (-0.81, -0.59)
            // points up and to the left.
            const float a = (1.5f * 0.3f + 0.75f) * 3.14159265f;
            paint_cap(ctx, painter, static_cast<std::uint8_t>(s), hex(0x45FFEB), {x + 34, y + 52},
                      28.0f, {std::cos(a), std::sin(a)});
        }
        // The position in this list and in the colours below is also the surface kind passed to
        // the painter, so a reordered kind must be moved in both lists or it gets a wrong caption.
        constexpr std::array<std::string_view, kSurfaceKindCount> names{
            "grain", "brushed", "woven", "cross-hatch", "wavy grain", "perforated", "mottle"};
        const std::array<std::uint32_t, kSurfaceKindCount> colours{
            0x3a3f46, 0x8a9098, 0x5a3a2a, 0x263238, 0x6b4a2b, 0x202428, 0x2f4a3a};
        for (int k = 0; k < kSurfaceKindCount; ++k) {
            const float x = 20.0f + 100.0f * static_cast<float>(k);
            caption(ui, p, {x, 224}, names[static_cast<std::size_t>(k)]);
            // Panels are 90 points wide and 100 apart. The seventh spans 620 to 710, which just
            // fits the page's 720 points, so one more kind would need a wider page.
            paint_hardware_panel(
                ctx, {hex(colours[static_cast<std::size_t>(k)]), static_cast<std::uint8_t>(k)},
                painter, {{x, 242}, {x + 90, 410}});
            // Drawn after the panel, so that the screw lies on top of it. The last argument grows
            // by 0.3 from panel to panel, so the screws are not all drawn alike.
            paint_screw(painter, x + 10, 252, 0.3f * static_cast<float>(k));
        }
    });
}

TEST_F(InstrumentsGallery, LabelStripsInEveryFace) {
    photograph_page("studio-labels", 760, 470, [](tk::Ui& ui, const kit::ThemePalette& p) {
        // The faces, grounds, inks and rules are parallel lists read with the same index f. A new
        // face needs an entry in all four, and 88 points more page height.
        constexpr std::array<std::string_view, 5> faces{"barlow", "serif", "script", "digital",
                                                        "mono"};
        // The script face's Chinese stand-in is the brush face, for labels its list covers.
        constexpr std::array<std::string_view, 3> texts{"Dynamics", "Динамика", "动态压缩"};
        constexpr std::array<std::uint32_t, 5> grounds{0x222428, 0x28312F, 0xFFCC39, 0x10172C,
                                                       0x042C2A};
        constexpr std::array<std::uint32_t, 5> inks{0xF3F1DD, 0xFFEDCD, 0x211513, 0xD7E8FF,
                                                    0xD9FFE9};
        constexpr std::array<std::uint32_t, 5> rules{0xDAFA48, 0xD99362, 0xB33314, 0x729AFF,
                                                     0xE2CB7D};
        // A row is 88 points high: the large strip takes 50, and the compact one runs from 54 to
        // 76. The last row starts at 366 and ends at 442, inside the 470-point page.
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const float y = 14.0f + 88.0f * static_cast<float>(f);
            caption(ui, p, {14, y + 30}, faces[f]);
            for (std::size_t t = 0; t < texts.size(); ++t) {
                const float x = 80.0f + 226.0f * static_cast<float>(t);
                const tk::Rect strip{{x, y}, {x + 216, y + 50}};
                // The ground reaches 2 points past the strip on each side, to y + 52, which leaves
                // 2 points free above the compact strip.
                ui.painter().rect_filled(strip.expand(2), {}, hex(grounds[f]));
                // Only the cell at f = 2, t = 2 gets the other word. The remaining 14 cells use
                // the column's own text.
                const std::string_view text = faces[f] == "script" && t == 2 ? "压缩器" : texts[t];
                paint_label_strip(ui, {std::string(faces[f]), hex(inks[f]), hex(rules[f])}, strip,
                                  text, false, true);
                const tk::Rect compact{{x, y + 54}, {x + 110, y + 76}};
                ui.painter().rect_filled(compact, {}, hex(grounds[f]));
                // Same face, text and colours as the large strip, but with both flags reversed and
                // about half the width, so long words have to cope with a narrow space.
                paint_label_strip(ui, {std::string(faces[f]), hex(inks[f]), hex(rules[f])}, compact,
                                  text, true, false);
            }
        }
    });
}

TEST_F(InstrumentsGallery, PowerSwitchStyles) {
    photograph_page("studio-switches", 800, 420, [](tk::Ui& ui, const kit::ThemePalette& p) {
        struct State {
            const char* name;
            bool on, enabled, pressed;
        };
        // The pressed row is also off, and the disabled row is on but not enabled. Pressed while
        // on and disabled while off are not photographed.
        constexpr std::array<State, 4> states{
            State{"on", true, true, false}, State{"off", false, true, false},
            State{"pressed", false, true, true}, State{"disabled", true, false, false}};
        for (std::size_t r = 0; r < states.size(); ++r)
            caption(ui, p, {6, 40.0f + 96.0f * static_cast<float>(r)}, states[r].name);
        // One column per style, 66 points apart. Style 10 starts at x = 722 and its 62-point cell
        // ends at 784, inside the 800-point page.
        for (int s = 0; s < kSwitchStyleCount; ++s) {
            const float x = 62.0f + 66.0f * static_cast<float>(s);
            caption(ui, p, {x + 22, 4}, std::to_string(s));
            for (std::size_t r = 0; r < states.size(); ++r) {
                const float y = 20.0f + 96.0f * static_cast<float>(r);
                const tk::Rect cell{{x, y}, {x + 62, y + 90}};
                // The panel must come before the switch, which is painted into the same cell and
                // would otherwise be covered.
                paint_hardware_panel(ui.ctx(), {hex(0x2a2d33), 1}, ui.painter(), cell);
                paint_power_switch(ui.ctx(), ui.painter(), cell,
                                   {hex(0x3DFF7A), static_cast<std::uint8_t>(s)}, states[r].on,
                                   states[r].enabled, states[r].pressed);
            }
        }
    });
}

TEST_F(InstrumentsGallery, FadersKnobsMetersBoardAndReels) {
    photograph_page("studio-controls", 900, 680, [](tk::Ui& ui, const kit::ThemePalette& p) {
        tk::Context& ctx = ui.ctx();
        const tk::Painter painter = ui.painter();
        const ControlInks inks{hex(0xE8E2D0), hex(0xFF5533), hex(0xFFB13D)};
        const std::array<float, 3> values{0.0f, 0.5f, 1.0f};
        // One panel lies behind the faders, scales and knobs, so it is painted before them. Its
        // right edge at 890 leaves room for the last knob scale, which ends at 880.
        paint_hardware_panel(ctx, {hex(0x23262b), 0}, painter, {{10, 10}, {890, 250}});
        // One pass draws a column of each control at the same value, so left, middle and right
        // mean 0, 0.5 and 1 throughout the upper part of the page.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float v = values[i];
            const float x = 20.0f + 50.0f * static_cast<float>(i);
            // Two fields vary along with the value: the first is 1 for the middle fader only, the
            // last is 1 for the right one only. The three faders thus also differ in more than
            // their position.
            paint_fader({26, 38, 150, 10}, painter,
                        {i == 1 ? 1u : 0u,
                         0.8f,
                         {{x, 20}, {x + 46, 240}},
                         v,
                         i == 2 ? std::uint8_t{1} : std::uint8_t{0}},
                        inks);
            const float sx = 180.0f + 60.0f * static_cast<float>(i);
            paint_slide_scale(painter, {{sx, 20}, {sx + 56, 240}}, i == 1, inks, 150, v);
            const float kx = 370.0f + 90.0f * static_cast<float>(i);
            paint_ringed_knob(ctx, painter, {0, 0, {{kx, 20}, {kx + 84, 104}}, v, 1}, 1, inks, true,
                              0.7f);
            // The lower row uses the caps 10, 11 and 12 and turns the flag off, while the upper
            // row keeps cap 1 at all three values.
            paint_ringed_knob(ctx, painter, {1, 0.3f, {{kx, 130}, {kx + 84, 214}}, v, 0},
                              static_cast<std::uint8_t>(10 + i), inks, false, 0);
            const float sx2 = 650.0f + 78.0f * static_cast<float>(i);
            paint_knob_scale(ctx, painter, {{sx2, 20}, {sx2 + 74, 94}}, 6, inks, true, 44, v);
            // The style argument runs through 3, 5 and 7 here, against a fixed 6 in the row above.
            paint_knob_scale(ctx, painter, {{sx2, 130}, {sx2 + 74, 204}},
                             static_cast<std::uint8_t>(3 + 2 * i), inks, false, 30, v);
        }
        caption(ui, p, {20, 258}, "needle meter 0 / 10 / 20");
        for (int i = 0; i < 3; ++i) {
            // The readings are 0, 10 and 20, in the order the caption gives. The last meter has
            // its flag off.
            const float x = 20.0f + 150.0f * static_cast<float>(i);
            paint_needle_meter(ctx, painter, {{x, 280}, {x + 140, 360}}, i != 2,
                               10.0f * static_cast<float>(i));
        }
        caption(ui, p, {480, 258}, "ring buttons");
        const std::array<const char*, 4> labels{"A", "B", "M", "S"};
        for (int i = 0; i < 4; ++i) {
            const float x = 480.0f + 44.0f * static_cast<float>(i);
            const tk::Rect r{{x, 280}, {x + 40, 320}};
            // No real pointer takes part here, so the response is filled in by hand: button 2 is
            // hovered and button 3 held down. Button 0 is the one passed as on, and the fraction
            // climbs from 0.25 to 1 in quarters.
            tk::Response resp;
            resp.rect = r;
            resp.hovered = i == 2;
            resp.is_pointer_button_down_on = i == 3;
            paint_ring_button(ui, r, labels[static_cast<std::size_t>(i)], hex(0x45FFEB), i == 0,
                              0.25f * static_cast<float>(i + 1), resp);
        }
        caption(ui, p, {20, 370}, "display board");
        const auto content = paint_display_board(ctx, {hex(0x0d3b2c), hex(0x3cff8c)}, painter,
                                                 {{20, 388}, {330, 550}});
        // The board hands back an area for its content only when it has one, so the text is placed
        // relative to that area and left out otherwise.
        if (content)
            painter.text(content->min + tk::Vec2{4, 4}, "-14.2 LUFS", tk::FontId{.size_pt = 14},
                         hex(0x7dffb0));
        // A second board of only 80 by 72 points shows the frame at a small size. Its content area
        // is not used.
        paint_display_board(ctx, {hex(0x3b1d0d), hex(0xffb13d)}, painter, {{340, 388}, {420, 460}});
        caption(ui, p, {440, 370}, "tape reels 0 / 50 / 100 %");
        for (int i = 0; i < 3; ++i) {
            const float x = 440.0f + 150.0f * static_cast<float>(i);
            paint_hardware_panel(ctx, {hex(0x1b1e22), 4}, painter, {{x, 388}, {x + 144, 550}});
            // Position and length are separate arguments: 0, 100 and 200 out of 200 give the 0, 50
            // and 100 % of the caption. The two reels get different angles in each picture, so
            // their turning can be seen.
            paint_tape_reels(ctx, {true, 200.0, 100.0 * i}, painter, {{x + 2, 392}, {x + 142, 548}},
                             hex(0xff9d36),
                             {0.3f * static_cast<float>(i + 1), 0.25f * static_cast<float>(i + 1)});
        }
        caption(ui, p, {20, 560}, "dials: flat knob and ring dial at 0 / 0.5 / 1");
        const std::array<const char*, 3> captions{"Threshold", "Release time", "Mix"};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float x = 20.0f + 96.0f * static_cast<float>(i);
            // The product is exact for these values: 0.5 times 100 is 50, so the cast cuts nothing
            // off. The string is a named local because both dials below show it.
            const std::string text = std::to_string(static_cast<int>(values[i] * 100)) + " %";
            // The flat knob: no ring accent is given. The middle one is drawn as hovered, and the
            // label may shrink to fit its 88 points.
            paint_dial(ctx.fonts(), painter,
                       {.rect = {{x, 578}, {x + 90, 676}},
                        .palette = p,
                        .label = captions[i],
                        .label_colour = p.text,
                        .knob_size = 56,
                        .value = values[i],
                        .label_width = 88,
                        .hovered = i == 1,
                        .value_text = text,
                        .shrink_label = true},
                       nullptr);
            const float rx = 330.0f + 110.0f * static_cast<float>(i);
            // The ring dial, set apart by its accent colour. Only the middle one has a secondary
            // value, and the last one is both dragged and 4 points larger.
            paint_dial(ctx.fonts(), painter,
                       {.rect = {{rx, 578}, {rx + 104, 676}},
                        .palette = p,
                        .label = captions[i],
                        .label_colour = p.text,
                        .knob_size = i == 2 ? 58.0f : 54.0f,
                        .value = values[i],
                        .secondary = i == 1 ? std::optional<float>(0.2f) : std::nullopt,
                        .label_width = 100,
                        .ring_accent = hex(0x45FFEB),
                        .dragged = i == 2,
                        .value_text = text},
                       nullptr);
        }
    });
}

// A procedural artwork for the cards: a sunset of rings over a dark ground, our own drawing.
renderer::TextureId card_artwork(tk::Context& ctx) {
    struct Artwork {
        tk::TextureHandle handle;
    };
    // The scene runs seven times per window, so the texture is kept in the context's memory under
    // this key. Later frames return its id at once and do not compute the 28,800 pixels again.
    const tk::Id key = tk::Id::of("gallery-card-artwork");
    if (const Artwork* a = ctx.memory().get<Artwork>(key))
        return a->handle.id();
    renderer::ImageDelta img;
    img.width = 320;
    img.height = 90;
    img.pixels.resize(img.width * img.height);
    for (std::size_t y = 0; y < img.height; ++y) {
        for (std::size_t x = 0; x < img.width; ++x) {
            const float u = static_cast<float>(x) / 320.0f;
            const float v = static_cast<float>(y) / 90.0f;
            // The distance from a centre near the lower left: u = 0.9 / 3.5 gives x = 82 of 320,
            // and v = 0.95 gives y = 85.5 of 90. The factor on u makes up for the wide image, so
            // the rings stay close to round.
            const float d = std::hypot(u * 3.5f - 0.9f, v - 0.95f);
            const float ring = 0.5f + 0.5f * std::cos(d * 38.0f);
            // The glow is full up to a distance of about 0.14 and gone from about 0.86 on. Beyond
            // that the formula would be negative and is held at 0.
            const float glow = std::clamp(1.2f - d * 1.4f, 0.0f, 1.0f);
            // Converting a float outside 0 to 255 to a byte is undefined, so the value is clamped
            // first.
            const auto ch = [](float c) {
                return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 255.0f));
            };
            // Pixels are stored row by row. With glow and ring both at 1 the colour is (255, 140,
            // 70), and without glow it is (40, 20, 150), so the rings fade into the ground.
            img.pixels[y * img.width + x] = {ch(40 + 215 * glow * (0.6f + 0.4f * ring)),
                                             ch(20 + 120 * glow * ring), ch(70 + 80 * (1 - glow)),
                                             255};
        }
    }
    Artwork a{ctx.textures().create("gallery card artwork", std::move(img))};
    // The id is read before the handle is moved into the memory, since the local handle cannot be
    // relied on afterwards.
    const renderer::TextureId id = a.handle.id();
    ctx.memory().insert(key, std::move(a));
    return id;
}

TEST_F(InstrumentsGallery, LibraryCardsRowsFilterBarAndDeviceSelect) {
    struct PageState {
        FilterBarState open{.query = "warm"};
        FilterBarState closed{.query = "", .group = 1, .favourites_only = 1};
        std::optional<std::string> device = "USB Audio Interface";
        std::optional<std::string> missing = "Studio Monitor (unplugged)";
    };
    // The scene runs for many frames and in two windows, and the widgets are handed this state to
    // work on. The lambda captures the shared pointer, so every run sees the same object, which
    // lives as long as the scene does.
    auto state = std::make_shared<PageState>();
    state->open.search_open = 1;
    // The pointer rests on the second row (hot).
    photograph_page(
        "studio-library", 760, 520,
        [state](tk::Ui& ui, const kit::ThemePalette& p) {
            tk::Context& ctx = ui.ctx();
            // The left column is 360 points wide with 8 points between items. Both its top and
            // that spacing enter into the pointer position at the end of the call.
            tk::Ui left = ui.child({{12, 10}, {372, 510}}, tk::Layout{});
            left.set_spacing({0, 8});
            // The 241 levels follow a rectified sine between -70 and -10, which gives every card
            // the same row of humps.
            const std::vector<float> levels = [] {
                std::vector<float> l(241);
                for (std::size_t i = 0; i < l.size(); ++i)
                    l[i] = -70.0f + 60.0f * std::abs(std::sin(static_cast<float>(i) * 0.09f));
                return l;
            }();
            ActionCard plain{.title = "Assist", .levels = levels, .badge = "BETA"};
            ActionCard art = card_with_artwork({.title = "Assist", .levels = levels, .active = 1},
                                               card_artwork(ctx), {0, 0, 1, 1});
            ActionCard busy{
                .has_progress = 1, .progress = 0.4f, .title = "Listening…", .levels = levels};
            // The title font is resolved for each card from its own title, because the text
            // decides what the face must be able to show. The cards are 70 points high.
            for (const ActionCard* c : {&plain, &art, &busy})
                action_card(left, *c, resolve_label_font(ctx, "barlow", c->title, 23, false), 70);
            const std::vector<float> curve = {-0.8f, -0.3f, 0.2f,  0.7f, 0.9f, 0.6f,
                                              0.1f,  -0.2f, -0.1f, 0.3f, 0.5f};
            // The four rows reuse one curve, and three share a label and an icon, so each gets a
            // salt of its own.
            ActionRow selected{.action_label = "Favorite",
                               .action_icon = 218,
                               .action_state = 1,
                               .salt = 1,
                               .title = "Warm glue",
                               .curve = curve,
                               .detail = "Factory",
                               .selected = true,
                               .display = true};
            // Nothing in the data marks this row as hovered. It looks hot only because the pointer
            // passed to photograph_page rests on it.
            ActionRow hot{.action_label = "Favorite",
                          .action_icon = 218,
                          .action_state = 0,
                          .salt = 2,
                          .title = "Wide and open",
                          .curve = curve,
                          .display = true};
            // The title is too long for the column on purpose, to show how it is cut. This is the
            // only row with its own pair of curve colours.
            ActionRow starred{.action_label = "Favorite",
                              .action_icon = 218,
                              .action_state = 1,
                              .salt = 3,
                              .title = "Punchy drums with a long name that is cut",
                              .curve = curve,
                              .curve_colours = std::pair{hex(0x30F2D9), hex(0xFF6A1D)}};
            ActionRow user{.action_label = "Preset options",
                           .action_icon = 18,
                           .action_state = 0,
                           .salt = 4,
                           .title = "My vocal chain",
                           .curve = curve};
            // The pointer's y of 297 follows from this order: 10 for the top, three cards of 70 +
            // 8, one row step of 38, then 15 into the second row. A change to card height,
            // spacing, row height or order moves the hover to something else.
            for (const ActionRow* r : {&selected, &hot, &starred, &user})
                action_row(*r, left);

            tk::Ui right = ui.child({{392, 10}, {748, 510}}, tk::Layout{});
            right.set_spacing({0, 10});
            const FilterBarTexts texts{"Presets", "Search", "Clear search", "Favorites",
                                       "Save preset"};
            const std::vector<kit::SelectOption> groups{{.label = "All sounds"},
                                                        {.label = "My presets"}};
            // The first selected device is in this list and the second is not, so the two selects
            // show a present device and a missing one.
            const std::vector<std::string> names{"USB Audio Interface", "HDMI Output"};
            right.label("Output device", tk::FontId{.size_pt = 11}, p.muted);
            device_select(right, {tk::Id::of("dev-1"), "System default", "Device unavailable", 248},
                          state->device, &names);
            device_select(right, {tk::Id::of("dev-2"), "System default", "Device unavailable", 248},
                          state->missing, &names);
            right.space(12);
            const tk::Color32 key = p.dark ? hex(0x39F0D6) : hex(0x00776B);
            // The first bar has its search closed, the second group chosen and the favourites
            // filter on. The other is open with a query and gets no key colour. Different ids keep
            // the two bars apart in one window.
            show_filter_bar(right, tk::Id::of("sounds"), key, texts, p.text, state->closed, groups);
            show_filter_bar(right, tk::Id::of("sounds-search"), std::nullopt, texts, p.text,
                            state->open, groups);
        },
        tk::Vec2{150, 10 + 3 * 78 + 38 + 15});
}

}  // namespace
}  // namespace dizirev::studio
