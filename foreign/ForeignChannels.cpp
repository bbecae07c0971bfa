#include "foreign/ForeignChannels.h"

#include "foreign/ForeignImport.h"
#include "foreign/MappingString.h"
#include "foreign/PlugInLoader.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"

int listWithPlugIn(PlugInSlot& slot, const char* path, ChannelList& list) {
    try {
        return slot.getAvailableChannels(path, reinterpret_cast<oskplugin::ChannelList*>(&list));
    } catch (...) {
        // Against the plug-in's contract: what it appended before stays, in its form.
        return kForeignPlugInThrew;
    }
}

int Find3rdPartyCacheChannelsEnum::onFile(const char* path) {
    CharString ext = fileExtension(path);
    PlugInSlot* slot = ext == "f3d" ? &plugIns().f3d : ext == "vdb" ? &plugIns().vdb : nullptr;
    if (!slot || !channels_) return 0;
    ChannelList scratch;
    {
        osk::platform::ScopedLock hold(slot->lock);
        if (!slot->readyLocked()) return 0;
        listWithPlugIn(*slot, path, scratch);
    }
    for (int i = 0; i < scratch.Count(); ++i) {
        bool known = false;
        for (int j = 0; j < channels_->Count() && !known; ++j)
            known = (*channels_)[j].name == scratch[i].name;
        if (!known) channels_->Add(scratch[i]);
    }
    return 0;
}

void listForeignChannels(const char* fileName, ChannelList& list) {
    Find3rdPartyCacheChannelsEnum channels(&list);
    enumerateFrameFiles(channels, fileName, kEnumerateFramesOfPattern);
}

OSK_EXTERN_C OSK_API int oskGet3rdPartyChannelName(char* name, int nameSize, int* flag,
                                                   const char* file, int index) {
    try {
        ChannelList list;
        listForeignChannels(file, list);
        if (index < 0 || index >= list.Count()) return -1;
        if (flag) *flag = list[index].flag ? 1 : 0;
        return copyToCaller(name, list[index].name, nameSize);
    } catch (...) {
        // no exception leaves the library
        return -1;
    }
}
