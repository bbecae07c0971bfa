// Why a frame file could not be read or written, in words a person can act on. The library's
// own reason (loader/OpenFailure.h) and the plug-ins' results in words (foreign/PlugInResults.h)
// are the base; the tool adds what it can see around them: where in the file a read ran out,
// where the plug-ins were looked for, what a foreign file holds when none of it maps.
#pragma once

#include <string>
#include <vector>

namespace osktool {

// What keeps `path` from being opened as a file ("no such file", "is a directory",
// "permission denied"); "" when it opens for reading.
std::string fileProblem(const std::string& path);

// Why the osk reader refused `path` with `result`, on the thread that ran the read: "not a
// frame: ...", "truncated at byte N: it ends inside the grid records [x41]", ...
std::string oskReadFailure(const std::string& path, int result);

// Why a foreign import of `path` failed with `result` (neither 2 nor 9).
std::string foreignImportFailure(const std::string& path, int result);

// Why a foreign file yields no mapping: it is no file of its format at all, the plug-in lists no
// grid of it (a Field3D file says which of its two containers it is), or none of its grids
// (named) maps to a channel.
std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids);

// "plug-in vdblink not found in <dirs>", or found but not loaded.
std::string plugInMissing(const std::string& plugIn, const std::string& directories);

// Why saving a frame as `path` failed with `result` (the writer's, or for a "vdb" name the
// export's through vdblink).
std::string saveFailure(const std::string& path, int result);

}  // namespace osktool
