/*
 * Loads the plug-ins and remembers that a load took place and where it looked. The mutex guards
 * both facts and also keeps loads from overlapping; it is not recursive, so preparePlugInsFor()
 * lets go of it before calling loadPlugInsFrom().
 */
#include "python/PlugIns.h"

#include <mutex>

#include "foreign/PlugInLoader.h"
#include "foreign/PlugInSearch.h"
#include "naming/PathParts.h"

namespace oskpy {

namespace {
std::mutex gLock;
bool gLoaded = false;
std::string gSearched;
}  // namespace

PlugInState loadPlugInsFrom(const std::string& directories, const char* suffix, int axisMode) {
    std::lock_guard<std::mutex> hold(gLock);
    // Without directories, where the library looks by itself (as every host and osk do), the
    // installed folder seen from where this module is installed.
    setInstalledPlugInFolder(OSK_PLUGINS_FROM_PYTHON);
    int ready =
        loadPlugIns(3, directories.empty() ? nullptr : directories.c_str(), suffix, axisMode);
    // This is set even when no plug-in became ready, so later foreign files do not repeat the
    // search; an explicit load still runs.
    gLoaded = true;
    gSearched = directories.empty()
                    ? std::string(::defaultPlugInDirectories().text()) +
                          ", then the system's library search"
                    : directories;
    PlugInState state;
    // Each plug-in has a bit of its own: a value of 2 means vdblink alone.
    state.f3dlink = (ready & 1) != 0;
    state.vdblink = (ready & 2) != 0;
    return state;
}

bool isForeignPath(const std::string& path) {
    std::string ext = fileExtension(path.c_str()).text();
    return ext == "vdb" || ext == "f3d";
}

void preparePlugInsFor(const std::string& path) {
    if (!isForeignPath(path)) return;
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (gLoaded) return;
    }
    loadPlugInsFrom("", nullptr, 0);
}

std::string plugInSearchText() {
    std::lock_guard<std::mutex> hold(gLock);
    return gLoaded ? gSearched : "nowhere yet";
}

}  // namespace oskpy
