/*
 * widen splits the particles into ranges, doJob writes the box and bad count of its range to the
 * slot of its job index, and widen merges the slots once runJobs returns.
 */
#include "particles/MTComputeParticlesBbox.h"

#include <cmath>

#include "frame/PGroup.h"

const char* MTComputeParticlesBbox::getName() {
    return "MTComputeParticlesBbox";
}

void MTComputeParticlesBbox::doJob(Job* job) {
    // Starts inverted, so that a range without good particles merges into an equally inverted box
    // without changing it.
    Box box = {{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    std::int64_t bad = 0;
    for (std::int64_t i = job->begin; i < job->end; ++i) {
        float p[3];
        if (!group_->particleValue(static_cast<int>(i), 0, p)) continue;
        // One sum tests all three: an infinite or NaN coordinate makes it non-finite, and 60000 +
        // 50000 + 0 is bad though each term is below 100000.
        const float s = p[0] + p[1] + p[2];
        if (!std::isfinite(s) || std::fabs(s) >= 100000.0f) {
            ++bad;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            if (p[a] < box.minimum[a]) box.minimum[a] = p[a];
            if (p[a] > box.maximum[a]) box.maximum[a] = p[a];
        }
    }
    boxes_[job->index] = box;
    badCounts_[job->index] = bad;
}

bool MTComputeParticlesBbox::widen(MirelanFrameData::PGroup& group, float box[2][3],
                                   std::int64_t& bad) {
    // Without positions no particle is bad or in the box: nothing to walk.
    if (!group.channelHasData(MirelanFrameData::PGroup::kPositionChannel)) return true;
    if (!init(-1) || !splitRange(group.count)) return false;
    const int jobs = jobCountNow();
    // Both arrays need their slots before runJobs, since doJob writes by index without growing
    // them.
    if (!boxes_.SetSize(jobs, nullptr, true) || !badCounts_.SetSize(jobs, nullptr, true))
        return false;
    group_ = &group;
    runJobs(0, nullptr);
    group_ = nullptr;
    for (int j = 0; j < jobs; ++j) {
        for (int a = 0; a < 3; ++a) {
            if (boxes_[j].minimum[a] < box[0][a]) box[0][a] = boxes_[j].minimum[a];
            if (boxes_[j].maximum[a] > box[1][a]) box[1][a] = boxes_[j].maximum[a];
        }
        bad += badCounts_[j];
    }
    return true;
}
