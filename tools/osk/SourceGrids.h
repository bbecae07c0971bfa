// Which grid of a foreign file became which channel of the imported frame, and which grids
// were left out: what `osk info -l` shows for OpenVDB and Field3D frames.
#pragma once

#include <string>
#include <vector>

#include "tools/osk/FrameFile.h"

namespace osktool {

struct SourceGrid {
    std::string grid;  // the grid's name as the file spells it
    int channel = -1;  // the channel a mapping names for it, -1 for none
    bool imported = false;
    std::string note;  // why a mapped grid was not imported, or what became of it
};

// One entry per mapping (in mapping order) and one per listed grid that no mapping names.
std::vector<SourceGrid> sourceGrids(OpenedFrame& opened);

}  // namespace osktool
