// The grids that foreign files hold, as their companion plug-ins list them.
#pragma once

#include "foreign/GridMapping.h"
#include "naming/FrameFiles.h"

struct PlugInSlot;

// Appends the plug-in's listing of one file to `list`; the caller holds the slot's lock and has
// found the plug-in ready. The result is the plug-in's: 0, or why it could not read the file (in
// the codes of its imports).
int listWithPlugIn(PlugInSlot& slot, const char* path, ChannelList& list);

// Appends to `list` the grids of the foreign file, or of every frame file of a frame-numbered
// name, each name once (the first record of a name wins), in order of first appearance.
void listForeignChannels(const char* fileName, ChannelList& list);

// The enumeration visitor that collects the grid names of each foreign file it is offered.
class Find3rdPartyCacheChannelsEnum : public MirelanEnum::EnumFiles {
public:
    explicit Find3rdPartyCacheChannelsEnum(ChannelList* channels) : channels_(channels) {}
    int onFile(const char* path) override;

private:
    ChannelList* channels_;  // not owned
};
