// A painter over a recording sink for the studio painters' tests, and counts of what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <variant>
#include <vector>

#include "kit/tk/painter.hpp"

namespace dizirev::studio::test {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

struct Recorder {
    tk::RecordingSink sink;
    tk::Painter painter{sink, tk::Rect{{-1e6f, -1e6f}, {1e6f, 1e6f}}};

    template <class T>
    [[nodiscard]] std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto& s : sink.shapes)
            if (const auto* t = std::get_if<T>(&s.shape))
                out.push_back(t);
        return out;
    }
    [[nodiscard]] std::size_t count() const { return sink.shapes.size(); }
    // Paths of exactly this width.
    [[nodiscard]] std::vector<const tk::shape::Path*> paths(float width) const {
        std::vector<const tk::shape::Path*> out;
        for (const auto* p : all<tk::shape::Path>())
            if (p->stroke.width == width)
                out.push_back(p);
        return out;
    }
    void clear() { sink.shapes.clear(); }
};

}  // namespace dizirev::studio::test
