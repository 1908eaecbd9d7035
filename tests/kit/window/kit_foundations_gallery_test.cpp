// Photographs of the kit's foundations through the real window shell on the Xvfb server of the
// kit_xvfb fixture: the theme scene in both palettes (the fourteen palette colours and the
// toolkit's own widgets drawn with the applied style) and, in both palettes too, a specimen line in
// each of the ten languages at 11, 13 and 22 pt with the kit's fonts (CJK from the system
// collection).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

// The specimen is a member so that it can call the fixture's open.
class KitGallery : public tk::OnXvfb {
  protected:
    // The specimen of the ten languages at three sizes, in one palette.
    void photograph_specimen(bool dark);
};

// A pointer to member instead of a colour lets one table serve both palettes: the scene applies it
// to whichever palette is in force.
struct Swatch {
    const char* name;
    tk::Color32 ThemePalette::*field;
};
// The scene reads this table as two columns of seven by index. A shorter table would be read past
// its end, and an added entry would not be drawn until the loops change.
constexpr Swatch kSwatches[] = {
    {"background", &ThemePalette::background}, {"surface", &ThemePalette::surface},
    {"raised", &ThemePalette::raised},         {"text", &ThemePalette::text},
    {"muted", &ThemePalette::muted},           {"border", &ThemePalette::border},
    {"accent", &ThemePalette::accent},         {"accent_text", &ThemePalette::accent_text},
    {"on_accent", &ThemePalette::on_accent},   {"accent_tint", &ThemePalette::accent_tint},
    {"subtle", &ThemePalette::subtle},         {"danger", &ThemePalette::danger},
    {"success", &ThemePalette::success},       {"warning", &ThemePalette::warning},
};

TEST_F(KitGallery, ThemeInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto w = open(tk::WindowOptions{.title = "theme", .width_pt = 560, .height_pt = 400});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        // The widgets' values are kept outside the scene because it is run anew for each frame,
        // and locals inside it would be reset each time.
        bool checked = true;
        std::string field = "Warm master";
        ThemePalette seen;
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            // The palette is read back from the ui after it was applied, and everything below is
            // painted with that copy. A colour lost on the way would show in the picture and in
            // the comparison of seen.
            const ThemePalette p = ui_theme(ui);
            seen = p;
            ui.painter().rect_filled(ui.max_rect(), {}, p.background);
            // The inset of 16 leaves a plain margin of background, which the corner sample after
            // the photograph relies on.
            tk::Ui content = ui.child(tk::Rect{ui.max_rect().min + tk::Vec2{16, 16},
                                               ui.max_rect().max - tk::Vec2{16, 16}},
                                      tk::Layout{});
            content.label(dark ? "Dark palette" : "Light palette", font_with_size(content, 18),
                          p.text);
            content.space(4);
            // Two columns of seven swatches with their names.
            content.horizontal([&](tk::Ui& row) {
                for (int column = 0; column < 2; ++column) {
                    row.vertical([&](tk::Ui& col) {
                        // Column 0 shows entries 0 to 6 and column 1 shows 7 to 13.
                        for (int i = column * 7; i < column * 7 + 7; ++i) {
                            const Swatch& s = kSwatches[i];
                            col.horizontal([&](tk::Ui& line) {
                                // The chip's space is reserved in the line first, so the name that
                                // follows is placed to its right.
                                const tk::Rect chip = line.allocate({40, 22});
                                line.painter().rect_filled(chip, tk::CornerRadii::same(5),
                                                           p.*s.field);
                                // The outline is what makes the background swatch visible, since
                                // its fill equals the page. Drawn inside, it keeps the chip at 40
                                // x 22.
                                line.painter().rect_stroke(chip, tk::CornerRadii::same(5),
                                                           {1, p.border}, tk::StrokeKind::Inside);
                                line.label(s.name, tk::FontId{.size_pt = 13}, p.muted);
                            });
                        }
                    });
                    row.space(60);
                }
            });
            content.space(6);
            // The toolkit's own widgets with the applied style.
            tk::Frame card{.inner_margin = {12, 10},
                           .fill = p.surface,
                           .stroke = {1, p.border},
                           .radii = tk::CornerRadii::same(10)};
            // The frame gets an id derived from content, and the three widgets sit in one row
            // inside it with a hint from the English catalogue below.
            content.frame(content.id("card"), card, [&](tk::Ui& c) {
                c.horizontal([&](tk::Ui& r) {
                    r.button("Apply");
                    r.checkbox("Loudness match", checked);
                    r.text_edit("Preset", field, "Preset name", 160);
                });
                c.label(catalog_lookup(Language::En, "appearance.system_hint"),
                        tk::FontId{.size_pt = 12}, p.muted);
            });
        };
        const auto px =
            photograph_into(*w, scene, dark ? "kit-theme-dark.png" : "kit-theme-light.png");
        // seen holds what the last run of the scene read back.
        EXPECT_EQ(seen, palette);
        // The page is the palette's background.
        const std::size_t corner = (static_cast<std::size_t>(w->height_px() - 2) * w->width_px() +
                                    static_cast<std::size_t>(w->width_px() - 2)) *
                                   4;
        // The pixel lies two in from the right and bottom edges, at four bytes a pixel; at 560 x
        // 400 pixels its offset is (398 * 560 + 558) * 4 = 893752. The blue byte at corner + 2 is
        // the last one read, so the assertion stops the test before any read past the end.
        ASSERT_GT(px.size(), corner + 2);
        EXPECT_NEAR(px[corner], palette.background.r, 2);
        EXPECT_NEAR(px[corner + 1], palette.background.g, 2);
        EXPECT_NEAR(px[corner + 2], palette.background.b, 2);
    }
}

TEST_F(KitGallery, SpecimenInTenLanguagesAtThreeSizes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // A failed assertion in the helper returns from the helper alone, so the light palette is
        // still photographed after a failure in the dark one. The trace tells which pass failed.
        photograph_specimen(dark);
    }
}

void KitGallery::photograph_specimen(bool dark) {
    auto w = open(tk::WindowOptions{.title = "specimen", .width_pt = 960, .height_pt = 660});
    ASSERT_NE(w, nullptr);
    register_fonts(w->context());
    const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
    const float sizes[] = {11.0f, 13.0f, 22.0f};
    // Filled by the scene and checked after the photograph: the bounds of each painted text, and
    // how many were cut.
    std::vector<tk::Rect> rows;
    int shortened = 0;
    // The language's code, then texts from its own catalogue.
    const auto specimen = [](Language l) {
        // Built from the language's own strings, so each line tests the glyphs that language
        // needs.
        std::string s(language_code(l));
        s += "  ";
        s += catalog_lookup(l, "search.placeholder");
        s += " · ";
        s += catalog_lookup(l, "appearance.dark");
        s += " · ";
        s += catalog_lookup(l, "edit.discard");
        s += " · ";
        // The percentage and the decimal go through the language's number formatting. The decimal
        // is written with the true minus sign, not a hyphen, so the fonts must cover that too.
        s += format_percent(l, 50);
        s += " · ";
        s += localize_decimal(l, "−1.5");
        return s;
    };
    const auto scene = [&](tk::Ui& ui) {
        // Both results start afresh on each run. Two runs without this would leave 60 rows and
        // fail the count of 30.
        rows.clear();
        shortened = 0;
        apply_theme_in_ui(p, ui);
        ui.painter().rect_filled(ui.max_rect(), {}, p.raised);
        tk::Ui content = ui.child(
            tk::Rect{ui.max_rect().min + tk::Vec2{14, 14}, ui.max_rect().max - tk::Vec2{14, 14}},
            tk::Layout{});
        content.set_spacing({8, 3});
        for (const float size : sizes) {
            content.label(std::to_string(static_cast<int>(size)) + " pt",
                          tk::FontId{.weight = tk::FontWeight::SemiBold, .size_pt = 11}, p.muted);
            // One language a row at 22 pt, two at the smaller sizes.
            const int per_row = size > 20.0f ? 1 : 2;
            // The step equals the number of columns: ten rows at 22 pt, five rows of two at the
            // smaller sizes.
            for (int i = 0; i < kLanguageCount; i += per_row) {
                content.horizontal([&](tk::Ui& row) {
                    // The upper bound keeps the last row within the languages if their number is
                    // odd.
                    for (int j = i; j < std::min(i + per_row, kLanguageCount); ++j) {
                        const auto l = static_cast<Language>(j);
                        // With a content width of 932, two columns are 458 wide each and a single
                        // one is 916. The 16 held back leaves room for the spacing of 8 between
                        // columns.
                        const float column = (content.max_rect().width() - 16.0f) / per_row;
                        // Text is fitted to 12 less than its column, which keeps neighbours apart.
                        // Anything longer is cut and reported through shortened.
                        const ElidedText e = elide_to_width(
                            row.ctx(), specimen(l), tk::FontId{.size_pt = size}, column - 12.0f);
                        // The whole column is reserved, not just the text's width, so the second
                        // column starts at the same x in every row.
                        const tk::Rect r = row.allocate({column, e.galley.size.y});
                        paint_galley_at(row.painter(), e.galley, r.min, p.text);
                        // The text's own extent is recorded rather than the column's, so the later
                        // check measures what was painted.
                        rows.push_back({r.min, r.min + e.galley.size});
                        shortened += e.shortened ? 1 : 0;
                    }
                });
            }
            content.space(6);
        }
    };
    const auto px =
        photograph_into(*w, scene, dark ? "kit-specimen-dark.png" : "kit-specimen-light.png");
    // Three sizes of ten languages. This must hold before the loop below, which would pass without
    // checking anything on an empty list.
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(shortened, 0);  // every specimen is shown whole
    for (const tk::Rect& r : rows) {
        // Rows stack downwards, so a font with taller lines pushes the later ones towards the
        // bottom edge, and the height check catches the overflow.
        EXPECT_LE(r.max.x, static_cast<float>(w->width_px()));
        EXPECT_LE(r.max.y, static_cast<float>(w->height_px()));
    }
}

}  // namespace
}  // namespace dizirev::kit
