// Ceilings and limits on what a file may ask the library to allocate.
//
// Every size a file states is first checked against what holds it (the bytes that remain, the
// record it sits in). Grid cell and particle counts cannot always be justified that way (a
// constant channel of a large grid is a few bytes), so they are capped here: generously in
// normal builds, tightly in the fuzzing build, where a slow or greedy input is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace osk {

#if defined(OSK_FUZZ_LIMITS)
// Small enough that the slowest record of a grid this size (255 integration passes along every
// axis) expands well inside the fuzzer's time limit, with every branch instrumented.
constexpr std::int64_t kMaxGridCells = std::int64_t(1) << 16;
constexpr std::int64_t kMaxParticles = std::int64_t(1) << 16;
// All groups of a frame together: a few bytes per group can give each group constant channels
// of kMaxParticles, which only the input budget's constant may pay for.
constexpr std::int64_t kMaxFrameParticles = std::int64_t(1) << 16;
#else
// 2^36 cells is a 4096^3 grid of 256 GiB per channel: past any real cache.
constexpr std::int64_t kMaxGridCells = std::int64_t(1) << 36;
constexpr std::int64_t kMaxParticles = std::int64_t(1) << 31;
constexpr std::int64_t kMaxFrameParticles = INT64_MAX;
#endif

// The most cells a frame may have, and the limit that sets it: the host's (the environment
// variable OSKLOADER_MAX_CELLS, read at every call, default 2^30 cells: the limit of
// oskplugin::maxCellsPerFrame that the companion plug-ins apply to what they import), or the
// ceiling above when that is lower. A frame beyond it is refused before any of its channels is
// allocated.
struct CellLimit {
    std::int64_t cells;
    const char* name;  // says which limit, for the log
};
CellLimit cellLimit();

// nx * ny * nz of a resolution in 64 bits: -1 when an axis is negative, INT64_MAX when the
// product does not fit.
std::int64_t cellsOfResolution(const std::int32_t resolution[3]);

// The line that says a frame of this resolution is beyond the limit (at most size - 1
// characters): "[ERROR] grid of X x Y x Z cells beyond the cell limit of N per frame (NAME)\n".
void cellLimitMessage(const std::int32_t resolution[3], const CellLimit& limit, char* out,
                      std::size_t size);

}  // namespace osk
