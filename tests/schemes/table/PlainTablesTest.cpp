// The schemes that write a table or a list and never read it back.

#include "tests/schemes/table/Target.h"

using namespace target;

namespace {

constexpr u32 kSkip = 0xE3, kPartitioned = 0xF4, kReplacing = 0xAE, kList = 0xED;

/// The line parities of one kind for position bits 0 to 11.
u32 LineParities(const Data& data, u32 value)
{
    u32 bits = 0;
    for (u32 field = 0; field < 12; ++field)
        bits |= LineParity(data, field, value) << field;
    return bits;
}

void ExpectCopy(Job& job, int dut, u32 block, u8 copy, const Blocks& bad)
{
    SCOPED_TRACE(Format("block %d", block));
    Data header(2048, 0xFF);
    std::fill_n(header.begin(), 31, 0);
    std::ranges::copy(Data{'B', 'B', 'T', 0, 0, 0, 0, 0, copy, 0, 0, 0, 0, 2, 0, 0, u8(bad.size())}, header.begin());
    EXPECT_EQ(job.Main(dut, block, 0), header);
    EXPECT_EQ(BadIn(job.Page(dut, block, 1), 0, 2048), bad);

    for (u32 page : {0, 1}) {
        Data spare(64, 0xFF);
        for (u32 eighth = 0; eighth < 8; ++eighth) {
            const Data data = Cut(job.Page(dut, block, page), 256 * eighth, 256);
            const u32 set = LineParities(data, 1), clear = LineParities(data, 0);
            const u32 guard = (std::popcount(set >> 1) + (clear >> 1)) & 1;
            spare[2 * eighth] = u8(set);
            spare[2 * eighth + 1] = u8(set >> 8 | (clear & 3) << 4 | guard << 7);
        }
        EXPECT_EQ(job.Spare(dut, block, page), spare);
    }
}

TEST(TwoCopyTable, TakesTheTwoHighestGoodBlocksAndLeavesThePaddingOut)
{
    Job job = NewJob(kSkip);
    job.PatternBlocks(58).SelectAll().Patch(63, 2, 0, {0x12}).BadBlocks(Dut2, {5, 61, 63}).Mark(Dut3, 9, 0, 2048 + 48);
    ASSERT_TRUE(job.ProgramAndVerify());
    ExpectCopy(job, Dut1, 63, 0, {});
    ExpectCopy(job, Dut1, 62, 1, {});
    ExpectCopy(job, Dut2, 62, 0, {5, 61, 63});
    ExpectCopy(job, Dut2, 60, 1, {5, 61, 63});
    ExpectCopy(job, Dut3, 63, 0, {9});
    EXPECT_THAT(job.Page(Dut2, 62, 2), StartsWithBytes("\x12\xFF"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 58, 57));
    ASSERT_TRUE(job.Read(Dut2, 58));
    EXPECT_TRUE(ReadsBack(job, 57));
}

TEST(TwoCopyTable, WritesDataBehindTheSkipAreaAtItsOwnNumber)
{
    Job job = NewJob(kSkip);
    job.Patch(59, 3, 0, {0x12}).Deselect(12, 47).BadBlocks(Dut1, {5}).BadBlocks(Dut2, {59}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job.Page(Dut1, 59, 3), StartsWithBytes("\x12\xFF"));
}

TEST(TwoCopyTable, StandsAbovePartitions)
{
    Job job = NewJob(kPartitioned);
    Qmp(job, {{0, 5, 4}, {8, 11, 2}}).BadBlocks(Dut1, {8, 11, 62}).BadBlocks(Dut2, {8, 9, 11}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 1 on DUT3 \n"));
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 3, 9, 10, 61, 63));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 10, 9));
    ExpectCopy(job, Dut1, 63, 0, {8, 11, 62});
    ExpectCopy(job, Dut1, 61, 1, {8, 11, 62});
    ASSERT_TRUE(job.Read(Dut1));
    EXPECT_TRUE(ReadsBack(job, 9));
}

/// The spare area of a table page in 8-bit order, without the fields of page 0.
Data CodedSpare(const Data& page)
{
    Data spare(64, 0xFF);
    for (u32 sector = 0; sector < 4; ++sector) {
        const Data data = Cut(page, 512 * sector, 512);
        const u32 set = LineParities(data, 1), clear = LineParities(data, 0);
        std::ranges::copy(Data{u8(clear), u8(set), u8(set >> 8 << 4 | clear >> 8)}, spare.begin() + 40 + 3 * sector);
    }
    return spare;
}

TEST(Replacing, RecordsEachReplacementOnEitherBus)
{
    for (const sim::Geometry& geometry : {kLittle, kLittleWide}) {
        // The reserve begins at block 1089. Blocks from 1024 on are in the map's second page.
        Job job = NewJob(kReplacing, geometry, 1100);
        job.Parameter("Check BB Marker In DataFile", 0).BadBlocks(Dut1, {3, 10, 1030, 1089, 1098});
        ASSERT_TRUE(job.ProgramAndVerify());
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1090, 3));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1091, 10));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 11, 11));

        const auto inOrder = [&](const Data& bytes) { return geometry.busBits == 16 ? Swapped(bytes) : bytes; };
        Data map[2] = {Data(2048, 0xFF), Data(2048, 0xFF)};
        map[0][6] = 1, map[0][20] = 2, map[1][12] = 3;
        map[0][7] = map[0][21] = map[1][13] = 0;
        const std::pair<u32, std::string> tables[] = {
            {1099, "fN0i"}, {1097, "bB0t"}, {1096, "t1Bb"}, {1095, "bB0m"}, {1094, "m1Bb"}};
        for (const auto& [block, marker] : tables) {
            SCOPED_TRACE(Format("%s on %d bits", marker.c_str(), geometry.busBits));
            const Data first = inOrder(job.Main(Dut1, block, 0));
            Data spare = inOrder(CodedSpare(first));
            spare[1] = 0;
            std::ranges::copy(marker, spare.begin() + 60);
            EXPECT_EQ(job.Spare(Dut1, block, 0), spare);
            if (block > 1095) {
                EXPECT_THAT(BadIn(first, 0, 2048), ElementsAre(3, 10, 1030, 1089, 1098));
                EXPECT_TRUE(job.IsErased(Dut1, block, 1));
            } else {
                EXPECT_EQ(first, map[0]);
                EXPECT_EQ(job.Main(Dut1, block, 1), inOrder(map[1]));
                EXPECT_EQ(job.Spare(Dut1, block, 1), inOrder(CodedSpare(map[1])));
                EXPECT_TRUE(job.IsErased(Dut1, block, 2));
            }
        }
    }
}

TEST(Replacing, ReadsThroughTheReplacementsAndNeedsRoomForItsTables)
{
    Job job = NewJob(kReplacing);
    ASSERT_TRUE(job.ImageAreaBlocks(10).PatternBlocks(10).BadBlocks(Dut1, {3}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 4, 5, 6, 7, 8, 9, 53));
    ASSERT_TRUE(job.Read(Dut1));
    EXPECT_TRUE(ReadsBack(job, 3));
}

TEST(Replacing, KeepsTheEntriesOfAMapThatEndsInsideASmallPage)
{
    Job job = NewJob(kReplacing, {.pagesPerBlock = 16, .mainWords = 512, .maxBad = 6}, 300);
    ASSERT_TRUE(job.BadBlocks(Dut1, {260}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 295, 1), HasBytesAt(6, "\xFF\xFF\x00\x00\xFF"));
}

TEST(Replacing, RefusesAMapLongerThanABlock)
{
    // 256 entries a page and 16 pages a block: the reserve, M + 5 blocks below the end, begins at block 4096 at most.
    constexpr sim::Geometry kSmallPages = {.pagesPerBlock = 16, .mainWords = 512, .spareWords = 48, .maxBad = 6};
    Job fits = NewJob(kReplacing, kSmallPages, 4107), beyond = NewJob(kReplacing, kSmallPages, 4108);
    EXPECT_TRUE(fits.PowerCycle());
    beyond.PowerCycle();
    EXPECT_THAT(beyond, EndedWithError(553, "BBM table is larger than one block"));
}

/// Whether the CRC behind the first `length` bytes, and the parity of every sector, hold.
bool IsSealed(const Data& page, u32 length)
{
    u16 crc = 0x4F4E;
    for (u32 bit = 0; bit < 8 * length; ++bit)
        crc = crc << 1 ^ ((crc >> 15 ^ page[bit / 8] >> (7 - bit % 8)) & 1 ? 0x8005 : 0);
    bool sealed = (page[length + 1] << 8 | page[length]) == crc;
    for (u32 sector = 0; sector < 4; ++sector)
        sealed &= IsSoundBchSector(page, sector, 2052 + 14 * sector, 0x201B, 8) && page[2065 + 14 * sector] == 0xFF;
    return sealed;
}

TEST(BadBlockListPages, HeadBlockZero)
{
    Job job = NewJob(kList, kLittle, 512);
    ASSERT_TRUE(Qmp(job, {{0, 5, 4}}).BadBlocks(Dut2, {1, 300}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 0, 0), StartsWithBytes("\xBA\xDD\xB1\x0C\x00\x00\x34\xF7\xFF"));
    for (u32 page : {0, 1, 2}) {
        const Data list = job.Page(Dut2, 0, page);
        EXPECT_THAT(list, StartsWithBytes("\xBA\xDD\xB1\x0C\x00\x02\x00\x01\x01\x2C"));
        EXPECT_THAT(list, IsFilled(12, 2040));
        EXPECT_TRUE(IsSealed(list, 10));
    }
    Data status(2020, 0xFF);
    std::ranges::copy(BytesOf("STAT\0\2\0\1\0\1\0\0\0\0\0\0"), status.begin());
    std::fill_n(status.begin() + 1266, 4, 0);
    EXPECT_THAT(job.Page(Dut2, 0, 3), StartsWithBytes(status));
    EXPECT_TRUE(IsSealed(job.Page(Dut2, 0, 3), 2020));
    EXPECT_THAT(job.ImagePage(0, 4), StartsWithBytes(job.Page(Dut2, 0, 4)));
    ASSERT_TRUE(job.Read(Dut2, 4));
    EXPECT_TRUE(ReadsBack(job, 3));
}

TEST(BadBlockListPages, HoldAtMost1020BlocksAndNeedNoPartition)
{
    Job job = NewJob(kList, kLittle, 1100);
    Qmp(job, {{4, 5, 1}}).MaxBad(1050).BadRun(Dut1, 10, 1020).BadRun(Dut2, 10, 1021).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(2044, "\x04\x05"));
    EXPECT_TRUE(IsSealed(job.Page(Dut1, 0, 0), 2046));
}

TEST(BadBlockListPages, RejectASocketWithABadBlockThatAnEntryCannotHold)
{
    Job job = NewJob(kList, kLittle, 65540);
    Qmp(job, {{0, 5, 4}}).BadBlocks(Dut1, {65535}).BadBlocks(Dut2, {65536}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
}

TEST(PlainTables, RefuseDevicesThatTheirFormatsDoNotFit)
{
    const std::pair<u32, sim::Geometry> cases[] = {
        {kSkip, kSmallPageDevice},
        {kSkip, {.busBits = 16}},
        {kPartitioned, {.blocks = 8193}},
        {kReplacing, {.spareWords = 55}},
        {kList, {.mainWords = 4096}},
        {kList, {.spareWords = 63}},
        {kReplacing, {.mainWords = 4096, .spareWords = 67}},
    };
    for (const auto& [id, geometry] : cases) {
        Job job = NewJob(id, geometry);
        Qmp(job, {{0, 5, 4}}).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "Not supported NAND GEOMETRY ")) << std::hex << id;
    }
    EXPECT_TRUE(NewJob(kReplacing, {.spareWords = 56}).PowerCycle()) << "the codes and the marker fill the spare area";
    Job large = NewJob(kReplacing, kLittle, 8193);
    large.PowerCycle();
    EXPECT_THAT(large, EndedWithError(553, "BBM table is larger than one block"));
}

TEST(PlainTables, NeedEveryAttributeAndTheWorkSpace)
{
    for (u32 id : {kPartitioned, kList}) {
        Job job = NewJob(id);
        Qmp(job, {{0, 5, 4}}).WithoutParameter("QMP Partition 16 Attribute").PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "Missing parameter: QMP Partition 16 Attribute"));
        Qmp(job, {{0, 64, 4}}).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "Partition End Address exceeds device size."));
        job.Description().workSpaceBlocks = 0;
        Qmp(job, {{0, 5, 4}}).PowerCycle();
        EXPECT_THAT(job, EndedWithError(545, "Work Space not large enough, check Database !!!"));
    }
}

} // namespace
