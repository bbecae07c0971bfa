// The exported entry points of the frame registry.
#include "foreign/DefaultMappings.h"
#include "loader/FrameRegistry.h"
#include "oskloader/oskloader.h"

OSK_EXTERN_C OSK_API IOsk* newIOsk(const char* fileName) {
    try {
        CharString mappings;
        defaultMappingString(fileName, mappings);
        return acquireFrame(fileName, mappings.text());
    } catch (...) {
        return nullptr;  // no exception leaves the library
    }
}

OSK_EXTERN_C OSK_API IOsk* newIOskWithChannelsMapping(const char* fileName, const char* mappings) {
    try {
        return acquireFrame(fileName, mappings ? mappings : "");
    } catch (...) {
        return nullptr;
    }
}

OSK_EXTERN_C OSK_API void deleteIOsk(IOsk* frame) {
    // Every IOsk the library hands out is a MirelanFrameData; the registry ignores any pointer it
    // does not hold, so the cast is only ever followed for one of ours.
    releaseFrame(static_cast<MirelanFrameData*>(frame));
}
