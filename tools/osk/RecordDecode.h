// Decoding what a frame stores, record by record, for the subcommands that must not go on past
// damage: whether a grid record decodes, whether its decoded values stay inside the value range
// the file stores (the reader cannot notice values that decode to nonsense), and, for a channel
// a subcommand reads, which stored record failed and why.
#pragma once

#include <string>
#include <vector>

#include "frame/MirelanFrame.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/FrameSummary.h"

namespace osktool {

struct RecordCheck {
    bool decoded = false;
    std::string fault;  // "" when the record decodes to values within the stored ranges
};

// Decodes the grid record `r` and compares its values with the stored range: a fault when it
// does not decode ("packed.colour (zlib) does not decode [reason]") or when a finite value lies
// outside the range by more than one quantisation step ("vel.z: 389 of 49152 values lie outside
// the stored range ..."). `ownRecord[k]` says whether channel k has a record of its own: the
// packed colour fills only those of red, green and blue that have none. The reason in brackets
// comes from `log` (cleared first) when one is given.
RecordCheck checkGridRecord(MirelanFrameData& f, const GridRecordInfo& r,
                            const std::vector<bool>& ownRecord, LogCapture* log);

// The first fault of the frame's stored grid records, or "" (foreign frames store none).
std::string firstGridFault(MirelanFrameData& f, LogCapture* log);

// Grid channel k decoded; or null, with `why` naming the stored record that does not decode,
// its form and the reason: "packed.colour (zlib) does not decode [Error decompressing Zip (-3)]"
// for red, the velocity component that fails for speed.
const float* decodeChannel(MirelanFrameData& f, int k, LogCapture* log, std::string& why);

}  // namespace osktool
