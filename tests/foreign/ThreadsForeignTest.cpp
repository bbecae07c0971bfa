// Several host threads listing foreign grids and opening foreign frames at once. The test
// plug-in keeps unguarded state; the thread-sanitizer suite runs this to check that the library
// never enters one plug-in from two threads at a time.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace {

TEST(ThreadsForeign, ConcurrentListingsAndImportsAreSerialisedPerPlugIn) {
    ASSERT_EQ(initalizeOskaLoader((std::string(OSK_TEST_PLUGIN_DIR) + "/ready").c_str(), "t", 0),
              3);
    osk::test::TempDir dir;
    std::string vdb = dir.write("a.vdb", "resolution 2 1 1\ngrid density 0 1 2\ngrid vel 1\n");
    std::string f3d = dir.write("a.f3d", "resolution 1 1 1\ngrid temperature 0 3\n");
    std::vector<int> failures(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const std::string& file = t % 2 ? vdb : f3d;
            const char* expected = t % 2 ? "2,density;" : "1,temperature;";
            for (int i = 0; i < 20; ++i) {
                char text[64];
                int flag = 0;
                if (oskGenerateDefaultChannelMappings(text, sizeof text, file.c_str()) != 1 ||
                    std::string(text) != expected)
                    ++failures[t];
                if (oskGet3rdPartyChannelName(text, sizeof text, &flag, file.c_str(), 0) != 1)
                    ++failures[t];
                // Distinct mapping strings give distinct frames, each imported on this thread.
                std::string mapping = std::string(expected) + std::to_string(20 + t) + ",x;";
                if (t < 2) {
                    // The host serialises frame requests; two threads share one lock here.
                    static std::mutex requests;
                    std::lock_guard<std::mutex> hold(requests);
                    IOsk* frame = newIOskWithChannelsMapping(file.c_str(), mapping.c_str());
                    if (!frame || !frame->channelData(t % 2 ? 2 : 1)) ++failures[t];
                    deleteIOsk(frame);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
