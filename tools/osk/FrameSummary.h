// What osk tells about a frame without decoding it: the channels present, the grid records'
// forms and sizes, the particle channels' methods.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/MirelanFrame.h"

namespace osktool {

struct GridRecordInfo {
    int channel = 0;
    std::int64_t bytes = 0;  // the record in the file, its two header words included
    std::string form;        // "raw", "constant", "coded, 1 pass", "zoned, 4 zones", "zlib", ...
    bool fits = true;        // false when its length reaches past the record block
    double step = 0;         // the quantisation step (the largest of a zoned record's zones);
                             // 0 for raw, constant and zlib records
};

// The records of `comprData`, walked as the frame finds them (a length of 0 or less ends it).
std::vector<GridRecordInfo> gridRecords(const MirelanFrameData& frame);

// The present channels as short names, velocity, colour, advection and uvw triples joined.
std::vector<std::string> presentChannelNames(MirelanFrameData& frame);

// The frame's time (frameInfo bytes 8 to 15).
double frameTimeOf(const MirelanFrameData& frame);

}  // namespace osktool
