// A small, realistic cache frame made from nothing: a smoke plume rising from a hot source, with
// temperature, smoke, velocity, packed colour and fuel on the grid, and two particle groups
// (embers with positions, velocities, sizes, ages, colours and ascending IDs; sparks that take
// their velocity from the grid, with unordered IDs) whose channels use all five particle
// methods. Everything is a pure function of the frame number and the size.
#pragma once

#include <memory>

#include "cachefile/CodecRecord.h"
#include "frame/MirelanFrame.h"

namespace osktool {

struct PlumeSettings {
    int size = 32;       // cells across; the grid is size x 1.5 size x size (y up)
    int frames = 24;     // length of the sequence the plume grows over
    CodecSettings grid;  // grid channel records
    CodecSettings particles{16, 0.0f, 1};  // particle methods 2 and 3
};

// The grid channels the plume stores (tag 1): temperature, smoke, velocity, fuel, packed colour.
constexpr unsigned kPlumeChannels = osk::gridChannelBit(osk::kGridTemperature) |
                                    osk::gridChannelBit(osk::kGridSmoke) | osk::kMaskVelocity |
                                    osk::gridChannelBit(osk::kGridFuel) |
                                    osk::gridChannelBit(osk::kGridPackedColour);

// Frame `frame` of the plume, with its grid records and particle channels compressed and its
// decoded grid buffers kept; null when memory ran out.
std::unique_ptr<MirelanFrameData> makePlumeFrame(int frame, const PlumeSettings& settings);

}  // namespace osktool
