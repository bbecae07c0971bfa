// Keeps the library's objects in the memory forms that include/oskloader/plugin.h promises the
// companion plug-ins. A change of MirelanFrameData's field order, of CharString or of iArray
// that would move a field a plug-in writes fails the build here.
#include <climits>
#include <cstddef>
#include <type_traits>

#include "foreign/GridMapping.h"
#include "frame/MirelanFrame.h"
#include "oskloader/plugin.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The importers pass a MirelanFrameData to the plug-in by reinterpret_cast, so nothing but these
// offsets ties the two views of a frame together.
static_assert(offsetof(MirelanFrameData, channelsMask) == oskplugin::kFrameChannelsMaskOffset,
              "channelsMask moved: plug-ins write it at the offset plugin.h gives");
static_assert(offsetof(MirelanFrameData, resolution) == oskplugin::kFrameResolutionOffset,
              "resolution moved: plug-ins write it at the offset plugin.h gives");
static_assert(offsetof(MirelanFrameData, gridTm) == oskplugin::kFrameGridTmOffset,
              "gridTm moved: plug-ins write it at the offset plugin.h gives");
static_assert(offsetof(MirelanFrameData, channels) == oskplugin::kFrameChannelsOffset,
              "channels moved: plug-ins write it at the offset plugin.h gives");
// The time has no member name here: it is checked as the field 8 bytes into frameInfo.
static_assert(offsetof(MirelanFrameData, frameNumber) == oskplugin::kFrameNumberOffset &&
                  offsetof(MirelanFrameData, frameInfo) + 8 == oskplugin::kFrameTimeOffset &&
                  offsetof(MirelanFrameData, stepTime) == oskplugin::kFrameStepOffset &&
                  offsetof(MirelanFrameData, comment) == oskplugin::kFrameCommentOffset,
              "the frame information moved: plug-ins read and write it where plugin.h says");
// Import passes the parsed list's own array as plug-in records without converting it, so each
// field has to lie where the plug-in reads it.
static_assert(
    offsetof(CacheIO::GridMapping, name) == offsetof(oskplugin::GridMapping, name) &&
        offsetof(CacheIO::GridMapping, channel) == offsetof(oskplugin::GridMapping, channel) &&
        offsetof(CacheIO::GridMapping, factor) == offsetof(oskplugin::GridMapping, factor) &&
        offsetof(CacheIO::GridMapping, reserved) == offsetof(oskplugin::GridMapping, reserved),
    "mapping record layout differs from plugin.h");
static_assert(offsetof(CacheIO::AvailableChannels, flag) ==
                  offsetof(oskplugin::AvailableChannels, flag),
              "channel record layout differs from plugin.h");
#pragma GCC diagnostic pop

// Equal offsets do not show that a field kept its length, so the sizes are checked as well; 32
// pointers of 8 bytes make 256.
static_assert(sizeof(MirelanFrameData::channels) == sizeof(float*) * oskplugin::kChannelCount,
              "a frame holds 32 channel pointers");
static_assert(sizeof(MirelanFrameData::resolution) == 3 * sizeof(std::int32_t), "resolution");
static_assert(sizeof(MirelanFrameData::gridTm) == 12 * sizeof(float), "gridTm");
static_assert(sizeof(MirelanFrameData::channelsMask) == sizeof(std::uint32_t), "channelsMask");
// The size check above would also pass for 32 pointers to another type.
static_assert(std::is_same<decltype(MirelanFrameData::channels), float* [32]>::value,
              "channels are float buffers");

// The records begin with a string, so its size also settles where the fields after it can lie.
static_assert(sizeof(CharString) == sizeof(oskplugin::String), "a string is one pointer");
static_assert(oskplugin::kNoFrameNumber == INT_MIN, "a frame without a number");
// The size is the step from one record to the next in an array: a member added at the end would
// leave the offsets above intact yet misplace the second record. With 8-byte pointers, 8 + 3 * 4 =
// 20 bytes are padded to 24.
static_assert(sizeof(CacheIO::GridMapping) == sizeof(oskplugin::GridMapping),
              "a mapping record is 24 bytes");
// Here 8 + 1 = 9 bytes are padded to 16.
static_assert(sizeof(CacheIO::AvailableChannels) == sizeof(oskplugin::AvailableChannels),
              "a channel record is 16 bytes");

using ListLayout = iArrayLayout<CacheIO::AvailableChannels, int, 0>;
// Listing hands the plug-in an iArray to append to, so the block pointer, both counters and the
// growth divisor have to be where the plug-in expects them.
static_assert(ListLayout::blockOffset() == offsetof(oskplugin::ChannelList, block) &&
                  ListLayout::countOffset() == offsetof(oskplugin::ChannelList, count) &&
                  ListLayout::capacityOffset() == offsetof(oskplugin::ChannelList, capacity) &&
                  ListLayout::divisorOffset() == offsetof(oskplugin::ChannelList, growDivisor),
              "channel list layout differs from plugin.h");

}  // namespace
