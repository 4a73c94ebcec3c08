/*
 * Tests a uniform spatial grid built over packed xyz coordinates for a given reach. grid_build
 * indexes the points, grid_visit_near reports indices near a query point through a callback, and
 * grid_free releases the grid at the end of each test. The tests check that every point within
 * reach is reported exactly once: across cell borders, in far-apart clusters, with empty input,
 * with zero reach and with non-finite coordinates. They also check that points sharing a position
 * arrive in ascending index order.
 */
#include "model/spatial_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "tests/support/fixtures.h"

class SpatialGridTest : public ModelTest {};

// Collects the reported indices in the order grid_visit_near reports them, so tests can check
// membership, duplicates and ordering. Most tests only require that close points are present, not
// that far ones are absent.
static std::vector<i32> visited(const spatial_grid* g, const f32* p) {
    std::vector<i32> out;
    grid_visit_near(g, p, [&](i32 j) { out.push_back(j); });
    return out;
}

// Computed in single precision, the same type as the stored coordinates, so the brute-force
// reference compares against reach on the same terms as the grid.
static f32 distance(const f32* p, const f32* q) {
    f32 d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Every point within reach of a query point is visited, and none twice; this
// holds also for clusters far apart and for points exactly `reach` away.
TEST_F(SpatialGridTest, VisitsEveryPointWithinReachOnce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> coord(-8.0f, 8.0f);
    std::vector<f32> xyz;
    // Builds three clusters of 400 points each: one at the origin and two shifted by opposite
    // amounts on x and z. Near 1.0e6 the spacing between adjacent f32 values is 0.0625, so that
    // cluster's x and z values also fall on a coarse lattice.
    const f32 offsets[] = {0.0f, 1.0e6f, -3.5e4f};
    for (f32 off : offsets)
        for (int i = 0; i < 400; i++) {
            xyz.push_back(coord(rng) + off);
            xyz.push_back(coord(rng));
            xyz.push_back(coord(rng) - off);
        }
    const f32 reach = 2.5f;
    // Appends (2.5,0,0) and (0,0,0), which are exactly reach apart, to exercise the inclusive `<=`
    // boundary used below.
    xyz.insert(xyz.end(), {reach, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});  // exactly reach apart
    i32 n = (i32)(xyz.size() / 3);
    spatial_grid g;
    ASSERT_TRUE(grid_build(&g, xyz.data(), n, reach));
    // Brute-force reference: n is 3*400+2 = 1202, so each run compares about 1.4 million ordered
    // pairs against the grid's answers.
    for (i32 i = 0; i < n; i++) {
        std::vector<i32> near = visited(&g, &xyz[3 * i]);
        std::set<i32> unique(near.begin(), near.end());
        ASSERT_EQ(unique.size(), near.size()) << "point visited twice near " << i;
        for (i32 j = 0; j < n; j++) {
            if (distance(&xyz[3 * i], &xyz[3 * j]) <= reach) {
                ASSERT_TRUE(unique.count(j)) << i << " misses " << j;
            }
        }
    }
    grid_free(&g);
}

// Pairs exactly `reach` apart (and just closer) placed around cell borders,
// on every axis and in both directions.
TEST_F(SpatialGridTest, FindsNeighboursAcrossCellBorders) {
    // A one-point probe grid is built only to read back the cell size grid_build chooses for this
    // reach, because the pairs below are positioned relative to multiples of that cell.
    for (f32 reach : {0.5f, 2.5f, 7.0f}) {
        spatial_grid probe;
        f32 origin[3] = {0, 0, 0};
        ASSERT_TRUE(grid_build(&probe, origin, 1, reach));
        const f64 cell = probe.cell;
        grid_free(&probe);
        std::vector<f32> xyz;
        for (int m = -2; m <= 2; m++)
            for (f32 eps : {-reach, -0.5f * reach, -1e-3f, 0.0f, 1e-3f, 0.5f * reach, reach})
                for (int axis = 0; axis < 3; axis++)
                    for (f32 gap : {reach, std::nextafter(reach, 0.0f), -reach}) {
                        f32 p[3] = {0.3f, -0.2f, 0.1f};
                        // The first point sits m cells from the origin plus eps on one axis, and
                        // its partner lies gap further along that axis. This gives 5 m values × 7
                        // eps × 3 axes × 3 gaps = 315 pairs per reach. Partners are appended
                        // together, so for even i, points i and i+1 belong together.
                        p[axis] = (f32)(m * cell) + eps;
                        xyz.insert(xyz.end(), p, p + 3);
                        p[axis] += gap;
                        xyz.insert(xyz.end(), p, p + 3);
                    }
        i32 n = (i32)(xyz.size() / 3);
        spatial_grid g;
        ASSERT_TRUE(grid_build(&g, xyz.data(), n, reach));
        for (i32 i = 0; i < n; i += 2) {
            std::vector<i32> a = visited(&g, &xyz[3 * i]), b = visited(&g, &xyz[3 * (i + 1)]);
            // Each partner must appear exactly once in the other's list, checked in both
            // directions.
            EXPECT_EQ(std::count(a.begin(), a.end(), i + 1), 1) << "reach " << reach << " pair " << i;
            EXPECT_EQ(std::count(b.begin(), b.end(), i), 1) << "reach " << reach << " pair " << i;
        }
        grid_free(&g);
    }
}

TEST_F(SpatialGridTest, PointsOfACellComeInAscendingOrder) {
    std::vector<f32> xyz;
    // Fifty points share only five x positions (0.0 to 0.4), with ten copies of each, so all lie
    // within reach 1.0 of point 0. Strictly ascending order also rules out duplicates.
    for (int i = 0; i < 50; i++) xyz.insert(xyz.end(), {0.1f * (f32)(i % 5), 0.0f, 0.0f});
    spatial_grid g;
    ASSERT_TRUE(grid_build(&g, xyz.data(), 50, 1.0f));
    std::vector<i32> near = visited(&g, xyz.data());
    ASSERT_EQ(near.size(), 50u);
    for (size_t k = 1; k < near.size(); k++) EXPECT_LT(near[k - 1], near[k]);
    grid_free(&g);
}

TEST_F(SpatialGridTest, EmptyGridAnswersNothing) {
    spatial_grid g;
    // Zero points with a null coordinate pointer must still build and then answer every query with
    // nothing.
    ASSERT_TRUE(grid_build(&g, nullptr, 0, 3.0f));
    f32 p[3] = {0, 0, 0};
    EXPECT_TRUE(visited(&g, p).empty());
    grid_free(&g);
}

// Non-finite and absurd coordinates are clamped into edge cells instead of
// overflowing the integer cell coordinates; their neighbours are still found.
TEST_F(SpatialGridTest, NonFiniteAndHugeCoordinatesAreSafe) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Point 0 has a NaN x, point 1 has infinite x and y, points 2 and 3 coincide at x = 3.0e38
    // near the f32 maximum, and point 4 is the origin. A query at point 2 must still report point
    // 3.
    std::vector<f32> xyz = {nan, 0, 0, inf, -inf, 0, 3.0e38f, 0, 0, 3.0e38f, 0, 0, 0, 0, 0};
    spatial_grid g;
    ASSERT_TRUE(grid_build(&g, xyz.data(), 5, 1.0f));
    std::vector<i32> near = visited(&g, &xyz[6]);
    EXPECT_EQ(std::set<i32>(near.begin(), near.end()).count(3), 1u);
    // Queries from every point, including the non-finite ones, only need to return.
    for (int i = 0; i < 5; i++) visited(&g, &xyz[3 * i]);
    grid_free(&g);
}

TEST_F(SpatialGridTest, ZeroReachStillGroupsCoincidentPoints) {
    std::vector<f32> xyz = {1, 2, 3, 1, 2, 3, 9, 9, 9};
    spatial_grid g;
    // With reach 0 the two coincident points at (1,2,3) must still find each other. Set equality
    // also requires that the point at (9,9,9) is not reported.
    ASSERT_TRUE(grid_build(&g, xyz.data(), 3, 0.0f));
    std::vector<i32> near = visited(&g, xyz.data());
    EXPECT_EQ(std::set<i32>(near.begin(), near.end()), (std::set<i32>{0, 1}));
    grid_free(&g);
}
