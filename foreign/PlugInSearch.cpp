#include "foreign/PlugInSearch.h"

#include <cstdlib>
#include <initializer_list>

#include "foreign/PlugInLoader.h"
#include "platform/Platform.h"

// Set by the build: the installed plug-in folder relative to the folder of the shared library
// and to that of a program that links the library's objects, and the build tree (which holds
// plug-in `base` in plugins/<base>/).
#ifndef OSK_PLUGINS_FROM_LIBRARY
#define OSK_PLUGINS_FROM_LIBRARY "oskloader/plugins"
#endif
#ifndef OSK_PLUGINS_FROM_PROGRAM
#define OSK_PLUGINS_FROM_PROGRAM "../lib/oskloader/plugins"
#endif
#ifndef OSK_BUILD_TREE
#define OSK_BUILD_TREE ""
#endif

namespace {

constexpr int kModulePathSize = 4096;

// Set by setInstalledPlugInFolder; null: the folder by the kind of module.
const char* gInstalledFromModule = nullptr;

// The folder of the module that holds this code, without its closing separator, and whether
// that module is a program. False when the system cannot name it.
bool moduleFolder(CharString& folder, bool& isProgram) {
    char path[kModulePathSize];
    if (!osk::platform::thisModulePath(path, sizeof path, &isProgram)) return false;
    int end = -1;
    for (int i = 0; path[i]; ++i)
        if (osk::platform::isPathSeparator(path[i])) end = i;
    if (end <= 0) return false;
    folder.assign(path, end);
    return true;
}

// True when `path` is `tree` or lies below it.
bool isInside(const char* path, const char* tree) {
    int i = 0;
    for (; tree[i]; ++i)
        if (path[i] != tree[i]) return false;
    return i > 0 && (path[i] == '\0' || osk::platform::isPathSeparator(path[i]));
}

// The three places in order, each a ';'-separated list of its own (an empty one is unused).
struct SearchPlaces {
    CharString lists[3];
};

SearchPlaces searchPlaces(const char* base) {
    SearchPlaces places;
    places.lists[0] = std::getenv("OSKLOADER_PLUGINS");
    CharString folder;
    bool isProgram = false;
    if (moduleFolder(folder, isProgram)) {
        const char* installed = gInstalledFromModule ? gInstalledFromModule
                                : isProgram          ? OSK_PLUGINS_FROM_PROGRAM
                                                     : OSK_PLUGINS_FROM_LIBRARY;
        places.lists[1].format("%s/%s", folder.text(), installed);
        if (*OSK_BUILD_TREE && isInside(folder, OSK_BUILD_TREE))
            places.lists[2].format("%s/plugins/%s", OSK_BUILD_TREE, base);
    }
    return places;
}

}  // namespace

CharString defaultPlugInDirectories() {
    // The first two places are the same for both plug-ins; the build tree has one folder each.
    SearchPlaces vdb = searchPlaces("vdblink"), f3d = searchPlaces("f3dlink");
    CharString joined;
    for (const CharString* list : {&vdb.lists[0], &vdb.lists[1], &vdb.lists[2], &f3d.lists[2]}) {
        if (list->length() == 0) continue;
        if (joined.length() > 0) joined += ';';
        joined += *list;
    }
    return joined;
}

void defaultPlugInPath(const char* base, const char* suffix, char* out, int size) {
    for (const CharString& list : searchPlaces(base).lists)
        if (list.length() > 0 && findPlugInPath(base, list, suffix, out, size)) return;
    findPlugInPath(base, nullptr, suffix, out, size);
}

void setInstalledPlugInFolder(const char* relative) {
    gInstalledFromModule = relative;
}
