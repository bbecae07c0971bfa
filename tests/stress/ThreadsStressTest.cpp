// Many threads on freshly opened shared frames, all starting together: each opens the same
// file (so the first one loads it and the others share it), asks for the grid channels in an
// order of its own (some begin with the colour channels 7, 8, 9, others with the speed 3 before
// the velocity 4, 5, 6), reads every particle channel of every group, looks particles up by ID,
// and gives the frame back. Every result must equal a single-threaded run's, every thread of a
// round must get the same pointers, and ThreadSanitizer must report nothing.
//
// And the registry while a frame loads slowly: a load held inside the test plug-in stalls only
// the requests for its own key, and an open frame is reopened while a large frame loads (the
// times are printed, not asserted).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"
#include "support/CacheFileBuilder.h"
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

// ---- the registry while a frame loads ---------------------------------------------------------

using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
    return static_cast<bool>(std::ifstream(path));
}

// Waits up to a minute for `done` (a hang of the registry fails the test instead of the run).
bool waitFor(const std::atomic<bool>& done) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!done.load()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string frameFile(std::int32_t nx, std::int32_t ny, std::int32_t nz, bool raw) {
    using namespace osk::test;
    const std::int32_t cells = nx * ny * nz;
    const std::string record =
        raw ? rawRecord(std::vector<float>(static_cast<std::size_t>(cells), 0.25f))
            : constantRecord(cells, 0.25f);
    CacheFileBuilder f;
    f.magic().mask(1u << 2).grid(nx, ny, nz, channelRecord(2, record)).end();
    return f.bytes();
}

// Reopens (newIOsk and deleteIOsk of a frame held open elsewhere) until `stop`, or `times` times;
// the time of each in microseconds.
std::vector<double> reopen(const std::string& path, const std::atomic<bool>& stop, int times) {
    std::vector<double> micros;
    while (!stop.load() && static_cast<int>(micros.size()) < times) {
        const auto t0 = Clock::now();
        IOsk* again = newIOsk(path.c_str());
        if (!again) break;
        deleteIOsk(again);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return micros;
}

void report(const char* what, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    std::printf("%s: %zu reopens of an open frame, median %.1f us, 99%% within %.1f us, max %.1f "
                "us\n",
                what, micros.size(), micros[micros.size() / 2], micros[micros.size() * 99 / 100],
                micros.back());
}

#if defined(OSK_TEST_PLUGIN_READY_DIR)
TEST(ThreadsStress, ALoadingFrameStallsOnlyTheRequestsForItsKey) {
    ASSERT_NE(initalizeOskaLoader(OSK_TEST_PLUGIN_READY_DIR, "t", 0) & 2, 0);
    osk::test::TempDir dir;
    const std::string gate = dir.file("gate");
    const std::string slow = dir.write("slow.vdb", "gate " + gate +
                                                       "\nresolution 2 2 2\ngrid density 0 1\n");
    const std::string open = dir.write("open.osk", frameFile(2, 2, 2, false));
    const std::string other = dir.write("other.osk", frameFile(4, 4, 4, false));
    IOsk* held = newIOsk(open.c_str());
    ASSERT_NE(held, nullptr);

    // The load, held inside the plug-in, and a second request for its key.
    IOsk* loaded = nullptr;
    IOsk* shared = nullptr;
    std::atomic<bool> sharedDone{false};
    std::thread loader([&] { loaded = newIOskWithChannelsMapping(slow.c_str(), "2,density;"); });
    while (!exists(gate + ".entered")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread waiter([&] {
        shared = newIOskWithChannelsMapping(slow.c_str(), "2,density;");
        sharedDone = true;
    });

    // Meanwhile: reopens of the open frame, and a load of another one, finish.
    std::atomic<bool> never{false}, othersDone{false};
    std::vector<double> micros;
    IOsk* fresh = nullptr;
    std::thread others([&] {
        micros = reopen(open, never, 2000);
        fresh = newIOsk(other.c_str());
        othersDone = true;
    });
    const bool wentAhead = waitFor(othersDone);
    EXPECT_TRUE(wentAhead) << "requests for other frames waited for a load";
    EXPECT_FALSE(sharedDone.load());  // the same key waits (the plug-in has not returned)

    std::ofstream(gate) << "open\n";
    loader.join();
    waiter.join();
    others.join();
    report("while a load is held in a plug-in", micros);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(shared, loaded);
    EXPECT_NE(fresh, nullptr);
    deleteIOsk(shared);
    deleteIOsk(loaded);
    deleteIOsk(fresh);
    deleteIOsk(held);
}
#endif

TEST(ThreadsStress, AnOpenFrameIsReopenedWhileALargeOneLoads) {
    osk::test::TempDir dir;
    const std::string open = dir.write("open.osk", frameFile(2, 2, 2, false));
    const std::string large = dir.write("large.osk", frameFile(128, 128, 128, true));  // 8 MiB
    IOsk* held = newIOsk(open.c_str());
    ASSERT_NE(held, nullptr);
    std::atomic<bool> loaded{false};
    double loadMillis = 0;
    std::thread loader([&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < 2; ++i) {  // released each time: two loads
            IOsk* frame = newIOsk(large.c_str());
            EXPECT_NE(frame, nullptr);
            if (frame) deleteIOsk(frame);
        }
        loadMillis = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        loaded = true;
    });
    const std::vector<double> during = reopen(open, loaded, 1 << 18);
    loader.join();
    std::printf("two loads of an 8 MiB frame took %.1f ms\n", loadMillis);
    report("meanwhile", during);
    deleteIOsk(held);
}

}  // namespace
