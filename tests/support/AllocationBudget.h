// A budget on the library's bulk allocations for the life of the object (foundations/
// Allocation.h): an allocation that would take the bytes asked for past it fails, as a failed
// allocation does, so a file that asks for far more than it should is refused quickly in a test
// rather than filling the machine, and the test sees that the budget was needed.
//
//     AllocationBudget budget(64 << 20);
//     ... read the file ...
//     EXPECT_TRUE(budget.kept()) << budget.bytes();
#pragma once

#include <cstdint>

#include "foundations/Allocation.h"

namespace osk {
namespace test {

class AllocationBudget {
public:
    explicit AllocationBudget(std::int64_t bytes) { osk::setAllocationBudget(bytes); }
    ~AllocationBudget() { osk::setAllocationBudget(-1); }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;

    // Every allocation so far fitted.
    bool kept() const { return osk::allocationTally().refused == 0; }
    // The bytes asked for so far.
    std::int64_t bytes() const { return osk::allocationTally().bytes; }
};

}  // namespace test
}  // namespace osk
