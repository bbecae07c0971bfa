// A host walking every particle group of a frame (particleGroupCount, then particleGroupAt for
// each index) against the baseline of reading each group's name straight from the frame's
// array, at two sizes. Both should grow in proportion to the number of groups: the walk's time
// per group should not grow with the number of groups (it once grew linearly, 40000 groups
// taking 9.8 s).
#include <benchmark/benchmark.h>

#include <vector>

#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"

namespace {

// A frame of n groups of one particle each, every other one with positions.
MirelanFrameData* frameOfGroups(int n) {
    auto* frame = new MirelanFrameData;
    frame->groups.SetSize(n, nullptr, true);
    const std::vector<float> position = {1, 2, 3};
    for (int i = 0; i < n; ++i) {
        MirelanFrameData::PGroup& g = frame->groups[i];
        g.owner = frame;
        g.count = 1;
        if (i % 2 == 0) g.setDecodedData(0, position.data(), -1);
    }
    return frame;
}

void BM_WalkGroupsThroughTheHostInterface(benchmark::State& state) {
    MirelanFrameData* frame = frameOfGroups(static_cast<int>(state.range(0)));
    IOsk* host = frame;
    for (auto _ : state) {
        const int n = host->particleGroupCount();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(host->particleGroupAt(i));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    delete frame;
}
BENCHMARK(BM_WalkGroupsThroughTheHostInterface)->Arg(4000)->Arg(40000);

void BM_BaselineReadEveryGroupName(benchmark::State& state) {
    MirelanFrameData* frame = frameOfGroups(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (int i = 0; i < frame->groups.Count(); ++i)
            benchmark::DoNotOptimize(frame->groups[i].groupName());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    delete frame;
}
BENCHMARK(BM_BaselineReadEveryGroupName)->Arg(4000)->Arg(40000);

}  // namespace

BENCHMARK_MAIN();
