#include "kit/widgets/status_line.hpp"

#include <algorithm>
#include <utility>

#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

constexpr tk::FontId kSideFont{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
constexpr tk::FontId kMessageFont{.family = tk::FontFamily::Proportional, .size_pt = 11.5f};

}  // namespace

Color32 status_line_message_color(const ThemePalette& palette, BadgeTone tone) {
    struct Share {
        float dark;
        float light;
    };
    static constexpr Share kShares[] = {
        {0.35f, 0.35f}, {0.35f, 0.65f}, {0.32f, 0.62f}, {0.38f, 0.68f}, {0.36f, 0.72f}};
    const Share s = kShares[std::min<std::size_t>(static_cast<std::size_t>(tone), 4)];
    return blend_color(palette.text, badge_tone_color(palette, tone),
                       palette.dark ? s.dark : s.light);
}

Icon status_line_icon(BadgeTone tone) {
    switch (tone) {
        case BadgeTone::Accent:
            return Icon{132};
        case BadgeTone::Success:
            return Icon{139};
        case BadgeTone::Warning:
            return Icon{133};
        case BadgeTone::Danger:
            return Icon{134};
        case BadgeTone::Neutral:
            break;
    }
    return kNoIcon;
}

std::string status_line_side_string(const StatusLine& line) {
    if (line.side_text)
        return std::string(*line.side_text);
    std::string out;
    for (const std::string& item : line.side_items) {
        if (!out.empty())
            out += " · ";
        out += item;
    }
    return out;
}

StatusLineLayout status_line_layout(tk::Rect row, BadgeTone tone, float side_width,
                                    float message_width) {
    StatusLineLayout out;
    out.row = row;
    const float row_w = row.width();
    const float mid = row.center().y;
    const bool toned = tone != BadgeTone::Neutral;
    // The side area: at most half the row, at the right end, with a gap of up to 8 before it.
    const float h = std::min(row_w * 0.5f, std::max(0.0f, side_width));
    out.gap = h > 0.0f ? std::min(row_w - h, 8.0f) : 0.0f;
    out.side = tk::Rect{{row.max.x - h, row.min.y}, {row.max.x, row.max.y}};
    // The message area between the pill or dot and the side area.
    const float start = row.min.x + (toned ? 26.0f : 14.0f);
    const float end = out.side.min.x - out.gap - (toned ? 8.0f : 0.0f);
    out.message = tk::Rect{{start, row.min.y}, {end, row.max.y}};
    if (toned) {
        const float area_w = std::max(0.0f, out.message.width());
        const float pill_w = std::min(std::min(message_width, area_w) + 34.0f, row_w);
        // A pill of 20 or less would show nothing readable: neither it nor the icon is drawn.
        if (pill_w > 20.0f) {
            out.pill = tk::Rect::from_min_size({row.min.x, mid - 10.5f}, {pill_w, 21.0f});
            out.icon =
                tk::Rect::from_min_size({row.min.x + 13.0f - 6.5f, mid - 6.5f}, {13.0f, 13.0f});
        }
    } else {
        out.dot = tk::Vec2{row.min.x + 3.5f, mid};
    }
    return out;
}

tk::Response show_status_line(tk::Ui& ui, const StatusLine& line, const ThemePalette& palette) {
    // 1. The row: the available width, at most 29 high, hover only.
    const tk::Vec2 avail = ui.available_size();
    const tk::Rect row = ui.allocate(
        {std::max(0.0f, avail.x), std::min(std::max(0.0f, avail.y), kStatusLineMaxHeight)});
    const tk::Id id = line.id.with("status-line");
    const bool visible = ui.add_item(id, row);
    tk::Response r = ui.interact(id, row, tk::Sense::Hover);
    tk::A11yNode node;
    node.id = id;
    node.role = tk::Role::Label;
    node.label = std::string(line.message);
    node.rect = row;
    node.enabled = ui.enabled();
    ui.a11y().node(std::move(node));
    if (!visible)
        return r;

    // 2.-3. Measure and lay out.
    const std::string side = status_line_side_string(line);
    const float side_w = side.empty() ? 0.0f : text_width(ui.ctx(), side, kSideFont);
    const float message_w = text_width(ui.ctx(), line.message, kMessageFont);
    const StatusLineLayout layout = status_line_layout(row, line.tone, side_w, message_w);
    const Color32 base = badge_tone_color(palette, line.tone);
    const tk::Painter p = ui.painter();
    const float mid = row.center().y;

    // 4.-5. The pill and icon, or the neutral dot.
    if (layout.pill) {
        const auto radii = tk::CornerRadii::same(6.0f);
        p.rect_filled(*layout.pill, radii, base.gamma_multiply(palette.dark ? 0.14f : 0.11f));
        p.rect_stroke(*layout.pill, radii,
                      {1.0f, base.gamma_multiply(palette.dark ? 0.36f : 0.32f)},
                      tk::StrokeKind::Inside);
        paint_icon(status_line_icon(line.tone), p, *layout.icon, base);
    }
    if (layout.dot)
        p.circle_filled(*layout.dot, 3.2f, base);

    // 6. The message, cut with "…" to its area.
    const float area_w = layout.message.width();
    if (area_w > 4.0f) {
        const ElidedText e = elide_to_width(ui.ctx(), line.message, kMessageFont, area_w);
        paint_galley_at(p.with_clip(layout.message), e.galley,
                        {layout.message.min.x, mid - e.galley.size.y * 0.5f},
                        status_line_message_color(palette, line.tone));
    }
    // The side string, one line in its area (the scope keeps the row's opacity). A string wider
    // than the area (it takes at most half the row) ends in "…" at a whole character, so no glyph
    // is cut through at the area's edge.
    if (layout.side.width() > 0.0f) {
        tk::Ui side_ui = ui.child(layout.side, tk::Layout{}, line.id.with("performance"));
        side_ui.set_clip(layout.side);
        const ElidedText e = elide_to_width(ui.ctx(), side, kSideFont, layout.side.width());
        paint_galley_at(side_ui.painter(), e.galley,
                        {layout.side.min.x, mid - e.galley.size.y * 0.5f}, palette.muted);
    }

    const bool overflow = message_w > std::max(0.0f, area_w) + 0.5f;

    // 7. The tooltip: message and detail, or the whole message when it did not fit.
    if (line.detail || overflow) {
        std::string tip(line.message);
        if (line.detail) {
            tip += '\n';
            tip += *line.detail;
        }
        hover_tooltip(ui, r, tip);
    }
    return r;
}

}  // namespace dizirev::kit
