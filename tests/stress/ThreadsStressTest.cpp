// Many threads on freshly opened shared frames, all starting together: each opens the same
// file (so the first one loads it and the others share it), asks for the grid channels in an
// order of its own (some begin with the colour channels 7, 8, 9, others with the speed 3 before
// the velocity 4, 5, 6), reads every particle channel of every group, looks particles up by ID,
// and gives the frame back. Every result must equal a single-threaded run's, every thread of a
// round must get the same pointers, and ThreadSanitizer must report nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"
#include "support/TempDir.h"
#include "tools/osk/SamplePlume.h"

namespace {

// What one reading of a frame saw: every channel's bytes and pointer, every particle value,
// the ID lookups.
struct Reading {
    std::map<int, std::vector<float>> channels;
    std::map<int, const float*> pointers;
    std::vector<std::vector<unsigned char>> particles;
    std::vector<int> lookups;
};

std::vector<int> channelOrder(int thread, std::mt19937& rng) {
    std::vector<int> rest;
    for (int c = 0; c < 32; ++c) rest.push_back(c);
    std::shuffle(rest.begin(), rest.end(), rng);
    std::vector<int> first;
    if (thread % 2 == 0)
        first = {7, 8, 9};
    else
        first = {3, 4, 5, 6};
    std::vector<int> order = first;
    for (int c : rest)
        if (std::find(first.begin(), first.end(), c) == first.end()) order.push_back(c);
    return order;
}

void readFrame(IOsk& frame, const std::vector<int>& order, Reading& out) {
    int res[3];
    frame.gridResolution(res);
    const std::size_t cells = static_cast<std::size_t>(res[0]) * res[1] * res[2];
    for (int c : order) {
        const float* p = frame.channelData(c);
        out.pointers[c] = p;
        if (p) out.channels[c].assign(p, p + cells);
    }
    for (int g = 0; g < frame.particleGroupCount(); ++g) {
        IMirelanPrtGroup* group = frame.particleGroupAt(g);
        int n = group->particleCount();
        // Channels in an order of the thread's own, every particle of each.
        for (int c : order) {
            std::vector<unsigned char> values;
            unsigned char one[16];
            int bytes = group->channelByteSize(c);
            for (int i = 0; i < n; ++i) {
                if (!group->particleValue(i, c, one)) break;
                values.insert(values.end(), one, one + bytes);
            }
            out.particles.push_back(std::move(values));
        }
        for (int i = 0; i < n; i += 7) {
            long long id = 0;
            if (group->particleValue(i, 10, &id)) out.lookups.push_back(group->indexOfId(id));
        }
    }
}

// The particles of a reading in channel order 0..31, so that readings in different orders
// compare.
std::vector<std::vector<unsigned char>> byChannel(const Reading& r, const std::vector<int>& order,
                                                  int groups) {
    std::vector<std::vector<unsigned char>> sorted(r.particles.size());
    for (int g = 0; g < groups; ++g)
        for (std::size_t k = 0; k < order.size(); ++k)
            sorted[g * 32 + order[k]] = r.particles[g * 32 + k];
    return sorted;
}

TEST(ThreadsStress, SharedFramesGiveEveryThreadTheSingleThreadedResults) {
    osk::test::TempDir dir;
    const std::string path = dir.file("stress_0007.osk");
    {
        osktool::PlumeSettings settings;
        settings.size = 16;
        auto frame = osktool::makePlumeFrame(7, settings);
        ASSERT_TRUE(frame);
        ASSERT_EQ(writeCacheFile(*frame, path.c_str(), osktool::kPlumeChannels), 0);
    }

    std::vector<int> natural;
    for (int c = 0; c < 32; ++c) natural.push_back(c);
    Reading reference;
    int groups = 0;
    {
        IOsk* frame = newIOsk(path.c_str());
        ASSERT_NE(frame, nullptr);
        groups = frame->particleGroupCount();
        ASSERT_GE(groups, 1);
        readFrame(*frame, natural, reference);
        deleteIOsk(frame);
    }
    ASSERT_FALSE(reference.channels.empty());

    const int threads = std::max(16, 2 * osk::platform::processorCount(true));
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Reading> readings(static_cast<std::size_t>(threads));
        std::vector<std::vector<int>> orders(static_cast<std::size_t>(threads));
        std::atomic<int> ready{0}, done{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            std::mt19937 rng(static_cast<unsigned>(round * 1000 + t));
            orders[t] = channelOrder(t, rng);
            pool.emplace_back([&, t] {
                ++ready;
                while (!go.load()) std::this_thread::yield();
                IOsk* frame = newIOsk(path.c_str());
                if (!frame) {
                    ++done;
                    return;
                }
                readFrame(*frame, orders[t], readings[t]);
                // An extra reference on the same key, given back at once.
                IOsk* again = newIOsk(path.c_str());
                if (again) deleteIOsk(again);
                // Every thread holds the frame until all have read it, so all share one.
                ++done;
                while (done.load() < threads) std::this_thread::yield();
                deleteIOsk(frame);
            });
        }
        while (ready.load() < threads) std::this_thread::yield();
        go = true;
        for (auto& th : pool) th.join();

        auto expected = byChannel(reference, natural, groups);
        for (int t = 0; t < threads; ++t) {
            const Reading& r = readings[t];
            ASSERT_EQ(r.channels, reference.channels) << "round " << round << " thread " << t;
            EXPECT_EQ(byChannel(r, orders[t], groups), expected) << "thread " << t;
            EXPECT_EQ(r.lookups.size(), reference.lookups.size());
            // The lookups come in the same order in every reading: by group, then particle.
            EXPECT_EQ(r.lookups, reference.lookups);
            // All threads of a round share one frame, so they get the same buffers.
            EXPECT_EQ(r.pointers, readings[0].pointers) << "thread " << t;
        }
    }
}

}  // namespace
