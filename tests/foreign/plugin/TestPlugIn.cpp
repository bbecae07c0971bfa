// A companion plug-in as an outside author writes one: built from oskloader/plugin.h alone.
//
// Its "grid files" are small text files, one statement per line:
//   grid NAME FLAG [VALUE...]   a grid; its cells take the values in turn (0 without values)
//   resolution NX NY NZ
//   transform T0 ... T11
//   result N                    the import returns N without filling anything
//   keep                        ImportFrameVDB sets keepOrientation
//   gate PATH                   the import creates PATH.entered, then waits until PATH exists
//   mask BITS                   these bits go into the channel mask as well, without buffers
//   unmasked K                  a buffer for channel K, its mask bit left clear
//   escape                      the import throws out of the entry point (as no plug-in may)
// Compiled once per variant: TEST_PLUGIN_VDB (else Field3D), TEST_PLUGIN_INIT_RESULT,
// TEST_PLUGIN_INIT_DELAY_MS (Initialize takes that long; an entry point called before it
// returned fails with 40), TEST_PLUGIN_WITHOUT_RELEASE, TEST_PLUGIN_WITH_EXPORT.
#define OSK_PLUGIN_DECLARE_ENTRY_POINTS
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "oskloader/plugin.h"

#ifndef TEST_PLUGIN_INIT_RESULT
#define TEST_PLUGIN_INIT_RESULT 0
#endif
#ifndef TEST_PLUGIN_INIT_DELAY_MS
#define TEST_PLUGIN_INIT_DELAY_MS 0
#endif

namespace {

struct Grid {
    std::string name;
    int flag = 0;
    std::vector<float> values;
};

struct GridFile {
    std::vector<Grid> grids;
    int resolution[3] = {0, 0, 0};
    bool hasTransform = false;
    float transform[12] = {};
    int result = 0;
    bool keep = false;
    std::string gate;
    unsigned extraMask = 0;
    std::vector<int> unmasked;
    bool escape = false;
};

// What an import throws past its entry point under "escape".
struct Escape {};

bool readGridFile(const char* fileName, GridFile& out) {
    std::ifstream in(fileName ? fileName : "");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "grid") {
            Grid g;
            words >> g.name >> g.flag;
            float v;
            while (words >> v) g.values.push_back(v);
            out.grids.push_back(g);
        } else if (what == "resolution") {
            words >> out.resolution[0] >> out.resolution[1] >> out.resolution[2];
        } else if (what == "transform") {
            out.hasTransform = true;
            for (float& t : out.transform) words >> t;
        } else if (what == "result") {
            words >> out.result;
        } else if (what == "keep") {
            out.keep = true;
        } else if (what == "gate") {
            words >> out.gate;
        } else if (what == "mask") {
            words >> out.extraMask;
        } else if (what == "unmasked") {
            int k = -1;
            words >> k;
            out.unmasked.push_back(k);
        } else if (what == "escape") {
            out.escape = true;
        }
    }
    return true;
}

int initializeCount = 0;
// Set when Initialize has returned 0: before that no other entry point may be called.
std::atomic<bool> initialized{false};
constexpr int kCalledBeforeInitialize = 40;
// Touched by every call without a lock of the plug-in's own: the library serialises the calls
// into one plug-in, and the thread-sanitizer build checks that it does.
long long unguardedCalls = 0;

int importFrame(const char* fileName, oskplugin::Frame* frame, int* keepOrientation,
                bool headerOnly, const oskplugin::GridMapping* mappings, int count) {
    ++unguardedCalls;
    if (!initialized) return kCalledBeforeInitialize;
    GridFile file;
    if (!readGridFile(fileName, file)) return 20;
    if (!file.gate.empty()) {  // a load that lasts until the test lets it end
        std::ofstream(file.gate + ".entered") << "entered\n";
        while (!std::ifstream(file.gate)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (file.result) return file.result;
    if (keepOrientation && file.keep) *keepOrientation = 1;
    oskplugin::FrameFields f = oskplugin::frameFields(frame);
    for (int i = 0; i < 3; ++i) f.resolution[i] = file.resolution[i];
    if (file.hasTransform)
        for (int i = 0; i < 12; ++i) f.gridTm[i] = file.transform[i];
    // Wrapping, like the sizes of a damaged file: only newChannel decides what it makes of them.
    const std::int64_t cells = static_cast<std::int64_t>(std::uint64_t(file.resolution[0]) *
                                                         std::uint64_t(file.resolution[1]) *
                                                         std::uint64_t(file.resolution[2]));
    for (int m = 0; m < count; ++m) {
        int channel = mappings[m].channel;
        if (channel < 0 || channel >= oskplugin::kChannelCount) continue;
        for (const Grid& g : file.grids) {
            if (g.name != mappings[m].name) continue;
            *f.channelsMask |= 1u << channel;
            if (headerOnly || f.channels[channel]) break;
            float* buffer = oskplugin::newChannel(cells);
            if (!buffer) return 21;
            for (std::int64_t c = 0; c < cells; ++c)
                buffer[c] = g.values.empty()
                                ? 0.0f
                                : g.values[std::size_t(c) % g.values.size()] * mappings[m].factor;
            f.channels[channel] = buffer;
            break;
        }
    }
    *f.channelsMask |= file.extraMask;
    for (int k : file.unmasked) {
        if (k < 0 || k >= oskplugin::kChannelCount || f.channels[k]) continue;
        f.channels[k] = oskplugin::newChannel(cells);
    }
    if (file.escape) throw Escape();
    return 0;
}

}  // namespace

// How often Initialize ran: the loader tests check that a plug-in is initialised once.
OSK_PLUGIN_ENTRY int TestPlugInInitializeCount() {
    return initializeCount;
}

OSK_PLUGIN_ENTRY int Initialize() {
    ++initializeCount;
    if (TEST_PLUGIN_INIT_DELAY_MS > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(TEST_PLUGIN_INIT_DELAY_MS));
    initialized = TEST_PLUGIN_INIT_RESULT == 0;
    return TEST_PLUGIN_INIT_RESULT;
}

OSK_PLUGIN_ENTRY int SetThreadManager(ZUtils::ThreadManager*) {
    return 0;
}

#ifndef TEST_PLUGIN_WITHOUT_RELEASE
OSK_PLUGIN_ENTRY void ReleaseThreadManager() {}
#endif

OSK_PLUGIN_ENTRY int GetAvailableChannels(const char* fileName, oskplugin::ChannelList* list) {
    ++unguardedCalls;
    if (!initialized) return kCalledBeforeInitialize;
    try {
        GridFile file;
        if (!readGridFile(fileName, file)) return 1;
        for (const Grid& g : file.grids)
            if (!oskplugin::appendChannel(list, g.name.c_str(), g.flag != 0)) return 2;
        return 0;
    } catch (...) {
        return 3;
    }
}

#ifdef TEST_PLUGIN_VDB
OSK_PLUGIN_ENTRY int ImportFrameVDB(const char* fileName, oskplugin::Frame* frame,
                                    int* keepOrientation, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count) {
    try {
        return importFrame(fileName, frame, keepOrientation, headerOnly, mappings, count);
    } catch (const Escape&) {
        throw;
    } catch (...) {
        return 22;
    }
}
#else
OSK_PLUGIN_ENTRY int ImportFrameF3D(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count) {
    try {
        return importFrame(fileName, frame, nullptr, headerOnly, mappings, count);
    } catch (const Escape&) {
        throw;
    } catch (...) {
        return 22;
    }
}
#endif

#ifdef TEST_PLUGIN_WITH_EXPORT
// Writes the frame's resolution and present channels in the grid-file form above.
OSK_PLUGIN_ENTRY int ExportFrame(const char* fileName, oskplugin::Frame* frame) {
    try {
        IOsk* osk = oskplugin::frameInterface(frame);
        int res[3];
        osk->gridResolution(res);
        std::ofstream out(fileName ? fileName : "");
        if (!out) return 30;
        out << "resolution " << res[0] << ' ' << res[1] << ' ' << res[2] << '\n';
        std::int64_t cells = std::int64_t(res[0]) * res[1] * res[2];
        for (int c = 0; c < oskplugin::kChannelCount; ++c) {
            if (!osk->hasChannel(c)) continue;
            const float* data = osk->channelData(c);
            out << "grid channel" << c << " 0";
            for (std::int64_t i = 0; data && i < cells; ++i) out << ' ' << data[i];
            out << '\n';
        }
        return out ? 0 : 31;
    } catch (...) {
        return 32;
    }
}
#endif
