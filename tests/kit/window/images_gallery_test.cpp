// Photographs of the kit's disclosure, split pane, fader, sprite atlas, print and product mark
// through the real window shell on the Xvfb server of the kit_xvfb fixture, in both palettes.
// The sprite sheet and the print's picture are drawn here, at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/fonts/kit_text.hpp"
#include "kit/images/print.hpp"
#include "kit/images/product_mark.hpp"
#include "kit/images/sprite_atlas.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/shell/window.hpp"
#include "kit/widgets/disclosure.hpp"
#include "kit/widgets/fader.hpp"
#include "kit/widgets/split_pane.hpp"
#include "tests/kit/images/png_fixtures.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

// A sprite sheet of 4 x 2 cells of 64 x 64: rounded tiles in eight hues, each with a level bar
// one eighth higher than the last, encoded as an 8-bit RGBA PNG.
std::vector<std::uint8_t> sprite_sheet_png() {
    // The sheet is 256 x 128 pixels. Its 4 x 2 split has to match the columns and rows given to
    // SpriteAtlas in the test, or cells would be cut across tiles.
    constexpr int kCell = 64;
    constexpr int kW = kCell * 4;
    constexpr int kH = kCell * 2;
    std::vector<std::uint8_t> rgba(std::size_t{kW} * kH * 4, 0);
    // Indexed by the cell number computed in the loop, so there must be one row for each of the
    // cells 0 to 7.
    const std::uint8_t hues[8][3] = {{231, 76, 60},  {230, 126, 34}, {241, 196, 15},
                                     {46, 204, 113}, {26, 188, 156}, {52, 152, 219},
                                     {155, 89, 182}, {236, 112, 160}};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Cells count row by row from the top left: the pixel at x = 70, y = 64 gives 1 * 4 +
            // 1 = 5.
            const int cell = (y / kCell) * 4 + x / kCell;
            // Distances are taken at pixel centres. The middle of a cell, 32, lies between pixels
            // 31 and 32, so the half-pixel offset keeps the tile symmetrical.
            const float px = static_cast<float>(x % kCell) + 0.5f;
            const float py = static_cast<float>(y % kCell) + 0.5f;
            // Rounded tile 6..58 with radius 12.
            const float qx = std::fabs(px - 32.0f) - 14.0f;
            const float qy = std::fabs(py - 32.0f) - 14.0f;
            // Signed distance to the rounded tile: negative inside, positive outside. The core
            // reaches 14 from the middle and the radius adds 12, which gives the half width of 26.
            // At px = 58.5 on the middle row, qx is 12.5 and d is 0.5, just outside; at px = 57.5
            // it is -0.5, just inside.
            const float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                            std::min(std::max(qx, qy), 0.0f) - 12.0f;
            // Turns distance into coverage over a ramp one pixel wide: d of -0.5 or less is
            // opaque, 0.5 or more is clear. The straight edges fall exactly on those limits, so
            // only the round corners get partial alpha.
            const float tile = std::clamp(0.5f - d, 0.0f, 1.0f);
            // The y axis points down, so a smaller level makes a taller bar. Cell 0 starts at 41.5
            // and cell 7 at 10, and every bar ends at 50.
            const float level = 46.0f - 4.5f * static_cast<float>(cell + 1);
            const bool bar = px > 26.0f && px < 38.0f && py > level && py < 50.0f;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kW + x) * 4];
            // The colour is written under the clear corners as well; the tile's shape lives in the
            // alpha byte alone.
            for (int c = 0; c < 3; ++c)
                p[c] = bar ? 250 : hues[cell][c];
            p[3] = static_cast<std::uint8_t>(std::lround(255.0f * tile));
        }
    }
    return kit::test::encode_rgba_png(kW, kH, rgba);
}

// A 256 x 256 brushed-metal picture with one-pixel stripes, whose halved levels blend the
// stripes away: the print's levels show in the photograph as smoother metal.
std::shared_ptr<const renderer::ImageDelta> brushed_metal() {
    auto image = std::make_shared<renderer::ImageDelta>();
    image->width = 256;
    image->height = 256;
    for (std::size_t y = 0; y < 256; ++y) {
        for (std::size_t x = 0; x < 256; ++x) {
            // The slow wave gives 60 to 180 and the rows add or take 40, so shade stays within 20
            // to 220 and the clamp only guards the cast. Averaging an even row with the odd row
            // below it cancels the 40s and leaves the wave, which is why halved levels lose the
            // stripes.
            const double shade = 120.0 + 60.0 * std::sin((x + y) * 0.05) + (y % 2 == 0 ? 40 : -40);
            const auto v = static_cast<std::uint8_t>(std::clamp(shade, 0.0, 255.0));
            // Pixels are appended row by row, so the loops must keep y outside x. Green and blue
            // are scaled down and truncated for a warm tint: v = 205 gives 205, 196, 184.
            image->pixels.push_back(
                {v, static_cast<std::uint8_t>(v * 0.96), static_cast<std::uint8_t>(v * 0.9), 255});
        }
    }
    return image;
}

class ImagesGallery : public tk::OnXvfb {};

// Paints at a fixed position through the painter and allocates nothing, so a caption never shifts
// a layout around it.
void caption(tk::Ui& ui, Vec2 at, const std::string& text, const ThemePalette& p,
             float size = 12.0f) {
    const tk::Galley g = layout_line(ui.ctx(), text, tk::FontId{.size_pt = size});
    paint_galley_at(ui.painter(), g, at, p.muted);
}

void heading(tk::Ui& ui, Vec2 at, const std::string& text, const ThemePalette& p) {
    const tk::Galley g = layout_line(
        ui.ctx(), text, tk::FontId{.weight = tk::FontWeight::SemiBold, .size_pt = 14.0f});
    paint_galley_at(ui.painter(), g, at, p.text);
}

// What the scene reports back to the test. mark_rect is filled only when the mark's texture was
// obtained, so it means something only while mark is true.
struct Shown {
    bool mark = false;
    int cells = 0;
    Rect mark_rect;
    Rect divider;
};

void draw_disclosures(tk::Ui& ui, const ThemePalette& p) {
    heading(ui, {16, 14}, "Disclosure", p);
    tk::Ui column = ui.child({{16, 40}, {316, 420}}, tk::Layout{});
    column.set_spacing({8, 10});
    // Shared by all four disclosures. It draws two labels, which the "2 lines" detail on the cards
    // refers to.
    const auto body = [&](tk::Ui& b) {
        b.label("Sample rate 48000 Hz, 2 channels", tk::FontId{.size_pt = 12.0f}, p.text);
        b.label("Decoder: FLAC, 24-bit", tk::FontId{.size_pt = 12.0f}, p.muted);
    };
    // One description is changed step by step and shown four times, so whatever is not set again
    // carries over. Each showing needs its own id_source to keep the four apart.
    Disclosure d;
    d.title = "Plain, closed";
    d.id_source = 1;
    show_disclosure(d, column, body);
    d.title = "Plain, open";
    d.id_source = 2;
    d.default_open = true;
    show_disclosure(d, column, body);
    d.title = "Card, closed";
    d.detail = "2 lines";
    d.icon = Icon{133};
    d.id_source = 3;
    // Has to be set back, because the showing before it left default_open true.
    d.default_open = false;
    d.card = true;
    show_disclosure(d, column, body);
    // Detail, icon and card still hold from the closed card, so this is its open counterpart.
    d.title = "Technical Details";
    d.id_source = 4;
    d.default_open = true;
    show_disclosure(d, column, body);
}

void draw_faders(tk::Ui& ui, const ThemePalette& p) {
    heading(ui, {340, 14}, "Fader", p);
    // value is the position handed to the painter and shown is the number in the caption. They are
    // entered separately, and neither is computed from the other.
    struct Row {
        const char* name;
        float value;
        double shown;
        bool hovered;
        float width;
    };
    const Row rows[] = {
        {"rest", 0.25f, -12.0, false, 230}, {"hovered", 0.6f, 3.5, true, 230},
        {"at 0", 0.0f, -24.0, false, 230},  {"at 1", 1.0f, 12.0, false, 230},
        {"narrow", 0.5f, 0.0, false, 150},  {"not a number", NAN, 0.0, false, 230},
    };
    float y = 40;
    for (const Row& r : rows) {
        // Each fader is 40 high and rows advance by 54, which leaves a gap of 14. The sixth row
        // runs from 310 to 350.
        const Rect rect{{340, y}, {340 + r.width, y + 40}};
        tk::Response response;
        // A response made by hand forces the hovered look. The real pointer cannot serve here,
        // since the test parks it on the split pane's divider.
        response.hovered = r.hovered;
        paint_kit_fader(ui, rect, p.accent, blend_color(p.border, p.muted, 0.4f), response,
                        r.value);
        // The NAN row still goes to the painter, to show how the fader draws it; the caption then
        // takes a dash instead of a number.
        const std::string value =
            std::isfinite(r.value) ? format_numeric_value(1, "dB", true, {}, r.shown) : "—";
        caption(ui, {rect.max.x + 8, y + 12}, std::string(r.name) + "  " + value, p);
        y += 54;
    }
}

void draw_split_pane(tk::Ui& ui, const ThemePalette& p, Shown& shown) {
    heading(ui, {712, 14}, "Split pane", p);
    const Rect box{{712, 40}, {944, 220}};
    ui.painter().rect_filled(box, tk::CornerRadii::same(6), p.surface);
    tk::Ui area = ui.child(box, tk::Layout{});
    // Keeps the panes' own painting within the rounded box.
    area.set_clip(box);
    // The left pane takes 96 of the box's 232, so the divider runs from x = 808 to 816. The test
    // puts its pointer at 812; a change to default_size or to the box must move that point too.
    // The two minimums and the divider add up to 148, so both fit.
    const SplitPane spec{.id_source = 9,
                         .default_size = 96,
                         .min_size = 60,
                         .other_min_size = 80,
                         .side = SplitSide::Left,
                         .write_only_on_change = true};
    // The first callback draws the pane named by side, the second draws what remains.
    show_split_pane(
        spec, area,
        [&](tk::Ui& left) {
            left.painter().rect_filled(left.max_rect(), {}, p.raised);
            caption(left, left.max_rect().min + Vec2{10, 10}, "Presets", p);
        },
        [&](tk::Ui& right) {
            caption(right, right.max_rect().min + Vec2{10, 10}, "Analysis", p);
        });
    shown.divider = {{box.min.x + 96, box.min.y}, {box.min.x + 104, box.max.y}};
    caption(ui, {712, 226}, "divider hovered: accent grip", p, 11.0f);

    const Rect box2{{712, 256}, {944, 420}};
    ui.painter().rect_filled(box2, tk::CornerRadii::same(6), p.surface);
    tk::Ui area2 = ui.child(box2, tk::Layout{});
    area2.set_clip(box2);
    // The same widget split the other way: the bottom pane takes 60 of 164. Its id_source differs
    // from the first pane's, so the two do not share a divider position.
    show_split_pane(
        SplitPane{.id_source = 10,
                  .default_size = 60,
                  .min_size = 40,
                  .other_min_size = 40,
                  .side = SplitSide::Bottom,
                  .write_only_on_change = true},
        area2,
        [&](tk::Ui& bottom) {
            caption(bottom, bottom.max_rect().min + Vec2{10, 8}, "Timeline", p);
        },
        [&](tk::Ui& top) {
            caption(top, top.max_rect().min + Vec2{10, 8}, "Waveform", p);
        });
}

void draw_images(tk::Ui& ui, const ThemePalette& p, const SpriteAtlas& atlas, const Print& print,
                 Shown& shown) {
    const Color32 white = Color32::from_rgb(255, 255, 255);
    heading(ui, {16, 440}, "Sprite atlas, 4 x 2 cells", p);
    // Cells are 52 wide at a pitch of 60, four to a row. Cell 5 sits in column 1, row 1, at x =
    // 76, y = 528.
    for (std::size_t i = 0; i < 8; ++i) {
        const Rect cell = Rect::from_min_size(
            {16.0f + static_cast<float>(i % 4) * 60.0f, 468.0f + static_cast<float>(i / 4) * 60.0f},
            {52, 52});
        ui.painter().rect_stroke(cell, tk::CornerRadii::same(4), {1, p.border},
                                 tk::StrokeKind::Outside);
        // The last argument is the density, 64 sheet pixels over 52 points, about 1.23. A cell
        // that yields nothing leaves an empty frame and is not counted, so the test's check for 8
        // fails.
        if (const auto c = atlas_cell(atlas, ui.ctx(), i, 0.5f, 64.0f / 52.0f)) {
            ui.painter().image(c->texture, cell, c->uv, white);
            ++shown.cells;
        }
    }
    heading(ui, {280, 440}, "Print at 192, 96 and 40 pt", p);
    float x = 280;
    // The prints start at x = 280, 488 and 600 and end at 640, clear of the product mark at 660.
    for (const float size : {192.0f, 96.0f, 40.0f}) {
        const Rect r = Rect::from_min_size({x, 468}, {size, size});
        // Picture pixels per point: about 1.33, 2.67 and 6.4 for the three sizes. The texture and
        // the caption's level both use this value, so the caption describes the print above it.
        const float density = 256.0f / size;
        ui.painter().image(print.texture(ui.ctx(), density), r, {{0, 0}, {1, 1}}, white);
        caption(ui, {x, 468 + size + 4},
                "level " + std::to_string(
                               print.level_for(density, ui.ctx().viewport().pixels_per_point())),
                p, 11.0f);
        x += size + 16;
    }
    heading(ui, {660, 440}, "Product mark", p);
    // The result may be empty. Then nothing is drawn and shown.mark stays false, which the test
    // reports.
    const auto mark = product_mark_texture(ui.ctx(), "dizirev-product-mark", product_mark_png());
    shown.mark = mark.has_value();
    if (mark) {
        shown.mark_rect = Rect::from_min_size({660, 468}, {128, 128});
        ui.painter().image(mark->id(), shown.mark_rect, {{0, 0}, {1, 1}}, white);
        ui.painter().image(mark->id(), Rect::from_min_size({804, 468}, {64, 64}), {{0, 0}, {1, 1}},
                           white);
        ui.painter().image(mark->id(), Rect::from_min_size({884, 468}, {32, 32}), {{0, 0}, {1, 1}},
                           white);
    }
}

TEST_F(ImagesGallery, WidgetsAndPicturesInBothPalettes) {
    const auto sheet = sprite_sheet_png();
    // The atlas and the print are built once and drawn in both passes, each of which has a window
    // and a context of its own.
    const SpriteAtlas atlas("gallery/levels", sheet, 4, 2);
    const Print print("gallery/brushed-metal", 1, brushed_metal());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto w = open(tk::WindowOptions{.title = "images", .width_pt = 960, .height_pt = 700});
        ASSERT_NE(w, nullptr);
        // Fonts belong to the context, so each new window needs them before the scene lays out
        // text.
        register_fonts(w->context());
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        Shown shown;
        const auto scene = [&](tk::Ui& ui) {
            // The scene may run for more than one frame. Without this reset a second run would
            // raise cells to 16.
            shown = {};
            apply_theme_in_ui(p, ui);
            ui.painter().rect_filled(ui.max_rect(), {}, p.background);
            draw_disclosures(ui, p);
            draw_faders(ui, p);
            draw_split_pane(ui, p, shown);
            draw_images(ui, p, atlas, print, shown);
        };
        // The middle of the divider, both across (808 to 816) and along the box (40 to 220).
        const Vec2 on_divider{712 + 100, 130};
        const auto px = photograph_into(
            *w, scene, dark ? "images-gallery-dark.png" : "images-gallery-light.png",
            {tk::event::PointerMoved{on_divider}});
        EXPECT_TRUE(shown.mark);
        EXPECT_EQ(shown.cells, 8);
        // The mark's middle is its dark tile, not the page; the hovered divider's grip is accent.
        const Color32 middle = pixel_of(*w, px, shown.mark_rect.center() + Vec2{0, 40});
        // The mark is sampled at (724, 572), 40 below its centre and still inside its 128-point
        // square. The page is sampled near the bottom right corner, where the scene draws only the
        // background.
        EXPECT_NE(middle, pixel_of(*w, px, {950, 690}));
        const Color32 grip = pixel_of(*w, px, {on_divider.x, 130});
        // Red and blue are compared with a tolerance of 24, which leaves room for blending at the
        // grip.
        EXPECT_NEAR(grip.r, p.accent.r, 24);
        EXPECT_NEAR(grip.b, p.accent.b, 24);
    }
}

}  // namespace
}  // namespace dizirev::kit
