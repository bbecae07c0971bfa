// Several threads read the same channels of one group and look particles up by ID at once:
// every channel is decoded once, and every thread sees the whole decoded channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>

#include "GroupFixture.h"
#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "jobs/StdThreadManager.h"
#include "support/CacheFileBuilder.h"

namespace {

using namespace osk::test;

TEST(ThreadsParticleGroup, SameChannelsAndIdLookupsAtOnce) {
    const int n = 3000;
    std::vector<float> positions(3 * n), velocities(3 * n);
    for (int i = 0; i < 3 * n; ++i) {
        positions[i] = 0.5f * static_cast<float>(i);
        velocities[i] = -0.25f * static_cast<float>(i);
    }
    std::vector<std::int64_t> ids(n);
    std::iota(ids.begin(), ids.end(), 1000);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    std::vector<std::uint32_t> positionWords(3 * n);
    std::memcpy(positionWords.data(), positions.data(), positions.size() * 4);

    for (int round = 0; round < 4; ++round) {
        Group group;
        group.count = n;
        store(group, 0, 4, zlibPacked(bytesOf(bitPlanesOf(positionWords, n, 3))));
        store(group, 1, 1, zlibPacked(bytesOf(velocities)));
        store(group, 10, 0, bytesOf(ids));

        std::atomic<int> waiting{6};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                for (int k = 0; k < n; ++k) {
                    const int i = (k * 7 + t * 131) % n;
                    float p[3], v[3];
                    if (!group.particleValue(i, 0, p) || p[2] != positions[3 * i + 2]) ++wrong;
                    if (!group.particleValue(i, 1, v) || v[0] != velocities[3 * i]) ++wrong;
                    if (group.indexOfId(ids[i]) != i) ++wrong;
                    if (group.particleCount() != n) ++wrong;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

// With a thread manager the bit planes of a channel and the box of an old particle block are
// worked on by parallel jobs, each over its own range of particles (ranges that cut the 32
// particles of a plane word between two jobs).
TEST(ThreadsParticleJobs, BitPlanesAndBoxesOnAThreadManager) {
    ZUtils::StdThreadManager manager;
    ASSERT_TRUE(ZUtils::pushThreadManager(&manager));
    const int n = 1001;
    std::vector<std::uint32_t> words(3 * n);
    for (int i = 0; i < 3 * n; ++i) words[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 7);
    Group group;
    group.count = n;
    store(group, 0, 4, zlibPacked(bytesOf(bitPlanesOf(words, n, 3))));
    EXPECT_TRUE(group.decompressChannel(0, true));
    EXPECT_EQ(decodedValues<std::uint32_t>(group, 0), words);

    std::vector<float> xyz;
    for (int i = 0; i < n; ++i) {
        xyz.push_back(static_cast<float>(i));
        xyz.push_back(-static_cast<float>(i));
        xyz.push_back(i == 500 ? 1e6f : 0.5f);
    }
    std::vector<std::int32_t> values(xyz.size());
    std::memcpy(values.data(), xyz.data(), xyz.size() * 4);
    CacheFileBuilder block;
    block.i32(static_cast<std::int32_t>(values.size())).words(values).i32(1).str("jet").i32(n);
    block.i32(0);
    for (int k = 1; k < 32; ++k) block.i32(-1);
    block.i32(0);
    CacheFileBuilder file;
    file.magic().tag(7).raw(block.bytes()).end();
    MirelanFrameData frame;
    osk::cachefile::MemorySource source(file.bytes().data(), file.size());
    EXPECT_EQ(osk::cachefile::importOskFrame(frame, source, "jet.osk", false), 0);
    EXPECT_EQ(std::vector<float>(&frame.particleBox[0][0], &frame.particleBox[0][0] + 6),
              (std::vector<float>{0, -1000, 0.5f, 1000, 0, 0.5f}));
    ZUtils::popThreadManager();
}

}  // namespace
