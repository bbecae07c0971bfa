// Splitting a path into its directory and file name. Slashes and backslashes both
// separate directories.
#pragma once

#include "foundations/CharString.h"

// The path up to and including its last separator ("" when it has none); the rest goes to
// *fileName when one is given. With `strip`, trailing separators are removed from the result.
CharString directoryOf(const char* path, CharString* fileName = nullptr, bool strip = false);

// The text after the last '.' of the path, ASCII capitals lowered; "" without a '.'.
CharString fileExtension(const char* path);
