// Memory crosses the plug-in boundary: a plug-in appends to the host's arrays and allocates
// channel buffers, and the host releases them. That holds only while both link one shared C
// run-time (on Windows the system's DLL, never a static copy in either module).
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "platform/Platform.h"

namespace p = osk::platform;

namespace {

TEST(PlugInHeap, BuffersAndNamesFromAPlugInAreReleasedByTheHost) {
    void* lib = p::loadLibrary(OSK_HEAP_PLUGIN_PATH);
    ASSERT_NE(lib, nullptr);
    using Fill = int (*)(iArray<CharString>*, int, float**, void**, long long);
    using HeapOf = std::uintptr_t (*)();
    auto fill = reinterpret_cast<Fill>(p::librarySymbol(lib, "oskHeapPluginFill"));
    auto heapOf = reinterpret_cast<HeapOf>(p::librarySymbol(lib, "oskHeapPluginHeap"));
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(heapOf, nullptr);
    ASSERT_EQ(heapOf(), p::runtimeHeap()) << "the plug-in has a C run-time of its own";

    for (int round = 0; round < 50; ++round) {
        iArray<CharString> names;
        names.Add(CharString("from the host"));
        float* buffer = nullptr;
        void* bytes = nullptr;
        ASSERT_EQ(fill(&names, 40, &buffer, &bytes, 1 << 16), 0);
        ASSERT_EQ(names.Count(), 41);
        EXPECT_STREQ(names[40].text(), "grid_39_with_a_name_longer_than_the_inline_capacity");
        EXPECT_EQ(buffer[65535], 65535.0f);
        // The host grows the plug-in's block and then releases all of it.
        for (int i = 0; i < 100; ++i) names.Add(CharString("grown by the host"));
        names[3] = "replaced";
        delete[] buffer;
        std::free(bytes);
    }
    p::freeLibrary(lib);
}

}  // namespace
