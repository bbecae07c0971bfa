// The thread manager interface and the process-wide stack of managers.
//
// A thread manager owns a pool of worker threads and runs procedures on them. The job framework
// (MTJobs.h) starts no thread itself: it asks the manager given to it, or the current one of the
// process, to run each job. The library installs no manager; a host or a test pushes one (see
// StdThreadManager.h for one on std::thread).
#pragma once

#include <cstdint>

namespace ZUtils {

// Something a worker thread can run. The slot order (run, getName) is fixed.
class ThreadProcedure {
public:
    virtual std::int32_t run(std::int32_t arg) = 0;
    virtual const char* getName() { return nullptr; }

protected:
    ~ThreadProcedure() = default;
};

// Six operations in a fixed slot order; the job framework uses setLowPriority and
// startProcedure. A manager must start every procedure promptly on a thread of its own (growing
// its pool when no thread is idle), since a job holds its thread for its whole life, and it must
// outlive every MTJobs object that uses it.
class ThreadManager {
public:
    virtual void shutDown(std::int32_t force) = 0;
    // Prepares the pool: count threads (0 for the default).
    virtual std::int32_t startThreads(std::int32_t count) = 0;
    // Non-zero: procedures started afterwards run below normal priority.
    virtual void setLowPriority(std::int32_t flag) = 0;
    // Runs procedure->run(arg) on a worker thread and returns at once.
    virtual std::int64_t startProcedure(ThreadProcedure* procedure, std::int32_t arg) = 0;
    virtual void setStackSize(std::int32_t bytes) = 0;
    // The calling worker's index in the pool, or -1 for a thread not of the pool.
    virtual std::int32_t currentThreadIndex() = 0;

protected:
    ~ThreadManager() = default;
};

// The stack of current managers. It does not own them and has no lock: a push or pop must not
// overlap another thread's job set-up.
bool pushThreadManager(ThreadManager* manager);  // false when the stack could not grow
void popThreadManager();                         // nothing when the stack is empty
ThreadManager* currentThreadManager();           // the last pushed, or null

}  // namespace ZUtils
