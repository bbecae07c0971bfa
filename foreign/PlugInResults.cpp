/*
 * Turns a plug-in's result code into a fixed phrase and writes the log line of a failed import. A
 * look-up scans the table of the plug-in that returned the code, then the loader's table, and ends
 * in a catch-all phrase. The tables are constant and no state is kept, so calls need no set-up or
 * order.
 */
#include "foreign/PlugInResults.h"

#include <cstddef>

#include "foundations/Log.h"

namespace {

struct Described {
    int result;
    const char* words;
};

// The loader's own results around a plug-in call.
constexpr Described kLoaderResults[] = {
    {0, "success"},
    {1, "bad arguments"},
    {2, "the plug-in is not loaded or not ready"},
    {9, "the mapping string holds no mapping"},
    {14, "the plug-in filled an unusable frame (a negative or oversized resolution, or a channel "
         "without its values)"},
    {15, "the plug-in let an exception out"},
};

// plugins/vdblink/VdbGrids.h
constexpr Described kVdbResults[] = {
    {1, "bad arguments (null file name, frame or mapping array)"},
    {3, "the file is missing, not an OpenVDB file, or damaged"},
    {4, "none of the mapped grids is in the file"},
    {5, "the mapped grids do not share one placement (transform)"},
    {6, "frustum transform refused: only linear transforms are read"},
    {7, "out of memory, or more than 2^31 cells in one channel"},
    {8, "the OpenVDB file could not be written"},
    {11, "the frame's resolution or transform cannot be written"},
    {12, "a channel the frame reports could not be decoded"},
    {13, "the dense grid exceeds the cell limit per frame (OSKLOADER_MAX_CELLS, default 2^30)"},
};

// plugins/f3dlink/Results.h
constexpr Described kF3dResults[] = {
    {20, "bad arguments (null file name or frame, negative mapping count)"},
    {21, "the file is missing or not a Field3D file"},
    {22, "a Field3D container this plug-in does not read"},
    {23, "no mapping names a readable layer of the file"},
    {24, "the mapped layers differ in data window or placement"},
    {25, "frustum or unknown field mapping refused"},
    {26, "layer kind unsupported: a mapped layer of a class or precision that cannot be read"},
    {27, "the file is damaged: a value failed a check or could not be read"},
    {28, "out of memory"},
    {29, "internal error in the plug-in"},
    {30, "the dense grid exceeds the cell limit per frame (OSKLOADER_MAX_CELLS, default 2^30)"},
};

// Scans in table order, so the first entry wins if a code is listed twice. N is deduced, so tables
// of different lengths share this one function. Null means "not listed" and lets the caller try
// another table.
template <std::size_t N>
const char* find(const Described (&table)[N], int result) {
    for (const Described& d : table)
        if (d.result == result) return d.words;
    return nullptr;
}

}  // namespace

const char* describePlugInResult(PlugInKind kind, int result) {
    // The plug-in's own words first: vdblink's 1 says more than the loader's.
    const char* words =
        kind == PlugInKind::vdb ? find(kVdbResults, result) : find(kF3dResults, result);
    // Code 1 from f3dlink is not in its own table and gets the loader's "bad arguments". Code 5 is
    // a placement mismatch for vdblink, but for f3dlink it is in neither table and ends as
    // "unknown result".
    if (!words) words = find(kLoaderResults, result);
    return words ? words : "unknown result";
}

// Anything but vdb counts as Field3D, here and in describePlugInResult; a third kind would need
// its own branch in both.
const char* plugInFormatName(PlugInKind kind) {
    return kind == PlugInKind::vdb ? "OpenVDB" : "Field3D";
}

// A null file name is logged as an empty one, since passing null to %s is undefined. The number is
// printed beside the words so that an unknown code can still be identified.
void logFailedImport(PlugInKind kind, const char* fileName, int result) {
    logMessage("[ERROR] %s import of \"%s\" failed: %s (result %d)\n", plugInFormatName(kind),
               fileName ? fileName : "", describePlugInResult(kind, result), result);
}
