/*
 * Checks sampleGridVelocity on a grid small enough to work out every answer by hand. LinearGrid
 * holds one array for each velocity component, and its at() folds the success flag and the output
 * into one vector, empty when there is no value, so a single comparison covers both. The tests go
 * from blends between cells to positions clamped onto the grid and then to input that gives no
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "particles/GridVelocity.h"

namespace {

using osk::particles::sampleGridVelocity;

// A 3 x 2 x 2 grid whose channels are linear in the cell coordinates, so that a blend inside
// the grid gives the linear function exactly (the values are sums of small binary fractions).
struct LinearGrid {
    std::int32_t resolution[3] = {3, 2, 2};
    std::vector<float> vx, vy, vz;
    LinearGrid() {
        // The x index runs fastest and z slowest, so cell (i, j, k) lies at i + 3 * (j + 2 * k) in
        // all three arrays.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i) {
                    vx.push_back(static_cast<float>(i));
                    vy.push_back(static_cast<float>(2 * j + 10));
                    vz.push_back(static_cast<float>(i + 4 * k));
                }
    }
    std::vector<float> at(float x, float y, float z) {
        const float p[3] = {x, y, z};
        float out[3] = {-1.0f, -1.0f, -1.0f};
        if (!sampleGridVelocity(vx.data(), vy.data(), vz.data(), resolution, p, out)) return {};
        return {out[0], out[1], out[2]};
    }
};

TEST(GridVelocity, BlendsTheEightSurroundingCells) {
    LinearGrid grid;
    // By hand: x is 0.5, y gives 10 + 2 * 0.25 = 10.5, and z gives 0.5 + 4 * 0.75 = 3.5.
    EXPECT_EQ(grid.at(0.5f, 0.25f, 0.75f), (std::vector<float>{0.5f, 10.5f, 3.5f}));
    EXPECT_EQ(grid.at(1.0f, 1.0f, 0.0f), (std::vector<float>{1.0f, 12.0f, 1.0f}));
    EXPECT_EQ(grid.at(1.75f, 0.5f, 0.5f), (std::vector<float>{1.75f, 11.0f, 3.75f}));
    // The last cell along an axis has no upper neighbour.
    EXPECT_EQ(grid.at(2.0f, 1.0f, 1.0f), (std::vector<float>{2.0f, 12.0f, 6.0f}));
}

TEST(GridVelocity, PositionsOutsideTheGridAreClampedToIt) {
    LinearGrid grid;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(grid.at(-4.0f, 0.5f, 9.0f), grid.at(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(grid.at(1e30f, -1e30f, 0.5f), grid.at(2.0f, 0.0f, 0.5f));
    EXPECT_EQ(grid.at(inf, -inf, inf), grid.at(2.0f, 0.0f, 1.0f));
}

TEST(GridVelocity, NoValueForNaNPositionsOrGridsWithoutCells) {
    LinearGrid grid;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(grid.at(nan, 0.0f, 0.0f), std::vector<float>{});
    EXPECT_EQ(grid.at(0.0f, 0.0f, nan), std::vector<float>{});
    grid.resolution[1] = 0;
    EXPECT_EQ(grid.at(0.0f, 0.0f, 0.0f), std::vector<float>{});

    LinearGrid single;
    // The arrays keep their twelve values, but with one cell per axis only the first of each may
    // be read.
    single.resolution[0] = single.resolution[1] = single.resolution[2] = 1;
    EXPECT_EQ(single.at(7.0f, -3.0f, 0.5f), (std::vector<float>{0.0f, 10.0f, 0.0f}));
}

}  // namespace
