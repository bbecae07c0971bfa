// The "osk" reader: the container of a cache file (trailer, chunk area, tag stream).
//
// MirelanFrameData::ImportOsk opens the file and reads it through importOskFrame, which reads
// any byte source, so a frame can also be read from a block in memory.
#pragma once

#include "cachefile/ByteSource.h"

class MirelanFrameData;

namespace osk {
namespace cachefile {

// Result codes of the reader.
constexpr int kImportOk = 0;
constexpr int kImportCannotOpen = 3;  // no name, no file, or a negative version 3 data offset
constexpr int kImportBroken = 4;      // a broken file, or memory ran out while reading it

// Reads one frame from `source` into `frame`, exactly as ImportOsk does after opening the file
// (resetHeader first; messages name `fileName`). 0, 3 or 4.
int importOskFrame(MirelanFrameData& frame, ByteSource& source, const char* fileName,
                   bool headerOnly);

// What made this thread's last importOskFrame (or ImportOsk) fail: the message of the read or
// check that failed, as logged ("x41\n"), or "out of memory". "" after a success, after result
// 3, and after a failure without a message of its own.
const char* importFailureMessage();

}  // namespace cachefile
}  // namespace osk
