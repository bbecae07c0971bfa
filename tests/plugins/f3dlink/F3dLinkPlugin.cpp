/*
 * Binds the plug-in's exported functions once per process and wraps two of them for the tests. The
 * first call of instance() loads the library, looks up the entry points and runs Initialize; the
 * library is never unloaded. importFrame and listChannels then call through the stored pointers,
 * and TestFrame supplies the raw memory that the plug-in fills.
 */
#include "F3dLinkPlugin.h"

#include <cstring>

#include "foreign/GridMapping.h"
#include "platform/Platform.h"

namespace f3dtest {

const char* pluginPath() {
    return F3DLINK_PLUGIN_PATH;
}

F3dLinkPlugin& F3dLinkPlugin::instance() {
    static F3dLinkPlugin plugin;
    return plugin;
}

F3dLinkPlugin::F3dLinkPlugin() {
    void* library = osk::platform::loadLibrary(pluginPath());
    if (!library) return;
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            osk::platform::librarySymbol(library, name));
        return fn != nullptr;
    };
    // Each lookup stands before "&& all", so it runs even after an earlier one has failed.
    // SetHostServices stays out of the sum, as a plug-in without it still counts as ready.
    bool all = true;
    all = resolve(initialize, "Initialize") && all;
    all = resolve(setThreadManager, "SetThreadManager") && all;
    all = resolve(releaseThreadManager, "ReleaseThreadManager") && all;
    all = resolve(getAvailableChannels, "GetAvailableChannels") && all;
    all = resolve(importFrame, "ImportFrameF3D") && all;
    resolve(setHostServices, "SetHostServices");
    ready_ = all && initialize() == 0;
}

TestFrame::TestFrame() {
    std::memset(bytes_, 0, sizeof bytes_);
    float* tm = fields().gridTm;
    tm[0] = tm[4] = tm[8] = 1.0f;
}

TestFrame::~TestFrame() {
    for (int k = 0; k < oskplugin::kChannelCount; ++k) delete[] fields().channels[k];
}

// Compares with a newly built frame. For the channels the pointers are compared, not the values,
// so a single attached buffer already counts as a change.
bool TestFrame::untouched() {
    TestFrame fresh;
    oskplugin::FrameFields a = fields(), b = fresh.fields();
    return std::memcmp(a.resolution, b.resolution, 3 * sizeof(std::int32_t)) == 0 &&
           std::memcmp(a.gridTm, b.gridTm, 12 * sizeof(float)) == 0 &&
           *a.channelsMask == *b.channelsMask &&
           std::memcmp(a.channels, b.channels, oskplugin::kChannelCount * sizeof(float*)) == 0;
}

int importFrame(const std::string& file, TestFrame& frame, const std::vector<Mapping>& mappings,
                bool headerOnly) {
    // The records borrow the name pointers from mappings, which outlives the call.
    std::vector<oskplugin::GridMapping> records;
    for (const Mapping& m : mappings)
        records.push_back({m.name.c_str(), m.channel, m.factor, 0, 0});
    return F3dLinkPlugin::instance().importFrame(file.c_str(), frame.frame(), headerOnly,
                                                 records.data(), static_cast<int>(records.size()));
}

std::vector<std::pair<std::string, bool>> listChannels(const std::string& file) {
    ChannelList list;
    F3dLinkPlugin::instance().getAvailableChannels(
        file.c_str(), reinterpret_cast<oskplugin::ChannelList*>(&list));
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list[i].name.text(), list[i].flag);
    return out;
}

}  // namespace f3dtest
