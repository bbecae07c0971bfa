// Why a frame file could not be opened, in words.
//
// A failed frame request leaves one line in the log,
//     [ERROR] Cannot open "<file name>": <reason>
// next to the messages of the reader that failed. The tools and the Python module tell their
// users the same reason.
#pragma once

#include "foundations/CharString.h"

// The reason a load of `fileName` (loadFrame, ImportOsk or a foreign import) ended with the
// non-zero `result`, in one line without a line end: "no such file", "is a directory",
// "permission denied", "not a frame: ...", "broken file (x41)", "the vdblink plug-in is not
// loaded", "import failed: ... (vdblink result 4)", and so on. Call it on the thread that ran
// the load, before that thread reads another frame: the reason of an "osk" frame carries the
// message of the reader's failed read.
CharString describeOpenFailure(const char* fileName, int result);

// Logs the line of a failed request (above) and keeps `reason` as this thread's
// lastOpenFailure().
void reportOpenFailure(const char* fileName, const char* reason);

// The reason of this thread's last failed frame request (newIOsk, newIOskWithChannelsMapping),
// "" before the first. Valid until this thread's next failed request.
const char* lastOpenFailure();
