/*
 * Opens a frame file into a shared handle: plug-ins are prepared, the mapping settled and the file
 * loaded, and only a load that returns 0 becomes a FrameRef; any other result is thrown.
 */
#include "python/FrameRef.h"

#include "foreign/DefaultMappings.h"
#include "frame/MirelanFrame.h"
#include "loader/FrameLoading.h"
#include "python/OpenErrors.h"
#include "python/PlugIns.h"

namespace oskpy {

std::string defaultMappingOf(const std::string& path) {
    preparePlugInsFor(path);
    CharString text;
    defaultMappingString(path.c_str(), text);
    return text.text();
}

std::shared_ptr<FrameRef> FrameRef::open(const std::string& path, const std::string& mapping,
                                         bool useDefaultMapping) {
    preparePlugInsFor(path);
    std::string used = useDefaultMapping ? defaultMappingOf(path) : mapping;
    std::unique_ptr<MirelanFrameData> frame(new MirelanFrameData);
    int result = loadFrame(frame.get(), path.c_str(), used.c_str(), 0.0, true, false);
    if (result != 0) throw whyOpenFailed(path, used, result);
    frame->mappings = used.c_str();
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<FrameRef>(new FrameRef(std::move(frame), path, used));
}

FrameRef::FrameRef(std::unique_ptr<MirelanFrameData> frame, std::string path, std::string mapping)
    : frame_(std::move(frame)), path_(std::move(path)), mapping_(std::move(mapping)) {}

// Defined here because the header only forward-declares MirelanFrameData, and unique_ptr needs the
// complete type to delete it.
FrameRef::~FrameRef() = default;

}  // namespace oskpy
