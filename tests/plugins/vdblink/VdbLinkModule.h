// The plug-in as the loader sees it: vdblink loaded from the build tree with its entry points
// resolved, and the boundary objects (frame, channel list) in their memory forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oskloader/plugin.h"

namespace vdbtest {

struct VdbLinkModule {
    OskPlugInInitializeFn initialize = nullptr;
    OskPlugInSetThreadManagerFn setThreadManager = nullptr;
    OskPlugInReleaseThreadManagerFn releaseThreadManager = nullptr;
    OskPlugInGetAvailableChannelsFn getAvailableChannels = nullptr;
    OskPlugInImportFrameVDBFn importFrame = nullptr;
    OskPlugInExportFrameFn exportFrame = nullptr;
    OskPlugInSetHostServicesFn setHostServices = nullptr;

    // Loaded once per process; Initialize has returned 0 (the test fails otherwise).
    static const VdbLinkModule& get();
};

// The built plug-in's file.
std::string vdblinkPath();

// The bytes of a frame object up to its last field that crosses the boundary (the comment of
// plugin.h's frame information).
constexpr std::size_t kFrameBytes = oskplugin::kFrameCommentOffset + sizeof(oskplugin::String);

// A frame block as the loader hands it to an import: zeroed, identity transform, no frame
// number, no comment. The fields an import fills are reached through oskplugin::frameFields and
// frameInfoFields, as the plug-in does.
class RawFrame {
public:
    RawFrame();
    ~RawFrame();
    RawFrame(const RawFrame&) = delete;
    RawFrame& operator=(const RawFrame&) = delete;

    oskplugin::Frame* frame() { return reinterpret_cast<oskplugin::Frame*>(bytes_); }
    oskplugin::FrameFields fields() { return oskplugin::frameFields(frame()); }
    oskplugin::FrameInfoFields info() { return oskplugin::frameInfoFields(frame()); }
    std::int64_t cellCount();

private:
    alignas(16) unsigned char bytes_[kFrameBytes];
};

// A channel list object in the library's memory form, released as the library releases it.
class ChannelListBlock {
public:
    ChannelListBlock() = default;
    ~ChannelListBlock();
    ChannelListBlock(const ChannelListBlock&) = delete;
    ChannelListBlock& operator=(const ChannelListBlock&) = delete;

    oskplugin::ChannelList* list() { return &list_; }
    // "name:flag" per record, e.g. {"density:0", "vel.x:1"}.
    std::vector<std::string> records() const;

private:
    oskplugin::ChannelList list_{nullptr, nullptr, 0, 0, 4};
};

// A frame object the plug-in can export: IOsk operations over the four boundary fields.
class FakeFrame : public IOsk {
public:
    FakeFrame(const int resolution[3], const float transform[12]);
    ~FakeFrame();

    void setChannel(int k, const std::vector<float>& values);
    void setInfo(std::int32_t number, double time, float step, const char* comment);
    oskplugin::Frame* frame() { return reinterpret_cast<oskplugin::Frame*>(this); }

    const float* channelData(int channel) override;
    int hasChannel(int channel) override;
    void gridResolution(int out[3]) override;
    void gridTransform(float out[12]) override;
    int particleGroupCount() override { return 0; }
    IMirelanPrtGroup* particleGroupAt(int) override { return nullptr; }
    IMirelanPrtGroup* particleGroupNamed(const char*) override { return nullptr; }

    oskplugin::FrameInfoFields info() { return oskplugin::frameInfoFields(frame()); }

private:
    oskplugin::FrameFields fields() { return oskplugin::frameFields(frame()); }
    unsigned char bytes_[kFrameBytes];
};

// Bit patterns, so that NaN and -0.0 compare exactly.
std::uint32_t bitsOf(float f);

}  // namespace vdbtest
