// The toned callout: each tone's icon and colours, and its action button.
#include <gtest/gtest.h>

#include "kit/dialogs/callout.hpp"
#include "kit/theme/blend.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

TEST(Callout, EachToneHasItsIconAndTint) {
    struct Case {
        Tone tone;
        Icon icon;
    };
    const Case cases[] = {{Tone::Neutral, Icon{132}},
                          {Tone::Accent, Icon{132}},
                          {Tone::Success, Icon{131}},
                          {Tone::Warning, Icon{133}},
                          {Tone::Danger, Icon{134}}};
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (p.dark ? "dark " : "light ") << static_cast<int>(c.tone));
            EXPECT_EQ(callout_icon(c.tone), c.icon);
            const CalloutColors colors = callout_colors(p, c.tone);
            EXPECT_EQ(colors.secondary, blend_color(p.text, p.muted, 0.62f));
            if (c.tone == Tone::Neutral) {
                // Not tinted: the surface, with a border 35 % of the way to the palette's.
                EXPECT_EQ(colors.fill, p.surface);
                EXPECT_EQ(colors.border, blend_color(p.surface, p.border, 0.35f));
                continue;
            }
            EXPECT_NE(colors.fill, p.raised);
            EXPECT_EQ(colors.fill, blend_color(p.raised, colors.tone, p.dark ? 0.09f : 0.055f));
            EXPECT_EQ(colors.border, blend_color(colors.fill, colors.tone, p.dark ? 0.18f : 0.14f));
        }
        // The accent card takes the accent as a foreground, not the accent fill colour.
        EXPECT_EQ(callout_colors(p, Tone::Accent).tone, p.accent_text);
        EXPECT_EQ(callout_colors(p, Tone::Warning).tone, p.warning);
    }
}

TEST(Callout, TheActionAnswersOnlyWhenPressed) {
    test::SheetBench b;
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
    b.settle(2);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), true), 1);
}

}  // namespace
}  // namespace dizirev::kit
