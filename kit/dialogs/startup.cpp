// Index:
// [SECTION] Paths and texts
// [SECTION] Recent rows
// [SECTION] Action cards
// [SECTION] Startup dialog
#include "kit/dialogs/startup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

// Draws the start sheet and reduces one frame's clicks to a single StartupOutcome. startup_dialog
// gives present_sheet a body and a footer callback: the body returns an action or a recent choice,
// the footer writes into a local slot, and both are merged by a fixed precedence once the sheet
// has returned. Rows and cards share one pattern: startup_press senses before anything is painted,
// and startup_clicked settles the click afterwards. Paths are turned into valid UTF-8 before they
// are split, shortened and measured, while a chosen row reports its path as it was given.
tk::FontId startup_font(float size_pt, tk::FontFamily family = tk::FontFamily::Proportional,
                        tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = family, .weight = weight, .size_pt = size_pt};
}

// Both slash kinds count here, whereas shorten_home and current_home_folder look for '/' alone.
bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence(std::string_view s) {
    // The cast matters because plain char may be signed, and bytes above 0x7F would then compare
    // as negative. b(0) is read without a size check, so `s` must not be empty; the loop in
    // displayable_utf8 ensures that.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    // The lead byte fixes the length `n` and the range lo..hi of the second byte only. Later bytes
    // have the full range 0x80..0xBF.
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // Two-byte leads start at 0xC2, since 0xC0 and 0xC1 could only spell ASCII values in a
    // needlessly long form.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form: E0 9F BF works out to
        // U+07FF, which fits in two bytes.
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // The 0x90 bound rejects overlong forms of values below U+10000, and the 0x8F bound after
        // 0xF4 stops at U+10FFFF, the last code point.
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Reached by a continuation byte without a lead, by 0xC0 and 0xC1, and by 0xF5 and above.
        return 0;
    }
    // The size test has to come first: it keeps b(1), and the loop below, inside a sequence cut
    // off at the end of the text.
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

// The result is a whole step on the 0..255 scale, which the caller divides by 255. At t = 0.5 it
// is 110 in a dark theme and 95 in a light one.
float hover_fill_alpha(float t, bool dark) {
    return std::clamp(std::round(t * (dark ? 220.0f : 190.0f)), 0.0f, 255.0f);
}

}  // namespace

// [SECTION] Paths and texts

SplitPath split_recent_path(std::string_view path) {
    // Trailing separators would leave an empty name, so they are dropped first: "/a/b//" becomes
    // "b" in "/a".
    std::string_view trimmed = path;
    while (!trimmed.empty() && is_separator(trimmed.back()))
        trimmed.remove_suffix(1);
    // An empty path or one made of separators alone, such as "/", is shown whole and has no
    // folder.
    if (trimmed.empty())
        return {path, std::nullopt};
    const std::size_t last = trimmed.find_last_of("/\\");
    // Without an inner separator the untrimmed path is returned, so "demo/" keeps its slash.
    if (last == std::string_view::npos)
        return {path, std::nullopt};
    // The folder of "/demo" is written out as "/", because the text before the separator is empty.
    if (last == 0)
        return {trimmed.substr(1), "/"};
    // Both parts are views into `path`, so its storage must outlive the result.
    return {trimmed.substr(last + 1), trimmed.substr(0, last)};
}

// `home` must not end in a slash: with "/home/ann" the folder "/home/ann/mix" gives "~/mix", but
// with "/home/ann/" the remainder "mix" fails the slash test and the folder stays unshortened.
std::string shorten_home(std::string_view folder, std::string_view home) {
    // The empty test is needed because every text starts with an empty prefix; without it "/opt"
    // would turn into "~/opt".
    if (home.empty() || !folder.starts_with(home))
        return std::string(folder);
    const std::string_view rest = folder.substr(home.size());
    if (rest.empty())
        return "~";
    if (rest.front() != '/')
        return std::string(folder);  // "/home/anna" is not the home of "/home/ann"
    return "~" + std::string(rest);
}

// The environment is read once, on the first call, so later changes to HOME are not seen. The
// static string keeps the returned view valid. A HOME of "/" is stripped to nothing, which
// switches shortening off.
std::string_view current_home_folder() {
    static const std::string home = [] {
        // getenv gives null for an unset variable, and building a std::string from null is
        // undefined.
        const char* h = std::getenv("HOME");
        std::string s = h != nullptr ? h : "";
        while (!s.empty() && s.back() == '/')
            s.pop_back();
        return s;
    }();
    return home;
}

// Builds a copy that is valid UTF-8, moving forward by at least one byte per round. The reserved
// size is only a starting point, since a replacement is longer than the byte it stands for.
std::string displayable_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = utf8_sequence(bytes);
        // A bad byte is replaced and skipped alone, so a well-formed character right after it is
        // still kept.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

// Keeps the end of the folder, the part nearest the file, behind an ellipsis. The longest tail
// that fits is found by binary search, which relies on longer tails being at least as wide.
// `folder` should be valid UTF-8, as the character starts are found by bit pattern.
std::string fit_folder_tail(tk::Context& ctx, std::string_view folder, tk::FontId font,
                            float room) {
    if (text_width(ctx, folder, font) <= room + 0.5f)
        return std::string(folder);
    const std::string ellipsis = "\xE2\x80\xA6";
    // The ellipsis is returned even when it is too wide, so the result is not empty here. Past
    // this point tail(0) is known to fit.
    if (text_width(ctx, ellipsis, font) > room)
        return ellipsis;
    // Character starts, so a tail never begins inside a character.
    std::vector<std::size_t> starts;
    // Continuation bytes have 10 as their top two bits; any other byte begins a character.
    for (std::size_t i = 0; i < folder.size(); ++i)
        if ((static_cast<unsigned char>(folder[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const std::size_t n = starts.size();
    // `k` counts the characters kept from the end. Zero needs its own case because starts[n] would
    // be out of range.
    const auto tail = [&](std::size_t k) {
        return ellipsis + std::string(k == 0 ? std::string_view{} : folder.substr(starts[n - k]));
    };
    // Throughout the search tail(lo) fits and no tail longer than `hi` does, so the answer is `lo`
    // when the two meet.
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        // Rounding up guarantees progress. With lo = 3 and hi = 4 it tries 4; rounding down would
        // try 3 again and never end if that fits.
        const std::size_t k = (lo + hi + 1) / 2;
        if (text_width(ctx, tail(k), font) <= room + 0.5f)
            lo = k;
        else
            hi = k - 1;
    }
    return tail(lo);
}

// [SECTION] Recent rows

namespace {

// What a startup row or card senses in one frame: its response, whether any of it is visible,
// whether it shows the keyboard focus, and its hover emphasis.
struct StartupPress {
    tk::Response resp;
    bool visible = false;
    bool focused = false;
    float emphasis = 0.0f;
};

// The shared part of a recent row and an action card: a focusable button over `r` announced as
// `label` (with `description` when not empty), the pointing hand while hovered, and the hover
// emphasis that rises while it is hovered or shows the keyboard focus.
StartupPress startup_press(tk::Ui& ui, const ThemePalette& palette, tk::Id id, tk::Rect r,
                           std::string label, std::string description) {
    StartupPress out;
    // Visibility only gates painting in the callers. Sensing and the accessibility node below run
    // for hidden elements too.
    out.visible = ui.add_item(id, r);
    out.resp = ui.interact(id, r, tk::Sense::ClickFocusable);
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Button;
    node.label = std::move(label);
    node.description = std::move(description);
    node.rect = r;
    node.focused = out.resp.has_focus;
    ui.a11y().node(std::move(node));
    if (out.resp.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    // The ring and the focus emphasis also require an active window, while the accessibility node
    // above reports the focus regardless.
    out.focused = out.resp.has_focus && ui.ctx().input_state().window_focused;
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    // The id is the key of the animation, so rows or cards sharing an id would share their
    // emphasis.
    out.emphasis = hover_progress(motion, id.value(), out.resp.hovered || out.focused);
    return out;
}

// The click of a row or card; a keyboard activation is taken out of the input.
bool startup_clicked(tk::Ui& ui, const tk::Response& resp) {
    // The click is read before the key is consumed. If the key stayed in the input, a control
    // handled later in the same frame could react to it as well. Without focus the press cannot
    // have come from the keyboard, so the input is left alone.
    const bool clicked = resp.clicked();
    if (clicked && resp.has_focus)
        consume_activate_key(ui);
    return clicked;
}

}  // namespace

// Lays out one row with the icon and name on the left and the folder flush right, and returns
// whether it was clicked. `path` may hold any bytes.
bool recent_path_row(tk::Ui& ui, const ThemePalette& palette, tk::Id id, std::string_view path,
                     std::string_view home) {
    const tk::Rect r = ui.allocate({std::max(ui.available_size().x, 180.0f), 34.0f});
    // This copy must live to the end of the function, because `split` holds views into it.
    const std::string shown = displayable_utf8(path);
    const SplitPath split = split_recent_path(shown);
    const StartupPress press = startup_press(ui, palette, id, r, std::string(split.name), shown);
    const tk::Response& resp = press.resp;
    const bool focused = press.focused;
    const float t = press.emphasis;
    if (press.visible) {
        const tk::Painter p = ui.painter().with_clip(r);
        if (t > 0.005f)
            p.rect_filled(
                {{r.min.x, r.min.y + 1.0f}, {r.max.x, r.max.y - 1.0f}}, tk::CornerRadii::same(5.0f),
                palette.subtle.gamma_multiply(hover_fill_alpha(t, palette.dark) / 255.0f));
        const float cy = r.center().y;
        paint_icon(file_kind_badge(shown), p,
                   tk::Rect::from_min_size({r.min.x + 16.0f - 7.5f, cy - 7.5f}, {15.0f, 15.0f}),
                   blend_color(palette.muted, palette.accent_text, t));
        const float right = r.max.x - 10.0f;
        // With a folder the name gets 62 % of the space, but at least 120. A row 400 wide leaves
        // 356, so the name may take about 221; one 180 wide leaves 136, where 62 % is only 84 and
        // the 120 applies.
        float limit = std::max(right - (r.min.x + 34.0f), 60.0f);
        if (split.folder)
            limit = std::min(limit, std::max(0.62f * limit, 120.0f));
        const ElidedText name = elide_to_width(ui.ctx(), split.name, startup_font(12.5f), limit);
        paint_galley_at(p, name.galley, {r.min.x + 34.0f, cy - name.galley.size.y * 0.5f},
                        palette.text);
        if (split.folder) {
            // The folder gets what the name really used up, not its limit: in a row 400 wide a
            // name of 100 leaves 390 - 34 - 100 - 14 = 242. Below 48 the folder is dropped, and
            // the full path remains in the tooltip.
            const float room = right - (r.min.x + 34.0f + name.galley.size.x + 14.0f);
            if (room >= 48.0f) {
                const tk::FontId mono = startup_font(11.0f, tk::FontFamily::Monospace);
                // Home is shortened before fitting, so "~" can save enough room to avoid a cut.
                const std::string folder =
                    fit_folder_tail(ui.ctx(), shorten_home(*split.folder, home), mono, room);
                const tk::Galley g = layout_line(ui.ctx(), folder, mono);
                paint_galley_at(p, g, {right - g.size.x, cy - g.size.y * 0.5f}, palette.muted);
            }
        }
        if (focused)
            p.rect_stroke(r.expand(-0.75f), tk::CornerRadii::same(5.0f), {1.5f, palette.accent},
                          tk::StrokeKind::Inside);
    }
    // Outside the visibility test, so a focused row scrolled out of view still answers the
    // keyboard.
    const bool clicked = startup_clicked(ui, resp);
    hover_tooltip(ui, resp, shown);
    return clicked;
}

// Each click overwrites `result`, so the one handled last wins: a row opened in the same frame as
// the clear button takes precedence.
RecentChoice recent_section(tk::Ui& ui, const ThemePalette& palette, const RecentStage& stage,
                            const DialogTexts& texts) {
    RecentChoice result;
    const float w = ui.available_size().x;
    ui.horizontal(
        [&](tk::Ui& row) {
            row.label(texts[DialogText::Recent],
                      startup_font(10.5f, tk::FontFamily::Proportional, tk::FontWeight::SemiBold),
                      palette.muted);
            if (stage.clear_allowed)
                row.right_to_left(
                    [&](tk::Ui& end) {
                        if (text_button(end, {.text = texts[DialogText::ClearRecent],
                                              .size = ButtonSize::Small,
                                              .variant = ButtonVariant::Quiet})
                                .clicked())
                            result = {RecentChoice::Kind::Clear, {}};
                    },
                    24.0f);
            row.set_min_width(w);
        },
        24.0f);
    ui.space(6.0f);
    ui.vertical([&](tk::Ui& list) {
        // Vertical spacing is zero so that rows and separators touch.
        list.set_spacing({list.spacing().x, 0.0f});
        hairline_divider(list, palette);
        for (std::size_t i = 0; i < stage.paths.size(); ++i) {
            // Separators go between rows only, as the hairlines close both ends: three rows get
            // two separators.
            if (i > 0) {
                const tk::Rect sep = list.allocate({std::max(list.available_size().x, 1.0f), 1.0f});
                list.painter().rect_filled(
                    sep, {},
                    blend_color(palette.border, palette.raised, palette.dark ? 0.48f : 0.42f));
            }
            // The id comes from the position, so duplicate paths still get distinct ids.
            if (recent_path_row(list, palette, stage.id.with("recent").with(i), stage.paths[i],
                                stage.home))
                result = {RecentChoice::Kind::Open, stage.paths[i]};
        }
        hairline_divider(list, palette);
    });
    return result;
}

// [SECTION] Action cards

float startup_card_width(std::size_t count, float width) {
    if (count <= 1)
        return width;
    // The 10 is the gap between two cards and must match the spacing startup_body sets. A width of
    // 501 gives floor(245.5) = 245, so the pair takes 500. Below 250 the minimum of 120 applies
    // and a pair is wider than `width`.
    return std::max(std::floor((width - 10.0f) / 2.0f), 120.0f);
}

// Paints back to front: fill, outline, top line, icon tile, texts, chevron and, last, the focus
// ring. `e` drives each hover change together.
bool startup_action_card(tk::Ui& ui, const ThemePalette& palette, tk::Id id,
                         const StartupAction& action, float width) {
    const tk::Rect r = ui.allocate({width, 56.0f});
    const StartupPress press = startup_press(ui, palette, id, r, std::string(action.title), {});
    const tk::Response& resp = press.resp;
    const bool focused = press.focused;
    const float e = press.emphasis;
    if (press.visible) {
        const tk::Painter p = ui.painter();
        const bool dark = palette.dark;
        Color32 fill = blend_color(dark ? palette.surface : palette.background, palette.subtle,
                                   e * (dark ? 0.85f : 0.75f));
        // The pressed tint is blended over the hover fill, so a held card differs from a merely
        // hovered one.
        if (resp.is_pointer_button_down_on)
            fill = blend_color(fill, palette.border, 0.22f);
        // A primary card shows some accent even at rest: its share runs from 0.24 to 0.66 with
        // `e`, against 0.14 to 0.42 of the muted colour for the others.
        const Color32 outline = action.primary
                                    ? blend_color(palette.border, palette.accent, 0.24f + 0.42f * e)
                                    : blend_color(palette.border, palette.muted, 0.14f + 0.28f * e);
        const tk::CornerRadii r9 = tk::CornerRadii::same(9.0f);
        p.rect_filled(r, r9, fill);
        p.rect_stroke(r, r9, {1.0f, outline}, tk::StrokeKind::Inside);
        const std::uint8_t sheen = dark ? 14 : 170;
        // The line is inset by the corner radius, which keeps it on the straight part of the top
        // edge.
        p.line_segment({r.min.x + 9.0f, r.min.y + 1.0f}, {r.max.x - 9.0f, r.min.y + 1.0f},
                       {1.0f, Color32{sheen, sheen, sheen, sheen}});
        const tk::Rect tile =
            tk::Rect::from_min_size({r.min.x + 12.0f, r.center().y - 16.0f}, {32.0f, 32.0f});
        const tk::CornerRadii r7 = tk::CornerRadii::same(7.0f);
        Color32 icon_color;
        if (action.primary) {
            p.rect_filled(tile, r7, palette.accent);
            icon_color = palette.on_accent;
        } else {
            p.rect_filled(tile, r7,
                          dark ? blend_color(palette.raised, palette.subtle, 0.45f + 0.35f * e)
                               : palette.surface);
            p.rect_stroke(tile, r7, {1.0f, palette.border}, tk::StrokeKind::Inside);
            icon_color = blend_color(palette.muted, palette.text, 0.42f + 0.58f * e);
        }
        paint_icon(action.icon, p,
                   tk::Rect::from_min_size(tile.center() - tk::Vec2{7.75f, 7.75f}, {15.5f, 15.5f}),
                   icon_color);
        const float x = tile.max.x + 11.0f;
        // The text starts 55 from the left (12 + 32 + 11) and leaves 32 on the right for the
        // chevron: a card 245 wide has 158 for text.
        const float text_w = std::max(width - 32.0f - (x - r.min.x), 40.0f);
        const ElidedText title = elide_to_width(
            ui.ctx(), action.title,
            startup_font(13.0f, tk::FontFamily::Proportional, tk::FontWeight::Medium), text_w);
        if (action.subtitle) {
            const ElidedText sub =
                elide_to_width(ui.ctx(), *action.subtitle, startup_font(11.0f), text_w);
            // Title and subtitle are centred as one block. Heights of 16 and 14 make a total of
            // 32, so the title starts 16 above the centre.
            const float total = title.galley.size.y + 2.0f + sub.galley.size.y;
            const float top = r.center().y - total * 0.5f;
            paint_galley_at(p, title.galley, {x, top}, palette.text);
            paint_galley_at(p, sub.galley, {x, top + title.galley.size.y + 2.0f}, palette.muted);
        } else {
            paint_galley_at(p, title.galley, {x, r.center().y - title.galley.size.y * 0.5f},
                            palette.text);
        }
        const Color32 chevron = action.primary
                                    ? blend_color(palette.muted, palette.text, 0.35f + 0.65f * e)
                                    : blend_color(palette.muted, palette.text, e);
        // The chevron slides 3 to the right with `e`; its left edge goes from 25 to 22 before the
        // card's right edge, clear of the text, which ends at 32.
        paint_icon(Icon{10}, p,
                   tk::Rect::from_min_size({r.max.x - 18.0f - 7.0f + 3.0f * e, r.center().y - 7.0f},
                                           {14.0f, 14.0f}),
                   chevron);
        if (focused)
            p.rect_stroke(r.expand(-0.75f), r9, {1.5f, palette.accent}, tk::StrokeKind::Inside);
    }
    return startup_clicked(ui, resp);
}

// [SECTION] Startup dialog

namespace {

// What was pressed in the body during this frame. Both members can be set at once; startup_dialog
// looks at `action` first.
struct StartupBodyResult {
    std::optional<std::string> action;
    RecentChoice recent;
};

// Stacks the header, hint, cards and recent list. Each optional block adds the space above itself,
// so an absent one leaves no gap.
StartupBodyResult startup_body(tk::Ui& ui, const StartupRequest& request,
                               const ThemePalette& palette, const DialogTexts& texts) {
    StartupBodyResult out;
    const float avail = ui.available_size().x;
    ui.horizontal([&](tk::Ui& row) {
        row.set_spacing({14.0f, row.spacing().y});
        icon_tile(row, palette, request.logo ? TileContent{request.logo} : TileContent{Icon{100}},
                  Tone::Accent, false, 50.0f, 0.0f);
        // The tile and the spacing use 64 of the 96 held back; the other 32 stay free at the
        // right. An `avail` of 472 gives a column of 376.
        const float col_w = std::max(avail - 96.0f, 160.0f);
        row.vertical([&](tk::Ui& col) {
            col.set_max_width(col_w);
            col.set_spacing({col.spacing().x, 4.0f});
            col.horizontal(
                [&](tk::Ui& title) {
                    title.set_spacing({8.0f, title.spacing().y});
                    title.label(
                        request.title,
                        startup_font(19.5f, tk::FontFamily::Proportional, tk::FontWeight::SemiBold),
                        palette.text);
                    if (request.version)
                        status_chip(title, palette, kNoIcon, "v" + std::string(*request.version),
                                    Tone::Neutral, 0.0f, false);
                },
                26.0f);
            if (!request.subtitle.empty())
                col.label(request.subtitle, startup_font(12.5f), palette.muted);
        });
    });
    if (request.hint) {
        ui.space(10.0f);
        ui.label_wrapped(*request.hint, startup_font(12.0f), palette.muted);
    }
    if (!request.actions.empty()) {
        ui.space(14.0f);
        const float grid = std::max(avail, 200.0f);
        const float card_w = startup_card_width(request.actions.size(), grid);
        // The spacing is saved because the cards' own value would otherwise carry over to the
        // recent section.
        const tk::Vec2 spacing = ui.spacing();
        ui.set_spacing({10.0f, 10.0f});
        // Two cards per row: five cards make rows of 2, 2 and 1, and the last keeps its half
        // width. The inner std::min stops an odd count from reading past the end.
        for (std::size_t i = 0; i < request.actions.size(); i += 2) {
            ui.horizontal([&](tk::Ui& row) {
                // The card call must stay on the left of the &&, because it also draws the card.
                // With the operands swapped, cards after a clicked one would vanish for that
                // frame. The first click wins.
                for (std::size_t k = i; k < std::min(i + 2, request.actions.size()); ++k)
                    if (startup_action_card(row, palette, request.id.with("action").with(k),
                                            request.actions[k], card_w) &&
                        !out.action)
                        out.action = std::string(request.actions[k].action_id);
            });
            if (request.actions.size() == 1)
                break;
        }
        ui.set_spacing(spacing);
    }
    if (!request.recent.empty()) {
        ui.space(16.0f);
        out.recent = recent_section(
            ui, palette,
            {request.id, request.recent, request.clear_recent_allowed, current_home_folder()},
            texts);
    }
    return out;
}

}  // namespace

// A null `show_on_launch` leaves out the checkbox; otherwise the checkbox writes through the
// pointer directly, independently of the returned outcome.
StartupOutcome startup_dialog(const StartupRequest& request, tk::Ui& ui, bool* show_on_launch) {
    const ThemePalette palette = ui_theme(ui);
    const DialogTexts& texts = dialog_texts(ui.ctx());
    const SheetSpec spec{.mark = SheetMark::plain(Tone::Accent, true),
                         .id = request.id,
                         .close_label = texts[DialogText::Close],
                         .width = dialog_sheet_width(request.width),
                         .skip_entrance = true};
    // Written by the footer buttons through a reference capture, so it has its final value only
    // after present_sheet has returned.
    StartupOutcome::Kind slot = StartupOutcome::Kind::None;
    const std::string_view dismiss =
        request.dismiss_caption.value_or(texts[DialogText::StartBlank]);
    const SheetFooter footer = [&](tk::Ui& f) {
        const float h = f.available_size().y;
        f.set_min_width(f.available_size().x);
        f.horizontal(
            [&](tk::Ui& row) {
                if (show_on_launch != nullptr)
                    row.checkbox(texts[DialogText::ShowOnLaunch], *show_on_launch);
                // Items are placed from the right edge inwards, so the dismiss button, added
                // first, is the outermost and the sample button sits to its left.
                row.right_to_left(
                    [&](tk::Ui& end) {
                        end.set_spacing({8.0f, end.spacing().y});
                        if (text_button(end, {.text = dismiss,
                                              .size = ButtonSize::Medium,
                                              .variant = ButtonVariant::Quiet})
                                .clicked())
                            slot = StartupOutcome::Kind::Closed;
                        // An empty sample caption falls back to the standard text, whereas the
                        // dismiss caption falls back only when it is not set.
                        const std::string_view sample = request.sample_caption.empty()
                                                            ? texts[DialogText::TrySample]
                                                            : request.sample_caption;
                        if (text_button(end, {.text = sample,
                                              .size = ButtonSize::Medium,
                                              .variant = ButtonVariant::Neutral,
                                              .leading_icon = Icon{104}})
                                .clicked())
                            slot = StartupOutcome::Kind::Sample;
                    },
                    h);
            },
            h);
    };
    const auto outcome = present_sheet<StartupBodyResult>(
        spec, ui,
        [&](tk::Ui& b) {
            return sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                return startup_body(body, request, palette, texts);
            });
        },
        &footer);
    // Several sources can report in one frame, so the order of the tests is the precedence: action
    // card, recent row or clear button, footer button, then the sheet's own dismissal. A sample
    // click together with a dismissal therefore gives Sample.
    StartupOutcome decision;
    if (outcome.body.action)
        decision = {StartupOutcome::Kind::Action, *outcome.body.action};
    else if (outcome.body.recent.kind == RecentChoice::Kind::Open)
        decision = {StartupOutcome::Kind::Recent, outcome.body.recent.path};
    else if (outcome.body.recent.kind == RecentChoice::Kind::Clear)
        decision = {StartupOutcome::Kind::ClearRecent, {}};
    else if (slot != StartupOutcome::Kind::None)
        decision = {slot, {}};
    else if (outcome.dismissed)
        decision = {StartupOutcome::Kind::Closed, {}};
    // The default outcome stands for "nothing decided", and the key is derived from the request
    // id, so dialogs with different ids keep their decisions apart.
    return carry_decision(ui.ctx(), request.id.with("decision"), StartupOutcome{}, decision);
}

}  // namespace dizirev::kit
