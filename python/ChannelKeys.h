// The keys Python code names channels with: a grid channel's name as `osk info` prints it
// ("smoke", "vel.x", ...) or its index, and the two built keys "velocity" (4, 5, 6) and
// "colour" (7, 8, 9); a particle channel's name ("position", "id", ...) or its index.
#pragma once

#include <string>
#include <vector>

namespace oskpy {

struct GridKey {
    std::string name;                // the canonical name
    std::vector<int> channels;       // one channel, or the three components of a built key
    bool built() const { return channels.size() > 1; }
};

// False when `name` names no grid channel.
bool gridKeyOfName(const std::string& name, GridKey& out);
// False when `index` is outside 0..31.
bool gridKeyOfIndex(int index, GridKey& out);
std::string gridName(int channel);

// -1 when `name` names no particle channel.
int particleChannelOfName(const std::string& name);
std::string particleName(int channel);

}  // namespace oskpy
