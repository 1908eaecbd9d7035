// Index:
// [SECTION] Texts and numbers
// [SECTION] Pieces (card, callout, rows)
// [SECTION] Status section
// [SECTION] Dialog
#include "updater/ui/dialog.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <type_traits>
#include <utility>
#include <variant>

#include "kit/chrome/modal_panel.hpp"
#include "kit/controls/control_colors.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/dialogs/callout.hpp"
#include "kit/dialogs/progress.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/widgets/chip.hpp"
#include "kit/widgets/toggle.hpp"

namespace dizirev::updater {

namespace {

using kit::Color32;
using kit::Icon;
using kit::ThemePalette;
using kit::Tone;

tk::FontId update_font(float size_pt, tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = tk::FontFamily::Proportional, .weight = weight, .size_pt = size_pt};
}

// The per-status header marks, in `UpdateStatus` order.
constexpr std::array<UpdateHeaderMark, std::variant_size_v<UpdateStatus>> kHeaderMarks = {{
    {209, 1},  // Idle
    {209, 1},  // Checking
    {139, 2},  // UpToDate
    {61, 1},   // Available
    {61, 1},   // Downloading
    {61, 1},   // Downloaded
    {61, 1},   // Installing
    {139, 2},  // Installed
    {134, 4},  // Failed
    {134, 3},  // Incomplete
}};

// `to_chars` writes no terminating zero, so the end of the text comes from `r.ptr`. The decimal
// sign is "." in every locale. The buffer has room to spare: the largest 64-bit byte count,
// divided by a million, prints as 16 characters.
void append_one_decimal(std::string& out, double value) {
    std::array<char, 32> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 1);
    out.append(buf.data(), r.ptr);
}

}  // namespace

// [SECTION] Texts and numbers

UpdateHeaderMark update_header_mark(const UpdateStatus& status) {
    // The variant's index picks the row, so a status inserted in the middle of `UpdateStatus`
    // needs its row at the same place. A row left out at the end is not a compile error; it would
    // be filled with zeros.
    return kHeaderMarks[status.index()];
}

// Megabytes are decimal, a million bytes each: 12,345,678 bytes give "12.3 MB", and 40,000 bytes
// give "0.0 MB".
std::string megabytes_text(std::uint64_t bytes) {
    std::string out;
    append_one_decimal(out, static_cast<double>(bytes) / 1'000'000.0);
    out += " MB";
    return out;
}

// The unit stands once, after the total: 1,500,000 of 12,000,000 bytes gives "1.5 / 12.0 MB". The
// received count is printed as it is, even above the total, while the bar's fraction is capped.
std::string download_progress_text(std::uint64_t received, std::uint64_t total) {
    std::string out;
    append_one_decimal(out, static_cast<double>(received) / 1'000'000.0);
    out += " / ";
    append_one_decimal(out, static_cast<double>(total) / 1'000'000.0);
    out += " MB";
    return out;
}

float download_fraction(std::uint64_t received, std::uint64_t total) {
    // A total of zero means an empty bar. Without this test 0 / 0 would give a NaN, which
    // `std::min` below would let through.
    if (total == 0)
        return 0.0f;
    // Divides in double and narrows last: 3,000,000 of 12,000,000 gives 0.25. Receiving more than
    // the total stays at 1.
    return static_cast<float>(
        std::min(static_cast<double>(received) / static_cast<double>(total), 1.0));
}

// Asks each status type at compile time whether it has a `notice`, so a new status with such a
// field is picked up without a change here. The view points into `status` and is valid only while
// that object lives unchanged; the visitor takes a reference for the same reason.
std::optional<std::string_view> status_notice(const UpdateStatus& status) {
    return std::visit(
        [](const auto& s) -> std::optional<std::string_view> {
            if constexpr (requires { s.notice; }) {
                if (s.notice)
                    return std::string_view(*s.notice);
            }
            return std::nullopt;
        },
        status);
}

// [SECTION] Pieces (card, callout, rows)

namespace {

// What the body and footer append while they draw.
struct Drawn {
    // Body and footer actions are collected apart, so their order in the outcome does not depend
    // on which part the panel draws first.
    std::vector<UpdateAction> body;
    std::vector<UpdateAction> footer;
    bool closed = false;
};

// A card: margins 14 at the sides and 13 above and below, the card fill (surface on a dark
// palette, background on a light one), corner radius 10 and a 1-point border over it; the content
// takes the whole width inside.
template <class F>
void status_card(tk::Ui& ui, const ThemePalette& palette, std::string_view salt, F&& content) {
    tk::Frame frame;
    frame.inner_margin = {14.0f, 13.0f};
    frame.fill = palette.dark ? palette.surface : palette.background;
    frame.stroke = {1.0f, palette.border};
    frame.radii = tk::CornerRadii::same(10.0f);
    // The 28 points are the two side margins of 14: 380 points available leave 352 for the
    // content. The lower limit of 1 keeps the width positive in a very narrow panel. Setting
    // minimum and maximum to the same value makes a card with short text as wide as the others.
    const float inner = std::max(ui.available_size().x - 28.0f, 1.0f);
    ui.frame(ui.id("uk-card").with(salt), frame, [&](tk::Ui& in) {
        in.set_min_width(inner);
        in.set_max_width(inner);
        std::forward<F>(content)(in);
    });
}

// The kit's toned callout with the tone's own icon. Its id is made from its text alone, not from
// the dialog's; the dialog offers no action on it.
void status_callout(tk::Ui& ui, std::string_view id_text, std::string_view title,
                    std::string_view message, Tone tone) {
    (void)kit::show_callout(
        kit::CalloutSpec{
            .title = title, .message = message, .id = tk::Id::of(id_text), .tone = tone},
        ui);
}

tk::Rect icon_cell(tk::Ui& ui, std::uint8_t icon, float size_pt, Color32 color) {
    const tk::Rect cell = ui.allocate({size_pt, size_pt});
    kit::paint_icon(Icon{icon}, ui.painter(), cell, color);
    return cell;
}

std::string v_text(std::string_view version) {
    std::string out = "v";
    out += version;
    return out;
}

void badge(tk::Ui& ui, std::string_view text, Tone tone) {
    (void)kit::tone_badge(ui, kit::BadgeOptions{.text = text, .tone = tone});
}

// [SECTION] Status section

struct SectionInputs {
    // Holds references and a view, no copies. It is made on the stack for one call of
    // `show_update_dialog` and must not be kept beyond it.
    const ThemePalette& palette;
    std::string_view version;
    const UpdateStrings& strings;
};

// `id_text` serves twice, as the salt of the card's id and as the bar's own id text, so two
// progress cards need different texts. Work without a measured amount passes `busy` with fraction
// 0 and no value text, as checking and installing do; the download passes its real fraction and
// text.
void progress_card(tk::Ui& ui, const SectionInputs& in, std::string_view id_text,
                   std::string_view label, float height, bool busy, float fraction,
                   std::optional<std::string_view> value_text) {
    status_card(ui, in.palette, id_text, [&](tk::Ui& card) {
        kit::ProgressBar bar = kit::progress_bar_new(id_text, fraction);
        bar.label = label;
        bar.value_text = value_text;
        bar.height = height;
        bar.tone = Tone::Accent;
        bar.busy = busy;
        (void)kit::show_progress_bar(bar, card);
    });
}

// The release's size at 11.5 points in the muted colour, at the right end of the row.
void size_at_end(tk::Ui& row, const SectionInputs& in, std::uint64_t size) {
    const std::string text = megabytes_text(size);
    row.right_to_left([&](tk::Ui& end) { end.label(text, update_font(11.5f), in.palette.muted); },
                      22.0f);
}

// Draws the optional notice first, then the card or callout of the current status. It only reads
// the status; a click becomes an entry in `drawn`, and the status changes elsewhere.
void section(tk::Ui& ui, const SectionInputs& in, const UpdateStatus& status, Drawn& drawn) {
    const ThemePalette& p = in.palette;
    const UpdateStrings& s = in.strings;
    // A failure that did not end what is on screen stands above it.
    if (const auto notice = status_notice(status)) {
        status_callout(ui, "uk-ready-err", s.failed_title, *notice, Tone::Danger);
        // Takes the item spacing off the wanted gap, because the layout adds that spacing itself:
        // with a spacing of 8, a space of 6 makes 14.
        ui.space(14.0f - ui.spacing().y);
    }
    // The branches have to be `if constexpr`, since they use members that only their own status
    // type has, such as `st.message`. `Idle` has no branch and draws nothing. A new status without
    // a branch would compile and leave the section empty too.
    std::visit(
        [&](const auto& st) {
            using S = std::decay_t<decltype(st)>;
            if constexpr (std::is_same_v<S, status::Checking>) {
                progress_card(ui, in, "uk-checking-bar", s.checking_label, 6.0f, true, 0.0f,
                              std::nullopt);
            } else if constexpr (std::is_same_v<S, status::UpToDate>) {
                status_card(ui, p, "up-to-date", [&](tk::Ui& card) {
                    card.horizontal(
                        [&](tk::Ui& row) {
                            // Only the horizontal spacing changes; the vertical one is passed back
                            // as it was. The other rows of this dialog do the same.
                            row.set_spacing({10.0f, row.spacing().y});
                            icon_cell(row, 139, 17.0f, p.success);
                            row.label(s.up_to_date_label, update_font(13.5f), p.text);
                            const std::string v = v_text(in.version);
                            row.right_to_left([&](tk::Ui& end) { badge(end, v, Tone::Success); },
                                              22.0f);
                        },
                        22.0f);
                });
            } else if constexpr (std::is_same_v<S, status::Available>) {
                status_card(ui, p, "available", [&](tk::Ui& card) {
                    card.set_spacing({8.0f, 10.0f});
                    card.horizontal(
                        [&](tk::Ui& row) {
                            row.set_spacing({8.0f, row.spacing().y});
                            row.label(s.new_version_label, update_font(13.5f), p.text);
                            size_at_end(row, in, st.release.size);
                        },
                        22.0f);
                    card.horizontal(
                        [&](tk::Ui& row) {
                            row.set_spacing({8.0f, row.spacing().y});
                            // The version running now comes first in the neutral tone, then the
                            // offered one in the accent tone. `v_text` adds the "v" for display
                            // only; the versions themselves are stored without it.
                            badge(row, v_text(in.version), Tone::Neutral);
                            icon_cell(row, 10, 13.0f, p.muted);
                            badge(row, v_text(st.release.version), Tone::Accent);
                        },
                        22.0f);
                });
            } else if constexpr (std::is_same_v<S, status::Downloading>) {
                // The card receives a view of this string, so the string has to live until
                // `progress_card` returns.
                const std::string text = download_progress_text(st.received, st.total);
                progress_card(ui, in, "uk-download-bar", s.downloading_label, 7.0f, false,
                              download_fraction(st.received, st.total), text);
            } else if constexpr (std::is_same_v<S, status::Downloaded>) {
                status_card(ui, p, "downloaded", [&](tk::Ui& card) {
                    card.set_spacing({card.spacing().x, 10.0f});
                    card.horizontal(
                        [&](tk::Ui& row) {
                            row.set_spacing({10.0f, row.spacing().y});
                            icon_cell(row, 139, 17.0f, p.success);
                            row.label(s.new_version_label, update_font(13.5f), p.text);
                            badge(row, v_text(st.release.version), Tone::Success);
                            size_at_end(row, in, st.release.size);
                        },
                        22.0f);
                    const tk::Response r = kit::text_button(
                        card, kit::TextButtonSpec{.text = s.show_installer_label,
                                                  .size = kit::ButtonSize::Small,
                                                  .variant = kit::ButtonVariant::Quiet,
                                                  .leading_icon = Icon{50}});
                    // The path is copied into the action, so the action names the installer that
                    // was on screen at the click, whatever the status becomes afterwards.
                    if (r.clicked())
                        drawn.body.emplace_back(action::ShowInstaller{st.installer});
                });
            } else if constexpr (std::is_same_v<S, status::Installing>) {
                progress_card(ui, in, "uk-installing-bar", s.preparing_label, 6.0f, true, 0.0f,
                              std::nullopt);
            } else if constexpr (std::is_same_v<S, status::Installed>) {
                // There is no message here, and none for `Incomplete` below: the title alone
                // carries the text. `Failed` passes its own message along with the title.
                status_callout(ui, "uk-done-callout", s.ready_message, {}, Tone::Success);
            } else if constexpr (std::is_same_v<S, status::Failed>) {
                status_callout(ui, "uk-error-callout", s.failed_title, st.message, Tone::Danger);
            } else if constexpr (std::is_same_v<S, status::Incomplete>) {
                // Shares its title with `Failed` and differs by the warning tone and the absent
                // message.
                status_callout(ui, "uk-incomplete-callout", s.failed_title, {}, Tone::Warning);
            }
        },
        status);
}

// The separator between the status section and the automatic-check row.
void body_separator(tk::Ui& ui, const ThemePalette& palette) {
    const float w = ui.available_size().x;
    const tk::Rect r = ui.allocate({w, 1.0f});
    // The line runs through the middle of a strip 1 point high. For a strip from 100 to 101 it
    // lies at 100.5, so a stroke of 1 point fills the strip exactly.
    const float y = r.center().y;
    ui.painter().line_segment({r.min.x, y}, {r.max.x, y}, {1.0f, palette.border});
}

void automatic_row(tk::Ui& ui, const SectionInputs& in, bool automatic, Drawn& drawn) {
    ui.horizontal(
        [&](tk::Ui& row) {
            row.set_spacing({10.0f, row.spacing().y});
            icon_cell(row, 197, 15.0f, in.palette.accent_text);
            row.label(in.strings.automatic_label, update_font(13.0f), in.palette.text);
            row.right_to_left(
                [&](tk::Ui& end) {
                    // The switch flips this copy, never the caller's setting. The new value leaves
                    // only as a `SetAutomatic` action, and the next frame shows whatever
                    // `automatic` is passed then. If the setting was not taken over, the switch
                    // therefore shows the old position again.
                    bool on = automatic;
                    const tk::Response r =
                        kit::toggle_switch(end,
                                           kit::ToggleOptions{.text = in.strings.automatic_label,
                                                              .label_inline = false},
                                           on);
                    if (r.changed)
                        drawn.body.emplace_back(action::SetAutomatic{on});
                },
                28.0f);
        },
        28.0f);
}

// The footer, right to left: the status's own button, then Close.
void footer(tk::Ui& ui, const UpdateStatus& status, const UpdateStrings& s,
            std::string_view close_label, Drawn& drawn) {
    // In a right-to-left row the first item drawn stands outermost, so the order of the calls
    // below is the reverse of what is read on screen: the status button ends up at the right edge
    // with Close to its left.
    ui.right_to_left(
        [&](tk::Ui& row) {
            row.set_spacing({8.0f, row.spacing().y});
            const auto button = [&](std::string_view text, std::uint8_t icon,
                                    kit::ButtonVariant variant) {
                return kit::text_button(row, kit::TextButtonSpec{.text = text,
                                                                 .size = kit::ButtonSize::Medium,
                                                                 .variant = variant,
                                                                 .leading_icon = Icon{icon}})
                    .clicked();
            };
            // `Idle`, `UpToDate`, `Failed` and `Incomplete` offer a new check, `Available` the
            // download and `Downloaded` the install. `Checking`, `Downloading`, `Installing` and
            // `Installed` match no branch and leave Close as the only button, so no second job can
            // be started from here while one runs.
            std::visit(
                [&](const auto& st) {
                    using S = std::decay_t<decltype(st)>;
                    if constexpr (std::is_same_v<S, status::Idle> ||
                                  std::is_same_v<S, status::UpToDate> ||
                                  std::is_same_v<S, status::Failed> ||
                                  std::is_same_v<S, status::Incomplete>) {
                        if (button(s.check_label, 93, kit::ButtonVariant::Accent))
                            drawn.footer.emplace_back(action::CheckNow{});
                    } else if constexpr (std::is_same_v<S, status::Available>) {
                        if (button(s.download_label, 61, kit::ButtonVariant::Accent))
                            drawn.footer.emplace_back(action::StartDownload{st.release});
                    } else if constexpr (std::is_same_v<S, status::Downloaded>) {
                        // Release and installer path travel together as copies, so the install
                        // gets the pair that belonged to the same drawn status.
                        if (button(s.install_label, 61, kit::ButtonVariant::Accent))
                            drawn.footer.emplace_back(
                                action::StartInstall{st.release, st.installer});
                    }
                },
                status);
            // Closing is only noted in a flag, not sent as an action; it is merged with the
            // panel's own dismissal once the modal has been drawn.
            if (button(close_label, 230, kit::ButtonVariant::Neutral))
                drawn.closed = true;
        },
        28.0f);
}

}  // namespace

// [SECTION] Dialog

DialogOutcome show_update_dialog(tk::Ui& ui, tk::Id id, std::string_view version, bool automatic,
                                 const UpdateStatus& status, const UpdateStrings& strings) {
    // Draws one frame of the dialog and reports what the user did in it. Nothing is carried out
    // here: the two callbacks write into `drawn`, which is turned into the outcome after
    // `show_modal` returns. The callbacks capture locals by reference, so they are good for this
    // call only.
    tk::Context& ctx = ui.ctx();
    const ThemePalette palette = kit::context_theme(ctx);
    const std::string_view close_label =
        kit::catalog_lookup(kit::active_language(ctx), "window.close");
    const std::string subtitle = v_text(version);
    const UpdateHeaderMark mark = update_header_mark(status);
    // Designated initializers have to follow the order in which `ModalSpec` declares its members,
    // so these lines cannot be rearranged freely.
    const kit::ModalSpec spec{.max_height = std::nullopt,
                              .id = id,
                              .title = strings.title,
                              .close_label = close_label,
                              .subtitle = subtitle,
                              .width = 420.0f,
                              .icon = Icon{static_cast<std::uint8_t>(mark.icon)},
                              .tone = mark.tone,
                              .show_close = true,
                              .dismiss_on_scrim = true,
                              .dismiss_on_escape = true,
                              .startup = false};
    const SectionInputs in{palette, version, strings};
    Drawn drawn;
    const kit::ModalContent body = [&](tk::Ui& b) {
        const float item_gap = b.spacing().y;
        // With `Idle` the section would be empty, so it is left out together with its separator
        // and gaps, and the automatic-check row is the whole body.
        if (!std::holds_alternative<status::Idle>(status)) {
            section(b, in, status, drawn);
            // The same correction for the item spacing as after the notice, here on both sides of
            // the separator, which leaves 14 points above and below it.
            b.space(14.0f - item_gap);
            body_separator(b, palette);
            b.space(14.0f - item_gap);
        }
        automatic_row(b, in, automatic, drawn);
    };
    const kit::ModalContent foot = [&](tk::Ui& f) {
        footer(f, status, strings, close_label, drawn);
    };
    const kit::ModalPanelOutcome shown = kit::show_modal(spec, ui, body, &foot);

    DialogOutcome out;
    // Body actions come before footer actions. The outcome may hold none, and it may hold actions
    // and a dismissal at once, so the caller has to look at both.
    out.actions = std::move(drawn.body);
    for (auto& a : drawn.footer)
        out.actions.push_back(std::move(a));
    // The panel reports its own ways of closing, such as Escape or a click on the scrim; the
    // footer's Close button is known only to `drawn`.
    out.dismissed = shown.dismissed || drawn.closed;
    return out;
}

UpdateDialog update_dialog(tk::Ui& ui) {
    // The returned function keeps a reference to `ui` and must not be called after it is gone. The
    // strings are looked up at each call, not when the function is made, and the fixed id keeps
    // the dialog the same one from frame to frame.
    return [&ui](const DialogView& view) {
        return show_update_dialog(ui, kUpdateDialogId, view.version, view.automatic, view.status,
                                  update_strings(ui.ctx()));
    };
}

}  // namespace dizirev::updater
