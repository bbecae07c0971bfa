/*
 * Fetches one particle's value as raw bytes and converts each component to double by the channel's
 * value type. The caller's array is written only once the value has been read.
 */
#include "tools/osk/ParticleValues.h"

#include <cstdint>
#include <cstring>

#include "frame/PGroup.h"
#include "oskloader/constants.h"

namespace osktool {

int particleComponents(MirelanFrameData::PGroup& group, int index, int channel, double out[3]) {
    const int type = group.channelValueType(channel);
    const int n = group.channelComponents(channel);
    if (type == osk::kValueNone || n < 1 || n > 3) return 0;
    unsigned char bytes[16] = {};
    if (!group.particleValue(index, channel, bytes)) return 0;
    for (int c = 0; c < n; ++c) {
        if (type == osk::kValueInt64) {
            std::int64_t v;
            // Copying avoids reading the byte buffer through a pointer of another type.
            std::memcpy(&v, bytes + 8 * c, 8);
            out[c] = static_cast<double>(v);
        } else if (type == osk::kValueInt32) {
            std::int32_t v;
            std::memcpy(&v, bytes + 4 * c, 4);
            out[c] = v;
        } else {
            // Types other than the two integers are read as 4-byte floats.
            float v;
            std::memcpy(&v, bytes + 4 * c, 4);
            out[c] = v;
        }
    }
    return n;
}

}  // namespace osktool
