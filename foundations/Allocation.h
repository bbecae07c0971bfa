// Non-throwing allocation for bulk buffers.
//
// newArray and newZeroedArray return true when the block was obtained and write it to `out`,
// which is set to null first; they never throw. Each has its release function: a newArray block
// goes to releaseArray, a newZeroedArray block to releaseZeroedArray (they come from different
// heaps: new[] and calloc).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundations/Log.h"

namespace osk {

// Test hook: makes the next `count` bulk allocations succeed and the `failures` after them fail
// (iArray growth, newArray, newZeroedArray, channel buffers); later ones succeed again. A
// negative count turns the hook off.
void failAllocationsAfter(std::int64_t count, std::int64_t failures = INT64_MAX);

// Test and fuzzing hook: a budget on the bytes the same bulk allocations ask for, added up from
// the moment it is set. An allocation that would take the sum past `bytes` fails like any
// failed allocation (and is counted as refused) or, with `abortOnOverrun`, ends the process
// with a message on standard error (the fuzzers: an input that makes the library allocate out
// of proportion to its size is a finding). A negative `bytes` removes the budget.
void setAllocationBudget(std::int64_t bytes, bool abortOnOverrun = false);
struct AllocationTally {
    std::int64_t bytes = 0;    // asked for since the budget was set
    std::int64_t refused = 0;  // allocations the budget refused
};
AllocationTally allocationTally();

// Called by every bulk allocation before it allocates `bytes`: true when it must fail.
bool allocationShouldFail(std::uint64_t bytes);

}  // namespace osk

template <class T>
bool newArray(T*& out, std::int64_t count) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 24 || std::is_class<T>::value,
                  "newArray serves 4-, 8- and 24-byte elements and element classes");
    out = nullptr;
    if (count < 0 || static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(T) / 2) {
        logMessage("[ERROR] newArray failed to allocate %.0f\n",
                   static_cast<double>(static_cast<float>(count)));
        return false;
    }
    if (osk::allocationShouldFail(static_cast<std::uint64_t>(count) * sizeof(T))) return false;
    try {
        out = new (std::nothrow) T[static_cast<std::size_t>(count)];
    } catch (...) {
        out = nullptr;
        logMessage("[ERROR] newArray failed to allocate %.0f\n",
                   static_cast<double>(static_cast<float>(count)));
        return false;
    }
    return out != nullptr;
}

// Releases a block of newArray (and sets the pointer to null); null does nothing.
template <class T>
void releaseArray(T*& block) {
    delete[] block;
    block = nullptr;
}

// A zero-filled block of `count` 4-byte elements, released with releaseZeroedArray.
template <class T>
bool newZeroedArray(T*& out, std::int64_t count) {
    static_assert(sizeof(T) == 4, "newZeroedArray serves 4-byte elements");
    static_assert(std::is_trivial<T>::value, "newZeroedArray blocks are raw memory");
    out = nullptr;
    bool refused = count < 0 || static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(T) / 2;
    std::size_t elements = static_cast<std::size_t>(refused || count == 0 ? 1 : count);
    errno = 0;
    if (!refused && !osk::allocationShouldFail(elements * sizeof(T)))
        out = static_cast<T*>(std::calloc(elements, sizeof(T)));
    else
        errno = ENOMEM;
    if (!out && errno == ENOMEM)
        logMessage("[ERROR] newZeroedArray failed to allocate ENOMEM %.0f\n",
                   static_cast<double>(static_cast<float>(count)));
    if (out) return true;
    if (refused) return false;

    // The retry takes its block from the same heap (malloc), so free() releases either path.
    logMessage("Retry newZeroedArray with newArray and memset\n");
    if (!osk::allocationShouldFail(elements * sizeof(T)))
        out = static_cast<T*>(std::malloc(elements * sizeof(T)));
    bool ok = out != nullptr;
    if (ok) std::memset(static_cast<void*>(out), 0, elements * sizeof(T));
    logMessage("Retry newZeroedArray with newArray and memset result = %d\n", ok ? 1 : 0);
    return ok;
}

// Releases a block of newZeroedArray (and sets the pointer to null); null does nothing.
template <class T>
void releaseZeroedArray(T*& block) {
    std::free(block);
    block = nullptr;
}
