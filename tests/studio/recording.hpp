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

// The sink has to stay declared before the painter: members are initialised in declaration order,
// and the painter is built from the sink. The rectangle reaches a million points each way, so
// drawing at ordinary coordinates lies well inside it.
struct Recorder {
    tk::RecordingSink sink;
    tk::Painter painter{sink, tk::Rect{{-1e6f, -1e6f}, {1e6f, 1e6f}}};

    template <class T>
    [[nodiscard]] std::vector<const T*> all() const {
        // The pointers lead into the sink's own shapes, in drawing order. They outlive the
        // returned vector, but must be fetched again after clear() or further painting.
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

// Everything a recording shows, flattened (kind, colours, widths, positions): two drawings look
// the same exactly when their fingerprints are equal.
inline std::vector<float> fingerprint(const tk::RecordingSink& sink) {
    // Coordinates go in unrounded, so even a shift of a fraction of a pixel changes the result. A
    // NaN among them makes a fingerprint unequal even to itself.
    std::vector<float> out;
    const auto colour = [&](tk::Color32 c) {
        out.insert(out.end(), {static_cast<float>(c.r), static_cast<float>(c.g),
                               static_cast<float>(c.b), static_cast<float>(c.a)});
    };
    const auto point = [&](tk::Vec2 v) { out.insert(out.end(), {v.x, v.y}); };
    for (const auto& s : sink.shapes) {
        // The variant's index opens each shape's entry, so the kind is compared as well as the
        // numbers.
        out.push_back(static_cast<float>(s.shape.index()));
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape)) {
            colour(p->stroke.color);
            out.push_back(p->stroke.width);
            for (const tk::Vec2 v : p->points)
                point(v);
        } else if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape)) {
            colour(f->fill);
            for (const tk::Vec2 v : f->points)
                point(v);
        } else if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape)) {
            // -1 marks a mesh without a texture and keeps it apart from one using texture number
            // 0.
            out.push_back(m->texture ? static_cast<float>(m->texture->number) : -1.0f);
            for (const tk::PaintVertex& v : m->vertices) {
                point(v.pos);
                colour(v.color);
            }
        } else if (const auto* i = std::get_if<tk::shape::Image>(&s.shape)) {
            point(i->rect.min);
            point(i->rect.max);
            colour(i->tint);
        } else if (const auto* t = std::get_if<tk::shape::Text>(&s.shape)) {
            point(t->pos);
            colour(t->color);
            out.push_back(static_cast<float>(t->text.size()));
        }
    }
    return out;
}

}  // namespace dizirev::studio::test
