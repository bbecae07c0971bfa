// The OpenVDB side of the plug-in: listing, importing and writing grids.
//
// These functions are the only ones that touch OpenVDB; they speak in plain types so that the
// entry points (VdbLink.cpp) and the frame's memory form stay apart from the library's headers.
// None of them throws: every OpenVDB or allocation failure becomes a result code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FrameInfo.h"
#include "GridNotes.h"

namespace vdblink {

// Results of the entry points (0 is success). The loader keeps 2, 9 and 10 for its own
// failures, so the plug-in's codes leave them out. The loader logs a failed import with these
// codes in words (foreign/PlugInResults.cpp): a new code goes there too.
enum Result : int {
    kOk = 0,
    kBadArguments = 1,         // null file name or frame, negative count, bad channel index
    kUnreadableFile = 3,       // missing, not an OpenVDB file, damaged, or an I/O error
    kNoMappedGrid = 4,         // none of the mapped grids is in the file
    kDifferentTransforms = 5,  // a grid of another transform of a type that cannot be sampled
    kNonLinearTransform = 6,   // a frustum or other non-linear transform
    kTooLarge = 7,             // the dense grid is too large, or memory ran out
    kUnwritableFile = 8,       // ExportFrame could not write the file
    kBadFrame = 11,            // ExportFrame: resolution or transform unusable
    kUndecodableChannel = 12,  // ExportFrame: a channel the frame reports cannot be produced
    kBeyondCellLimit = 13,     // the dense grid has more cells than oskplugin::maxCellsPerFrame
};

// Initialises OpenVDB (once; later calls do nothing). 0 on success.
int initializeLibrary();

// One grid as listed: the name a mapping uses, and the flag that keeps it from becoming the
// smoke channel by default.
struct ListedGrid {
    std::string name;
    bool flag = false;
};

// Lists the importable grids of `file` in file order, from metadata only.
int listGrids(const char* file, std::vector<ListedGrid>& out);

struct ChannelRequest {
    const char* gridName;  // a grid name, or "<vector grid>.x" / ".y" / ".z"
    int channel;           // 0..31
    float factor;          // values are multiplied by it
};

// What an import produces. On success each non-null channel is a block from
// new (std::nothrow) float[n] that the caller takes over; on failure nothing is allocated.
struct ImportedGrid {
    std::int32_t resolution[3] = {0, 0, 0};
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::uint32_t mask = 0;
    float* channels[32] = {};
    bool keepOrientation = false;
    FrameInfo info;  // what the file's metadata says of the frame
    // The class and background of the grid each channel came from (a full import only).
    std::vector<GridNote> notes;
};

int importGrids(const char* file, const ChannelRequest* requests, int count, bool headerOnly,
                ImportedGrid& out);

// One channel to write: its grid name, channel index and dense values (x fastest), the grid's
// class and background, and how far from the background (or, in a level set, its negation) a
// value may lie and still be written as an inactive background voxel: half the channel's
// quantisation step, or 0 for exactly its bits.
struct ExportedChannel {
    std::string gridName;
    int channel;
    const float* values;
    GridClass gridClass = GridClass::Unknown;
    float background = 0.0f;
    float tolerance = 0.0f;
};

int writeGrids(const char* file, const std::int32_t resolution[3], const float transform[12],
               const std::vector<ExportedChannel>& channels, const FrameInfo& info);

}  // namespace vdblink
