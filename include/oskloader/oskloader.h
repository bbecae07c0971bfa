// oskloader: the host's view of the library.
//
// A host asks for a frame of a fluid cache by file name and gets an IOsk; it reads grid
// channels and particle groups through the interfaces' virtual operations and gives the frame
// back with deleteIOsk, exactly once per successful newIOsk or newIOskWithChannelsMapping.
// Frames are shared: the same file with the same channel-mapping string gives the same object.
// Every pointer a host receives (frame, channel buffer, group, group name) stays valid until the
// frame's last reference is released. This header is all a host needs; the channel numbers and
// the other values the operations speak in are named in oskloader/constants.h, and
// oskloader/oskloader.hpp is a C++ layer over it.
//
// The log. The library appends a diagnostic log to the file that the environment variable
// OSKLOADER_LOG names; it is read once, when the library is loaded, so a host sets it before it
// starts (or before it loads the library). A frame request that returns null leaves one line
// there saying why:
//     [ERROR] Cannot open "<file name>": <reason>
// for instance "no such file", "permission denied", "not a frame: ...", "truncated at byte 200:
// it ends inside the grid records [x41]" (the reader's message in brackets), "the vdblink
// plug-in is not loaded (...)", "no grid of this file maps to a channel (its grids: ...)" or
// "import failed: <the plug-in's result in words> (vdblink result 4)".
#pragma once

#include "oskloader/constants.h"
#include "oskloader/export.h"

/// One named particle group of a frame. The slot order of these operations is fixed: hosts
/// call them by slot. A host never destroys a group; it lives as long as its frame.
class IMirelanPrtGroup {
public:
    /// The group's name.
    virtual const char* groupName() = 0;
    /// Number of particles; 0 when the group has no positions.
    virtual int particleCount() = 0;
    /// Copies the value of particle `index` in `channel` (osk::kParticlePosition, ...;
    /// channelByteSize bytes) to `out`; 1 on success, 0 when the channel has no data or cannot
    /// be decoded.
    virtual int particleValue(int index, int channel, void* out) = 0;
    /// 1 when the channel has data (never decodes).
    virtual int hasParticleChannel(int channel) = 0;
    /// Bytes of one particle's value in the channel.
    virtual int channelByteSize(int channel) = 0;
    /// Index of the particle with this ID, or -1.
    virtual int indexOfId(long long id) = 0;
    /// osk::kValueFloat32 (10): 32-bit floats; osk::kValueInt64 (7): a signed 64-bit integer;
    /// osk::kValueInt32 (6): 32-bit integers; osk::kValueNone (0): no data
    /// (osk::particleChannelLayout gives the same without a group).
    virtual int channelValueType(int channel) = 0;
    /// Number of components of one particle's value.
    virtual int channelComponents(int channel) = 0;

protected:
    ~IMirelanPrtGroup() = default;
};

/// One cache frame: a regular grid of up to 32 float channels and particle groups. The slot
/// order of these operations is fixed. Several threads may read one frame at once.
class IOsk {
public:
    /// The decoded grid channel (osk::kGridSmoke, ...: one float per cell, x fastest, then y,
    /// then z), decoded on the first request; null when the index is outside 0..31 or the
    /// channel cannot be produced (osk::kGridPackedColour never is: it fills osk::kGridRed,
    /// kGridGreen and kGridBlue).
    virtual const float* channelData(int channel) = 0;
    /// 1 when the channel can be produced (never decodes anything): osk::kGridSpeed whenever the
    /// three velocity channels can.
    virtual int hasChannel(int channel) = 0;
    /// Cell counts nx, ny, nz.
    virtual void gridResolution(int out[3]) = 0;
    /// 12 floats: a 3 x 3 matrix as three axis vectors, then the offset.
    virtual void gridTransform(float out[12]) = 0;
    /// Number of groups that have positions.
    virtual int particleGroupCount() = 0;
    /// The index-th group that has positions, or null.
    virtual IMirelanPrtGroup* particleGroupAt(int index) = 0;
    /// The first group of this name (groups without positions included), or null.
    virtual IMirelanPrtGroup* particleGroupNamed(const char* name) = 0;

protected:
    ~IOsk() = default;
};

/// A frame of the file, opened with the channel mapping proposed for it (none for an "osk"
/// file); null when it cannot be loaded (the log says why: see the top of this header).
OSK_EXTERN_C OSK_API IOsk* newIOsk(const char* fileName);
/// A frame of the file, opened with an explicit channel-mapping string (null is "").
OSK_EXTERN_C OSK_API IOsk* newIOskWithChannelsMapping(const char* fileName, const char* mappings);
/// Gives a frame back. Null, or a frame the library does not hold, does nothing.
OSK_EXTERN_C OSK_API void deleteIOsk(IOsk* frame);

/// The library's version: one byte each for major, minor and patch in the low three bytes
/// (0x30400 is 3.4.0).
OSK_EXTERN_C OSK_API unsigned int MirelanSDKGetVersionNumber();

/// Finds and loads the companion plug-ins for OpenVDB and Field3D frames from a ';'-separated
/// list of directories, with an optional file-name suffix and an axis mode (osk::AxisMode).
/// The result has osk::kField3dReady set when the Field3D plug-in is ready and
/// osk::kOpenVdbReady for the OpenVDB plug-in.
OSK_EXTERN_C OSK_API int initalizeOskaLoader(const char* pathList, const char* suffix,
                                             int axisMode);

/// Channel-mapping strings. Functions that return text copy at most size - 1 characters and a
/// terminator into the caller's buffer and return 1 when everything fitted, 0 when the text was
/// cut, and -1 when the requested entry does not exist.
OSK_EXTERN_C OSK_API int oskComposeChannelMappingsString(char* out, int outSize, int* channels,
                                                         const char* const* names, int count);
OSK_EXTERN_C OSK_API int oskDecomposeChannelMappingsString(int* channel, char* name, int nameSize,
                                                           const char* mappings, int index);
OSK_EXTERN_C OSK_API int oskGenerateDefaultChannelMappings(char* out, int outSize,
                                                           const char* file);
OSK_EXTERN_C OSK_API int oskGet3rdPartyChannelName(char* name, int nameSize, int* flag,
                                                   const char* file, int index);
