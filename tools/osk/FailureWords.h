// Why a frame file could not be read or written, in words a person can act on. The library's
// own reason (loader/OpenFailure.h) and the plug-ins' results in words (foreign/PlugInResults.h)
// are the base; the tool adds what it knows around them: where the plug-ins were looked for,
// the option that gives a foreign file a mapping, why a file cannot be written.
#pragma once

#include <string>
#include <vector>

namespace osktool {

// What keeps `path` from being opened as a file ("no such file", "is a directory",
// "permission denied"); "" when it opens for reading.
std::string fileProblem(const std::string& path);

// Why a foreign file yields no mapping (loader/OpenFailure.h), with the option that gives one
// when the file has grids (`grids`, as its plug-in lists them).
std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids);

// "plug-in vdblink not found in <dirs>", or found but not loaded.
std::string plugInMissing(const std::string& plugIn, const std::string& directories);

// Why saving a frame as `path` failed with `result` (the writer's, or for a "vdb" name the
// export's through vdblink).
std::string saveFailure(const std::string& path, int result);

}  // namespace osktool
