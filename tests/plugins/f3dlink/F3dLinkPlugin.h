// The f3dlink plug-in as the tests call it: loaded from the build tree, entry points resolved,
// and a frame and channel list in the memory forms the library hands over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oskloader/plugin.h"

namespace f3dtest {

// Result codes of the plug-in (its README lists them).
enum PlugInResult {
    kOk = 0,
    kCannotOpen = 21,
    kNoMappedLayer = 23,
    kLayersDisagree = 24,
    kUnsupportedMapping = 25,
    kUnsupportedLayer = 26,
    kDamaged = 27,
    kBeyondCellLimit = 30,
};

// The path of the built plug-in library.
const char* pluginPath();

class F3dLinkPlugin {
public:
    // Loads the plug-in once per process and runs Initialize.
    static F3dLinkPlugin& instance();

    bool ready() const { return ready_; }
    OskPlugInInitializeFn initialize = nullptr;
    OskPlugInSetThreadManagerFn setThreadManager = nullptr;
    OskPlugInReleaseThreadManagerFn releaseThreadManager = nullptr;
    OskPlugInGetAvailableChannelsFn getAvailableChannels = nullptr;
    OskPlugInImportFrameF3DFn importFrame = nullptr;
    OskPlugInSetHostServicesFn setHostServices = nullptr;  // optional

private:
    F3dLinkPlugin();
    bool ready_ = false;
};

// An empty frame object as the library hands it to the plug-in: mask 0, no channels, identity
// transform. Releases the channel buffers the plug-in put into it.
class TestFrame {
public:
    TestFrame();
    ~TestFrame();
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    oskplugin::Frame* frame() { return reinterpret_cast<oskplugin::Frame*>(bytes_); }
    oskplugin::FrameFields fields() { return oskplugin::frameFields(frame()); }
    std::int64_t cells() {
        const std::int32_t* r = fields().resolution;
        return std::int64_t(r[0]) * r[1] * r[2];
    }
    const float* channel(int k) { return fields().channels[k]; }
    std::uint32_t mask() { return *fields().channelsMask; }
    // True when no field the plug-in fills was changed.
    bool untouched();

private:
    alignas(16) unsigned char bytes_[1024];
};

struct Mapping {
    std::string name;
    int channel;
    float factor = 1.0f;
};

// ImportFrameF3D with the mappings in order.
int importFrame(const std::string& file, TestFrame& frame, const std::vector<Mapping>& mappings,
                bool headerOnly = false);

// GetAvailableChannels: the names and flags appended to an empty list.
std::vector<std::pair<std::string, bool>> listChannels(const std::string& file);

}  // namespace f3dtest
