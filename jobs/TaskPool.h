// A fixed set of worker threads that run the items of parallel loops, and the process's pool.
//
// A loop of `count` items runs on the calling thread and on whatever workers are idle: each
// thread claims the next unclaimed item until none is left, then the caller waits (on a
// condition, never by polling) for the items other threads still run. A loop started inside an
// item of another loop is served the same way, so loops nest without deadlock: a thread only
// ever waits for items already being run. Idle workers sleep on a condition variable.
//
// The library has a pool only when the host asks for one: OSKLOADER_THREADS (read when the
// library is loaded) gives the number of threads that work on one request, the caller's
// included; 0 means one per logical processor. Unset, or not a number, the library has no pool
// and starts no thread: every loop runs its items one after the other on the caller. The pool's
// workers are started by its first loop, not at load.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace osk {
namespace jobs {

class TaskPool {
public:
    // `threads` counts the caller: threads - 1 workers (none for 1 or less).
    explicit TaskPool(int threads);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    // Ends the workers. No loop may be running.
    ~TaskPool();

    // Threads that can work on one loop, the caller included.
    int threadCount() const { return threads_; }

    // Runs body(context, i) for every i in [0, count) and returns when all have returned. Items
    // run on the caller and on idle workers in no defined order; a body must not throw.
    void run(std::int64_t count, void (*body)(void* context, std::int64_t item), void* context);

    template <class F>
    void forEach(std::int64_t count, F&& f) {
        using Body = std::remove_reference_t<F>;
        run(count, [](void* c, std::int64_t i) { (*static_cast<Body*>(c))(i); },
            const_cast<void*>(static_cast<const void*>(&f)));
    }

private:
    struct Loop {
        std::int64_t count = 0;
        std::int64_t next = 0;      // the next unclaimed item (under mutex_)
        std::int64_t finished = 0;  // items that returned (under mutex_)
        void (*body)(void*, std::int64_t) = nullptr;
        void* context = nullptr;
        Loop* nextLoop = nullptr;  // the pool's list of loops with unclaimed items
        std::condition_variable done;
    };
    void workerLoop();
    bool startWorkers();  // under mutex_
    // Claims the next item of `loop` (under mutex_); false when none is left.
    bool claim(Loop& loop, std::int64_t& item);
    void unlink(Loop& loop);  // under mutex_

    const int threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Loop* loops_ = nullptr;  // loops with unclaimed items, newest first
    std::vector<std::thread> workers_;
    bool started_ = false;
    bool stopping_ = false;
};

// The process's pool, or null when there is none (OSKLOADER_THREADS unset).
TaskPool* taskPool();
// Gives the process a pool of `threads` (0 or less: one per logical processor) and pushes a
// thread manager for the job framework, as OSKLOADER_THREADS does; nothing when it has a pool
// already. For programs that want threads by default (osk). Call it before the library is used
// from several threads. False when memory ran out.
bool installProcessThreads(int threads);
// installProcessThreads(0) unless OSKLOADER_THREADS is set, whose value the library has taken
// when it was loaded (a count, or no pool for a value that is not a number): for programs that
// decode on every processor by default (osk, the Python module).
bool installDefaultProcessThreads();
// Replaces the process's pool (for tests and benchmarks; never while a loop runs) and returns
// the one it had. The caller owns both.
TaskPool* exchangeTaskPool(TaskPool* pool);
// The pool size OSKLOADER_THREADS asks for: -1 for none (unset, empty or not a number), else
// the count, with 0 (or a negative count) meaning one per logical processor.
int requestedThreads(const char* value);

// f(i) for every i in [0, count): on the process's pool when there is one, otherwise one after
// the other on the caller.
template <class F>
void parallelFor(std::int64_t count, F&& f) {
    if (count <= 0) return;
    TaskPool* pool = taskPool();
    if (pool && count > 1 && pool->threadCount() > 1) {
        pool->forEach(count, f);
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) f(i);
}

// Threads that parallelFor spreads over: the pool's, or 1.
inline int parallelThreads() {
    TaskPool* pool = taskPool();
    return pool ? pool->threadCount() : 1;
}

}  // namespace jobs
}  // namespace osk
