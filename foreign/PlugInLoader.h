// The companion plug-ins: finding, loading and initialising f3dlink and vdblink, and the
// process-wide state that says whether each is ready.
#pragma once

#include <atomic>

#include "foundations/CharString.h"
#include "oskloader/plugin.h"
#include "platform/Platform.h"

class MirelanFrameData;

// One plug-in: its library and entry points. Ready when the five required entry points are set;
// they are set together once Initialize returned 0, and stay unset otherwise. Every field is
// read and written under `lock`, and every call into the plug-in holds it from the readiness
// test to the return, so a plug-in is never entered by two threads at once, nor before its
// Initialize has returned 0.
struct PlugInSlot {
    void* library = nullptr;
    OskPlugInInitializeFn initialize = nullptr;
    OskPlugInSetThreadManagerFn setThreadManager = nullptr;
    OskPlugInReleaseThreadManagerFn releaseThreadManager = nullptr;
    OskPlugInGetAvailableChannelsFn getAvailableChannels = nullptr;
    OskPlugInImportFrameF3DFn importFrameF3D = nullptr;  // f3dlink
    OskPlugInImportFrameVDBFn importFrameVDB = nullptr;  // vdblink
    OskPlugInExportFrameFn exportFrame = nullptr;        // vdblink, optional
    osk::platform::RecursiveLock lock;

    // The readiness test; the caller holds `lock`.
    bool readyLocked() const {
        return initialize && setThreadManager && releaseThreadManager && getAvailableChannels &&
               (importFrameF3D || importFrameVDB);
    }
    // The readiness test under the lock. Only an answer: an entry point is called in the hold of
    // the lock in which readyLocked() said so.
    bool ready() {
        osk::platform::ScopedLock hold(lock);
        return readyLocked();
    }
    void clear();
};

// Both plug-ins and the axis mode. The library keeps one set for the process (plugIns());
// tests make their own.
class PlugInSet {
public:
    PlugInSet() = default;
    ~PlugInSet();  // releases the loaded libraries
    PlugInSet(const PlugInSet&) = delete;
    PlugInSet& operator=(const PlugInSet&) = delete;

    // Prepares the plug-ins `which` selects (osk::kField3dReady, osk::kOpenVdbReady) and sets
    // the axis mode (osk::AxisMode). Result: the same bits for the plug-ins that are ready. With
    // a path list only its directories are searched; without one, the places of
    // defaultPlugInPath.
    int load(int which, const char* pathList, const char* suffix, int axisMode);

    PlugInSlot f3d;
    PlugInSlot vdb;
    // 2 turns imported Field3D frames, 1 imported OpenVDB frames; read by imports on any thread.
    std::atomic<int> axisMode{0};

private:
    void prepare(PlugInSlot& slot, const char* base, bool isVdb, const char* pathList,
                 const char* suffix);
};

// The process-wide plug-ins, released when the library is unloaded.
PlugInSet& plugIns();

int loadPlugIns(int which, const char* pathList, const char* suffix, int axisMode);
int f3dPlugInReady();
int vdbPlugInReady();

// Composes the file name of plug-in `base` into out (size bytes, cut and terminated): base,
// '_' and the suffix when one is given, then the system's library extension; with a path list,
// the first of its directories that holds the file. 0 (out "") when a path list was given and
// none of its directories holds the file.
int findPlugInPath(const char* base, const char* pathList, const char* suffix, char* out, int size);

// The directories of a ';'-separated path list: at most 51200 characters are read; a piece that
// a ';' ends counts when it has at least two characters, the last piece when it has one; each
// is cut to 1023 characters.
class PathListReader {
public:
    explicit PathListReader(const char* list);
    bool next(CharString& directory);

private:
    const char* p_;
    const char* end_;
};

// SetThreadManager of every ready plug-in: true when at least one was called and all returned
// 0. ReleaseThreadManager of every ready plug-in. The library itself calls neither.
bool setPluginThreadManager(ZUtils::ThreadManager* manager);
void releasePluginThreadManager(ZUtils::ThreadManager* manager);

// Saves the frame as an OpenVDB file through vdblink's ExportFrame: its result, or 10 when the
// plug-in is not ready or has no ExportFrame.
int exportFrameThroughPlugIn(const char* fileName, MirelanFrameData* frame);
