// A press held over several frames, or over a frame laid out twice, still clicks on release.
#include <gtest/gtest.h>

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {
namespace {

TEST(Interact, APressHeldOverFramesAndRepeatedPassesClicksOnRelease) {
    struct Case {
        const char* name;
        int held_frames;            // frames between the press and the release
        bool discard_when_hovered;  // every hovered frame is laid out twice
    };
    for (const Case c :
         {Case{"release in the next frame", 0, false}, Case{"held for three frames", 3, false},
          Case{"passes repeated while held", 2, true}}) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        int clicks = 0;
        Rect at;
        const auto scene = [&](Ui& ui) {
            const Response r = ui.button("Go");
            at = r.rect;
            clicks += r.clicked() ? 1 : 0;
            if (c.discard_when_hovered && r.hovered)
                ui.ctx().passes().request_discard("hovered");
        };
        h.settle(scene);
        const Vec2 p = at.center();
        h.frame({test::move_to(p), test::press(p)}, scene);
        for (int i = 0; i < c.held_frames; ++i)
            h.frame({}, scene);
        EXPECT_EQ(clicks, 0);
        h.frame({test::release(p)}, scene);
        h.frame({}, scene);
        EXPECT_EQ(clicks, 1);
    }
}

}  // namespace
}  // namespace dizirev::tk
