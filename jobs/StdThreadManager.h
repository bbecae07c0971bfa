// A thread manager on std::thread, for tests, benchmarks and hosts that want the job framework
// to run in parallel (the library itself installs no manager).
//
// Every procedure starts at once on a thread of its own: an idle worker takes it, or a new
// worker is made, so a job that holds its thread for its whole life never waits behind another.
// Workers stay idle after their procedure returns and are ended by shutDown or the destructor.
// setLowPriority and setStackSize are recorded and not applied (std::thread offers neither).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/ThreadManager.h"

namespace ZUtils {

class StdThreadManager : public ThreadManager {
public:
    StdThreadManager() = default;
    StdThreadManager(const StdThreadManager&) = delete;
    StdThreadManager& operator=(const StdThreadManager&) = delete;
    // Ends every worker (waiting for running procedures to return).
    ~StdThreadManager();

    void shutDown(std::int32_t force) override;
    // Makes idle workers until the pool holds `count` (0: the default job count).
    std::int32_t startThreads(std::int32_t count) override;
    void setLowPriority(std::int32_t flag) override;
    // 0 when the procedure was handed to a worker; -1 when no thread could be made.
    std::int64_t startProcedure(ThreadProcedure* procedure, std::int32_t arg) override;
    void setStackSize(std::int32_t bytes) override;
    std::int32_t currentThreadIndex() override;

    std::int32_t threadCount();
    std::int32_t lowPriority();

private:
    struct Worker {
        std::thread thread;
        ThreadProcedure* procedure = nullptr;
        std::int32_t arg = 0;
        bool busy = false;
    };
    void workerLoop(Worker* self, std::int32_t index);
    bool addWorker();  // under mutex_

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Worker*> workers_;
    bool stopping_ = false;
    std::int32_t lowPriority_ = 0;
    std::int32_t stackSize_ = 0;
};

}  // namespace ZUtils
