// Results of the plug-in's entry points.
//
// The library passes a non-zero import result on to the host unchanged, and gives 2, 9, 14 and
// 15 meanings of its own (plug-in not ready, no mapping, unusable frame, exception), so the
// plug-in's codes start at 20. The loader logs a failed import with these codes in words
// (foreign/PlugInResults.cpp): a new code goes there too.
#pragma once

namespace f3d {

enum Result : int {
    kOk = 0,
    kBadArguments = 20,        // null file name or frame, negative mapping count
    kCannotOpen = 21,          // missing file, or not an HDF5 file
    kOgawaContainer = 22,      // no longer returned: both containers are read
    kNoMappedLayer = 23,       // no mapping names a readable layer of the file
    kLayersDisagree = 24,      // mapped layers differ in data window or placement
    kUnsupportedMapping = 25,  // Frustum or unknown mapping type
    kUnsupportedLayer = 26,    // a mapped layer of a class or precision this plug-in cannot read
    kDamaged = 27,             // a value of the file failed a check, or HDF5 could not read it
    kOutOfMemory = 28,
    kInternalError = 29,    // an exception caught at the boundary
    kBeyondCellLimit = 30,  // the frame has more cells than oskplugin::maxCellsPerFrame
};

}  // namespace f3d
