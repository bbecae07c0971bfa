#include <gtest/gtest.h>

#include "frame/PGroup.h"

namespace {

using Group = MirelanFrameData::PGroup;

TEST(ChannelTable, ByteSizesTypesAndComponents) {
    struct Row {
        int channel, bytes, type, components;
    };
    const Row rows[] = {
        {0, 12, 10, 3}, {1, 12, 10, 3}, {2, 4, 10, 1}, {3, 4, 10, 1}, {4, 12, 10, 3},
        {5, 4, 10, 1},  {6, 0, 0, 0},   {7, 0, 0, 0},  {8, 0, 0, 0},  {9, 4, 10, 1},
        {10, 8, 7, 1},  {11, 4, 10, 1}, {12, 4, 6, 1}, {13, 4, 6, 1}, {14, 4, 6, 1},
        {15, 4, 0, 1},  {20, 4, 0, 1},  {31, 4, 0, 1}, {-1, 4, 0, 1},
    };
    Group group;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(group.channelByteSize(row.channel), row.bytes);
        EXPECT_EQ(group.channelValueType(row.channel), row.type);
        EXPECT_EQ(group.channelComponents(row.channel), row.components);
    }
}

// A new group holds no channel record (an empty group is small: a file may list very many);
// a record is made when a channel is given data, with method 0 and no decoder yet.
TEST(ChannelTable, ANewGroupIsEmptyAndSmall) {
    Group group;
    EXPECT_STREQ(group.groupName(), "");
    EXPECT_EQ(group.particleCount(), 0);
    EXPECT_EQ(group.indexOfId(0), -1);
    for (int channel = 0; channel < Group::kChannelCount; ++channel) {
        EXPECT_EQ(group.hasParticleChannel(channel), 0);
        EXPECT_EQ(group.record(channel), nullptr);
    }
    EXPECT_LE(sizeof(Group), 256u);
    Group::ChannelRecord* record = group.recordFor(5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(group.record(5), record);
    EXPECT_EQ(record->method, 0);
    EXPECT_EQ(record->codec, nullptr);
    EXPECT_EQ(group.record(4), nullptr);
    EXPECT_EQ(group.record(32), nullptr);
    EXPECT_EQ(group.recordFor(-1), nullptr);
    EXPECT_EQ(group.idOrder.GrowDivisor(), 4);
    EXPECT_EQ(group.owner, nullptr);
}

}  // namespace
