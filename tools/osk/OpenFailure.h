// Why a frame file could not be read, in words a person can act on: what keeps the file from
// being opened at all, what the osk reader ran into, what a foreign file lacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace osktool {

// What keeps `path` from being opened as a file: "no such file", "is a directory", or the
// system's reason ("permission denied"); "" when it opens for reading.
std::string fileProblem(const std::string& path);

// Why the osk reader refused `path`, from its result and the first message it logged ("" when
// none): "not an osk frame ...", "truncated at byte N: it ends inside the grid records [x41]".
std::string oskReadFailure(const std::string& path, int result, const std::string& readerMessage);

// Why a foreign file yields no mapping: its container cannot be read by the plug-in (a Field3D
// file of the Ogawa container, a file that is not HDF5 or OpenVDB at all), it has no grid the
// plug-in lists, or none of its grids (named) maps to a channel.
std::string noMappingReason(const std::string& path, const std::vector<std::string>& grids);

// "plug-in vdblink not found in <dirs>", or found but not loaded.
std::string plugInMissing(const std::string& plugIn, const std::string& directories);

}  // namespace osktool
