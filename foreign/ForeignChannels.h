// The grids that foreign files hold, as their companion plug-ins list them.
#pragma once

#include <string>
#include <unordered_set>

#include "foreign/GridMapping.h"
#include "naming/FrameFiles.h"

// Appends to `list` the grids of the foreign file, or of every frame file of a frame-numbered
// name, each name once (the first record of a name wins), in order of first appearance.
void listForeignChannels(const char* fileName, ChannelList& list);

// The enumeration visitor that collects the grid names of each foreign file it is offered. The
// names already in the list are kept in a hash set, so a listing of n names takes time in
// proportion to n.
class Find3rdPartyCacheChannelsEnum : public MirelanEnum::EnumFiles {
public:
    explicit Find3rdPartyCacheChannelsEnum(ChannelList* channels) : channels_(channels) {}
    int onFile(const char* path) override;

private:
    // Appends the record unless its name is in the list already.
    void appendNew(const CacheIO::AvailableChannels& record);

    ChannelList* channels_;  // not owned
    std::unordered_set<std::string> names_;  // of channels_[0 .. namesKnown_)
    int namesKnown_ = 0;
};
