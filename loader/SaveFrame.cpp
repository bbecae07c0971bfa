// MirelanFrameData::saveFrame: the frame under its pattern, as an "osk" file or, for a "vdb"
// pattern, through the OpenVDB plug-in.
#include "cachefile/CacheWriter.h"
#include "foreign/PlugInLoader.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "naming/CreateDirectories.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"

namespace {
constexpr int kSaveAttempts = 6;
}  // namespace

int MirelanFrameData::saveFrame(const char* pattern, int channelMask) {
    if (!pattern) pattern = "";
    CharString name = formatFramePattern(pattern, frameNumber, "");
    logMessage("Save Frame %d\n", frameNumber);
    int result = kCacheWriteFailed;
    if (fileExtension(pattern) == "vdb") {
        createDirectories(directoryOf(name));
        result = exportFrameThroughPlugIn(name, this);
    } else {
        for (int i = 0; i < kSaveAttempts; ++i) {
            logMessage("Save Frame Try %d\n", i);
            result = writeCacheFile(*this, name, channelMask);
            if (result == 0) break;
        }
    }
    logMessage("Save Frame Result %d\n", result);
    return result;
}
