// Every voxel of every field class (dense, sparse, MAC) in every precision reaches the frame's
// channels with the value the file stores.
#include <gtest/gtest.h>

#include <cmath>

#include "F3dLinkPlugin.h"
#include "Field3dWriter.h"
#include "support/TempDir.h"

namespace f3dtest {
namespace {

// Writes one small volume with dense, sparse and MAC layers, imports it and compares the frame's
// channels with values computed again from the same formulas. voxel, face, blockStored and
// emptyValue feed both sides: writeAllClasses passes them to the writer, while sparseExpected and
// macExpected predict what the import should give. Voxel values are compared exactly, so the
// formulas must stay representable in the precision they are written in. The window starts inside
// the extents, so the two cannot be mixed up unnoticed.
const Box kExtents = {0, 0, 0, 29, 24, 19};
const Box kWindow = {3, 2, 1, 22, 19, 17};  // 20 x 18 x 17
constexpr int kNx = 20, kNy = 18, kNz = 17;
constexpr int kOrder = 3;  // blocks of 8: edge blocks of 4, 2 and 1 voxels

// Exact in half precision; the double layers add a part that only double holds.
double voxel(Precision p, int x, int y, int z, int c) {
    // The largest value is (19 + 51 + 80 + 14) * 0.125 - 2 = 18.5; half holds multiples of 1/8
    // exactly up to 256.
    double v = (x + 3 * y + 5 * z + 7 * c) * 0.125 - 2.0;
    return p == Precision::Double ? v + 1.0 / 3.0 : v;
}
double face(Precision p, int axis, int i, int j, int k) {
    // Two faces of a cell differ by 0.25, 0.5 or 1, so their mean is a multiple of 1/8 and still
    // exact in half. Rounding of the mean therefore needs its own test, HalfMacCentresRoundToHalf.
    double v = (i + 2 * j + 4 * k) * 0.25 + axis * 8.0;
    return p == Precision::Double ? v + 1.0 / 7.0 : v;
}
bool blockStored(int bi, int bj, int bk) {
    // A checkerboard: blocks that share a side are never both stored, so reads cross between
    // stored and empty blocks along every axis.
    return (bi + bj + bk) % 2 == 0;
}
double emptyValue(int id, int c) {
    return -1.0 - id * 0.5 - c;
}

// A cell takes the mean of the face below it and the next one along the axis, so that index runs
// one past the last cell. Doubles are averaged before narrowing to float, since narrowing first
// could change the last bit. For axis 0 at cell (0, 0, 0) in float, the faces 0 and 0.25 give
// 0.125.
float macExpected(Precision p, int axis, int i, int j, int k) {
    int i1 = i + (axis == 0), j1 = j + (axis == 1), k1 = k + (axis == 2);
    if (p == Precision::Double)
        return static_cast<float>((face(p, axis, i, j, k) + face(p, axis, i1, j1, k1)) * 0.5);
    return (static_cast<float>(face(p, axis, i, j, k)) +
            static_cast<float>(face(p, axis, i1, j1, k1))) *
           0.5f;
}

float sparseExpected(Precision p, int x, int y, int z, int c) {
    int bi = x >> kOrder, bj = y >> kOrder, bk = z >> kOrder;
    // Rounded up so that partial edge blocks count: 27 / 8 and 25 / 8 both give 3. The 7 and 8
    // must change along with kOrder.
    int res[2] = {(kNx + 7) / 8, (kNy + 7) / 8};
    if (blockStored(bi, bj, bk)) return static_cast<float>(voxel(p, x, y, z, c));
    // Block ids run fastest along x, then y, then z. Voxel (0, 0, 8) is in block (0, 0, 1), which
    // is not stored; its id is 9, so component 0 reads -1 - 4.5 = -5.5.
    return static_cast<float>(emptyValue(bk * res[0] * res[1] + bj * res[0] + bi, c));
}

std::string writeAllClasses(const osk::test::TempDir& dir, Precision p) {
    std::string path = dir.file("classes.f3d");
    Field3dWriter w(path);
    w.nullPartition("fluid.0");
    auto value = [p](int x, int y, int z, int c) { return voxel(p, x, y, z, c); };
    w.dense("density", kExtents, kWindow, 1, p, value);
    w.dense("Cd", kExtents, kWindow, 3, p, value);
    w.sparse("fuel", kExtents, kWindow, 1, p, kOrder, value, blockStored, emptyValue);
    w.sparse("vel", kExtents, kWindow, 3, p, kOrder, value, blockStored, emptyValue);
    w.mac("v_mac", kExtents, kWindow, p,
          [p](int axis, int i, int j, int k) { return face(p, axis, i, j, k); });
    return path;
}

TEST(F3dLinkLayerValues, EveryClassAndPrecisionReadsEveryVoxel) {
    ASSERT_TRUE(F3dLinkPlugin::instance().ready());
    for (Precision p : {Precision::Half, Precision::Float, Precision::Double}) {
        SCOPED_TRACE(static_cast<int>(p));
        osk::test::TempDir dir;
        shuffleValues = p == Precision::Double;  // the shuffle filter, with 8-byte values
        std::string path = writeAllClasses(dir, p);
        // The flag is global, so it is reset before another test writes a file.
        shuffleValues = false;
        TestFrame frame;
        // Each vector's components go to consecutive channels, because the loop below reads them
        // as 7 + c, 11 + c and 4 + c.
        ASSERT_EQ(kOk, importFrame(path, frame,
                                   {{"density", 2},
                                    {"Cd(x)", 7},
                                    {"Cd(y)", 8},
                                    {"Cd(z)", 9},
                                    {"fuel", 10},
                                    {"vel(x)", 11},
                                    {"vel(y)", 12},
                                    {"vel(z)", 13},
                                    {"v_mac(x)", 4},
                                    {"v_mac(y)", 5},
                                    {"v_mac(z)", 6}}));
        const std::int32_t* r = frame.fields().resolution;
        // The loop indexes the channels with these sizes, so a mismatch must end the test here.
        ASSERT_EQ(kNx, r[0]);
        ASSERT_EQ(kNy, r[1]);
        ASSERT_EQ(kNz, r[2]);
        EXPECT_EQ(0x3FF4u, frame.mask());  // channels 2, 4 to 13
        // Mismatches are counted, so a broken layer gives one failure instead of thousands.
        int wrong = 0;
        for (int z = 0; z < kNz; ++z)
            for (int y = 0; y < kNy; ++y)
                for (int x = 0; x < kNx; ++x) {
                    std::int64_t i = (std::int64_t(z) * kNy + y) * kNx + x;
                    wrong += frame.channel(2)[i] != static_cast<float>(voxel(p, x, y, z, 0));
                    for (int c = 0; c < 3; ++c) {
                        wrong +=
                            frame.channel(7 + c)[i] != static_cast<float>(voxel(p, x, y, z, c));
                        wrong += frame.channel(11 + c)[i] != sparseExpected(p, x, y, z, c);
                        wrong += frame.channel(4 + c)[i] != macExpected(p, c, x, y, z);
                    }
                    wrong += frame.channel(10)[i] != sparseExpected(p, x, y, z, 0);
                }
        EXPECT_EQ(0, wrong);
    }
}

// A half MAC layer's cell value is the mean of its faces rounded to half (ties to even), as
// Field3D's half MAC fields give it: each mean here lies halfway between two halves.
TEST(F3dLinkLayerValues, HalfMacCentresRoundToHalf) {
    osk::test::TempDir dir;
    const std::string path = dir.file("mac.f3d");
    {
        // The inner scope destroys the writer before the import opens the file.
        Field3dWriter w(path);
        w.nullPartition("fluid.0");
        const Box one = {0, 0, 0, 0, 0, 0};
        // Near 1 halves are 2^-10 apart, and from 2048 on they are 2 apart. The x mean 1 + 2^-11
        // goes down to 1.0, the y mean goes up to 1.001953125, and the z mean 2049 goes down to
        // 2048. Having ties in both directions rules out plain truncation and plain rounding up.
        const double faces[3][2] = {
            {1.0, 1.0009765625}, {1.0009765625, 1.001953125}, {2048.0, 2050.0}};
        // With a single cell only the index along the axis can reach 1, so the sum i + j + k picks
        // the lower or upper face.
        w.mac("v_mac", one, one, Precision::Half,
              [&](int axis, int i, int j, int k) { return faces[axis][i + j + k]; });
    }
    TestFrame frame;
    ASSERT_EQ(kOk, importFrame(path, frame, {{"v_mac(x)", 4}, {"v_mac(y)", 5}, {"v_mac(z)", 6}}));
    EXPECT_EQ(1.0f, frame.channel(4)[0]);
    EXPECT_EQ(1.001953125f, frame.channel(5)[0]);
    EXPECT_EQ(2048.0f, frame.channel(6)[0]);
}

TEST(F3dLinkLayerValues, FactorsScaleAndOneComponentFeedsSeveralChannels) {
    osk::test::TempDir dir;
    std::string path = writeAllClasses(dir, Precision::Float);
    TestFrame frame;
    ASSERT_EQ(kOk, importFrame(path, frame,
                               {{"density", 2, 2.5f}, {"density", 1, -1.0f}, {"Cd(y)", 8, 0.5f}}));
    int wrong = 0;
    for (std::int64_t i = 0; i < frame.cells(); ++i) {
        // Undoes the index x + kNx * (y + kNy * z).
        int x = int(i % kNx), y = int(i / kNx % kNy), z = int(i / kNx / kNy);
        float d = static_cast<float>(voxel(Precision::Float, x, y, z, 0));
        // These products are exact in float, so the comparison needs no tolerance.
        wrong += frame.channel(2)[i] != d * 2.5f;
        wrong += frame.channel(1)[i] != -d;
        wrong +=
            frame.channel(8)[i] != static_cast<float>(voxel(Precision::Float, x, y, z, 1)) * 0.5f;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(0x106u, frame.mask());
}

TEST(F3dLinkLayerValues, HeaderOnlyImportPlacesTheFrameWithoutBuffers) {
    osk::test::TempDir dir;
    std::string path = writeAllClasses(dir, Precision::Half);
    TestFrame frame;
    ASSERT_EQ(kOk, importFrame(path, frame, {{"fuel", 10}, {"v_mac(z)", 6}}, true));
    EXPECT_EQ(kNx, frame.fields().resolution[0]);
    EXPECT_EQ(kNz, frame.fields().resolution[2]);
    // The mask still names the mapped channels, although every channel pointer is null.
    EXPECT_EQ((1u << 10) | (1u << 6), frame.mask());
    for (int k = 0; k < oskplugin::kChannelCount; ++k) EXPECT_EQ(nullptr, frame.channel(k));
    // The Null mapping spreads the extents, 30 voxels along x, over a unit length; the window's 20
    // cells do not set the cell size.
    EXPECT_FLOAT_EQ(1.0f / 30.0f, frame.fields().gridTm[0]);
}

}  // namespace
}  // namespace f3dtest
