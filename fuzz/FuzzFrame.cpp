// A whole cache frame read from memory, then used as a host would: every grid channel (the
// colour channels 7, 8 and 9 first, so the packed colour expands on its own), every particle
// channel of every group at the first, middle and last particle, and ID lookups.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzHelpers.h"
#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "loader/MirelanFrame.h"
#include "particles/PGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file = oskfuzz::exactCopy(data, size);
    auto* frame = new MirelanFrameData;
    osk::cachefile::MemorySource source(file.data(), static_cast<std::int64_t>(file.size()));
    int result = osk::cachefile::importOskFrame(*frame, source, "fuzz.osk", false);
    if (result == 0) {
        std::int64_t cells = frame->cellCount();
        static const int order[] = {7, 8, 9};
        for (int c : order) frame->channelData(c);
        for (int c = -1; c <= 32; ++c) {
            const float* values = frame->channelData(c);
            if (values && cells > 0) {
                // The whole channel is readable (the sanitizer sees a short buffer).
                volatile float sink = values[0] + values[cells - 1];
                (void)sink;
            }
            frame->hasChannel(c);
        }
        int groups = frame->particleGroupCount();
        for (int g = 0; g <= groups; ++g) {
            IMirelanPrtGroup* group = frame->particleGroupAt(g);
            if (!group) continue;
            frame->particleGroupNamed(group->groupName());
            int n = group->particleCount();
            const int probes[] = {0, n / 2, n - 1};
            std::uint8_t out[64];
            for (int channel = 0; channel < 32; ++channel) {
                if (!group->hasParticleChannel(channel)) continue;
                for (int i : probes)
                    if (i >= 0 && i < n) group->particleValue(i, channel, out);
            }
            long long id = 0;
            if (n > 0 && group->particleValue(n / 2, 10, out) == 1) std::memcpy(&id, out, 8);
            group->indexOfId(id);
            group->indexOfId(-1);
        }
    }
    delete frame;
    return 0;
}
