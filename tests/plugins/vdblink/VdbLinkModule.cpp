/*
 * Loads the plug-in library, resolves its entry points by name and gives tests the memory objects
 * to pass to them. VdbLinkModule::get loads and initialises the library on first use and returns
 * the same table afterwards. RawFrame and ChannelListBlock are blocks for the plug-in to fill,
 * while FakeFrame is filled by the test through setChannel and setInfo and then read through its
 * overrides. All three own what ends up in them, and their destructors free channels, names and
 * comments.
 */
#include "VdbLinkModule.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Platform.h"

namespace vdbtest {

std::string vdblinkPath() {
    return VDBLINK_MODULE;
}

const VdbLinkModule& VdbLinkModule::get() {
    // A function-local static, so the lambda runs once even if several threads arrive together.
    static const VdbLinkModule module = [] {
        VdbLinkModule m;
        void* library = osk::platform::loadLibrary(vdblinkPath().c_str());
        if (!library) {
            // ADD_FAILURE records the failure without stopping the test, so the caller goes on
            // with a table of null pointers, and later calls get the same table.
            ADD_FAILURE() << "cannot load " << vdblinkPath();
            return m;
        }
        auto symbol = [library](const char* name) {
            return osk::platform::librarySymbol(library, name);
        };
        // The casts are unchecked: the exported name must match exactly and the function must have
        // the signature of its Fn type.
        m.initialize = reinterpret_cast<OskPlugInInitializeFn>(symbol("Initialize"));
        m.setThreadManager =
            reinterpret_cast<OskPlugInSetThreadManagerFn>(symbol("SetThreadManager"));
        m.releaseThreadManager =
            reinterpret_cast<OskPlugInReleaseThreadManagerFn>(symbol("ReleaseThreadManager"));
        m.getAvailableChannels =
            reinterpret_cast<OskPlugInGetAvailableChannelsFn>(symbol("GetAvailableChannels"));
        m.importFrame = reinterpret_cast<OskPlugInImportFrameVDBFn>(symbol("ImportFrameVDB"));
        m.exportFrame = reinterpret_cast<OskPlugInExportFrameFn>(symbol("ExportFrame"));
        m.setHostServices = reinterpret_cast<OskPlugInSetHostServicesFn>(symbol("SetHostServices"));
        if (!m.initialize || m.initialize() != 0) ADD_FAILURE() << "Initialize failed";
        return m;  // the library stays loaded for the whole test run
    }();
    return module;
}

RawFrame::RawFrame() {
    // Zeroing comes first, since it would wipe the fields set below. It also leaves the channel
    // and comment pointers null, which the destructor relies on.
    std::memset(bytes_, 0, sizeof bytes_);
    float* tm = fields().gridTm;
    tm[0] = tm[4] = tm[8] = 1.0f;
    *info().frameNumber = oskplugin::kNoFrameNumber;
}

RawFrame::~RawFrame() {
    // Deleting a null pointer does nothing, so channels that were not filled need no test.
    for (int k = 0; k < oskplugin::kChannelCount; ++k) delete[] fields().channels[k];
    // A comment an import gave the frame: a string block as the library would release it.
    if (char* chars = info().comment->chars) delete[](chars - sizeof(oskplugin::StringHeader));
}

std::int64_t RawFrame::cellCount() {
    const std::int32_t* r = fields().resolution;
    // The first factor is widened so that the whole product is 64-bit: 2000^3 is 8 billion and
    // would not fit in 32 bits.
    return std::int64_t(r[0]) * r[1] * r[2];
}

ChannelListBlock::~ChannelListBlock() {
    // chars points just behind the string's header, so the allocated block starts one StringHeader
    // earlier. The names go before the array that holds their pointers.
    for (int i = 0; i < list_.count; ++i)
        delete[](list_.block[i].name.chars - sizeof(oskplugin::StringHeader));
    ::operator delete[](static_cast<void*>(list_.block));
}

std::vector<std::string> ChannelListBlock::records() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_.count; ++i)
        out.push_back(std::string(list_.block[i].name.chars) + ":" +
                      (list_.block[i].flag ? "1" : "0"));
    return out;
}

FakeFrame::FakeFrame(const int resolution[3], const float transform[12]) {
    // Clears bytes_ rather than the whole object, which also holds the vtable pointer of IOsk; the
    // field offsets count from the object's start.
    std::memset(bytes_, 0, sizeof bytes_);
    *info().frameNumber = oskplugin::kNoFrameNumber;
    std::memcpy(fields().resolution, resolution, 3 * sizeof(int));
    std::memcpy(fields().gridTm, transform, 12 * sizeof(float));
}

FakeFrame::~FakeFrame() {
    for (int k = 0; k < oskplugin::kChannelCount; ++k) delete[] fields().channels[k];
    if (char* chars = info().comment->chars) delete[](chars - sizeof(oskplugin::StringHeader));
}

void FakeFrame::setInfo(std::int32_t number, double time, float step, const char* comment) {
    *info().frameNumber = number;
    std::memcpy(info().time, &time, sizeof time);
    *info().stepTime = step;
    oskplugin::replaceString(info().comment, comment);
}

void FakeFrame::setChannel(int k, const std::vector<float>& values) {
    float* buffer = oskplugin::newChannel(static_cast<std::int64_t>(values.size()));
    // The values are copied, so the caller's vector may go away. The mask bit is set together with
    // the pointer because hasChannel reads the mask and channelData the pointer.
    std::memcpy(buffer, values.data(), values.size() * sizeof(float));
    fields().channels[k] = buffer;
    *fields().channelsMask |= 1u << k;
}

const float* FakeFrame::channelData(int channel) {
    return channel >= 0 && channel < 32 ? fields().channels[channel] : nullptr;
}

int FakeFrame::hasChannel(int channel) {
    // The range test comes before the shift below. Channel 18 is reported absent even if its bit
    // is set.
    if (channel < 0 || channel > 31 || channel == 18) return 0;
    if (*fields().channelsMask & (1u << channel)) return 1;
    // Channel 3 also counts as present when 4, 5 and 6 all are: mask 0x70 gives 1, although
    // channelData(3) is still null.
    if (channel == 3) return hasChannel(4) && hasChannel(5) && hasChannel(6);
    return 0;
}

void FakeFrame::gridResolution(int out[3]) {
    std::memcpy(out, fields().resolution, 3 * sizeof(int));
}

void FakeFrame::gridTransform(float out[12]) {
    std::memcpy(out, fields().gridTm, 12 * sizeof(float));
}

// Copying the bytes avoids an aliasing cast. 1.0f gives 0x3F800000, and -0.0f gives 0x80000000
// where 0.0f gives 0.
std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace vdbtest
