// Schemes 0xB2 and 0xB9.

#include "tests/schemes/mtk/Target.h"

namespace {

constexpr u32 kWct = 0xB2;
constexpr u32 kV306 = 0xB9;
const std::vector<u32> kMarkerCodes = {2056, 2072, 2088, 2104};

void Format4(Job& job, u32 variant)
{
    Format4Layout(job, variant);
    job.BadBlocks(Dut1, {1, 5, 32, 289});
}

Job Format4Job(u32 variant, u32 scheme = kWct)
{
    Job job(scheme);
    Format4(job.Geometry(kTwoRegionDevice), variant);
    return job;
}

void Format5(Job& job)
{
    Format5Layout(job);
    job.BadBlocks(Dut1, {1, 21, 27, 61, 63, 65, 70});
}

Job Format5Job(u32 scheme = kWct)
{
    Job job(scheme);
    Format5(job.Geometry(kLittleDevice));
    return job;
}

std::vector<u32> ListedBlocks(const Page& list, u32 count)
{
    return Words(list, 8, count, 16);
}

TEST(MtkWct, Variant3SkipsFromBlock0AndBuildsMarkersOnThePatternPage)
{
    Job job = Format4Job(3);
    job.Parameter("MTK Partition 3 Attribute", 0x29).SelectAll();
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut1, 0, 19),
                ElementsAre(kNone, kNone, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, kNone, kNone, 34, 35, 290, 33, 288));
    EXPECT_THAT(Words(job.Page(Dut1, 0, 0), 7 * 64 + 50, 3, 2, 2), ElementsAre(2, 0, 0));

    const Page list = job.Page(Dut1, 3, 15);
    EXPECT_THAT(ListedBlocks(list, 5), ElementsAre(8, 4, 8, 10, 0)); // partition 3 leads it
    EXPECT_THAT(list, HasBytesAt(28, "ENFB"));
    EXPECT_THAT(list, HasBytesAt(60, "RESB"));
    EXPECT_THAT(Words(list, 160, 1), ElementsAre(4));
    EXPECT_EQ(job.Page(Dut1, 4, 0), AsTable(With(FromImage(job, 5, 0), 0, {6, 7, 8})));
    EXPECT_EQ(job.Page(Dut1, 8, 0), AsTable(With(FromImage(job, 8, 0), 0, {9, 10})));

    const Page marker = With(With(With(FromImage(job, 1, 0), 64, {13}), 320, {13}), 2052, {13});
    EXPECT_EQ(job.Page(Dut1, 33, 0), WithCodes(marker, kMarkerCodes));
}

TEST(MtkWct, Variant2HonoursReservesAndHasNoListForPartition2)
{
    for (u32 scheme : {kWct, kV306}) {
        Job job = Format4Job(2, scheme);
        job.Parameter("MTK Partition 4 Attribute", 0x80);
        ASSERT_TRUE(job.ProgramAndVerify());
        EXPECT_THAT(Placement(job, Dut1, 4, 8), ElementsAre(3, 4, 6, 7, 10, 11, 12, 13));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 4, 5));
        const auto slots = scheme == kV306 ? std::vector{kNone, kNone, 12u, 13u} : std::vector(4, kNone);
        EXPECT_EQ(job.Page(Dut1, 3, 1), AsSpacePage(FromImage(job, 4, 1), {3, 4, 7, 9, 10, 11, 11, 12, 13, 13}, slots));
        EXPECT_THAT(ListedBlocks(job.Page(Dut1, 3, 2), 4), ElementsAre(4, 10, 12, 0));
    }
}

TEST(MtkWct, AnUnusedPartitionDeselectsNothingBehindIt)
{
    Job job = Format4Job(3);
    job.Parameter("MTK Partition 3 Start", kNone);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut2, 7, 12), ElementsAre(5, kNone, kNone, 8, 9, kNone, kNone, 33, 34, 289, 32, 288));
}

TEST(MtkWct, Format4RejectsASocketWhoseCodeReachesTheFileSystem)
{
    // The deselected blocks before the file system count too: block 13 lands on block 14.
    const auto tight = [](Job& job) {
        job.Parameter("FielSystem Start Physical Block", 13).BadBlocks(Dut3, {2, 3, 4});
    };
    ExpectDut3Rejected([] { return Format4Job(3); }, {{"FS Image start after 13, on DUT2, currently 14 \n", tight}});
}

TEST(MtkWct, Format5FollowsTheBlockTableAndShowsPositions)
{
    Job job = Format5Job();
    ASSERT_TRUE(job.Run({Operation::Id, Operation::Erase, Operation::Blank, Operation::Program, Operation::Verify}));
    EXPECT_THAT(Placement(job, Dut1, 2, 14), ElementsAre(0, 2, 3, 14, 15, 22, 23, 26, 28, 29, 30, 31, 32, kNone));
    EXPECT_THAT(Placement(job, Dut2, 2, 14), ElementsAre(0, 1, 2, 3, 14, 20, 21, 24, 25, 26, 27, 28, 29, kNone));

    EXPECT_THAT(job.Page(Dut1, 15, 0), StartsWithBytes("MTK_FOTA_SUPER_BLOCK_HEADER_V01"));
    EXPECT_EQ(job.Page(Dut1, 15, 1),
              AsSpacePage(FromImage(job, 6, 1), {4, 12, 13, 15, 16, 19, 19, 20, 21, 21, 22, 22, 22}));
    EXPECT_THAT(ListedBlocks(job.Page(Dut1, 15, 2), 6), ElementsAre(0, 12, 16, 20, 22, 0));
    EXPECT_THAT(Words(job.Page(Dut1, 15, 2), 160, 1), ElementsAre(5));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 22, 7));
    EXPECT_EQ(job.Page(Dut1, 26, 0), AsTable(With(FromImage(job, 9, 0), 0, {18, 19, 20})));
}

TEST(MtkWct, TheExtendedHeaderGoesIntoBothBlocksAndIntoTheBootRecords)
{
    Job job = Format5Job();
    ASSERT_TRUE(job.ProgramAndVerify());

    std::vector<u32> front = Words(FromImage(job, 4, 0), 2048 - 64, 16);
    std::vector<u32> back = Words(FromImage(job, 4, 1), 0, 16);
    front[32 / 4] = 3;
    front[40 / 4] = back[(108 - 64) / 4] = 4;
    for (const auto& [physical, logical] : {std::pair{3u, 4u}, {14u, 5u}}) {
        EXPECT_EQ(job.Page(Dut1, physical, 0), AsTable(With(FromImage(job, logical, 0), 2048 - 64, front)));
        EXPECT_EQ(job.Page(Dut1, physical, 1), AsTable(With(FromImage(job, logical, 1), 0, back)));
        EXPECT_EQ(job.Page(Dut1, physical, 2), FromImage(job, logical, 2));
    }

    std::vector<u32> checks = Words(FromImage(job, 2, 0), 24, 8, 64);
    for (u32& check : checks) {
        for (u32 word = 0; word < 16; ++word)
            check ^= front[word] ^ back[word];
    }
    EXPECT_EQ(Words(job.Page(Dut1, 0, 0), 24, 8, 64), checks);

    // One that ends with its page still has the next page coded, but not the page before.
    job.NewDevices().Parameter("Ex-Header Addr", 2 * 2048 - 128);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut2, 2, 0), FromImage(job, 4, 0));
    EXPECT_EQ(job.Page(Dut2, 2, 2), AsTable(FromImage(job, 4, 2)));
}

TEST(MtkWct, Format5ReplacesWithinTheGroupAndPatchesTheMappingTable)
{
    Job job = Format5Job();
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut1, 16, 12), ElementsAre(kNone, 68, 60, 67, 62, 69, kNone, 90, 80, 81, 82, 83));
    EXPECT_THAT(Placement(job, Dut2, 17, 5), ElementsAre(70, 60, 61, 62, 63));

    // Entries 7 and 9 are slots 3 and 4 of group 1. The trailer starts at byte 2100 - 16.
    EXPECT_EQ(job.Page(Dut1, 68, 0), WithCodes(With(With(FromImage(job, 17, 0), 2, {3}, 2), 6, {4}, 2), kMarkerCodes));
    EXPECT_EQ(job.Page(Dut1, 68, 1), WithCodes(With(FromImage(job, 17, 1), 38, {5}, 2), kMarkerCodes));
    EXPECT_EQ(job.Page(Dut1, 68, 2), FromImage(job, 17, 2));
    EXPECT_EQ(job.Page(Dut1, 90, 0), WithCodes(FromImage(job, 23, 0), kMarkerCodes));
}

TEST(MtkWct, Format5RejectsASocketThatTheImageHasNoBlocksFor)
{
    const auto secondRegion = [](u32 offset, u32 word) {
        return [=](Job& job) { PutWords(job.BadBlocks(Dut3, {81}), OffsetOf(job, 22) + offset, {word}); };
    };
    ExpectDut3Rejected(
        [] { return Format5Job(); },
        {{"block table has no place for the code on Skt2", Dut3Bad({1, 2, 3})},
         {"region at block 22 cannot replace a bad block on Skt2", Dut3Bad({81, 85, 87, 89, 91})},
         {"region at block 22 cannot replace a bad block on Skt2", secondRegion(/*groups*/ 4, 1)},
         {"region at block 22 cannot replace a bad block on Skt2", secondRegion(/*table bytes*/ 28, 8)},
         {"Block 25 is placed beyond the device on Skt2", secondRegion(/*entry 5*/ 68, 128 << 8 | 1)},
         // Entry 4 is good, but the table stays above the cursor.
         {"Found too many bad blocks on DUT2, Can not allocate FS remap block \n", Dut3Bad({86, 88, 90})}});
}

TEST(MtkWct, AUImageLastHasOnlyItsSlot)
{
    Job job = Format5Job();
    job.Parameters({{"MTK Partition 6 Attribute", 0x12},
                    {"MTK Partition 4 Attribute", 0x21},
                    {"MTK Partition 5 Attribute", 0x40}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 15, 1),
              AsSpacePage(FromImage(job, 6, 1), {3, 12, 13, 15, 16, 19, 19, 20, 21, 21}, {22, 22, kNone, kNone}));
    EXPECT_THAT(job.Page(Dut1, 15, 2), HasBytesAt(4 * 16 + 8, "\0\0\0\0RESB"));
    EXPECT_THAT(Words(job.Page(Dut1, 15, 2), 160, 1), ElementsAre(4));

    EXPECT_EQ(job.Page(Dut1, 26, 0), FromImage(job, 9, 0));
    EXPECT_THAT(Words(job.Page(Dut1, 26, 1), 0, 3), ElementsAre(18, 19, 20));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 30, 12)); // this revision rotates nothing
}

TEST(MtkWct, RefusesWhatItCannotProgram)
{
    const auto regionWord = [](u32 offset, u32 word) {
        return [=](Job& job) { PutWords(job, OffsetOf(job, 22) + offset, {word}); };
    };
    ExpectRefused([] { return Format5Job(); },
                  {{"names no layout variant", Setting("Feature set", 4)},
                   {"variant 2 does not go with", Setting("Feature set", 2)},
                   {"Format 3 does not use FMD4x", Setting("FMD Version", 0x400)},
                   {"Image Error: Number of Partitions set to 0.", Setting("Max Partitions", 0)},
                   {"is above 16", Setting("Max Partitions", 17)},
                   {"Missing parameter: MTK Partition 8 Start", Setting("Max Partitions", 9)},
                   {"Partition Address exceeds device size.", Setting("MTK Partition 7 Start", 129)},
                   {"U-Image is not the last code image", Setting("MTK Partition 5 Attribute", 0x10)},
                   {"region at block 22 ends beyond the device", regionWord(0, 0xFFFFFFFB)},
                   {"more data blocks than entries", regionWord(12, 13)},
                   {"more than any device", regionWord(8, 0x7FFFFFFF)},
                   {"Image block 27 holds data, but only 27 blocks", [](Job& job) { job.MaxBad(101); }}});
    ExpectRefused([] { return Format4Job(3); },
                  {{"no room for the pattern page", Setting("Map Table Offset", 2111)},
                   {"region marker lies behind", Setting("FielSystem Start Block", 536)}});
    ExpectRefused([] { return Format5Job(kV306); },
                  {{"B-Image is not the last code image", Setting("MTK Partition 5 Attribute", 0x80)},
                   {"U-Image is not the last code image", Setting("MTK Partition 5 Attribute", 0x10)}});
}

TEST(MtkWct, ErasedDataBlocksMayLieBehindTheLastProgrammedBlock)
{
    Job job = Format5Job();
    job.MaxBad(101).Image().resize(OffsetOf(job, 27));
    EXPECT_TRUE(job.ProgramAndVerify());
}

TEST(MtkWct, AWideBusGetsTheSameBytesSwapped)
{
    ExpectSwappedOnAWideBus(kWct, kTwoRegionDevice, [](Job& job) { Format4(job, 2); });
    ExpectSwappedOnAWideBus(kV306, kLittleDevice, Format5);
}

TEST(MtkWctV306, AUImageBeforeABImageLeavesAGapInTheRecords)
{
    Job job = Format5Job(kV306);
    job.Parameters({{"MTK Partition 4 Attribute", 0x11}, {"MTK Partition 6 Attribute", 0x80}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 15, 1),
              AsSpacePage(FromImage(job, 6, 1), {2, 12, 13, 15, 0, 0, 0, 20, 21, 21}, {16, 19, 22, 22}));
    const Page list = job.Page(Dut1, 15, 2);
    EXPECT_EQ(Words(list, 32, 4), Words(FromImage(job, 6, 2), 32, 4));
    EXPECT_THAT(Words(list, 56, 2, 16), ElementsAre(20, 0));
    EXPECT_THAT(Words(list, 160, 1), ElementsAre(3));

    // In the first place it is no U-Image at all.
    job.NewDevices().Parameters({{"MTK Partition 4 Attribute", 0}, {"MTK Partition 0 Attribute", 0x10}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Words(job.Page(Dut2, 14, 1), 128, 4), ElementsAre(kNone, kNone, 19, 19));
    EXPECT_THAT(Words(job.Page(Dut2, 14, 1), 4, 1), ElementsAre(3));
}

TEST(MtkWctV306, RotatesAPartitionBeforeItsReserveIsMeasured)
{
    Job job = Format5Job(kV306);
    job.Parameters({{"MTK Partition 4 Attribute", 0x40}, {"MTK Partition 4 Max Blks", 5}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut2, 9, 5), ElementsAre(25, 26, 24, 30, 31));
    EXPECT_THAT(Words(job.Page(Dut2, 25, 0), 0, 3), ElementsAre(16, 14, 20));
    EXPECT_THAT(Words(job.Page(Dut2, 14, 1), 20, 3), ElementsAre(15, 14, 19));
}

TEST(MtkWctV306, Format5NeedsNoFileSystem)
{
    Job job = Format5Job(kV306);
    job.Parameter("Max Partitions", 7).SelectAll();
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 1, 2, 3, 14, 20, 21, 24, 25, 26, 27, 28, 29));
}

} // namespace
