// The layout of the particle channels: how many 32-bit words one particle takes in each channel,
// how many components the host sees, and the value type code it is told.
//
// Channels 0 to 14 have a layout of their own; 6, 7 and 8 hold nothing. Every other index
// (15 to 31, and anything below 0) behaves as one 4-byte word without a type.
#pragma once

namespace osk {
namespace particles {

enum ValueType : int { kNoData = 0, kInt32 = 6, kInt64 = 7, kFloat32 = 10 };

struct ChannelLayout {
    int words;       // 32-bit words per particle
    int components;  // values per particle, as the host counts them
    int valueType;   // ValueType
};

inline const ChannelLayout& channelLayout(int channel) {
    static constexpr ChannelLayout kLayouts[15] = {
        {3, 3, kFloat32},  // 0 position
        {3, 3, kFloat32},  // 1 velocity
        {1, 1, kFloat32},  // 2 size
        {1, 1, kFloat32},  // 3 age
        {3, 3, kFloat32},  // 4 colour
        {1, 1, kFloat32},  // 5
        {0, 0, kNoData},   // 6
        {0, 0, kNoData},   // 7
        {0, 0, kNoData},   // 8
        {1, 1, kFloat32},  // 9
        {2, 1, kInt64},    // 10 particle ID, low word first
        {1, 1, kFloat32},  // 11
        {1, 1, kInt32},    // 12
        {1, 1, kInt32},    // 13
        {1, 1, kInt32},    // 14
    };
    static constexpr ChannelLayout kOutside = {1, 1, kNoData};
    return channel >= 0 && channel < 15 ? kLayouts[channel] : kOutside;
}

inline int channelWords(int channel) {
    return channelLayout(channel).words;
}

}  // namespace particles
}  // namespace osk
