/*
 * Programs 30 blocks of a 32-block device, one more than its limit of three bad blocks guarantees,
 * so a third bad block ends the job.
 */
#include "tests/support/Job.h"

namespace {

TEST(ExtraBlock, IsProgrammedWhileImageAndDeviceHaveIt)
{
    Job job(0xF2);
    job.Geometry({.blocks = 32, .pagesPerBlock = 8, .maxBad = 3}).PatternBlocks(32).BadBlocks(Dut1, {4, 29});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 31, 29));
    EXPECT_EQ(job.ProgrammedBlocks(Dut2).size(), 30u);

    job.NewDevices().BadRun(Dut1, 4, 3).Program();
    EXPECT_THAT(job, EndedWithError(40));
}

} // namespace
