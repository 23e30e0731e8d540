// What a read of a device that a table scheme has written gives, and what it needs.

#include "tests/schemes/table/Target.h"

using namespace target;

namespace {

/// The image blocks that a read delivered as the image has them.
Blocks ReadBackBlocks(Job& job, u32 blocks)
{
    Blocks same;
    for (u32 block = 0; block < blocks; ++block) {
        if (ReadsBack(job, block))
            same.push_back(block);
    }
    return same;
}

/// A block of the copy that holds another image block.
bool HoldsInCopy(Job& job, u32 block, u32 imageBlock)
{
    const u32 bytes = job.Geometry().BlockBytes();
    return Cut(job.ReadBack(), block * bytes, bytes) == Cut(job.Image(), imageBlock * bytes, bytes);
}

TEST(PartitionReads, StopWithError40AtABlockInNoPartition)
{
    // Data in blocks 0 to 7 and 12 to 13; the blocks between lie in a partition under 0xA0 and in none under 0x9C.
    struct Case {
        u32 id;
        std::function<void(Job&)> setUp;
        u32 readable;
    };
    const Case cases[] = {
        {0xA0,
         [](Job& job) {
             Qmp(job, {{0, 11, 8}, {12, 17, 2}});
         },
         18},
        {0x9C,
         [](Job& job) {
             Styled(job, {{{0, 11, 8}, 1}, {{12, 17, 2}, 1}, {{60, 63, 2}, 2}});
         },
         8},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Format("0x%02X", each.id));
        Job job = NewJob(each.id);
        each.setUp(job.MaxBad(8).PatternBlocks(14));
        ASSERT_TRUE(job.ProgramAndVerify());

        EXPECT_FALSE(job.Read(Dut1, each.readable + 1));
        EXPECT_THAT(job, EndedWithError(40));
        ASSERT_TRUE(job.Read(Dut1, each.readable));
        EXPECT_THAT(ReadBackBlocks(job, 8), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    }
}

TEST(PartitionReads, GiveTheNextPartitionsBlocksBehindAPartitionsGoodBlocks)
{
    Job job = NewJob(0xA0);
    // The table goes into the third partition.
    Qmp(job.MaxBad(8).PatternBlocks(14), {{0, 11, 8}, {12, 17, 2}, {18, 19, 2}}).BadBlocks(Dut1, {4, 5});
    ASSERT_TRUE(job.ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 14));
    // Blocks 0 to 11 of the partition are its good blocks 0 to 3 and 6 to 13: those of its data, two erased ones, and
    // the first two blocks of the next partition, which hold image blocks 12 and 13 in their own places.
    EXPECT_THAT(ReadBackBlocks(job, 14), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 12, 13));
    EXPECT_TRUE(HoldsInCopy(job, 10, 12));
    EXPECT_TRUE(HoldsInCopy(job, 11, 13));
}

TEST(Replacing, ReadsAWrittenWideDeviceWithTheMarkWordsLowByteLeftOut)
{
    // Block 63 is bad, so the tables are in blocks 62 to 58, the logical blocks 51 to 55.
    Job job = NewJob(0xAE, kLittleWide);
    job.MaxBad(8).Parameter("Check BB Marker In DataFile", 0).BadBlocks(Dut1, {4, 5, 6, 63});
    ASSERT_TRUE(job.ProgramAndVerify());

    // The flag byte of each table's first page is in the low half of the mark word: four bad blocks and five tables
    // are more than eight.
    EXPECT_FALSE(job.Read(Dut1, 56));
    EXPECT_THAT(job, EndedWithError(553, "unexpected number or position of bad blocks see eventlog"));
    EXPECT_THAT(job, Logged("To many bad blocks on Skt4, need:10 blocks"));

    job.Parameters({{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 0}, {"Bad Block Mark Masks", 2}});
    ASSERT_TRUE(job.Read(Dut1, 56));
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 4> 4, 5, 6, 63,"));
    EXPECT_EQ(ReadBackBlocks(job, 12).size(), 12u);
    const u32 pageBytes = job.Geometry().PageBytes(), blockBytes = job.Geometry().BlockBytes();
    for (u32 table = 0; table < 5; ++table)
        EXPECT_EQ(Cut(job.ReadBack(), (51 + table) * blockBytes, pageBytes), job.Page(Dut1, 62 - table, 0)) << table;
}

TEST(Grouped, ReadsAWrittenDeviceOnlyThroughItsTable)
{
    // Blocks 63 and 62 are bad, so the tables are in 61 and 60, the last of the four candidates.
    Job job = NewJob(0xF9);
    Mbbs(job.MaxBad(8), {{0, 5, 6}, {6, 17, 8}}).BadBlocks(Dut1, {4, 62, 63});
    ASSERT_TRUE(job.ProgramAndVerify());

    // The tables' parity stands where the marks are looked for.
    EXPECT_FALSE(job.Read(Dut1, 64));
    EXPECT_THAT(job, Logged("Not enough blocks to store BBTable on SKT 4 \n"));

    ASSERT_TRUE(job.Parameter("bad block detection", 1).Read(Dut1, 64));
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 3> 4, 62, 63,"));
    EXPECT_THAT(ReadBackBlocks(job, 12), ElementsAre(0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11));
    const u32 pageBytes = job.Geometry().PageBytes(), blockBytes = job.Geometry().BlockBytes();
    for (u32 table = 0; table < 2; ++table)
        EXPECT_EQ(Cut(job.ReadBack(), (63 - table) * blockBytes, pageBytes), job.Page(Dut1, 61 - table, 0)) << table;
}

} // namespace
