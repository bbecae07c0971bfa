// The job framework on a thread manager: one worker per job, ranges, runs, set-up again, and a
// manager that cannot start a job.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "jobs/JobRanges.h"
#include "jobs/MTJobs.h"
#include "jobs/StdThreadManager.h"
#include "support/DebugCapture.h"

namespace {

// Each job writes to the slot of its own index, so the vectors need no lock, but a run can have at
// most 64 jobs. The running counter is never lowered: it must be set to 0 before each further run,
// or the wait would pass at once and prove nothing.
struct Recorder : MTJobs {
    using MTJobs::MTJobs;
    std::vector<std::thread::id> threads = std::vector<std::thread::id>(64);
    std::vector<int> modes = std::vector<int>(64, -1);
    std::atomic<int> running{0}, overlapped{0};
    void doJob(Job* job) override {
        // Every job of a run waits until all are running: only parallel execution gets through.
        running.fetch_add(1);
        while (running.load() < jobCountNow()) std::this_thread::yield();
        threads[std::size_t(job->index)] = std::this_thread::get_id();
        modes[std::size_t(job->index)] = job->mode;
        overlapped.fetch_add(1);
    }
};

using osk::test::jobRanges;

TEST(ThreadedJobs, SplitRange) {
    // The manager is declared before the jobs so that it is destroyed after them.
    ZUtils::StdThreadManager manager;
    MTJobs three(&manager), four(&manager);
    ASSERT_TRUE(three.init(3));
    ASSERT_TRUE(three.splitRange(10));
    // The bounds fit total * i / jobs in integer division: 10 * 1 / 3 = 3, 10 * 2 / 3 = 6, and the
    // last job ends at 10. With 2 items for 4 jobs the bounds are 0, 0, 1, 1, 2, so some jobs are
    // empty but still exist.
    EXPECT_EQ(jobRanges(three),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {3, 6}, {6, 10}}));
    ASSERT_TRUE(four.init(4));
    ASSERT_TRUE(four.splitRange(2));
    EXPECT_EQ(jobRanges(four),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 1}, {1, 1}, {1, 2}}));
    EXPECT_EQ(manager.lowPriority(), 1);
}

TEST(ThreadedJobs, JobsRunInParallelOnWorkers) {
    osk::test::DebugCapture capture;
    ZUtils::StdThreadManager manager;
    Recorder jobs(&manager);
    ASSERT_TRUE(jobs.init(4));
    EXPECT_EQ(capture.all(), "");  // no single-threaded warnings
    for (int run = 0; run < 3; ++run) {
        jobs.running = 0;
        jobs.runJobs(run);
        // The first four slots belong to this run's jobs. Four different ids, none of them the
        // caller's, mean one worker per job.
        std::set<std::thread::id> distinct(jobs.threads.begin(), jobs.threads.begin() + 4);
        EXPECT_EQ(distinct.size(), 4u);
        EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u);
        EXPECT_EQ(jobs.modes[3], run);
    }
    // This counter isn't reset between runs: 4 jobs in 3 runs make 12.
    EXPECT_EQ(jobs.overlapped.load(), 12);
    // A set-up with another count ends the old workers' jobs and starts new ones; idle workers
    // are reused.
    ASSERT_TRUE(jobs.init(2));
    jobs.running = 0;
    jobs.runJobs(9);
    EXPECT_EQ(jobs.modes[1], 9);
    // Going down to two jobs neither ends threads nor adds new ones to the four.
    EXPECT_EQ(manager.threadCount(), 4);
}

TEST(ThreadedJobs, CurrentManagerIsTakenAndRunProcUsesIt) {
    ZUtils::StdThreadManager manager;
    ASSERT_TRUE(ZUtils::pushThreadManager(&manager));
    {
        // Built without a manager, the object takes the one on top of the stack. The inner block
        // ends its life before that manager is popped and destroyed.
        MTJobs jobs;
        ASSERT_TRUE(jobs.init(-1));
        EXPECT_EQ(jobs.manager(), &manager);
        EXPECT_EQ(jobs.jobCountNow(), osk::defaultJobThreadCount());
        ASSERT_TRUE(jobs.splitRange(1000));
        std::atomic<std::int64_t> sum{0};
        std::atomic<int> onWorkers{0};
        struct Data {
            std::atomic<std::int64_t>* sum;
            std::atomic<int>* onWorkers;
            ZUtils::StdThreadManager* manager;
        } data{&sum, &onWorkers, &manager};
        // The procedure captures nothing, so whatever it needs travels through Data. The totals
        // are atomic because workers add to them at the same time.
        jobs.runProc<Data>(&data, [](Data* d, Job* job) {
            d->sum->fetch_add(job->count);
            if (d->manager->currentThreadIndex() >= 0) d->onWorkers->fetch_add(1);
        });
        EXPECT_EQ(sum.load(), 1000);
        // Worker threads have an index of 0 or more, so equality with the job count means no job
        // ran on the caller.
        EXPECT_EQ(onWorkers.load(), jobs.jobCountNow());
    }
    ZUtils::popThreadManager();
}

// A manager whose threads cannot be had.
struct RefusingManager : ZUtils::ThreadManager {
    void shutDown(std::int32_t) override {}
    std::int32_t startThreads(std::int32_t) override { return 0; }
    void setLowPriority(std::int32_t) override {}
    // The negative result reports that the procedure could not be started.
    std::int64_t startProcedure(ZUtils::ThreadProcedure*, std::int32_t) override { return -1; }
    void setStackSize(std::int32_t) override {}
    std::int32_t currentThreadIndex() override { return -1; }
};

TEST(ThreadedJobs, ManagerThatCannotStartFallsBackToTheCaller) {
    RefusingManager manager;
    Recorder jobs(&manager);
    // Set-up still succeeds when no worker starts: three jobs shrink to one and the manager is
    // dropped. The Recorder's wait is then met by that one job on the caller, where a count left
    // at 3 would hang.
    ASSERT_TRUE(jobs.init(3));
    EXPECT_EQ(jobs.jobCountNow(), 1);
    EXPECT_EQ(jobs.manager(), nullptr);
    jobs.runJobs(5);
    EXPECT_EQ(jobs.threads[0], std::this_thread::get_id());
}

}  // namespace
