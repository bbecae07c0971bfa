#include "foundations/ChannelBuffers.h"

#include <mutex>
#include <vector>

#include "foundations/Allocation.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace osk {

namespace {

struct Paged {
    float* buffer;
    std::size_t bytes;
    std::int64_t releasedAt;  // pooled entries: when they came back
};

struct Pool {
    std::mutex lock;
    std::vector<Paged> live;  // handed out
    Paged pooled[kPooledBuffersMax];  // waiting for a frame that needs their size
    int pooledCount = 0;
    std::int64_t pooledBytes = 0;
};

// Never destroyed: buffers may be released by frames destroyed after this file's statics.
Pool& pool() {
    static Pool* p = new Pool();
    return *p;
}

// Entries leave the pool into one of these, to be freed once the lock is released.
struct FreeList {
    Paged entries[kPooledBuffersMax + 1];
    int count = 0;
    void add(const Paged& e) { entries[count++] = e; }
    ~FreeList() {
        for (int i = 0; i < count; ++i) platform::freePages(entries[i].buffer, entries[i].bytes);
    }
};

// Under the lock.
void removePooled(Pool& p, int i, FreeList* out) {
    if (out) out->add(p.pooled[i]);
    p.pooledBytes -= std::int64_t(p.pooled[i].bytes);
    p.pooled[i] = p.pooled[--p.pooledCount];
}

// Under the lock: the pooled entries that waited too long (every one with `all`).
void takeExpired(Pool& p, std::int64_t now, bool all, FreeList& out) {
    for (int i = 0; i < p.pooledCount;) {
        if (all || now - p.pooled[i].releasedAt >= kIdleMilliseconds)
            removePooled(p, i, &out);
        else
            ++i;
    }
}

}  // namespace

float* acquireChannelBuffer(std::int64_t count, bool* fresh) {
    if (fresh) *fresh = false;
    if (count < 0 || std::uint64_t(count) > SIZE_MAX / sizeof(float) / 2 ||
        count * std::int64_t(sizeof(float)) < kPagedChannelBytes) {
        float* small = nullptr;
        newArray(small, count);
        return small;
    }
    const std::size_t bytes = std::size_t(count) * sizeof(float);
    if (allocationShouldFail(bytes)) return nullptr;
    Pool& p = pool();
    float* buffer = nullptr;
    {
        FreeList expired;
        std::lock_guard<std::mutex> hold(p.lock);
        try {
            p.live.reserve(p.live.size() + 1);  // so that the push below cannot fail
        } catch (...) {
            return nullptr;
        }
        for (int i = 0; i < p.pooledCount; ++i)
            if (p.pooled[i].bytes == bytes) {
                buffer = p.pooled[i].buffer;
                removePooled(p, i, nullptr);
                break;
            }
        takeExpired(p, platform::monotonicMilliseconds(), false, expired);
        if (buffer) {
            p.live.push_back({buffer, bytes, 0});
            return buffer;
        }
    }
    buffer = static_cast<float*>(platform::allocatePages(bytes));
    if (!buffer) {
        logMessage("[ERROR] newArray failed to allocate %.0f\n",
                   static_cast<double>(static_cast<float>(count)));
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(p.lock);
        try {
            p.live.push_back({buffer, bytes, 0});
        } catch (...) {
            platform::freePages(buffer, bytes);
            return nullptr;
        }
    }
    if (fresh) *fresh = true;
    return buffer;
}

void releaseChannelBuffer(float* buffer) {
    if (!buffer) return;
    Pool& p = pool();
    FreeList toFree;  // freed after the lock (declared first: destroyed last)
    std::lock_guard<std::mutex> hold(p.lock);
    std::size_t i = 0;
    while (i < p.live.size() && p.live[i].buffer != buffer) ++i;
    if (i == p.live.size()) {
        delete[] buffer;  // not one of ours: a new[] block of a plug-in, a tool or a small buffer
        return;
    }
    Paged e = p.live[i];
    p.live[i] = p.live.back();
    p.live.pop_back();
    const std::int64_t now = platform::monotonicMilliseconds();
    takeExpired(p, now, false, toFree);
    if (std::int64_t(e.bytes) > kPooledBytesMax) {
        toFree.add(e);
        return;
    }
    // The oldest entries make way, within both bounds.
    while (p.pooledCount > 0 && (p.pooledCount >= kPooledBuffersMax ||
                                 p.pooledBytes + std::int64_t(e.bytes) > kPooledBytesMax)) {
        int oldest = 0;
        for (int k = 1; k < p.pooledCount; ++k)
            if (p.pooled[k].releasedAt < p.pooled[oldest].releasedAt) oldest = k;
        removePooled(p, oldest, &toFree);
    }
    e.releasedAt = now;
    p.pooled[p.pooledCount++] = e;
    p.pooledBytes += std::int64_t(e.bytes);
}

void trimChannelBufferPool() {
    Pool& p = pool();
    FreeList toFree;
    std::lock_guard<std::mutex> hold(p.lock);
    takeExpired(p, 0, true, toFree);
}

ChannelBufferPoolState channelBufferPoolState() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return {p.pooledCount, p.pooledBytes, int(p.live.size())};
}

}  // namespace osk
