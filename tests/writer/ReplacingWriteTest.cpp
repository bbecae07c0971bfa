// A frame written over an older one replaces it whole or not at all: the new bytes go to a
// temporary file beside it that is renamed over the old name once complete, and a failure
// leaves the old frame as it was and no temporary behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "foundations/Allocation.h"
#include "frame/PGroup.h"
#include "support/TempDir.h"
#include "writer/LogFile.h"
#include "writer/ReplacingFixture.h"

using osk::test::LogFile;
using osk::test::namesIn;
using osk::test::readFile;
using osk::test::OldFrameOnDisk;

namespace {

TEST(WriterReplace, ANewFrameReplacesTheOldOneAndLeavesNoTemporary) {
    OldFrameOnDisk f;
    ASSERT_FALSE(f.oldBytes.empty());
    ASSERT_EQ(writeCacheFile(f.newer, f.path.c_str(), 0), 0);
    EXPECT_GT(readFile(f.path).size(), 12000u);
    EXPECT_EQ(namesIn(f.dir.path()), std::vector<std::string>{"smoke_0001.osk"});
    MirelanFrameData back;
    ASSERT_EQ(back.ImportOsk(f.path.c_str(), true, false), 0);
    EXPECT_EQ(back.frameNumber, 2);
}

// Memory runs out while the particle channel held decoded is packed: the write fails inside
// the file, after the temporary was made.
TEST(WriterReplace, AFailedWriteLeavesTheOldFrameAndNoTemporary) {
    OldFrameOnDisk f;
    ASSERT_FALSE(f.oldBytes.empty());
    const std::string fresh = f.dir.file("smoke_0002.osk");
    f.newer.groups.SetSize(1);
    MirelanFrameData::PGroup& group = f.newer.groups[0];
    group.count = 1;
    const float position[3] = {1, 2, 3};
    ASSERT_EQ(group.setDecodedData(0, position, -1), 1);

    LogFile log;
    osk::failAllocationsAfter(0);
    const int replaced = writeCacheFile(f.newer, f.path.c_str(), 0);
    const int created = writeCacheFile(f.newer, fresh.c_str(), 0);
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(replaced, 10);
    EXPECT_EQ(created, 10);
    EXPECT_NE(log.text().find("Exception has been thrown while writing the simulation cache "
                              "file!\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(readFile(f.path), f.oldBytes);
    EXPECT_EQ(namesIn(f.dir.path()), std::vector<std::string>{"smoke_0001.osk"});
}

}  // namespace
