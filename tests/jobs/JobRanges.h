// The ranges an MTJobs object gave its jobs, checking that each job's count matches them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "jobs/MTJobs.h"

namespace osk {
namespace test {

inline std::vector<std::pair<std::int64_t, std::int64_t>> jobRanges(MTJobs& jobs) {
    std::vector<std::pair<std::int64_t, std::int64_t>> r;
    for (Job* j = jobs.firstJob(); j; j = j->next) {
        EXPECT_EQ(j->count, j->end - j->begin);
        r.emplace_back(j->begin, j->end);
    }
    return r;
}

}  // namespace test
}  // namespace osk
