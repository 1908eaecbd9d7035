/*
 * Draws the error sheet from scratch on every call and reports what the user chose in that frame.
 * `error_dialog` fills in the default texts, builds the diagnostics string and hands
 * `present_sheet` two callbacks, one for the body and one for the footer. The footer callback
 * writes a pressed button into a local event, which is merged with the sheet's own dismissal once
 * `present_sheet` has returned. The body shows the optional parts only when they hold text and
 * puts the trace, split into numbered lines, inside a disclosure. Widget ids derive from the
 * request's id, so that id has to stay the same while one error is shown.
 */
#include "kit/dialogs/error_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/disclosure.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

tk::FontId error_font(float size_pt, tk::FontFamily family = tk::FontFamily::Proportional,
                      tk::FontWeight weight = tk::FontWeight::Regular) {
    return tk::FontId{.family = family, .weight = weight, .size_pt = size_pt};
}

// Splits at line feeds into views of `details`, so the result is valid only as long as that text
// is. There is at least one entry: empty text gives one empty line, and "a\nb\n" gives "a", "b"
// and an empty last line.
std::vector<std::string_view> trace_lines(std::string_view details) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = details.find('\n', start);
        // Without a further line feed the count passed is `npos`, which makes `substr` take the
        // rest of the text.
        std::string_view line =
            details.substr(start, lf == std::string_view::npos ? lf : lf - start);
        // A carriage return is dropped only as part of a CR LF pair; one at the very end of the
        // text stays in the last line.
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        // Tested after the push, so the text behind the last line feed is kept as a line too.
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

// The trace: numbered rows in a scroll area at most 156 high, a gutter line beside the numbers.
void error_trace_view(tk::Ui& ui, const ThemePalette& palette, tk::Id parent,
                      std::string_view details) {
    const Color32 number_color =
        blend_color(palette.muted, palette.border, palette.dark ? 0.25f : 0.12f);
    const Color32 line_color = blend_color(palette.text, palette.muted, 0.12f);
    const Color32 gutter_color =
        blend_color(palette.border, palette.surface, palette.dark ? 0.35f : 0.45f);
    const std::vector<std::string_view> lines = trace_lines(details);
    // Measured once from the total count, so every row shares the same digit count and the text
    // columns line up.
    const TraceGutter g = trace_gutter(lines.size());
    ui.scroll_area(parent.with("qv-error-trace-scroll"), 156.0f, [&](tk::Ui& area) {
        const float w = std::max(area.available_size().x, 160.0f);
        area.set_min_width(w);
        area.set_spacing({area.spacing().x, 3.0f});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Room for the largest 64-bit value: 20 digits and the terminator take 21 bytes.
            char number[24];
            // Pads with zeros to the common digit count: with 120 lines the first row reads "001".
            std::snprintf(number, sizeof number, "%0*zu", g.digits, i + 1);
            const tk::Rect row = area.horizontal([&](tk::Ui& r) {
                r.set_spacing({0.0f, r.spacing().y});
                r.horizontal(
                    [&](tk::Ui& cell) {
                        // Equal minimum and maximum pin the cell to the gutter width, whatever the
                        // number's own text measures.
                        cell.set_min_width(g.width);
                        cell.set_max_width(g.width);
                        cell.label(number, error_font(11.0f, tk::FontFamily::Monospace),
                                   number_color);
                    },
                    15.0f);
                r.space(11.0f);
                r.vertical([&](tk::Ui& col) {
                    // The 16 points cover the 11-point gap before the text and 5 points to its
                    // right. With w = 400 and a 24-point gutter the text wraps at 360; the floor
                    // of 80 matters only for a narrow area with a wide gutter.
                    col.set_max_width(std::max(w - g.width - 16.0f, 80.0f));
                    col.label_wrapped(lines[i], error_font(11.5f, tk::FontFamily::Monospace),
                                      line_color);
                });
            });
            // The middle of the 11-point gap between number and text. The line is drawn after the
            // row because wrapped text decides the row's height; it stops 1 point short at both
            // ends, so the segments of neighbouring rows stay apart.
            const float x = row.min.x + g.width + 5.5f;
            area.painter().line_segment({x, row.min.y + 1.0f}, {x, row.max.y - 1.0f},
                                        {1.0f, gutter_color});
        }
    });
}

// Summary, message and details are each skipped when blank, and the space above the message or the
// details goes with them, so no empty gap remains.
void error_body(tk::Ui& ui, const ErrorDialogRequest& request, const ThemePalette& palette,
                const DialogTexts& texts, std::string_view title) {
    sheet_body_contents(ui, ui.spacing(), [&](tk::Ui& body) {
        body.horizontal([&](tk::Ui& row) {
            row.set_spacing({14.0f, row.spacing().y});
            // An empty `header_picture` function tests false and selects the icon instead. The
            // tile is not busy, so the phase of 0 has no effect.
            icon_tile(row, palette,
                      request.header_picture ? TileContent{request.header_picture}
                                             : TileContent{Icon{134}},
                      Tone::Danger, false, 42.0f, 0.0f);
            // Read after the tile has taken its place, so this is the width left beside it.
            const float col_w = std::max(row.available_size().x, 100.0f);
            row.vertical([&](tk::Ui& col) {
                col.set_max_width(col_w);
                col.set_spacing({col.spacing().x, 5.0f});
                col.label_wrapped(
                    title,
                    error_font(16.5f, tk::FontFamily::Proportional, tk::FontWeight::SemiBold),
                    palette.text);
                if (!is_blank(request.summary))
                    col.label_wrapped(request.summary, error_font(13.0f),
                                      blend_color(palette.text, palette.muted, 0.22f));
            });
        });
        if (request.message && !is_blank(*request.message)) {
            body.space(14.0f);
            tinted_band(body, palette, [&](tk::Ui& band) {
                band.label_wrapped(*request.message, error_font(12.5f), palette.text);
            });
        }
        if (request.details && !is_blank(*request.details)) {
            body.space(12.0f);
            // `details_open` is handed over only as the default state; the id derived from the
            // request tells this disclosure apart from those of other dialogs.
            show_disclosure(Disclosure{.detail = std::nullopt,
                                       .title = std::string(texts[DialogText::TechnicalDetails]),
                                       .id_source = request.id.with("tech-disclosure").value(),
                                       .icon = Icon{56},
                                       .default_open = request.details_open,
                                       .card = false},
                            body, [&](tk::Ui& inner) {
                                tinted_band(inner, palette, [&](tk::Ui& band) {
                                    band.set_min_width(std::max(band.available_size().x, 220.0f));
                                    error_trace_view(band, palette, request.id, *request.details);
                                });
                            });
        }
        // The value carries nothing; the result of `sheet_body_contents` is dropped here.
        return 0;
    });
}

// Assigns `event` only when a control reports a use, so an untouched footer leaves the caller's
// value alone. Should two controls report in one frame, the later assignment wins.
void error_footer(tk::Ui& ui, const ErrorDialogRequest& request, const DialogTexts& texts,
                  const std::string& diagnostics, std::string_view retry_label, ErrorEvent& event) {
    const float w = ui.available_size().x;
    const float h = ui.available_size().y;
    ui.set_min_width(w);
    ui.horizontal(
        [&](tk::Ui& row) {
            row.set_spacing({6.0f, row.spacing().y});
            if (copy_button(row, request.id.with("copy-diag"),
                            {texts[DialogText::CopyDiagnostics], texts[DialogText::Copied]},
                            diagnostics))
                event = ErrorEvent::CopiedDiagnostics;
            // The flag is tested first, so without it the button is neither laid out nor drawn.
            if (request.show_reveal_logs && text_button(row, {.text = texts[DialogText::RevealLogs],
                                                              .size = ButtonSize::Small,
                                                              .variant = ButtonVariant::Quiet,
                                                              .leading_icon = Icon{51}})
                                                .clicked())
                event = ErrorEvent::RevealLogs;
            // Items run from the right edge inwards: Retry, added first, ends up outermost with
            // Close to its left.
            row.right_to_left(
                [&](tk::Ui& end) {
                    end.set_spacing({8.0f, end.spacing().y});
                    // The accent look goes to one button only: to Retry when it is offered,
                    // otherwise to Close.
                    if (request.show_retry) {
                        if (text_button(end, {.text = retry_label,
                                              .size = ButtonSize::Medium,
                                              .variant = ButtonVariant::Accent,
                                              .leading_icon = Icon{93}})
                                .clicked())
                            event = ErrorEvent::Retry;
                        if (text_button(end, {.text = texts[DialogText::Close],
                                              .size = ButtonSize::Medium,
                                              .variant = ButtonVariant::Neutral})
                                .clicked())
                            event = ErrorEvent::Close;
                    } else if (text_button(end, {.text = texts[DialogText::Close],
                                                 .size = ButtonSize::Medium,
                                                 .variant = ButtonVariant::Accent})
                                   .clicked()) {
                        event = ErrorEvent::Close;
                    }
                },
                h);
        },
        h);
}

}  // namespace

// Counts decimal digits by repeated division, treating 0 lines as 1. For 120 lines n runs 120, 12,
// 1, which gives 3 digits and a width of 7.5 × 3 + 8 = 30.5.
TraceGutter trace_gutter(std::size_t line_count) {
    int digits = 1;
    for (std::size_t n = std::max<std::size_t>(line_count, 1); n >= 10; n /= 10)
        ++digits;
    // Fewer than ten lines still get two digits; their 7.5 × 2 + 8 = 23 points are then raised to
    // the minimum of 24.
    digits = std::max(digits, 2);
    return {digits, std::max(7.5f * static_cast<float>(digits) + 8.0f, 24.0f)};
}

// The labels are fixed English while the build value follows the interface language, so the copied
// text can mix two languages.
std::string diagnostics_text(std::string_view product, std::string_view version,
                             const DialogTexts& texts, std::string_view summary,
                             std::optional<std::string_view> details) {
    std::string out = "Product: ";
    out.append(product).append(" v").append(version);
    out.append("\nBuild: ").append(texts[DialogText::OfficialDirectRelease]);
    out.append("\nPlatform: Linux · x86_64");
    out.append("\nSummary: ").append(summary);
    if (details && !is_blank(*details))
        out.append("\nDetails:\n").append(*details);
    return out;
}

// Call it once per frame while the error is shown; the return value belongs to that frame.
ErrorEvent error_dialog(const ErrorDialogRequest& request, tk::Ui& ui) {
    const ThemePalette palette = ui_theme(ui);
    const DialogTexts& texts = dialog_texts(ui.ctx());
    // Only an absent title or retry label is replaced; one that is present but empty is used as it
    // is.
    const std::string_view title = request.title.value_or(texts[DialogText::SomethingWentWrong]);
    const std::string_view retry = request.retry_label.value_or(texts[DialogText::Retry]);
    // Built on every call, not just on a copy, because the footer needs the finished string when
    // it draws the copy button.
    const std::string diagnostics =
        diagnostics_text(request.product, request.version, texts, request.summary, request.details);
    // Lives outside the callbacks because the footer fills it by reference while `present_sheet`
    // runs; it must not be read before that call returns.
    ErrorEvent event = ErrorEvent::None;
    const SheetSpec spec{.mark = SheetMark::plain(Tone::Danger, true),
                         .id = request.id,
                         .close_label = texts[DialogText::Close],
                         .width = dialog_sheet_width(request.width)};
    const SheetFooter footer = [&](tk::Ui& f) {
        error_footer(f, request, texts, diagnostics, retry, event);
    };
    const auto outcome = present_sheet(
        spec, ui, [&](tk::Ui& b) { error_body(b, request, palette, texts, title); }, &footer);
    // A pressed button outranks a dismissal in the same frame: Retry together with a dismissed
    // sheet gives Retry, not Close.
    const ErrorEvent decision = event != ErrorEvent::None ? event
                                : outcome.dismissed       ? ErrorEvent::Close
                                                          : ErrorEvent::None;
    // The key is derived from the request's id, so two error dialogs with different ids do not
    // share a carried decision.
    return carry_decision(ui.ctx(), request.id.with("qv-error-event"), ErrorEvent::None, decision);
}

}  // namespace dizirev::kit
