// A test plug-in that fills what a host hands it, as the companion plug-ins fill a frame: it
// appends names to the host's array and allocates channel buffers that the host releases.
#include <cstdint>
#include <cstdlib>

#include "foundations/Allocation.h"
#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "oskloader/export.h"
#include "platform/Platform.h"

// Appends `count` names to `names` and gives one buffer of `cells` floats (from newArray) and
// one of `cells` bytes (from malloc); 0 when everything was made.
OSK_EXTERN_C OSK_API int oskHeapPluginFill(iArray<CharString>* names, int count, float** buffer,
                                           void** bytes, long long cells) {
    for (int i = 0; i < count; ++i) {
        CharString name;
        name.format("grid_%d_with_a_name_longer_than_the_inline_capacity", i);
        if (!names->Add(name)) return 1;
    }
    if (!newArray(*buffer, cells)) return 2;
    for (long long i = 0; i < cells; ++i) (*buffer)[i] = static_cast<float>(i);
    *bytes = std::malloc(static_cast<std::size_t>(cells));
    return *bytes ? 0 : 3;
}

// The heap the plug-in allocates from.
OSK_EXTERN_C OSK_API std::uintptr_t oskHeapPluginHeap() {
    return osk::platform::runtimeHeap();
}
