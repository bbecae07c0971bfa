// OpenVDB frames through the library's public API with vdblink loaded by initalizeOskaLoader:
// the listing, the proposed mapping, the frame against OpenVDB's own values, the axis modes, and
// a cache frame saved as OpenVDB and opened again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "VdbFixtures.h"
#include "VdbLinkModule.h"
#include "cachefile/GridChannelEncoder.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"
#include "support/CacheFileBuilder.h"
#include "support/TempDir.h"

namespace vdbtest {
namespace {

// The plug-in copied under a suffixed name into a directory of its own, and the library pointed
// at it; later calls only change the axis mode (a loaded plug-in is never loaded again).
void initialiseLoader(int axisMode) {
    static osk::test::TempDir dir;
    static const bool copied = [] {
        dir.write(std::string("vdblink_api") + osk::platform::libraryExtension(),
                  osk::test::readFile(vdblinkPath()));
        return true;
    }();
    (void)copied;
    ASSERT_EQ(initalizeOskaLoader(dir.path().c_str(), "api", axisMode) & 2, 2);
}

std::vector<std::string> listedThroughLoader(const std::string& file) {
    std::vector<std::string> out;
    char name[64];
    int flag = -1;
    for (int i = 0; oskGet3rdPartyChannelName(name, sizeof name, &flag, file.c_str(), i) != -1; ++i)
        out.push_back(std::string(name) + ":" + std::to_string(flag));
    return out;
}

std::string proposedMapping(const std::string& file) {
    char text[512];
    EXPECT_EQ(oskGenerateDefaultChannelMappings(text, sizeof text, file.c_str()), 1);
    return text;
}

struct Frame {
    IOsk* osk;
    explicit Frame(IOsk* f) : osk(f) {}
    ~Frame() { deleteIOsk(osk); }
    std::array<int, 3> resolution() {
        std::array<int, 3> r{};
        osk->gridResolution(r.data());
        return r;
    }
    std::array<float, 12> transform() {
        std::array<float, 12> t{};
        osk->gridTransform(t.data());
        return t;
    }
};

std::int64_t mismatches(const float* a, const std::vector<float>& b) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < b.size(); ++i) n += bitsOf(a[i]) != bitsOf(b[i]);
    return n;
}

class VdbThroughLoader : public ::testing::Test {
protected:
    void SetUp() override { initialiseLoader(0); }
    osk::test::TempDir dir;
};

TEST_F(VdbThroughLoader, FogVolumeOpensWithTheProposedMappingAsOpenVdbSeesIt) {
    const std::string file = dir.file("fog.vdb");
    writeFogVolume(file);
    EXPECT_EQ(
        listedThroughLoader(file),
        (std::vector<std::string>{"density:0", "temperature:0", "vel.x:1", "vel.y:1", "vel.z:1"}));
    EXPECT_EQ(proposedMapping(file), "2,density;1,temperature;4,vel.x;5,vel.y;6,vel.z;");

    Frame frame(newIOsk(file.c_str()));
    ASSERT_NE(frame.osk, nullptr);
    GridTruth density(file, "density"), temperature(file, "temperature"), vel(file, "vel");
    const IndexBox box =
        unite(unite(density.activeBox(), temperature.activeBox()), vel.activeBox());
    EXPECT_EQ(frame.resolution(), box.dims());
    for (int k : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(frame.osk->hasChannel(k), 1) << k;
    EXPECT_EQ(mismatches(frame.osk->channelData(2), density.dense(-1, box)), 0);
    EXPECT_EQ(mismatches(frame.osk->channelData(1), temperature.dense(-1, box)), 0);
    for (int c = 0; c < 3; ++c)  // "vel" is staggered: centred
        EXPECT_EQ(mismatches(frame.osk->channelData(4 + c), vel.centred(c, box)), 0) << c;

    const std::array<float, 12> tm = frame.transform();
    const Index3 far = {box.dims()[0] - 1, box.dims()[1] - 1, box.dims()[2] - 1};
    const std::array<double, 3> world = density.indexToWorld(box.max);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(far[0] * tm[c] + far[1] * tm[3 + c] + far[2] * tm[6 + c] + tm[9 + c], world[c],
                    1e-4);
}

// The names a pyro export uses are proposed (heat stands by for temperature), its coarser
// staggered velocity is resampled and said so in the log, and a refused file logs why.
TEST_F(VdbThroughLoader, APyroExportOpensWhole) {
    const std::string file = dir.file("pyro.vdb");
    writePyroExport(file);
    EXPECT_EQ(proposedMapping(file),
              "2,density;1,temperature;10,flame;4,vel.x;5,vel.y;6,vel.z;7,Cd.x;8,Cd.y;9,Cd.z;");
    const std::string frustum = dir.file("frustum.vdb");
    writeFrustum(frustum);

    const std::string log = dir.file("log.txt");
    setLogPath(log.c_str(), true);
    {
        Frame frame(newIOsk(file.c_str()));
        ASSERT_NE(frame.osk, nullptr);
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(frame.osk->hasChannel(k), 1) << k;
        // Cell (2, 2, 2) is density's voxel (0, 0, 0), at world (1, -2, 0.25).
        const std::array<double, 3> v = pyroVelocity({1.0, -2.0, 0.25});
        const std::int64_t cell = 2 + 19 * (2 + 19 * 2);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(frame.osk->channelData(4 + a)[cell], v[a], 1e-5);
    }
    EXPECT_EQ(newIOsk(frustum.c_str()), nullptr);
    setLogPath("", false);
    const std::string text = osk::test::readTextFile(log);
    EXPECT_NE(text.find("vdblink: \"" + file +
                        "\": grid \"vel\" has another transform than \"density\"; resampled "
                        "onto it (trilinear)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ERROR] OpenVDB import of \"" + frustum +
                        "\" failed: frustum transform refused: only linear transforms are read "
                        "(result 6)\n"),
              std::string::npos)
        << text;
}

TEST_F(VdbThroughLoader, ScalarVelocityGridsMapToTheVelocityChannels) {
    const std::string file = dir.file("vel.vdb");
    writeScalarVelocity(file);
    EXPECT_EQ(proposedMapping(file), "2,density;4,vel.x;5,vel.y;6,vel.z;");
    Frame frame(newIOsk(file.c_str()));
    ASSERT_NE(frame.osk, nullptr);
    IndexBox box;
    for (const char* g : {"density", "vel.x", "vel.y", "vel.z"})
        box = unite(box, GridTruth(file, g).activeBox());
    EXPECT_EQ(frame.resolution(), box.dims());
    EXPECT_EQ(mismatches(frame.osk->channelData(6), GridTruth(file, "vel.z").dense(-1, box)), 0);
}

// A level set imported, saved as an osk frame (coded) and exported again is a level set over its
// own background, with the quantised outside inactive.
TEST_F(VdbThroughLoader, ALevelSetSurvivesTheOskFormat) {
    const std::string file = dir.file("mixed.vdb");
    writeMixedKinds(file);  // "surface": one voxel of -0.5 over a background of 3
    Frame imported(newIOskWithChannelsMapping(file.c_str(), "1,surface;"));
    ASSERT_NE(imported.osk, nullptr);
    auto* frame = static_cast<MirelanFrameData*>(imported.osk);
    EXPECT_STREQ(frame->comment.text(), "vdblink grids: 1=level_set/3");
    // As osk convert writes it: encoded, then saved with its comment.
    ASSERT_TRUE(encodeGridChannels(*frame, 1 << 1, CodecSettings{8}));
    ASSERT_EQ(frame->saveFrame(dir.file("cached.osk").c_str(), 1 << 1), 0);

    Frame cached(newIOsk(dir.file("cached.osk").c_str()));
    ASSERT_NE(cached.osk, nullptr);
    const std::string out = dir.file("out.vdb");
    ASSERT_EQ(static_cast<MirelanFrameData*>(cached.osk)->saveFrame(out.c_str(), 1 << 1), 0);
    const GridFacts facts = gridFacts(out, "Temperature_mrl");
    EXPECT_EQ(facts.gridClass, "level set");
    EXPECT_EQ(facts.background, 3.0f);
    EXPECT_EQ(facts.activeVoxels, 1);
}

TEST_F(VdbThroughLoader, LevelSetsAndOtherKindsAreNeverTheSmokeFallback) {
    const std::string file = dir.file("mixed.vdb");
    writeMixedKinds(file);
    EXPECT_EQ(proposedMapping(file), "1,temperature;4,vel.x;5,vel.y;6,vel.z;2,density;1,surface;");
}

// A cache frame saved through ExportFrame opens again with the same geometry and bits, and axis
// mode 1 turns OpenVDB frames from other writers but not the frames the library exported.
TEST_F(VdbThroughLoader, CacheFrameRoundTripsThroughOpenVdbAndAxisModes) {
    using osk::test::CacheFileBuilder;
    const int nx = 6, ny = 5, nz = 4, n = nx * ny * nz;
    const std::vector<float> tmIn = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, -1.0f, 2.0f, 0.25f};
    std::vector<float> smoke(n, 0.0f), vx(n), vy(n), vz(n);
    for (int i = 0; i < n; ++i) {
        smoke[i] = i % 3 ? 0.0f : 0.01f * i;
        vx[i] = std::sin(i * 0.1f);
        vy[i] = -0.5f * i;
        vz[i] = i % 5 == 0 ? 0.0f : 1.0f / (i + 1);
    }
    CacheFileBuilder f;
    f.magic()
        .mask((1u << 2) | (7u << 4))
        .transform(tmIn)
        .grid(nx, ny, nz,
              osk::test::joinRecords({osk::test::channelRecord(2, osk::test::rawRecord(smoke)),
                                      osk::test::channelRecord(4, osk::test::rawRecord(vx)),
                                      osk::test::channelRecord(5, osk::test::rawRecord(vy)),
                                      osk::test::channelRecord(6, osk::test::rawRecord(vz))}))
        .frameNumber(7)
        .end()
        .dataOffsetWord();
    f.chunk(1000, CacheFileBuilder().i32(0).raw(std::string(24, '\0')).bytes()).separator();
    f.endChunks().trailer();
    const std::string osk = dir.write("frame.osk", f.bytes());

    Frame cached(newIOsk(osk.c_str()));
    ASSERT_NE(cached.osk, nullptr);
    ASSERT_EQ(static_cast<MirelanFrameData*>(cached.osk)
                  ->saveFrame(dir.file("out_####.vdb").c_str(), (1 << 2) | (7 << 4)),
              0);
    const std::string vdb = dir.file("out_0007.vdb");
    EXPECT_EQ(proposedMapping(vdb), "2,Smoke_mrl;4,VelocityX_mrl;5,VelocityY_mrl;6,VelocityZ_mrl;");

    Frame back(newIOsk(vdb.c_str()));
    ASSERT_NE(back.osk, nullptr);
    EXPECT_EQ(back.resolution(), (std::array<int, 3>{nx, ny, nz}));
    EXPECT_EQ(back.transform(), cached.transform());
    for (int k : {2, 4, 5, 6}) {
        const float* original = cached.osk->channelData(k);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(mismatches(back.osk->channelData(k), std::vector<float>(original, original + n)),
                  0)
            << k;
    }

    // Axis mode 1: a file from OpenVDB's own writer is turned (second axis -b, third a); the
    // exported frame keeps its transform.
    const std::string fog = dir.file("fog.vdb");
    writeFogVolume(fog);
    std::array<float, 12> plain;
    {
        Frame frame(newIOsk(fog.c_str()));
        plain = frame.transform();
    }
    initialiseLoader(1);
    {
        Frame turned(newIOsk(fog.c_str()));
        const std::array<float, 12> t = turned.transform();
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(t[c], plain[c]);
            EXPECT_EQ(t[3 + c], -plain[6 + c]);
            EXPECT_EQ(t[6 + c], plain[3 + c]);
            EXPECT_EQ(t[9 + c], plain[9 + c]);
        }
        Frame exported(newIOsk(vdb.c_str()));
        EXPECT_EQ(exported.transform(), cached.transform());
    }
    initialiseLoader(0);
}

}  // namespace
}  // namespace vdbtest
