/*
 * Presents the mix assistant in three forms: a card, a progress strip and a row for comparing its
 * versions. assist_facts condenses the application state into a record, small functions choose
 * texts, progress and sizes from it, and the drawing functions lay these out and append commands
 * for what was pressed. Both strips place their buttons from the right first, because what remains
 * decides the room for the rest. ControlsView is the state kept between passes:
 * follow_assist_preview and the versions row both write its changes_view.
 */
#include "app/views/mix_assist.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/artwork.hpp"
#include "app/views/copy.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/widgets/segmented.hpp"
#include "studio/components/analysis/action.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::app {

namespace assist_detail {

constexpr float kStripInset = 9.0f;
constexpr float kEntryFontSize = 13.0f;
// Used as width and as height, so the compact buttons are square.
constexpr float kCompactButtonWidth = 28.0f;
// Colours come in pairs for the dark and the light palette; the facts' `dark` flag picks one while
// drawing.
constexpr tk::Color32 kAccentDark = tk::Color32::from_hex(0x39F0D6);
constexpr tk::Color32 kAccentLight = tk::Color32::from_hex(0x00776B);
constexpr tk::Color32 kPrimaryDark = tk::Color32::from_hex(0xF3F2EE);
constexpr tk::Color32 kPrimaryLight = tk::Color32::from_hex(0x1B1C22);
constexpr tk::Color32 kHotDark = tk::Color32::from_hex(0x1F2332);
constexpr tk::Color32 kHotLight = tk::Color32::from_hex(0xE2E1DF);

tk::Color32 accent(bool dark) {
    return dark ? kAccentDark : kAccentLight;
}
tk::Color32 primary(bool dark) {
    return dark ? kPrimaryDark : kPrimaryLight;
}

// Every channel times `f`, rounded.
tk::Color32 scaled(tk::Color32 c, float f) {
    // Alpha is scaled like the colour channels, so a factor of 0.055 turns a full 255 into 14 and
    // leaves a faint wash of the colour.
    const auto s = [f](std::uint8_t v) {
        // The clamp comes before the narrowing cast, as a factor above 1 could otherwise wrap a
        // bright channel round to a dark one.
        return static_cast<std::uint8_t>(
            std::clamp(std::lround(static_cast<float>(v) * f), 0L, 255L));
    };
    return tk::Color32{s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Pointer and keyboard activation count alike for the card, the strip buttons and the version
// entries.
bool pressed(const tk::Response& r) {
    return r.clicked_by_pointer || r.clicked_by_keyboard;
}

// Text and icon are both filled in, so the same spec can be measured, drawn as a text button or
// reduced to its icon.
kit::TextButtonSpec strip_button(tk::Ui& ui, std::string_view text, std::uint8_t icon) {
    kit::TextButtonSpec spec;
    spec.text = text;
    spec.font = ui.fonts().font_of({}, 12.0f);
    spec.leading_icon = kit::Icon{icon};
    spec.size = kit::ButtonSize::Medium;
    spec.variant = kit::ButtonVariant::Quiet;
    return spec;
}

// One button of a strip laid out from the right: a child scope at the layout's cursor, so that a
// disabled button stays disabled on its own. Returns its response and rectangle.
struct Placed {
    tk::Response response;
    tk::Rect rect;
};
Placed place_button(tk::Ui& row, const kit::TextButtonSpec& spec, bool enabled) {
    // The row runs from right to left, so its cursor marks the right edge of the free space. With
    // the cursor at 500 and a width of 80, the button takes 420 to 500.
    const float width = kit::measure_button(spec, row);
    const tk::Rect free = row.max_rect();
    const float right = row.cursor().x;
    const tk::Rect cell{{right - width, free.min.y}, {right, free.max.y}};
    tk::Ui scope = row.child(
        cell, tk::Layout{.direction = tk::Direction::LeftToRight, .cross_size = cell.height()});
    scope.set_enabled(enabled);
    const tk::Response r = kit::text_button(scope, spec);
    // Claims the space in the row, which moves the cursor left; without it the next button would
    // land on this one.
    row.allocate_rect(scope.min_rect());
    return Placed{r, scope.min_rect()};
}

// The same button showing only its icon, its text as hover text and accessible name.
Placed place_icon_button(tk::Ui& row, const kit::TextButtonSpec& text_spec, bool enabled) {
    const tk::Rect free = row.max_rect();
    const float right = row.cursor().x;
    // The square is centred in the row's height: in a row from 0 to 40 the button reaches from 6
    // to 34.
    const float cy = free.center().y;
    const tk::Rect cell{{right - kCompactButtonWidth, cy - 0.5f * kCompactButtonWidth},
                        {right, cy + 0.5f * kCompactButtonWidth}};
    tk::Ui scope = row.child(cell, tk::Layout{});
    scope.set_enabled(enabled);
    kit::IconButtonSpec spec;
    spec.tooltip = text_spec.text;
    spec.glyph = text_spec.leading_icon;
    spec.size = text_spec.size;
    spec.variant = text_spec.variant;
    spec.width = kCompactButtonWidth;
    const tk::Response r = kit::button_ui(scope, spec);
    // The row is told of a cell over its full height, although the button itself is lower, so that
    // compact and text buttons take up the row in the same way.
    const tk::Rect placed{{cell.min.x, free.min.y}, {cell.max.x, free.max.y}};
    row.allocate_rect(placed);
    return Placed{r, placed};
}

}  // namespace assist_detail

// [SECTION] Facts

AssistFacts assist_facts(const AppState& state, kit::Language language, bool dark) {
    AssistFacts f;
    f.language = language;
    f.dark = dark;
    f.host_mode = state.host_mode;
    f.live_input = state.live_input;
    f.requested = state.mix_assist_requested;
    f.preview = state.mix_assist.has_value();
    // Without an open assistant, the selected version and the own-sound flag keep their defaults.
    if (state.mix_assist) {
        f.selected = state.mix_assist->selected();
        f.own_sound = state.mix_assist->busy();
    }
    // In a host or with live input the progress comes from the running analysis, otherwise from
    // the file job. It is 0 when that source is absent.
    if (state.host_mode || state.live_input)
        f.progress = state.analysis ? state.analysis->assist().progress() : 0.0f;
    else
        f.progress = state.job_running() ? state.job_progress() : 0.0f;
    const bool live_signal = state.analysis && state.analysis->has_signal();
    // The loaded file's average spectrum is used as long as the program runs on its own with no
    // live input or signal. Once a signal is present the live display takes over, and with neither
    // source the bins are filled with silence, since 0 would not mean silence on a decibel scale.
    if (state.source_analysis && !state.host_mode && !state.live_input && !live_signal)
        f.spectrum = state.source_analysis->mean_spectrum;
    else if (state.analysis)
        f.spectrum = state.analysis->input_display().bins;
    else
        f.spectrum.fill(dsp::kSilenceDb);
    return f;
}

// [SECTION] Card

AssistCardTexts assist_card_texts(const AssistFacts& facts) {
    // A pending request comes before an open preview. The strings are English keys, which
    // mix_assist_card translates.
    if (facts.requested) {
        // A progress of exactly 0 means no audio has been taken in yet, which matters just where
        // the user has to supply it. A file analysis at 0 already reads "Analyzing".
        const bool waiting_for_audio =
            (facts.host_mode || facts.live_input) && facts.progress == 0.0f;
        return {waiting_for_audio ? "Play audio" : "Analyzing", "Cancel"};
    }
    if (facts.preview)
        return {"Dov Uduzur", "End preview"};
    return {"Dov Uduzur", "Analyze the input and compare three editable mixes"};
}

std::optional<float> assist_card_progress(const AssistFacts& facts) {
    // No value means no bar at all, whereas a request at 0 still gives an empty one. Values that
    // are not finite are refused here because a clamp would let NaN through.
    if (!facts.requested || !std::isfinite(facts.progress))
        return std::nullopt;
    return std::clamp(facts.progress, 0.0f, 1.0f);
}

float assist_card_height(float width) {
    // A width of 250 gives 95. Widths below about 176 stay at 67, those above about 289 stay at
    // 110, and a width that is not finite falls back to the minimum.
    const float h = 0.38f * width;
    return std::isfinite(h) ? std::clamp(h, 67.0f, 110.0f) : 67.0f;
}

void mix_assist_card(tk::Ui& ui, const AssistFacts& facts, std::vector<AppCommand>& commands) {
    const AssistCardTexts texts = assist_card_texts(facts);
    const std::string title(translate(facts.language, texts.title));
    const std::string_view detail = translate(facts.language, texts.detail);
    const float width = ui.available_size().x;
    const float height = assist_card_height(width);

    studio::ActionCard card;
    card.title = title;
    card.active = facts.preview ? 1 : 0;
    card.levels.assign(facts.spectrum.begin(), facts.spectrum.end());
    if (const std::optional<float> progress = assist_card_progress(facts)) {
        card.has_progress = 1;
        card.progress = *progress;
    }
    // The detail reads on the card in every state (the idle card's description in the card's
    // long-text layout) and again as its hover text.
    card.badge = std::string(detail);
    // The card's rectangle is worked out ahead from the cursor, since the artwork is needed before
    // the card is drawn. It must use the same width and height as the card below.
    const tk::Rect where{ui.cursor(), {ui.cursor().x + width, ui.cursor().y + height}};
    // The picture is optional; without one the card is drawn as built so far.
    if (const std::optional<ArtworkPicture> art = orbit_artwork(ui, where))
        card = studio::card_with_artwork(std::move(card), art->texture, art->uv);

    const studio::LabelFont font =
        studio::resolve_label_font(ui.ctx(), "barlow", title, 23.0f, false);
    const tk::Response r = studio::action_card(ui, card, font, height);
    kit::hover_tooltip(ui, r, detail);
    // The same toggle is sent in all states; the card's texts tell the user whether it starts,
    // cancels or ends.
    if (assist_detail::pressed(r))
        commands.emplace_back(cmd::ToggleMixAssist{});
}

void follow_assist_preview(ControlsView& view, bool preview) {
    // Reacts just to the start of a preview, so a user who switches back to the spectrum is not
    // overruled on the next pass. It has to be called with false as well, or the following preview
    // would not count as new.
    if (preview && !view.preview_seen)
        view.changes_view = true;
    view.preview_seen = preview;
}

// [SECTION] Progress strip

std::string assist_progress_text(const AssistFacts& facts) {
    // Also false for NaN, so the conversion to a whole percentage below is never reached with it.
    const bool started = facts.progress > 0.0f;
    std::string_view message = "Analyzing";
    if (!started && facts.host_mode)
        message = "Start playback in your host";
    else if (!started && facts.live_input)
        message = "Play some music into the input";
    std::string text(translate(facts.language, message));
    if (started) {
        // Truncated, not rounded, so 0.999 reads 99 and 100 does not appear early. The upper bound
        // keeps even an infinite progress within the integer's range for the cast.
        const double percent =
            std::clamp(std::trunc(100.0 * static_cast<double>(facts.progress)), 0.0, 4294967295.0);
        text += "    ";
        text += kit::format_percent(facts.language, static_cast<std::int64_t>(percent));
    }
    return text;
}

void assist_progress_strip(tk::Ui& ui, const AssistFacts& facts, tk::Rect strip,
                           std::vector<AppCommand>& commands) {
    using namespace assist_detail;
    const tk::Rect inner{{strip.min.x + kStripInset, strip.min.y},
                         {strip.max.x - kStripInset, strip.max.y}};
    // A strip too narrow for its two insets draws nothing and queues nothing.
    if (!inner.is_positive())
        return;
    tk::Ui row = ui.child(
        inner, tk::Layout{.direction = tk::Direction::RightToLeft, .cross_size = inner.height()},
        ui.id().with("dizirev.assist.strip"));
    // Placed first because its left edge marks where the message has to end.
    const Placed cancel =
        place_button(row, strip_button(row, translate(facts.language, "Cancel"), 76), true);
    if (pressed(cancel.response))
        commands.emplace_back(cmd::CloseMixAssist{});

    // Kept from falling left of the strip's start, so a wide translation of "Cancel" leaves an
    // empty rectangle and not an inverted one.
    const float right = std::max(inner.min.x, cancel.rect.min.x - row.spacing().x);
    const tk::Rect rest{{inner.min.x, inner.min.y}, {right, inner.max.y}};
    const float cy = rest.center().y;
    // A 17-point square centred 15 points in ends at 23.5, which leaves 8.5 points before the text
    // at 32.
    kit::paint_icon(
        kit::Icon{102}, ui.painter(),
        tk::Rect{{rest.min.x + 15.0f - 8.5f, cy - 8.5f}, {rest.min.x + 15.0f + 8.5f, cy + 8.5f}},
        accent(facts.dark));
    const std::string text = assist_progress_text(facts);
    const tk::Rect text_rect{{rest.min.x + 32.0f, rest.min.y}, {rest.max.x - 6.0f, rest.max.y}};
    if (text_rect.is_positive()) {
        paint_aligned_text(ui, text_rect, TextAlign{0, 1}, text, 12.0f, primary(facts.dark));
        // Painted text takes no input, so an invisible hover area over it carries the accessible
        // description and the tooltip.
        const tk::Response hover =
            ui.interact(ui.id().with("assist.progress"), text_rect, tk::Sense::Hover);
        (void)a11y_assist_progress_info(ui, hover, text);
        kit::hover_tooltip(ui, hover, text);
    }
    // The line runs along the bottom of the whole strip, ignoring the insets: at 0.25 a strip 400
    // wide gets 100 points. Progress beyond 1 stops at the right edge.
    if (facts.progress > 0.0f) {
        const float y = strip.max.y - 1.0f;
        const float end = strip.min.x + std::min(facts.progress, 1.0f) * strip.width();
        ui.painter().line_segment({strip.min.x, y}, {end, y}, tk::Stroke{2.0f, accent(facts.dark)});
    }
}

// [SECTION] Versions row

const std::array<AssistVersion, 4> kAssistVersions{{
    {"My version", kOwnSoundEntry, tk::Color32::from_hex(0xB2B3C1), tk::Color32::from_hex(0x4A4B56),
     121},
    {"Balanced", 0, tk::Color32::from_hex(0x39F0D6), tk::Color32::from_hex(0x00776B), 100},
    {"Warm", 1, tk::Color32::from_hex(0xFF7445), tk::Color32::from_hex(0xBA3F18), 228},
    {"Punchy", 2, tk::Color32::from_hex(0xB78FFF), tk::Color32::from_hex(0x673FB7), 177},
}};

float versions_spacing(float inset_width) {
    // The compact test and the real layout both take their spacing from here, so the estimate
    // agrees with what is drawn.
    return inset_width >= 600.0f ? 7.0f : 4.0f;
}

VersionsFit fit_version_entries(const std::array<float, 4>& label_widths, float total) {
    VersionsFit fit;
    // The extra 35 points make room for the icon and margins. These are wishes; the call below
    // adjusts them in place to the total.
    for (std::size_t i = 0; i < fit.widths.size(); ++i)
        fit.widths[i] = label_widths[i] + 35.0f;
    kit::fit_widths_to_total(std::span<float>(fit.widths), total, kVersionEntryMinWidth);
    fit.icons = true;
    // Icons are shown on all entries or on none. An entry with a label of 60 asks for 95 and must
    // keep at least 94, so a single squeezed entry removes the icons from the whole row.
    for (std::size_t i = 0; i < fit.widths.size(); ++i)
        fit.icons = fit.icons && fit.widths[i] >= label_widths[i] + 34.0f;
    return fit;
}

bool versions_buttons_compact(float inset_width, const std::array<float, 3>& button_widths) {
    const float spacing = versions_spacing(inset_width);
    // Mirrors the layout of the view, including its 2 points of slack. With 700 points and buttons
    // of 110, 80 and 120 at a spacing of 7, 367 remain, and the texts are dropped if that is less
    // than four minimum entry widths.
    float left = inset_width - 2.0f;
    for (const float w : button_widths)
        left -= w + spacing;
    return left < 4.0f * kVersionEntryMinWidth;
}

void assist_versions_view(tk::Ui& ui, const AssistFacts& facts, tk::Rect strip,
                          std::uint8_t selected, bool own_sound, ControlsView& view,
                          std::vector<AppCommand>& commands) {
    using namespace assist_detail;
    const kit::Language language = facts.language;
    const tk::Rect inner{{strip.min.x + kStripInset, strip.min.y},
                         {strip.max.x - kStripInset, strip.max.y}};
    if (!inner.is_positive())
        return;
    tk::Ui row = ui.child(
        inner, tk::Layout{.direction = tk::Direction::RightToLeft, .cross_size = inner.height()},
        ui.id().with("dizirev.assist.versions"));
    // Must be set before the first button is placed, because the compact test counts on this
    // spacing between them.
    row.set_spacing({versions_spacing(inner.width()), row.spacing().y});

    // Read once, so the toggle's label, icon and effect agree within the pass even after the press
    // below changes the view.
    const bool changes = view.changes_view;
    const std::string_view end_label = translate(language, "End preview");
    const std::string_view apply_label = translate(language, "Apply");
    const std::string_view toggle_label =
        translate(language, changes ? "Spectrum" : "Show changes");
    const kit::TextButtonSpec end_spec = strip_button(row, end_label, 76);
    const kit::TextButtonSpec apply_spec = strip_button(row, apply_label, 131);
    const kit::TextButtonSpec toggle_spec = strip_button(row, toggle_label, changes ? 103 : 177);
    // Long translations give up the buttons' texts before the entries' own.
    const bool compact = versions_buttons_compact(
        inner.width(), {kit::measure_button(end_spec, row), kit::measure_button(apply_spec, row),
                        kit::measure_button(toggle_spec, row)});
    const auto place = [&](const kit::TextButtonSpec& spec, bool enabled) {
        return compact ? place_icon_button(row, spec, enabled) : place_button(row, spec, enabled);
    };

    // The first button placed ends up furthest right, so on screen the order reads toggle, Apply,
    // End.
    const Placed end = place(end_spec, true);
    if (pressed(end.response))
        commands.emplace_back(cmd::CloseMixAssist{});

    // Disabled while the user's own sound is heard, as no version of the assistant is then chosen
    // to be applied.
    const Placed apply = place(apply_spec, !own_sound);
    // The icon form already sets its tooltip in place_icon_button, so adding one here would double
    // it.
    if (!compact)
        kit::hover_tooltip(ui, apply.response, apply_label);
    if (!own_sound && pressed(apply.response))
        commands.emplace_back(cmd::CommitMixAssist{});

    const Placed toggle = place(toggle_spec, true);
    if (pressed(toggle.response)) {
        // Leaving the changes view also returns to the overview page; entering it leaves the page
        // alone.
        view.changes_view = !changes;
        if (changes)
            view.page = kOverviewPage;
    }

    // The entries share what is left, up to 2 points before the buttons' spacing.
    const float total = row.cursor().x - 2.0f - inner.min.x;
    // Written as a negation so that a width that is not a number ends the drawing too. The buttons
    // above have been handled by then.
    if (!(total > 0.0f))
        return;
    // Labels are measured at the largest size; the loop below shrinks them from there.
    const tk::FontId font13 = ui.fonts().font_of({}, kEntryFontSize);
    std::array<std::string_view, 4> labels{};
    std::array<float, 4> label_widths{};
    for (std::size_t i = 0; i < kAssistVersions.size(); ++i) {
        labels[i] = translate(language, kAssistVersions[i].label);
        label_widths[i] = kit::text_width(ui.ctx(), labels[i], font13);
    }
    const VersionsFit fit = fit_version_entries(label_widths, total);
    // While the own sound is heard, the highlight moves to its entry, and the version passed in as
    // selected is left unmarked.
    const std::uint8_t shown = own_sound ? kOwnSoundEntry : selected;

    // Entries are laid out from left to right without gaps, each starting where the one before it
    // ends.
    float x = inner.min.x;
    for (std::size_t i = 0; i < kAssistVersions.size(); ++i) {
        const AssistVersion& entry = kAssistVersions[i];
        const tk::Rect rect{{x, strip.min.y}, {x + fit.widths[i], strip.max.y}};
        x = rect.max.x;
        const tk::Color32 colour = facts.dark ? entry.dark : entry.light;
        const bool is_selected = entry.index == shown;
        // The id is built from the English label, so it stays the same when the language changes.
        const tk::Response r = ui.interact(ui.id().with("dizirev.assist.version").with(entry.label),
                                           rect, tk::Sense::ClickFocusable);
        (void)a11y_tone_page_toggle_info(ui, r, is_selected, labels[i]);
        kit::hover_tooltip(ui, r, labels[i]);
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;

        // Clipped to the entry, so a label that does not fit even at the smallest size cannot run
        // into its neighbour.
        const tk::Painter p = ui.painter().with_clip(rect);
        // Painted before the selection, whose wash and underline therefore stay visible on a
        // hovered entry.
        if (r.hovered || studio::keyboard_focused(ui.ctx(), r))
            p.rect_filled(tk::Rect{{rect.min.x + 3.0f, rect.min.y + 6.0f},
                                   {rect.max.x - 3.0f, rect.max.y - 6.0f}},
                          tk::CornerRadii{}, facts.dark ? kHotDark : kHotLight);
        if (is_selected) {
            p.rect_filled(rect, tk::CornerRadii{}, scaled(colour, 0.055f));
            p.line_segment({rect.min.x, rect.max.y - 1.0f}, {rect.max.x, rect.max.y - 1.0f},
                           tk::Stroke{2.0f, colour});
        }
        const float w = rect.width();
        // Shrinks in proportion to the width left after 10 points of margin, between 11 and 13. A
        // label of 90 in an entry of 88 gets 13 * 78 / 90, about 11.3. The test for a positive
        // width prevents a division by zero.
        const float size =
            label_widths[i] > 0.0f
                ? std::min(
                      kEntryFontSize,
                      std::max(11.0f, kEntryFontSize * std::max(w - 10.0f, 0.0f) / label_widths[i]))
                : kEntryFontSize;
        // Measured again at the final size, because the icon's place depends on the text as drawn.
        const float shown_width =
            kit::text_width(ui.ctx(), labels[i], ui.fonts().font_of({}, size));
        if (fit.icons) {
            // With the entry's centre at 100 and a text 60 wide, the icon is centred at 66. The
            // text box below starts 26 points in and ends 4 before the edge, which moves its
            // middle 11 points to the right and leaves room for the icon.
            const float cx = rect.center().x - shown_width * 0.5f - 4.0f;
            const float cy = rect.center().y;
            kit::paint_icon(kit::Icon{entry.icon}, p,
                            tk::Rect{{cx - 7.5f, cy - 7.5f}, {cx + 7.5f, cy + 7.5f}}, colour);
        }
        const tk::Rect box{{rect.min.x + (fit.icons ? 26.0f : 4.0f), rect.min.y},
                           {rect.max.x - 4.0f, rect.max.y}};
        paint_aligned_text(ui, box, TextAlign{1, 1}, labels[i], size,
                           is_selected ? colour : primary(facts.dark));

        // The own sound is not one of the assistant's versions, so it is reached by a comparison
        // command, not by an index. The highlight follows when a later pass is given the new
        // selection.
        if (pressed(r)) {
            if (entry.index == kOwnSoundEntry)
                commands.emplace_back(cmd::CompareAssist{1});
            else
                commands.emplace_back(cmd::SelectAssistVersion{entry.index});
        }
    }
}

}  // namespace dizirev::app
