/*
 * Walks a frame's read interface, the grid first and then the particle groups, with indices inside
 * and just outside the valid ranges, and keeps nothing but a count of the grid channels that gave
 * data.
 */
#include "support/ExerciseFrame.h"

#include <cstdint>
#include <cstring>

namespace osk {
namespace test {

int exerciseFrame(IOsk& frame) {
    int res[3] = {0, 0, 0};
    frame.gridResolution(res);
    float tm[12];
    frame.gridTransform(tm);
    // A negative dimension counts as no cells; widening the first factor makes the product 64-bit.
    std::int64_t cells =
        res[0] < 0 || res[1] < 0 || res[2] < 0 ? 0 : std::int64_t(res[0]) * res[1] * res[2];
    int decoded = 0;
    static const int colourFirst[] = {7, 8, 9};
    for (int c : colourFirst) frame.channelData(c);
    for (int c = -1; c <= 32; ++c) {
        frame.hasChannel(c);
        const float* values = frame.channelData(c);
        if (!values) continue;
        ++decoded;
        if (cells > 0) {
            // The volatile target keeps the compiler from dropping the two reads.
            volatile float sink = values[0] + values[cells - 1];
            (void)sink;
        }
    }
    int groups = frame.particleGroupCount();
    for (int g = -1; g <= groups; ++g) {
        IMirelanPrtGroup* group = frame.particleGroupAt(g);
        if (!group) continue;
        frame.particleGroupNamed(group->groupName());
        int n = group->particleCount();
        // For n = 5 the probes are 0, 2 and 4; for n = 0 they are 0, 0 and -1, and the check below
        // drops them.
        const int probes[] = {0, n / 2, n - 1};
        unsigned char out[64];
        for (int channel = 0; channel < 32; ++channel) {
            group->channelByteSize(channel);
            group->channelComponents(channel);
            group->channelValueType(channel);
            if (!group->hasParticleChannel(channel)) continue;
            for (int i : probes)
                if (i >= 0 && i < n) group->particleValue(i, channel, out);
        }
        // Stays 0 when no ID can be read, and 0 is then looked up.
        long long id = 0;
        if (n > 0 && group->particleValue(n / 2, 10, out) == 1) std::memcpy(&id, out, 8);
        group->indexOfId(id);
        group->indexOfId(-1);
    }
    frame.particleGroupNamed(nullptr);
    return decoded;
}

}  // namespace test
}  // namespace osk
