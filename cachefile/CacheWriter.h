// The cache file writer: stores a frame as an "osk" file in the oska2 layout, version 4.
//
// What the frame holds is written as it holds it: the grid channel records of `comprData` and
// the compressed bytes of particle channels go to the file verbatim. The only exception is a
// particle channel that holds decoded values and no compressed bytes (a frame read from an old
// file, or filled in memory): it is packed losslessly with zlib (method 1) so that nothing is
// lost. The reader (ImportOsk) reads back every field written here.
#pragma once

#include "cachefile/ChunkWriter.h"

class MirelanFrameData;

// The result of a save that did not succeed.
constexpr int kCacheWriteFailed = 10;

// Writes the whole file: 0 when every byte was written and the file closed without an error,
// kCacheWriteFailed otherwise. The file is written under a temporary name beside fileName and
// renamed over it once complete (ReplacingFile.h): after a failure a file that had the name is
// left as it was. `channelMask` is written as the channel mask (tag 1) and decides
// the velocity bit of groups of kind 0x30000 in the particle summary.
int writeCacheFile(MirelanFrameData& frame, const char* fileName, int channelMask);
