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
    // The registry ignores any pointer it does not hold (also one already released).
    releaseHostFrame(frame);
}
