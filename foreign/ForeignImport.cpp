#include "foreign/ForeignImport.h"

#include <cstring>

#include "foreign/FilledFrame.h"
#include "foreign/MappingString.h"
#include "foreign/PlugInLoader.h"
#include "foreign/PlugInResults.h"
#include "frame/MirelanFrame.h"

namespace {

enum class Format { f3d, vdb };

// A frame holds all three velocity components or none of them.
void completeVelocity(MirelanFrameData* frame) {
    int present = 0;
    for (int c = osk::kGridVelocityX; c <= osk::kGridVelocityZ; ++c)
        if (frame->channels[c] || frame->hasChannel(c)) ++present;
    if (present == 3) return;
    for (int c = osk::kGridVelocityX; c <= osk::kGridVelocityZ; ++c) {
        frame->channelsMask &= ~osk::gridChannelBit(c);
        delete[] frame->channels[c];
        frame->channels[c] = nullptr;
    }
}

// Quarter turns about the first axis: a and b are the second and third axis vectors.
void reorient(float* tm, Format format) {
    float a[3] = {tm[3], tm[4], tm[5]};
    float b[3] = {tm[6], tm[7], tm[8]};
    for (int i = 0; i < 3; ++i) {
        if (format == Format::f3d) {
            tm[3 + i] = b[i];
            tm[6 + i] = -a[i];
        } else {
            tm[3 + i] = -b[i];
            tm[6 + i] = a[i];
        }
    }
}

int importForeign(Format format, const char* fileName, MirelanFrameData* frame,
                  const char* mappings, bool headerOnly) {
    if (!frame) return 1;
    frame->resetHeader(headerOnly);
    PlugInSet& set = plugIns();
    PlugInSlot& slot = format == Format::f3d ? set.f3d : set.vdb;
    // Held from the readiness test to the plug-in's return: a concurrent initialisation that
    // fails clears the entry points only while no import holds it.
    osk::platform::ScopedLock hold(slot.lock);
    if (!slot.readyLocked()) return kForeignPlugInNotReady;

    GridMappingList list;
    parseMappingString(mappings, list);
    if (list.Count() == 0) {
        logMessage(format == Format::f3d
                       ? "Trying to import F3D files with no mappings specified!\n"
                       : "Trying to import VDB files with no mappings specified!\n");
        return kForeignNoMappings;
    }
    auto* records = reinterpret_cast<const oskplugin::GridMapping*>(list.Data());
    auto* view = reinterpret_cast<oskplugin::Frame*>(frame);
    int keepOrientation = 0;
    int result;
    try {
        if (format == Format::f3d)
            result = slot.importFrameF3D(fileName, view, headerOnly, records, list.Count());
        else
            result = slot.importFrameVDB(fileName, view, &keepOrientation, headerOnly, records,
                                         list.Count());
    } catch (...) {
        result = kForeignPlugInThrew;  // against the contract; what it filled goes with the frame
    }
    if (result == 0) {
        completeVelocity(frame);
        if (!filledFrameUsable(*frame, headerOnly)) result = kForeignFilledBadFrame;
    }
    if (result != 0) {
        logFailedImport(format == Format::f3d ? PlugInKind::f3d : PlugInKind::vdb, fileName,
                        result);
        return result;
    }

    // Like a header-only read of a cache file: no channel record to find.
    frame->setNoGridRecords();
    const int axisMode = set.axisMode.load();
    if (format == Format::f3d && axisMode == osk::kAxisModeTurnField3d)
        reorient(frame->gridTm, format);
    if (format == Format::vdb && axisMode == osk::kAxisModeTurnOpenVdb && keepOrientation == 0)
        reorient(frame->gridTm, format);
    return 0;
}

}  // namespace

int importF3DFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly) {
    return importForeign(Format::f3d, fileName, frame, mappings, headerOnly);
}

int importVDBFrame(const char* fileName, MirelanFrameData* frame, const char* mappings,
                   bool headerOnly) {
    return importForeign(Format::vdb, fileName, frame, mappings, headerOnly);
}
