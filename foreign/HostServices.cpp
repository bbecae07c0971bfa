/*
 * Gives plug-ins a table of callbacks into the library, headed by its own size: one logs a line,
 * the other looks up a channel's step in the frame behind an opaque pointer.
 */
#include "foreign/HostServices.h"

#include "foundations/Log.h"
#include "frame/ChannelRecords.h"
#include "frame/MirelanFrame.h"

namespace {

MirelanFrameData* frameOf(oskplugin::Frame* frame) {
    return reinterpret_cast<MirelanFrameData*>(frame);
}

void logLine(const char* line) {
    if (line) logMessage("%s", line);
}

float channelStep(oskplugin::Frame* frame, int channel) {
    return frame ? storedChannelStep(*frameOf(frame), channel) : 0.0f;
}

}  // namespace

const oskplugin::HostServices& plugInHostServices() {
    static const oskplugin::HostServices services = {sizeof(oskplugin::HostServices), &logLine,
                                                     &channelStep};
    return services;
}
