/*
 * Hands each procedure to a worker thread through that worker's own slot; one mutex guards the
 * slots, the pool and the settings. startProcedure fills a slot, and workerLoop empties it after
 * running the procedure outside the lock. shutDown detaches the pool and joins its threads, after
 * which new workers can be made.
 */
#include "jobs/StdThreadManager.h"

#include "jobs/MTJobs.h"

namespace ZUtils {

namespace {
thread_local StdThreadManager* workerOwner = nullptr;
thread_local std::int32_t workerIndex = -1;
}  // namespace

StdThreadManager::~StdThreadManager() {
    shutDown(0);
}

void StdThreadManager::workerLoop(Worker* self, std::int32_t index) {
    workerOwner = this;
    workerIndex = index;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || self->procedure; });
        if (!self->procedure) break;  // stopping and nothing left to run
        ThreadProcedure* procedure = self->procedure;
        std::int32_t arg = self->arg;
        // A procedure may hold its thread for long, as Job::run does until its exit event; keeping
        // the lock would block startProcedure meanwhile.
        lock.unlock();
        procedure->run(arg);
        lock.lock();
        self->procedure = nullptr;
        self->busy = false;
    }
}

bool StdThreadManager::addWorker() {
    Worker* worker = new (std::nothrow) Worker();
    if (!worker) return false;
    try {
        // Stored before the thread starts: if the push failed with the thread running, deleting
        // the worker would destroy a joinable std::thread and terminate the process.
        workers_.push_back(worker);
    } catch (...) {
        delete worker;
        return false;
    }
    try {
        worker->thread = std::thread(&StdThreadManager::workerLoop, this, worker,
                                     std::int32_t(workers_.size() - 1));
    } catch (...) {
        workers_.pop_back();
        delete worker;
        return false;
    }
    return true;
}

void StdThreadManager::shutDown(std::int32_t) {
    std::vector<Worker*> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Workers need the mutex to leave their loop, so they are taken out here and joined after
        // it is released.
        ending.swap(workers_);
    }
    wake_.notify_all();
    for (Worker* w : ending) {
        if (w->thread.joinable()) w->thread.join();
        delete w;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
}

std::int32_t StdThreadManager::startThreads(std::int32_t count) {
    if (count <= 0) count = osk::defaultJobThreadCount();
    std::lock_guard<std::mutex> lock(mutex_);
    while (std::int32_t(workers_.size()) < count)
        if (!addWorker()) break;
    return std::int32_t(workers_.size());
}

void StdThreadManager::setLowPriority(std::int32_t flag) {
    std::lock_guard<std::mutex> lock(mutex_);
    lowPriority_ = flag;
}

std::int64_t StdThreadManager::startProcedure(ThreadProcedure* procedure, std::int32_t arg) {
    if (!procedure) return -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Worker* idle = nullptr;
        for (Worker* w : workers_)
            if (!w->busy) {
                idle = w;
                break;
            }
        if (!idle) {
            if (!addWorker()) return -1;
            idle = workers_.back();
        }
        idle->busy = true;
        idle->procedure = procedure;
        idle->arg = arg;
    }
    // All workers share one condition: notify_one could wake a worker whose slot is empty, and the
    // procedure would not start.
    wake_.notify_all();
    return 0;
}

void StdThreadManager::setStackSize(std::int32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    stackSize_ = bytes;
}

std::int32_t StdThreadManager::currentThreadIndex() {
    // Both values are thread-local, so no lock is needed; a worker of another manager also gets
    // -1.
    return workerOwner == this ? workerIndex : -1;
}

std::int32_t StdThreadManager::threadCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::int32_t(workers_.size());
}

std::int32_t StdThreadManager::lowPriority() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lowPriority_;
}

}  // namespace ZUtils
