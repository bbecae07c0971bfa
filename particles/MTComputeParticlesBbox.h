// MTComputeParticlesBbox: the bounding box of a group's particle positions, computed in jobs
// over contiguous ranges of particles, and the number of bad particles left out of it.
//
// A particle is bad when the sum x + y + z of its position (single-precision additions in this
// order) is infinite, NaN or at least 100000 in magnitude. A particle without a position (a
// group without a position channel) is neither bad nor part of the box.
#pragma once

#include <cstdint>

#include "foundations/iArray.h"
#include "frame/MirelanFrame.h"
#include "jobs/MTJobs.h"

class MTComputeParticlesBbox : public MTJobs {
public:
    struct Box {
        float minimum[3];
        float maximum[3];
    };

    const char* getName() override;
    void doJob(Job* job) override;

    // Widens `box` (minimum x, y, z, then maximum) by the good particles of `group` and adds the
    // bad ones to `bad`. False when the jobs or their result arrays could not be made (nothing
    // is changed then).
    bool widen(MirelanFrameData::PGroup& group, float box[2][3], std::int64_t& bad);

private:
    MirelanFrameData::PGroup* group_ = nullptr;
    iArray<Box, int, 0> boxes_;
    iArray<std::int64_t, int, 0> badCounts_;
};
