// Where the companion plug-ins are looked for when the host gives no path list.
#pragma once

#include "foundations/CharString.h"

// The file name of plug-in `base` (with '_' and the suffix when one is given) for a load without
// a path list. The first of these places that holds the file gives its full name:
//   1. the directories of $OSKLOADER_PLUGINS (';'-separated, read at each call);
//   2. the plug-in folder installed next to the module that holds the library, found from that
//      module's own file as the system names it (never from the current directory);
//   3. the build tree's folder of the plug-in, when that module lives in the build tree.
// When none does: the bare file name, which the system's library search then looks for. Cut to
// size - 1 bytes and terminated, like findPlugInPath; a full name that does not fit is passed
// over.
void defaultPlugInPath(const char* base, const char* suffix, char* out, int size);

// The directories of steps 1 to 3 for both plug-ins, in order, ';'-separated: for messages that
// say where a missing plug-in was looked for.
CharString defaultPlugInDirectories();

// A module that links the library's objects and is installed in neither the library's folder
// nor the programs' (the Python module) names where the installed plug-in folder lies from its
// own file, relative, as its build computed it. `relative` must stay valid (a literal); call it
// before the first load.
void setInstalledPlugInFolder(const char* relative);
