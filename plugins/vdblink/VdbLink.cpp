// The entry points of vdblink, the loader's OpenVDB companion plug-in.
//
// Each entry point translates between the boundary's memory forms (include/oskloader/plugin.h)
// and the plain types of VdbGrids.h, and lets no exception out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define OSK_PLUGIN_DECLARE_ENTRY_POINTS
#include "ChannelNames.h"
#include "VdbGrids.h"
#include "oskloader/plugin.h"

namespace {

// The frame's number (when it has one), time, step and comment (when it has one).
vdblink::FrameInfo frameInfoOf(oskplugin::Frame* frame) {
    oskplugin::FrameInfoFields fields = oskplugin::frameInfoFields(frame);
    vdblink::FrameInfo info;
    info.hasNumber = *fields.frameNumber != oskplugin::kNoFrameNumber;
    info.number = *fields.frameNumber;
    info.hasTime = info.hasStep = true;
    std::memcpy(&info.time, fields.time, sizeof info.time);
    info.step = *fields.stepTime;
    if (fields.comment->chars && fields.comment->chars[0]) {
        info.hasComment = true;
        info.comment = fields.comment->chars;
    }
    return info;
}

// What the file said of the frame goes back into it; the rest is left as the library set it.
void giveFrameInfo(const vdblink::FrameInfo& info, oskplugin::Frame* frame) {
    oskplugin::FrameInfoFields fields = oskplugin::frameInfoFields(frame);
    if (info.hasNumber) *fields.frameNumber = info.number;
    if (info.hasTime) std::memcpy(fields.time, &info.time, sizeof info.time);
    if (info.hasStep) *fields.stepTime = info.step;
    // A comment that does not fit into memory is left out rather than failing the import.
    if (info.hasComment)
        oskplugin::replaceString(fields.comment, info.comment.data(),
                                 static_cast<std::ptrdiff_t>(info.comment.size()));
}

}  // namespace

OSK_PLUGIN_ENTRY int Initialize() {
    return vdblink::initializeLibrary();
}

OSK_PLUGIN_ENTRY int SetThreadManager(ZUtils::ThreadManager* manager) {
    (void)manager;  // OpenVDB runs its own task scheduler; a host pool is not needed
    return 0;
}

OSK_PLUGIN_ENTRY void ReleaseThreadManager() {}

OSK_PLUGIN_ENTRY void SetHostServices(const oskplugin::HostServices* services) {
    oskplugin::hostServices().store(services);
}

OSK_PLUGIN_ENTRY int GetAvailableChannels(const char* fileName, oskplugin::ChannelList* list) {
    if (!list) return vdblink::kBadArguments;
    try {
        std::vector<vdblink::ListedGrid> grids;
        const int result = vdblink::listGrids(fileName, grids);
        if (result != vdblink::kOk) return result;
        for (const vdblink::ListedGrid& grid : grids)
            if (!oskplugin::appendChannel(list, grid.name.c_str(), grid.flag))
                return vdblink::kTooLarge;
        return vdblink::kOk;
    } catch (...) {
        return vdblink::kTooLarge;
    }
}

OSK_PLUGIN_ENTRY int ImportFrameVDB(const char* fileName, oskplugin::Frame* frame,
                                    int* keepOrientation, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count) {
    if (!fileName || !frame || count < 0 || (count > 0 && !mappings)) return vdblink::kBadArguments;
    try {
        std::vector<vdblink::ChannelRequest> requests;
        requests.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            requests.push_back({mappings[i].name, mappings[i].channel, mappings[i].factor});

        vdblink::ImportedGrid imported;
        const int result =
            vdblink::importGrids(fileName, requests.data(), count, headerOnly, imported);
        if (result != vdblink::kOk) return result;

        oskplugin::FrameFields fields = oskplugin::frameFields(frame);
        for (int i = 0; i < 3; ++i) fields.resolution[i] = imported.resolution[i];
        for (int i = 0; i < 12; ++i) fields.gridTm[i] = imported.transform[i];
        *fields.channelsMask |= imported.mask;
        for (int k = 0; k < oskplugin::kChannelCount; ++k)
            if (imported.channels[k]) fields.channels[k] = imported.channels[k];
        if (keepOrientation && imported.keepOrientation) *keepOrientation = 1;
        // The comment the file carries (an exported frame's) keeps its text; its note of the
        // grids is the one of this import.
        if (!headerOnly) {
            imported.info.comment = vdblink::withGridNotes(imported.info.comment, imported.notes);
            imported.info.hasComment = !imported.info.comment.empty();
        }
        giveFrameInfo(imported.info, frame);
        return vdblink::kOk;
    } catch (...) {
        return vdblink::kTooLarge;  // only the request list can throw here (bad_alloc)
    }
}

OSK_PLUGIN_ENTRY int ExportFrame(const char* fileName, oskplugin::Frame* frame) {
    if (!fileName || !frame) return vdblink::kBadArguments;
    try {
        IOsk* osk = oskplugin::frameInterface(frame);
        const std::uint32_t stored = *oskplugin::frameFields(frame).channelsMask;
        std::int32_t resolution[3];
        float transform[12];
        osk->gridResolution(resolution);
        osk->gridTransform(transform);

        // Classes and backgrounds the frame kept from an OpenVDB file it was imported from;
        // without them smoke is a fog volume, everything else a grid of no class, over 0.
        const vdblink::FrameInfo info = frameInfoOf(frame);
        const std::vector<vdblink::GridNote> notes = vdblink::parseGridNotes(info.comment.c_str());
        std::vector<vdblink::ExportedChannel> channels;
        for (int k = 0; k < oskplugin::kChannelCount; ++k) {
            if (!osk->hasChannel(k)) continue;
            // Speed that the frame only derives from the velocity is not written: the import
            // derives it again from the three velocity grids.
            if (k == osk::kGridSpeed && !(stored & osk::gridChannelBit(osk::kGridSpeed))) continue;
            const float* values = osk->channelData(k);
            if (!values) return vdblink::kUndecodableChannel;
            vdblink::ExportedChannel channel{vdblink::exportedGridName(k), k, values};
            if (k == osk::kGridSmoke) channel.gridClass = vdblink::GridClass::FogVolume;
            for (const vdblink::GridNote& note : notes) {
                if (note.channel != k) continue;
                channel.gridClass = note.gridClass;
                channel.background = note.background;
            }
            channel.tolerance = oskplugin::channelStep(frame, k) * 0.5f;
            channels.push_back(channel);
        }
        return vdblink::writeGrids(fileName, resolution, transform, channels, info);
    } catch (...) {
        return vdblink::kTooLarge;
    }
}
