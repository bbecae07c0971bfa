// The groups with positions, as particleGroupCount and particleGroupAt see them: an index of
// their places in `groups`, made on the first call, so that a host walking every group does
// linear work. A group's positions can go (a decode that fails drops them): the group then
// calls positionsChanged and the next call makes the index again. An index is never changed once
// published, so a thread may go on reading one that another has just replaced; replaced ones are
// released with the groups.
#include <new>

#include "foundations/Allocation.h"
#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"

struct MirelanFrameData::GroupIndex {
    int generation = 0;
    iArray<int, int, 0> places;      // in `groups`, in order
    GroupIndex* replaced = nullptr;  // the index this one replaced
};

void MirelanFrameData::positionsChanged() {
    positionsGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

const MirelanFrameData::GroupIndex* MirelanFrameData::groupIndex() {
    const int generation = positionsGeneration_.load(std::memory_order_acquire);
    GroupIndex* index = groupIndex_.load(std::memory_order_acquire);
    if (index && index->generation == generation) return index;
    std::lock_guard<std::mutex> hold(groupIndexLock_);
    index = groupIndex_.load(std::memory_order_acquire);
    if (index && index->generation == generation) return index;
    if (osk::allocationShouldFail(sizeof(GroupIndex))) return nullptr;
    GroupIndex* fresh = new (std::nothrow) GroupIndex();
    if (!fresh) return nullptr;
    fresh->generation = generation;
    for (int i = 0; i < groups.Count(); ++i) {
        if (!groups[i].hasParticleChannel(osk::kParticlePosition)) continue;
        if (!fresh->places.Add(i)) {
            delete fresh;
            return nullptr;
        }
    }
    fresh->replaced = index;
    groupIndex_.store(fresh, std::memory_order_release);
    return fresh;
}

void MirelanFrameData::forgetGroupIndex() {
    GroupIndex* index = groupIndex_.exchange(nullptr, std::memory_order_acq_rel);
    while (index) {
        GroupIndex* replaced = index->replaced;
        delete index;
        index = replaced;
    }
}

int MirelanFrameData::particleGroupCount() {
    if (const GroupIndex* index = groupIndex()) return index->places.Count();
    int n = 0;  // without memory for the index: a walk
    for (int i = 0; i < groups.Count(); ++i)
        if (groups[i].hasParticleChannel(osk::kParticlePosition)) ++n;
    return n;
}

IMirelanPrtGroup* MirelanFrameData::particleGroupAt(int index) {
    if (index < 0) return nullptr;
    if (const GroupIndex* found = groupIndex())
        return index < found->places.Count() ? &groups[found->places[index]] : nullptr;
    int n = 0;
    for (int i = 0; i < groups.Count(); ++i) {
        if (!groups[i].hasParticleChannel(osk::kParticlePosition)) continue;
        if (n == index) return &groups[i];
        ++n;
    }
    return nullptr;
}
