// A group inside its frame: velocity taken from the grid for groups of kind 0x30000, and the
// frame's view of its groups.
#include <gtest/gtest.h>

#include <climits>

#include "GroupFixture.h"

namespace {

using namespace osk::test;

// A frame with a 4 x 3 x 2 grid whose velocity channels are linear in the cell coordinates
// (vx = x, vy = 2y, vz = 10 + z), and one group of two particles.
struct FrameWithGroup {
    MirelanFrameData frame;
    Group* group = nullptr;
    FrameWithGroup(bool gridVelocity, std::int32_t kind) {
        frame.resolution[0] = 4;
        frame.resolution[1] = 3;
        frame.resolution[2] = 2;
        if (gridVelocity) {
            for (int c = 4; c <= 6; ++c) {
                float* cells = new float[24];
                for (int z = 0; z < 2; ++z)
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < 4; ++x)
                            cells[x + 4 * y + 12 * z] = c == 4 ? x : c == 5 ? 2.0f * y : 10.0f + z;
                frame.channels[c] = cells;
                frame.channelsMask |= 1u << c;
            }
        }
        frame.groups.SetSize(1);
        group = &frame.groups[0];
        group->owner = &frame;
        group->kind = kind;
        group->count = 2;
        group->name = "splash";
        // Particle 0 inside the grid, particle 1 beyond its far corner.
        const std::vector<float> positions = {1.5f, 0.5f, 0.25f, 9.0f, 7.0f, 5.0f};
        group->setDecodedData(0, positions.data(), -1);
    }
    std::vector<float> velocity(int index) {
        float v[3] = {-1, -1, -1};
        if (!group->particleValue(index, 1, v)) return {};
        return {v[0], v[1], v[2]};
    }
};

TEST(GroupInFrame, GridVelocityInsideAndOutsideTheGrid) {
    FrameWithGroup f(true, Group::kKindGridVelocity);
    EXPECT_EQ(f.group->hasParticleChannel(1), 1);
    EXPECT_EQ(f.velocity(0), (std::vector<float>{1.5f, 1.0f, 10.25f}));
    EXPECT_EQ(f.velocity(1), (std::vector<float>{3.0f, 4.0f, 11.0f}));  // clamped to (3, 2, 1)
}

TEST(GroupInFrame, StoredVelocityWinsAndTheGridDecidesPresence) {
    const std::vector<float> stored = {7, 8, 9, 10, 11, 12};
    {
        FrameWithGroup f(true, Group::kKindGridVelocity);
        f.group->setDecodedData(1, stored.data(), -1);
        EXPECT_EQ(f.velocity(1), (std::vector<float>{10, 11, 12}));
    }
    {
        FrameWithGroup f(false, Group::kKindGridVelocity);
        f.group->setDecodedData(1, stored.data(), -1);
        EXPECT_EQ(f.group->hasParticleChannel(1), 0);
        EXPECT_EQ(f.velocity(0), (std::vector<float>{7, 8, 9}));
    }
    {
        FrameWithGroup f(false, Group::kKindGridVelocity);
        EXPECT_EQ(f.velocity(0), std::vector<float>{});
    }
    {
        FrameWithGroup f(true, 0);  // another kind never takes the grid's velocity
        EXPECT_EQ(f.group->hasParticleChannel(1), 0);
        EXPECT_EQ(f.velocity(0), std::vector<float>{});
    }
}

// A host's index outside 0..count - 1 gets nothing, from a stored channel and from the grid.
TEST(GroupInFrame, IndicesOutsideTheGroupGiveNothing) {
    FrameWithGroup f(true, Group::kKindGridVelocity);
    for (int index : {-1, 2, 1 << 30, INT_MIN, INT_MAX}) {
        for (int channel : {0, 1}) {
            float out[3] = {-7, -7, -7};
            EXPECT_EQ(f.group->particleValue(index, channel, out), 0) << index << " " << channel;
            EXPECT_EQ(out[0], -7) << index;
        }
    }
    float last[3];
    EXPECT_EQ(f.group->particleValue(1, 0, last), 1);
}

TEST(GroupInFrame, NoGridVelocityWithoutPositions) {
    FrameWithGroup f(true, Group::kKindGridVelocity);
    f.group->recordFor(0)->decoded.SetSize(0);
    f.group->recordFor(0)->ready.store(false);
    EXPECT_EQ(f.group->hasParticleChannel(1), 1);
    EXPECT_EQ(f.velocity(0), std::vector<float>{});
    EXPECT_EQ(f.frame.particleGroupCount(), 0);
    EXPECT_EQ(f.frame.particleGroupNamed("splash"), f.group);
}

// The frame's view of its groups: those with positions, in order, found by an index (a host
// walking every group does linear work); a group whose positions fail to decode drops out.
TEST(GroupInFrame, TheFrameListsItsGroupsWithPositionsInOrder) {
    MirelanFrameData frame;
    frame.groups.SetSize(5);
    const std::vector<float> position = {1, 2, 3};
    for (int g : {0, 2, 3}) {
        Group& group = frame.groups[g];
        group.owner = &frame;
        group.count = 1;
        if (g == 3) {  // stored as zlib, but not a zlib stream: it fails when first read
            Group::ChannelRecord* record = group.recordFor(0);
            record->method = 1;
            record->compressed.SetSize(12, nullptr, true);
            std::memset(record->compressed.Data(), 7, 12);
        } else {
            group.setDecodedData(0, position.data(), -1);
        }
    }
    auto listed = [&frame] {
        std::vector<IMirelanPrtGroup*> out;
        for (int i = 0; i < frame.particleGroupCount(); ++i) out.push_back(frame.particleGroupAt(i));
        EXPECT_EQ(frame.particleGroupAt(static_cast<int>(out.size())), nullptr);
        EXPECT_EQ(frame.particleGroupAt(-1), nullptr);
        return out;
    };
    EXPECT_EQ(listed(), (std::vector<IMirelanPrtGroup*>{&frame.groups[0], &frame.groups[2],
                                                         &frame.groups[3]}));
    float p[3];
    EXPECT_EQ(frame.groups[3].particleValue(0, 0, p), 0);
    EXPECT_EQ(listed(), (std::vector<IMirelanPrtGroup*>{&frame.groups[0], &frame.groups[2]}));
}

}  // namespace
