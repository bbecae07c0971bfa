#include "jobs/MTJobs.h"

#include <cstdlib>

#include "foundations/Log.h"

namespace osk {

std::int32_t computeDefaultThreadCount(const char* numThreads, const char* useAffinity) {
    if (numThreads) {
        char* endPtr = nullptr;
        long n = std::strtol(numThreads, &endPtr, 10);
        if (endPtr != numThreads && n > 0) return n > INT32_MAX ? INT32_MAX : std::int32_t(n);
    }
    bool affinity = true;
    if (useAffinity) affinity = std::strtol(useAffinity, nullptr, 10) != 0;
    return osk::platform::processorCount(affinity);
}

namespace {
const std::int32_t loadTimeThreadCount = computeDefaultThreadCount(
    std::getenv("ZENT_NUM_THREADS"), std::getenv("ZENT_USE_THREAD_AFFINITY"));
}  // namespace

std::int32_t defaultJobThreadCount() {
    return loadTimeThreadCount;
}

}  // namespace osk

// ---- Job -------------------------------------------------------------------------------------

std::int32_t Job::run(std::int32_t jobIndex) {
    if (owner) {
        if (jobIndex >= 0 && jobIndex < owner->threadHandles.Count())
            owner->threadHandles[jobIndex] = osk::platform::currentThreadHandle();
        if (owner->startedCount.fetch_add(1) + 1 == owner->jobCount) owner->allStarted.set();
    }
    // The worker sleeps until startEvent comes; the destructor sets exitEvent and then
    // startEvent, so an idle job costs no processor time.
    for (;;) {
        startEvent.wait(-1);
        if (exitEvent.wait(0)) break;
        if (owner) {
            if (owner->procHolder)
                owner->procHolder->call(this);
            else
                owner->doJob(this);
        }
        doneEvent.set();
    }
    exitedEvent.set();
    return 0;
}

const char* Job::getName() {
    return owner ? owner->getName() : "MTJobWithoutOwner";
}

Job::~Job() {
    // The rest of the list goes first, one job after the other (no recursion over the list).
    Job* rest = next;
    next = nullptr;
    while (rest) {
        Job* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
    if (workerStarted) {
        exitEvent.set();
        startEvent.set();
        if (!exitedEvent.wait(100)) {
            logMessage("#job of %s did not exit properly\n", owner ? owner->name.text() : "");
            // The worker still uses this job's events: closing them now would pull them from
            // under it, so wait for it to leave its loop.
            exitedEvent.wait(-1);
        }
    }
}

// ---- MTJobs ----------------------------------------------------------------------------------

MTJobs::MTJobs(ZUtils::ThreadManager* manager) : threadManager(manager) {}

MTJobs::~MTJobs() {
    for (int i = 0; i < threadHandles.Count(); ++i)
        if (threadHandles[i]) osk::platform::closeThreadHandle(threadHandles[i]);
    threadHandles.SetSize(0);
    destroyJobs();
    threadManager = nullptr;
    delete procHolder;
    procHolder = nullptr;
}

void MTJobs::doJob(Job*) {}

const char* MTJobs::getName() {
    return "MTJob";
}

bool MTJobs::isAborted() {
    return abortFlag != 0 || (progress && progress->isAborted());
}

Job* MTJobs::newJob() {
    return new (std::nothrow) Job();
}

void MTJobs::jobDone(Job*) {}

std::int32_t MTJobs::defaultThreadCount() {
    return osk::defaultJobThreadCount();
}

void MTJobs::destroyJobs() {
    delete jobs;  // the head destroys the rest of the list
    jobs = nullptr;
    jobCount = 0;
}

bool MTJobs::init(std::int32_t threads, const std::int32_t*, const std::int32_t*) {
    if (!threadManager) threadManager = ZUtils::currentThreadManager();
    if (threadManager) {
        if (threads == -1) threads = defaultThreadCount();
    } else {
        debugPrint(
            "Using MTJobs without a thread manager. The code will run in single threaded "
            "mode\n");
        debugPrint("Please check the %s implementation.\n", getName());
        if (threads != -1)
            debugPrint(
                "Using MTJobs without threadManager with 'threads' != -1!When the thread "
                "manager is missing 'threads' value is FORCED to 1.This may BREAK YOUR code!\n");
        threads = 1;
    }
    return setUp(threads);
}

bool MTJobs::setUp(std::int32_t threads) {
    if (threads < 1) threads = 1;
    if (jobs && jobCount == threads) return true;
    if (jobs) destroyJobs();

    name = getName();
    if (threadManager) threadManager->setLowPriority(1);

    for (int i = 0; i < threadHandles.Count(); ++i)
        if (threadHandles[i]) osk::platform::closeThreadHandle(threadHandles[i]);
    const osk::platform::ThreadHandle none = 0;
    threadHandles.SetSize(0);
    if (!threadHandles.SetSize(threads, &none, true)) return false;

    // All jobs are made before any worker starts, so a job that cannot be made leaves no
    // thread behind.
    Job* last = nullptr;
    for (std::int32_t i = 0; i < threads; ++i) {
        Job* job = newJob();
        if (!job) {
            logMessage("[ERROR] %s: could not make job %d of %d\n", name.text(), i, threads);
            Job* head = jobs;
            jobs = nullptr;
            // These jobs have no worker yet: no exit handshake.
            for (Job* j = head; j; j = j->next) j->owner = nullptr;
            delete head;
            jobCount = 0;
            threadHandles.SetSize(0);
            return false;
        }
        job->owner = this;
        job->index = i;
        job->next = nullptr;
        if (last)
            last->next = job;
        else
            jobs = job;
        last = job;
    }
    jobCount = threads;
    if (threadManager) {
        startedCount = 0;
        for (Job* job = jobs; job; job = job->next) {
            // A manager that reports a negative status did not start the job: waiting for it
            // would never end, so the object goes on without the manager.
            if (threadManager->startProcedure(job, job->index) < 0) {
                logMessage(
                    "[ERROR] %s: the thread manager did not start job %d of %d; running "
                    "single-threaded\n",
                    name.text(), job->index, threads);
                destroyJobs();
                threadManager = nullptr;
                startedCount = 0;
                allStarted.reset();
                return setUp(1);
            }
            job->workerStarted = true;
        }
        allStarted.wait(-1);
        startedCount = 0;
        allStarted.reset();
    }
    return true;
}

bool MTJobs::splitRange(std::int64_t total) {
    if (!jobs && !init(-1)) return false;
    std::int64_t previousEnd = 0;
    std::int32_t i = 1;
    for (Job* job = jobs; job; job = job->next, ++i) {
        job->begin = previousEnd;
        if (i == jobCount) {
            job->end = total;
        } else {
            // total * i / jobCount without overflowing 64 bits.
            job->end = (total / jobCount) * i + (total % jobCount) * i / jobCount;
        }
        job->count = job->end - job->begin;
        previousEnd = job->end;
    }
    return true;
}

void MTJobs::runJobs(std::int32_t mode, MTJobsProgress* progressObject) {
    delete procHolder;
    procHolder = nullptr;
    runAll(progressObject, true, mode);
}

void MTJobs::runAll(MTJobsProgress* progressObject, bool setMode, std::int32_t mode) {
    progress = progressObject;
    progressCount = 0;
    abortFlag = 0;
    for (Job* job = jobs; job; job = job->next) {
        if (setMode) job->mode = mode;
        if (threadManager) {
            job->doneEvent.reset();
            job->startEvent.set();
        } else if (procHolder) {
            procHolder->call(job);
        } else {
            doJob(job);
        }
    }
    if (!threadManager) return;
    for (Job* job = jobs; job; job = job->next) {
        // Without a progress object the wait has no time limit; with one, it is woken every
        // 10 ms to report.
        while (!job->doneEvent.wait(progress ? 10 : -1)) {
            if (progress) {
                progress->setProgress(progressCount.load());
                progress->refresh();
            }
        }
    }
}
