// Short names of grid and particle channels, as osk prints them and accepts them.
#pragma once

#include <string>

#include "oskloader/constants.h"

namespace osktool {

// "temperature", "smoke", "vel.x", ...; "ch<k>" for channels without a name.
std::string gridChannelName(int k);
// The grid channel of a name or a number; -1 when there is none.
int gridChannelOf(const std::string& text);
// "position", "velocity", "size", "age", "colour", "id"; "p<k>" for the others.
std::string particleChannelName(int k);
// "raw", "zlib", "codec", "codec by component", "bit planes"; "method <m>" otherwise.
std::string particleMethodName(int method);

// Three grid channels that make one vector, by one name: velocity (vel.x, vel.y, vel.z), colour
// (red, green, blue), advection and uvw.
struct ChannelTriple {
    int first;  // the channel of its first component; the others follow it
    const char* name;
};
constexpr ChannelTriple kChannelTriples[] = {{osk::kGridVelocityX, "velocity"},
                                             {osk::kGridRed, "colour"},
                                             {osk::kGridAdvectionX, "advection"},
                                             {osk::kGridTextureU, "uvw"}};

}  // namespace osktool
