/*
 * Reads a field file's catalog and appends its listed channels to the caller's list, passing on
 * the first non-zero result.
 */
#include "FieldFile.h"
#include "FrameImport.h"
#include "LayerCatalog.h"
#include "Results.h"

namespace f3d {

int listChannels(const char* fileName, oskplugin::ChannelList* list) {
    if (!fileName || !list) return kBadArguments;
    std::unique_ptr<FieldFile> file;
    if (int r = openFieldFile(fileName, file)) return r;
    Catalog catalog;
    if (int r = file->readCatalog(catalog)) return r;
    // Channels appended before a failure are not taken back.
    for (const ListedChannel& c : catalog.channels)
        if (c.listed && !oskplugin::appendChannel(list, c.name.c_str(), c.vector))
            return kOutOfMemory;
    return kOk;
}

}  // namespace f3d
