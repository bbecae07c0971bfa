// The task pool: every item of a loop runs once, on several threads at once, loops nest, a pool
// of one thread is the caller, and the OSKLOADER_THREADS values.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/TaskPool.h"

namespace {

using osk::jobs::TaskPool;

TEST(ThreadsTaskPool, EveryItemRunsOnceAndTheThreadsOverlap) {
    TaskPool pool(4);
    // The same pool serves three loops in turn, so its threads must be ready again after each one.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> runs(64);
        std::atomic<int> inside{0}, maxInside{0};
        std::mutex idsLock;
        std::set<std::thread::id> ids;
        pool.forEach(64, [&](std::int64_t i) {
            int now = inside.fetch_add(1) + 1;
            // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
            // once the stored value is at least now. Since the maximum never falls, a waiting item
            // gets through even if the other has already left.
            for (int seen = maxInside.load(); now > seen && !maxInside.compare_exchange_weak(seen, now);) {
            }
            // The first items wait until a second thread is inside: only parallel execution
            // gets past this without the other items' help.
            if (i < 2)
                while (maxInside.load() < 2) std::this_thread::yield();
            runs[std::size_t(i)].fetch_add(1);
            {
                std::lock_guard<std::mutex> hold(idsLock);
                ids.insert(std::this_thread::get_id());
            }
            inside.fetch_sub(1);
        });
        for (auto& r : runs) EXPECT_EQ(r.load(), 1);
        EXPECT_GE(maxInside.load(), 2);
        EXPECT_GE(ids.size(), 2u);
    }
}

TEST(ThreadsTaskPool, LoopsInsideItemsOfLoopsComplete) {
    TaskPool pool(3);
    std::atomic<std::int64_t> sum{0};
    pool.forEach(6, [&](std::int64_t outer) {
        // Six outer items share three threads, and each one waits for an inner loop. If waiting
        // threads did no work, the pool could come to a standstill.
        pool.forEach(10, [&](std::int64_t inner) { sum.fetch_add(outer * 10 + inner); });
    });
    // The pairs give each number from 0 to 59 once (outer 5, inner 9 is 59), so the sum is 1770. A
    // lost or repeated item would normally change it.
    EXPECT_EQ(sum.load(), 59 * 60 / 2);
}

TEST(ThreadsTaskPool, OneThreadAndNoPoolRunOnTheCallerInOrder) {
    TaskPool single(1);
    std::vector<std::int64_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    // The vector needs no lock because the items stay on the calling thread, which is also what
    // makes their order fixed.
    single.forEach(5, [&](std::int64_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));

    // The exchange returns the previous process pool, which must be put back at the end so that
    // later tests find it.
    TaskPool* had = osk::jobs::exchangeTaskPool(nullptr);
    order.clear();
    osk::jobs::parallelFor(4, [&](std::int64_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(osk::jobs::parallelThreads(), 1);
    osk::jobs::exchangeTaskPool(had);
}

TEST(ThreadsTaskPool, ParallelForUsesTheProcessPool) {
    TaskPool pool(4);
    // The process pool now points to a local object, so it has to be swapped out before this
    // function ends. The checks before that are EXPECT, which don't return early.
    TaskPool* had = osk::jobs::exchangeTaskPool(&pool);
    std::mutex idsLock;
    std::set<std::thread::id> ids;
    std::atomic<int> arrived{0};
    // An item waits until two have arrived. Run one after another on a single thread, the first
    // would wait forever, so getting through proves that two overlapped.
    osk::jobs::parallelFor(4, [&](std::int64_t) {
        arrived.fetch_add(1);
        while (arrived.load() < 2) std::this_thread::yield();
        std::lock_guard<std::mutex> hold(idsLock);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_GE(ids.size(), 2u);
    EXPECT_EQ(osk::jobs::parallelThreads(), 4);
    osk::jobs::exchangeTaskPool(had);
}

TEST(TaskPool, RequestedThreads) {
    struct Case {
        const char* value;
        int threads;
    };
    // Missing, empty and non-numeric values give -1, which keeps them apart from a real 0.
    // Negative numbers become 0 and large ones stop at 4096.
    const Case cases[] = {{nullptr, -1}, {"", -1}, {"many", -1}, {"0", 0},
                          {"-3", 0},     {"1", 1}, {"12", 12}, {"99999", 4096}};
    for (const Case& c : cases)
        EXPECT_EQ(osk::jobs::requestedThreads(c.value), c.threads) << (c.value ? c.value : "null");
}

}  // namespace
