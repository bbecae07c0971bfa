/*
 * Picks a reader by the file's extension and keeps the frame's recorded name in step with the
 * outcome. A full load empties the frame before any reader runs; a header-only load takes the same
 * first steps and then hands the choice of reader to probeFrame.
 */
#include "loader/FrameLoading.h"

#include <cstring>

#include "foreign/ForeignImport.h"
#include "frame/MirelanFrame.h"
#include "naming/PathParts.h"

int probeFrame(const char* fileName, MirelanFrameData* frame, const char* mappings) {
    if (!frame) return kLoadNoFrame;
    CharString ext = fileExtension(fileName);
    if (ext == "osk") return frame->ImportOsk(fileName, true, true);
    if (ext == "f3d") return importF3DFrame(fileName, frame, mappings, true);
    if (ext == "vdb") return importVDBFrame(fileName, frame, mappings, true);
    return kLoadNoReader;
}

int loadFrame(MirelanFrameData* frame, const char* fileName, const char* mappings, double time,
              bool singleAttempt, bool headerOnly) {
    if (!frame) return kLoadNoFrame;
    frame->freeChannels();
    frame->clearData();
    int result = kLoadNoReader;
    frame->blendFlag = 0;
    if (fileName && fileName[0]) {
        if (headerOnly) {
            result = probeFrame(fileName, frame, mappings);
        } else {
            CharString ext = fileExtension(fileName);
            bool foreign = false;
            if (ext == "osk") {
                result = frame->ImportOsk(fileName, singleAttempt, false);
            } else if (ext == "f3d") {
                result = importF3DFrame(fileName, frame, mappings, false);
                foreign = true;
            } else if (ext == "vdb") {
                result = importVDBFrame(fileName, frame, mappings, false);
                foreign = true;
            }
            // Only a foreign frame fully imported with success takes the caller's time; an osk or
            // header-only load leaves the frame time to the reader.
            if (foreign && result == 0) frame->setFrameTime(time);
        }
    }
    // Zero can only come from a reader, and readers run only for a non-empty name, so fileName is
    // not null here.
    if (result == 0)
        frame->fileName = fileName;
    else
        frame->fileName.truncate(0);
    return result;
}
