// Where osk finds the companion plug-ins.
#pragma once

#include <string>

namespace osktool {

// Loads the companion plug-ins (a plug-in once loaded stays for the process): from the
// ';'-separated directories given, or, when none are, where the library looks by itself:
// $OSKLOADER_PLUGINS, the plug-in folder installed next to osk (found from the program's own
// file as the system names it, never from argv[0] or the current directory), the build tree.
void usePlugIns(const std::string& directories);

}  // namespace osktool
