/*
 * Turns the names and indices Python code uses into grid or particle channel numbers and back.
 * Grid names try the small table of built keys first and then the name lookup of osktool, which
 * ends in the same path as an index, so a resolved key carries the canonical name.
 */
#include "python/ChannelKeys.h"

#include "tools/osk/ChannelNames.h"

namespace oskpy {

namespace {
// Only the first index is kept, since the components are consecutive: "colour" starts at 7 and
// becomes {7, 8, 9}.
const struct {
    const char* name;
    int first;
} kBuiltKeys[] = {{"velocity", 4}, {"colour", 7}};
}  // namespace

bool gridKeyOfIndex(int index, GridKey& out) {
    if (index < 0 || index > 31) return false;
    out.name = gridName(index);
    out.channels = {index};
    return true;
}

bool gridKeyOfName(const std::string& name, GridKey& out) {
    for (const auto& key : kBuiltKeys) {
        if (name != key.name) continue;
        out.name = key.name;
        out.channels = {key.first, key.first + 1, key.first + 2};
        return true;
    }
    int k = osktool::gridChannelOf(name);
    return k >= 0 && gridKeyOfIndex(k, out);
}

std::string gridName(int channel) {
    return osktool::gridChannelName(channel);
}

int particleChannelOfName(const std::string& name) {
    for (int k = 0; k < 32; ++k)
        if (osktool::particleChannelName(k) == name) return k;
    return -1;
}

std::string particleName(int channel) {
    return osktool::particleChannelName(channel);
}

}  // namespace oskpy
