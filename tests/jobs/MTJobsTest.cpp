// The job framework on the calling thread: ranges, warnings, run order, the default count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/JobRanges.h"
#include "jobs/MTJobs.h"
#include "support/DebugCapture.h"

namespace {

// Packs job index and mode into one number: job 2 run with mode 7 would record 207. The vector has
// no lock, which is enough here because these jobs run on the calling thread.
struct Recorder : MTJobs {
    std::vector<int> order;
    void doJob(Job* job) override { order.push_back(job->index * 100 + job->mode); }
};

using osk::test::jobRanges;

// Counts occurrences, restarting one character after each hit, so overlapping ones count too.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MTJobs, WithoutManagerOneJobAndWarnings) {
    osk::test::DebugCapture capture;
    Recorder jobs;
    // Asking for -1 leaves the count to the framework, so the single-threaded warnings appear but
    // the one about a forced count doesn't.
    ASSERT_TRUE(jobs.init(-1));
    EXPECT_EQ(jobs.jobCountNow(), 1);
    EXPECT_EQ(count(capture.all(), "The code will run in single threaded mode\n"), 1);
    EXPECT_EQ(count(capture.all(), "Please check the MTJob implementation.\n"), 1);
    EXPECT_EQ(count(capture.all(), "FORCED to 1"), 0);

    capture.clear();
    Job* first = jobs.firstJob();
    ASSERT_TRUE(jobs.init(5));
    // The warnings come with each set-up, not once per object, hence the counts of 2 after the
    // capture was cleared.
    ASSERT_TRUE(jobs.init(5));
    EXPECT_EQ(jobs.jobCountNow(), 1);
    EXPECT_EQ(jobs.firstJob(), first);  // the job is kept
    EXPECT_EQ(count(capture.all(), "single threaded mode"), 2);
    EXPECT_EQ(count(capture.all(),
                    "Using MTJobs without threadManager with 'threads' != -1!When the thread "
                    "manager is missing 'threads' value is FORCED to 1.This may BREAK YOUR "
                    "code!\n"),
              2);
}

TEST(MTJobs, SplitRange) {
    struct Case {
        int jobs;
        std::int64_t total;
        std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    };
    const Case cases[] = {
        {1, 10, {{0, 10}}},
    };
    for (const Case& c : cases) {
        MTJobs jobs;
        // No init call comes first: splitRange has to make the single job itself and give it the
        // whole range.
        ASSERT_TRUE(jobs.splitRange(c.total));
        EXPECT_EQ(jobRanges(jobs), c.expected);
    }
}

TEST(MTJobs, RunJobsInOrderOnTheCaller) {
    Recorder jobs;
    ASSERT_TRUE(jobs.init(-1));
    jobs.runJobs(7);
    EXPECT_EQ(jobs.order, (std::vector<int>{7}));
}

TEST(MTJobs, RunProc) {
    Recorder jobs;
    ASSERT_TRUE(jobs.splitRange(4));
    int calls = 0;
    struct Data {
        int* calls;
    } data{&calls};
    // The procedure takes the place of doJob, so order stays empty. The one job covers 0 to 4 and
    // adds 4; a plain int will do because it runs on the caller.
    jobs.runProc<Data>(&data, [](Data* d, Job* job) { *d->calls += int(job->count); });
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(jobs.order.empty());
}

TEST(MTJobs, JobWithoutOwnerName) {
    Job job;
    EXPECT_STREQ(job.getName(), "MTJobWithoutOwner");
}

TEST(MTJobs, DefaultThreadCount) {
    EXPECT_EQ(osk::computeDefaultThreadCount("6", nullptr), 6);
    // The fallback depends on the machine, so unusable values are compared with the result for a
    // null one instead of a fixed number.
    EXPECT_EQ(osk::computeDefaultThreadCount("0", nullptr),
              osk::computeDefaultThreadCount(nullptr, nullptr));
    EXPECT_EQ(osk::computeDefaultThreadCount("x", "0"),
              osk::computeDefaultThreadCount(nullptr, "0"));
    EXPECT_GE(osk::defaultJobThreadCount(), 1);
}

}  // namespace
