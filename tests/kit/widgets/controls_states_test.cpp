// The states a user must be able to tell apart on every kit button: a disabled button and a
// checked one never look like the same button at rest, whatever its variant, palette or control
// style; the focus ring is concentric with the frame it is drawn in; and the colours that mark a
// control's edge, its state or its focus stand out from what lies behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kit/chrome/window_control.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fields/search_box.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/contrast.hpp"
#include "kit/widgets/toggle.hpp"
#include "tests/kit/widgets/controls_fixture.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

constexpr ButtonVariant kVariants[] = {ButtonVariant::Accent, ButtonVariant::Neutral,
                                       ButtonVariant::Quiet, ButtonVariant::DangerSoft,
                                       ButtonVariant::Danger};

const char* variant_name(ButtonVariant v) {
    constexpr const char* names[] = {"Accent", "Neutral", "Quiet", "DangerSoft", "Danger"};
    return names[static_cast<int>(v)];
}

// `fg` (premultiplied) laid over the opaque `bg`.
Color32 over(Color32 fg, Color32 bg) {
    const auto ch = [&](std::uint8_t f, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::min(255, f + (b * (255 - fg.a) + 127) / 255));
    };
    return {ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b), 255};
}

int channel_distance(Color32 a, Color32 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Rect bounds(const std::vector<Vec2>& points) {
    Rect r{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const Vec2 p : points)
        r = {{std::min(r.min.x, p.x), std::min(r.min.y, p.y)},
             {std::max(r.max.x, p.x), std::max(r.max.y, p.y)}};
    return r;
}

bool same_rect(Rect a, Rect b) {
    return std::fabs(a.min.x - b.min.x) < 0.01f && std::fabs(a.min.y - b.min.y) < 0.01f &&
           std::fabs(a.max.x - b.max.x) < 0.01f && std::fabs(a.max.y - b.max.y) < 0.01f;
}

// What a user sees of a button: its frame laid over the window's background, and its label or
// glyph laid over that frame.
struct Look {
    Color32 frame;
    Color32 content;
};

// The look of the button painted into `rect`: the frame is the fill covering the whole
// rectangle (none for a transparent frame); the content is the first text of a text button, or
// the first stroke or fill of an icon button that lies within its glyph square `glyph`.
Look look_of(const test::ControlsBench& b, Rect rect, std::optional<Rect> glyph) {
    Color32 frame = b.palette.background;
    std::optional<Color32> content;
    const auto in_glyph = [&](Rect at) {
        return glyph && at.width() < glyph->width() + 1.0f && glyph->contains(at.center());
    };
    for (const auto& s : b.sink.shapes) {
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape)) {
            if (same_rect(bounds(f->points), rect))
                frame = over(f->fill, frame);
            else if (!content && in_glyph(bounds(f->points)))
                content = f->fill;
        } else if (const auto* t = std::get_if<tk::shape::Text>(&s.shape)) {
            if (!content && !glyph)
                content = t->color;
        } else if (const auto* p = std::get_if<tk::shape::Path>(&s.shape)) {
            if (!content && in_glyph(bounds(p->points)))
                content = p->stroke.color;
        }
    }
    return {frame, over(content.value_or(Color32::transparent()), frame)};
}

enum class Widget { Text, Icon };
enum class State { Rest, Disabled, Checked };

// Paints one button of `variant` in `state` at rest (no hover, no press) and returns its look.
Look paint(const ThemePalette& palette, bool flat, Widget widget, ButtonVariant variant,
           State state) {
    test::ControlsBench b;
    b.palette = palette;
    b.palette.reduced_motion = true;
    Rect rect;
    std::optional<Rect> glyph;
    b.scene = [&](tk::Ui& ui) {
        ui.ctx().memory().insert(tk::Id::of(kControlStyleId),
                                 ControlStyle{static_cast<std::uint8_t>(flat ? 3 : 2)});
        ui.set_enabled(state != State::Disabled);
        rect = Rect::from_min_size({20, 20}, {80, 28});
        if (widget == Widget::Text) {
            paint_text_button(ui,
                              {.text = "Export",
                               .checked = state == State::Checked,
                               .size = ButtonSize::Medium,
                               .variant = variant},
                              rect, {});
        } else {
            rect = Rect::from_min_size({20, 20}, {28, 28});
            const IconButtonSpec spec{.glyph = Icon{10},
                                      .active = state == State::Checked,
                                      .variant = variant,
                                      .size = ButtonSize::Medium};
            glyph = icon_button_glyph_rect(spec, rect, true, flat, false);
            paint_icon_button(ui, spec, rect, {});
        }
    };
    b.settle();
    return look_of(b, rect, glyph);
}

// A state shows when its frame or its content moves by at least this much in some channel.
constexpr int kVisible = 16;

TEST(ButtonStates, DisabledAndCheckedNeverLookLikeRest) {
    for (const bool dark : {true, false}) {
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        for (const bool flat : {false, true}) {
            for (const Widget widget : {Widget::Text, Widget::Icon}) {
                for (const ButtonVariant variant : kVariants) {
                    SCOPED_TRACE(testing::Message()
                                 << (dark ? "dark" : "light") << (flat ? " flat " : " depth ")
                                 << (widget == Widget::Text ? "text " : "icon ")
                                 << variant_name(variant));
                    const Look rest = paint(palette, flat, widget, variant, State::Rest);
                    for (const State state : {State::Disabled, State::Checked}) {
                        SCOPED_TRACE(state == State::Disabled ? "disabled" : "checked");
                        const Look seen = paint(palette, flat, widget, variant, state);
                        EXPECT_GE(std::max(channel_distance(seen.frame, rest.frame),
                                           channel_distance(seen.content, rest.content)),
                                  kVisible);
                    }
                }
            }
        }
    }
}

// A checked button's label or glyph stays readable on its fill, and its focus ring stands out
// from the fill it lies on at rest, hovered (focus shows the hover fill) and checked.
TEST(ButtonStates, CheckedLabelsAndFocusRingsReachTheirContrast) {
    for (const bool dark : {true, false}) {
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        for (const ButtonVariant variant : kVariants) {
            SCOPED_TRACE(testing::Message()
                         << (dark ? "dark " : "light ") << variant_name(variant));
            const ControlColors checked = control_colors(p, variant, true, std::nullopt);
            const Color32 checked_fill = over(checked.fill, p.background);
            EXPECT_GE(contrast_ratio(checked.content, checked_fill), kTextContrast);
            // The ring stands out from the window around the control, and the ring or its inner
            // line from the fill it lies on.
            const FocusRingColors ring = focus_ring_colors(p, variant);
            EXPECT_GE(contrast_ratio(ring.ring, p.background), kNonTextContrast);
            for (const bool active : {false, true}) {
                const ControlColors c = control_colors(p, variant, active, std::nullopt);
                const Color32 fill = over(c.hover_fill, p.background);
                EXPECT_GE(contrast_ratio(ring.inner.value_or(ring.ring), fill), kNonTextContrast);
            }
        }
    }
}

// A coloured key's label is its key colour, darkened or lightened toward the text colour as far
// as it must to read on the key's face (an amber key's label in the light palette read at 1.97:1).
TEST(ButtonStates, CheckedKeyLabelsReadOnTheirFace) {
    const Color32 keys[] = {Color32::from_hex(0xE8A33A), Color32::from_hex(0x3FB7A0),
                            Color32::from_hex(0xE25C5C), Color32::from_hex(0x4F5DF0)};
    for (const bool dark : {true, false}) {
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        for (const Color32 key : keys) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << int(key.r) << ","
                                            << int(key.g) << "," << int(key.b));
            test::ControlsBench b;
            b.palette = p;
            b.palette.reduced_motion = true;
            b.scene = [&](tk::Ui& ui) {
                ui.ctx().memory().insert(tk::Id::of(kControlStyleId), ControlStyle{3});
                paint_text_button(ui, {.text = "Limiter", .tint = key, .checked = true},
                                  Rect::from_min_size({20, 20}, {90, 28}), {});
            };
            b.settle();
            const auto fills = b.shapes<tk::shape::ConvexFill>();
            const auto texts = b.shapes<tk::shape::Text>();
            ASSERT_FALSE(fills.empty());
            ASSERT_FALSE(texts.empty());
            EXPECT_GE(contrast_ratio(texts.front().color, fills.front().fill), kTextContrast);
        }
    }
}

// In the depth style a coloured key sits in a well; the well comes from the palette: a recess
// darker than a dark background, and under a light palette a grey that stands 3:1 from the
// background (not the black frame of a hardware panel).
TEST(ButtonStates, KeyWellFollowsThePalette) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ControlsBench b;
        b.palette = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        b.palette.reduced_motion = true;
        b.scene = [&](tk::Ui& ui) {
            ui.ctx().memory().insert(tk::Id::of(kControlStyleId), ControlStyle{2});
            paint_icon_button(ui, {.key_colour = Color32::from_hex(0xE8A33A), .glyph = Icon{211}},
                              Rect::from_min_size({20, 20}, {34, 34}), {});
        };
        b.settle();
        const auto fills = b.shapes<tk::shape::ConvexFill>();
        ASSERT_FALSE(fills.empty());
        const Color32 well = fills.front().fill;
        if (dark) {
            EXPECT_LT(relative_luminance(well), relative_luminance(b.palette.background));
        } else {
            EXPECT_GE(contrast_ratio(well, b.palette.background), kNonTextContrast);
            EXPECT_GT(relative_luminance(well), relative_luminance(b.palette.muted));
        }
    }
}

// The signed distance from `p` to the edge of `rect` with corner radius `radius` (negative
// inside).
float rounded_rect_distance(Rect rect, float radius, Vec2 p) {
    const Vec2 c = rect.center();
    const float hx = rect.width() * 0.5f - radius;
    const float hy = rect.height() * 0.5f - radius;
    const float qx = std::fabs(p.x - c.x) - hx;
    const float qy = std::fabs(p.y - c.y) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The corner radius of a rounded rectangle's outline: how far in from the left its top edge
// starts.
float corner_radius_of(const std::vector<Vec2>& points) {
    const Rect r = bounds(points);
    float start = r.max.x;
    for (const Vec2 p : points)
        if (std::fabs(p.y - r.min.y) < 1e-3f)
            start = std::min(start, p.x);
    return start - r.min.x;
}

// The ring's path runs 0.75 inside the frame's edge all the way round, corners included: its
// 1.5-point stroke covers the outermost 1.5 points of the frame and nothing outside it (with the
// frame's radius at an inset of 0.75 the ring's corners stood out of the frame's, or left a
// sliver of the frame outside).
TEST(FocusRing, ConcentricWithTheFrameInEveryStyle) {
    struct Case {
        const char* name;
        bool flat;
        bool key;
        Widget widget;
        ButtonVariant variant = ButtonVariant::Neutral;
        bool light = false;
    };
    const Case cases[] = {
        {"depth text", false, false, Widget::Text},
        {"flat text", true, false, Widget::Text},
        {"depth icon", false, false, Widget::Icon},
        {"flat icon", true, false, Widget::Icon},
        {"depth key", false, true, Widget::Icon},
        // The light palette's accent ring has its inner line, 1.5 further in.
        {"light accent depth text", false, false, Widget::Text, ButtonVariant::Accent, true},
        {"light danger flat icon", true, false, Widget::Icon, ButtonVariant::Danger, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ControlsBench b;
        if (c.light)
            b.palette = ThemePalette::light_palette();
        b.palette.reduced_motion = true;
        const Rect rect =
            Rect::from_min_size({20.3f, 20.6f}, {c.widget == Widget::Text ? 80.0f : 28.0f, 28.0f});
        b.scene = [&](tk::Ui& ui) {
            ui.ctx().memory().insert(tk::Id::of(kControlStyleId),
                                     ControlStyle{static_cast<std::uint8_t>(c.flat ? 3 : 2)});
            const ControlInteraction focused{.hover = 1.0f, .focus_visible = true};
            if (c.widget == Widget::Text)
                paint_text_button(
                    ui, {.text = "Export", .size = ButtonSize::Medium, .variant = c.variant}, rect,
                    focused);
            else
                paint_icon_button(ui,
                                  {.key_colour = c.key ? std::optional(Color32::from_hex(0xE8A33A))
                                                       : std::nullopt,
                                   .glyph = Icon{10},
                                   .variant = c.variant,
                                   .size = ButtonSize::Medium},
                                  rect, focused);
        };
        b.settle();
        // The frame's outline as painted: its first fill over the whole rectangle.
        std::optional<float> frame_radius;
        for (const auto& f : b.shapes<tk::shape::ConvexFill>())
            if (!frame_radius && same_rect(bounds(f.points), rect))
                frame_radius = corner_radius_of(f.points);
        ASSERT_TRUE(frame_radius.has_value());
        std::optional<tk::shape::Path> ring;
        std::optional<tk::shape::Path> inner;
        for (const auto& p : b.shapes<tk::shape::Path>()) {
            if (p.stroke.width == 1.5f)
                ring = p;
            else if (ring && p.stroke.width == 1.0f)
                inner = p;
        }
        ASSERT_TRUE(ring.has_value());
        for (const Vec2 p : ring->points)
            EXPECT_NEAR(rounded_rect_distance(rect, *frame_radius, p), -0.75f, 0.03f)
                << "at " << p.x << ", " << p.y << " (frame radius " << *frame_radius << ")";
        ASSERT_EQ(inner.has_value(), c.light);
        if (inner) {
            EXPECT_EQ(inner->stroke.color, b.palette.on_accent);
            for (const Vec2 p : inner->points)
                EXPECT_NEAR(rounded_rect_distance(rect, *frame_radius, p), -2.0f, 0.03f);
        }
    }
}

// The switch: its Off track and its focus ring stand 3:1 from what the switch lies on (a light
// Off track read at 1.2:1), the knob stands out from the Off track, and the ring is concentric
// with the track, 2.5 points out.
TEST(ToggleContrast, OffTrackAndFocusRingStandOut) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::ControlsBench b;
        b.palette = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        b.palette.reduced_motion = true;
        bool off = false;
        tk::Rect rect;
        b.scene = [&](tk::Ui& ui) { rect = toggle_switch(ui, {.text = "Loop"}, off).rect; };
        b.settle();
        b.frame({tk::test::key(tk::Key::Tab)});
        b.frame();
        const auto fills = b.shapes<tk::shape::ConvexFill>();
        ASSERT_FALSE(fills.empty());
        const Color32 track = fills.front().fill;
        const Rect track_rect = bounds(fills.front().points);
        for (const Color32 behind : {b.palette.background, b.palette.surface, b.palette.raised})
            EXPECT_GE(contrast_ratio(track, behind), kNonTextContrast);
        EXPECT_GE(contrast_ratio(track, Color32::from_rgb(255, 255, 255)), kNonTextContrast);

        std::optional<tk::shape::Path> ring;
        for (const auto& p : b.shapes<tk::shape::Path>())
            if (p.stroke.width == 1.5f)
                ring = p;
        ASSERT_TRUE(ring.has_value());
        EXPECT_FALSE(off);
        for (const Color32 behind : {b.palette.background, b.palette.surface, b.palette.raised})
            EXPECT_GE(contrast_ratio(ring->stroke.color, behind), kNonTextContrast);
        // The ring's path lies 2.5 + 0.75 outside the track's edge everywhere.
        for (const Vec2 p : ring->points)
            EXPECT_NEAR(rounded_rect_distance(track_rect, 9.0f, p), 3.25f, 0.03f);
    }
}

// Window buttons of a window without the input focus stand 3:1 from the title bar, and the
// keyboard focus ring stands 3:1 from every disc it is drawn on.
TEST(WindowControlContrast, InactiveDiscsAndRingsStandOut) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        const WindowChromeColors chrome{.fill = p.background,
                                        .text = p.text,
                                        .weak_text = p.muted,
                                        .outline = p.border,
                                        .accent = p.accent};
        for (const WindowControl control :
             {WindowControl::Close, WindowControl::Minimise, WindowControl::Maximise}) {
            for (const bool active : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << static_cast<int>(control) << " active " << active);
                const Color32 disc = window_control_disc(chrome, control, active, false);
                if (!active) {
                    EXPECT_GE(contrast_ratio(disc, chrome.fill), kNonTextContrast);
                }
                EXPECT_GE(contrast_ratio(window_control_ring(chrome, disc), disc),
                          kNonTextContrast);
            }
        }
    }
}

// An enabled field's edge stands 3:1 from its fill and from the window (it read at 1.1:1 in both
// palettes); a disabled field keeps its soft edge.
TEST(FieldOutline, VisibleInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        const Color32 edge = search_box_border(p, true, 0.0f);
        EXPECT_GE(contrast_ratio(edge, search_box_fill(p, true)), kNonTextContrast);
        EXPECT_GE(contrast_ratio(edge, p.background), kNonTextContrast);
        EXPECT_LT(contrast_ratio(search_box_border(p, false, 0.0f), search_box_fill(p, false)),
                  kNonTextContrast);
        EXPECT_EQ(search_box_border(p, true, 1.0f), p.accent);
    }
}

TEST(Contrast, RatiosAndReaching) {
    const Color32 black = Color32::from_rgb(0, 0, 0);
    const Color32 white = Color32::from_rgb(255, 255, 255);
    EXPECT_NEAR(contrast_ratio(black, white), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(white, black), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(white, white), 1.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(Color32::from_rgb(118, 118, 118), white), 4.54, 0.01);
    // The first mix that reaches the ratio, and the far colour when none does.
    const Color32 grey = reach_contrast(white, black, {white}, 3.0);
    EXPECT_GE(contrast_ratio(grey, white), 3.0);
    EXPECT_LT(contrast_ratio(grey, white), 3.15);
    EXPECT_EQ(reach_contrast(white, white, {white}, 3.0), white);
    EXPECT_EQ(reach_contrast(black, white, {white}, 1.0), black);
    EXPECT_EQ(more_contrasting(black, white, Color32::from_rgb(30, 30, 30)), white);
    EXPECT_EQ(more_contrasting(black, white, Color32::from_rgb(230, 230, 230)), black);
}

}  // namespace
}  // namespace dizirev::kit
