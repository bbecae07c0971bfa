// One particle's value in one channel, as a host reads it (IMirelanPrtGroup::particleValue),
// turned into numbers whatever the channel's value type.
#pragma once

#include "frame/MirelanFrame.h"

namespace osktool {

// The components of particle `index` in `channel` (1 to 3 of them, IDs and integers exactly
// as doubles up to 2^53); 0 when the group has no such value.
int particleComponents(MirelanFrameData::PGroup& group, int index, int channel, double out[3]);

}  // namespace osktool
