/*
 * Decides whether a bulk allocation must fail, for tests that inject failures or cap the bytes
 * asked for. The two setters arm process-wide atomic counters, and allocationShouldFail consults
 * both mechanisms on each call. Both are off at start.
 */
#include "foundations/Allocation.h"

#include <atomic>
#include <cstdio>

namespace {
// Bulk allocations left before the injected failures begin; negative: no injection.
std::atomic<std::int64_t> gAllocationsLeft{-1};
std::atomic<std::int64_t> gFailuresLeft{0};

// The byte budget: negative when none is set.
std::atomic<std::int64_t> gBudget{-1};
std::atomic<bool> gAbortOnOverrun{false};
std::atomic<std::int64_t> gBudgetUsed{0};
std::atomic<std::int64_t> gBudgetRefused{0};

// After failAllocationsAfter(2, 1), two calls lower the count to 0, the third finds one failure
// left, turns the hook off and still fails, and the fourth passes.
bool injectedFailure() {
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

bool beyondBudget(std::uint64_t bytes) {
    const std::int64_t budget = gBudget.load(std::memory_order_relaxed);
    if (budget < 0) return false;
    // Capping the request keeps the conversion to a signed value in range.
    const std::int64_t ask =
        bytes > static_cast<std::uint64_t>(INT64_MAX / 2) ? INT64_MAX / 2 : std::int64_t(bytes);
    // A refused request stays in the sum. With a budget of 100, 60 passes, 50 is refused and
    // leaves 110, and a further 10 is then refused too.
    const std::int64_t before = gBudgetUsed.fetch_add(ask, std::memory_order_relaxed);
    // Subtracting from the budget avoids the overflow that before + ask could cause.
    if (before <= budget - ask) return false;
    if (gAbortOnOverrun.load(std::memory_order_relaxed)) {
        std::fprintf(stderr,
                     "allocation budget exceeded: %lld bytes asked for after %lld, budget %lld\n",
                     static_cast<long long>(ask), static_cast<long long>(before),
                     static_cast<long long>(budget));
        std::abort();
    }
    gBudgetRefused.fetch_add(1, std::memory_order_relaxed);
    return true;
}
}  // namespace

namespace osk {

void failAllocationsAfter(std::int64_t count, std::int64_t failures) {
    gFailuresLeft.store(failures, std::memory_order_relaxed);
    gAllocationsLeft.store(count, std::memory_order_relaxed);
}

void setAllocationBudget(std::int64_t bytes, bool abortOnOverrun) {
    gBudget.store(-1, std::memory_order_relaxed);
    gBudgetUsed.store(0, std::memory_order_relaxed);
    gBudgetRefused.store(0, std::memory_order_relaxed);
    gAbortOnOverrun.store(abortOnOverrun, std::memory_order_relaxed);
    // Set last, because beyondBudget starts counting as soon as the limit is not negative.
    gBudget.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

// Removing the budget also zeroes these counters, so read them first.
AllocationTally allocationTally() {
    AllocationTally t;
    t.bytes = gBudgetUsed.load(std::memory_order_relaxed);
    t.refused = gBudgetRefused.load(std::memory_order_relaxed);
    return t;
}

bool allocationShouldFail(std::uint64_t bytes) {
    // Both hooks see every allocation, so that a test can combine them.
    const bool injected = injectedFailure();
    // beyondBudget stands first because || would otherwise skip its counting after an injected
    // failure.
    return beyondBudget(bytes) || injected;
}

}  // namespace osk
