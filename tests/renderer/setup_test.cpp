// Triangle setup and row spans: exact, watertight coverage in both precisions.

#include "renderer/raster/setup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace dizirev::renderer {
namespace {

// Rasterises triangles through the real setup and span code, adds each covered pixel to a
// per-pixel counter, and compares the counts with what exact coverage demands. Every triangle is
// first given positive winding, then set up, then walked row by row: the spans come from the edge
// values, and those values are stepped down one row at a time. The expected result comes from
// hand-picked pixels, from the rule that a mesh covers each centre once, or from an independent
// inside test in doubles. The incremental span walker is held against the direct span computation
// in the same way, and the last tests cover refusals, clipping and edges with no x step.
struct Coverage {
    std::size_t width;
    std::size_t height;
    std::vector<int> count;

    Coverage(std::size_t w, std::size_t h) : width(w), height(h), count(w * h, 0) {}
    int at(std::size_t x, std::size_t y) const { return count[y * width + x]; }
};

// The corner order goes through unchanged, so the caller must settle the winding first. Only the
// end column and row are set; the clip box starts at the job's defaults.
TriangleJob job_for(Point a, Point b, Point c, const Coverage& cov) {
    TriangleJob job;
    job.clip_end_col = static_cast<std::int64_t>(cov.width);
    job.clip_end_row = static_cast<std::int64_t>(cov.height);
    job.positions = {a, b, c};
    return job;
}

// Adds 1 to every pixel whose centre the triangle covers; false when setup refused it.
bool cover(Coverage& cov, Point a, Point b, Point c, Precision precision = Precision::Normal) {
    const auto setup = setup_triangle_at(job_for(a, b, c, cov), precision);
    if (!setup) {
        return false;
    }
    // A copy, because the loop below advances the edge values from row to row while the setup
    // stays const.
    auto edges = setup->edges;
    // Computed once per triangle: stepping to the next row changes an edge's value but not its x
    // step, so the divisors hold for every row.
    const auto divisors = span_divisors(*setup);
    for (std::int64_t row = setup->first_row; row < setup->end_row; ++row) {
        // Spans count columns from first_col, not from the left of the target, and their end is
        // exclusive. A row without a covered centre yields no span.
        if (const auto span = row_span(edges, setup->end_col - setup->first_col, divisors)) {
            for (std::int64_t x = span->first; x < span->end; ++x) {
                cov.count[static_cast<std::size_t>(row) * cov.width +
                          static_cast<std::size_t>(setup->first_col + x)] += 1;
            }
        }
        // This must run for rows without a span too; skipping it would leave every later row
        // tested against the values of an earlier one.
        for (auto& e : edges) {
            e.value += e.y_step;
        }
    }
    // True means that setup accepted the triangle, even if it covered no pixel centre.
    return true;
}

// The same decision by brute force in doubles: centre inside, top/left edges exclusive.
bool centre_inside(Point a, Point b, Point c, double px, double py) {
    const Point v[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
        // Edge e runs between the two corners other than v[e], so with positive winding its value
        // is positive on the side of v[e].
        const Point p = v[(e + 1) % 3];
        const Point q = v[(e + 2) % 3];
        // The casts make the differences double before any float rounding. For corners (0, 0), (2,
        // 0), (0, 2) and centre (0.5, 0.5), edge 2 gives 0.5·0 + 0.5·2 = 1, which is inside.
        const double value = (px - p.x) * (double{p.y} - q.y) + (py - p.y) * (double{q.x} - p.x);
        // With positive winding in y-down coordinates, left edges run upwards and top edges run to
        // the right. A neighbour walks the shared edge in the opposite direction, so exactly one
        // of the two triangles owns a centre lying on it.
        const bool exclusive = q.y < p.y || (q.y == p.y && q.x >= p.x);
        if (exclusive ? value <= 0 : value < 0) {
            return false;
        }
    }
    return true;
}

// Positive winding in y-down coordinates, as the mesh preparation leaves every triangle.
void wind(Point& a, Point& b, Point& c) {
    // Compares the two products of the signed area. For (0, 0), (0, 10), (10, 0) that is 100 > 0,
    // so b and c change places; equal products leave the order alone.
    if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) {
        std::swap(b, c);
    }
}

// The rectangle's corners and sides lie on pixel centres, so nine centres touch it. Left and top
// are exclusive, which leaves columns 1 and 2 of rows 1 and 2. Both diagonals pass through the
// centre of pixel (1, 1), where a gap or a double hit on the shared edge would show.
TEST(TriangleSetup, RectangleOnPixelCentresCoversItsFourPixelsOnce) {
    const Point p00{0.5f, 0.5f};
    const Point p10{2.5f, 0.5f};
    const Point p01{0.5f, 2.5f};
    const Point p11{2.5f, 2.5f};
    for (const bool other_diagonal : {false, true}) {
        SCOPED_TRACE(other_diagonal);
        Coverage cov(4, 4);
        Point a = p00, b = p10, c = other_diagonal ? p01 : p11;
        // The second triangle takes the remaining corner and the same diagonal: p00 to p11 on the
        // first pass, p10 to p01 on the second.
        Point d = other_diagonal ? p10 : p00, e = p11, f = p01;
        wind(a, b, c);
        wind(d, e, f);
        ASSERT_TRUE(cover(cov, a, b, c));
        ASSERT_TRUE(cover(cov, d, e, f));
        for (std::size_t y = 0; y < 4; ++y) {
            for (std::size_t x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                EXPECT_EQ(cov.at(x, y), inside ? 1 : 0) << x << "," << y;
            }
        }
    }
}

// A jittered grid over a 96 × 80 pixel rectangle, every quad split along a random diagonal.
// Half of the coordinates are snapped to half pixels, so many edges (and whole horizontal and
// vertical edges) run exactly through pixel centres.
TEST(TriangleSetup, SharedEdgesCoverEveryCentreExactlyOnce) {
    // Wide precision moves vertices, but a vertex shared by several triangles moves the same way
    // in each, so the mesh has to stay watertight there as well.
    for (const Precision precision : {Precision::Normal, Precision::Wide}) {
        for (int seed = 0; seed < 12; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " precision " << static_cast<int>(precision));
            std::mt19937 rng(static_cast<unsigned>(seed));
            // Cells are 8 pixels wide, so two neighbours jittered by up to 2.3 towards each other
            // stay at least 3.4 apart. Snapping moves each by at most another 0.5, so grid columns
            // and rows keep their order.
            std::uniform_real_distribution<float> jitter(-2.3f, 2.3f);
            std::bernoulli_distribution snap(0.5);
            constexpr int kCols = 12;
            constexpr int kRows = 10;
            constexpr float kCell = 8.0f;
            std::vector<Point> grid;
            for (int j = 0; j <= kRows; ++j) {
                for (int i = 0; i <= kCols; ++i) {
                    Point p{i * kCell, j * kCell};
                    // Points on the outer border keep their border coordinate. Otherwise the mesh
                    // would not fill the rectangle and the count of 1 would fail along its rim.
                    if (i > 0 && i < kCols) {
                        p.x += jitter(rng);
                    }
                    if (j > 0 && j < kRows) {
                        p.y += jitter(rng);
                    }
                    // The draw comes first in the condition, so it is made for border points too
                    // and the random sequence does not depend on the point's place in the grid.
                    if (snap(rng) && i > 0 && i < kCols) {
                        p.x = std::floor(p.x) + 0.5f;
                    }
                    if (snap(rng) && j > 0 && j < kRows) {
                        p.y = std::floor(p.y) + 0.5f;
                    }
                    grid.push_back(p);
                }
            }
            Coverage cov(kCols * 8, kRows * 8);
            std::bernoulli_distribution diagonal(0.5);
            for (int j = 0; j < kRows; ++j) {
                for (int i = 0; i < kCols; ++i) {
                    // A grid row holds kCols + 1 = 13 points, one more than its cells, so the
                    // point below index 0 is index 13.
                    const Point p00 = grid[j * (kCols + 1) + i];
                    const Point p10 = grid[j * (kCols + 1) + i + 1];
                    const Point p01 = grid[(j + 1) * (kCols + 1) + i];
                    const Point p11 = grid[(j + 1) * (kCols + 1) + i + 1];
                    std::array<std::array<Point, 3>, 2> tris =
                        diagonal(rng) ? std::array<std::array<Point, 3>, 2>{{{p00, p10, p11},
                                                                             {p00, p11, p01}}}
                                      : std::array<std::array<Point, 3>, 2>{
                                            {{p00, p10, p01}, {p10, p11, p01}}};
                    for (auto& t : tris) {
                        wind(t[0], t[1], t[2]);
                        // The result can be ignored: if setup refused a triangle that owns pixel
                        // centres, they would stay at 0 and fail the check below.
                        cover(cov, t[0], t[1], t[2], precision);
                    }
                }
            }
            for (std::size_t y = 0; y < cov.height; ++y) {
                for (std::size_t x = 0; x < cov.width; ++x) {
                    // A 0 here is a crack between triangles, a 2 an overlap.
                    ASSERT_EQ(cov.at(x, y), 1) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

// Coordinates reach 3 pixels past a 32 × 32 target, so clipping is exercised along with the edge
// rule. Unlike the mesh test, this one also catches a pixel given to the wrong side of an edge.
TEST(TriangleSetup, SpansMatchTheEdgeRuleTestedPerPixel) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-3.0f, 35.0f);
    std::bernoulli_distribution snap(0.4);
    for (int n = 0; n < 400; ++n) {
        std::array<Point, 3> p{};
        for (auto& v : p) {
            v = {coord(rng), coord(rng)};
            if (snap(rng)) {
                v = {std::round(v.x * 2) / 2, std::round(v.y * 2) / 2};
            }
            // Fixed point of 8 fraction bits holds these exactly.
            v = {std::trunc(v.x * 256) / 256, std::trunc(v.y * 256) / 256};
        }
        wind(p[0], p[1], p[2]);
        Coverage cov(32, 32);
        cover(cov, p[0], p[1], p[2]);
        // Exact in double for these coordinates, whereas wind() multiplies in float and can
        // misjudge a sliver by rounding. A sliver left with the wrong winding has a negative area
        // here and is expected to draw nothing.
        const double area = (double{p[1].x} - p[0].x) * (double{p[2].y} - p[0].y) -
                            (double{p[1].y} - p[0].y) * (double{p[2].x} - p[0].x);
        for (std::size_t y = 0; y < 32; ++y) {
            for (std::size_t x = 0; x < 32; ++x) {
                const bool expected = area > 0 && centre_inside(p[0], p[1], p[2], x + 0.5, y + 0.5);
                ASSERT_EQ(cov.at(x, y), expected ? 1 : 0) << n << ": " << x << "," << y;
            }
        }
    }
}

// Random triangles reach past all four sides of the 256 × 256 box. For each row the walker's
// stored state must give the same columns as a fresh row_span on stepped edges.
TEST(SpanWalker, GivesTheSpansOfRowSpanOnEveryRow) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> coord(-40.0f, 300.0f);
    std::bernoulli_distribution snap(0.3);
    // Only supplies the clip size; no pixels are counted in this test.
    const Coverage cov(256, 256);
    int checked = 0;
    for (int n = 0; n < 3000; ++n) {
        std::array<Point, 3> p{};
        for (auto& v : p) {
            v = {coord(rng), coord(rng)};
            if (snap(rng)) {
                // Puts corners on column centres and on row boundaries, where a rounding error in
                // a span's end would move it by a whole pixel.
                v = {std::round(v.x) + 0.5f, std::round(v.y)};
            }
        }
        wind(p[0], p[1], p[2]);
        for (const Precision precision : {Precision::Normal, Precision::Wide}) {
            const auto setup = setup_triangle_at(job_for(p[0], p[1], p[2], cov), precision);
            if (!setup) {
                continue;
            }
            const auto divisors = span_divisors(*setup);
            // The walker starts on first_row. It and the copied edges must each advance exactly
            // once per row, or the comparison would pair different rows.
            SpanWalker walker(*setup, divisors);
            auto edges = setup->edges;
            for (std::int64_t row = setup->first_row; row < setup->end_row; ++row) {
                const auto expected = row_span(edges, setup->end_col - setup->first_col, divisors);
                const Span actual = walker.span();
                // The walker returns a plain Span, so an empty row is one whose first is not below
                // its end, where row_span returns no value.
                ASSERT_EQ(actual.first < actual.end, expected.has_value()) << n << " row " << row;
                if (expected) {
                    // Bounds are compared only for rows with pixels; for an empty row the two need
                    // only agree that it is empty.
                    ASSERT_EQ(actual.first, expected->first) << n << " row " << row;
                    ASSERT_EQ(actual.end, expected->end) << n << " row " << row;
                }
                for (auto& e : edges) {
                    e.value += e.y_step;
                }
                walker.next_row();
                ++checked;
            }
        }
    }
    // Guards against passing with little tested, since refused triangles are skipped. Rows of both
    // precisions count.
    EXPECT_GT(checked, 100000);
}

// Raw coordinates in Wide precision must cover the same pixels as coordinates truncated beforehand
// and drawn in Normal precision.
TEST(TriangleSetup, WidePrecisionTruncatesToQuarterPixels) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> coord(0.0f, 40.0f);
    for (int n = 0; n < 200; ++n) {
        std::array<Point, 3> p{};
        std::array<Point, 3> quarter{};
        for (int k = 0; k < 3; ++k) {
            p[k] = {coord(rng), coord(rng)};
            // For example 10.9 · 4 = 43.6 becomes 43, which is 10.75.
            quarter[k] = {std::trunc(p[k].x * 4) / 4, std::trunc(p[k].y * 4) / 4};
        }
        // Each set is wound by its own coordinates, because truncation can turn a thin triangle
        // over.
        wind(quarter[0], quarter[1], quarter[2]);
        // Wind the originals the same way round.
        if ((p[2].x - p[0].x) * (p[1].y - p[0].y) > (p[2].y - p[0].y) * (p[1].x - p[0].x)) {
            std::swap(p[1], p[2]);
        }
        Coverage wide(40, 40);
        Coverage exact(40, 40);
        const bool a = cover(wide, p[0], p[1], p[2], Precision::Wide);
        const bool b = cover(exact, quarter[0], quarter[1], quarter[2], Precision::Normal);
        // A sliver may collapse or flip when truncated, so one of the two can be refused; such
        // pairs are left out.
        if (a && b) {
            ASSERT_EQ(wide.count, exact.count) << n;
        }
    }
}

TEST(TriangleSetup, RefusesWhatCannotBeDrawn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Coverage cov(64, 64);
    struct Case {
        const char* what;
        Point a, b, c;
    };
    // With 8 fraction bits, 1.8e13 · 256 is about 4.6e15, just past 2^52 (about 4.5e15). The last
    // case stays below that at 3.84e15 per coordinate, but its products of coordinate differences
    // are near 5.9e31, far beyond 64 bits.
    const Case cases[] = {
        {"NaN coordinate", {nan, 0}, {10, 0}, {0, 10}},
        {"infinite coordinate", {0, 0}, {inf, 0}, {0, 10}},
        {"beyond 2^52 in fixed point", {0, 0}, {1.8e13f, 0}, {0, 10}},
        {"zero area (collinear)", {0, 0}, {5, 5}, {10, 10}},
        {"negative area (wrong winding)", {0, 0}, {0, 10}, {10, 0}},
        {"outside the clip box", {70, 70}, {90, 70}, {70, 90}},
        {"huge: edge values leave 64 bits",
         {-1.5e13f, -1.5e13f},
         {1.5e13f, -1.5e13f},
         {0, 1.5e13f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The corners go in as listed, without wind(), which would turn the wrong-winding case
        // into a drawable one.
        EXPECT_FALSE(setup_triangle(job_for(c.a, c.b, c.c, cov)));
    }
    // A triangle larger than the clip box is cut to it.
    const auto big = setup_triangle(job_for({-100, -100}, {300, -100}, {-100, 300}, cov));
    ASSERT_TRUE(big);
    // The slanted side is the line x + y = 200 and the box's far corner reaches only 128, so the
    // box lies wholly inside and supplies these bounds.
    EXPECT_EQ(big->first_col, 0);
    EXPECT_EQ(big->end_col, 64);
    EXPECT_EQ(big->end_row, 64);
}

TEST(RowSpan, HorizontalEdgeLimitsOnlyBySign) {
    // A horizontal edge has x step 0: a negative biased value skips the row, anything else leaves
    // it to the other edges.
    EdgeFunction flat{.x_step = 0, .y_step = 256, .value = -1, .exclusive = 0};
    // With no steps and a positive value, this edge admits every column and leaves the decision to
    // the edge under test.
    EdgeFunction open{.x_step = 0, .y_step = 0, .value = 5, .exclusive = 0};
    // Divisors pair with edges by index and are built from the same x step, here 0 for all three.
    const std::array<SpanDivisor, 3> d{SpanDivisor(0), SpanDivisor(0), SpanDivisor(0)};
    EXPECT_FALSE(row_span({flat, open, open}, 10, d));
    // The value now lies exactly on the edge, which counts as inside while exclusive is 0, so the
    // full width of 10 comes back.
    flat.value = 0;
    const auto span = row_span({flat, open, open}, 10, d);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, 0);
    EXPECT_EQ(span->end, 10);
    flat.exclusive = 0xFF;  // value 0 on an exclusive edge is outside
    EXPECT_FALSE(row_span({flat, open, open}, 10, d));
}

}  // namespace
}  // namespace dizirev::renderer
