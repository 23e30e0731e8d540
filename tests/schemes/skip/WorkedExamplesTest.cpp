// The worked examples of the skip and device-specific schemes, with their own numbers.

#include "tests/support/Places.h"

using testing::Contains;
using testing::ElementsAre;

namespace {

std::vector<u32> Range(u32 first, u32 end)
{
    std::vector<u32> blocks;
    for (u32 block = first; block < end; ++block)
        blocks.push_back(block);
    return blocks;
}

std::vector<u32> Joined(std::vector<u32> first, const std::vector<u32>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(SkipExamples, MlcLeavesPagesOfTheFirstBlockOut)
{
    Job job(0x62);
    ASSERT_TRUE(job.Sockets({Dut1}).PatternBlocks(2).ProgramAndVerify());
    std::vector<u32> erased;
    for (u32 block : {0, 1}) {
        for (u32 page = 0; page < 64; ++page) {
            if (job.IsErased(Dut1, block, page))
                erased.push_back(64 * block + page);
        }
    }
    EXPECT_THAT(erased, ElementsAre(2, 3, 4, 5));
}

TEST(SkipExamples, SimpleVariants)
{
    // Block 0 only: the blocks up to the last but one are deselected, the last one is left to the user.
    Job block0(0xD1);
    ASSERT_TRUE(block0.SelectAll().PatternBlocks(1).PowerCycle());
    EXPECT_TRUE(block0.IsSelected(0));
    EXPECT_FALSE(block0.IsSelected(1));
    EXPECT_FALSE(block0.IsSelected(1022));
    EXPECT_TRUE(block0.IsSelected(1023));

    // A private area of the most that 20 bad blocks leave cuts a full image.
    Job privateArea(0x6B);
    privateArea.Geometry(kShortBlocks).Sockets({Dut1}).PatternBlocks(1024).Parameter("Blocks of Private Area", 1004);
    ASSERT_TRUE(privateArea.ProgramAndVerify());
    EXPECT_EQ(privateArea.ProgrammedBlocks(Dut1), Range(0, 1004));

    // The Atmel record is the skip scheme under another name.
    for (const auto& [id, name] : {std::pair{0x01u, "Skip Bad Blocks"}, {0xB5u, "Skip with Atmel BBM Largepage"}}) {
        Job job(id);
        ASSERT_TRUE(job.BadBlocks(Dut1, {3, 4}).ProgramAndVerify());
        EXPECT_THAT(job, Logged(std::string("Bad blocking scheme = ") + name));
        ExpectPlaces(job, Dut1, {{2, 2}, {3, 5}, {5, 7}});
    }
}

TEST(SkipExamples, SpecialMarksAndProtectedAreasPlaceLikeTheSkipScheme)
{
    // Two bad blocks from `pair` on; Inventec's blocks 0 to 9 must all be good.
    const struct {
        u32 id;
        std::vector<std::pair<std::string, u32>> settings;
        u32 pair = 3;
    } cases[] = {
        {0x3C, {{"Bad Block Marker Offset", 0}}},
        {0x96, {}},
        {0x92, {}},
        {0x58, {}, 12},
        {0x5E, {{"Required good block area: Start block", 20}, {"Required good block area: Number of blocks", 5}}},
    };
    for (const auto& [id, settings, pair] : cases) {
        Job job(id);
        job.Geometry(kShortBlocks).Sockets({Dut1, Dut2}).PatternBlocks(1024).Parameters(settings);
        ASSERT_TRUE(job.BadBlocks(Dut1, {pair, pair + 1}).BadBlocks(Dut2, {10}).ProgramAndVerify()) << std::hex << id;
        ExpectPlaces(job, Dut1, {{pair - 1, pair - 1}, {pair, pair + 2}, {pair + 2, pair + 4}});
        ExpectPlaces(job, Dut2, {{9, 9}, {10, 11}});
        EXPECT_EQ(job.ProgrammedBlocks(Dut2).size(), 1004u) << std::hex << id;
    }
}

TEST(SkipExamples, RequiredGoodAreaOfNoBlocksProtectsNothing)
{
    Job job(0x5E);
    job.Parameters({{"Required good block area: Start block", 20}, {"Required good block area: Number of blocks", 0}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {19, 20, 24, 25}).PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 4> 19, 20, 24, 25,"));
}

TEST(SkipExamples, ZonesOf1000LogicalBlocks)
{
    const struct {
        u32 id;
        u32 blocks;
        std::vector<u32> bad;
        std::vector<Place> places;
        std::size_t programmed;
    } cases[] = {
        {0x15, 1024, {5}, {{0, 0}, {4, 4}, {5, 6}, {1000, 1001}}, 1001},
        {0x15, 2048, {}, {{1000, 1000}, {1001, 1024}, {2000, 2023}}, 2001},
        {0x36, 2048, {}, {{999, 999}, {1000, 1024}}, 2000},
        // A bad block in zone 0 leaves zone 1 alone; one in zone 1 shifts the blocks from its place on.
        {0x36, 2048, {10, 1030}, {{1000, 1024}, {1005, 1029}, {1006, 1031}, {1999, 2024}}, 2000},
    };
    for (const auto& c : cases) {
        Job job(c.id);
        job.Geometry({.blocks = c.blocks, .pagesPerBlock = 2}).Sockets({Dut1}).PatternBlocks(c.blocks);
        ASSERT_TRUE(job.BadBlocks(Dut1, c.bad).ProgramAndVerify());
        ExpectPlaces(job, Dut1, c.places);
        EXPECT_EQ(job.ProgrammedBlocks(Dut1).size(), c.programmed) << std::hex << c.id << std::dec << ", " << c.blocks;
    }
}

TEST(SkipExamples, ZoneOfA1500BlockDevice)
{
    // One zone; logical blocks from 1001 on go to the blocks behind it.
    Job job(0x15);
    job.Geometry({.blocks = 1500, .pagesPerBlock = 2}).Sockets({Dut1}).PatternBlocks(1500);
    ASSERT_TRUE(job.ProgramAndVerify());
    ExpectPlaces(job, Dut1, {{1000, 1000}, {1001, 1024}, {1476, 1499}});
    EXPECT_EQ(job.ProgrammedBlocks(Dut1), Joined(Range(0, 1001), Range(1024, 1500)));

    job.NewDevices().BadBlocks(Dut1, {1100}).Program();
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(SkipExamples, Mode5ListsTheBadBlocksLowByteFirst)
{
    Job mode5(0x48);
    ASSERT_TRUE(mode5.Select(1004).PatternBlocks(2).BadBlocks(Dut1, {0x123, 0x200}).ProgramAndVerify());
    EXPECT_THAT(mode5.Page(Dut1, 0, 0), HasBytesAt(16, "\x03\x00\x00\x00\x23\x01\x00\x02\xFF"));
}

TEST(SkipExamples, ModeTableLeavesAFullImageNoRoomForTheMostBadBlocks)
{
    Job full(0x48);
    full.Geometry(kShortBlocks).Sockets({Dut1}).PatternBlocks(1024).BadRun(Dut1, 10, 20).Program();
    EXPECT_THAT(full, EndedWithError(40));
}

TEST(SkipExamples, PalmOneTableWithoutBadBlocks)
{
    Job job(0x27);
    ASSERT_TRUE(job.Sockets({Dut1}).PatternBlocks(1).ProgramAndVerify());
    std::vector<u8> main = BytesOf("\xCE\xFA\xAD\xBA\x00\x00\x00\x00\xAF\xDE\xFE\xCA");
    main.resize(2048, 0xFF);
    EXPECT_EQ(job.Main(Dut1, 0, 15), main);
    EXPECT_EQ(job.Spare(Dut1, 0, 15)[0], 0xFF);
}

TEST(SkipExamples, PalmOneNeedsTwoGoodBlocksOfTheFirstThree)
{
    Job job(0x27);
    job.BadBlocks(Dut1, {0, 1, 2}).BadBlocks(Dut2, {0, 3}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2));
    EXPECT_THAT(job.EventLog(), Contains(testing::HasSubstr("Too many early bad blocks")).Times(1));
    EXPECT_THAT(job, Logged("Too many early bad blocks on Skt4"));
    EXPECT_THAT(job, Logged("Block 0 is bad on Skt3"));
}

TEST(SkipExamples, ReMarkAtTheFirstSpareByte)
{
    Job job(0xEE);
    job.Sockets({Dut1}).PatternBlocks(1).Parameter("Check BB Marker In DataFile", 0);
    ASSERT_TRUE(job.Parameter("BB: mark position", 0).ProgramAndVerify());
    for (u32 page : {0, 1, 60, 62}) {
        EXPECT_THAT(job.Page(Dut1, 1023, page), HasBytesAt(2047, {0xFF, 0x00, 0xFF})) << page;
        EXPECT_EQ(job.Page(Dut1, 1023, page)[2096], 0xFF);
    }
}

TEST(SkipExamples, BlockMapInBlock0)
{
    Job job(0xF7);
    job.Geometry(kShortBlocks).Sockets({Dut1, Dut2}).PatternBlocks(1004).BadBlocks(Dut2, {5});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Entry 0 is the map block, entry i + 1 the place of image block i, and the last one names the map block again.
    std::vector<u32> entries = Joined(Range(0, 1004), {0});
    std::vector<u8> map(2112, 0xFF);
    for (u32 index = 0; index < entries.size(); ++index) {
        map[2 * index] = u8(entries[index] >> 8);
        map[2 * index + 1] = u8(entries[index]);
    }
    EXPECT_EQ(job.Page(Dut1, 0, 0), map);
    EXPECT_EQ(job.ProgrammedBlocks(Dut1), Range(0, 1004));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1003, 1002));
    EXPECT_TRUE(job.IsErased(Dut1, 0, 1));

    const std::vector<u8> moved = job.Page(Dut2, 0, 0);
    EXPECT_THAT(moved, HasBytesAt(8, {0x00, 0x04, 0x00, 0x06, 0x00, 0x07}));
    EXPECT_THAT(moved, HasBytesAt(2006, {0x03, 0xEC, 0x00, 0x00, 0xFF}));

    Job ended(0xF7);
    ASSERT_TRUE(ended.SelectAll().PatternBlocks(1).Parameter("Special partition end block", 600).PowerCycle());
    EXPECT_TRUE(ended.IsSelected(599));
    EXPECT_FALSE(ended.IsSelected(600));
    EXPECT_FALSE(ended.IsSelected(1002));
    EXPECT_TRUE(ended.IsSelected(1003));
    EXPECT_FALSE(ended.IsSelected(1004));
}

TEST(SkipExamples, PalmPartitionsSkipIntoTheirReserves)
{
    Job job(0x5D);
    job.Geometry(kShortBlocks)
        .PatternBlocks(102)
        .Parameters({{"PMP: BootCode Parition MaxBB", 2},
                     {"PMP: Tokens Parition MaxBB", 5},
                     {"PMP: Tokens Parition Physical Block starts", 10},
                     {"PMP: OS Image Parition Physical Block starts", 100}});
    job.BadBlocks(Dut2, {3}).BadBlocks(Dut3, {12}).BadBlocks(Dut4, {1, 2, 3}).ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut4));
    EXPECT_THAT(job, Logged("too many bad blocks#3 in bootcode partition on DUT4"));
    EXPECT_EQ(job.ProgrammedBlocks(Dut1), Joined(Joined(Range(0, 8), Range(10, 95)), {100, 101}));
    ExpectPlaces(job, Dut1, {{7, 7}, {10, 10}});
    ExpectPlaces(job, Dut2, {{2, 2}, {3, 4}, {7, 8}, {10, 10}});
    ExpectPlaces(job, Dut3, {{7, 7}, {10, 10}, {11, 11}, {12, 13}});
    EXPECT_TRUE(job.IsErased(Dut3, 8) && job.IsErased(Dut3, 9));

    // A bad block at the tokens partition's first block is one of that partition's.
    job.NewDevices().BadRun(Dut1, 10, 6).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job, Logged("too many bad blocks#6 in tokens partition on DUT1"));

    // All of the boot partition may be reserve, but not all of the tokens partition.
    EXPECT_TRUE(job.NewDevices().Parameter("PMP: BootCode Parition MaxBB", 10).PowerCycle());
    job.Parameter("PMP: Tokens Parition MaxBB", 90).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"));
}

TEST(SkipExamples, PhoenixFileSystemStartsAtBlock8)
{
    Job job(0xCB);
    job.Geometry(kShortBlocks).Sockets({Dut1, Dut2}).PatternBlocks(12).BadBlocks(Dut2, {2, 9});
    ASSERT_TRUE(job.SelectAll().PowerCycle());
    EXPECT_TRUE(job.IsSelected(999));
    EXPECT_FALSE(job.IsSelected(1000));

    ASSERT_TRUE(job.Deselect(12, 1012).ProgramAndVerify());
    ExpectPlaces(job, Dut1, {{3, 3}, {4, 8}});
    ExpectPlaces(job, Dut2, {{2, 3}, {3, 4}, {4, 8}, {5, 10}});

    // On a 16-bit device only a warning is added.
    Job wide(0xCB);
    wide.Geometry({.pagesPerBlock = 4, .mainWords = 1024, .spareWords = 32, .busBits = 16}).PatternBlocks(12);
    ASSERT_TRUE(wide.BadBlocks(Dut2, {2, 9}).ProgramAndVerify());
    EXPECT_THAT(wide, Logged("Warning: Mixed style for 16bit device has not been implemented yet."));
    ExpectPlaces(wide, Dut2, {{2, 3}, {3, 4}, {4, 8}, {5, 10}});

    // A partition of 1000 leaves room for 16 bad blocks.
    Job full(0xCB);
    full.Parameter("Phoenix FileSystem Partition Length", 1000).BadRun(Dut1, 100, 16).BadRun(Dut2, 100, 17);
    full.PowerCycle();
    EXPECT_THAT(full.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(full, Logged("Not enough blocks in partition 1 on skt 3"));
}

/// A reserve entry of the map sectors, as stored.
std::vector<u8> Entries(const std::vector<u32>& values)
{
    std::vector<u8> bytes;
    for (u32 value : values)
        bytes.insert(bytes.end(), {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)});
    return bytes;
}

TEST(SkipExamples, MapSectorsDescribeTheReserve)
{
    Job job(0xD6);
    job.Geometry(kShortBlocks).BadBlocks(Dut2, {10, 11});
    ASSERT_TRUE(job.ProgramAndVerify());

    // Blocks 1002 and 1003 hold the maps; 1004 to 1023 are free.
    std::vector<u32> free(120, 0xFFFFFFFF);
    std::fill_n(free.begin(), 22, 0x00FFFFFF);
    free[0] = free[1] = 0x00FFFFFC;
    for (u32 block : {1002, 1003})
        EXPECT_THAT(job.Page(Dut1, block, 0), HasBytesAt(12, Entries(free))) << block;

    std::vector<u32> used = free;
    used[20] = 11;
    used[21] = 10;
    EXPECT_THAT(job.Page(Dut2, 1002, 0), HasBytesAt(12, Entries(used)));
    ExpectPlaces(job, Dut2, {{10, 1023}, {11, 1022}});
}

TEST(SkipExamples, HyundaiReservesByTheDevicesSize)
{
    Job job(0xDA);
    job.Geometry({.blocks = 2048, .pagesPerBlock = 4}).Select(2005, 43);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.IsSelected(2005));
    EXPECT_FALSE(job.IsSelected(2006));
    EXPECT_FALSE(job.IsSelected(2045));

    // Every byte of the table page has even parity but the first two, whose XOR is 0xFF.
    std::vector<u8> table(2112, 0xFF);
    std::ranges::copy(BytesOf("\x81\x7E\x00\x00"), table.begin());
    for (u32 block : {2046, 2047})
        EXPECT_EQ(job.Page(Dut1, block, 0), table) << block;
}

TEST(SkipExamples, OneExtraLogicalBlock)
{
    Job job(0xF2);
    job.Geometry(kShortBlocks).Sockets({Dut1}).PatternBlocks(2000);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.ProgrammedBlocks(Dut1).size(), 1005u);
}

} // namespace

/// The management page's area entries: the byte address of each area's block, high byte first.
std::vector<u32> VoicemateAreas(Job& job)
{
    const std::vector<u8> page = job.Page(Dut1, 0, 0);
    std::vector<u32> entries;
    for (u32 at = 10; at + 4 <= 124; at += 4)
        entries.push_back(u32(page[at]) << 24 | page[at + 1] << 16 | page[at + 2] << 8 | page[at + 3]);
    return entries;
}

/// A field of a DPS page at data offset `data`: the page is four sectors of 512 data and 16 spare bytes.
u32 DpsByte(u32 data)
{
    return data + data / 512 * 16;
}

u32 DpsField(std::span<const u8> page, u32 data)
{
    const u32 at = DpsByte(data);
    return page[at] | page[at + 1] << 8 | page[at + 2] << 16 | u32(page[at + 3]) << 24;
}

TEST(SkipExamples, DpsPutsTheLastFourBlocksAtTheTop)
{
    Job job(0x54);
    job.Geometry({.pagesPerBlock = 2}).Sockets({Dut1, Dut2, Dut3}).PatternBlocks(1024);
    ASSERT_TRUE(job.BadBlocks(Dut2, {1023}).BadBlocks(Dut3, {1021}).ProgramAndVerify());
    EXPECT_EQ(job.ProgrammedBlocks(Dut1).size(), 1004u);

    const struct {
        int dut;
        std::array<u32, 4> top; ///< of logical blocks 1000 to 1003
    } cases[] = {{Dut1, {1020, 1021, 1022, 1023}}, {Dut2, {1019, 1020, 1021, 1022}}, {Dut3, {1019, 1020, 1022, 1023}}};
    for (const auto& [dut, top] : cases) {
        for (u32 logical = 1000; logical < 1004; ++logical)
            EXPECT_TRUE(std::ranges::equal(job.Page(dut, top[logical - 1000], 1), job.ImagePage(logical, 1)))
                << "DUT" << dut + 1 << ", logical block " << logical;
    }

    ASSERT_TRUE(job.Read(Dut1));
    const std::size_t data = 1000 * job.Geometry().BlockBytes();
    EXPECT_TRUE(std::equal(job.Image().begin(), job.Image().begin() + data, job.ReadBack().begin()));
    EXPECT_THAT(job.ReadBack(), IsFilled(data, job.ReadBack().size() - data));
}

TEST(SkipExamples, Mx31PointsEachSocketsBootPagesAtItsBlocks)
{
    // Pages 0 to 7 of each of the four top blocks are the boot pages; the pages behind them tell the blocks apart.
    Job job(0x86);
    job.Geometry({.pagesPerBlock = 16}).Sockets({Dut1, Dut2, Dut3}).PatternBlocks(1024);
    job.Patch(1020, 0, 0, {0xB1, 0xB1, 0x0D, 0x40}).Patch(1020, 0, DpsByte(100), {1, 0, 0, 0, 10, 0, 0, 0});
    for (u32 record = 1; record < 16; ++record)
        job.Patch(1020, 0, DpsByte(100 + 48 * record), {255, 0, 0, 0});
    // A sector of zeros whose first three spare bytes are zeros too.
    job.Patch(1020, 1, 0, std::vector<u8>(515, 0x00));
    ASSERT_TRUE(job.BadBlocks(Dut2, {1022}).BadBlocks(Dut3, {5}).ProgramAndVerify());

    EXPECT_TRUE(job.IsSelected(999));
    EXPECT_FALSE(job.IsSelected(1000));
    EXPECT_FALSE(job.IsSelected(1019));
    EXPECT_TRUE(job.IsSelected(1020));
    for (u32 block = 1020; block < 1024; ++block) {
        const std::vector<u8> copy = job.Page(Dut1, block, 0);
        EXPECT_EQ(DpsField(copy, 52), 1000u) << block;
        EXPECT_EQ(DpsField(copy, 104), 10u) << block;
    }
    EXPECT_THAT(job.Page(Dut1, 1020, 1), HasBytesAt(512 + 6, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}));

    const std::vector<u8> shifted = job.Page(Dut3, 1020, 0);
    EXPECT_EQ(DpsField(shifted, 104), 11u);
    EXPECT_EQ(DpsField(shifted, 68), 1u);
    for (const auto& [logical, physical] : {std::pair{1020u, 1019u}, {1021, 1020}, {1022, 1021}, {1023, 1023}})
        EXPECT_TRUE(std::ranges::equal(job.Page(Dut2, physical, 8), job.ImagePage(logical, 8))) << logical;
}

TEST(SkipExamples, Imx51SelectsADataPartitionAndTheTwoTables)
{
    // 0x20000 bytes to a block: the partition holds blocks 0 to 31, with data in 0 to 7.
    Job job(0xC5);
    job.Parameters({{"SMP Partition Number", 1},
                    {"SMP Partition 1 Start", 0},
                    {"SMP Partition 1 End", 0x3FFFFF},
                    {"SMP Partition 1 Length", 0x100000}});
    ASSERT_TRUE(job.SelectAll().PatternBlocks(1).PowerCycle());
    std::string found;
    for (u32 block : {0, 7, 8, 31, 32, 1021, 1022, 1023})
        found += job.IsSelected(block) ? '#' : '.';
    EXPECT_EQ(found, "##....##");
}

TEST(SkipExamples, VoicemateAreasOnLargePages)
{
    // A block of 64 pages of 2048 bytes has 0x20000 of them.
    constexpr u32 kBlock = 0x20000;
    Job fixed(0x33);
    ASSERT_TRUE(fixed.Geometry({.blocks = 2048}).Sockets({Dut1}).PatternBlocks(1).ProgramAndVerify());
    const std::vector<u32> areas = VoicemateAreas(fixed);
    EXPECT_THAT((std::array{areas[0], areas[2], areas[3], areas[4], areas[16], areas[17], areas[18]}),
                ElementsAre(1 * kBlock, 65 * kBlock, 67 * kBlock, 67 * kBlock, 79 * kBlock, 82 * kBlock, 82 * kBlock));

    Job languages(0x41);
    languages.Geometry({.blocks = 2048}).Sockets({Dut1}).PatternBlocks(1).Parameter("Voicemate2 - language cnt", 4);
    ASSERT_TRUE(languages.ProgramAndVerify());
    const std::vector<u32> regions = VoicemateAreas(languages);
    EXPECT_THAT((std::array{regions[17], regions[18], regions[19], regions[20], regions[21]}),
                ElementsAre(80 * kBlock, 84 * kBlock, 84 * kBlock, 88 * kBlock, 88 * kBlock));
}
