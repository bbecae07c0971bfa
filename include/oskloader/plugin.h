// oskloader companion plug-in boundary.
//
// OpenVDB and Field3D frames are read by two companion plug-ins, separate dynamic libraries that
// oskloader finds and loads when the host calls initalizeOskaLoader:
//
//   f3dlink[_SUFFIX].dll / .so   Field3D:  Initialize, SetThreadManager, ReleaseThreadManager,
//                                          ImportFrameF3D, GetAvailableChannels
//   vdblink[_SUFFIX].dll / .so   OpenVDB:  Initialize, SetThreadManager, ReleaseThreadManager,
//                                          ImportFrameVDB, GetAvailableChannels,
//                                          ExportFrame (optional)
//
// This header is everything a plug-in author needs: the entry points with their exact
// signatures, the memory forms of the objects that cross the boundary, and small inline helpers
// that allocate and append exactly as the library expects. It includes nothing of the library's
// internals; the library checks at compile time that its own objects have these forms.
//
// Entry points
//   Each entry point is a plain C function (extern "C", the platform's default C calling
//   convention, unmangled name) exported from the plug-in library; declare them with
//   OSK_PLUGIN_ENTRY, e.g.  OSK_PLUGIN_ENTRY int Initialize() { ... }
//   A plug-in is used only when all five required entry points exist and Initialize returned 0;
//   otherwise it is never called again while oskloader stays loaded. No exception may leave an
//   entry point.
//
// Threads
//   oskloader starts no threads. Every entry point runs on the host thread that made the request
//   (opening a frame, listing a file's grids, saving a frame). The library never enters one
//   plug-in from two threads at once: all calls into a plug-in are serialised by a lock the
//   library holds for that plug-in, so a plug-in built on a library that is not thread-safe needs
//   no lock of its own. Calls into f3dlink and vdblink may overlap each other.
//
// Memory
//   Plug-in and library share one run-time heap (on Windows: the same C/C++ run-time DLL).
//   Everything a plug-in puts into the library's objects becomes the library's and is released
//   by it; a plug-in releases none of it and keeps no pointer to it after the call returns:
//   - names in a channel list: string blocks of the String form, `new char[capacity + 17]`
//     (oskplugin::newString makes one), released with delete[];
//   - the element block of a channel list: `::operator new[](bytes, std::nothrow)`, released
//     with ::operator delete[] (oskplugin::appendChannel grows it);
//   - channel buffers of a frame: `new float[n]` (or new (std::nothrow) float[n]), n = nx*ny*nz,
//     released with delete[] (oskplugin::newChannel makes one).
//   What the library hands to a plug-in (file names, mapping records, the frame itself) stays
//   the library's; the plug-in only reads it, or fills the frame fields named below.
#pragma once

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "oskloader/export.h"
#include "oskloader/oskloader.h"

namespace ZUtils {
// A host's pool of worker threads. oskloader never hands one to a plug-in (it has no caller of
// SetThreadManager); a plug-in that accepts one treats it as opaque.
class ThreadManager;
}  // namespace ZUtils

namespace oskplugin {

// ---- String: the memory form of the library's CharString ------------------------------------
//
// One pointer to the first character of a block whose 16-byte header comes before the
// characters. The block is capacity + 17 bytes; the text is NUL-terminated and shorter than the
// capacity. The wide pointer is null in every string a plug-in makes.
struct StringHeader {
    std::int32_t capacity;
    std::int32_t length;
    char16_t* wide;
};
static_assert(sizeof(StringHeader) == 16, "the string block header is 16 bytes");

struct String {
    char* chars;
};
static_assert(sizeof(String) == 8, "a string is one 64-bit pointer");

// The capacity the library gives a block for a text of n characters.
constexpr std::int32_t stringCapacityFor(std::int32_t n) {
    return n + ((n + 17) >> 3);
}

// A new string block holding the first n bytes of text (n < 0: strlen(text)); the pointer to
// its characters, or null when memory is short or the text too long.
inline char* newString(const char* text, std::ptrdiff_t n = -1) {
    if (!text) text = "";
    std::size_t len = n < 0 ? std::strlen(text) : static_cast<std::size_t>(n);
    if (len > 0x7FFFFF00u) return nullptr;
    std::int32_t capacity = stringCapacityFor(static_cast<std::int32_t>(len));
    char* block = new (std::nothrow) char[static_cast<std::size_t>(capacity) + 17];
    if (!block) return nullptr;
    StringHeader header = {capacity, static_cast<std::int32_t>(len), nullptr};
    std::memcpy(block, &header, sizeof header);
    char* chars = block + sizeof(StringHeader);
    if (len) std::memcpy(chars, text, len);
    chars[len] = '\0';
    return chars;
}

// ---- GridMapping: one channel mapping as ImportFrame* receives it ----------------------------
//
// An array of `count` records, 24 bytes each, in the order of the mapping string.
struct GridMapping {
    const char* name;       // the foreign grid's name as the file spells it (NUL-terminated)
    std::int32_t channel;   // target grid channel (osk::kGridSmoke, osk::kGridVelocityX, ...)
    float factor;           // scale for the values; 1.0 in every record the library makes
    std::int32_t reserved;  // always 0
    std::int32_t padding;
};
static_assert(sizeof(GridMapping) == 24, "a mapping record is 24 bytes");
static_assert(offsetof(GridMapping, channel) == 8 && offsetof(GridMapping, factor) == 12 &&
                  offsetof(GridMapping, reserved) == 16,
              "mapping record layout");

// ---- AvailableChannels and ChannelList: what GetAvailableChannels appends to -----------------
//
// One grid of a foreign file: its name and a flag. Set the flag on a grid that must never be
// proposed as smoke when no grid name is recognised (vector components, level sets, masks...).
struct AvailableChannels {
    String name;
    std::uint8_t flag;  // 0 clear, anything else set
    std::uint8_t padding[7];
};
static_assert(sizeof(AvailableChannels) == 16, "a channel record is 16 bytes");

// The library's growable array of AvailableChannels. The plug-in appends records (use
// appendChannel) and never destroys the list or calls through `table`.
struct ChannelList {
    const void* table;         // the array's table of virtual operations: not for plug-ins
    AvailableChannels* block;  // count records in a block of capacity records (null when none)
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t growDivisor;  // growth past the capacity takes n + max(8, n / growDivisor)
};
static_assert(offsetof(ChannelList, block) == 8 && offsetof(ChannelList, count) == 16 &&
                  offsetof(ChannelList, capacity) == 20 && offsetof(ChannelList, growDivisor) == 24,
              "channel list layout");

// Appends (name, flag) to the list, growing its block as the library's own array does. False
// (list unchanged) when memory is short.
inline bool appendChannel(ChannelList* list, const char* name, bool flag) {
    if (!list || list->count < 0 || list->count == INT32_MAX) return false;
    std::int32_t n = list->count + 1;
    if (n > list->capacity) {
        std::int32_t divisor = list->growDivisor > 0 ? list->growDivisor : 4;
        std::int32_t extra = n / divisor < 8 ? 8 : n / divisor;
        std::int32_t capacity = n > INT32_MAX - extra ? n : n + extra;
        void* fresh = ::operator new[](
            static_cast<std::size_t>(capacity) * sizeof(AvailableChannels), std::nothrow);
        if (!fresh) return false;
        if (list->count > 0)
            std::memcpy(fresh, list->block,
                        static_cast<std::size_t>(list->count) * sizeof(AvailableChannels));
        ::operator delete[](static_cast<void*>(list->block));
        list->block = static_cast<AvailableChannels*>(fresh);
        list->capacity = capacity;
    }
    char* chars = newString(name);
    if (!chars) return false;
    AvailableChannels& record = list->block[list->count];
    std::memset(&record, 0, sizeof record);
    record.name.chars = chars;
    record.flag = flag ? 1 : 0;
    list->count = n;
    return true;
}

// ---- Frame: the library's frame object -------------------------------------------------------
//
// Opaque. It is also the host's IOsk (frameInterface), which ExportFrame reads through. An
// import fills exactly these four fields (frameFields gives their addresses):
//   resolution[3]  cell counts nx, ny, nz
//   gridTm[12]     three axis vectors a0, a1, a2, then an offset o: the index point (i, j, k)
//                  of the grid lies at i*a0 + j*a1 + k*a2 + o in the host's space
//   channelsMask   osk::gridChannelBit(k) set for every channel k the import provides
//   channels[32]   one buffer of nx*ny*nz floats per provided channel k (osk::GridChannel), x
//                  fastest, then y, then z
// When the import is called the frame holds no channels: mask 0, every channel null (gridTm is
// the identity in a new frame).
// A header-only import (headerOnly true) fills resolution, gridTm and channelsMask and no
// buffers. Leave the other bytes of the object alone.
struct Frame;

// Offsets of the four fields in the frame object (64-bit).
constexpr std::size_t kFrameChannelsMaskOffset = 28;
constexpr std::size_t kFrameResolutionOffset = 64;
constexpr std::size_t kFrameGridTmOffset = 476;
constexpr std::size_t kFrameChannelsOffset = 672;
constexpr int kChannelCount = osk::kGridChannelCount;

struct FrameFields {
    std::int32_t* resolution;     // 3 values
    float* gridTm;                // 12 values
    std::uint32_t* channelsMask;  // bit k: channel k
    float** channels;             // 32 pointers
};

inline FrameFields frameFields(Frame* frame) {
    unsigned char* base = reinterpret_cast<unsigned char*>(frame);
    return {reinterpret_cast<std::int32_t*>(base + kFrameResolutionOffset),
            reinterpret_cast<float*>(base + kFrameGridTmOffset),
            reinterpret_cast<std::uint32_t*>(base + kFrameChannelsMaskOffset),
            reinterpret_cast<float**>(base + kFrameChannelsOffset)};
}

// The frame as the host sees it (its IOsk operations decode stored channels on demand).
inline IOsk* frameInterface(Frame* frame) {
    return reinterpret_cast<IOsk*>(frame);
}

// ---- Frame information: what a frame says about itself besides its grid --------------------
//
// ExportFrame may carry these into the file it writes, and an import give them back from a file
// that holds them (only then: otherwise it leaves them alone). Before an import the library has
// set the time to 0, the step to 1/30 s and the comment to ""; the frame number is
// kNoFrameNumber unless the frame was loaded before.
constexpr std::size_t kFrameNumberOffset = 76;     // int32
constexpr std::size_t kFrameTimeOffset = 88;       // f64, the time of the frame in seconds
constexpr std::size_t kFrameStepOffset = 524;      // f32, the time step in seconds
constexpr std::size_t kFrameCommentOffset = 3776;  // String, free text that belongs to the frame
constexpr std::int32_t kNoFrameNumber = INT32_MIN;

struct FrameInfoFields {
    std::int32_t* frameNumber;
    unsigned char* time;  // 8 bytes of an f64: copy it with memcpy
    float* stepTime;
    String* comment;
};

inline FrameInfoFields frameInfoFields(Frame* frame) {
    unsigned char* base = reinterpret_cast<unsigned char*>(frame);
    return {reinterpret_cast<std::int32_t*>(base + kFrameNumberOffset), base + kFrameTimeOffset,
            reinterpret_cast<float*>(base + kFrameStepOffset),
            reinterpret_cast<String*>(base + kFrameCommentOffset)};
}

// Replaces the text of a string the library owns with the first n bytes of `text`, releasing
// its old block (and the block's wide copy) as the library would. False, string unchanged,
// when memory is short.
inline bool replaceString(String* s, const char* text, std::ptrdiff_t n = -1) {
    char* fresh = newString(text, n);
    if (!fresh) return false;
    if (s->chars) {
        char* block = s->chars - sizeof(StringHeader);
        StringHeader header;
        std::memcpy(&header, block, sizeof header);
        delete[] header.wide;
        delete[] block;
    }
    s->chars = fresh;
    return true;
}

// A channel buffer of `cells` floats the library can take over (new float[cells]); null when
// memory is short or cells is not positive.
inline float* newChannel(std::int64_t cells) {
    if (cells <= 0 || static_cast<std::uint64_t>(cells) > SIZE_MAX / sizeof(float)) return nullptr;
    return new (std::nothrow) float[static_cast<std::size_t>(cells)];
}

// The most cells (nx*ny*nz) a frame may have: the environment variable OSKLOADER_MAX_CELLS when
// it holds a positive decimal number, else 2^30 (4 GiB per float channel). A plug-in refuses an
// import whose dense grid would be larger before it allocates anything for it, whatever the file
// claims; a host that really holds larger frames raises the limit.
constexpr std::int64_t kDefaultMaxCellsPerFrame = std::int64_t(1) << 30;

inline std::int64_t maxCellsPerFrame() {
    const char* text = std::getenv("OSKLOADER_MAX_CELLS");
    if (!text || !*text) return kDefaultMaxCellsPerFrame;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);  // LLONG_MAX when it overflows
    if (end == text || *end != '\0' || value <= 0) return kDefaultMaxCellsPerFrame;
    return static_cast<std::int64_t>(value);
}

// ---- Host services: what the library offers a plug-in ----------------------------------------
//
// A plug-in that exports SetHostServices receives them once, right after Initialize, and keeps
// the pointer (oskplugin::hostServices()); the table stays valid while the library is loaded.
// Without it the helpers below do nothing (logLine) or answer as for a frame without coded
// channels (channelStep).
struct HostServices {
    std::uint32_t size;  // sizeof the table the library filled: later libraries append members
    // Appends one line to the library's diagnostic log (where OSKLOADER_LOG says), under the
    // library's lock. Lines say what a successful import changed (a grid resampled); failures
    // are the result codes, which the library logs in words itself.
    void (*logLine)(const char* line);
    // The quantisation step of the frame's stored channel: a coded channel's values come back
    // within half a step of what was encoded. 0 for a channel given exactly (raw, constant, or
    // filled by an import) and for a channel the frame does not store.
    float (*channelStep)(Frame* frame, int channel);
};

inline std::atomic<const HostServices*>& hostServices() {
    static std::atomic<const HostServices*> services{nullptr};
    return services;
}

// printf-style; the line is cut to 1023 characters.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
logLine(const char* format, ...) {
    const HostServices* services = hostServices().load();
    if (!services || !services->logLine || !format) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    services->logLine(line);
}

inline float channelStep(Frame* frame, int channel) {
    const HostServices* services = hostServices().load();
    return services && services->channelStep ? services->channelStep(frame, channel) : 0.0f;
}

}  // namespace oskplugin

// ---- Entry points ----------------------------------------------------------------------------
//
// Results are 0 for success. What the library does with each:
//
// Initialize()
//   Called once, right after loading. 0 makes the plug-in usable; anything else disables it.
// SetThreadManager(manager) / ReleaseThreadManager()
//   Required to exist; oskloader never calls them (it installs no thread manager). Accept with 0.
// GetAvailableChannels(fileName, list)
//   Appends one record per grid of the file (UTF-8 name) to `list`, in the file's order. The
//   result is not used: what counts is what was appended. A file that cannot be read appends
//   nothing.
// ImportFrameF3D(fileName, frame, headerOnly, mappings, count)
// ImportFrameVDB(fileName, frame, keepOrientation, headerOnly, mappings, count)
//   Fills the frame from the grids named by the `count` mapping records (count >= 1). 0 means
//   the frame was filled; any other value is handed back to the host's request unchanged (2, 9,
//   14 and 15 are the library's own codes for "no plug-in", "no mappings", "filled a frame that
//   cannot be used" and "threw": avoid them). The library then keeps the velocity channels
//   (osk::kGridVelocityX, Y, Z) only when all three are present, refuses a frame with a negative
//   resolution, one of more cells than a frame may have, or a channel in the mask without its
//   buffer (a full import), releases buffers of channels the mask leaves out, and may turn the
//   transform (osk::AxisMode of initalizeOskaLoader); an OpenVDB plug-in that sets
//   *keepOrientation (0 on entry) to non-zero asks the library not to turn it.
// ExportFrame(fileName, frame)   (vdblink only, optional)
//   Writes the frame (read through frameInterface, and its information: frameInfoFields) as an
//   OpenVDB file; its result is the save's.
// SetHostServices(services)   (optional)
//   Called once, after Initialize returned 0, with the library's services (HostServices above);
//   keep the pointer in oskplugin::hostServices().

extern "C" {
typedef int (*OskPlugInInitializeFn)();
typedef int (*OskPlugInSetThreadManagerFn)(ZUtils::ThreadManager* manager);
typedef void (*OskPlugInReleaseThreadManagerFn)();
typedef int (*OskPlugInGetAvailableChannelsFn)(const char* fileName, oskplugin::ChannelList* list);
typedef int (*OskPlugInImportFrameF3DFn)(const char* fileName, oskplugin::Frame* frame,
                                         bool headerOnly, const oskplugin::GridMapping* mappings,
                                         int count);
typedef int (*OskPlugInImportFrameVDBFn)(const char* fileName, oskplugin::Frame* frame,
                                         int* keepOrientation, bool headerOnly,
                                         const oskplugin::GridMapping* mappings, int count);
typedef int (*OskPlugInExportFrameFn)(const char* fileName, oskplugin::Frame* frame);
typedef void (*OskPlugInSetHostServicesFn)(const oskplugin::HostServices* services);
}

// Declarations a plug-in's definitions must match. Define OSK_PLUGIN_DECLARE_ENTRY_POINTS before
// including this header in the plug-in's sources to have the compiler check them.
#ifdef OSK_PLUGIN_DECLARE_ENTRY_POINTS
OSK_PLUGIN_ENTRY int Initialize();
OSK_PLUGIN_ENTRY int SetThreadManager(ZUtils::ThreadManager* manager);
OSK_PLUGIN_ENTRY void ReleaseThreadManager();
OSK_PLUGIN_ENTRY int GetAvailableChannels(const char* fileName, oskplugin::ChannelList* list);
OSK_PLUGIN_ENTRY int ImportFrameF3D(const char* fileName, oskplugin::Frame* frame, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count);
OSK_PLUGIN_ENTRY int ImportFrameVDB(const char* fileName, oskplugin::Frame* frame,
                                    int* keepOrientation, bool headerOnly,
                                    const oskplugin::GridMapping* mappings, int count);
OSK_PLUGIN_ENTRY int ExportFrame(const char* fileName, oskplugin::Frame* frame);
OSK_PLUGIN_ENTRY void SetHostServices(const oskplugin::HostServices* services);
#endif
