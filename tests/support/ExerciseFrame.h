// Uses a frame as a host would: every grid channel (7, 8 and 9 first, so the packed colour
// expands on its own), every particle channel of every group at the first, middle and last
// particle, and ID lookups. For damaged and fuzzed files: whatever the frame holds, none of this
// may crash or read outside a buffer.
#pragma once

#include "oskloader/oskloader.h"

namespace osk {
namespace test {

// Touches the first and last cell of every channel it gets. Returns the number of grid
// channels that decoded.
int exerciseFrame(IOsk& frame);

}  // namespace test
}  // namespace osk
