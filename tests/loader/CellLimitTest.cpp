// The cell limit per frame: a grid of more cells than OSKLOADER_MAX_CELLS allows (2^30 when it
// is not set) is refused when the frame is read, before any channel buffer exists, and the log
// says which limit refused it. A constant channel is a few bytes whatever its grid.
#include "LoaderFixture.h"
#include "loader/FrameLoading.h"
#include "frame/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "support/AllocationBudget.h"
#include "support/ScopedEnv.h"
#include "writer/LogFile.h"

namespace osk {
namespace test {
namespace {

std::string constantFrame(std::int32_t nx, std::int32_t ny, std::int32_t nz) {
    return gridFrame(1u << 2, nx, ny, nz, channelRecord(2, constantRecord(nx * ny * nz, 0.5f)));
}

std::string refusal(const std::string& path, const std::string& grid, const std::string& limit) {
    const std::string why = "grid of " + grid + " cells beyond the cell limit of " + limit;
    return "[ERROR] " + why + "\nMirelanFrameData::ImportOsk broken or bad memory allocation. " +
           "File is: " + path + "\n[ERROR] Cannot open \"" + path + "\": " + why + "\n";
}

TEST(CellLimit, FramesBeyondItAreRefusedWithTheLimitNamed) {
    TempDir dir;
    ScopedEnv unset("OSKLOADER_MAX_CELLS", nullptr);
    // 2^30 + 2^20 cells of one constant: 4 GiB for a 60-byte file.
    const std::string beyond = dir.write("beyond.osk", constantFrame(1024, 1024, 1025));
    LogFile log;
    AllocationBudget budget(64 << 20);
    EXPECT_EQ(newIOsk(beyond.c_str()), nullptr);
    EXPECT_EQ(log.text(), refusal(beyond, "1024 x 1024 x 1025",
                                  "1073741824 per frame (OSKLOADER_MAX_CELLS, default 2^30)"));
    // A header-only read (osk info) is refused as well.
    MirelanFrameData frame;
    EXPECT_NE(loadFrame(&frame, beyond.c_str(), "", 0.0, true, true), 0);
    EXPECT_TRUE(budget.kept()) << budget.bytes();

    // The host sets the limit: the frame at it is read, the one beyond it refused.
    ScopedEnv limit("OSKLOADER_MAX_CELLS", "1000");
    const std::string at = dir.write("at.osk", constantFrame(10, 10, 10));
    const std::string over = dir.write("over.osk", constantFrame(10, 10, 11));
    IOsk* served = newIOsk(at.c_str());
    ASSERT_NE(served, nullptr);
    ASSERT_NE(served->channelData(2), nullptr);
    EXPECT_EQ(served->channelData(2)[999], 0.5f);
    deleteIOsk(served);
    log.clear();
    EXPECT_EQ(newIOsk(over.c_str()), nullptr);
    EXPECT_EQ(log.text(), refusal(over, "10 x 10 x 11", "1000 per frame (OSKLOADER_MAX_CELLS)"));
}

}  // namespace
}  // namespace test
}  // namespace osk
