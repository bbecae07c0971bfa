// The first initalizeOskaLoader of a process racing imports and listings on other threads. Both
// plug-ins take 300 ms to initialise; the OpenVDB one then fails. Nothing may enter a plug-in
// before its Initialize has returned 0 (it would answer 40), nor call the entry points that the
// failed Initialize leaves unset: every import answers 2 (not ready) or, once Field3D is ready,
// 0. Its own program, since a process prepares each plug-in once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foreign/ForeignImport.h"
#include "frame/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace {

TEST(ThreadsPlugInReadiness, ImportsRacingAFirstInitialiseWaitForItsOutcome) {
    osk::test::TempDir dir;
    const std::string vdb = dir.write("a.vdb", "resolution 1 1 1\ngrid density 0 2\n");
    const std::string f3d = dir.write("a.f3d", "resolution 1 1 1\ngrid temperature 0 3\n");
    std::atomic<bool> initialised{false};
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const bool isVdb = t % 2 == 1;
            const std::string& file = isVdb ? vdb : f3d;
            // A few rounds after the initialisation, so that some see its outcome.
            for (int after = 0; after < 20; after += initialised ? 1 : 0) {
                if (t < 2) {
                    MirelanFrameData frame;
                    const char* mapping = isVdb ? "2,density;" : "1,temperature;";
                    results[t].push_back(isVdb ? importVDBFrame(file.c_str(), &frame, mapping, false)
                                               : importF3DFrame(file.c_str(), &frame, mapping, false));
                } else {
                    char name[64];
                    int flag = 0;
                    results[t].push_back(
                        oskGet3rdPartyChannelName(name, sizeof name, &flag, file.c_str(), 0));
                }
            }
        });
    }
    const std::string slow = std::string(OSK_TEST_PLUGIN_DIR) + "/slow";
    EXPECT_EQ(initalizeOskaLoader(slow.c_str(), "slow", 0), 1);
    initialised = true;
    for (auto& th : threads) th.join();

    // Field3D imports: not ready, then ready; OpenVDB imports never ready.
    for (int r : results[0]) EXPECT_TRUE(r == 2 || r == 0) << r;
    EXPECT_EQ(results[0].back(), 0);
    for (int r : results[1]) EXPECT_EQ(r, 2);
    // Listings: no grid while not ready, then the Field3D file's; the OpenVDB file's never.
    for (int r : results[2]) EXPECT_TRUE(r == -1 || r == 1) << r;
    EXPECT_EQ(results[2].back(), 1);
    for (int r : results[3]) EXPECT_EQ(r, -1);
}

}  // namespace
