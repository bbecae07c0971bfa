// The process-wide registry of shared frames.
//
// Frames are keyed by file name and mapping string, both compared byte for byte. The registry's
// lock is held only to find, insert or remove an entry and to count references, never while a
// file is read: a frame being loaded is an entry of its own, in the loading state, which later
// requests for the same key wait on (so the file is loaded once and all get the same frame),
// while requests for other keys go ahead. A host that serialises its calls sees exactly the same
// results and messages as one lock around every call would give.
#pragma once

#include <condition_variable>
#include <mutex>

#include "foundations/iArray.h"
#include "frame/MirelanFrame.h"

namespace MirelanFrame {

class FrameDataArray : public iArray<MirelanFrameData*, int, 0> {
public:
    FrameDataArray() = default;
    // Logs every frame still registered as not released, last entry first, and destroys it.
    ~FrameDataArray() override;

    // The registered frame of this key with one more reference, or a new one loaded from the
    // file; null when the load fails, which logs one line saying why (loader/OpenFailure.h).
    MirelanFrameData* acquireFrame(const char* fileName, const char* mappings);
    MirelanFrameData* addFrameRef(MirelanFrameData* frame);
    void releaseFrame(MirelanFrameData* frame) { releaseFrame(static_cast<const IOsk*>(frame)); }
    // As above for a pointer a host gave back, which may be anything: it is only compared with
    // the registered frames, never followed unless it is one of them.
    void releaseFrame(const IOsk* frame);

private:
    // The key of a frame being loaded, for as long as its load runs.
    struct Loading {
        CharString fileName;
        CharString mappings;
    };

    // All with lock_ held.
    int indexOf(const IOsk* frame) const;
    MirelanFrameData* findFrame(const char* fileName, const CharString& mappings) const;
    bool isLoading(const char* fileName, const CharString& mappings) const;
    MirelanFrameData* addReference(MirelanFrameData* frame);

    MirelanFrameData* loadNewFrame(const char* fileName, const CharString& mappings,
                                   Loading* mark);

    std::mutex lock_;
    std::condition_variable loadEnded_;
    iArray<Loading*, int, 0> loading_;
};

// The registry the exports use; constructed when the library is loaded.
FrameDataArray& frames();

}  // namespace MirelanFrame

MirelanFrameData* acquireFrame(const char* fileName, const char* mappings);
MirelanFrameData* addFrameRef(MirelanFrameData* frame);
void releaseFrame(MirelanFrameData* frame);
void releaseHostFrame(const IOsk* frame);
