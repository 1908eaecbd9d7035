/*
 * Pins what ids promise: one path gives one value even in a constant expression, the order of its
 * parts counts, and 20000 list rows stay distinct in 64 bits, with a folded ImGui form that is
 * never zero.
 */
#include "kit/tk/id.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace dizirev::tk {

TEST(Id, StableAndSpreadOverSixtyFourBits) {
    static_assert(Id::of("dizirev.export") == Id::of("dizirev.export"));
    static_assert(Id::of("a").with("b") == Id::of("a").with("b"));
    // Salting by a number and by the same digits as text are different paths.
    EXPECT_NE(Id::of("row").with(std::uint64_t{1}), Id::of("row").with("1"));
    EXPECT_NE(Id::of("a").with("b"), Id::of("b").with("a"));

    std::unordered_set<std::uint64_t> seen;
    bool high_bits = false;
    std::unordered_set<std::uint32_t> folded;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        const Id id = Id::of("list").with(i);
        seen.insert(id.value());
        folded.insert(id.imgui_id());
        high_bits = high_bits || (id.value() >> 32) != 0;
        ASSERT_NE(id.imgui_id(), 0u);
    }
    EXPECT_EQ(seen.size(), 20000u);
    EXPECT_TRUE(high_bits);
    // Folding to 32 bits may make two ids meet, so up to nine losses pass.
    EXPECT_GT(folded.size(), 19990u);
}

}  // namespace dizirev::tk
