/*
 * Decides how many cells a frame may have, multiplies out a resolution without overflow, and words
 * the refusal. The count saturates rather than wraps, so an oversized grid still compares as too
 * large.
 */
#include "foundations/Limits.h"

#include <cstdio>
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
    // A set variable that leaves the host's limit at the default is reported as the default.
    const bool fromVariable = set && host != oskplugin::kDefaultMaxCellsPerFrame;
    return {host, fromVariable ? "OSKLOADER_MAX_CELLS" : "OSKLOADER_MAX_CELLS, default 2^30"};
}

std::int64_t cellsOfResolution(const std::int32_t resolution[3]) {
    std::int64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
        const std::int32_t r = resolution[a];
        if (r < 0) return -1;
        // Dividing first avoids the overflow: three axes of 2147483647 reach about 2^62 after two,
        // and the third gives INT64_MAX. A zero axis gives 0.
        cells = r > 0 && cells > INT64_MAX / r ? INT64_MAX : cells * r;
    }
    return cells;
}

void cellLimitMessage(const std::int32_t resolution[3], const CellLimit& limit, char* out,
                      std::size_t size) {
    std::snprintf(out, size,
                  "[ERROR] grid of %d x %d x %d cells beyond the cell limit of %lld per frame "
                  "(%s)\n",
                  resolution[0], resolution[1], resolution[2],
                  static_cast<long long>(limit.cells), limit.name);
}

}  // namespace osk
