// oskloader: the numbers a host and a plug-in speak with the library.
//
// Grid channel indices (IOsk::channelData, IOsk::hasChannel, the channel mask a plug-in fills,
// the channel of a mapping string), particle channel indices with the layout of their values
// (IMirelanPrtGroup), the value type codes, the result bits of initalizeOskaLoader and its axis
// modes, and the bits of a frame's channel mask. The values are those of the file format and of
// the interfaces; they never change. C++11 and later.
#pragma once

#include <cstdint>

namespace osk {

// ---- grid channels ---------------------------------------------------------------------------
//
// One float per cell, x fastest, then y, then z. 0 to 21 are the defined range; 0, 11 to 13 and
// 22 to 31 have no meaning of their own and are stored and decoded like any other channel.
enum GridChannel : int {
    kGridTemperature = 1,  // liquid or temperature
    kGridSmoke = 2,
    kGridSpeed = 3,  // the length of the velocity when not stored itself
    kGridVelocityX = 4,
    kGridVelocityY = 5,
    kGridVelocityZ = 6,
    kGridRed = 7,  // colour in 0..1, stored as three channels or packed (kGridPackedColour)
    kGridGreen = 8,
    kGridBlue = 9,
    kGridFuel = 10,
    kGridWavelet = 14,     // wavelet detail
    kGridAdvectionX = 15,  // advection origin
    kGridAdvectionY = 16,
    kGridAdvectionZ = 17,
    // Red, green and blue packed into one 4-byte value per cell; never handed out: asking for it
    // fills kGridRed, kGridGreen and kGridBlue instead.
    kGridPackedColour = 18,
    kGridTextureU = 19,  // texture coordinates
    kGridTextureV = 20,
    kGridTextureW = 21,
};
constexpr int kGridChannelCount = 32;
constexpr int kGridDefinedChannels = 22;  // channels 0 to 21

// The short name of a grid channel ("smoke", "vel.x", ...), as the tools print and accept it;
// null for a channel without a name of its own.
inline const char* gridChannelName(int channel) {
    static const char* const kNames[kGridDefinedChannels] = {
        nullptr, "temperature", "smoke",         "speed", "vel.x", "vel.y", "vel.z",   "red",
        "green", "blue",        "fuel",          nullptr, nullptr, nullptr, "wavelet", "adv.x",
        "adv.y", "adv.z",       "packed.colour", "u",     "v",     "w"};
    return channel >= 0 && channel < kGridDefinedChannels ? kNames[channel] : nullptr;
}

// ---- the channel mask ------------------------------------------------------------------------
//
// Bit k (k < 31) is set for every grid channel k a frame stores (a plug-in sets it for every
// channel it fills); bit 31 marks a backup frame, one a simulation can be restored from.
constexpr std::uint32_t gridChannelBit(int channel) {
    return std::uint32_t(1) << channel;
}
constexpr std::uint32_t kMaskBackupFrame = 0x80000000u;
constexpr std::uint32_t kMaskVelocity = 0x70u;  // kGridVelocityX, Y and Z

// ---- particle channels -----------------------------------------------------------------------
//
// 0 to 14 have a layout of their own (6, 7 and 8 hold nothing); every other index behaves as
// one 4-byte word without a value type.
enum ParticleChannel : int {
    kParticlePosition = 0,
    kParticleVelocity = 1,
    kParticleSize = 2,
    kParticleAge = 3,
    kParticleColour = 4,
    kParticleId = 10,  // one signed 64-bit integer, low word first
};
constexpr int kParticleChannelCount = 32;

// IMirelanPrtGroup::channelValueType.
enum ValueType : int {
    kValueNone = 0,
    kValueInt32 = 6,
    kValueInt64 = 7,
    kValueFloat32 = 10,
};

// How one particle's value of a channel is laid out.
struct ParticleChannelLayout {
    int words;       // 32-bit words per particle (channelByteSize is 4 x words)
    int components;  // values per particle (channelComponents)
    int valueType;   // ValueType (channelValueType)
};

inline const ParticleChannelLayout& particleChannelLayout(int channel) {
    static const ParticleChannelLayout kLayouts[15] = {
        {3, 3, kValueFloat32},  // 0 position
        {3, 3, kValueFloat32},  // 1 velocity
        {1, 1, kValueFloat32},  // 2 size
        {1, 1, kValueFloat32},  // 3 age
        {3, 3, kValueFloat32},  // 4 colour
        {1, 1, kValueFloat32},  // 5
        {0, 0, kValueNone},     // 6
        {0, 0, kValueNone},     // 7
        {0, 0, kValueNone},     // 8
        {1, 1, kValueFloat32},  // 9
        {2, 1, kValueInt64},    // 10 particle ID
        {1, 1, kValueFloat32},  // 11
        {1, 1, kValueInt32},    // 12
        {1, 1, kValueInt32},    // 13
        {1, 1, kValueInt32},    // 14
    };
    static const ParticleChannelLayout kOutside = {1, 1, kValueNone};
    return channel >= 0 && channel < 15 ? kLayouts[channel] : kOutside;
}

// The short name of a particle channel ("position", ...); null for one without a name.
inline const char* particleChannelName(int channel) {
    static const char* const kNames[11] = {"position", "velocity", "size",  "age",
                                           "colour",   nullptr,    nullptr, nullptr,
                                           nullptr,    nullptr,    "id"};
    return channel >= 0 && channel < 11 ? kNames[channel] : nullptr;
}

// ---- initalizeOskaLoader ---------------------------------------------------------------------

// Bits of its result.
constexpr int kField3dReady = 1;  // the Field3D plug-in (f3dlink) is loaded and initialised
constexpr int kOpenVdbReady = 2;  // the OpenVDB plug-in (vdblink)

// Its axis mode: which imported frames are turned a quarter turn about their first axis.
enum AxisMode : int {
    kAxisModeKeep = 0,         // none
    kAxisModeTurnOpenVdb = 1,  // OpenVDB frames (unless the plug-in asks to keep them)
    kAxisModeTurnField3d = 2,  // Field3D frames
};

}  // namespace osk
