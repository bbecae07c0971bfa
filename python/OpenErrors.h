// Why a frame could not be opened, in words.
#pragma once

#include <string>

#include "python/Failure.h"

namespace oskpy {

// Called after the registry refused `path` with `mapping`: finds out why (the file system, the
// extension, the plug-ins, the mapping, then the reader's own message) and returns it.
Failure whyOpenFailed(const std::string& path, const std::string& mapping);

// The file system's part alone: a failure for a path that is missing, not a regular file or
// not readable; false when none of these holds.
bool pathProblem(const std::string& path, Failure& out);

}  // namespace oskpy
