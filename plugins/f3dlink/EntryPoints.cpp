// The entry points of f3dlink. Each one silences HDF5's automatic error printing for the
// calling thread (the library keeps that setting per thread), and none lets an exception out.
#define OSK_PLUGIN_DECLARE_ENTRY_POINTS
#include <hdf5.h>

#include <atomic>
#include <new>

#include "FrameImport.h"
#include "Results.h"
#include "oskloader/plugin.h"

namespace {

std::atomic<ZUtils::ThreadManager*> threadManager{nullptr};

bool silenceHdf5() {
    return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0;
}

template <class Call>
int guarded(Call call) {
    try {
        silenceHdf5();
        return call();
    } catch (const std::bad_alloc&) {
        return f3d::kOutOfMemory;
    } catch (...) {
        return f3d::kInternalError;
    }
}

}  // namespace

OSK_PLUGIN_ENTRY int Initialize() {
    if (H5open() < 0) return 1;
    return silenceHdf5() ? 0 : 1;
}

// The plug-in runs on the calling thread; a thread manager is accepted and kept, not used.
OSK_PLUGIN_ENTRY int SetThreadManager(ZUtils::ThreadManager* manager) {
    threadManager.store(manager);
    return 0;
}

OSK_PLUGIN_ENTRY void ReleaseThreadManager() {
    threadManager.store(nullptr);
}

OSK_PLUGIN_ENTRY void SetHostServices(const oskplugin::HostServices* services) {
    oskplugin::hostServices().store(services);
}

OSK_PLUGIN_ENTRY int GetAvailableChannels(const char* fileName, oskplugin::ChannelList* list) {
    return guarded([&] { return f3d::listChannels(fileName, list); });
}

OSK_PLUGIN_ENTRY int ImportFrameF3D(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count) {
    return guarded([&] { return f3d::importFrame(fileName, frame, headerOnly, mappings, count); });
}
