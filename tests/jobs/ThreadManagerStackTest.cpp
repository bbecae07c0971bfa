// The process-wide stack of thread managers.
#include <gtest/gtest.h>

#include "jobs/ThreadManager.h"

namespace {

// Starts no threads; the stack test needs just its address, to tell which manager is on top.
struct DummyManager : ZUtils::ThreadManager {
    void shutDown(std::int32_t) override {}
    std::int32_t startThreads(std::int32_t) override { return 0; }
    void setLowPriority(std::int32_t) override {}
    std::int64_t startProcedure(ZUtils::ThreadProcedure*, std::int32_t) override { return 0; }
    void setStackSize(std::int32_t) override {}
    std::int32_t currentThreadIndex() override { return -1; }
};

TEST(ThreadManagerStack, PushAndPop) {
    DummyManager a, b;
    // The test relies on an empty stack at its start. It pops as often as it pushes, so no pointer
    // to the local managers is left behind, and the extra pop on the empty stack must do no harm.
    EXPECT_EQ(ZUtils::currentThreadManager(), nullptr);
    ZUtils::popThreadManager();  // nothing to pop
    ASSERT_TRUE(ZUtils::pushThreadManager(&a));
    ASSERT_TRUE(ZUtils::pushThreadManager(&b));
    EXPECT_EQ(ZUtils::currentThreadManager(), &b);
    ZUtils::popThreadManager();
    EXPECT_EQ(ZUtils::currentThreadManager(), &a);
    ZUtils::popThreadManager();
    EXPECT_EQ(ZUtils::currentThreadManager(), nullptr);
}

}  // namespace
