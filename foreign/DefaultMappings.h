// The channel-mapping string proposed for a file from the names of its grids.
#pragma once

#include "foundations/CharString.h"

// Sets `out` to the default mapping string of `file`: empty for a null or empty name and for an
// "osk" file; for a foreign file, built from the grid names its plug-in lists.
void defaultMappingString(const char* file, CharString& out);
