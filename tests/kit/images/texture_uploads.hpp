// The program's texture uploads in a frame's delta, the toolkit's own font atlas left out.
#pragma once

#include <vector>

#include "kit/tk/context.hpp"

namespace dizirev::kit::test {

inline std::vector<renderer::TextureSet> user_uploads(const tk::FullOutput& out) {
    std::vector<renderer::TextureSet> sets;
    for (const auto& s : out.frame.textures_delta.set)
        if (s.id.kind == renderer::TextureKind::User)
            sets.push_back(s);
    return sets;
}

}  // namespace dizirev::kit::test
