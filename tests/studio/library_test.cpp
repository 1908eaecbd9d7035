// The library's filter bar, the device select, the action card and the action rows, driven
// through the toolkit harness: entries and selections, what clicks and focus do to the caller's
// state, hit areas and what the accessibility tree is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/analysis/action.hpp"
#include "studio/components/library/library_widgets.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

using tk::test::Harness;

DeviceSelectSpec device_spec() {
    return {tk::Id::of("rirezad.arorazu"), "System default", "Device unavailable", 248.0f};
}

TEST(DeviceSelect, EntriesKeepAMissingDeviceSelected) {
    const std::vector<std::string> ab{"A", "B"};
    const std::vector<std::string> a{"A"};
    struct Case {
        const char* name;
        const std::vector<std::string>* names;
        std::optional<std::string> current;
        std::vector<std::string> labels;
        std::size_t selected;
        bool warning;
    };
    const std::vector<Case> cases{
        {"no list, no device", nullptr, std::nullopt, {"System default"}, 0, false},
        {"stored B", &ab, "B", {"System default", "A", "B"}, 2, false},
        {"stored C, missing",
         &a,
         "C",
         {"System default", "A", "Device unavailable \u00B7 C"},
         2,
         true},
        {"no list, stored C", nullptr, "C", {"System default", "C"}, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const DeviceEntries e = device_entries(device_spec(), k.current, k.names);
        std::vector<std::string> labels;
        for (const auto& o : e.options)
            labels.push_back(o.label);
        EXPECT_EQ(labels, k.labels);
        EXPECT_EQ(e.selected, k.selected);
        EXPECT_EQ(e.options.back().icon == kit::Icon{133}, k.warning);
        // The appended entry for a stored device reads as disabled; every other one is ordinary.
        for (std::size_t i = 0; i < e.options.size(); ++i)
            EXPECT_EQ(e.options[i].enabled, !(k.current && i == e.selected && i > e.names)) << i;
    }
    EXPECT_FLOAT_EQ(device_select_width(device_spec(), 50.0f), 72.0f);
    EXPECT_FLOAT_EQ(device_select_width(device_spec(), 1000.0f), 248.0f);
}

TEST(DeviceSelect, PickingWritesTheChoiceBackAndTheUnavailableEntryChangesNothing) {
    Harness h;
    kit::register_fonts(h.ctx);
    const std::vector<std::string> names{"A"};
    std::optional<std::string> current = "C";
    const auto scene = [&](tk::Ui& ui) { device_select(ui, device_spec(), current, &names); };
    h.settle(scene);
    const tk::A11yNode* box = nullptr;
    for (const auto& n : h.ctx.a11y().nodes())
        if (n.role == tk::Role::ComboBox)
            box = &n;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label, "Device unavailable \u00B7 C");
    const tk::Vec2 at = box->rect.center();
    // Open the popup and pick "A".
    h.frame({tk::test::move_to(at), tk::test::press(at)}, scene);
    h.frame({tk::test::release(at)}, scene);
    h.settle(scene);
    // The unavailable entry is shown disabled: clicking it keeps the stored device (and the
    // popup open).
    const tk::A11yNode* again =
        h.ctx.a11y().find(tk::Role::Selectable, "Device unavailable \u00B7 C");
    ASSERT_NE(again, nullptr);
    const tk::Vec2 keep = again->rect.center();
    h.frame({tk::test::move_to(keep), tk::test::press(keep)}, scene);
    h.frame({tk::test::release(keep)}, scene);
    h.settle(scene);
    EXPECT_EQ(current, std::optional<std::string>("C"));
    if (h.ctx.a11y().find(tk::Role::Selectable, "A") == nullptr) {
        h.frame({tk::test::move_to(at), tk::test::press(at)}, scene);
        h.frame({tk::test::release(at)}, scene);
        h.settle(scene);
    }
    const tk::A11yNode* entry = h.ctx.a11y().find(tk::Role::Selectable, "A");
    ASSERT_NE(entry, nullptr);
    const tk::Vec2 pick = entry->rect.center();
    h.frame({tk::test::move_to(pick), tk::test::press(pick)}, scene);
    h.frame({tk::test::release(pick)}, scene);
    h.settle(scene);
    EXPECT_EQ(current, std::optional<std::string>("A"));
}

TEST(FilterBar, HeaderMeasures) {
    const FilterBarTexts all{"Presets", "Search", "Clear search", "Favorites", "Save preset"};
    const FilterBarTexts one{"Presets", "Search", "Clear search", std::nullopt, std::nullopt};
    struct Case {
        float available;
        const FilterBarTexts* texts;
        float width, size;
    };
    for (const Case k :
         {Case{300, &all, 213, 14}, Case{190, &all, 103, 14}, Case{189, &all, 102, 13},
          Case{100, &one, 71, 13}, Case{10, &all, 0, 13}}) {
        SCOPED_TRACE(k.available);
        const FilterBarHeader h = filter_bar_header(k.available, *k.texts);
        EXPECT_FLOAT_EQ(h.title_width, k.width);
        EXPECT_FLOAT_EQ(h.text_size, k.size);
    }
    EXPECT_FLOAT_EQ(filter_bar_title_size(100, 14, 160), 12.0f);
    EXPECT_FLOAT_EQ(filter_bar_title_size(300, 14, 160), 14.0f);
    EXPECT_NEAR(filter_bar_title_size(150, 14, 160), 144.0f * 14.0f / 160.0f, 1e-4f);
}

TEST(FilterBar, SearchOpensClosesAndTheGroupIsKeptInRange) {
    Harness h;
    kit::register_fonts(h.ctx);
    const FilterBarTexts texts{"Presets", "Search", "Clear search", "Favorites", "Save preset"};
    const std::vector<kit::SelectOption> groups{{.label = "All sounds"}, {.label = "My presets"}};
    FilterBarState state{.query = "", .group = 5};
    FilterBarResult result;
    bool after_visible = false;
    tk::Rect after;
    const auto scene = [&](tk::Ui& ui) {
        result = show_filter_bar(ui, tk::Id::of("sounds"), std::nullopt, texts,
                                 tk::Color32{255, 255, 255, 255}, state, groups);
        // What follows the bar is laid out below it and drawn.
        after = ui.allocate({100, 20});
        after_visible = ui.add_item(ui.id("after"), after);
    };
    h.settle(scene);
    EXPECT_TRUE(after_visible);
    EXPECT_GE(after.min.y, result.search.rect.max.y);
    EXPECT_EQ(state.group, 0u);  // out of range: reset before the select is shown
    ASSERT_TRUE(result.favourites.has_value());
    ASSERT_TRUE(result.save.has_value());
    const tk::Vec2 fav = result.favourites->rect.center();
    h.frame({tk::test::move_to(fav), tk::test::press(fav)}, scene);
    h.frame({tk::test::release(fav)}, scene);
    EXPECT_EQ(state.favourites_only, 1);
    // Open search, type, close: the query is emptied.
    const tk::Vec2 search = result.search.rect.center();
    h.frame({tk::test::move_to(search), tk::test::press(search)}, scene);
    h.frame({tk::test::release(search)}, scene);
    EXPECT_EQ(state.search_open, 1);
    state.query = "bass";
    h.settle(scene);
    EXPECT_TRUE(after_visible);
    h.frame({tk::test::press(search)}, scene);
    h.frame({tk::test::release(search)}, scene);
    EXPECT_EQ(state.search_open, 0);
    EXPECT_EQ(state.query, "");
}

// The group select keeps a keyboard cursor (the arrows move it, Enter chooses) and, without a
// key colour, takes the quiet look: a ghost field with an underline.
TEST(FilterBar, GroupSelectHasAKeyboardCursorAndIsQuietWithoutAKeyColour) {
    const FilterBarTexts texts{"Presets", "Search", "Clear search", "Favorites", "Save preset"};
    const std::vector<kit::SelectOption> groups{{.label = "All sounds"}, {.label = "My presets"}};
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "key colour" : "no key colour");
        Harness h;
        kit::register_fonts(h.ctx);
        FilterBarState state;
        FilterBarResult result;
        bool changed = false;
        tk::RecordingSink sink;
        const auto scene = [&](tk::Ui& ui) {
            sink.shapes.clear();
            tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
            result = show_filter_bar(
                recorded, tk::Id::of("sounds"),
                keyed ? std::optional(tk::Color32::from_hex(0x39F0D6)) : std::nullopt, texts,
                tk::Color32{255, 255, 255, 255}, state, groups);
            changed = changed || result.group_changed;
        };
        h.settle(scene);
        const tk::A11yNode* box = h.ctx.a11y().find(tk::Role::ComboBox, "All sounds");
        ASSERT_NE(box, nullptr);
        const tk::Rect f = box->rect;
        bool underline = false;
        for (const auto& shape : sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&shape.shape))
                underline = underline || (p->points.size() == 2 && p->stroke.width == 1.0f &&
                                          p->points[0] == tk::Vec2{f.min.x + 7, f.max.y - 1} &&
                                          p->points[1] == tk::Vec2{f.max.x - 7, f.max.y - 1});
        EXPECT_EQ(underline, !keyed);
        // Open the select; Down moves the cursor without choosing; Enter chooses.
        const tk::Vec2 at = f.center();
        h.frame({tk::test::move_to(at), tk::test::press(at)}, scene);
        h.frame({tk::test::release(at)}, scene);
        h.settle(scene);
        h.frame({tk::test::key(tk::Key::ArrowDown)}, scene);
        h.frame({tk::test::key(tk::Key::ArrowDown, false)}, scene);
        EXPECT_EQ(state.group, 0u);
        EXPECT_FALSE(changed);
        h.frame({tk::test::key(tk::Key::Enter)}, scene);
        h.frame({tk::test::key(tk::Key::Enter, false)}, scene);
        EXPECT_EQ(state.group, 1u);
        EXPECT_TRUE(changed);
    }
}

// An open search whose text is empty closes once the field loses the keyboard focus, to a click
// on a widget drawn after it as to Tab; with text in it, it stays open.
TEST(FilterBar, AnEmptySearchClosesWhenTheFieldLosesFocus) {
    for (const bool by_click : {true, false}) {
        for (const std::string query : {"", "bass"}) {
            SCOPED_TRACE(testing::Message()
                         << (by_click ? "click" : "Tab") << " '" << query << "'");
            Harness h;
            kit::register_fonts(h.ctx);
            const FilterBarTexts texts{"Presets", "Search", "Clear search", "Favorites",
                                       "Save preset"};
            const std::vector<kit::SelectOption> groups{{.label = "All sounds"},
                                                        {.label = "My presets"}};
            FilterBarState state{.query = query, .group = 0, .search_open = 1};
            tk::Response elsewhere;
            const auto scene = [&](tk::Ui& ui) {
                (void)show_filter_bar(ui, tk::Id::of("sounds"), std::nullopt, texts,
                                      tk::Color32{255, 255, 255, 255}, state, groups);
                const tk::Rect other = ui.allocate({100, 24});
                elsewhere = ui.interact(ui.id("elsewhere"), other, tk::Sense::ClickFocusable);
            };
            h.settle(scene);
            const tk::A11yNode* field = h.ctx.a11y().find(tk::Role::TextInput, "Search");
            ASSERT_NE(field, nullptr);
            const tk::Vec2 at = field->rect.center();
            h.frame({tk::test::move_to(at), tk::test::press(at)}, scene);
            h.frame({tk::test::release(at)}, scene);
            h.settle(scene);
            ASSERT_EQ(state.search_open, 1);  // focused and empty: still open
            if (by_click) {
                // The user clicks something else, drawn after the library pane.
                const tk::Vec2 to = elsewhere.rect.center();
                h.frame({tk::test::move_to(to), tk::test::press(to)}, scene);
                h.frame({tk::test::release(to)}, scene);
            } else {
                // Tab moves the focus on to the next widget.
                h.frame({tk::test::key(tk::Key::Tab)}, scene);
            }
            h.settle(scene);
            ASSERT_TRUE(!by_click || elsewhere.has_focus);
            EXPECT_EQ(state.search_open, query.empty() ? 0 : 1);
            EXPECT_EQ(state.query, query);
        }
    }
}

TEST(ActionCard, BarsCoverTheLevelsAndReadTheirLoudest) {
    struct Case {
        float span;
        std::size_t bars;
    };
    const std::vector<float> levels(241, -39.0f);
    for (const Case k :
         {Case{24, 8}, Case{100, 18}, Case{8, 0}, Case{9, 3}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(k.span);
        EXPECT_EQ(action_card_bars(k.span, levels).size(), k.bars);
    }
    const auto bars = action_card_bars(100, levels);
    EXPECT_EQ(bars.front().first, 0u);
    EXPECT_EQ(bars.front().end, 14u);
    EXPECT_EQ(bars.back().first, 227u);
    EXPECT_EQ(bars.back().end, 241u);
    EXPECT_FLOAT_EQ(bars.front().fill, 0.5f);
    const std::vector<float> mixed_levels{0.0f, std::nanf(""), -100.0f, std::nanf("")};
    const auto m = action_card_bars(9, mixed_levels);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FLOAT_EQ(m[0].fill, 1.0f);
    EXPECT_FLOAT_EQ(m[2].fill, 0.0f);
    // Artwork only for finite coordinates that enclose something.
    const renderer::TextureId tex{renderer::TextureKind::User, 7};
    EXPECT_TRUE(card_with_artwork({}, tex, {0, 0, 1, 1}).artwork.has_value());
    EXPECT_FALSE(card_with_artwork({}, tex, {0.5f, 0, 0.5f, 1}).artwork.has_value());
    EXPECT_FALSE(card_with_artwork({}, tex, {0, std::nanf(""), 1, 1}).artwork.has_value());
}

// A badge of several words too long for one row at its size gets two rows' height where the
// lower band has it, so that the fitted text wraps between its words instead of shrinking to 6
// points; a text without blanks (Japanese) stays on one row, never split before its last
// character. Measured in the card of the smallest window's library (190 wide, 72.2 tall: badge
// room 57.1, band 25.2).
TEST(ActionCard, ALongBadgeWrapsOntoTwoRows) {
    struct Case {
        const char* name;
        float room;
        float band;
        float text_width;
        bool words;
        float height;
        float width;
    };
    const Case cases[] = {{"fits", 57.1f, 25.2f, 40.0f, true, 16.0f, 49.0f},
                          {"just fits", 57.0f, 25.2f, 48.0f, true, 16.0f, 57.0f},
                          {"too long", 57.1f, 25.2f, 90.0f, true, 24.0f, 57.1f},
                          {"too long, one word", 57.1f, 25.2f, 90.0f, false, 16.0f, 57.1f},
                          {"too long, low band", 57.1f, 23.0f, 90.0f, true, 16.0f, 57.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tk::Rect r =
            action_card_badge(100.0f, 100.0f + c.room, 50.0f, c.band, c.text_width, c.words);
        EXPECT_NEAR(r.width(), c.width, 1e-3f);
        EXPECT_NEAR(r.height(), c.height, 1e-3f);
        EXPECT_NEAR(r.center().y, 50.0f, 1e-3f);
        EXPECT_FLOAT_EQ(r.min.x, 100.0f);
    }
    Harness h;
    kit::register_fonts(h.ctx);
    tk::FontId bf;  // the badge's font, as the card takes it under the kit's theme
    const auto scene = [&bf](tk::Ui& ui) {
        kit::apply_theme_in_ui(kit::ThemePalette{}, ui);
        bf = kit::font_with_size(ui, 10.0f);
    };
    h.settle(scene);
    for (const std::string_view text : {"Vorschau beenden", "Выйти из просмотра"}) {
        SCOPED_TRACE(text);
        const float width = h.ctx.fonts().text_width(text, bf);
        const tk::Rect badge = action_card_badge(101.9f, 159.0f, 51.7f, 25.2f, width, true);
        const FittedText one_row =
            fit_text(h.ctx, tk::Rect{{101.9f, 43.7f}, {159.0f, 59.7f}}.expand(-1.0f), text,
                     {"ui", 10.0f, bf});
        EXPECT_LT(one_row.galley.font.size_pt, 8.0f);
        const FittedText fitted = fit_text(h.ctx, badge.expand(-1.0f), text, {"ui", 10.0f, bf});
        EXPECT_TRUE(fitted.wrapped);
        EXPECT_GE(fitted.galley.font.size_pt, 8.0f);
    }
}

// A sentence (the library card's detail in each language) cannot be read in the band's right
// part of a library's card (190 and 218 wide); it takes the band's whole width and wraps there at a
// readable size, within the card and above its bottom edge. A short badge keeps its place before
// the bars.
TEST(ActionCard, ASentenceTakesTheWholeBandAndStaysReadable) {
    Harness h;
    kit::register_fonts(h.ctx);
    tk::FontId bf;
    const auto scene = [&bf](tk::Ui& ui) {
        kit::apply_theme_in_ui(kit::ThemePalette{}, ui);
        bf = kit::font_with_size(ui, 10.0f);
    };
    h.settle(scene);
    const LabelFont font{"ui", 10.0f, bf};
    // The lower band of a card `w` wide at the library's height, as the card lays it out.
    struct Band {
        tk::Rect card;
        float xl, xr, mb, height;
    };
    const auto band_of = [](float w) {
        const float hgt = std::clamp(0.38f * w, 67.0f, 110.0f);
        const tk::Rect card{{0, 0}, {w, hgt}};
        const float yb0 = hgt / 2 + 3, yb1 = hgt - 0.11f * hgt;
        return Band{card, 0.51f * w + 5, w - 19 - 8 - 4, (yb0 + yb1) / 2, yb1 - yb0};
    };
    for (const float w : {190.0f, 218.0f, 320.0f}) {
        const Band b = band_of(w);
        for (const std::string_view text :
             {"Analyze the input and compare three editable mixes",
              "Eingang analysieren und drei bearbeitbare Mixe vergleichen",
              "Проанализировать вход и сравнить три редактируемых микса",
              "分析输入并比较三个可编辑的混音"}) {
            SCOPED_TRACE(testing::Message() << w << " " << text);
            const tk::Rect r =
                action_card_badge_rect(h.ctx, 0, b.xl, b.xr, b.mb, b.height, text, bf);
            if (w < 300.0f) {  // a wide card's right part holds the sentence on two rows
                EXPECT_LT(r.min.x, b.xl) << "kept in the band's right part";
            }
            EXPECT_LE(r.max.x, b.xr);
            EXPECT_GE(r.min.y, b.card.min.y + b.card.height() / 2);
            EXPECT_LE(r.max.y, b.card.max.y - 3);
            const FittedText fitted = fit_text(h.ctx, r.expand(-1), text, font);
            EXPECT_GE(fitted.galley.font.size_pt, 8.0f);
            EXPECT_LE(fitted.galley.size.x, r.width() - 2 + 0.5f);
            EXPECT_LE(fitted.galley.size.y, r.height() - 2 + 0.5f);
            if (text.find(' ') == std::string_view::npos) {  // one row: the badge's own height
                EXPECT_FLOAT_EQ(r.height(), 16.0f);
            }
        }
        SCOPED_TRACE(testing::Message() << w << " Cancel");
        const tk::Rect r =
            action_card_badge_rect(h.ctx, 0, b.xl, b.xr, b.mb, b.height, "Cancel", bf);
        EXPECT_FLOAT_EQ(r.min.x, b.xl);
        EXPECT_FLOAT_EQ(r.height(), 16.0f);
    }
}

TEST(ActionCard, TakesTheFullWidthAndIsAButton) {
    Harness h;
    kit::register_fonts(h.ctx);
    ActionCard card{.title = "Assist", .levels = std::vector<float>(241, -20.0f), .badge = "NEW"};
    tk::Response r;
    const auto scene = [&](tk::Ui& ui) {
        r = action_card(ui, card, resolve_label_font(ui.ctx(), "barlow", card.title, 23, false),
                        86);
    };
    h.settle(scene);
    EXPECT_FLOAT_EQ(r.rect.width(), 400.0f);
    EXPECT_FLOAT_EQ(r.rect.height(), 86.0f);
    const tk::A11yNode* n = h.ctx.a11y().find(tk::Role::Button, "Assist  NEW");
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->selected);
    card.active = 1;
    card.badge.reset();
    h.settle(scene);
    ASSERT_NE(h.ctx.a11y().find(tk::Role::Button, "Assist"), nullptr);
    EXPECT_TRUE(h.ctx.a11y().find(tk::Role::Button, "Assist")->selected);
}

TEST(ActionRow, HitAreasMeasuresAndAccessibility) {
    struct Case {
        float width;
        bool narrow;
        float font;
    };
    for (const Case k :
         {Case{200, true, 12.25f}, Case{190, true, 11.75f}, Case{211, false, 12.25f}}) {
        SCOPED_TRACE(k.width);
        const ActionRowMetrics m = action_row_metrics(k.width);
        EXPECT_EQ(m.narrow, k.narrow);
        EXPECT_FLOAT_EQ(m.font_size, k.font);
    }
    Harness h;
    kit::register_fonts(h.ctx);
    ActionRow star{.action_label = "Favorite",
                   .action_icon = 218,
                   .action_state = 1,
                   .salt = 1,
                   .title = "Warm bus",
                   .curve = {0, 0.5f, -0.5f, 1},
                   .detail = "Factory",
                   .selected = true,
                   .display = true};
    ActionRow plain{.salt = 2, .title = "Plain"};
    ActionRowResponse a, b;
    const auto scene = [&](tk::Ui& ui) {
        a = action_row(star, ui);
        b = action_row(plain, ui);
    };
    h.settle(scene);
    EXPECT_FLOAT_EQ(a.row.rect.height(), 30.0f);
    ASSERT_TRUE(a.action.has_value());
    EXPECT_FLOAT_EQ(a.action->rect.width(), 28.0f);
    EXPECT_FLOAT_EQ(a.row.rect.max.x, a.action->rect.min.x);
    EXPECT_FALSE(b.action.has_value());
    EXPECT_FLOAT_EQ(b.row.rect.width(), 400.0f);
    const tk::A11yNode* row = h.ctx.a11y().find(tk::Role::Selectable, "Warm bus \u00B7 Factory");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->selected);
    const tk::A11yNode* button = h.ctx.a11y().find(tk::Role::Button, "Favorite");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->selected);
    // A click on the action area is the action's, not the row's.
    const tk::Vec2 at = a.action->rect.center();
    bool row_clicked = false, action_clicked = false;
    const auto watch = [&](tk::Ui& ui) {
        scene(ui);
        row_clicked = row_clicked || a.row.clicked();
        action_clicked = action_clicked || a.action->clicked();
    };
    h.frame({tk::test::move_to(at), tk::test::press(at)}, watch);
    h.frame({tk::test::release(at)}, watch);
    EXPECT_TRUE(action_clicked);
    EXPECT_FALSE(row_clicked);
}

}  // namespace
}  // namespace dizirev::studio
