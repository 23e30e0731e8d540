// The framework's worked examples: the required-good area, the skip translation and the two basic schemes.

#include "tests/support/Places.h"

using testing::Contains;
using testing::ElementsAre;

namespace {

TEST(FrameworkExamples, RequiredGoodAreaMustLieInsideTheDevice)
{
    Job job(0x01);
    // The area asked for is blocks 1000 to 1029, and the power cycle alone must already refuse it.
    job.Parameters(
        {{"Required good block area: Start block", 1000}, {"Required good block area: Number of blocks", 30}});
    job.PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "NeededGoodBlock area exceeds device size."));
}

TEST(FrameworkExamples, SkipTakesTheNextGoodBlocks)
{
    Job job(0x01);
    job.PatternBlocks(9).BadBlocks(Dut1, {3, 4}).BadBlocks(Dut2, {5, 6}).BadBlocks(Dut3, {0, 5});
    job.ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_THAT(job, Logged("Block 0 is bad on Skt2"));

    const struct {
        int dut;
        // Each pair is an image block and the physical block that must hold it. Dut1 skips 3 and
        // 4, so image block 3 lands on 5; Dut2 skips 5 and 6, so 5 lands on 7. Dut3 has no row
        // because its bad block 0 rejects it.
        std::vector<Place> places;
    } cases[] = {
        {Dut1, {{2, 2}, {3, 5}, {4, 6}}},
        {Dut2, {{4, 4}, {5, 7}, {6, 8}}},
        {Dut4, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
    };
    for (const auto& [dut, places] : cases)
        ExpectPlaces(job, dut, places);
}

TEST(FrameworkExamples, SkipLeavesRoomForTheMostBadBlocksAndNoneDoesNot)
{
    const struct {
        u32 id;
        u32 imageBlocks;
        std::size_t programmed;
    } cases[] = {{0x00, 1024, 1024}, {0x01, 1024, 1004}, {0x00, 10, 10}, {0x01, 10, 10}};
    // Skip holds back 1024 - 1004 = 20 blocks even when no block is bad. An image of 10 blocks is
    // below either limit and is programmed whole.
    for (const auto& [id, imageBlocks, programmed] : cases) {
        Job job(id);
        ASSERT_TRUE(job.Geometry(kShortBlocks).Sockets({Dut1}).PatternBlocks(imageBlocks).ProgramAndVerify());
        EXPECT_EQ(job.ProgrammedBlocks(Dut1).size(), programmed) << id << ", " << imageBlocks << " blocks";
    }
}

TEST(FrameworkExamples, NoneRejectsNoSocketAndKeepsItsMarkOffset)
{
    Job job(0x00);
    // Block 0 and the 25 blocks from 100 to 124 make the 26 in the log.
    job.Sockets({Dut1}).BadBlocks(Dut1, {0}).BadRun(Dut1, 100, 25);
    ASSERT_TRUE(job.PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= <26> found(only 21 listed) 0, 100,"));

    // Only 1 moves the mark; the others leave it on the first spare byte.
    for (u32 offset : {0, 2}) {
        // Block 7 is marked at spare byte 0 and block 9 at spare byte 48, so the list shows which
        // of the two places was read.
        Job marked(0x00);
        marked.Sockets({Dut1}).Parameter("Bad Block Marker Offset", offset);
        ASSERT_TRUE(marked.Mark(Dut1, 7, 0, 2048).Mark(Dut1, 9, 0, 2048 + 48).PowerCycle());
        EXPECT_THAT(marked.EventLog(), Contains("Skt4 bad blocks= < 1> 7,")) << offset;
    }
}

} // namespace
