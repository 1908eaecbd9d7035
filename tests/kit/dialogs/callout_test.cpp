// The toned callout: each tone's icon and colours, and its action button.
#include <gtest/gtest.h>

#include <variant>

#include "kit/dialogs/callout.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/painter.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

// The card as drawn: its fill, its outline and the icon's colour, with the tone colour T taken
// from the palette here (not from the callout's own helpers).
TEST(Callout, EachToneHasItsIconAndTint) {
    struct Case {
        Tone tone;
        Icon icon;
        // A pointer to member, not a colour, so one table row serves both palettes: p.*c.t reads
        // the dark colour in the first pass and the light one in the second.
        Color32 ThemePalette::*t;
    };
    const Case cases[] = {{Tone::Neutral, Icon{132}, &ThemePalette::muted},
                          {Tone::Accent, Icon{132}, &ThemePalette::accent_text},
                          {Tone::Success, Icon{131}, &ThemePalette::success},
                          {Tone::Warning, Icon{133}, &ThemePalette::warning},
                          {Tone::Danger, Icon{134}, &ThemePalette::danger}};
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        test::SheetBench b;
        b.palette = p;
        tk::RecordingSink sink;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (p.dark ? "dark " : "light ") << static_cast<int>(c.tone));
            EXPECT_EQ(callout_icon(c.tone), c.icon);
            // The sink outlives the frames, so it is emptied at the start of each draw; after the
            // settle it holds the shapes of the last frame alone, and the indexes 0 and 1 below
            // count from that frame's first shape.
            b.scene = [&](tk::Ui& ui) {
                sink.shapes.clear();
                // A second Ui over the same context, rectangle and id, but painting into the sink,
                // so the callout is laid out as usual while its shapes can be inspected.
                tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
                show_callout({.message = "Saved", .id = tk::Id::of("tone"), .tone = c.tone},
                             recorded);
            };
            b.settle(3);
            const Color32 t = p.*c.t;
            const bool neutral = c.tone == Tone::Neutral;
            // A toned card is the raised colour tinted with T, by 9 % in the dark palette and 5.5
            // % in the light one. The neutral card takes the surface colour unmixed, and its
            // outline leans 35 % towards the border colour instead of T.
            const Color32 fill =
                neutral ? p.surface : blend_color(p.raised, t, p.dark ? 0.09f : 0.055f);
            const Color32 border = neutral ? blend_color(p.surface, p.border, 0.35f)
                                           : blend_color(fill, t, p.dark ? 0.18f : 0.14f);
            // Guards the fill check itself: a tint so weak that the blend came back as the raised
            // colour would let an untinted card pass.
            if (!neutral) {
                EXPECT_NE(fill, p.raised);
            }
            ASSERT_FALSE(sink.shapes.empty());
            // Under everything: the fill, then its 1-point outline.
            const auto* under = std::get_if<tk::shape::ConvexFill>(&sink.shapes[0].shape);
            ASSERT_NE(under, nullptr);
            EXPECT_EQ(under->fill, fill);
            ASSERT_GE(sink.shapes.size(), 2u);
            const auto* outline = std::get_if<tk::shape::Path>(&sink.shapes[1].shape);
            ASSERT_NE(outline, nullptr);
            EXPECT_EQ(outline->stroke.color, border);
            EXPECT_FLOAT_EQ(outline->stroke.width, 1.0f);
            // The icon is drawn in T.
            bool icon_in_t = false;
            // The icon may arrive as a stroke, a fill or coloured mesh vertices, so a match in one
            // of the three is enough and the test does not fix how the glyph is painted.
            for (const auto& s : sink.shapes) {
                if (const auto* path = std::get_if<tk::shape::Path>(&s.shape))
                    icon_in_t = icon_in_t || path->stroke.color == t;
                if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
                    icon_in_t = icon_in_t || f->fill == t;
                if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape))
                    for (const auto& v : m->vertices)
                        icon_in_t = icon_in_t || v.color == t;
            }
            EXPECT_TRUE(icon_in_t);
        }
    }
}

TEST(Callout, TheActionAnswersOnlyWhenPressed) {
    test::SheetBench b;
    // One entry per drawn frame, so the counts below tell in how many frames the action was
    // reported.
    std::vector<bool> actions;
    b.scene = [&](tk::Ui& ui) {
        actions.push_back(show_callout({.title = "Download incomplete",
                                        .message = "The connection dropped at 64 %.",
                                        .action_label = "Dismiss",
                                        .id = tk::Id::of("incomplete"),
                                        .tone = Tone::Warning},
                                       ui)
                              .action);
    };
    b.settle(3);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), true), 0);
    b.click("Dismiss");
    // The further frames would add more true entries if the press were reported again; a total of
    // one means it lasted a single frame.
    b.settle(2);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), true), 1);
}

}  // namespace
}  // namespace dizirev::kit
