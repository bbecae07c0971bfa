// Why a frame file could not be opened, in words.
//
// A failed frame request leaves one line in the log,
//     [ERROR] Cannot open "<file name>": <reason>
// next to the messages of the reader that failed. The tools and the Python module tell their
// users the same reason.
#pragma once

#include "foundations/CharString.h"

// What kind of failure a reason describes, for code that branches on it.
enum class OpenFailureKind {
    noFileName,
    notAFrameFile,  // a name whose extension no reader takes
    missing,
    directory,
    permission,
    cannotOpen,  // another error of the system's open
    notAFrame,   // the bytes are not a frame of the format the name says
    truncated,   // the file ends before what it declares
    broken,      // the file is damaged otherwise
    outOfMemory,
    plugInMissing,
    noMapping,     // a foreign file of which no grid maps to a channel
    importFailed,  // the plug-in refused the file
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::broken;
    CharString reason;
};

// The failure of a load of `fileName` (loadFrame, ImportOsk or a foreign import) that ended with
// the non-zero `result`: a reason in one line without a line end, such as "no such file", "is a
// directory", "permission denied", "not a frame: it does not begin with "OSKA"", "truncated at
// byte 20000: it ends inside the grid records [x41]", "the vdblink plug-in is not loaded: ...",
// "no grid of this file maps to a channel (its grids: a, b)" or "import failed: ... (vdblink
// result 4)". The reader's own message stays in brackets where it tells more. Call it on the
// thread that ran the load, before that thread reads another frame: the reason of an "osk"
// frame carries the message of the reader's failed read.
OpenFailure explainOpenFailure(const char* fileName, int result);
CharString describeOpenFailure(const char* fileName, int result);

// The same for a file read as an "osk" frame whatever its name (ImportOsk's `result`).
OpenFailure explainOskReadFailure(const char* fileName, int result);

// Why a foreign file yields no channel mapping: it is no file of its format at all, its plug-in
// lists no grid in it (a Field3D file says which of its two containers it is), or none of its
// grids, which it names, maps to a channel. Lists the file's grids through the plug-in.
CharString describeNoMapping(const char* fileName);

// Logs the line of a failed request (above) and keeps `reason` as this thread's
// lastOpenFailure().
void reportOpenFailure(const char* fileName, const char* reason);

// The reason of this thread's last failed frame request (newIOsk, newIOskWithChannelsMapping),
// "" before the first. Valid until this thread's next failed request.
const char* lastOpenFailure();
