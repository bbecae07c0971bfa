// Channel buffers: large ones come from pages and go to a bounded pool that hands them to the
// next request of the same size; small ones and blocks made with new[] are deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundations/Allocation.h"
#include "foundations/ChannelBuffers.h"

namespace {

constexpr std::int64_t kLarge = osk::kPagedChannelBytes / 4 + 4;

TEST(ChannelBuffers, ReleasedBuffersServeTheNextRequestOfTheirSize) {
    osk::trimChannelBufferPool();
    bool fresh = false;
    float* a = osk::acquireChannelBuffer(kLarge, &fresh);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 4096, 0u);
    a[0] = 1.0f;
    a[kLarge - 1] = 2.0f;
    osk::releaseChannelBuffer(a);
    EXPECT_EQ(osk::channelBufferPoolState().buffers, 1);

    float* other = osk::acquireChannelBuffer(kLarge + 1024, &fresh);  // another size: new pages
    EXPECT_NE(other, a);
    EXPECT_TRUE(fresh);
    float* again = osk::acquireChannelBuffer(kLarge, &fresh);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(osk::channelBufferPoolState().live, 2);
    osk::releaseChannelBuffer(other);
    osk::releaseChannelBuffer(again);
    osk::trimChannelBufferPool();
    EXPECT_EQ(osk::channelBufferPoolState().buffers, 0);
    EXPECT_EQ(osk::channelBufferPoolState().bytes, 0);
}

TEST(ChannelBuffers, ThePoolKeepsWithinItsBoundsOldestFirstOut) {
    osk::trimChannelBufferPool();
    std::vector<float*> buffers;
    for (int k = 0; k < osk::kPooledBuffersMax + 3; ++k)
        buffers.push_back(osk::acquireChannelBuffer(kLarge + 1024 * k));
    for (float* b : buffers) osk::releaseChannelBuffer(b);
    EXPECT_EQ(osk::channelBufferPoolState().buffers, osk::kPooledBuffersMax);
    EXPECT_EQ(osk::channelBufferPoolState().live, 0);
    bool fresh = false;
    float* newest = osk::acquireChannelBuffer(kLarge + 1024 * (osk::kPooledBuffersMax + 2), &fresh);
    EXPECT_FALSE(fresh);  // the last released is still there, the first ones are gone
    float* oldest = osk::acquireChannelBuffer(kLarge, &fresh);
    EXPECT_TRUE(fresh);
    osk::releaseChannelBuffer(newest);
    osk::releaseChannelBuffer(oldest);
    osk::trimChannelBufferPool();
}

TEST(ChannelBuffers, SmallAndForeignBuffersAndFailures) {
    bool fresh = true;
    float* small = osk::acquireChannelBuffer(100, &fresh);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(fresh);
    osk::releaseChannelBuffer(small);
    osk::releaseChannelBuffer(new float[kLarge]);  // a plug-in's block: deleted, not pooled
    osk::releaseChannelBuffer(nullptr);
    EXPECT_EQ(osk::channelBufferPoolState().live, 0);
    EXPECT_EQ(osk::channelBufferPoolState().buffers, 0);

    osk::failAllocationsAfter(0, 1);
    EXPECT_EQ(osk::acquireChannelBuffer(kLarge), nullptr);
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(osk::acquireChannelBuffer(-1), nullptr);
}

}  // namespace
