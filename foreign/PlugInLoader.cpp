/*
 * Finds, loads and calls the companion plug-ins. A load request goes through PlugInSet::load to
 * prepare, which picks a path, loads the library, looks up its entry points by name and runs
 * Initialize. The single PlugInSet is shared by the whole library, and calls into a plug-in hold
 * its slot's lock from the readiness test until the plug-in returns. Until a load has succeeded,
 * the thread-manager calls pass a slot over and export returns its error code.
 */
#include "foreign/PlugInLoader.h"

#include <cstring>
#include <initializer_list>

#include "foreign/HostServices.h"
#include "foreign/PlugInSearch.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"

namespace {

constexpr int kPathListLimit = 51200;
constexpr int kDirectoryLimit = 1023;
constexpr int kPlugInPathSize = 1024;

template <class Fn>
Fn symbol(void* library, const char* name) {
    return reinterpret_cast<Fn>(osk::platform::librarySymbol(library, name));
}

}  // namespace

// Leaves `library` alone: the slot stops being ready while the library itself stays loaded.
void PlugInSlot::clear() {
    initialize = nullptr;
    setThreadManager = nullptr;
    releaseThreadManager = nullptr;
    getAvailableChannels = nullptr;
    importFrameF3D = nullptr;
    importFrameVDB = nullptr;
    exportFrame = nullptr;
}

PathListReader::PathListReader(const char* list) : p_(list), end_(list) {
    // Stops at the limit even when no terminator has been met, so an overlong list is cut there.
    if (list)
        while (end_ - list < kPathListLimit && *end_) ++end_;
}

bool PathListReader::next(CharString& directory) {
    while (p_ && p_ < end_) {
        const char* start = p_;
        while (p_ < end_ && *p_ != ';') ++p_;
        int n = static_cast<int>(p_ - start);
        bool ended = p_ < end_;  // a ';' ends this piece
        if (ended) ++p_;
        // A piece ended by ';' needs two characters, the last piece only one: "/;/opt" yields
        // "/opt" alone, while "/opt;/" yields both "/opt" and "/".
        if (n >= (ended ? 2 : 1)) {
            directory.assign(start, n < kDirectoryLimit ? n : kDirectoryLimit);
            return true;
        }
    }
    return false;
}

int findPlugInPath(const char* base, const char* pathList, const char* suffix, char* out,
                   int size) {
    const char* ext = osk::platform::libraryExtension();
    CharString name;
    if (suffix)
        name.format("%s_%s%s", base, suffix, ext);
    else
        name.format("%s%s", base, ext);
    // Without a list the bare file name is the answer, and no test is made that the file exists.
    if (!pathList) {
        if (out && size > 0) {
            std::strncpy(out, name, static_cast<std::size_t>(size - 1));
            // strncpy writes no terminator when the name fills the space.
            out[size - 1] = '\0';
        }
        return 1;
    }
    PathListReader reader(pathList);
    CharString dir, path;
    while (reader.next(dir)) {
        char last = dir.lastChar();
        // "/opt" and "/opt/" both lead to "/opt/vdblink" plus the extension.
        path.format(last == '/' || last == '\\' ? "%s%s" : "%s/%s", dir.text(), name.text());
        if (path.length() >= size) continue;  // a name cut short would name another file
        if (osk::platform::fileExists(path)) {
            std::memcpy(out, path.text(), static_cast<std::size_t>(path.length()) + 1);
            return 1;
        }
    }
    if (out && size > 0) out[0] = '\0';
    return 0;
}

void PlugInSet::prepare(PlugInSlot& slot, const char* base, bool isVdb, const char* pathList,
                        const char* suffix) {
    // Held until the plug-in is ready or not: an import on another thread waits for the answer.
    osk::platform::ScopedLock hold(slot.lock);
    // A library that loaded but failed to initialise also returns here, so Initialize is not tried
    // again. When no file was found or loading failed, `library` is still null and a later call
    // searches anew.
    if (slot.library) return;
    char path[kPlugInPathSize];
    if (!pathList)
        defaultPlugInPath(base, suffix, path, sizeof path);
    else if (!findPlugInPath(base, pathList, suffix, path, sizeof path))
        return;
    void* library = osk::platform::loadLibrary(path);
    if (!library) return;
    slot.library = library;
    slot.initialize = symbol<OskPlugInInitializeFn>(library, "Initialize");
    slot.setThreadManager = symbol<OskPlugInSetThreadManagerFn>(library, "SetThreadManager");
    slot.releaseThreadManager =
        symbol<OskPlugInReleaseThreadManagerFn>(library, "ReleaseThreadManager");
    slot.getAvailableChannels =
        symbol<OskPlugInGetAvailableChannelsFn>(library, "GetAvailableChannels");
    if (isVdb) {
        slot.importFrameVDB = symbol<OskPlugInImportFrameVDBFn>(library, "ImportFrameVDB");
        slot.exportFrame = symbol<OskPlugInExportFrameFn>(library, "ExportFrame");
    } else {
        slot.importFrameF3D = symbol<OskPlugInImportFrameF3DFn>(library, "ImportFrameF3D");
    }
    // Readers wait on the lock, so the entry points are seen only as Initialize leaves them.
    int initialized = -1;
    if (slot.readyLocked()) {
        try {
            initialized = slot.initialize();
        } catch (...) {
            // no exception leaves the library: the plug-in is not ready
        }
    }
    if (initialized != 0) {
        slot.clear();
        return;
    }
    // This entry point is optional: a plug-in without it stays ready and simply gets no services.
    if (auto setHostServices = symbol<OskPlugInSetHostServicesFn>(library, "SetHostServices")) {
        try {
            setHostServices(&plugInHostServices());
        } catch (...) {
            // against the plug-in's contract: it goes without the services
        }
    }
}

int PlugInSet::load(int which, const char* pathList, const char* suffix, int mode) {
    // Each call replaces the mode, even when the plug-ins are loaded already; imports read it anew
    // for each frame.
    axisMode = mode;
    int result = 0;
    if (which & osk::kField3dReady) {
        prepare(f3d, "f3dlink", false, pathList, suffix);
        // Reports the state, not the work done: a plug-in made ready by an earlier call sets its
        // bit again, but only if `which` asks for it.
        if (f3d.ready()) result |= osk::kField3dReady;
    }
    if (which & osk::kOpenVdbReady) {
        prepare(vdb, "vdblink", true, pathList, suffix);
        if (vdb.ready()) result |= osk::kOpenVdbReady;
    }
    return result;
}

PlugInSet::~PlugInSet() {
    for (PlugInSlot* slot : {&f3d, &vdb}) {
        // The entry points lead into the library, so they go before it is unloaded.
        slot->clear();
        if (slot->library) osk::platform::freeLibrary(slot->library);
        slot->library = nullptr;
    }
}

PlugInSet& plugIns() {
    // Built on first use, which C++ makes safe between threads, and destroyed at program exit,
    // when the libraries are unloaded.
    static PlugInSet set;
    return set;
}

int loadPlugIns(int which, const char* pathList, const char* suffix, int axisMode) {
    return plugIns().load(which, pathList, suffix, axisMode);
}

int f3dPlugInReady() {
    return plugIns().f3d.ready() ? 1 : 0;
}
int vdbPlugInReady() {
    return plugIns().vdb.ready() ? 1 : 0;
}

bool setPluginThreadManager(ZUtils::ThreadManager* manager) {
    // `accepted` starts true, so `called` is what makes the result false when no plug-in is ready.
    // One refusal or exception is enough for false, but the other plug-in is still offered the
    // manager.
    bool called = false, accepted = true;
    for (PlugInSlot* slot : {&plugIns().f3d, &plugIns().vdb}) {
        osk::platform::ScopedLock hold(slot->lock);
        if (!slot->readyLocked()) continue;
        called = true;
        try {
            if (slot->setThreadManager(manager) != 0) accepted = false;
        } catch (...) {
            accepted = false;
        }
    }
    return called && accepted;
}

void releasePluginThreadManager(ZUtils::ThreadManager*) {
    for (PlugInSlot* slot : {&plugIns().f3d, &plugIns().vdb}) {
        osk::platform::ScopedLock hold(slot->lock);
        if (!slot->readyLocked()) continue;
        try {
            slot->releaseThreadManager();
        } catch (...) {
        }
    }
}

int exportFrameThroughPlugIn(const char* fileName, MirelanFrameData* frame) {
    PlugInSlot& slot = plugIns().vdb;
    osk::platform::ScopedLock hold(slot.lock);
    // The export entry point has its own test because a slot can be ready without it. The result
    // 10 covers a missing plug-in and one that threw.
    if (!slot.readyLocked() || !slot.exportFrame) return 10;
    try {
        return slot.exportFrame(fileName, reinterpret_cast<oskplugin::Frame*>(frame));
    } catch (...) {
        return 10;  // no exception leaves the library
    }
}

// If loading throws, the result is read from the slots instead, so a plug-in that was ready by
// then is still reported.
OSK_EXTERN_C OSK_API int initalizeOskaLoader(const char* pathList, const char* suffix,
                                             int axisMode) {
    try {
        return loadPlugIns(osk::kField3dReady | osk::kOpenVdbReady, pathList, suffix, axisMode);
    } catch (...) {
        // no exception leaves the library
        return (f3dPlugInReady() ? osk::kField3dReady : 0) |
               (vdbPlugInReady() ? osk::kOpenVdbReady : 0);
    }
}
