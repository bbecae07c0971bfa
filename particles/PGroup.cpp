#include "particles/PGroup.h"

// First form of the group: construction, destruction and the channel table. Decoding, ID
// lookup and the grid velocity fallback follow.

namespace {
struct ChannelLayout {
    int words, components, valueType;
};
// Particle channels 0 to 14; every other index behaves as one 4-byte word without a type.
constexpr ChannelLayout kLayouts[15] = {
    {3, 3, 10}, {3, 3, 10}, {1, 1, 10}, {1, 1, 10}, {3, 3, 10}, {1, 1, 10}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0},  {1, 1, 10}, {2, 1, 7},  {1, 1, 10}, {1, 1, 6},  {1, 1, 6},  {1, 1, 6},
};
constexpr ChannelLayout kOutside = {1, 1, 0};
const ChannelLayout& layoutOf(int channel) {
    return channel >= 0 && channel < 15 ? kLayouts[channel] : kOutside;
}
}  // namespace

int MirelanFrameData::PGroup::IDORD::Compare(const int* a, const int* b) {
    return ids[*a] > ids[*b] ? 1 : 0;
}

MirelanFrameData::PGroup::PGroup() {
    for (auto& codec : codecs) codec = nullptr;
}

MirelanFrameData::PGroup::~PGroup() {
    count = 0;
    owner = nullptr;
}

int MirelanFrameData::PGroup::wordsOf(int channel) { return layoutOf(channel).words; }

const char* MirelanFrameData::PGroup::groupName() { return name.text(); }

bool MirelanFrameData::PGroup::channelHasData(int channel) const {
    if (channel < 0 || channel >= kChannelCount) return false;
    return records[channel].compressed.Count() > 0 || records[channel].decoded.Count() > 0;
}

int MirelanFrameData::PGroup::particleCount() { return channelHasData(0) ? count : 0; }

int MirelanFrameData::PGroup::particleValue(int, int, void*) { return 0; }

int MirelanFrameData::PGroup::hasParticleChannel(int channel) {
    return channelHasData(channel) ? 1 : 0;
}

int MirelanFrameData::PGroup::channelByteSize(int channel) { return layoutOf(channel).words * 4; }

int MirelanFrameData::PGroup::indexOfId(long long) { return -1; }

int MirelanFrameData::PGroup::channelValueType(int channel) { return layoutOf(channel).valueType; }

int MirelanFrameData::PGroup::channelComponents(int channel) {
    return layoutOf(channel).components;
}
