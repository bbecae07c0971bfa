// The job framework: work split into a fixed number of jobs, run on the threads of a thread
// manager, or one after the other on the calling thread when there is none.
//
// A run begins and ends inside one call (runJobs, runProc): the caller is blocked until every
// job has finished. Nothing locks an MTJobs object; one object is set up and run from one thread
// at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "jobs/ThreadManager.h"
#include "platform/Platform.h"

class MTJobs;

// An optional observer of a run. No caller in the library passes one.
class MTJobsProgress {
public:
    virtual void setProgress(std::int32_t done) = 0;
    virtual void refresh() = 0;
    virtual bool isAborted() = 0;

protected:
    ~MTJobsProgress() = default;
};

// One job of an MTJobs object: a share of the work (begin, count, end) and, with a thread
// manager, the worker loop that waits for its start and exit events.
class Job : public ZUtils::ThreadProcedure {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The worker loop (only with a thread manager): registers the thread with the owner, then
    // runs the owner's work each time startEvent comes, until exitEvent.
    std::int32_t run(std::int32_t index) override;
    // The owner's name, or "MTJobWithoutOwner".
    const char* getName() override;
    // Destroys the rest of the list after this job; ends the job's worker when it has one
    // (waiting for it to leave its loop: its events cannot be closed under it).
    virtual ~Job();

    std::int64_t begin = 0;
    std::int64_t count = 1;
    std::int64_t end = 0;
    std::int32_t mode = 0;
    std::int32_t index = 0;
    MTJobs* owner = nullptr;
    Job* next = nullptr;         // owned
    bool workerStarted = false;  // a thread manager runs this job's loop
    osk::platform::Event startEvent;
    osk::platform::Event doneEvent;
    osk::platform::Event exitEvent;
    osk::platform::Event exitedEvent;
};

// A callable that replaces doJob for one run (runProc).
class TMTJobProcHolderInterface {
public:
    virtual ~TMTJobProcHolderInterface() = default;
    virtual void call(Job* job) = 0;
};

template <class T>
class TMTJobProcHolder : public TMTJobProcHolderInterface {
public:
    using Procedure = void (*)(T* data, Job* job);
    TMTJobProcHolder(T* data, Procedure procedure) : data_(data), procedure_(procedure) {}
    void call(Job* job) override {
        if (data_ && procedure_) procedure_(data_, job);
    }

private:
    T* data_;
    Procedure procedure_;
};

class MTJobs {
public:
    // With no manager given, the first set-up takes the process's current one (if any).
    explicit MTJobs(ZUtils::ThreadManager* manager = nullptr);
    MTJobs(const MTJobs&) = delete;
    MTJobs& operator=(const MTJobs&) = delete;
    virtual ~MTJobs();

    virtual void doJob(Job* job);
    virtual const char* getName();
    virtual bool isAborted();
    // Makes one job; a subclass returns its own kind. Null when it cannot be made.
    virtual Job* newJob();
    virtual void jobDone(Job* job);
    virtual std::int32_t defaultThreadCount();

    // Sets up `threads` jobs (-1: defaultThreadCount()). Without a thread manager it writes its
    // warnings to the debug output and sets up one job. groups/groupFlags (thread placement) are
    // accepted and ignored. False when the jobs could not be made (the object then has none).
    bool init(std::int32_t threads, const std::int32_t* groups = nullptr,
              const std::int32_t* groupFlags = nullptr);
    // Sets up the default number of jobs when there are none, then gives job i of n the items
    // total*i/n to total*(i+1)/n (the last ends at total). False when no job could be made.
    bool splitRange(std::int64_t total);
    // Runs every job through doJob with the given mode; returns when all have finished.
    void runJobs(std::int32_t mode, MTJobsProgress* progress = nullptr);
    // Runs every job through fn(data, job) instead of doJob.
    template <class T>
    void runProc(T* data, void (*fn)(T*, Job*), MTJobsProgress* progress = nullptr) {
        delete procHolder;
        procHolder = new (std::nothrow) TMTJobProcHolder<T>(data, fn);
        if (!procHolder) return;
        runAll(progress, false);
    }

    std::int32_t jobCountNow() const { return jobCount; }
    Job* firstJob() const { return jobs; }
    ZUtils::ThreadManager* manager() const { return threadManager; }
    std::int32_t progressNow() const { return progressCount.load(); }
    void addProgress(std::int32_t n) { progressCount.fetch_add(n); }
    void abort() { abortFlag = 1; }

private:
    friend class Job;
    void destroyJobs();
    void runAll(MTJobsProgress* progress, bool setMode, std::int32_t mode = 0);
    bool setUp(std::int32_t threads);

    std::atomic<std::int32_t> progressCount{0};
    std::int32_t jobCount = 0;
    TMTJobProcHolderInterface* procHolder = nullptr;
    MTJobsProgress* progress = nullptr;
    std::int32_t abortFlag = 0;
    CharString name;
    Job* jobs = nullptr;
    iArray<osk::platform::ThreadHandle> threadHandles;
    ZUtils::ThreadManager* threadManager = nullptr;
    std::atomic<std::int32_t> startedCount{0};
    osk::platform::Event allStarted;
};

namespace osk {

// The number of jobs asked for with -1: computed once when the library is loaded, from
// ZENT_NUM_THREADS (a decimal number above 0), else the logical processor count (counted from
// the affinity masks unless ZENT_USE_THREAD_AFFINITY converts to 0).
std::int32_t defaultJobThreadCount();
// The same rule applied to the given variable values (null: unset).
std::int32_t computeDefaultThreadCount(const char* numThreads, const char* useAffinity);

}  // namespace osk
