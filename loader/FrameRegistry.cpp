#include "loader/FrameRegistry.h"

#include <cstdint>
#include <new>

#include "foundations/Log.h"
#include "loader/FrameLoading.h"
#include "loader/OpenFailure.h"

namespace MirelanFrame {

namespace {
unsigned int low32(const void* p) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFu);
}
}  // namespace

FrameDataArray::~FrameDataArray() {
    for (int i = Count() - 1; i >= 0; --i) {
        MirelanFrameData* frame = (*this)[i];
        logMessage("Mirelan cache file not released %d ref:%d\n", frame->frameNumber,
                   frame->refCount);
        delete frame;
    }
    SetSize(0, nullptr, true);
}

int FrameDataArray::indexOf(const IOsk* frame) const {
    for (int i = 0; i < Count(); ++i)
        if (static_cast<const IOsk*>((*this)[i]) == frame) return i;
    return -1;
}

MirelanFrameData* FrameDataArray::acquireFrame(const char* fileName, const char* mappings) {
    osk::platform::ScopedLock hold(lock_);
    CharString key(mappings ? mappings : "");
    for (int i = 0; i < Count(); ++i) {
        MirelanFrameData* frame = (*this)[i];
        if (frame->fileName == fileName && frame->mappings == key) return addFrameRef(frame);
    }
    // Without memory for the frame object the request fails like any failed load.
    MirelanFrameData* frame = new (std::nothrow) MirelanFrameData();
    if (!frame) {
        reportOpenFailure(fileName, "out of memory");
        return nullptr;
    }
    int result = loadFrame(frame, fileName, key.text(), 0.0, true, false);
    if (result != 0) {
        delete frame;
        reportOpenFailure(fileName, describeOpenFailure(fileName, result).text());
        return nullptr;
    }
    frame->fileName = fileName;
    frame->mappings = key;
    return addFrameRef(frame);
}

MirelanFrameData* FrameDataArray::addFrameRef(MirelanFrameData* frame) {
    if (!frame) return nullptr;
    osk::platform::ScopedLock hold(lock_);
    if (indexOf(frame) >= 0) {
        ++frame->refCount;
    } else {
        int n = Count();
        // A registry that cannot grow leaves the frame unregistered, alive with count 1.
        if (SetSize(n + 1, nullptr, false)) (*this)[n] = frame;
        frame->refCount = 1;
    }
    logMessage("MirelanFrameData refCount++ %08X %d, %s\n", low32(frame), frame->refCount,
               frame->fileName.text());
    return frame;
}

void FrameDataArray::releaseFrame(const IOsk* handle) {
    if (!handle) return;
    osk::platform::ScopedLock hold(lock_);
    int i = indexOf(handle);
    if (i < 0) return;
    MirelanFrameData* frame = (*this)[i];
    --frame->refCount;
    logMessage("MirelanFrameData refCount-- %08X %d, %s\n", low32(frame), frame->refCount,
               frame->fileName.text());
    if (frame->refCount > 0) return;
    delete frame;
    (*this)[i] = (*this)[Count() - 1];
    SetSize(Count() - 1, nullptr, true);
}

namespace {
// Constructed when the library is loaded, destroyed when it is unloaded.
FrameDataArray gRegistry;
}  // namespace

FrameDataArray& frames() {
    return gRegistry;
}

}  // namespace MirelanFrame

MirelanFrameData* acquireFrame(const char* fileName, const char* mappings) {
    return MirelanFrame::frames().acquireFrame(fileName, mappings);
}

MirelanFrameData* addFrameRef(MirelanFrameData* frame) {
    return MirelanFrame::frames().addFrameRef(frame);
}

void releaseFrame(MirelanFrameData* frame) {
    MirelanFrame::frames().releaseFrame(frame);
}

void releaseHostFrame(const IOsk* frame) {
    MirelanFrame::frames().releaseFrame(frame);
}
