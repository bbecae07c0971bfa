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

MirelanFrameData* FrameDataArray::findFrame(const char* fileName,
                                            const CharString& mappings) const {
    for (int i = 0; i < Count(); ++i) {
        MirelanFrameData* frame = (*this)[i];
        if (frame->fileName == fileName && frame->mappings == mappings) return frame;
    }
    return nullptr;
}

bool FrameDataArray::isLoading(const char* fileName, const CharString& mappings) const {
    for (int i = 0; i < loading_.Count(); ++i)
        if (loading_[i]->fileName == fileName && loading_[i]->mappings == mappings) return true;
    return false;
}

MirelanFrameData* FrameDataArray::acquireFrame(const char* fileName, const char* mappings) {
    CharString key(mappings ? mappings : "");
    Loading* mark = nullptr;
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (MirelanFrameData* frame = findFrame(fileName, key)) return addReference(frame);
            if (!isLoading(fileName, key)) break;
            // Another request loads this key: its frame, or its failure, is this one's too
            // (after a failure the next waiter loads the file again, as a later request would).
            loadEnded_.wait(hold);
        }
        // This request loads the key; the mark, set in the same hold as the look above, makes
        // later requests for it wait. Without memory for it the load goes ahead unmarked.
        mark = new (std::nothrow) Loading{CharString(fileName), key};
        if (mark && !loading_.Add(mark)) {
            delete mark;
            mark = nullptr;
        }
    }
    return loadNewFrame(fileName, key, mark);
}

// Loads the frame of a key that acquireFrame marked as loading (`mark`, null when unmarked).
MirelanFrameData* FrameDataArray::loadNewFrame(const char* fileName, const CharString& key,
                                               Loading* mark) {
    // However the load ends, the mark goes and the waiters look again.
    struct Unmark {
        FrameDataArray& registry;
        Loading* mark;
        ~Unmark() {
            if (!mark) return;
            std::lock_guard<std::mutex> hold(registry.lock_);
            for (int i = 0; i < registry.loading_.Count(); ++i) {
                if (registry.loading_[i] != mark) continue;
                registry.loading_[i] = registry.loading_[registry.loading_.Count() - 1];
                registry.loading_.SetSize(registry.loading_.Count() - 1);
                break;
            }
            delete mark;
            registry.loadEnded_.notify_all();
        }
    } unmark{*this, mark};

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
    std::lock_guard<std::mutex> hold(lock_);
    return addReference(frame);
}

MirelanFrameData* FrameDataArray::addFrameRef(MirelanFrameData* frame) {
    if (!frame) return nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    return addReference(frame);
}

MirelanFrameData* FrameDataArray::addReference(MirelanFrameData* frame) {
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
    MirelanFrameData* last = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        int i = indexOf(handle);
        if (i < 0) return;
        MirelanFrameData* frame = (*this)[i];
        --frame->refCount;
        logMessage("MirelanFrameData refCount-- %08X %d, %s\n", low32(frame), frame->refCount,
                   frame->fileName.text());
        if (frame->refCount > 0) return;
        (*this)[i] = (*this)[Count() - 1];
        SetSize(Count() - 1, nullptr, true);
        last = frame;
    }
    // Out of the registry, nothing can reach it any more: destroyed without the lock.
    delete last;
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
