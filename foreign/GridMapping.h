// CacheIO::GridMapping and CacheIO::AvailableChannels: the records that cross the companion
// plug-in boundary. Their memory forms are fixed (oskplugin::GridMapping and
// oskplugin::AvailableChannels in include/oskloader/plugin.h; checked in PlugInBoundary.cpp).
#pragma once

#include <cstdint>

#include "foundations/CharString.h"
#include "foundations/iArray.h"

namespace CacheIO {

// One channel mapping: which grid of a foreign file feeds which grid channel.
struct GridMapping {
    CharString name;
    std::int32_t channel = -1;
    float factor = 1.0f;
    std::int32_t reserved = 0;

    GridMapping() = default;
    GridMapping(const char* gridName, std::int32_t target) : name(gridName), channel(target) {}
};

// One grid of a foreign file, as a plug-in lists it. A set flag (any value but 0: the plug-in
// writes the byte) keeps the grid from being proposed as smoke.
struct AvailableChannels {
    CharString name;
    std::uint8_t flag = 0;

    AvailableChannels() = default;
    AvailableChannels(const char* gridName, bool gridFlag)
        : name(gridName), flag(gridFlag ? 1 : 0) {}
};

}  // namespace CacheIO

using GridMappingList = iArray<CacheIO::GridMapping, int, 0>;
using ChannelList = iArray<CacheIO::AvailableChannels, int, 0>;
