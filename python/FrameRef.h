// A frame read for Python, shared by the Python objects that need it alive: the Frame, its groups
// and every array viewing one of its buffers. The frame is destroyed when the last of them goes.
//
// Frames are the module's own, not the registry's: every open reads the file anew, so a file
// written again (by write(), say) is never answered with what an earlier open read from it.
#pragma once

#include <memory>
#include <string>

class MirelanFrameData;

namespace oskpy {

class FrameRef {
public:
    // Reads `path` with `mapping`, or with the mapping proposed for the
    // file when `useDefaultMapping` is set (none for an "osk" file). Throws Failure saying why
    // the frame could not be opened. Blocks on the file: call it without the GIL.
    static std::shared_ptr<FrameRef> open(const std::string& path, const std::string& mapping,
                                          bool useDefaultMapping);

    ~FrameRef();
    FrameRef(const FrameRef&) = delete;
    FrameRef& operator=(const FrameRef&) = delete;

    MirelanFrameData& frame() const { return *frame_; }
    const std::string& path() const { return path_; }
    const std::string& mapping() const { return mapping_; }

private:
    FrameRef(std::unique_ptr<MirelanFrameData> frame, std::string path, std::string mapping);

    std::unique_ptr<MirelanFrameData> frame_;
    std::string path_;
    std::string mapping_;
};

using FrameHandle = std::shared_ptr<FrameRef>;

// The mapping string proposed for a file (empty for an "osk" file); loads the default plug-ins
// first for a foreign file.
std::string defaultMappingOf(const std::string& path);

}  // namespace oskpy
