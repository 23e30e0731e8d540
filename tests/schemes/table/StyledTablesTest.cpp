// The two schemes whose partitions treat bad blocks in different ways.

#include "tests/schemes/table/Target.h"

using namespace target;

namespace {

constexpr u32 kGrouped = 0xF9, kMixed = 0x9C;

/// A boot loader in groups of three in blocks 0 to 7, and four blocks that skip in 8 to 13.
Job GroupedJob(const sim::Geometry& geometry = kLittle)
{
    Job job = NewJob(kGrouped, geometry);
    Mbbs(job, {{0, 7, 6}, {8, 13, 4}});
    return job;
}

void ExpectTable(Job& job, int dut, u32 block, const std::string& magic, u8 version, const Blocks& bad)
{
    SCOPED_TRACE(Format("DUT index %d, block %d", dut, block));
    const Data page = job.Geometry().busBits == 16 ? Swapped(job.Page(dut, block, 0)) : job.Page(dut, block, 0);
    EXPECT_EQ(BadIn(page, 0, 2048), bad);
    EXPECT_TRUE(IsSoundBchSector(page, 0, 2048, 0x2E91, 4));
    for (u32 sector : {1, 2, 3})
        EXPECT_THAT(page, HasBytesAt(2048 + 8 * sector, "\xE6\xAB\xA8\xAE\x6F\x98\x90\x00"));
    Data tail(32, 0xFF);
    *std::ranges::copy(magic, tail.begin() + 24).out = version;
    EXPECT_THAT(page, HasBytesAt(2080, tail));
    EXPECT_TRUE(job.IsErased(dut, block, 1));
}

TEST(Grouped, LeavesOutBadBootBlocksAndCountsTheVersionUp)
{
    for (const sim::Geometry& geometry : {kLittle, kLittleWide}) {
        Job job = GroupedJob(geometry);
        ASSERT_TRUE(job.BadBlocks(Dut2, {4, 9, 63}).Run({Operation::Blank, Operation::Program, Operation::Verify}));
        EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 1, 2, 3, 5, 8, 10, 11, 12, 61, 62));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 5, 5));
        ExpectTable(job, Dut1, 63, "Bbt0", 0, {});
        ExpectTable(job, Dut2, 62, "Bbt0", 0, {4, 9, 63});
        ExpectTable(job, Dut2, 61, "1btB", 0, {4, 9, 63});

        ASSERT_TRUE(Reprogram(job));
        ExpectTable(job, Dut1, 62, "1btB", 1, {});
        ExpectTable(job, Dut2, 62, "Bbt0", 1, {4, 9, 63});
        ASSERT_TRUE(Reprogram(job.Parameter("MBBS BCH4: BB-Table Init Version", 5).Sockets({Dut2})));
        ExpectTable(job, Dut2, 61, "1btB", 5, {4, 9, 63});
        ASSERT_TRUE(job.Read(Dut2));
        EXPECT_TRUE(ReadsBack(job, 5) && ReadsBack(job, 11));
    }
}

TEST(Grouped, StartsAnErasedTableWhereTheSearchFoundNone)
{
    Job job = GroupedJob();
    job.BadBlocks(Dut1, {60}).Parameter("bad block detection", 1).PowerCycle();
    EXPECT_THAT(job, Logged("BB mark style As error met"));
    ASSERT_TRUE(job.Parameter("bad block detection", 2).ProgramAndVerify());
    ExpectTable(job, Dut1, 63, "Bbt0", 0, {60});
}

TEST(Grouped, StartsAnErasedTableForEachFreshDevice)
{
    Job job = GroupedJob();
    ASSERT_TRUE(job.Parameter("bad block detection", 2).BadBlocks(Dut1, {60}).KeepModule().ProgramAndVerify());
    ExpectTable(job, Dut1, 63, "Bbt0", 0, {60});
    ASSERT_TRUE(job.NewDevices().ProgramAndVerify());
    ExpectTable(job, Dut1, 63, "Bbt0", 0, {});
}

TEST(Grouped, RejectsASocketWithoutAPlaceForAGroupOrATable)
{
    Job job = GroupedJob();
    job.Parameters({{"BB-Table location", 40}, {"BB-Table reserved block number", 2}});
    job.BadBlocks(Dut1, {3, 4, 5}).BadBlocks(Dut2, {6, 7}).BadBlocks(Dut3, {39, 40}).BadBlocks(Dut4, {2, 3, 4, 40});
    job.ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2, Dut3));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on SKT 4 \n"));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on SKT 3 \n")) << "the short last group";
    EXPECT_THAT(job, Logged("Not enough blocks to store BBTable on SKT 2 \n"));
    ExpectTable(job, Dut4, 39, "Bbt0", 0, {2, 3, 4, 40});
    ExpectTable(job, Dut4, 62, "1btB", 0, {2, 3, 4, 40});
}

TEST(Grouped, WarnsOfDataInTheTableBlocks)
{
    Job job = GroupedJob();
    ASSERT_TRUE(Mbbs(job, {{0, 7, 6}, {60, 63, 3}}).SelectAll().PowerCycle());
    EXPECT_THAT(job, Logged("Warning: BBT reserved block 63 may be replaced with BBT information!\n"));
    EXPECT_THAT(job, Not(Logged("reserved block 64")));
}

TEST(Grouped, RefusesBadSettings)
{
    const std::tuple<const char*, u32, const char*> cases[] = {
        {"MBBS BCH4: Blocks Group for U-Boot", 0, "must not be 0"},
        {"MBBS BCH4: Blocks Group for U-Boot", 4, "U-Boot Size must be multiple of Blocks Group."},
        {"ALG_MBBS: BBS 0 partition", 16, "partitions 0 to 15"},
        {"ALG_MBBS: Partition 1 Length", 7, "Partition size too small for data."},
        {"BB-Table location", 64, "BB-Table location or reserved block number error."},
        {"BB-Table location", 2, "BB-Table location or reserved block number error."},
        {"BB-Table reserved block number", 1, "BB-Table location or reserved block number error."},
    };
    for (const auto& [name, value, text] : cases) {
        Job job = GroupedJob();
        job.Parameter(name, value).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, text)) << name;
    }
    Job small = GroupedJob(kSmallPageDevice), large = GroupedJob({.blocks = 8193});
    small.PowerCycle();
    EXPECT_THAT(small, EndedWithError(553, "This BBM only support large page device."));
    large.PowerCycle();
    EXPECT_THAT(large, EndedWithError(553, "BBTable format is wrong."));
}

/// Blocks 0 to 3 in place, four that skip in 4 to 9, and two tables in the last four.
Job MixedJob(u32 tableStyle, u32 blocks = 64, const sim::Geometry& geometry = kLittle)
{
    Job job = NewJob(kMixed, geometry, blocks);
    const Range tables = {blocks - (tableStyle == 2 ? 4 : 2), blocks - 1, 2};
    Styled(job, {{{0, 3, 4}, 0}, {{4, 9, 4}, 1}, {tables, tableStyle}});
    return job;
}

TEST(Mixed, TreatsEachPartitionInItsOwnStyle)
{
    Job job = MixedJob(2, 1024);
    job.Patch(1023, 0, 512, {1, 2}).Patch(1023, 0, 1040, {3, 4, 5, 6, 7, 8}).Patch(1023, 1, 0, {9}).Deselect(12, 1010);
    job.BadBlocks(Dut1, {5, 700}).BadBlocks(Dut2, {2, 1023});
    ASSERT_TRUE(job.Run({Operation::Blank, Operation::Program, Operation::Verify}));
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 3, 4, 6, 7, 8, 1022, 1023));
    EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 1, 3, 4, 5, 6, 7, 1021, 1022));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 0, 0));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 3, 3));

    const Data page = job.Page(Dut1, 1023, 0);
    EXPECT_THAT(BadIn(page, 0, 512), ElementsAre(5, 700));
    EXPECT_THAT(page, HasBytesAt(512, "\1\2Bbt0\xF1\x70\x78\x60\x1D\x4D\x25\x72\x95\x9A"));
    EXPECT_THAT(page, HasBytesAt(1040, {1, 4, 5, 6, 7, 8}));
    for (u32 sector : {1, 2, 3})
        EXPECT_THAT(page, HasBytesAt(528 * sector + 518, "\x3F\x27\x56\xF5\x29\xD8\x61\xD9\x9D\x14"));
    EXPECT_THAT(job.Page(Dut1, 1023, 1), StartsWithBytes("\x09\xFF"));
    EXPECT_THAT(job.Page(Dut2, 1022, 0), HasBytesAt(514, "Bbt0"));
    EXPECT_THAT(job.Page(Dut2, 1021, 0), HasBytesAt(514, "1tbB"));
    EXPECT_THAT(job, Logged("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"));

    EXPECT_TRUE(job.Verify());
    ASSERT_TRUE(job.Read(Dut1, 8));
    EXPECT_TRUE(ReadsBack(job, 0) && ReadsBack(job, 7));
    job.Read(Dut1, 9);
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(Mixed, ProgramsTheTableFirstAndBlockZeroLast)
{
    Job job = MixedJob(3);
    job.Plant(Dut1, {Fault::Program, 2, 0}).Program();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_FALSE(job.IsErased(Dut1, 63));
    EXPECT_TRUE(job.IsErased(Dut1, 0));
}

TEST(Mixed, ExchangesNothingWithoutBlockZero)
{
    Job deselected = MixedJob(3), outside = MixedJob(3);
    deselected.Deselect(0);
    outside.Parameters({{"QMP Partition 1 Start", 1}, {"QMP Partition 1 Length", 3}});
    for (Job* job : {&deselected, &outside}) {
        ASSERT_TRUE(job->ProgramAndVerify());
        EXPECT_THAT(job->ProgrammedBlocks(Dut1), ElementsAre(1, 2, 3, 4, 5, 6, 7, 62, 63));
    }
}

TEST(Mixed, ShiftsTheImageBehindPartitionsWithoutPadding)
{
    Job job = NewJob(kMixed);
    Qmp(job, {{0, 5, 2}, {6, 10, 3}, {20, 23, 2}}).PatternBlocks(16).BadBlocks(Dut1, {7});
    job.Parameters({{"QMP Partition 1 Attribute", 0xFFFF0081}, {"QMP Partition 2 Attribute", 0xFFFF0081}});
    ASSERT_TRUE(job.ProgramAndVerify());
    const std::pair<u32, u32> places[] = {{1, 1}, {6, 2}, {9, 4}, {20, 14}, {21, 15}};
    for (const auto& [physical, logical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, physical, logical));
    EXPECT_THAT(job, Logged("Partition#1: start = 0x6, end = 0xA, length = 0x3, (datafile start = #2) NO PADDING "
                            "style = 0x1, maxBB = #2 [IN BLOCK]\n"));
}

TEST(Mixed, TakesStyleAndLimitFromTheirParametersThenTheAttribute)
{
    const struct {
        u32 attribute, style, maxBB;
        const char* logged;
    } cases[] = {
        {kNone, kNone, kNone, "style = 0x1, maxBB = #6 "},      {0xFFFF0000, kNone, kNone, "style = 0x0, maxBB = #9 "},
        {0xFFFF0003, kNone, kNone, "style = 0x3, maxBB = #8 "}, {0x00000003, 1, kNone, "style = 0x1, maxBB = #0 "},
        {0x000500FF, kNone, kNone, "style = 0x1, maxBB = #5 "}, {0x00050002, kNone, 1, "style = 0x2, maxBB = #1 "},
    };
    for (const auto& [attribute, style, maxBB, logged] : cases) {
        Job job = NewJob(kMixed);
        Styled(job, {{{0, 9, 4}, style}});
        job.Parameters({{"QMP Partition 1 Attribute", attribute}, {"QMP Partition 1 maxBB", maxBB}}).PowerCycle();
        EXPECT_THAT(job, Logged(logged));
    }
}

TEST(Mixed, FailsASocketAboveAPartitionsLimit)
{
    Job job = MixedJob(2);
    job.BadBlocks(Dut1, {4, 9, 10}).BadBlocks(Dut2, {4, 5, 9}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_EQ(job.FailedOperation(Dut2), OP_BAD_BLOCK_DETECTION);
    EXPECT_THAT(job, Logged("There are too many bad blocks(3) in partition#1 on DUT1, only #2 BB allowed\n"));
}

TEST(Mixed, ReportsASocketOnceThoughTwoPartitionsExceedTheirLimits)
{
    // Partitions 1 and 2 allow two bad blocks each, and the six are as many as the device may have.
    Job job = MixedJob(2);
    job.BadBlocks(Dut2, {4, 5, 9, 61, 62, 63}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("There are too many bad blocks(3) in partition#1 on DUT1, only #2 BB allowed\n"));
    EXPECT_THAT(job, Logged("There are too many bad blocks(3) in partition#2 on DUT1, only #2 BB allowed\n"));
    EXPECT_EQ(job.Report().failures.size(), 1u);
}

TEST(Mixed, DecidesAboutTheBlankCheckForEachJobAnew)
{
    Job skipping = NewJob(kMixed), inPlace = MixedJob(2);
    ASSERT_TRUE(Styled(skipping, {{{0, 9, 4}, 1}}).Run({Operation::Blank}));
    EXPECT_TRUE(inPlace.BadBlocks(Dut1, {2}).Run({Operation::Blank}));
    EXPECT_THAT(inPlace, Printed("BBMDisturbBlankCheck return true"));
    // Whichever job of the process asked first, the next one is not bound by its answer.
    ASSERT_TRUE(skipping.Run({Operation::Blank}));
    EXPECT_THAT(skipping, Not(Printed("BBMDisturbBlankCheck return true")));
}

TEST(Mixed, TrustsOnlyTheTablesOfTheDevicesInTheSockets)
{
    Job job = MixedJob(2);
    ASSERT_TRUE(job.Parameter("bad block detection", 2).KeepModule().BadBlocks(Dut1, {5}).Program());
    ASSERT_TRUE(job.PowerCycle());
    ASSERT_THAT(job, Not(Logged("Use BBMARK_DEFAULT BB mark style As error met")));
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 5,"));
    const Data tables[] = {job.Page(Dut2, 62, 0), job.Page(Dut2, 63, 0)};

    EXPECT_TRUE(job.NewDevices().PowerCycle());
    EXPECT_THAT(job, Logged("Use BBMARK_DEFAULT BB mark style As error met"));
    for (int dut : kDuts)
        job.Preload(dut, 62, 0, tables[0]).Preload(dut, 63, 0, tables[1]);
    ASSERT_TRUE(job.PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 0>"));
}

TEST(Mixed, ReadsBackEverySectorAndPageOfItsTable)
{
    for (const auto& [style, geometry] : {std::pair(2, kLittle), std::pair(3, kLittleWide)}) {
        Job job = MixedJob(style, 8200, geometry);
        ASSERT_TRUE(job.Sockets({Dut1}).BadBlocks(Dut1, {5, 2048, 7000, 8193}).Program());
        const Data second = style == 3 ? Swapped(job.Page(Dut1, 8199, 1)) : job.Page(Dut1, 8199, 1);
        EXPECT_THAT(BadIn(second, 0, 512, 8192), ElementsAre(8193));
        EXPECT_TRUE(IsSoundMixedSector(second, 0));
        ASSERT_TRUE(Reprogram(job));
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 4> 5, 2048, 7000, 8193,"));

        // One whole copy of each page will do, but a page that is damaged in all copies leaves the table unknown.
        job.Plant(Dut1, {Fault::Flip, 8198, 0, 600, 0x01}).Plant(Dut1, {Fault::Flip, 8199, 1, 514, 0x01});
        EXPECT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Printed("signature check error"));
        EXPECT_FALSE(job.Plant(Dut1, {Fault::Flip, 8199, 0, 1600, 0x01}).PowerCycle());
        EXPECT_THAT(job, Logged("BB mark style As error met"));
    }
}

TEST(Mixed, RefusesBadSettings)
{
    Job job = MixedJob(2), small = MixedJob(2, 64, kSmallPageDevice);
    job.Parameter("QMP Partition 2 Style", 4).Program();
    EXPECT_THAT(job, EndedWithError(40));
    job.Parameter("QMP Partition 3 End", 64).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "Partition End Address exceeds device size."));
    small.PowerCycle();
    EXPECT_THAT(small, EndedWithError(553, "Not supported NAND GEOMETRY "));
    EXPECT_TRUE(small.Parameter("QMP Partition 3 Length", 0).ProgramAndVerify()) << "without a table partition";
}

} // namespace
