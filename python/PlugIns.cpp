#include "python/PlugIns.h"

#include <cstdlib>
#include <mutex>

#include "foreign/PlugInLoader.h"
#include "naming/PathParts.h"

#include "PlugInDirectories.h"  // generated: OSK_PYTHON_PLUGIN_DIRS

namespace oskpy {

namespace {
std::mutex gLock;
bool gLoaded = false;
std::string gSearched;
}  // namespace

std::string defaultPlugInDirectories() {
    const char* env = std::getenv("OSKLOADER_PLUGINS");
    return env && *env ? std::string(env) : std::string(OSK_PYTHON_PLUGIN_DIRS);
}

PlugInState loadPlugInsFrom(const std::string& directories, const char* suffix, int axisMode) {
    std::lock_guard<std::mutex> hold(gLock);
    std::string dirs = directories.empty() ? defaultPlugInDirectories() : directories;
    int ready = loadPlugIns(3, dirs.empty() ? nullptr : dirs.c_str(), suffix, axisMode);
    gLoaded = true;
    gSearched = dirs.empty() ? "the system's library search" : dirs;
    PlugInState state;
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
