// The process-wide registry of shared frames.
//
// Frames are keyed by file name and mapping string, both compared byte for byte. The registry
// and every frame's reference count are guarded by one lock, held for a whole request (a load
// included), so concurrent requests for one key load the file once and all get the same frame;
// a host that serialises its calls sees exactly the same results.
#pragma once

#include "foundations/iArray.h"
#include "frame/MirelanFrame.h"
#include "platform/Platform.h"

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
    int indexOf(const IOsk* frame) const;
    osk::platform::RecursiveLock lock_;
};

// The registry the exports use; constructed when the library is loaded.
FrameDataArray& frames();

}  // namespace MirelanFrame

MirelanFrameData* acquireFrame(const char* fileName, const char* mappings);
MirelanFrameData* addFrameRef(MirelanFrameData* frame);
void releaseFrame(MirelanFrameData* frame);
void releaseHostFrame(const IOsk* frame);
