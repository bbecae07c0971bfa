/*
 * Moves or copies each file it is offered to the name that the file's own frame number gives in
 * the target pattern, into a directory prepared by the constructor.
 */
#include "naming/CreateDirectories.h"
#include "naming/FrameFiles.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"

namespace MirelanEnum {

MoveFiles::MoveFiles(const char* targetPattern, bool copy) : target_(targetPattern), copy_(copy) {
    // Taken as written, because formatFramePattern leaves placeholders in the directory part
    // alone.
    CharString dir = directoryOf(targetPattern);
    if (dir.length() > 0 && osk::platform::pathKind(dir) != osk::platform::PathKind::directory)
        createDirectories(dir);
}

int MoveFiles::onFile(const char* path) {
    int n = frameNumberOfFile(path);
    if (n == kNoFrameNumber) return 0;
    CharString to = formatFramePattern(target_, n, "");
    if (copy_)
        osk::platform::copyFile(path, to);
    else
        osk::platform::moveFile(path, to);
    return 0;
}

}  // namespace MirelanEnum
