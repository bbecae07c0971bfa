// Field3D frames through the library's public API: the plug-in found by initalizeOskaLoader,
// its listing behind oskGet3rdPartyChannelName and the proposed mapping, and frames opened
// with newIOsk / newIOskWithChannelsMapping.
#include <gtest/gtest.h>

#include <cmath>

#include "F3dLinkPlugin.h"
#include "Field3dWriter.h"
#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace f3dtest {
namespace {

const Box kExtents = {-2, 0, 1, 13, 9, 8};  // r = 16, 10, 8
const Box kWindow = {0, 1, 2, 6, 5, 7};     // 7 x 5 x 6
constexpr int kNx = 7, kNy = 5, kNz = 6;

// The expected values of the density layer, with x, y and z counted from the window's first voxel.
// Each result is a multiple of 0.25 between -1.25 and 7, so float holds it exactly, and half holds
// it exactly even with the 2.0 added for temperature. That is why the reading test can compare
// with != and no tolerance.
double density(int x, int y, int z) {
    return 0.5 * x + y - 0.25 * z;
}
// One face value of the staggered velocity. Along its own axis the index runs one past the last
// voxel, so x faces go from 0 to 7 for 7 voxels. Multiples of 1/8 keep the mean of two faces exact
// in float.
double face(int axis, int i, int j, int k) {
    return axis + 0.5 * i - j + 0.125 * k;
}

// Rows 0 to 2 are the world vectors that span the whole extents, not one voxel, and row 3 is the
// translation. The rows differ in length and direction, so swapped axes or a wrong divisor show in
// the transform.
Matrix4 placement() {
    Matrix4 m = Matrix4::identity();
    double rows[4][3] = {{4.0, 0.0, 0.0}, {0.0, 0.0, 5.0}, {0.0, -2.0, 0.0}, {10.0, 20.0, -3.0}};
    // Only three columns are written; the fourth keeps the identity's 0, 0, 0, 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    return m;
}

// A frame as a fluid exporter writes it: scalars, a MAC velocity and a colour vector.
std::string writeFrame(const osk::test::TempDir& dir) {
    std::string path = dir.file("smoke.0001.f3d");
    Field3dWriter w(path);
    w.matrixPartition("fluidShape1.0", placement());
    w.dense("density", kExtents, kWindow, 1, Precision::Float,
            [](int x, int y, int z, int) { return density(x, y, z); });
    w.dense("temperature", kExtents, kWindow, 1, Precision::Half,
            [](int x, int y, int z, int) { return density(x, y, z) + 2.0; });
    // Blocks with bi other than 0 are not stored and read as the last function's 0.0, so x = 4 to
    // 6 lose their x * 0.5.
    w.sparse(
        "fuel", kExtents, kWindow, 1, Precision::Half, 2,
        [](int x, int, int, int) { return x * 0.5; }, [](int bi, int, int) { return bi == 0; },
        [](int, int) { return 0.0; });
    w.mac("v_mac", kExtents, kWindow, Precision::Float, face);
    w.dense("Cd", kExtents, kWindow, 3, Precision::Float,
            [](int x, int, int, int c) { return (x + c) / 8.0; });
    return path;
}

// Each test gets its own directory and a newly written file, and the loader is initialised before
// the test body opens anything. A failed assertion in SetUp keeps the body from running.
class F3dLinkPublicApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Only bit 0 of the result is checked. The last argument, 2, is the axis mode that the
        // expected grid transform depends on.
        ASSERT_EQ(1, initalizeOskaLoader(F3DLINK_PLUGIN_DIR, nullptr, 2) & 1);
        path = writeFrame(dir);
    }
    osk::test::TempDir dir;
    std::string path;
};

TEST_F(F3dLinkPublicApi, ListsTheLayersAndProposesTheirChannels) {
    // Names come in byte order, so the capital of Cd sorts first. The flag is 1 for a component of
    // a vector layer and 0 for a scalar.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Cd(x)", 1},       {"Cd(y)", 1},    {"Cd(z)", 1},    {"density", 0}, {"fuel", 0},
        {"temperature", 0}, {"v_mac(x)", 1}, {"v_mac(y)", 1}, {"v_mac(z)", 1}};
    std::vector<std::pair<std::string, int>> listed;
    char name[64];
    int flag = -1;
    for (int i = 0; oskGet3rdPartyChannelName(name, sizeof name, &flag, path.c_str(), i) == 1; ++i)
        listed.emplace_back(name, flag);
    EXPECT_EQ(expected, listed);
    // Nine entries have indices 0 to 8, so 9 is the first one past the end.
    EXPECT_EQ(-1, oskGet3rdPartyChannelName(name, sizeof name, &flag, path.c_str(), 9));

    char mapping[256];
    ASSERT_EQ(1, oskGenerateDefaultChannelMappings(mapping, sizeof mapping, path.c_str()));
    EXPECT_STREQ(
        "7,Cd(x);8,Cd(y);9,Cd(z);2,density;10,fuel;1,temperature;4,v_mac(x);5,v_mac(y);"
        "6,v_mac(z);",
        mapping);
}

TEST_F(F3dLinkPublicApi, NewIOskReadsEveryValueAndPlacesTheGrid) {
    IOsk* frame = newIOsk(path.c_str());
    ASSERT_NE(nullptr, frame);
    int res[3];
    frame->gridResolution(res);
    EXPECT_EQ(kNx, res[0]);
    EXPECT_EQ(kNy, res[1]);
    EXPECT_EQ(kNz, res[2]);
    // Channel 3 is in no mapping entry: it is derived from velocity channels 4, 5 and 6.
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(1, frame->hasChannel(k)) << k;

    const float* d = frame->channelData(2);
    const float* t = frame->channelData(1);
    const float* f = frame->channelData(10);
    const float* speed = frame->channelData(3);
    const float* v[3] = {frame->channelData(4), frame->channelData(5), frame->channelData(6)};
    const float* cd[3] = {frame->channelData(7), frame->channelData(8), frame->channelData(9)};
    ASSERT_TRUE(d && t && f && speed && v[0] && v[1] && v[2] && cd[0] && cd[1] && cd[2]);
    int wrong = 0;
    for (int z = 0; z < kNz; ++z)
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x) {
                // x runs fastest, then y: voxel (1, 2, 3) is at (3 * 5 + 2) * 7 + 1 = 120.
                int i = (z * kNy + y) * kNx + x;
                wrong += d[i] != static_cast<float>(density(x, y, z));
                wrong += t[i] != static_cast<float>(density(x, y, z) + 2.0);
                wrong += f[i] != (x < 4 ? x * 0.5f : 0.0f);  // blocks of 4; only bi = 0 stored
                float c[3];
                for (int a = 0; a < 3; ++a) {
                    int x1 = x + (a == 0), y1 = y + (a == 1), z1 = z + (a == 2);
                    // A voxel's velocity is the mean of its two faces along the axis: for a = 0 at
                    // voxel (0, 0, 0), (0 + 0.5) * 0.5 = 0.25.
                    c[a] = (static_cast<float>(face(a, x, y, z)) +
                            static_cast<float>(face(a, x1, y1, z1))) *
                           0.5f;
                    wrong += v[a][i] != c[a];
                }
                wrong += speed[i] != std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                for (int a = 0; a < 3; ++a) wrong += cd[a][i] != static_cast<float>((x + a) / 8.0);
            }
    EXPECT_EQ(0, wrong);

    // Axis mode 2 turns Field3D frames: the second axis becomes the third, the third the
    // negated second. The offset is the world centre of voxel data_window.min.
    Matrix4 m = placement();
    float tm[12];
    frame->gridTransform(tm);
    double axis[3][3], offset[3];
    for (int c = 0; c < 3; ++c) offset[c] = m.m[3][c];
    for (int a = 0; a < 3; ++a) {
        // The divisor is the resolution of the extents, not of the window, because the matrix
        // spans the extents. Along x the step is 4 / 16 = 0.25.
        double r = kExtents[a + 3] - kExtents[a] + 1;
        for (int c = 0; c < 3; ++c) {
            axis[a][c] = m.m[a][c] / r;
            // The 0.5 moves from the voxel's corner to its centre. World x is 10 + (0 + 2 + 0.5) /
            // 16 * 4 = 10.625.
            offset[c] += (kWindow[a] - kExtents[a] + 0.5) / r * m.m[a][c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(axis[0][c], tm[c], 1e-6);
        EXPECT_NEAR(axis[2][c], tm[3 + c], 1e-6);
        EXPECT_NEAR(-axis[1][c], tm[6 + c], 1e-6);
        EXPECT_NEAR(offset[c], tm[9 + c], 1e-5);
    }
    deleteIOsk(frame);
}

TEST_F(F3dLinkPublicApi, MappingStringsChooseLayersAndFailuresGiveNoFrame) {
    IOsk* colour = newIOskWithChannelsMapping(path.c_str(), "7,Cd(x);8,Cd(y);9,Cd(z);");
    ASSERT_NE(nullptr, colour);
    const float* g = colour->channelData(8);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(4.0f / 8.0f, g[3]);  // x = 3, component 1
    EXPECT_EQ(0, colour->hasChannel(2));
    deleteIOsk(colour);

    // Only two velocity components: the library drops velocity altogether.
    IOsk* partial = newIOskWithChannelsMapping(path.c_str(), "2,density;4,v_mac(x);5,v_mac(y);");
    ASSERT_NE(nullptr, partial);
    EXPECT_EQ(0, partial->hasChannel(4));
    EXPECT_EQ(1, partial->hasChannel(2));
    deleteIOsk(partial);

    EXPECT_EQ(nullptr, newIOskWithChannelsMapping(path.c_str(), "2,smoke;"));
    // The explicit length 8 keeps the bytes from the embedded zero on; without it the string would
    // end after 6.
    std::string ogawa = dir.write("ogawa.f3d", std::string("Ogawa\xff\x00\x01", 8));
    EXPECT_EQ(nullptr, newIOskWithChannelsMapping(ogawa.c_str(), "2,density;"));
    char name[16];
    int flag = 0;
    EXPECT_EQ(-1, oskGet3rdPartyChannelName(name, sizeof name, &flag, ogawa.c_str(), 0));
}

}  // namespace
}  // namespace f3dtest
