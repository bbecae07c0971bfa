#include "foundations/Limits.h"

#include <cstdlib>

#include "oskloader/plugin.h"

namespace osk {

CellLimit cellLimit() {
    const std::int64_t host = oskplugin::maxCellsPerFrame();
#if defined(OSK_FUZZ_LIMITS)
    const char* ceiling = "the fuzzing build's ceiling";
#else
    const char* ceiling = "the library's ceiling";
#endif
    if (host > kMaxGridCells) return {kMaxGridCells, ceiling};
    const char* set = std::getenv("OSKLOADER_MAX_CELLS");
    const bool fromVariable = set && host != oskplugin::kDefaultMaxCellsPerFrame;
    return {host, fromVariable ? "OSKLOADER_MAX_CELLS" : "OSKLOADER_MAX_CELLS, default 2^30"};
}

}  // namespace osk
