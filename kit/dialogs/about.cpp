/*
 * Draws the About sheet anew on each pass and turns that pass's clicks into one decision.
 * `about_sheet` gives `present_sheet` two callbacks: the body stacks the information block, the
 * facts group and the caller's extra content, and the footer lays out the legal line and buttons.
 * Body clicks come back as flags in the outcome, while the footer writes its choice through a
 * reference; both are merged after the sheet returns. Explicit widget ids derive from the request
 * id, so that id must stay the same between passes for hover and click state to hold.
 */
#include "kit/dialogs/about.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/frames.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

constexpr std::string_view kMakerHome = "https://ostrun.software/";
constexpr std::string_view kPrivacyPage = "https://ostrun.software/privacy";
// Fixed text, not asked of the system; it feeds both the version line and the copied information.
constexpr std::string_view kPlatform = "Linux \xC2\xB7 x86_64";
constexpr float kLinkHeight = 18.0f;

// Only an absent build falls back to the standard text; one that is set but empty stays empty. The
// result views the request or the texts, so it must not outlive them.
std::string_view about_build_text(const AboutRequest& request, const DialogTexts& texts) {
    return request.build.value_or(texts[DialogText::OfficialDirectRelease]);
}

// Lays out the caption first, since its width sizes the clickable area, then registers, paints and
// handles the link under the caller's id. Two links in one sheet need different ids, or they would
// share hover and click state.
void about_link(tk::Ui& ui, const ThemePalette& palette, tk::Id id, std::string_view caption,
                std::string_view address) {
    const tk::FontId font{.size_pt = 11.0f};
    const tk::Galley g = layout_line(ui.ctx(), caption, font);
    // A caption lower than 18 points still gets an 18-point area; the text is centred in it
    // further down.
    const tk::Rect r = ui.allocate({g.size.x, std::max(g.size.y, kLinkHeight)});
    ui.add_item(id, r);
    const tk::Response resp = ui.interact(id, r, tk::Sense::ClickFocusable);
    // The caption is painted by hand, so this node is what gives assistive tools its role and
    // name.
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Link;
    node.label = std::string(caption);
    node.rect = r;
    ui.a11y().node(std::move(node));
    if (resp.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    // Keyboard focus lights the link just as the pointer does, so it can be found without a mouse.
    const float e = hover_progress(motion, id.value(), resp.hovered || resp.has_focus);
    const Color32 color = blend_color(palette.muted, palette.accent_text, e);
    const float top = r.center().y - g.size.y * 0.5f;
    paint_galley_at(ui.painter(), g, {r.min.x, top}, color);
    // The underline fades in with the hover value and is skipped while it would be barely visible.
    // At e = 0.5 its alpha factor is round(87.5) / 255 = 88 / 255, about 0.35; at e = 1 it is 175
    // / 255, about 0.69.
    if (e > 0.05f) {
        const float y = top + g.size.y;
        ui.painter().line_segment({r.min.x, y}, {r.max.x, y},
                                  {1.0f, color.gamma_multiply(std::round(175.0f * e) / 255.0f)});
    }
    // The queued command gets its own copy of the address, so it does not depend on the caller's
    // view staying alive.
    if (resp.clicked())
        ui.ctx().platform().commands.emplace_back(
            tk::viewport_command::OpenUrl{std::string(address)});
}

// The legal line's texts are centred on the links' height, so that the notice, the separators and
// the links share one baseline.
void about_legal_line(tk::Ui& ui, const ThemePalette& palette, const DialogTexts& texts,
                      const AboutRequest& request) {
    ui.horizontal(
        [&](tk::Ui& row) {
            // The gap of 6 points stands on both sides of a separator. `about_footer` reckons 18
            // points for a separator with its gaps, so a change here has to be matched there.
            row.set_spacing({6.0f, row.spacing().y});
            const tk::FontId font{.size_pt = 11.0f};
            row.label(texts[DialogText::MakerNotice], font, palette.muted);
            // An empty Website text drops the link together with its separator, so two dots never
            // stand side by side.
            if (!texts[DialogText::Website].empty()) {
                row.label("\xC2\xB7", font, palette.muted);
                about_link(row, palette, request.id.with("link-web"), texts[DialogText::Website],
                           product_page(request.product_id));
            }
            row.label("\xC2\xB7", font, palette.muted);
            about_link(row, palette, request.id.with("link-priv"), texts[DialogText::PrivacyPolicy],
                       kPrivacyPage);
        },
        kLinkHeight);
}

void about_buttons(tk::Ui& ui, const AboutRequest& request, const DialogTexts& texts,
                   AboutDecision& decision) {
    // The flag is tested first, so a hidden button is neither allocated nor painted. `decision` is
    // written only on a click and otherwise keeps the value the caller gave it.
    if (request.show_shortcuts && text_button(ui, {.text = texts[DialogText::Shortcuts],
                                                   .size = ButtonSize::Small,
                                                   .variant = ButtonVariant::Quiet,
                                                   .leading_icon = Icon{208}})
                                      .clicked())
        decision = AboutDecision::Shortcuts;
    if (request.show_notices && text_button(ui, {.text = texts[DialogText::Notices],
                                                 .size = ButtonSize::Small,
                                                 .variant = ButtonVariant::Quiet,
                                                 .leading_icon = Icon{54}})
                                    .clicked())
        decision = AboutDecision::Notices;
}

void about_footer(tk::Ui& ui, const ThemePalette& palette, const DialogTexts& texts,
                  const AboutRequest& request, AboutDecision& decision) {
    tk::Context& ctx = ui.ctx();
    const tk::FontId legal{.size_pt = 11.0f};
    // Adds up the three texts as `about_legal_line` draws them, with 18 points for each of the two
    // separators.
    const float legal_w = text_width(ctx, texts[DialogText::MakerNotice], legal) + 18.0f +
                          text_width(ctx, texts[DialogText::PrivacyPolicy], legal) + 18.0f +
                          text_width(ctx, texts[DialogText::Website], legal);
    float buttons_w = 0.0f;
    // The shortcuts button is estimated as its text plus a flat 40 points, while the notices
    // button is measured. The spec measured there must stay equal to the one drawn in
    // `about_buttons`, or the choice of layout rests on a wrong width.
    if (request.show_shortcuts)
        buttons_w +=
            text_width(ctx, texts[DialogText::Shortcuts], tk::FontId{.size_pt = 12.0f}) + 40.0f;
    // The 6-point gap counts only when a shortcuts button precedes this one.
    if (request.show_notices)
        buttons_w +=
            (buttons_w > 0.0f ? 6.0f : 0.0f) + measure_button({.text = texts[DialogText::Notices],
                                                               .size = ButtonSize::Small,
                                                               .variant = ButtonVariant::Quiet,
                                                               .leading_icon = Icon{54}},
                                                              ui);
    const float w = ui.available_size().x;
    if (about_footer_stacks(w, legal_w, buttons_w)) {
        ui.vertical([&](tk::Ui& col) {
            col.set_spacing({col.spacing().x, 6.0f});
            col.horizontal([&](tk::Ui& row) { about_buttons(row, request, texts, decision); });
            about_legal_line(col, palette, texts, request);
        });
        return;
    }
    ui.horizontal([&](tk::Ui& row) {
        // The row is stretched to the full width so that the right-to-left part ends at the
        // footer's right edge and not just after the legal line.
        row.set_min_width(w);
        about_legal_line(row, palette, texts, request);
        row.right_to_left([&](tk::Ui& end) {
            // Right to left: the notices button is drawn first, so it sits outermost.
            AboutRequest only = request;
            only.show_shortcuts = false;
            about_buttons(end, only, texts, decision);
            // A fresh copy brings back the requested `show_shortcuts`, so a button the caller hid
            // stays hidden here too. On screen the order is shortcuts, then notices, as in the
            // stacked layout.
            only = request;
            only.show_notices = false;
            about_buttons(end, only, texts, decision);
        });
    });
}

// The tile, the name, the version line, the tagline and description, and Copy Info.
bool about_information_block(tk::Ui& ui, const ThemePalette& palette, const AboutRequest& request,
                             const DialogTexts& texts) {
    bool copied = false;
    const float w = ui.available_size().x;
    // Centres by padding on the left, so `item_w` has to be known beforehand and match what the
    // item draws, or it sits off centre. An item wider than the room gets no padding. The padding
    // snaps to 1/32 point: for w = 400 and an item of 66.3, 166.85 becomes 5339 / 32 = 166.84375.
    const auto centred = [&](float item_w, auto&& item) {
        ui.horizontal([&](tk::Ui& row) {
            // Without this the row's own spacing would be added after the padding and push the
            // item to the right.
            row.set_spacing({0.0f, row.spacing().y});
            row.space(std::round(std::max((w - item_w) * 0.5f, 0.0f) * 32.0f) / 32.0f);
            item(row);
        });
    };
    // The vertical spacing is set to 0 so that the explicit spaces below are the only gaps. This
    // is the caller's own layout, not a child, so the old value is put back at the end.
    const tk::Vec2 spacing = ui.spacing();
    ui.set_spacing({spacing.x, 0.0f});
    {
        tk::Ui& col = ui;
        col.space(6.0f);
        centred(66.0f, [&](tk::Ui& row) {
            icon_tile(row, palette,
                      request.logo ? TileContent{request.logo} : TileContent{Icon{110}},
                      Tone::Accent, false, 66.0f, 0.0f);
        });
        col.space(14.0f);
        const tk::FontId name_font{.weight = tk::FontWeight::SemiBold, .size_pt = 22.0f};
        centred(text_width(col.ctx(), request.product_name, name_font),
                [&](tk::Ui& row) { row.label(request.product_name, name_font, palette.text); });
        col.space(8.0f);
        const std::string version = "v" + std::string(request.version);
        const std::string channel =
            std::string(about_build_text(request, texts)) + " \xC2\xB7 " + std::string(kPlatform);
        const tk::FontId mono11{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
        const tk::FontId mono115{.family = tk::FontFamily::Monospace, .size_pt = 11.5f};
        // The width of the chip is predicted as the version text plus 16, at least 28, and has to
        // follow what `status_chip` takes. A version of 30 and a channel of 180 give 46 + 8 + 180
        // = 234, so in a width of 472 the line starts at 119.
        const float line_w = std::max(text_width(col.ctx(), version, mono11) + 16.0f, 28.0f) +
                             8.0f + text_width(col.ctx(), channel, mono115);
        centred(line_w, [&](tk::Ui& row) {
            status_chip(row, palette, kNoIcon, version, Tone::Accent, 0.0f, false);
            row.space(8.0f);
            row.label(channel, mono115, palette.muted);
        });
        // Leaves 12 points on each side, but never goes below 180. With w = 472 the limit is 448:
        // a tagline of 200 stays on one line and starts at 136, while one of 600 wraps inside 448
        // and starts at 12.
        const float text_w = std::max(w - 24.0f, 180.0f);
        if (!request.tagline.empty()) {
            col.space(10.0f);
            const tk::FontId f{.size_pt = 12.5f};
            centred(std::min(text_width(col.ctx(), request.tagline, f), text_w), [&](tk::Ui& row) {
                row.set_max_width(text_w);
                row.label_wrapped(request.tagline, f, palette.muted);
            });
        }
        if (request.description) {
            col.space(8.0f);
            const tk::FontId f{.size_pt = 12.0f};
            centred(std::min(text_width(col.ctx(), *request.description, f), text_w),
                    [&](tk::Ui& row) {
                        row.set_max_width(text_w);
                        row.label_wrapped(*request.description, f,
                                          blend_color(palette.text, palette.muted, 0.22f));
                    });
        }
        col.space(12.0f);
        // Built on every pass, because `copy_button` takes the text before it is known whether it
        // will be clicked.
        const std::string info = about_info_text(request, col.ctx());
        // Only measured, never drawn: it stands for the button `copy_button` paints, so size and
        // icon should agree with that one. The position follows the Copy Info caption even when
        // the button shows the other caption.
        const TextButtonSpec measure{.text = texts[DialogText::CopyInfo],
                                     .size = ButtonSize::Small,
                                     .leading_icon = Icon{79}};
        centred(measure_button(measure, col), [&](tk::Ui& row) {
            copied = copy_button(row, request.id.with("copy-info"),
                                 {texts[DialogText::CopyInfo], texts[DialogText::Copied]}, info);
        });
    }
    ui.set_spacing(spacing);
    return copied;
}

// Takes one point of height in the column. The inset of 12 lines its left end up with the fact
// labels and the path.
void inset_divider(tk::Ui& ui, const ThemePalette& palette) {
    const tk::Rect r = ui.allocate({ui.available_size().x, 1.0f});
    ui.painter().line_segment(
        {r.min.x + 12.0f, r.center().y}, {r.max.x - 12.0f, r.center().y},
        {1.0f, blend_color(palette.border, palette.surface, palette.dark ? 0.42f : 0.35f)});
}

// One fact: the label on the left, the value right-aligned and cut to the room the label leaves;
// the row lights under the pointer, and a cut value shows whole in its hover text.
void spec_fact_row(tk::Ui& col, const ThemePalette& palette, tk::Id id, const AboutFact& fact) {
    const tk::Rect r = col.allocate({std::max(col.available_size().x, 160.0f), 28.0f});
    // Senses hover only, so a fact row takes no clicks.
    const tk::Response resp = col.interact(id, r, tk::Sense::Hover);
    ContextMotion motion(col.ctx(), palette.reduced_motion);
    const float e = hover_progress(motion, id.value(), resp.hovered);
    // Below this value the fill would be all but invisible. The theme colour's own alpha is
    // replaced by the hover alpha: in the dark theme e = 0.5 gives 75. The clamp keeps the result
    // at 150 or less, so the cast to a byte cannot overflow.
    if (e > 0.005f) {
        const tk::StraightColor subtle = palette.subtle.to_straight();
        const auto alpha = static_cast<std::uint8_t>(
            std::lround(std::clamp(e, 0.0f, 1.0f) * (palette.dark ? 150.0f : 130.0f)));
        col.painter().rect_filled(
            tk::Rect{{r.min.x + 4.0f, r.min.y + 1.0f}, {r.max.x - 4.0f, r.max.y - 1.0f}},
            tk::CornerRadii::same(6.0f),
            tk::Color32::from_rgba_unmultiplied(subtle.r, subtle.g, subtle.b, alpha));
    }
    const tk::FontId label_font{.size_pt = 11.8f};
    const tk::Galley label = layout_line(col.ctx(), fact.label, label_font);
    paint_galley_at(col.painter(), label, {r.min.x + 12.0f, r.center().y - label.size.y * 0.5f},
                    palette.muted);
    const tk::FontId value_font =
        fact.monospace ? tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 11.5f}
                       : label_font;
    const float label_end = r.min.x + 12.0f + label.size.x;
    // Keeps 12 points free at the right edge and 14 after the label, but grants the value at least
    // 60. In a row from 0 to 400 with a label of 100, the label ends at 112 and the room is 400 -
    // 26 - 112 = 262.
    const float room = std::max(r.max.x - 12.0f - 14.0f - label_end, 60.0f);
    const ElidedText value = elide_to_width(col.ctx(), fact.value, value_font, room);
    // Right-aligns the value, yet starts it no closer than 10 points after the label: when the
    // label is very long, the gap wins over the right edge.
    const float x = std::max(r.max.x - 12.0f - value.galley.size.x, label_end + 10.0f);
    paint_galley_at(col.painter(), value.galley, {x, r.center().y - value.galley.size.y * 0.5f},
                    palette.text);
    if (value.shortened)
        hover_tooltip(col, resp, fact.value);
}

// The location: a 36-point row inside margins of 12 left, 8 right and 6 above and below, with
// "Open Folder" at its right end and, left of it, the path as shown (from "~" under a home
// folder) over the full path, each cut to the room; the full path is the hover text. True when
// Open Folder was pressed.
bool location_row(tk::Ui& col, const ThemePalette& palette, tk::Id id, const AboutLocation& at,
                  const DialogTexts& texts) {
    const float w = std::max(col.available_size().x, 160.0f);
    // The whole frame is allocated at once; the button and the path are then placed inside it by
    // rectangle.
    const tk::Rect frame = col.allocate({w, 36.0f + 12.0f});
    const tk::Rect row{{frame.min.x + 12.0f, frame.min.y + 6.0f},
                       {frame.max.x - 8.0f, frame.max.y - 6.0f}};
    const TextButtonSpec open{.text = texts[DialogText::OpenFolder],
                              .size = ButtonSize::Small,
                              .variant = ButtonVariant::Quiet,
                              .leading_icon = Icon{51}};
    // The button is measured before it is placed, because the path gets whatever width it leaves.
    const float button_w = std::min(measure_button(open, col), row.width());
    tk::Ui end =
        col.child(tk::Rect{{row.max.x - button_w, row.min.y}, row.max},
                  tk::Layout{.direction = tk::Direction::LeftToRight, .cross_size = row.height()},
                  id.with("open"));
    const bool pressed = text_button(end, open).clicked();

    const float right = row.max.x - button_w - 10.0f;
    // With a frame from 0 to 472 the row runs from 12 to 464; a button of 110 starts at 354, and
    // the column ends 10 points before it, at 344. The column keeps at least 60 points however
    // wide the button is.
    const tk::Rect column{row.min, {std::max(right, row.min.x + 60.0f), row.max.y}};
    const std::string shown = shorten_location(at.path);
    const ElidedText display =
        elide_to_width(col.ctx(), shown, tk::FontId{.size_pt = 11.2f}, column.width());
    // Each line is cut on its own, since the two differ in text and font and so run out of room at
    // different places.
    const ElidedText full = elide_to_width(
        col.ctx(), at.path, tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 11.3f},
        column.width());
    // Both lines are centred as one block: two lines of 14 points with the gap of 2 make 30, which
    // leaves 3 above and below in the 36-point row.
    const float block = display.galley.size.y + 2.0f + full.galley.size.y;
    const float top = column.center().y - block * 0.5f;
    const tk::Painter painter = col.painter().with_clip(column);
    paint_galley_at(painter, display.galley, {column.min.x, top}, palette.text);
    paint_galley_at(painter, full.galley, {column.min.x, top + display.galley.size.y + 2.0f},
                    palette.muted);
    // Only the path column is sensed, so pointing at the button does not bring up the path. Unlike
    // in the fact rows, the hover text does not depend on a cut, because the upper line may
    // already have left out the home folder.
    const tk::Response resp = col.interact(id.with("path"), column, tk::Sense::Hover);
    hover_tooltip(col, resp, at.path);
    return pressed;
}

// The facts and the location; true when the location's Open Folder was pressed.
bool about_facts_group(tk::Ui& ui, const ThemePalette& palette, const AboutRequest& request,
                       const DialogTexts& texts) {
    bool open = false;
    // With no facts and no location, not even an empty frame is drawn.
    if (request.facts.empty() && !request.location)
        return false;
    const tk::Frame frame{.inner_margin = {0.0f, 4.0f},
                          .fill = palette.dark ? palette.surface : palette.background,
                          .stroke = {1.0f, palette.border},
                          .radii = tk::CornerRadii::same(10.0f)};
    const float w = std::max(ui.available_size().x, 180.0f);
    const tk::Id group = request.id.with("facts");
    ui.frame(group, frame, [&](tk::Ui& col) {
        // Equal minimum and maximum widths hold the frame at `w`, whatever its content would take.
        col.set_min_width(w);
        col.set_max_width(w);
        col.set_spacing({col.spacing().x, 0.0f});
        for (std::size_t i = 0; i < request.facts.size(); ++i) {
            // Dividers go between rows only: three facts get two, and the location adds one more
            // only when facts stand above it.
            if (i > 0)
                inset_divider(col, palette);
            // The index is part of the id, so facts with equal labels keep separate hover states.
            // Inserting a fact shifts the ids of those after it.
            spec_fact_row(col, palette, group.with("spec-fact").with(i), request.facts[i]);
        }
        if (request.location) {
            if (!request.facts.empty())
                inset_divider(col, palette);
            open = location_row(col, palette, group.with("location"), *request.location, texts);
        }
    });
    return open;
}

}  // namespace

// Works on the text alone and does not ask which home folder is the current user's.
// "/home/user/docs" has its next slash at index 10 and becomes "~/docs".
std::string shorten_location(std::string_view path) {
    for (const std::string_view root : {std::string_view("/home/"), std::string_view("/Users/")}) {
        if (!path.starts_with(root))
            continue;
        const std::size_t slash = path.find('/', root.size());
        // "/home/user" has no slash after the name and "/home//x" has an empty name; both come
        // back unchanged.
        if (slash == std::string_view::npos || slash == root.size())
            return std::string(path);
        return "~" + std::string(path.substr(slash));
    }
    return std::string(path);
}

// Matches the id exactly; an empty or unknown one gets the home page. The results view string
// literals, so they stay valid for the whole run.
std::string_view product_page(std::string_view product_id) {
    if (product_id == "dizirev")
        return "https://ostrun.software/dizirev";
    return kMakerHome;
}

// Keeps at least 16 points between the legal line and the buttons. Widths of 300 and 160 need 476,
// so 476 stays on one row and 472 stacks. Without buttons there is nothing to stack, however
// narrow the footer is.
bool about_footer_stacks(float available, float legal_width, float buttons_width) {
    return buttons_width > 0.0f && available < legal_width + buttons_width + 16.0f;
}

std::string about_info_text(const AboutRequest& request, tk::Context& ctx) {
    const DialogTexts& texts = dialog_texts(ctx);
    std::string out;
    // Ends each line with a line feed, including the last one, which is why the end is trimmed
    // below.
    const auto line = [&](std::string_view a, std::string_view sep, std::string_view b) {
        out.append(a).append(sep).append(b).push_back('\n');
    };
    line(request.product_name, " v", request.version);
    line(texts[DialogText::Build], ": ", about_build_text(request, texts));
    line(texts[DialogText::Platform], ": ", kPlatform);
    for (const AboutFact& f : request.facts)
        line(f.label, ": ", f.value);
    // The path is copied in full, not in the shortened form the sheet shows.
    if (request.location)
        line(request.location->label, ": ", request.location->path);
    // Also strips blanks, so a last fact with an empty value ends in "Label:" without the space;
    // earlier lines keep theirs.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

AboutDecision about_sheet(const AboutRequest& request, tk::Ui& ui) {
    tk::Context& ctx = ui.ctx();
    const DialogTexts& texts = dialog_texts(ctx);
    const ThemePalette palette = ui_theme(ui);
    const SheetSpec spec{.mark = SheetMark::plain(Tone::Accent, true),
                         .id = request.id,
                         .close_label = texts[DialogText::Close],
                         .width = dialog_sheet_width(request.width)};
    // The footer callback writes here by reference, so this has to outlive the `present_sheet`
    // call and is read only after it.
    AboutDecision footer_decision = AboutDecision::None;
    const SheetFooter footer = [&](tk::Ui& f) {
        about_footer(f, palette, texts, request, footer_decision);
    };
    struct BodyResult {
        bool copied = false;
        bool open = false;
    };
    const auto outcome = present_sheet<BodyResult>(
        spec, ui,
        [&](tk::Ui& b) {
            return sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
                BodyResult r;
                r.copied = about_information_block(body, palette, request, texts);
                body.space(14.0f);
                r.open = about_facts_group(body, palette, request, texts);
                // The divider and its spaces belong to the extra content and are left out with it.
                if (request.extra) {
                    body.space(14.0f);
                    hairline_divider(body, palette);
                    body.space(12.0f);
                    request.extra(body);
                }
                return r;
            });
        },
        &footer);
    // At most one decision leaves a pass, and the order of the tests settles ties. Dismissal comes
    // last, so when a button is pressed in the pass that also dismisses the sheet, the button's
    // decision is returned and not `Closed`.
    AboutDecision decision = AboutDecision::None;
    if (outcome.body.copied)
        decision = AboutDecision::CopiedInfo;
    else if (outcome.body.open)
        decision = AboutDecision::OpenFolder;
    else if (footer_decision != AboutDecision::None)
        decision = footer_decision;
    else if (outcome.dismissed)
        decision = AboutDecision::Closed;
    // Called on every pass, with `None` too, so that a click from a discarded pass can still be
    // returned by a later one.
    return carry_decision(ctx, request.id.with("decision"), AboutDecision::None, decision);
}

}  // namespace dizirev::kit
