// The preset library pane: header, suggestions, grouped rows, stars and the options menu.
#include "app/views/library.hpp"

#include "app/views/artwork.hpp"
#include "app/views/mix_assist.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/state/catalog.hpp"
#include "app/state/memory.hpp"
#include "app/views/copy.hpp"
#include "base/unicode.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "engine/service/assist.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/menus/select.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/popup.hpp"
#include "studio/components/analysis/action.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/library/library_widgets.hpp"

namespace dizirev::app {
namespace {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

constexpr std::size_t kLibraryCategories = dsp::kPresetCategoryCount;

// The group choice's icons: everything, the user's own, then one per category.
constexpr std::uint8_t kLibraryAllIcon = 43;
constexpr std::uint8_t kLibraryMineIcon = 50;
// library_pane reads this by category number up to kLibraryCategories, so the table must have at
// least that many entries, in category order.
constexpr std::array<std::uint8_t, 12> kLibraryCategoryIcons = {104, 108, 118, 112, 213, 106,
                                                                110, 116, 114, 120, 102, 79};

constexpr std::uint8_t kLibraryStarIcon = 218;
constexpr std::uint8_t kLibraryOptionsIcon = 18;

// Live suggestions are kept this long while the signal goes on.
constexpr double kLibraryLiveSeconds = 6.0;
// One band above this level makes the live input count as signal; a band at exactly -75 dB is
// still silence.
constexpr float kLibrarySilentBandDb = -75.0f;

// The heading stripe's colours, by tint index & 7.
constexpr std::array<Color32, 8> kLibraryHeadingColours = {
    Color32::from_rgb(84, 206, 196),  Color32::from_rgb(174, 144, 229),
    Color32::from_rgb(255, 171, 84),  Color32::from_rgb(61, 172, 225),
    Color32::from_rgb(229, 136, 157), Color32::from_rgb(85, 185, 160),
    Color32::from_rgb(248, 205, 141), Color32::from_rgb(179, 153, 209)};

// The clamp comes before the narrowing cast, so a value outside 0..255 sticks at the limit instead
// of wrapping round.
std::uint8_t lib_channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
// The channels widen to int before the subtraction, so mixing towards a darker colour works: 200
// towards 100 at 0.25 gives 175.
Color32 lib_mix(Color32 a, Color32 b, float t) {
    return {lib_channel(a.r + (b.r - a.r) * t), lib_channel(a.g + (b.g - a.g) * t),
            lib_channel(a.b + (b.b - a.b) * t), lib_channel(a.a + (b.a - a.a) * t)};
}
// Mixed without rounding (the heading fill's rule): each channel truncated.
Color32 lib_mix_truncated(Color32 a, Color32 b, float t) {
    // For example 25 towards 84 at 0.13 is 32.67 and becomes 32, where lib_mix would give 33.
    const auto c = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::clamp(x + (y - x) * t, 0.0f, 255.0f));
    };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), c(a.a, b.a)};
}

bool lib_contains(std::span<const std::string> list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}
bool lib_contains(std::span<const std::uint64_t> list, std::uint64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A user preset's star hangs on its id and not on its name. The menu and the favourites filter
// both go through this text, so they agree on what is starred.
std::string lib_star_text(const documents::PresetEntry& entry) {
    return voice_star_text(entry.id.bytes);
}

// With no language set, English is used, so the label lookups below are given a real language.
kit::Language library_language(tk::Context& ctx) {
    const kit::Language language = kit::active_language(ctx);
    return language == kit::Language::None ? kit::Language::En : language;
}

// [SECTION] Curves

// 23 points from 48 Hz to 15360 Hz, the tone stage's response there in dB, a quarter of it.
PresetCurve preset_response_curve(const dsp::Patch& patch, std::uint32_t rate) {
    // One array serves both ways: it goes in filled with frequencies and the response in dB
    // replaces them. The points are evenly spaced in pitch, from 48 Hz at index 0 through about
    // 859 Hz at index 11 to 15360 Hz at index 22.
    PresetCurve curve{};
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<float>(48.0 * std::pow(320.0, static_cast<double>(i) / 22.0));
    (void)dsp::tone_response_db(patch, rate, curve);
    // The quarter scale keeps the small row curve flat: a boost of 6 dB is drawn as 1.5.
    for (float& v : curve)
        v *= 0.25f;
    return curve;
}

std::vector<float> preset_row_curve(tk::Context& ctx, tk::Id key, const dsp::Patch& patch,
                                    std::uint32_t rate) {
    // The lambda holds the patch and rate by reference, so it is good only during this call. The
    // points are then copied, because the row takes a vector of its own.
    const PresetCurve& c =
        cached_preset_curve(ctx, key, rate, [&] { return preset_response_curve(patch, rate); });
    return {c.begin(), c.end()};
}

// [SECTION] Rows

// What the rows need of the frame.
struct LibraryRowFrame {
    // The references here, and current_user below, point into data owned by others, so a frame
    // must not be kept beyond the library_pane call that builds it.
    const AppState& state;
    LibraryState& library;
    std::vector<AppCommand>& commands;
    kit::Language language;
    AppPalette colours;
    // This comes from the selected scene and sounding_preset from matching the whole program. A
    // factory row is marked when it equals either; an empty value equals no index.
    std::optional<std::uint8_t> current_preset;
    std::optional<std::uint8_t> sounding_preset;
    const documents::PresetEntry* current_user = nullptr;
    std::uint32_t rate = kDefaultSampleRate;
};

// The pair becomes the two colours of a row's curve. A style number without a case of its own
// takes the last pair, so an unknown one still gets colours.
std::pair<Color32, Color32> preset_style_tint(const AppPalette& c, std::uint8_t style) {
    switch (style) {
        case 0:  // Pop
        case 4:  // Soul
        case 6:  // Score
            return {c.violet, c.orange};
        case 1:   // Rock
        case 7:   // Heavy
        case 10:  // Drums
            return {c.orange, c.amber};
        case 5:   // Acoustic
        case 8:   // Jazz
        case 11:  // Repair
            return {c.teal, c.blue};
        default:  // Club, Beats, Electronic
            return {c.blue, c.violet};
    }
}

void factory_preset_row(tk::Ui& ui, LibraryRowFrame& f, std::uint8_t index, bool suggested) {
    // The index may come from the suggestions as well as from the list, so it is checked before
    // both preset tables are read with it.
    if (index >= dsp::kFactoryPresetCount)
        return;
    const dsp::FactoryPreset& record = dsp::FACTORY_PRESETS[index];
    const auto style = static_cast<std::uint8_t>(record.category);
    // Being current outranks being suggested in the tint below: a suggested preset that is already
    // playing turns violet, not teal.
    const bool current = f.current_preset == index || f.sounding_preset == index;
    const tk::Id key = ui.id().with("preset").with(std::uint64_t{index});
    studio::ActionRow row;
    row.tint = current ? f.colours.violet : suggested ? f.colours.teal : f.colours.orange;
    row.title = std::string(record.name);
    row.curve = preset_row_curve(ui.ctx(), key, dsp::factory_presets()[index], f.rate);
    row.curve_colours =
        suggested ? std::pair(f.colours.blue, f.colours.teal) : preset_style_tint(f.colours, style);
    row.selected = current;
    row.display = true;
    row.action_label = std::string(translate(f.language, "Favorites"));
    row.action_icon = kLibraryStarIcon;
    row.action_state = lib_contains(f.library.starred_presets, index) ? 1 : 0;
    // One preset can appear as a suggestion and in the list within the same frame. The suggested
    // flag in the salt gives the two rows different values, so their clicks and hover states are
    // not mixed up.
    row.salt = tk::Id::of("row").with(std::uint64_t{index}).with(suggested ? 1u : 0u).value();
    // The row and its star answer separately: the row queues an audition of the preset, while the
    // star edits the favourites at once. The star's answer is optional and has to be tested before
    // it is read.
    const studio::ActionRowResponse r = studio::action_row(row, ui);
    if (r.row.clicked())
        f.commands.emplace_back(cmd::EditAudition{
            engine::AuditionRequest{engine::AuditionRequest::FactoryPreset{index}}});
    if (r.action && r.action->clicked())
        toggle_factory_star(ui.ctx(), f.library, index);
}

void preset_options_menu(tk::Ui& ui, LibraryRowFrame& f, const documents::PresetEntry& entry) {
    kit::use_menu_style(ui);
    const std::string star_key = lib_star_text(entry);
    const PresetIdentity identity = preset_identity(entry);
    kit::MenuRowSpec favourite = kit::MenuRowSpec::named(translate(f.language, "Favorites"));
    favourite.icon = kit::Icon{kLibraryStarIcon};
    favourite.checked = lib_contains(f.library.starred_voices, star_key);
    if (kit::menu_row(ui, favourite).clicked()) {
        toggle_voice_star(ui.ctx(), f.library, star_key);
        tk::close_popup(ui.ctx());
    }
    // Renaming, overwriting and deleting are blocked while a preset request is still outstanding.
    // The favourite row above stays usable, since it changes only the list of stars.
    const bool idle = !f.state.action_facts().preset_request_outstanding;
    struct Item {
        std::string_view label;
        std::uint8_t icon;
        std::uint8_t kind;
    };
    // The last number is the kind handed to OpenPresetNaming, where the pane's save buttons use 0.
    // Kind 3 also marks the row as destructive.
    constexpr std::array<Item, 3> kItems{
        {{"Rename", 82, 1}, {"Overwrite", 65, 2}, {"Delete", 81, 3}}};
    for (const Item& item : kItems) {
        kit::MenuRowSpec spec = kit::MenuRowSpec::named(translate(f.language, item.label), idle);
        spec.icon = kit::Icon{item.icon};
        spec.destructive = item.kind == 3;
        // The click is tested together with idle, so a disabled row queues nothing even if it
        // reports a click. The command is only queued here, and the menu closes straight away.
        if (kit::menu_row(ui, spec).clicked() && idle) {
            f.commands.emplace_back(cmd::OpenPresetNaming{item.kind, identity});
            tk::close_popup(ui.ctx());
        }
    }
}

void custom_preset_row(tk::Ui& ui, LibraryRowFrame& f, const documents::PresetEntry& entry) {
    const PresetIdentity identity = preset_identity(entry);
    // The identity's bytes are folded in one after the other, so two presets that share a name
    // still get separate keys. The same key serves the curve cache and the row's salt.
    tk::Id key = ui.id().with("custom");
    for (const std::uint8_t b : identity)
        key = key.with(std::uint64_t{b});
    studio::ActionRow row;
    row.tint = f.colours.violet;
    row.title = entry.name;
    row.curve = preset_row_curve(ui.ctx(), key, entry.patch, f.rate);
    // Compared by identity rather than by address; with no matching user preset the pointer is
    // null and no own row is marked.
    row.selected = f.current_user != nullptr && preset_identity(*f.current_user) == identity;
    row.display = true;
    row.action_label = std::string(translate(f.language, "Preset options"));
    row.action_icon = kLibraryOptionsIcon;
    row.action_state = 0;
    row.salt = key.value();
    const studio::ActionRowResponse r = studio::action_row(row, ui);
    if (r.row.clicked())
        f.commands.emplace_back(cmd::ApplyUserPreset{identity});
    if (r.action) {
        // The popup's id grows out of the options button's own id, so opening the menu of one row
        // does not open that of another.
        kit::button_popup(ui, *r.action, r.action->id.with("popup"),
                          [&](tk::Ui& menu) { preset_options_menu(menu, f, entry); });
    }
}

void category_row(tk::Ui& ui, const LibraryRowFrame& f, std::string_view label,
                  std::uint64_t count) {
    // The tint is found by comparing the label with the translated names, so the label must be in
    // the frame's language. "Suggested" gives 0, category k gives k + 1, and anything else, such
    // as "My presets", stays at 4.
    std::uint8_t tint = 4;
    if (label == translate(f.language, "Suggested")) {
        tint = 0;
    } else {
        for (std::uint8_t k = 0; k < kLibraryCategories; ++k) {
            if (label == category_label(f.language, k)) {
                tint = static_cast<std::uint8_t>(k + 1);
                break;
            }
        }
    }
    // The space is taken before the visibility test, so a heading outside the clip skips its
    // painting but the rows below keep their places.
    const Rect rect = ui.allocate({ui.available_size().x, kLibraryRowHeight});
    (void)ui.interact(ui.id().with("heading").with(label), rect, tk::Sense::Hover);
    if (!ui.clip().intersect(rect).is_positive())
        return;
    const tk::Painter p = ui.painter().with_clip(rect);
    // Tints can run past the eight colours, so the mask wraps them: category 7 has tint 8 and
    // takes colour 0 again.
    const Color32 heading = kLibraryHeadingColours[tint & 7];
    p.rect_filled(rect, {}, lib_mix_truncated(Color32::from_rgb(25, 27, 34), heading, 0.13f));
    // A narrow pane gets a slimmer stripe, which leaves more room for the label.
    const float stripe_w = rect.width() < 211.0f ? 33.0f : 50.0f;
    const Rect stripe{rect.min, {rect.min.x + stripe_w, rect.max.y}};
    paint_ink_stroke(ui, stripe, tint, 0.9f);
    const Vec2 c = stripe.center();
    // The discs are painted from large to small, because each filled one would hide a smaller one
    // drawn before it.
    p.circle_filled(c, 11.0f, Color32::from_rgb(11, 11, 18));
    for (const float r : {7.0f, 8.6f, 10.0f})
        p.circle_stroke(c, r, {0.7f, Color32::from_rgb(78, 74, 80)});
    p.circle_filled(c, 5.0f, heading);
    p.circle_filled(c, 1.5f, Color32::from_rgb(17, 19, 25));
    // The label ends 39 short of the right edge, exactly where the count's box begins, so a long
    // label and the number do not share space.
    const Rect text{{stripe.max.x + 8.0f, rect.min.y}, {rect.max.x - 39.0f, rect.max.y}};
    paint_aligned_text(ui, text, {0, 1}, label, 11.5f, f.colours.text);
    const Rect number{{rect.max.x - 39.0f, rect.min.y}, {rect.max.x - 14.0f, rect.max.y}};
    paint_aligned_text(ui, number, {2, 1}, format_number(f.language, 0, static_cast<double>(count)),
                       11.0f, lib_mix(f.colours.muted_text, f.colours.text, 0.4f));
}

void draw_library_row(tk::Ui& ui, LibraryRowFrame& f, const LibraryRow& row) {
    switch (row.kind) {
        case LibraryRow::Kind::Heading:
            category_row(ui, f, row.label, row.count);
            return;
        case LibraryRow::Kind::Factory:
            factory_preset_row(ui, f, row.factory, row.suggested);
            return;
        case LibraryRow::Kind::User:
            // A user row carries only an index into the entries, so it is checked again before
            // use; one past the end draws nothing.
            if (row.user < f.state.library.entries.size())
                custom_preset_row(ui, f, f.state.library.entries[row.user]);
            return;
    }
}

// Covers everything the user can filter by, so a change to any of it gives a new value and sends
// the list back to its top. The query goes in as typed, so an added space counts as a change too.
std::uint64_t library_filter_hash(const LibraryState& l) {
    tk::Id h = tk::Id::of(l.query);
    return h.with(l.selection)
        .with(l.favourites_only ? 1u : 0u)
        .with(l.search_open ? 1u : 0u)
        .value();
}

// A live-input suggestion kept in the interface's temporary memory.
struct LiveSuggestionMemory {
    // The time is the context's clock in seconds, taken when the three presets were chosen;
    // live_suggestion_step works out their age from it.
    std::array<std::uint8_t, 3> indices{};
    double stored_at = 0.0;
};

// Puts a track's averages into the shape of a live spectrum, so one suggestion function serves
// both sources.
engine::StereoSpectrum library_track_spectrum(const engine::TrackAnalysis& track) {
    engine::StereoSpectrum s;
    s.bands = track.mean_bands;
    s.levels = track.band_levels;
    s.bins = track.mean_spectrum;
    s.correlation = track.correlation;
    return s;
}

bool library_band_above_silence(const engine::StereoSpectrum& s) {
    return std::any_of(s.levels.begin(), s.levels.end(),
                       [](float v) { return v > kLibrarySilentBandDb; });
}

// The kind is not set here, so this relies on a fresh LibraryRow being a heading.
LibraryRow heading_row(std::string_view label, std::uint64_t count) {
    LibraryRow row;
    row.label = std::string(label);
    row.count = count;
    return row;
}
LibraryRow factory_row(std::uint8_t index) {
    LibraryRow row;
    row.kind = LibraryRow::Kind::Factory;
    row.factory = index;
    return row;
}
LibraryRow user_row(std::size_t index) {
    LibraryRow row;
    row.kind = LibraryRow::Kind::User;
    row.user = index;
    return row;
}

}  // namespace

// [SECTION] Filtering

std::string prepare_query(std::string_view query) {
    // Done once per search, since matches_search lowers only the text it looks in. A query passed
    // there with capitals left in it would find nothing.
    return base::lower_case(base::trim_white_space(query));
}

bool matches_search(std::string_view prepared, std::string_view text) {
    // An empty query matches every text, which is how the unfiltered list comes about.
    if (prepared.empty())
        return true;
    return base::lower_case(text).find(prepared) != std::string::npos;
}

bool user_preset_visible(std::string_view prepared, bool favourites_only,
                         std::span<const std::string> starred_voices,
                         const documents::PresetEntry& entry) {
    // Both conditions must hold: with favourites only, a preset whose name matches is still hidden
    // until it is starred.
    return matches_search(prepared, entry.name) &&
           (!favourites_only || lib_contains(starred_voices, lib_star_text(entry)));
}

// Own presets come first, then the factory categories in number order, each group as a heading
// followed by its rows. Groups with nothing to show are left out with their heading, so an empty
// result means that nothing passed the filters.
std::vector<LibraryRow> library_rows(const LibraryState& library, kit::Language language,
                                     std::span<const documents::PresetEntry> user) {
    std::vector<LibraryRow> rows;
    rows.reserve(84);
    const std::string prepared = prepare_query(library.query);
    if ((library.selection == kLibraryAll || library.selection == kLibraryMine) && !user.empty()) {
        // The matches are gathered before anything is added, because the heading stands above them
        // yet needs their count, and must not appear at all for an empty group.
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < user.size(); ++i)
            if (user_preset_visible(prepared, library.favourites_only, library.starred_voices,
                                    user[i]))
                shown.push_back(i);
        if (!shown.empty()) {
            rows.push_back(heading_row(translate(language, "My presets"), shown.size()));
            for (const std::size_t i : shown)
                rows.push_back(user_row(i));
        }
    }
    for (std::size_t k = 0; k < kLibraryCategories; ++k) {
        // A single chosen category lets one pass through: a selection of kLibraryCategoryBase + 2
        // leaves only k = 2.
        if (library.selection != kLibraryAll && library.selection != kLibraryCategoryBase + k)
            continue;
        const std::string_view name = category_label(language, static_cast<std::uint8_t>(k));
        // A search that matches the category's name brings up all its presets, whatever they are
        // called; otherwise each preset has to match by its own name. The favourites filter
        // applies in both cases.
        const bool category_matches = matches_search(prepared, name);
        std::vector<std::uint8_t> shown;
        for (std::size_t i = 0; i < dsp::kFactoryPresetCount; ++i) {
            if (static_cast<std::size_t>(dsp::FACTORY_PRESETS[i].category) != k)
                continue;
            const bool starred_ok =
                !library.favourites_only || lib_contains(library.starred_presets, i);
            if (starred_ok &&
                (category_matches || matches_search(prepared, dsp::FACTORY_PRESETS[i].name)))
                shown.push_back(static_cast<std::uint8_t>(i));
        }
        if (shown.empty())
            continue;
        rows.push_back(heading_row(name, shown.size()));
        for (const std::uint8_t i : shown)
            rows.push_back(factory_row(i));
    }
    return rows;
}

// Any filter hides the suggestions, as does a body too low to leave room for the list. The query
// is trimmed first, so one made of spaces still counts as none.
bool suggestions_shown(const LibraryState& library, float available_height) {
    return !library.favourites_only && library.selection == kLibraryAll &&
           base::trim_white_space(library.query).empty() &&
           available_height >= kSuggestionsMinHeight;
}

// Looks at the filters alone and not at the rows; the pane asks it only once the list has come out
// empty. True then means that there are no own presets yet, so saving one is offered instead of
// clearing a search.
bool library_own_empty(const LibraryState& library) {
    return library.selection == kLibraryMine && library.query.empty() && !library.favourites_only;
}

// The group goes back to everything along with the text, because a search can also come out empty
// through the chosen group or the favourites filter.
void clear_library_search(LibraryState& library) {
    library.query.clear();
    library.selection = kLibraryAll;
    library.favourites_only = false;
    library.search_open = false;
}

// The list in the library state is changed first and then stored as a whole, so the stored copy
// includes this toggle.
void toggle_factory_star(tk::Context& ctx, LibraryState& library, std::uint64_t index) {
    toggle_star(library.starred_presets, index);
    store_preset_stars(ctx, PresetStars{library.starred_presets});
}

void toggle_voice_star(tk::Context& ctx, LibraryState& library, std::string_view id_text) {
    toggle_star(library.starred_voices, id_text);
    store_voice_stars(ctx, VoiceStars{library.starred_voices});
}

// [SECTION] Suggestions

std::array<std::uint8_t, 3> library_suggestions(tk::Context& ctx, tk::Id library,
                                                const AppState& state, bool pointer_over) {
    // Static, so the reference taken below stays valid when the state has no analysis yet.
    static const engine::AnalysisState kQuiet;
    const engine::AnalysisState& live = state.analysis ? *state.analysis : kQuiet;
    const engine::TrackAnalysis* track = state.source_analysis.get();
    // With neither live input nor a host, the suggestions are worked out afresh from the track, or
    // from the input display without one. Nothing is remembered on this path.
    if (!state.live_input && !state.host_mode) {
        return track ? engine::suggested_presets(library_track_spectrum(*track))
                     : engine::suggested_presets(live.input_display());
    }
    // Live: what is shown holds still under the pointer, for a while, and through silence.
    const tk::Id key = library.with("live.suggestions");
    const LiveSuggestionMemory* kept = ctx.memory().get<LiveSuggestionMemory>(key);
    const double now = ctx.time_s();
    const engine::StereoSpectrum& heard = live.input_display();
    const bool signal = library_band_above_silence(heard);
    const LiveSuggestionStep step = live_suggestion_step(
        kept ? std::optional(kept->stored_at) : std::nullopt, now, pointer_over, signal);
    // The step says keep only when it was given a stored time, so kept cannot be null here.
    if (step.keep)
        return kept->indices;
    // In host mode without live input a loaded track decides the suggestions, although the signal
    // test above still listens to the input.
    const std::array<std::uint8_t, 3> fresh =
        (state.live_input || track == nullptr)
            ? engine::suggested_presets(heard)
            : engine::suggested_presets(library_track_spectrum(*track));
    // Stored only while there is signal. A choice made in silence is therefore not held, and the
    // first sound can replace it at once.
    if (step.store)
        ctx.memory().insert(key, LiveSuggestionMemory{fresh, now});
    return fresh;
}

// Presets stored at 10 s are kept at 14 s whatever happens. At 17 s they are replaced if there is
// signal and the pointer is elsewhere, but kept under the pointer or in silence. With nothing
// stored, new ones are chosen each time and stored only once there is signal.
LiveSuggestionStep live_suggestion_step(std::optional<double> stored_at, double now,
                                        bool pointer_over, bool signal) {
    if (stored_at && (now - *stored_at < kLibraryLiveSeconds || pointer_over || !signal))
        return {.keep = true, .store = false};
    return {.keep = false, .store = signal};
}

// [SECTION] Names

const documents::PresetEntry* find_matching_user_preset(const AppState& state,
                                                        const engine::Scene& scene) {
    // A scene that names a factory preset is not looked up among the user's own, even if one of
    // them has the same patch.
    if (scene.preset)
        return nullptr;
    const auto& entries = state.library.entries;
    // The preset the user picked is tried first, so that of two with equal patches the picked one
    // is named. Once the patch has been edited it no longer matches, and the search goes on below.
    if (state.selected_user_preset) {
        for (const documents::PresetEntry& e : entries)
            if (e.id.bytes == *state.selected_user_preset &&
                documents::preset_patch_equals(e, scene.patch))
                return &e;
    }
    // The default patch with its limiter off counts as untouched and gets no user preset's name,
    // even if one was saved with just these settings. This comes after the picked preset, which
    // may still match it.
    dsp::Patch untouched = dsp::Patch::defaults();
    untouched.switch_byte(dsp::param_id::kLimiterEnabled) = 0;
    documents::PresetEntry untouched_entry;
    untouched_entry.patch = untouched;
    if (documents::preset_patch_equals(untouched_entry, scene.patch))
        return nullptr;
    // Without a picked match the first equal entry in list order wins.
    for (const documents::PresetEntry& e : entries)
        if (documents::preset_patch_equals(e, scene.patch))
            return &e;
    return nullptr;
}

std::string patch_display_name(const AppState& state, const engine::Scene& scene,
                               kit::Language language) {
    if (const documents::PresetEntry* e = find_matching_user_preset(state, scene))
        return e->name;
    return std::string(preset_display_name(language, scene));
}

// [SECTION] Drawing

namespace {

void library_pane(tk::Ui& ui, const AppState& state, LibraryState& library,
                  std::vector<AppCommand>& commands) {
    tk::Context& ctx = ui.ctx();
    // The stars are copied from the state once. From then on the library's own lists are the ones
    // edited and stored, and copying again on a later frame could undo a click.
    if (!library.stars_taken) {
        library.starred_presets = state.preset_stars;
        library.starred_voices = state.voice_stars;
        library.stars_taken = true;
    }
    const kit::Language language = library_language(ctx);
    const AppPalette colours = AppPalette::dark();
    const Rect panel = ui.max_rect();
    const tk::Id id = ui.id().with("sounds");

    // The body panel covers the whole pane and the header's panel is painted over its top 70, so
    // the two calls cannot be swapped.
    studio::paint_hardware_panel(ctx, {Color32::from_rgb(26, 35, 44), 0}, ui.painter(), panel);
    studio::paint_hardware_panel(ctx, {Color32::from_rgb(36, 50, 59), 1}, ui.painter(),
                                 Rect{panel.min, {panel.max.x, panel.min.y + 70.0f}});

    // The header: title, search and favourites toggles, save, and the group choice.
    std::vector<kit::SelectOption> groups;
    // The options carry no number of their own, so their order has to agree with kLibraryAll,
    // kLibraryMine and kLibraryCategoryBase, against which the selection is compared.
    groups.reserve(2 + kLibraryCategories);
    groups.push_back({.label = std::string(translate(language, "All sounds")),
                      .icon = kit::Icon{kLibraryAllIcon}});
    groups.push_back({.label = std::string(translate(language, "My presets")),
                      .icon = kit::Icon{kLibraryMineIcon}});
    for (std::uint8_t k = 0; k < kLibraryCategories; ++k)
        groups.push_back({.label = std::string(category_label(language, k)),
                          .icon = kit::Icon{kLibraryCategoryIcons[k]},
                          .separator_before = k == 0});
    const studio::FilterBarTexts texts{
        .title = std::string(translate(language, "Presets")),
        .search = std::string(translate(language, "Search")),
        .clear_search = std::string(translate(language, "Clear search")),
        .favourites = std::string(translate(language, "Favorites")),
        .save = std::string(translate(language, "Save preset")),
    };
    // The bar edits this working copy. It is written back right after the call and before the rows
    // are built, so a typed letter or a switched filter takes effect in the same frame.
    studio::FilterBarState bar{
        .query = library.query,
        .group = library.selection,
        .favourites_only = static_cast<std::uint8_t>(library.favourites_only),
        .search_open = static_cast<std::uint8_t>(library.search_open)};
    // The buttons are keys in the palette's teal (#39F0D6 on the dark palette the pane is drawn
    // in); the title is in its text colour.
    const studio::FilterBarResult header =
        studio::show_filter_bar(ui, id, colours.teal, texts, colours.text, bar, groups);
    library.query = std::move(bar.query);
    library.selection = bar.group;
    library.favourites_only = bar.favourites_only != 0;
    library.search_open = bar.search_open != 0;
    if (header.save && header.save->clicked())
        commands.emplace_back(cmd::OpenPresetNaming{0, PresetIdentity{}});
    // Switching to the own presets asks for a fresh list. The command is only queued, so this
    // frame still shows the entries already in the state.
    if (header.group_changed && library.selection == kLibraryMine)
        commands.emplace_back(cmd::RefreshLibrary{});
    // The card takes its height first; the body below gets what remains, and that remainder
    // decides whether the suggestions fit.
    mix_assist_card(ui, assist_facts(state, language, true), commands);

    LibraryRowFrame frame{.state = state,
                          .library = library,
                          .commands = commands,
                          .language = language,
                          .colours = colours,
                          .current_preset = std::nullopt,
                          .sounding_preset = std::nullopt,
                          .current_user = nullptr,
                          .rate = state.source_rate};
    const engine::Program& program = state.audition.program();
    frame.current_preset = program.selected_scene().preset;
    frame.sounding_preset = engine::matching_factory_preset(program);
    frame.current_user = find_matching_user_preset(state, program.selected_scene());

    tk::Ui body = ui.child(ui.remaining_rect(), tk::Layout{}, ui.id().with("library.body"));
    body.set_spacing({0.0f, 0.0f});
    if (suggestions_shown(library, body.available_size().y)) {
        const tk::InputState& input = ctx.input_state();
        // The whole pane counts, not just the suggested rows, so the suggestions do not change
        // while the pointer is on its way to them. Without a pointer its last position is ignored.
        const bool over = input.pointer_present && panel.contains(input.pointer);
        const std::array<std::uint8_t, 3> picks = library_suggestions(ctx, id, state, over);
        category_row(body, frame, translate(language, "Suggested"), picks.size());
        for (const std::uint8_t i : picks)
            factory_preset_row(body, frame, i, true);
    }

    const std::vector<LibraryRow> rows = library_rows(library, language, state.library.entries);
    if (rows.empty()) {
        body.space(16.0f);
        // Taken before the button is drawn, because a click may reset the filters; the note below
        // still has to fit the button shown in this frame.
        const bool own = library_own_empty(library);
        body.horizontal([&](tk::Ui& line) {
            // Centres a button of about 140: a width of 300 leaves 80 on the left. A narrow pane
            // keeps at least 8.
            line.space(std::max((line.available_size().x - 140.0f) * 0.5f, 8.0f));
            const std::string_view label =
                translate(language, own ? "Save preset" : "Clear search");
            if (kit::text_button(
                    line, {.text = label,
                           .size = kit::ButtonSize::Medium,
                           .variant = kit::ButtonVariant::Neutral,
                           .leading_icon = kit::Icon{own ? std::uint8_t{52} : std::uint8_t{1}}})
                    .clicked()) {
                if (own)
                    commands.emplace_back(cmd::OpenPresetNaming{0, PresetIdentity{}});
                else
                    clear_library_search(library);
            }
        });
        body.space(5.0f);
        const Rect note = body.allocate({body.available_size().x, 20.0f});
        paint_aligned_text(body, note, {1, 1},
                           translate(language, own ? "Save preset" : "No results"), 12.0f,
                           colours.muted_text);
        return;
    }

    const tk::Id list_id = id.with("filter");
    // Reached only when there are rows, so after an empty result the next list is compared with
    // the last one that was shown.
    const bool changed = store_library_temp_value(ctx, id, library_filter_hash(library));
    body.scroll_area(list_id, body.available_size().y, [&](tk::Ui& list) {
        // Without spacing the rows lie flush, and a skipped slot takes up just the row height.
        list.set_spacing({0.0f, 0.0f});
        const Rect visible = list.clip();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The slot is measured from the cursor before anything is allocated. A row drawn at
            // another height than kLibraryRowHeight would make the list's length change as it
            // scrolls in and out of view.
            const float top = list.cursor().y;
            const Rect slot{{list.max_rect().min.x, top},
                            {list.max_rect().max.x, top + kLibraryRowHeight}};
            // After a filter change the old scroll position means nothing for the new rows, so the
            // first one is brought into view.
            if (i == 0 && changed)
                list.scroll_to_rect(slot);
            // Only the rows in view are built; the others keep their slot.
            if (slot.max.y < visible.min.y || slot.min.y > visible.max.y) {
                list.allocate_rect(slot);
                continue;
            }
            draw_library_row(list, frame, rows[i]);
        }
    });
}

}  // namespace

void library_view(tk::Ui& ui, const AppState& state, LibraryState& library,
                  std::vector<AppCommand>& commands) {
    // The pane is a dark hardware panel in either appearance, so its rows, menus and texts take
    // the dark palette: the light one's dark texts would vanish on it. The window's own theme is
    // back in force once the pane is drawn, for the panes and dialogs drawn after it.
    kit::with_context_theme(ui, app_palette(true),
                            [&](tk::Ui& pane) { library_pane(pane, state, library, commands); });
}

}  // namespace dizirev::app
