// Copying to the clipboard: a context only claims a copy when its shell offers a clipboard, and a
// copy made in a pass that is then discarded still reaches the shell.
#include <gtest/gtest.h>

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

TEST(Clipboard, CopyOnlyClaimedWhereTheShellOffersOne) {
    struct Case {
        bool available;
        const char* text;
        bool copied;
    };
    const Case cases[] = {
        {false, "-14.2 LUFS", false}, {true, "-14.2 LUFS", true}, {true, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available << " '" << c.text << "'");
        test::Harness h;
        h.ctx.set_clipboard_available(c.available);
        EXPECT_EQ(h.ctx.clipboard_available(), c.available);
        bool answer = !c.copied;
        const FullOutput out = h.frame({}, [&](Ui& ui) { answer = ui.ctx().copy_text(c.text); });
        EXPECT_EQ(answer, c.copied);
        EXPECT_EQ(out.platform.copied_text, c.copied ? c.text : "");
    }
}

TEST(Clipboard, CopySurvivesADiscardedPass) {
    test::Harness h;
    h.ctx.set_clipboard_available(true);
    int pass = 0;
    const FullOutput out = h.frame({}, [&](Ui& ui) {
        if (pass++ == 0) {
            EXPECT_TRUE(ui.ctx().copy_text("report"));
            ui.ctx().passes().request_discard("size changed");
        }
    });
    EXPECT_EQ(out.passes, 2);
    EXPECT_EQ(out.platform.copied_text, "report");
    // The next frame copies nothing.
    EXPECT_EQ(h.frame({}, [](Ui&) {}).platform.copied_text, "");
}

}  // namespace dizirev::tk
