#include <gtest/gtest.h>

#include "foundations/Allocation.h"
#include "foundations/Log.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// Each block goes back through its own release function (the sanitizers' build reports a block
// released to the other heap).
TEST(Allocation, NewArrayAndNewZeroedArray) {
    float* f = reinterpret_cast<float*>(1);
    ASSERT_TRUE(newArray(f, 1000));
    f[999] = 1.0f;
    releaseArray(f);
    EXPECT_EQ(f, nullptr);

    int* z = nullptr;
    ASSERT_TRUE(newZeroedArray(z, 4096));
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(z[i], 0);
    releaseZeroedArray(z);
    EXPECT_EQ(z, nullptr);
}

TEST(Allocation, FailuresAreResultsWithTheirMessages) {
    osk::test::TempDir dir;
    std::string log = dir.file("log.txt");
    setLogPath(log.c_str(), true);

    double* d = reinterpret_cast<double*>(1);
    EXPECT_FALSE(newArray(d, -3));
    EXPECT_EQ(d, nullptr);
    EXPECT_FALSE(newArray(d, INT64_MAX));

    osk::failAllocationsAfter(0);
    float* f = reinterpret_cast<float*>(1);
    EXPECT_FALSE(newArray(f, 10));  // a plain null result: no message
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(newZeroedArray(f, 33554433));
    osk::failAllocationsAfter(0, 1);  // calloc fails, the retry succeeds
    EXPECT_TRUE(newZeroedArray(f, 16));
    osk::failAllocationsAfter(-1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], 0.0f);
    releaseZeroedArray(f);

    setLogPath("", false);
    EXPECT_EQ(osk::test::readTextFile(log),
              "[ERROR] newArray failed to allocate -3\n"
              "[ERROR] newArray failed to allocate 9223372036854775808\n"
              // counts print through a single-precision float
              "[ERROR] newZeroedArray failed to allocate ENOMEM 33554432\n"
              "Retry newZeroedArray with newArray and memset\n"
              "Retry newZeroedArray with newArray and memset result = 0\n"
              "[ERROR] newZeroedArray failed to allocate ENOMEM 16\n"
              "Retry newZeroedArray with newArray and memset\n"
              "Retry newZeroedArray with newArray and memset result = 1\n");
}

}  // namespace
