/*
 * Turns one plain text of licence notices into a searchable list inside a sheet. On each call the
 * dialog reads the search text from the context's memory, parses and filters the notices, draws
 * the field and the list, and stores the search text again. The parsed entries are views into the
 * request's text, so that text must outlive the call. The body writes the search text while the
 * sheet is being shown, and the dialog removes it afterwards when the user closes. That order
 * matters, because a removal before the body ran would be undone by its store.
 */
#include "kit/dialogs/notices.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

// The licence words a heading's last part must contain (lower case, plain substrings), tested in
// this order.
constexpr std::array<std::string_view, 29> kLicenceWords = {
    "mit",        "apache",   "bsd",     "isc",           "mpl",    "zlib",     "sil", "ofl",
    "open font",  "gpl",      "lgpl",    "agpl",          "bsl",    "boost",    "cc0", "cc-by",
    "unlicense",  "wtfpl",    "unicode", "public domain", "0bsd",   "artistic", "epl", "cddl",
    "postgresql", "freetype", "ftl",     "license",       "licence"};

// Counted in bytes, and 56 itself still passes. The licence words match as substrings, so without
// a cap a long phrase after a dash could pass by accident: "permitted" contains "mit".
constexpr std::size_t kMaxLicenceBytes = 56;

// The scalar value at `text[i]` and its length in bytes (a malformed byte reads as itself).
std::pair<char32_t, std::size_t> notices_scalar_at(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. For the em dash, E2 80 94, this is 3; the
    // loop then builds 0x2, 0x80 and finally 0x2014. The cast to unsigned char above matters where
    // plain char is signed, since bytes from 0x80 up would compare as negative.
    const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (want == 1 || i + want > text.size())
        return {b, 1};
    char32_t c = want == 4 ? b & 0x07u : want == 3 ? b & 0x0Fu : b & 0x1Fu;
    for (std::size_t k = 1; k < want; ++k) {
        const auto n = static_cast<unsigned char>(text[i + k]);
        // A broken sequence still reports a length of 1, so callers that step by the length move
        // forward and their loops end.
        if ((n & 0xC0u) != 0x80u)
            return {b, 1};
        c = (c << 6) | (n & 0x3Fu);
    }
    return {c, want};
}

// The characters of Unicode's White_Space property.
bool notices_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The view without leading and trailing white space.
std::string_view notices_trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto [c, n] = notices_scalar_at(text, start);
        if (!notices_white(c))
            break;
        start += n;
    }
    // The end is found by reading forward, because single bytes mean little from the back: "à" is
    // C3 A0, and its last byte alone would look like the no-break space. `end` stays just past the
    // last character that is not white, so " a b " gives start 1, end 4 and the view "a b". Text
    // that is all white leaves both at its size and gives an empty view.
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        const auto [c, n] = notices_scalar_at(text, i);
        i += n;
        if (!notices_white(c))
            end = i;
    }
    return text.substr(start, end - start);
}

// Decides whether a heading is split. Only A to Z are lowered, which is enough because the word
// list is ASCII: "Apache-2.0" becomes "apache-2.0" and matches "apache". An empty side refuses the
// split, which keeps the title non-empty and the licence at least one byte long.
bool is_licence_name(std::string_view name, std::string_view candidate) {
    if (name.empty() || candidate.empty() || candidate.size() > kMaxLicenceBytes)
        return false;
    std::string lowered(candidate);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return std::ranges::any_of(kLicenceWords, [&](std::string_view word) {
        return lowered.find(word) != std::string::npos;
    });
}

struct NoticesIds {
    tk::Id query, close;
};

// The one place where the memory keys are made, so reading, storing and removing the query agree
// on them. They derive from the request id, which keeps dialogs with different ids apart.
NoticesIds notices_ids(tk::Id id) {
    return {id.with("qv-notices-query"), id.with("qv-notices-close")};
}

void notice_entry(tk::Ui& ui, const ThemePalette& palette, const NoticeEntry& entry) {
    const tk::FontId mono{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
    std::optional<float> licence_width;
    // The licence is measured before anything is drawn, because the title on the left has to know
    // how much room the chip on the right needs.
    if (entry.licence)
        licence_width = text_width(ui.ctx(), *entry.licence, mono);
    const float title_w = notice_title_width(ui.available_size().x, licence_width);
    ui.horizontal([&](tk::Ui& row) {
        row.vertical([&](tk::Ui& col) {
            // Equal minimum and maximum fix the column: a short title does not shrink it, and a
            // long one wraps instead of running under the chip.
            col.set_min_width(title_w);
            col.set_max_width(title_w);
            col.label_wrapped(entry.title, tk::FontId{.size_pt = 12.5f}, palette.text);
        });
        if (entry.licence)
            row.right_to_left([&](tk::Ui& end) {
                status_chip(end, palette, kNoIcon, *entry.licence, Tone::Neutral, 0.0f, false);
            });
    });
    if (!entry.body.empty()) {
        ui.space(5.0f);
        ui.label_wrapped(entry.body, mono, palette.muted);
    }
}

// Runs `item` in a row whose leading space centres an item `item_w` wide across `w`.
template <class F>
void notices_centred(tk::Ui& ui, float w, float item_w, F&& item) {
    ui.horizontal([&](tk::Ui& row) {
        // With the horizontal spacing at zero, the leading space alone decides where the item
        // starts. An item 20 wide in a width of 300 starts at 140; one wider than the row starts
        // at 0.
        row.set_spacing({0.0f, row.spacing().y});
        row.space(std::max((w - item_w) * 0.5f, 0.0f));
        item(row);
    });
}

void notices_empty_state(tk::Ui& ui, const ThemePalette& palette, const DialogTexts& texts,
                         std::string& query) {
    const float w = ui.available_size().x;
    const tk::FontId message_font{.size_pt = 12.5f};
    const std::string_view message = texts[DialogText::NoMatchingResults];
    ui.space(24.0f);
    notices_centred(ui, w, 20.0f, [&](tk::Ui& row) {
        const tk::Rect square = row.allocate({20.0f, 20.0f});
        paint_icon(Icon{54}, row.painter(), square, palette.muted.gamma_multiply(0.65f));
    });
    ui.space(8.0f);
    // A message wider than the row is treated as exactly as wide as the row, so it starts at the
    // left edge and wraps.
    notices_centred(ui, w, std::min(text_width(ui.ctx(), message, message_font), w),
                    [&](tk::Ui& row) { row.label_wrapped(message, message_font, palette.muted); });
    // With no search text the list is empty because the notices hold no entry, and there is
    // nothing to clear.
    if (!query.empty()) {
        ui.space(10.0f);
        const TextButtonSpec clear{.text = texts[DialogText::Clear],
                                   .size = ButtonSize::Small,
                                   .variant = ButtonVariant::Quiet,
                                   .leading_icon = Icon{76}};
        notices_centred(ui, w, measure_button(clear, ui), [&](tk::Ui& row) {
            if (text_button(row, clear).clicked()) {
                // `query` is the string that notices_body stores after the list has been drawn, so
                // clearing it here is enough to keep it cleared. The matches of this frame were
                // chosen with the old text, hence the repaint to bring the full list back.
                query.clear();
                row.ctx().request_repaint();
            }
        });
    }
    ui.space(20.0f);
}

void notices_list(tk::Ui& ui, const ThemePalette& palette, const DialogTexts& texts,
                  const std::vector<NoticeEntry>& matches, std::string& query) {
    const float w = ui.available_size().x;
    ui.set_min_width(w);
    ui.set_max_width(w);
    if (matches.empty()) {
        notices_empty_state(ui, palette, texts, query);
        return;
    }
    for (std::size_t i = 0; i < matches.size(); ++i) {
        // The divider goes before each entry but the first, so nothing trails the last one.
        if (i > 0) {
            ui.space(10.0f);
            hairline_divider(ui, palette);
            ui.space(10.0f);
        }
        notice_entry(ui, palette, matches[i]);
    }
}

void notices_body(tk::Ui& ui, const NoticesRequest& request, const DialogTexts& texts,
                  const ThemePalette& palette) {
    tk::Context& ctx = ui.ctx();
    std::string query = notices_query(ctx, request.id);
    const std::vector<NoticeEntry> entries = parse_notices(request.text);
    // Filtered before the field is drawn and again below if the field reports a change, so the
    // list under it follows a keystroke in the same frame.
    std::vector<NoticeEntry> matches = matching_notices(entries, query);
    const SearchFieldResult search =
        show_search_field(ui, {.width = std::max(ui.available_size().x, 180.0f),
                               .id_salt = "qv-notices-search",
                               .text = query,
                               .placeholder = texts[DialogText::FilterLicenses],
                               .clear_label = texts[DialogText::Clear],
                               .size = ButtonSize::Medium});
    if (search.changed)
        matches = matching_notices(entries, query);
    ui.space(10.0f);
    tinted_band(ui, palette, [&](tk::Ui& band) {
        band.scroll_area(request.id.with("qv-notices-scroll"), 330.0f, [&](tk::Ui& list) {
            list.set_min_width(std::max(list.available_size().x, 220.0f));
            notices_list(list, palette, texts, matches, query);
        });
    });
    // Stored last, since both the search field and the Clear button in the empty list can change
    // the text during this call.
    store_notices_query(ctx, request.id, std::move(query));
}

void notices_copy_row(tk::Ui& ui, const NoticesRequest& request, const DialogTexts& texts,
                      const ThemePalette& palette) {
    const float w = std::max(ui.available_size().x, 160.0f);
    ui.horizontal(
        [&](tk::Ui& row) {
            row.set_min_width(w);
            row.label(texts[DialogText::MakerNotice], tk::FontId{.size_pt = 11.5f}, palette.muted);
            row.right_to_left(
                [&](tk::Ui& end) {
                    (void)copy_button(end, request.id.with("qv-notices-copy"),
                                      {texts[DialogText::CopyNotices], texts[DialogText::Copied]},
                                      request.text);
                },
                26.0f);
        },
        26.0f);
}

}  // namespace

std::vector<NoticeEntry> parse_notices(std::string_view text) {
    std::vector<NoticeEntry> out;
    std::size_t block_start = std::string_view::npos;
    std::size_t block_end = 0;
    // Closes the open block, if there is one. A `block_start` of npos means that no block is open,
    // so several blank lines in a row do nothing more than the first.
    const auto flush = [&] {
        if (block_start == std::string_view::npos)
            return;
        const std::string_view block =
            notices_trim(text.substr(block_start, block_end - block_start));
        if (!block.empty())
            out.push_back(parse_notice_block(block));
        block_start = std::string_view::npos;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        // The line keeps its newline, and a last line without one ends with the text. In
        // "A\nb\n\nC" the lines end at 2, 4, 5 and 6; the blank third line closes the block 0 to
        // 4, and C is left to the flush after the loop.
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(pos, end - pos);
        // A line holding only spaces, tabs or a carriage return counts as blank, so text with
        // Windows line ends splits the same way.
        if (notices_trim(line).empty()) {
            flush();
        } else {
            if (block_start == std::string_view::npos)
                block_start = pos;
            block_end = end;
        }
        pos = end;
    }
    flush();
    return out;
}

NoticeEntry parse_notice_block(std::string_view block) {
    const std::size_t nl = block.find('\n');
    const std::string_view heading =
        notices_trim(nl == std::string_view::npos ? block : block.substr(0, nl));
    const std::string_view body =
        nl == std::string_view::npos ? std::string_view{} : notices_trim(block.substr(nl + 1));
    constexpr std::string_view kEmDash = " \xE2\x80\x94 ";
    constexpr std::string_view kHyphen = " - ";
    // The last separator counts, so "A — B — MIT" has the name "A — B". The hyphen is tried only
    // when the heading has no spaced em dash at all: "Foo - MIT — the port" is tested on "the
    // port", fails, and stays whole as the title.
    std::size_t at = heading.rfind(kEmDash);
    std::size_t sep_len = kEmDash.size();
    if (at == std::string_view::npos) {
        at = heading.rfind(kHyphen);
        sep_len = kHyphen.size();
    }
    if (at != std::string_view::npos) {
        const std::string_view name = notices_trim(heading.substr(0, at));
        const std::string_view candidate = notices_trim(heading.substr(at + sep_len));
        if (is_licence_name(name, candidate))
            return {name, body, candidate};
    }
    return {heading, body, std::nullopt};
}

std::vector<NoticeEntry> matching_notices(const std::vector<NoticeEntry>& entries,
                                          std::string_view query) {
    // The query is normalised once for all entries. The result keeps their order, and its copies
    // hold views into the same notices text.
    const std::string needle = base::lower_case(base::trim_white_space(query));
    std::vector<NoticeEntry> out;
    for (const NoticeEntry& e : entries)
        if (entry_matches_query({e.title, e.licence, e.body}, needle))
            out.push_back(e);
    return out;
}

// With 400 available and a licence 70 wide the title gets 300. With 150 available and a licence 40
// wide, the width counts as 180, 110 would be left, and the floor makes it 120.
float notice_title_width(float available, std::optional<float> licence_width) {
    const float w = std::max(available, 180.0f);
    return licence_width ? std::max(w - *licence_width - 30.0f, 120.0f) : w;
}

// Returns a copy, so the caller can edit it while drawing without touching the stored text until
// it stores it back.
std::string notices_query(tk::Context& ctx, tk::Id id) {
    const std::string* q = ctx.memory().get<std::string>(notices_ids(id).query);
    return q != nullptr ? *q : std::string{};
}

void store_notices_query(tk::Context& ctx, tk::Id id, std::string query) {
    ctx.memory().insert<std::string>(notices_ids(id).query, std::move(query));
}

void clear_notices_query(tk::Context& ctx, tk::Id id) {
    ctx.memory().remove<std::string>(notices_ids(id).query);
}

bool notices_dialog(const NoticesRequest& request, tk::Ui& ui) {
    tk::Context& ctx = ui.ctx();
    const DialogTexts& texts = dialog_texts(ctx);
    const ThemePalette palette = ui_theme(ui);
    const SheetSpec spec{
        .mark = SheetMark::header(Icon{54}, Tone::Accent, true,
                                  request.title.value_or(texts[DialogText::NoticesTitle]),
                                  request.subtitle.value_or(texts[DialogText::NoticesSubtitle])),
        .id = request.id,
        .close_label = texts[DialogText::Close],
        .width = dialog_sheet_width(request.width)};
    const SheetFooter footer = [&](tk::Ui& f) { notices_copy_row(f, request, texts, palette); };
    const auto outcome = present_sheet(
        spec, ui,
        [&](tk::Ui& b) {
            sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                notices_body(body, request, texts, palette);
                return 0;
            });
        },
        &footer);
    // The close key is separate from the query key, so a pending close survives whatever happens
    // to the search text.
    const bool closed =
        carry_decision(ctx, notices_ids(request.id).close, false, outcome.dismissed);
    // Runs after the sheet, whose body has just stored the query again. The next opening then
    // starts with an empty search.
    if (closed)
        clear_notices_query(ctx, request.id);
    return closed;
}

}  // namespace dizirev::kit
