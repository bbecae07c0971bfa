#include "foundations/Allocation.h"

#include <atomic>

namespace {
// Bulk allocations left before the injected failures begin; negative: no injection.
std::atomic<std::int64_t> gAllocationsLeft{-1};
std::atomic<std::int64_t> gFailuresLeft{0};
}  // namespace

namespace osk {

void failAllocationsAfter(std::int64_t count, std::int64_t failures) {
    gFailuresLeft.store(failures, std::memory_order_relaxed);
    gAllocationsLeft.store(count, std::memory_order_relaxed);
}

bool allocationShouldFail() {
    std::int64_t left = gAllocationsLeft.load(std::memory_order_relaxed);
    if (left < 0) return false;
    if (left == 0) {
        if (gFailuresLeft.fetch_sub(1, std::memory_order_relaxed) > 1) return true;
        gAllocationsLeft.store(-1, std::memory_order_relaxed);  // the last injected failure
        return true;
    }
    gAllocationsLeft.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

}  // namespace osk
