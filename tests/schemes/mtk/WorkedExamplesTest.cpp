// Cases worked out by hand, each checked against the numbers it was worked out with.

#include "schemes/mtk/SectorBch.h"
#include "tests/schemes/mtk/Target.h"

namespace {

using Sector = std::array<u8, 528>;

Sector Coded(Sector sector)
{
    make_ecc_512_4bit_v31(sector);
    return sector;
}

std::vector<u8> ParityBytes(const Sector& sector)
{
    return {sector.begin() + 520, sector.end()};
}

TEST(SectorBch, MatchesTheWorkedExamples)
{
    EXPECT_THAT(ParityBytes(Coded({})), testing::Each(0x00));

    Sector abc = {'a', 'b', 'c'};
    EXPECT_THAT(ParityBytes(Coded(abc)), ElementsAre(0x10, 0x6B, 0xC2, 0x51, 0x6A, 0x0D, 0x06, 0x00));

    // m(x) = 1 leaves x^52 mod g, the generator without its top term, r_51 first from bit 0 of byte 520 on.
    Sector one = {};
    one[519] = 0x80;
    constexpr u64 kRemainder = 0x14523043AB86AB ^ u64 { 1 } << 52;
    std::vector<u8> expected(8);
    for (u32 bit = 0; bit < 52; ++bit)
        expected[bit / 8] |= static_cast<u8>((kRemainder >> (51 - bit) & 1) << bit % 8);
    EXPECT_EQ(ParityBytes(Coded(one)), expected);

    // What stood in spare bytes 8 to 15 survives only in the high nibble of byte 14 and in byte 15.
    Sector filled = abc;
    std::fill(filled.begin() + 520, filled.end(), 0xFF);
    Page difference = ParityBytes(Coded(filled));
    const Page plain = ParityBytes(Coded(abc));
    for (std::size_t i = 0; i < difference.size(); ++i)
        difference[i] ^= plain[i];
    EXPECT_THAT(difference, ElementsAre(0, 0, 0, 0, 0, 0, 0xF0, 0xFF));
}

/// Scheme 0x63 with partitions of {start, size, code flag, M flag}, the others unused.
void SetCodeFlagPartitions(Job& job, const std::vector<std::array<u32, 4>>& parts)
{
    for (u32 index = 0; index < 16; ++index) {
        const std::array<u32, 4> part = index < parts.size() ? parts[index] : std::array<u32, 4>{kNone, 0, 0, 0};
        SetPartition(job, index + 1,
                     {{"Start", part[0]}, {"Size", part[1]}, {"CodeFlag", part[2]}, {"MFlag", part[3]}});
    }
}

TEST(MtkFileTransfer, ALongListFillsWholePagesAndAnErasedPageGetsZeroCodes)
{
    Job job(0x63);
    job.Geometry({.blocks = 1100, .pagesPerBlock = 16}).PatternBlocks(2).BadBlocks(Dut2, {600});
    SetCodeFlagPartitions(job, {{0, 1, 1, 0}, {1, 1024, 1, 1}, {kNone, 0, 0, 0}});
    job.Patch(1, 2, 0, Page(2048, 0xFF));
    ASSERT_TRUE(job.ProgramAndVerify());

    // 512 entries a page: the blocks of logical 2 to 1025.
    std::vector<u32> entries(1024);
    std::iota(entries.begin(), entries.end(), 2);
    EXPECT_EQ(Words(job.Page(Dut1, 1, 0), 0, 512), std::vector(entries.begin(), entries.begin() + 512));
    EXPECT_EQ(Words(job.Page(Dut1, 1, 1), 0, 512), std::vector(entries.begin() + 512, entries.end()));
    EXPECT_THAT(Words(job.Page(Dut2, 1, 1), 4 * 86, 2), ElementsAre(601, 602));

    // Every sector erased codes to 00 00 00 00; 23 words of FFFF then sum to FFE9.
    Page erased(2112, 0xFF);
    std::fill_n(erased.begin() + 2048 + 44, 16, 0x00);
    erased[2110] = 0xE9;
    EXPECT_EQ(job.Page(Dut1, 1, 2), erased);
    EXPECT_EQ(job.Page(Dut1, 1, 3), FromImage(job, 1, 3));

    // Without a file system the partition table still names the two code partitions.
    Page table = FromImage(job, 1, 15);
    for (u32 record = 0; record < 10; ++record)
        table = With(table, 16 * record + 8, {record == 0 ? 1u : 0u});
    table = With(With(table, 12, {0x42464E45}), 160, {1}, 2);
    EXPECT_EQ(job.Page(Dut2, 1, 15), AsTable(table));
}

TEST(MtkFileTransfer, TheFileSystemLimitIsTheCapacityOfItsRegionsLessItsBlocks)
{
    Job job(0x63);
    CodeFlagLayout(job.Geometry(kTwoRegionDevice));
    // 400 blocks in two regions: the markers are logical 416 and 417, the positions in block 418.
    std::vector<u32> positions(400);
    std::iota(positions.begin(), positions.end(), 0);
    job.Parameter("MTK Partition 5 MFlag", 400).PatternBlocks(418).Deselect(16, 400).MaxBad(100);
    PutWords(job, OffsetOf(job, 418), positions);
    job.BadRun(Dut1, 100, 88).BadBlocks(Dut1, {528}).BadRun(Dut3, 100, 89);

    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_TRUE(job.Rejected(Dut3));
    EXPECT_THAT(job, Logged("Found too many bad blocks in FS area: 89, on DUT2, max allowed is 88 \n"));

    EXPECT_THAT(Placement(job, Dut1, 416, 2), ElementsAre(16, 272));
    EXPECT_THAT(Words(job.Page(Dut1, 16, 0), 64, 1), ElementsAre(88 + 12));
    EXPECT_THAT(Words(job.Page(Dut1, 272, 0), 320, 1), ElementsAre(12));
}

TEST(MtkFileTransfer, ARegionSkippedOverStillGetsItsMarker)
{
    Job job(0x63);
    CodeFlagLayout(job.Geometry({.blocks = 800, .pagesPerBlock = 16}));
    job.Parameters({{"MTK Partition 5 Size", 768}, {"MTK Partition 5 MFlag", 2}});
    PutWords(job, OffsetOf(job, 21), {0, 500});
    job.BadBlocks(Dut3, {528, 529});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Position 500 lies in region 2 (244 + 244 <= 500); region 1 holds nothing but its marker.
    EXPECT_THAT(Placement(job, Dut2, 16, 5), ElementsAre(17, 529, 16, 272, 528));
    EXPECT_THAT(Placement(job, Dut3, 16, 5), ElementsAre(17, 531, 16, 272, 530));
    EXPECT_THAT(Words(job.Page(Dut2, 272, 0), 64, 1), ElementsAre(12));
    EXPECT_THAT(Words(job.Page(Dut3, 530, 0), 64, 1), ElementsAre(14));
}

TEST(MtkFdm45, BothStylesMapAlikeWithoutReserves)
{
    std::vector<std::vector<u32>> placements;
    for (u32 features : {0, 1}) {
        Job job(0x9D);
        CodeFlagLayout(job.Geometry(kTwoRegionDevice), /*fdm45*/ true);
        job.Parameter("Feature set", features).BadBlocks(Dut1, {1, 6, 9, 16, 18});
        ASSERT_TRUE(job.ProgramAndVerify());
        placements.push_back(Placement(job, Dut1, 0, 24));
    }
    EXPECT_EQ(placements[0], placements[1]);
    EXPECT_THAT(std::vector(placements[0].begin(), placements[0].begin() + 11),
                ElementsAre(0, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13));
}

TEST(MtkFdm45, APartitionBehindOneWithoutReserveFollowsItsLastBlock)
{
    Job job(0x9D);
    CodeFlagLayout(job.Geometry(kTwoRegionDevice), /*fdm45*/ true);
    SetPartition(job, 5, {{"Start", 11}, {"Size", 1}, {"CodeFlag", 1}});
    SetPartition(job, 6, {{"Start", 16}, {"Size", 512}, {"CodeFlag", 0}, {"Max blocks", 6}});
    job.Parameter("MTK Partition 3 Max blocks", 7).BadBlocks(Dut3, {7, 8, 12});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Partition 4 starts 7 blocks behind partition 3's first block, partition 5 right behind partition 4.
    EXPECT_THAT(Placement(job, Dut1, 3, 9), ElementsAre(3, 4, 5, 6, 7, 8, 12, 13, 14));
    EXPECT_THAT(Placement(job, Dut3, 3, 9), ElementsAre(3, 4, 5, 6, 9, 10, 13, 14, 15));
}

TEST(MtkWct, TwoCodePartitionsLeaveTheSpacePageEmpty)
{
    Job job(0xB2);
    Format4Layout(job.Geometry(kTwoRegionDevice), 2);
    SetWctPartitions(job, {{2, 2}, {4, 10}});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Count 0, fourteen empty records, the slot 0xFF: the checksum is the first word plus four times FFFFFFFF.
    Page space = With(FromImage(job, 4, 1), 4, std::vector<u32>(66, 0));
    space = With(space, 128, {kNone, kNone, kNone, kNone});
    space = With(space, 268, {Words(space, 0, 1)[0] - 4});
    EXPECT_EQ(job.Page(Dut1, 2, 1), AsTable(space));
}

TEST(MtkWct, AMappingTableOfOnePageLeavesTheNextPageToTheImage)
{
    Job job(0xB2);
    Format5Layout(job.Geometry(kLittleDevice));
    PutRegion(job, 16, 60, 2048);
    job.BadBlocks(Dut1, {61, 63, 65});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Entry 1 takes entry 7 (after the bad 5), entry 3 entry 9: slots 3 and 4, and 5 next, at 2048 - 16 + 2.
    const Page table = With(With(With(FromImage(job, 17, 0), 2, {3}, 2), 6, {4}, 2), 2034, {5}, 2);
    EXPECT_EQ(job.Page(Dut1, 70, 0), WithCodes(table, {2056, 2072, 2088, 2104}));
    EXPECT_EQ(job.Page(Dut1, 70, 1), FromImage(job, 17, 1));
}

TEST(MtkWctV306, AUImageLastIsAnOrdinaryPartition)
{
    std::vector<Page> pages;
    for (u32 attribute : {0x00, 0x10}) {
        Job job(0xB9);
        Format5Layout(job.Geometry(kLittleDevice));
        job.Parameter("MTK Partition 6 Attribute", attribute).BadBlocks(Dut1, {1, 21});
        ASSERT_TRUE(job.ProgramAndVerify());
        pages.push_back(job.Page(Dut1, 15, 1));
        pages.push_back(job.Page(Dut1, 15, 2));
    }
    EXPECT_EQ(pages[2], pages[0]);
    EXPECT_EQ(pages[3], pages[1]);
    EXPECT_THAT(Words(pages[0], 128, 2), ElementsAre(kNone, kNone));
}

TEST(MtkImFile, TheHeaderMustNameTheDevicesBlockAndPage)
{
    constexpr sim::Geometry kDevice = {.blocks = 128, .pagesPerBlock = 64};
    const struct {
        u32 word0, word2;
        const char* refusal;
    } cases[] = {
        {128 * 65536 + 2048, 8, nullptr},
        {64 * 65536 + 2048, 8, "IM File is unmatch with device"},
        {128 * 65536 + 512, 8, "IM File is unmatch with device"},
        {128 * 65536 + 2048, 0x108, "IM File is not supported"},
    };
    for (const auto& [word0, word2, refusal] : cases) {
        Job job(0xE8);
        ImFile().WriteTo(job.Geometry(kDevice));
        PutWords(job, 0, {word0, 0, word2});
        if (refusal) {
            EXPECT_FALSE(job.PowerCycle()) << refusal;
            EXPECT_THAT(job, EndedWithError(553, refusal));
        } else {
            EXPECT_TRUE(job.PowerCycle());
        }
    }
}

TEST(MtkWct, ABadBlockJustBehindTheFileSystemDoesNotCount)
{
    Job job(0xB2);
    Format4Layout(job.Geometry(kTwoRegionDevice), 3);
    // One region from block 32 on, and three blocks for it: 241 bad blocks may lie in it.
    job.Parameter("FileSystem Physical number of Blocks", 256).MaxBad(250);
    PutWords(job, OffsetOf(job, 1, 1), {3, 0, 1, 2});
    job.BadRun(Dut1, 40, 241).BadBlocks(Dut1, {288}).BadRun(Dut3, 40, 242);

    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_THAT(job, Logged("Found too many bad blocks in FS area: 242, on DUT2, max allowed is 241 \n"));
    EXPECT_THAT(Placement(job, Dut1, 14, 4), ElementsAre(33, 34, 35, 32));
}

} // namespace
