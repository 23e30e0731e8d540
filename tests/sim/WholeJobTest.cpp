#include "tests/support/Job.h"

using enum Operation;
using testing::ElementsAre;

namespace {

constexpr u32 kSkip = 0x01;

TEST(WholeJob, EveryControllerPutsTheImageAroundTheBadBlocksOfEveryKindOfDevice)
{
    for (const sim::Geometry& geometry : {kServedDevice, kSmallPageDevice, kWideDevice, kWideSmallPageDevice}) {
        for (sim::Controller controller : {kStandard, kAccelerated, kStreaming}) {
            SCOPED_TRACE(
                Format("%u words of %u bits, FPGA %X", geometry.mainWords, geometry.busBits, controller.version));
            Job job(kSkip);
            job.Geometry(geometry).Controller(controller).PatternBlocks(5).WindowBlocks(3);
            job.BadBlocks(Dut2, {1, 2}).BadBlocks(Dut4, {4}).Preload(Dut1, 3, 7, BytesOf("old"));
            ASSERT_TRUE(job.Run({Id, Erase, Blank, Program, Verify}));
            EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 3, 4, 5, 6));
            EXPECT_TRUE(job.HoldsImageBlock(Dut1, 3, 3));
            EXPECT_TRUE(job.HoldsImageBlock(Dut2, 3, 1));
            EXPECT_TRUE(job.HoldsImageBlock(Dut4, 5, 4));
            ASSERT_TRUE(job.Read(Dut2));
            EXPECT_TRUE(job.ReadBack() == job.Image());
        }
    }
}

} // namespace
