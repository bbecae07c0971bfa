// The companion plug-ins as the module uses them: loaded on request (load_plugins), or from the
// default directories the first time a foreign file is touched.
#pragma once

#include <string>

namespace oskpy {

struct PlugInState {
    bool f3dlink = false;
    bool vdblink = false;
};

// Loads the plug-ins from a ';'-separated list of directories (empty: where the library looks
// without a path list: $OSKLOADER_PLUGINS, the folder installed next to the module, the build
// tree) with an optional file-name suffix, and sets the axis mode. A plug-in once loaded stays
// for the process.
PlugInState loadPlugInsFrom(const std::string& directories, const char* suffix, int axisMode);

// Loads the default plug-ins once, unless plug-ins were loaded already; for a path whose
// extension is "vdb" or "f3d" (in any letter case) only.
void preparePlugInsFor(const std::string& path);

// The directories searched by the last load, for error messages.
std::string plugInSearchText();

// True for a path whose extension names a foreign format ("vdb", "f3d").
bool isForeignPath(const std::string& path);

}  // namespace oskpy
