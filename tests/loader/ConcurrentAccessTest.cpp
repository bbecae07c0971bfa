// Several threads making first requests on one shared frame, and opening one file together.
// The suites are named Threads* so that the ThreadSanitizer run can select them.
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "LoaderFixture.h"
#include "codec/SGCompressor.h"
#include "foundations/ChannelBuffers.h"
#include "frame/MirelanFrame.h"
#include "jobs/StdThreadManager.h"
#include "jobs/TaskPool.h"
#include "oskloader/oskloader.h"

namespace osk {
namespace test {
namespace {

// Releases all waiting threads at once, so their first requests overlap.
class StartLine {
public:
    explicit StartLine(int n) : waiting_(n) {}
    void arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) cv_.notify_all();
        cv_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int waiting_;
};

// Packed colour (7, 8, 9 from 18), velocity (4, 5, 6, so speed 3) and smoke (2) over 64 cells.
std::string sharedFrame() {
    const int n = 64;
    std::string cells;
    for (int i = 0; i < n; ++i) cells += std::string{char(i), char(2 * i), char(3 * i), 0};
    std::uint32_t mask = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 18);
    return gridFrame(mask, 4, 4, 4,
                     joinRecords({channelRecord(18, packedColourPayload(cells)),
                                  channelRecord(4, constantRecord(n, 3.0f)),
                                  channelRecord(5, constantRecord(n, 4.0f)),
                                  channelRecord(6, constantRecord(n, 12.0f)),
                                  channelRecord(2, constantRecord(n, 0.5f))}));
}

TEST(ThreadsFrameAccess, FirstRequestsFromManyThreadsDecodeOnceAndAgree) {
    TempDir dir;
    std::string path = dir.write("shared.osk", sharedFrame());
    const int channels[] = {7, 8, 9, 3, 2, 18, 4};
    const int kThreads = 8;
    for (int round = 0; round < 10; ++round) {
        IOsk* frame = newIOsk(path.c_str());
        ASSERT_NE(frame, nullptr);
        const float* seen[kThreads][7] = {};
        StartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive();
                for (int k = 0; k < 7; ++k) {
                    int slot = (k + t) % 7;  // each thread asks in a different order
                    seen[t][slot] = frame->channelData(channels[slot]);
                }
            });
        }
        for (auto& th : threads) th.join();
        for (int slot = 0; slot < 7; ++slot) {
            for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][slot], seen[0][slot]) << slot;
            // Still the same buffer afterwards.
            EXPECT_EQ(frame->channelData(channels[slot]), seen[0][slot]) << slot;
        }
        EXPECT_EQ(seen[0][5], nullptr);  // 18 itself is never handed out
        const float* red = seen[0][0];
        const float* blue = seen[0][2];
        const float* speed = seen[0][3];
        ASSERT_TRUE(red && blue && speed);
        EXPECT_EQ(red[10], 30.0f / 255.0f);
        EXPECT_EQ(blue[10], 10.0f / 255.0f);
        EXPECT_EQ(speed[63], 13.0f);
        deleteIOsk(frame);
    }
}

// A frame large enough for paged buffers and several pieces of work: packed colour, velocity
// (and so speed) and a zoned smoke record of four coded slabs.
std::string largeFrame(int nx, int ny, int nz) {
    const std::int64_t n = std::int64_t(nx) * ny * nz;
    std::string cells;
    cells.reserve(std::size_t(n) * 4);
    for (std::int64_t i = 0; i < n; ++i)
        cells += std::string{char(i % 251), char((i / 7) % 256), char((i / nx) % 256), 0};
    std::vector<std::string> zones;
    std::vector<std::int32_t> offsets;
    for (int k = 0; k < 4; ++k) {
        const int z0 = nz * k / 4, z1 = nz * (k + 1) / 4;
        std::vector<float> slab(std::size_t(nx) * ny * (z1 - z0));
        for (std::size_t i = 0; i < slab.size(); ++i) slab[i] = float((i * 37) % 1000) / 999.0f;
        SGCompressor<3> codec;
        const std::int32_t dims[3] = {nx, ny, z1 - z0};
        codec.Compress(slab.data(), dims, 12, 0.0f, 1);
        zones.emplace_back(codec.outputBytes().Data(), std::size_t(codec.outputBytes().Count()));
        offsets.push_back(std::int32_t(std::int64_t(nx) * ny * z0));
    }
    std::uint32_t mask = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 18);
    return gridFrame(mask, nx, ny, nz,
                     joinRecords({channelRecord(18, packedColourPayload(cells)),
                                  channelRecord(4, constantRecord(std::int32_t(n), 3.0f)),
                                  channelRecord(5, constantRecord(std::int32_t(n), 4.0f)),
                                  channelRecord(6, constantRecord(std::int32_t(n), 12.0f)),
                                  channelRecord(2, zonedRecord(offsets, zones))}));
}

// With a task pool and a thread manager (what OSKLOADER_THREADS installs) every channel holds
// exactly what the caller alone decodes, also from buffers handed on by the pool.
TEST(ThreadsFrameAccess, WithTaskPoolEveryChannelIsWhatOneThreadDecodes) {
    TempDir dir;
    const int nx = 128, ny = 64, nz = 128;
    const std::int64_t n = std::int64_t(nx) * ny * nz;
    std::string path = dir.write("large.osk", largeFrame(nx, ny, nz));
    const int channels[] = {7, 8, 9, 3, 2, 4};
    std::vector<std::vector<float>> alone;
    {
        IOsk* frame = newIOsk(path.c_str());
        ASSERT_NE(frame, nullptr);
        for (int c : channels) {
            const float* v = frame->channelData(c);
            ASSERT_NE(v, nullptr) << c;
            alone.emplace_back(v, v + n);
        }
        deleteIOsk(frame);
    }
    osk::jobs::TaskPool pool(4);
    ZUtils::StdThreadManager manager;
    osk::jobs::TaskPool* had = osk::jobs::exchangeTaskPool(&pool);
    ASSERT_TRUE(ZUtils::pushThreadManager(&manager));
    for (int round = 0; round < 2; ++round) {  // the second round gets pooled buffers
        IOsk* frame = newIOsk(path.c_str());
        ASSERT_NE(frame, nullptr);
        std::vector<std::thread> hosts;
        const float* got[2][6] = {};
        for (int t = 0; t < 2; ++t)
            hosts.emplace_back([&, t] {
                for (int k = 0; k < 6; ++k) {
                    const int slot = (k + 3 * t) % 6;  // the two hosts ask in other orders
                    got[t][slot] = frame->channelData(channels[slot]);
                }
            });
        for (auto& h : hosts) h.join();
        for (int k = 0; k < 6; ++k) {
            ASSERT_NE(got[0][k], nullptr) << channels[k];
            EXPECT_EQ(got[1][k], got[0][k]);
            EXPECT_EQ(0, std::memcmp(got[0][k], alone[std::size_t(k)].data(), std::size_t(n) * 4))
                << "channel " << channels[k] << " round " << round;
        }
        deleteIOsk(frame);
        EXPECT_GT(osk::channelBufferPoolState().buffers, 0);
    }
    ZUtils::popThreadManager();
    osk::jobs::exchangeTaskPool(had);
    osk::trimChannelBufferPool();
}

TEST(ThreadsRegistry, ConcurrentRequestsShareOneFrame) {
    TempDir dir;
    std::string path = dir.write("shared.osk", sharedFrame());
    const int kThreads = 8;
    IOsk* got[kThreads] = {};
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive();
            got[t] = newIOsk(path.c_str());
            got[t]->channelData(7);
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_NE(got[0], nullptr);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
    EXPECT_EQ(static_cast<MirelanFrameData*>(got[0])->refCount, kThreads);

    threads.clear();
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { deleteIOsk(got[t]); });
    for (auto& th : threads) th.join();
    // Released to 0: a new request loads a new frame.
    IOsk* again = newIOsk(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<MirelanFrameData*>(again)->refCount, 1);
    deleteIOsk(again);
}

}  // namespace
}  // namespace test
}  // namespace osk
