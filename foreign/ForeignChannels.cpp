/*
 * Gathers the grid names of foreign files into one list. The enumeration offers each frame file to
 * onFile, which picks a plug-in slot by extension, lets the plug-in fill a scratch list, and
 * merges that list through appendNew. The exported function builds the whole list anew for each
 * call and hands out one entry by index.
 */
#include "foreign/ForeignChannels.h"

#include "foreign/MappingString.h"
#include "foreign/PlugInLoader.h"
#include "naming/PathParts.h"
#include "oskloader/oskloader.h"

int Find3rdPartyCacheChannelsEnum::onFile(const char* path) {
    CharString ext = fileExtension(path);
    PlugInSlot* slot = ext == "f3d" ? &plugIns().f3d : ext == "vdb" ? &plugIns().vdb : nullptr;
    if (!slot || !channels_) return 0;
    ChannelList scratch;
    {
        // The lock covers both the readiness test and the call, so the entry points cannot be
        // cleared in between; the merge below needs no lock.
        osk::platform::ScopedLock hold(slot->lock);
        if (!slot->readyLocked()) return 0;
        try {
            slot->getAvailableChannels(path, reinterpret_cast<oskplugin::ChannelList*>(&scratch));
        } catch (...) {
            // Against the plug-in's contract: what it appended before stays, in its form.
        }
    }
    for (int i = 0; i < scratch.Count(); ++i) appendNew(scratch[i]);
    return 0;
}

void Find3rdPartyCacheChannelsEnum::appendNew(const CacheIO::AvailableChannels& record) {
    auto key = [](const CharString& name) { return std::string(name.text(), name.length()); };
    try {
        // Takes in records that came into the list by another way, such as those the caller had
        // put there before the enumeration.
        for (; namesKnown_ < channels_->Count(); ++namesKnown_)
            names_.insert(key((*channels_)[namesKnown_].name));
        if (names_.count(key(record.name))) return;
        if (channels_->Add(record)) {
            names_.insert(key(record.name));
            ++namesKnown_;
        }
        return;
    } catch (...) {
        // Without memory for the set: the list itself is looked through, as before the set.
        names_.clear();
        namesKnown_ = 0;
    }
    // If the insert threw after Add had succeeded, this search finds the new record and does not
    // add it twice.
    for (int j = 0; j < channels_->Count(); ++j)
        if ((*channels_)[j].name == record.name) return;
    channels_->Add(record);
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
