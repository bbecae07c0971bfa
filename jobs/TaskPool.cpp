#include "jobs/TaskPool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jobs/MTJobs.h"
#include "jobs/StdThreadManager.h"

namespace osk {
namespace jobs {

TaskPool::TaskPool(int threads) : threads_(threads > 1 ? threads : 1) {}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

bool TaskPool::startWorkers() {
    started_ = true;
    try {
        workers_.reserve(std::size_t(threads_ - 1));
        while (int(workers_.size()) < threads_ - 1)
            workers_.emplace_back(&TaskPool::workerLoop, this);
    } catch (...) {
        // Fewer workers than asked for (none at worst): the callers run the rest themselves.
    }
    return !workers_.empty();
}

void TaskPool::unlink(Loop& loop) {
    for (Loop** at = &loops_; *at; at = &(*at)->nextLoop)
        if (*at == &loop) {
            *at = loop.nextLoop;
            loop.nextLoop = nullptr;
            return;
        }
}

bool TaskPool::claim(Loop& loop, std::int64_t& item) {
    if (loop.next >= loop.count) return false;
    item = loop.next++;
    if (loop.next == loop.count) unlink(loop);
    return true;
}

void TaskPool::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || loops_ != nullptr; });
        if (!loops_) return;  // stopping, and nothing left to claim
        Loop* loop = loops_;  // the newest loop: an inner loop frees its outer item's thread
        std::int64_t item = 0;
        if (!claim(*loop, item)) continue;
        lock.unlock();
        loop->body(loop->context, item);
        lock.lock();
        // The loop lives on its caller's stack until the caller has seen this count, which it
        // reads under the same mutex: nothing of it is touched after the lock is released.
        if (++loop->finished == loop->count) loop->done.notify_all();
    }
}

void TaskPool::run(std::int64_t count, void (*body)(void*, std::int64_t), void* context) {
    if (count <= 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_ <= 1 || count == 1 || (!started_ && !startWorkers()) || workers_.empty()) {
        lock.unlock();
        for (std::int64_t i = 0; i < count; ++i) body(context, i);
        return;
    }
    Loop loop;
    loop.count = count;
    loop.body = body;
    loop.context = context;
    loop.nextLoop = loops_;
    loops_ = &loop;
    if (count - 1 >= std::int64_t(workers_.size()))
        wake_.notify_all();
    else
        for (std::int64_t k = 0; k < count - 1; ++k) wake_.notify_one();
    std::int64_t item = 0;
    while (claim(loop, item)) {
        lock.unlock();
        body(context, item);
        lock.lock();
        ++loop.finished;
    }
    loop.done.wait(lock, [&loop] { return loop.finished == loop.count; });
}

int requestedThreads(const char* value) {
    if (!value || !*value) return -1;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value) return -1;
    if (n <= 0) return 0;
    return n > 4096 ? 4096 : int(n);
}

namespace {

std::atomic<TaskPool*> gPool{nullptr};

// OSKLOADER_THREADS, read when the library is loaded.
struct LoadTimeThreads {
    LoadTimeThreads() {
        const int n = requestedThreads(std::getenv("OSKLOADER_THREADS"));
        if (n >= 0) installProcessThreads(n);
    }
};
const LoadTimeThreads loadTimeThreads;

}  // namespace

// The pool and the thread manager are never destroyed: a frame that is still registered when
// the library is unloaded holds job threads of the manager until the registry destroys it,
// which may come after this file's static objects are gone. Their threads are started on first
// use and sleep until the process ends.
bool installProcessThreads(int threads) {
    static std::mutex once;
    std::lock_guard<std::mutex> hold(once);
    if (taskPool()) return true;
    if (threads <= 0)
        threads = computeDefaultThreadCount(nullptr, std::getenv("ZENT_USE_THREAD_AFFINITY"));
    TaskPool* pool = new (std::nothrow) TaskPool(threads);
    if (!pool) return false;
    ZUtils::StdThreadManager* manager = new (std::nothrow) ZUtils::StdThreadManager();
    if (manager) ZUtils::pushThreadManager(manager);  // kept for the process, pushed or not
    gPool.store(pool, std::memory_order_release);
    return true;
}

bool installDefaultProcessThreads() {
    return std::getenv("OSKLOADER_THREADS") || installProcessThreads(0);
}

TaskPool* taskPool() {
    return gPool.load(std::memory_order_acquire);
}

TaskPool* exchangeTaskPool(TaskPool* pool) {
    return gPool.exchange(pool, std::memory_order_acq_rel);
}

}  // namespace jobs
}  // namespace osk
