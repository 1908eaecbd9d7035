// The program's texture uploads in a frame's delta, the toolkit's own font atlas left out.
#pragma once

#include <vector>

#include "kit/tk/context.hpp"

namespace dizirev::kit::test {

inline std::vector<tk::TextureSetEntry> user_uploads(const tk::FullOutput& out) {
    std::vector<tk::TextureSetEntry> sets;
    for (const auto& s : out.frame.textures_delta.set)
        if (s.id.kind == tk::TextureKind::User)
            sets.push_back(s);
    return sets;
}

}  // namespace dizirev::kit::test
