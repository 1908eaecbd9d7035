// Ids of unnamed repeated scopes: numbered per scope and pass, the same in every frame.
#include "kit/tk/auto_id.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

TEST(AutoId, NumberedInCallOrderAndStableAcrossFramesAndPasses) {
    test::Harness h;
    std::vector<std::vector<Id>> seen;
    int pass = 0;
    const auto scene = [&](Ui& ui) {
        std::vector<Id> ids;
        ids.push_back(next_auto_id(ui, "band"));
        ids.push_back(next_auto_id(ui, "band"));
        ui.vertical([&](Ui& child) { ids.push_back(next_auto_id(child, "band")); });
        ids.push_back(next_auto_id(ui, "banner"));
        seen.push_back(ids);
        if (pass++ == 0)
            ui.ctx().passes().request_discard("first pass");
    };
    h.frame({}, scene);
    h.frame({}, scene);
    ASSERT_EQ(seen.size(), 3u);  // two passes, then one
    const std::vector<Id>& first = seen.front();
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_NE(first[0], first[2]);
    EXPECT_EQ(seen[1], first);
    EXPECT_EQ(seen[2], first);
}

}  // namespace dizirev::tk
