// Index:
// [SECTION] Painter scene
// [SECTION] Text scene
// [SECTION] Widgets scene
// [SECTION] Modal scene
// [SECTION] Dense scene
// [SECTION] Icon contact sheets
// [SECTION] Scene list
#include "kit/gallery/scenes.hpp"

#include "kit/gallery/sheet_scenes.hpp"

#include <cmath>
#include <numbers>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/area.hpp"

namespace dizirev::tk::gallery {

namespace {

Event move_to(Vec2 p) {
    return event::PointerMoved{p};
}
Event key(Key k) {
    return event::Key{k, true, false, {}};
}

// Regular weight is the default, so most calls give only a size. The family is fixed to the
// proportional one; the monospace line in the text scene builds its `FontId` directly.
FontId font(float size_pt, FontWeight w = FontWeight::Regular) {
    return FontId{.family = FontFamily::Proportional, .weight = w, .size_pt = size_pt};
}

// The position is absolute, not taken from the layout, so each caller must leave room for the
// caption beside its shape.
void caption(const Painter& p, const Ui& ui, Vec2 at, const char* text) {
    p.text(at, text, font(11.0f), ui.visuals().weak_text);
}

// [SECTION] Painter scene

void draw_painter(Ui& ui, SceneState& state) {
    const Painter p = ui.painter();
    const Visuals& v = ui.visuals();
    const Color32 teal = Color32::from_hex(0x39F0D6);
    const Color32 violet = Color32::from_hex(0xB78FFF);
    const Color32 amber = Color32::from_hex(0xFFC953);
    const Color32 orange = Color32::from_hex(0xFF7445);

    // Row 1: per-corner radii, and the three stroke kinds on one rectangle size.
    caption(p, ui, {20, 12}, "corner radii 16/4/0/28");
    p.rect_filled({{20, 30}, {130, 100}}, {.nw = 16, .ne = 4, .sw = 0, .se = 28}, teal);
    const char* kinds[] = {"inside", "centre", "outside"};
    const StrokeKind stroke_kinds[] = {StrokeKind::Inside, StrokeKind::Middle, StrokeKind::Outside};
    for (int i = 0; i < 3; ++i) {
        // The rectangles start at x = 160, 270 and 380 and are 90 wide, which leaves 20 between
        // neighbours for the parts of the 6-wide strokes that fall outside the edge.
        const float x = 160.0f + static_cast<float>(i) * 110.0f;
        const Rect r{{x, 30}, {x + 90, 100}};
        caption(p, ui, {x, 12}, kinds[i]);
        p.rect_filled(r, CornerRadii::same(10), v.widget_fill);
        p.rect_stroke(r, CornerRadii::same(10), {6.0f, violet.gamma_multiply(0.8f)},
                      stroke_kinds[i]);
        // A thin line on the true edge of the rectangle, drawn over the wide stroke, shows on
        // which side of the edge that stroke lies.
        p.rect_stroke(r, CornerRadii::same(10), {1.0f, v.text}, StrokeKind::Middle);
    }
    // Row 2: dashed and per-point-coloured polylines, a concave star.
    caption(p, ui, {20, 120}, "dashed 8/4");
    std::vector<Vec2> wave;
    std::vector<Color32> colors;
    // The loop includes 60, giving 61 points, so that t reaches exactly 1 and the sine completes
    // its period at x = 220.
    for (int i = 0; i <= 60; ++i) {
        const float t = static_cast<float>(i) / 60.0f;
        wave.push_back({20 + t * 200, 175 + 25 * std::sin(t * 2 * std::numbers::pi_v<float>)});
        // t stays within 0 to 1, so k stays within 0 to 255 and the green channel peaks at 120 +
        // 85 = 205; no channel overflows. Halfway, at i = 30, k is 127 and the colour is (128,
        // 162, 127).
        const auto k = static_cast<std::uint8_t>(t * 255);
        colors.push_back(Color32::from_rgb(255 - k, static_cast<std::uint8_t>(120 + k / 3), k));
    }
    p.dashed_polyline(wave, {2.0f, amber}, 8.0f, 4.0f);
    // The same wave is reused 30 lower, so it still has one point for each entry of `colors`.
    std::vector<Vec2> shifted = wave;
    for (auto& pt : shifted)
        pt = pt + Vec2{0, 30};
    caption(p, ui, {20, 242}, "per-point colours");
    p.polyline_colored(shifted, colors, 4.0f);

    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, alternate between radius 48 and 20, and the short ones
        // make the outline concave. Subtracting the cosine puts the first point at the top, (300,
        // 132), because y grows downwards.
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 5.0f;
        const float r = i % 2 == 0 ? 48.0f : 20.0f;
        star.push_back({300 + r * std::sin(a), 180 - r * std::cos(a)});
    }
    caption(p, ui, {255, 120}, "concave fill");
    p.polygon_filled(star, orange);

    // Gradient and shadow.
    caption(p, ui, {380, 120}, "gradient, 3 stops");
    // The last stop has alpha 60 of 255, so the window fill shows through at that end of the
    // gradient.
    const GradientStop stops[] = {
        {0.0f, teal}, {0.5f, violet}, {1.0f, Color32::from_rgba_unmultiplied(255, 116, 69, 60)}};
    p.gradient_rect({{380, 138}, {500, 228}}, {.nw = 14, .ne = 14, .sw = 2, .se = 2}, stops,
                    Axis::Vertical);
    caption(p, ui, {520, 120}, "shadow");
    p.shadow({{525, 145}, {615, 215}}, CornerRadii::same(12),
             {.offset = {0, 6},
              .blur = 22,
              .spread = 0,
              .color = Color32::from_rgba_unmultiplied(0, 0, 0, 150)});
    // Drawn after the shadow and on the same rectangle, so that it covers the shadow's inside and
    // leaves only the part spreading beyond the edge.
    p.rect_filled({{525, 145}, {615, 215}}, CornerRadii::same(12), v.panel_fill);

    // Row 3: an image from the texture manager, and clipping with scope opacity.
    if (!state.checker.valid()) {
        // Built only while the state holds no valid texture. Later frames of the same run reuse
        // the handle kept in `state`, so the state must be carried from frame to frame.
        renderer::ImageDelta img;
        img.width = 16;
        img.height = 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                img.pixels.push_back(((x / 4 + y / 4) % 2 == 0)
                                         ? Color32::from_hex(0x6F7DFF)
                                         : Color32::from_rgba_unmultiplied(255, 255, 255, 200));
        // Nearest sampling keeps the squares' edges hard when the 16 pixels are stretched over 80
        // points, five points to a pixel.
        state.checker =
            ui.ctx().textures().create("checker", std::move(img), renderer::kNearestClamp);
    }
    caption(p, ui, {20, 280}, "texture (nearest)");
    p.image(state.checker.id(), {{20, 298}, {100, 378}}, {{0, 0}, {1, 1}},
            Color32::from_rgb(255, 255, 255));
    caption(p, ui, {130, 280}, "clip + 50 % scope opacity");
    // This is a separate painter; `p` keeps its own clip and full opacity, which the outline of
    // the clip area below relies on. The circle of radius 60 spans y 278 to 398, so the clip cuts
    // 20 off its top and its bottom.
    const Painter clipped = p.with_clip({{130, 298}, {260, 378}}).with_opacity(0.5f);
    clipped.circle_filled({200, 338}, 60, amber);
    clipped.circle_stroke({200, 338}, 30, {3, v.text});
    // The outline goes through `p` and lies outside the rectangle, so it is neither clipped nor
    // faded and marks where the cut falls.
    p.rect_stroke({{130, 298}, {260, 378}}, {}, {1, v.weak_text}, StrokeKind::Outside);
}

// [SECTION] Text scene

void draw_text(Ui& ui, SceneState&) {
    ui.set_spacing({8, 4});
    const float sizes[] = {11.0f, 15.0f, 22.0f};
    for (const float s : sizes) {
        ui.label(
            "Mix bus " + std::to_string(static_cast<int>(s)) + " pt: The limiter holds −1.0 dBTP",
            font(s));
        // This line and the next repeat at each size, so Cyrillic, Japanese, Chinese and Korean
        // glyphs can be compared with the Latin line above them.
        ui.label("Сведение: лимитер держит потолок", font(s));
        ui.label("ミックスバス・リミッター 中文 한국어", font(s));
    }
    ui.label("Monospace 0123456789 −12.5 dB",
             FontId{.family = FontFamily::Monospace, .size_pt = 13});
    ui.label("SemiBold heading", font(17, FontWeight::SemiBold));
    ui.frame(ui.id("wrapped"),
             Frame{.inner_margin = {8, 6},
                   .fill = ui.visuals().panel_fill,
                   .stroke = {1, ui.visuals().stroke},
                   .radii = CornerRadii::same(6)},
             [](Ui& f) {
                 // Set before the label is added, because the paragraph wraps to the width in
                 // force at that moment.
                 f.set_max_width(300);
                 f.label_wrapped(
                     "A wrapped paragraph stays inside its frame: finished stereo mixes go "
                     "through the chain once, then the meters settle.",
                     font(13));
             });
    ui.label_elided("An elided preset name that is far too long to fit", 220, font(13));
}

// [SECTION] Widgets scene

void draw_widgets(Ui& ui, SceneState& state) {
    ui.label("Export", font(17, FontWeight::SemiBold));
    ui.horizontal(
        [&](Ui& row) {
            // Only this button's click is counted; the results of the other buttons in this scene
            // are dropped.
            if (row.button("Apply").clicked())
                ++state.clicks;
            row.button("Cancel");
            // The nested scope confines `set_enabled(false)` to this one button; set on `row`
            // itself, it would also affect whatever the row adds later.
            row.scope(Layout{Direction::LeftToRight}, [](Ui& off) {
                off.set_enabled(false);
                off.button("Disabled");
            });
        },
        28.0f);
    // The checkboxes and text fields work directly on members of `state`, so what they hold lasts
    // from one frame to the next.
    ui.checkbox("Match loudness", state.loudness_match);
    ui.checkbox("Dither to 16 bit", state.dither);
    ui.text_edit("Preset name", state.preset_name, "Preset name", 240);
    ui.text_edit("Search", state.search, "Search presets…", 240);
    ui.horizontal_wrapped([](Ui& row) {
        for (const char* chip : {"Overview", "Tone", "Contour", "Dynamics", "Colour", "Image",
                                 "Limit", "Loudness", "Spectrum"})
            row.button(chip, font(12));
    });
    // Items are placed from the right edge inwards, so "OK" is the rightmost and the label ends up
    // on the left of both buttons.
    ui.right_to_left(
        [](Ui& row) {
            row.button("OK");
            row.button("Help");
            row.label("right to left →");
        },
        28.0f);
    ui.frame(ui.id("card"),
             Frame{.inner_margin = {10, 8},
                   .fill = ui.visuals().panel_fill,
                   .stroke = {1, ui.visuals().stroke},
                   .radii = {.nw = 10, .ne = 10, .sw = 2, .se = 2}},
             [](Ui& card) {
                 card.label("Card with per-corner radii", font(13, FontWeight::Medium));
                 // Twelve 12-point lines need more than the 64 points of height given here, so the
                 // list has something to scroll.
                 card.scroll_area(card.id("list"), 64, [](Ui& list) {
                     for (int i = 1; i <= 12; ++i)
                         list.label("Recent project " + std::to_string(i), font(12));
                 });
             });
    const auto status = bottom_panel(ui, ui.id("status"), 24, ui.visuals().panel_fill, [](Ui& s) {
        s.space(4);
        s.label("  Ready · 48 kHz · −14.0 LUFS", font(11));
    });
    (void)status;
}

// [SECTION] Modal scene

void draw_modal(Ui& ui, SceneState& state) {
    // The widgets go first, with the same state, so that the backdrop and the dialog have a full
    // interface to cover.
    draw_widgets(ui, state);
    // Shown on every call, whatever the buttons inside return, so the dialog is present in each
    // frame, the pictured last one included.
    show_modal(ui, Id::of("gallery.confirm"), ui.visuals().backdrop, [](Ui& m) {
        m.frame(m.id("panel"),
                Frame{.inner_margin = {18, 14},
                      .fill = m.visuals().panel_fill,
                      .stroke = {1, m.visuals().stroke},
                      .radii = CornerRadii::same(12)},
                [](Ui& panel) {
                    panel.set_max_width(320);
                    panel.label("Replace the preset?", font(15.5f, FontWeight::SemiBold));
                    panel.label("“Warm master” already exists.", font(12));
                    panel.space(6);
                    panel.right_to_left([](Ui& row) {
                        row.button("Replace");
                        row.button("Cancel");
                    });
                });
    });
}

// [SECTION] Dense scene

// The busiest kind of frame the application draws: a plot with several 481-point curves, a filled
// response area, a wall of controls and a scrolled list.
void draw_dense(Ui& ui, SceneState& state) {
    const Visuals& v = ui.visuals();
    // The right edge follows the available width: at the scene's 900 the plot runs from x = 12 to
    // 888 and is 876 wide and 220 high.
    const Rect plot{{12, 12}, {ui.max_rect().max.x - 12, 232}};
    const Painter p = ui.painter().with_clip(plot);
    p.rect_filled(plot, CornerRadii::same(8), v.panel_fill);
    // Counts 1 to 9, leaving out the two lines that would fall on the plot's own edges.
    for (int g = 1; g < 10; ++g) {
        const float x = plot.min.x + plot.width() * static_cast<float>(g) / 10.0f;
        const Vec2 line[] = {{x, plot.min.y}, {x, plot.max.y}};
        p.dashed_polyline(line, {1, v.stroke}, 3, 3);
    }
    const Color32 palette[] = {Color32::from_hex(0x39F0D6), Color32::from_hex(0xB78FFF),
                               Color32::from_hex(0xFFC953), Color32::from_hex(0xFF7445)};
    for (int c = 0; c < 8; ++c) {
        std::vector<Vec2> curve;
        curve.reserve(481);
        for (int i = 0; i <= 480; ++i) {
            const float t = static_cast<float>(i) / 480.0f;
            // The curve number c changes both the frequency and the phase, so the eight curves
            // differ. The swing starts at up to 50 around the plot's centre and decays to about
            // half of that at the right edge, since exp(-0.7) is about 0.5.
            curve.push_back(
                {plot.min.x + t * plot.width(),
                 plot.center().y +
                     50.0f * std::sin(t * (6.0f + static_cast<float>(c)) + static_cast<float>(c)) *
                         std::exp(-t * 0.7f)});
        }
        if (c == 0) {
            shape::Mesh fill;
            for (std::size_t i = 0; i < curve.size(); ++i) {
                // Each curve point adds two vertices: an even-numbered one on the curve and an
                // odd-numbered one straight below it on the plot's bottom edge. The colour fades
                // from the first to the second.
                fill.vertices.push_back({curve[i], {}, palette[0].gamma_multiply(0.3f)});
                fill.vertices.push_back({{curve[i].x, plot.max.y}, {}, Color32::transparent()});
                if (i > 0) {
                    // k is the current point's upper vertex, and k - 2 and k - 1 are the previous
                    // point's pair. For i = 1 the triangles are (0, 1, 2) and (1, 3, 2). The first
                    // point is skipped because it has no pair before it and the unsigned k - 2
                    // would wrap around.
                    const auto k = static_cast<std::uint32_t>(2 * i);
                    fill.indices.insert(fill.indices.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
                }
            }
            // Added before the polyline, so that the first curve's line lies on top of its own
            // fill.
            p.mesh(std::move(fill));
        }
        // Eight curves share four colours, so curve 4 has the colour of curve 0 again.
        p.polyline(curve, false, {1.6f, palette[c % 4]});
    }
    // Starts 12 below the plot's bottom edge at 232 and keeps the same margin on the right and at
    // the bottom.
    Ui below = ui.child({{12, 244}, ui.max_rect().max - Vec2{12, 12}}, Layout{});
    below.horizontal_wrapped([&](Ui& row) {
        for (int i = 0; i < 60; ++i)
            if (row.button("Band " + std::to_string(i), font(11)).clicked())
                ++state.clicks;
    });
    below.scroll_area(below.id("presets"), 120, [](Ui& list) {
        for (int i = 0; i < 40; ++i)
            list.label("Preset " + std::to_string(i) + " · warm, wide, −14 LUFS", font(12));
    });
}

// [SECTION] Icon contact sheets

// The sheet in the kit's own palette: icons in its text colour, numbers in its muted one.
kit::ThemePalette sheet_colors(Palette palette) {
    return palette == Palette::Dark ? kit::ThemePalette::dark_palette()
                                    : kit::ThemePalette::light_palette();
}

// Used both to place the cells and to size the window in `scenes()`, so the two stay in step.
constexpr float kSheetMargin = 12.0f;
constexpr float kSheetLabel = 14.0f;  // the number above each icon

// The width has a floor of 40, which takes effect for icons smaller than 20. Size 16 gives a cell
// of 40 by 40, size 20 gives 40 by 44 and size 40 gives 60 by 64.
Vec2 sheet_cell_size(float size_pt) {
    return {std::max(size_pt + 20.0f, 40.0f), size_pt + kSheetLabel + 10.0f};
}

void draw_icon_sheet(Ui& ui, const SceneState& state, float size_pt) {
    // Relies on `draw_scene` having stored the palette in the state before it calls the scene.
    const kit::ThemePalette colors = sheet_colors(state.palette);
    const Painter p = ui.painter();
    // Covers the window fill already painted by `draw_scene` with the theme's own background.
    p.rect_filled(ui.max_rect(), {}, colors.background);
    const Vec2 cell = sheet_cell_size(size_pt);
    // The index doubles as the icon's value and is narrowed to eight bits below, so this loop
    // holds for at most 256 icons.
    for (int i = 0; i < kit::kIconCount; ++i) {
        const Rect square = icon_sheet_cell(size_pt, i);
        // The icon is centred in its cell, so going back half a cell from its centre gives the
        // cell's left edge; the number starts 3 to the right of that. For icon 0 at size 16 this
        // is 32 - 20 + 3 = 15.
        p.text({square.center().x - cell.x * 0.5f + 3.0f, square.min.y - kSheetLabel},
               std::to_string(i), font(10.0f), colors.muted);
        kit::paint_icon(kit::Icon{static_cast<std::uint8_t>(i)}, p, square, colors.text);
    }
}

}  // namespace

// Large icons get fewer columns to limit the sheet's width: 20 cells of 40 with both margins make
// 824, and 16 cells of 60 make 984.
int icon_sheet_columns(float size_pt) {
    return size_pt >= 30.0f ? 16 : 20;
}

// Returns the square of the icon itself, not the whole cell, filling rows from left to right. At
// size 16, index 21 falls in column 1 of row 1: the cell starts at (52, 52), and the icon spans
// (64, 66) to (80, 82).
Rect icon_sheet_cell(float size_pt, int index) {
    const Vec2 cell = sheet_cell_size(size_pt);
    const int columns = icon_sheet_columns(size_pt);
    const float x = kSheetMargin + static_cast<float>(index % columns) * cell.x;
    const float y = kSheetMargin + static_cast<float>(index / columns) * cell.y;
    const Vec2 min{x + (cell.x - size_pt) * 0.5f, y + kSheetLabel};
    return {min, min + Vec2{size_pt, size_pt}};
}

// [SECTION] Scene list

std::vector<Scene> scenes() {
    // The names matter beyond labelling: they select scenes on the command line, become part of
    // the picture file names and decide in `draw_scene` whether a margin is applied.
    std::vector<Scene> out;
    out.push_back({"painter", 640, 400, {}, draw_painter});
    out.push_back({"text", 640, 460, {}, draw_text});
    // The pointer rests on "Apply"; Tab focuses it (focus ring); typing goes to nothing else.
    out.push_back({"widgets", 480, 430, {{move_to({30, 38})}, {key(Key::Tab)}, {}}, draw_widgets});
    out.push_back({"modal", 480, 430, {}, draw_modal});
    out.push_back({"dense", 900, 560, {}, draw_dense});
    for (const float size : {16.0f, 20.0f, 40.0f}) {
        const int columns = icon_sheet_columns(size);
        // Rounds up, so that a partly filled last row still gets its height; 41 icons in 20
        // columns would give (41 + 19) / 20 = 3 rows.
        const int rows = (kit::kIconCount + columns - 1) / columns;
        const Vec2 cell = sheet_cell_size(size);
        // The "icons-" prefix is what makes `draw_scene` hand over the full area, which
        // `icon_sheet_cell` assumes since it adds its own margin. The size is captured by value
        // because the scene is drawn long after this loop has ended.
        out.push_back({"icons-" + std::to_string(static_cast<int>(size)),
                       static_cast<int>(2 * kSheetMargin + static_cast<float>(columns) * cell.x),
                       static_cast<int>(2 * kSheetMargin + static_cast<float>(rows) * cell.y),
                       {},
                       [size](Ui& ui, SceneState& state) { draw_icon_sheet(ui, state, size); }});
    }
    add_sheet_scenes(out);
    return out;
}

// The visuals are set before anything is drawn because the window fill and the scenes read their
// colours from them. The palette is also kept in the state for scenes that choose colours from the
// kit's theme instead.
void draw_scene(Ui& ui, const Scene& scene, SceneState& state, Palette palette) {
    ui.set_visuals(palette == Palette::Dark ? Visuals::dark() : Visuals::light());
    state.palette = palette;
    ui.painter().rect_filled(ui.max_rect(), {}, ui.visuals().window_fill);
    // The painter scene places its shapes itself; the others are laid out inside a margin.
    const Rect area =
        scene.name == "painter" || scene.name == "dense" || scene.name.starts_with("icons-") ||
                scene.name.starts_with("sheet-")
            ? ui.max_rect()
            : Rect{ui.max_rect().min + Vec2{12, 12}, ui.max_rect().max - Vec2{12, 12}};
    // A scene that gets the margin sees a smaller area: "widgets", 480 by 430, is laid out between
    // (12, 12) and (468, 418).
    Ui content = ui.child(area, Layout{});
    scene.draw(content, state);
}

// Calls `frame` four times without input, once per script entry and once more at the end, so
// "widgets" with its three entries takes 8 frames and a scene without a script takes 5. The clock
// moves by a sixtieth of a second before each call, which makes the timing independent of how long
// drawing takes.
void play_scene(const Scene& scene, ManualClock& clock,
                const std::function<void(std::vector<Event> events, bool last)>& frame) {
    for (int i = 0; i < 4; ++i) {
        clock.advance(1.0 / 60.0);
        frame({}, false);
    }
    for (const auto& events : scene.script) {
        clock.advance(1.0 / 60.0);
        // The events are copied, because the scene is const and the callback takes its list by
        // value and may move from it.
        frame(events, false);
    }
    clock.advance(1.0 / 60.0);
    // The one call with `last` set, on which the gallery program captures its pixels. It comes
    // after the script, so the effects of the final input have a frame to appear in.
    frame({}, true);
}

// The suffix carries the file extension: "text" in the dark palette with "-software.png" gives
// "gallery-text-dark-software.png". Pictures of one scene and palette differ only by it, so two
// calls with the same suffix name the same file.
std::string picture_name(const Scene& scene, Palette palette, std::string_view suffix) {
    return "gallery-" + scene.name + (palette == Palette::Dark ? "-dark" : "-light") +
           std::string(suffix);
}

}  // namespace dizirev::tk::gallery
