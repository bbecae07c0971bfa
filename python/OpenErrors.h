// Why a frame could not be opened: the library's reason in words, and a stable kind for it.
#pragma once

#include <string>

#include "python/Failure.h"

namespace oskpy {

// The failure of a load of `path` with `mapping` that ended with the non-zero `result`. Call it
// on the thread that ran the load, right after it (the reason carries the reader's message).
Failure whyOpenFailed(const std::string& path, const std::string& mapping, int result);

}  // namespace oskpy
