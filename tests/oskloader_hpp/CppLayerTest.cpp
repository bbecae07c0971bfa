// The C++ layer for hosts on a real frame: the handle's one reference, channels by name and by
// constant with their extent, typed particle channels, group iteration and the reason of a
// failed open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader/FrameRegistry.h"
#include "oskloader/oskloader.hpp"
#include "support/SampleFrames.h"
#include "support/TempDir.h"
#include "foundations/Log.h"

namespace {

using osk::test::TempDir;

// The frame of the samples with a grid of every record form and two particle groups.
std::string particlesFrame(const TempDir& dir) {
    for (const auto& sample : osk::test::sampleFrames())
        if (sample.first == "particles") return dir.write("particles.osk", sample.second);
    ADD_FAILURE() << "no sample frame with particles";
    return "";
}

int references(IOsk* frame) {
    return static_cast<MirelanFrameData*>(frame)->refCount;
}

TEST(CppLayer, AFrameHoldsOneReferenceAndGivesItBackOnce) {
    TempDir dir;
    const std::string path = particlesFrame(dir);
    const int before = MirelanFrame::frames().Count();
    {
        osk::Frame a = osk::Frame::open(path);
        ASSERT_TRUE(a);
        EXPECT_EQ(a.error(), "");
        IOsk* shared = a.get();
        osk::Frame b = std::move(a);  // moved: still one reference
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), shared);
        EXPECT_EQ(references(shared), 1);

        osk::Frame c = osk::Frame::open(path);  // the same frame, shared
        EXPECT_EQ(c.get(), shared);
        EXPECT_EQ(references(shared), 2);
        c = std::move(b);  // c's own reference is given back first
        EXPECT_EQ(references(shared), 1);

        IOsk* raw = c.release();  // the caller's now
        EXPECT_FALSE(c);
        osk::Frame adopted(raw);
        adopted.reset();
        EXPECT_FALSE(adopted);
        EXPECT_EQ(MirelanFrame::frames().Count(), before);
        adopted.reset();  // nothing left to give back
    }
    EXPECT_EQ(MirelanFrame::frames().Count(), before);
}

TEST(CppLayer, ChannelsByNameOrConstantWithTheirExtent) {
    TempDir dir;
    osk::Frame frame = osk::Frame::open(particlesFrame(dir));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.resolution(), (std::array<int, 3>{2, 2, 2}));
    const osk::Transform t = frame.transform();
    const osk::Vec3f far = t.indexToWorld(1, 1, 1);
    EXPECT_EQ(far.x, 1.5f);  // 0.5 apart from (1, 2, 3)
    EXPECT_EQ(far.z, 3.5f);

    const osk::GridView vx = frame.channel(osk::kGridVelocityX);
    ASSERT_TRUE(vx);
    EXPECT_EQ(vx.extent(), (std::array<int, 3>{2, 2, 2}));
    EXPECT_EQ(vx.size(), 8u);
    EXPECT_EQ(std::vector<float>(vx.begin(), vx.end()),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(vx(1, 0, 0), 2.0f);  // x fastest, then y, then z
    EXPECT_EQ(vx(0, 1, 0), 3.0f);
    EXPECT_EQ(vx(1, 1, 1), 8.0f);
    // A name, the tools' short name or the channel's number: the same decoded channel.
    EXPECT_EQ(frame.channel("vel.x").data(), vx.data());
    EXPECT_EQ(frame.channel(std::string("4")).data(), vx.data());
    EXPECT_TRUE(frame.has("speed"));  // computed from the velocity
    EXPECT_EQ(frame.channel("speed")[0], frame.channel(osk::kGridSpeed)[0]);
    EXPECT_EQ(frame.channel("blue")[1], 30.0f / 255.0f);  // from the packed colour

    // What the frame cannot produce is an empty view.
    for (const char* missing : {"temperature", "packed.colour", "no such channel", "32", ""}) {
        const osk::GridView none = frame.channel(missing);
        EXPECT_FALSE(none) << missing;
        EXPECT_EQ(none.size(), 0u) << missing;
        EXPECT_EQ(none.begin(), none.end()) << missing;
    }
    EXPECT_FALSE(frame.channel(-1));
    EXPECT_FALSE(osk::Frame().channel(osk::kGridSmoke));
}

TEST(CppLayer, ParticleChannelsAsWholeTypedArrays) {
    TempDir dir;
    osk::Frame frame = osk::Frame::open(particlesFrame(dir));
    ASSERT_TRUE(frame);
    const osk::ParticleGroup embers = frame.group("embers");
    ASSERT_TRUE(embers);
    ASSERT_EQ(embers.count(), 5);

    const std::vector<osk::Vec3f> at = embers.values<osk::Vec3f>(osk::kParticlePosition);
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at[1].x, 1.5f);
    EXPECT_EQ(at[4].z, 9.0f);
    const std::vector<float> sizes = embers.values<float>(osk::kParticleSize);  // quantised
    ASSERT_EQ(sizes.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        float one = 0;
        ASSERT_TRUE(embers.value(i, osk::kParticleSize, one));
        EXPECT_EQ(sizes[std::size_t(i)], one);
    }
    EXPECT_NEAR(sizes[4], 2.0f, 1e-3f);
    const std::vector<std::int64_t> ids = embers.values<std::int64_t>(osk::kParticleId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{9, 5, 7, 1000000000000LL, -3}));
    EXPECT_EQ(embers.values<std::int32_t>(12), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    // The ID order the group builds finds each particle again.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(embers.indexOfId(ids[i]), static_cast<int>(i));
    EXPECT_EQ(embers.indexOfId(6), -1);

    // A type of another size or kind than the channel's values gives nothing, not garbage.
    EXPECT_TRUE(embers.values<float>(osk::kParticlePosition).empty());
    EXPECT_TRUE(embers.values<double>(osk::kParticleSize).empty());
    EXPECT_TRUE(embers.values<std::int32_t>(osk::kParticleId).empty());
    EXPECT_TRUE(embers.values<float>(12).empty());  // 32-bit integers, not floats
    EXPECT_TRUE(embers.values<float>(23).empty());  // a channel not stored
    osk::Vec3f one = {0, 0, 0};
    EXPECT_TRUE(embers.value(3, osk::kParticlePosition, one));
    EXPECT_EQ(one.x, 1.9f);
    float wrong = 0;
    EXPECT_FALSE(embers.value(3, osk::kParticlePosition, wrong));

    // The sparks take their velocity from the grid: a whole channel of it.
    EXPECT_EQ(frame.group("sparks").values<osk::Vec3f>(osk::kParticleVelocity).size(), 4u);
    EXPECT_FALSE(frame.group("nobody"));
    EXPECT_TRUE(frame.group("nobody").values<float>(osk::kParticleSize).empty());
}

TEST(CppLayer, GroupsIterateInOrder) {
    TempDir dir;
    osk::Frame frame = osk::Frame::open(particlesFrame(dir));
    ASSERT_TRUE(frame);
    std::vector<std::string> names;
    for (osk::ParticleGroup group : frame.groups()) names.push_back(group.name());
    EXPECT_EQ(names, (std::vector<std::string>{"embers", "sparks"}));
    EXPECT_EQ(frame.groups().size(), 2);
    EXPECT_EQ(frame.group(1).get(), frame.group("sparks").get());
    EXPECT_FALSE(frame.group(2));
    EXPECT_EQ(osk::Frame().groups().begin(), osk::Frame().groups().end());
}

TEST(CppLayer, AFailedOpenTellsWhyFromTheLog) {
    TempDir dir;
    const std::string missing = dir.file("missing.osk");
    {
        // The host names the log with OSKLOADER_LOG before the library is loaded; this
        // process has loaded it already, so the test points the library there itself.
        const std::string path = dir.file("log.txt");
        setLogPath(path.c_str(), true);
#if defined(_WIN32)
        _putenv_s("OSKLOADER_LOG", path.c_str());
#else
        setenv("OSKLOADER_LOG", path.c_str(), 1);
#endif
        osk::Frame first = osk::Frame::open(dir.write("other.osk", "not a frame"));
        osk::Frame frame = osk::Frame::open(missing);
        EXPECT_FALSE(frame);
        EXPECT_EQ(frame.error(), "no such file");  // this file's line, not the other's
        EXPECT_EQ(first.error(), "not a frame: it does not begin with \"OSKA\"");
        EXPECT_EQ(osk::Frame::open(missing, "2,density;").error(), "no such file");
#if defined(_WIN32)
        _putenv_s("OSKLOADER_LOG", "");
#else
        unsetenv("OSKLOADER_LOG");
#endif
        setLogPath("", false);
    }
    // Without the log the reason is unknown, and the error says where it would be.
    EXPECT_NE(osk::Frame::open(missing).error().find("OSKLOADER_LOG"), std::string::npos);
}

}  // namespace
