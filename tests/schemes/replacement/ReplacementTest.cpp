#include "schemes/replacement/VflContext.h"
#include "tests/schemes/replacement/Settings.h"

#include <bit>

using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

/// With bad blocks in the locked area, in the unlocked area and at both ends of the reserve of DUT 1.
Job XsrJob(u32 id, const sim::Geometry& geometry, void (*setUp)(Job&))
{
    Job job(id);
    setUp(job.Geometry(geometry));
    job.BadBlocks(Dut1, {9, 10, 112, 127});
    return job;
}

/// The Hamming code of a sector, one parity at a time: LP0 to LP17, then CP0 to CP5.
u32 Parities(std::span<const u8> page, u32 sector)
{
    u32 code = 0;
    for (u32 bit = 0; bit < 4096; ++bit) {
        const u32 address = bit >> 3 | (bit & 7) << 9;
        for (u32 k = 0; k < 12 && (page[sector * 512 + bit / 8] >> bit % 8 & 1); ++k)
            code ^= 1u << (2 * k + (address >> k & 1));
    }
    return code;
}

std::vector<u8> Le24(u32 value)
{
    return {u8(value), u8(value >> 8), u8(value >> 16)};
}

TEST(Gbbm2, WritesHeadersAndMapsOnSmallPages)
{
    for (u32 id : {0x21, 0x1C}) {
        Job job = XsrJob(id, kSmallPages128, SetUpGbbm2);
        ASSERT_TRUE(job.ProgramAndVerify());
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 125, 9) && job.HoldsImageBlock(Dut1, 115, 10));
        const auto header = job.Page(Dut1, 113, 1);
        EXPECT_THAT(header, AllOf(StartsWithBytes("ULOCKPCH\x01\x00\x72\x00"), IsFilled(12, 8, 0), IsFilled(20, 492),
                                  HasBytesAt(512, "\x00\x0E\x00\xFE\xFF\xFF"),
                                  HasBytesAt(518, Le24(Parities(header, 0))), HasBytesAt(521, "\x00\x00\xFF")));
        EXPECT_THAT(job.Page(Dut1, 113, 4), StartsWithBytes("\xFE\xFC\x01\x00\x0A\x00\x03\x00\xFF"));
        EXPECT_THAT(job.Page(Dut1, 126, 0), StartsWithBytes("LOCKPCHD\x01\x00\x7E\x00"));
        EXPECT_THAT(job.Page(Dut1, 126, 31),
                    AllOf(StartsWithBytes("\xFE\xFC\x01\x00\x09\x00\x0D\x00\xFF"), HasBytesAt(512, "\xFE\xFF\xFF")));
        EXPECT_THAT(job.Page(Dut2, 112, 4), StartsWithBytes("\xFE\xFC\x01\x00\xFF"));
        EXPECT_TRUE(job.IsErased(Dut1, 114));
    }
}

TEST(Gbbm2, BuildsLargePagesOnTheImagesOwn)
{
    Job job = XsrJob(0x1C, kSmallDevice, SetUpGbbm2);
    job.Parameter("LPCB location in image file", 1).WindowBlocks(1).Patch(127, 0, 1024, {0x5A});
    ASSERT_TRUE(job.Deselect(12, 100).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 113, 0), HasBytesAt(512, "ULOCKPCH\x01\x00\x72\x00"));
    EXPECT_THAT(job.Page(Dut1, 114, 0), HasBytesAt(512, "ULOCKPCH\x01\x00\x71\x00"));
    EXPECT_THAT(job.Page(Dut1, 126, 0), AllOf(StartsWithBytes("LOCKPCHD"), HasBytesAt(1024, {0x5A})));

    Job plain = XsrJob(0x21, kSmallDevice, SetUpGbbm2);
    plain.Program();
    EXPECT_THAT(plain, EndedWithError(552, "Under development."));

    Job swapped = XsrJob(0x21, kWide128, SetUpGbbm2);
    ASSERT_TRUE(swapped.ProgramAndVerify());
    EXPECT_THAT(swapped.Page(Dut1, 113, 1),
                AllOf(StartsWithBytes("\xFC\xFE\x00\x01\x00\x0A\x00\x03"), HasBytesAt(1024, "\xFC\xFE\x00\x01\xFF"),
                      HasBytesAt(2052, "\xFE\xFF")));
}

/// Both fronts of the reserve, blocks 482 to 511, meet bad blocks: its first block, and its last two of three.
Job WrittenUpcbDevice(const sim::Geometry& geometry)
{
    Job job(0x1C);
    job.Geometry(geometry).Sockets({Dut1}).PatternBlocks(512).SelectAll();
    job.Parameters({{"Unlocked area: Start block", 13},
                    {"RBA area: Start block", 482},
                    {"RBA area: Number of blocks", 30},
                    {"UBA area: Start block", 0},
                    {"OS: Start block", 0},
                    {"OS: Number of blocks", 0},
                    {"LPCB location in image file", 0},
                    {"Check BB Marker In DataFile", 0}});
    job.BadBlocks(Dut1, {5, 9, 20, 260, 261, 482, 484, 488, 507, 509, 511});
    return job;
}

TEST(Gbbm2, FailsAReadThatCannotTellItsPcbBlocksFromBadOnes)
{
    constexpr sim::Geometry kEightBit = {.blocks = 512, .pagesPerBlock = 32, .mainWords = 512, .spareWords = 16};
    sim::Geometry wide = kEightBit;
    wide.busBits = 16;
    // On 16 bits the page address of the first UPCB (483) and of the LPCB (510) stands where the scan looks for the
    // mark. Read by the scan's list, blocks 5, 20 and 260 would come back from the replacements of 9, 260 and 261.
    const struct {
        const char* what;
        sim::Geometry geometry;
        u32 detection;
        bool readable;
    } cases[] = {
        {"8-bit bus", kEightBit, 0, true},
        {"16-bit bus", wide, 0, false},
        {"16-bit bus, bad block detection 1", wide, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Job job = WrittenUpcbDevice(c.geometry);
        ASSERT_TRUE(job.ProgramAndVerify());
        job.Parameter("bad block detection", c.detection);
        if (c.readable) {
            ASSERT_TRUE(job.Read(Dut1, 512));
            const std::size_t dataBytes = std::size_t{482} * 32 * c.geometry.PageBytes();
            EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).first(dataBytes),
                                           std::span(job.Image()).first(dataBytes)));
            continue;
        }
        EXPECT_FALSE(job.Read(Dut1, 512));
        EXPECT_TRUE(job.Rejected(Dut1));
        EXPECT_THAT(job, Logged("Cannot tell PCB blocks from bad blocks 482, 483, 484, 509, 510, 511 on Skt4"));
    }
}

TEST(Gbbm22, KeepsTheFirst252BytesOfAnEpiaTextThatFillsItsField)
{
    const std::string longText(300, 'x');
    Job job = XsrJob(0x5F, kSmallDevice, SetUpGbbm22);
    ASSERT_TRUE(job.TextParameter("EPIAInf1", longText).TextParameter("EPIAInf2", "cd").ProgramAndVerify());
    // The EPIA sector stands in sector 2 of the page.
    EXPECT_THAT(job.Page(Dut1, 115, 0),
                AllOf(HasBytesAt(1024 + 8, std::vector<u8>(252, 'x')), HasBytesAt(1024 + 260, "cd\0\xFF")));
}

TEST(Gbbm22, WritesPartitionsEpiaAndMapsWithTheirCodes)
{
    for (u32 id : {0x5F, 0x70}) {
        Job job = XsrJob(id, kSmallDevice, SetUpGbbm22);
        ASSERT_TRUE(job.TextParameter("EPIAInf1", "ab").ProgramAndVerify());
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 124, 9) && job.HoldsImageBlock(Dut1, 117, 10));
        EXPECT_THAT(job.Page(Dut1, 115, 0), AllOf(StartsWithBytes("ULOCKPCH\x01\x00\x74\x00"),
                                                  HasBytesAt(1024, "\x44\x33\x22\x11\x07\0\0\0ab\0\xFF")));
        EXPECT_THAT(job.Page(Dut1, 116, 0), StartsWithBytes("ULOCKPCH\x01\x00\x73\x00"));
        EXPECT_THAT(job.Page(Dut1, 116, 1), HasBytesAt(512, "\xFE\xFC\x01\x00\x0A\x00\x05\x00\xFF"));
        EXPECT_THAT(
            job.Page(Dut1, 126, 0),
            AllOf(StartsWithBytes("LOCKPCHD\x01\x00\x7D\x00"),
                  HasBytesAt(1536, "XSRPARTI\x00\x10\x01\0\x01\0\0\0\x08\0\0\0\x22\0\0\0\0\0\x04\0\0\0\x10\0\xFF")));
        for (u32 page : {0, 1}) {
            const auto bytes = job.Page(Dut1, 126, page);
            for (u32 sector = 0; sector < 4; ++sector)
                EXPECT_THAT(bytes, AllOf(HasBytesAt(2048 + 16 * sector + 5, {0xFE}),
                                         HasBytesAt(2048 + 16 * sector + 8, Le24(~Parities(bytes, sector)))));
        }
        ASSERT_TRUE(job.Read(Dut1));
        EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).first(job.Image().size()), job.Image()));
    }
}

TEST(Gbbm22, PiaCountsOneEntryMoreAndAddsAParityByte)
{
    Job job = XsrJob(0x4D, kSmallDevice, SetUpGbbm22);
    ASSERT_TRUE(job.ProgramAndVerify());
    const auto page = job.Page(Dut1, 126, 0);
    EXPECT_THAT(page,
                AllOf(StartsWithBytes("LOCKPCHD\x01\x00\x7E\x00"),
                      HasBytesAt(1036, "\x02\0\0\0\x08\0\0\0\x22\0\0\0\x02\0\0\0\x08\0\0\0"), IsFilled(1056, 16, 0)));
    const u32 code = Parities(page, 2);
    EXPECT_THAT(
        page, AllOf(HasBytesAt(2088, Le24(~code)), HasBytesAt(2091, {u8(std::popcount(code & 3) == 1 ? 0xA0 : 0xF0)})));
    EXPECT_THAT(job, Logged("Partition info number is 1 "));
}

TEST(Gbbm22, AdiSkipsInItsBootArea)
{
    Job job = XsrJob(0xAC, kSmallDevice, SetUpGbbm22);
    job.BadBlocks(Dut2, {2, 3}).BadBlocks(Dut3, {1, 2, 5}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_THAT(job, Logged("need:3 blocks of padding on DUT2"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 7, 5) && job.HoldsImageBlock(Dut1, 124, 9));
    EXPECT_THAT(job.Page(Dut2, 127, 1), StartsWithBytes("\xFE\xFC\x01\x00\xFF"));
    const auto page = job.Page(Dut1, 126, 0);
    const u32 code = ~Parities(page, 0) & 0xFFFFFF;
    EXPECT_THAT(page,
                AllOf(HasBytesAt(1024, "XSRPARTI\0\0\x01\0\x01\0"), HasBytesAt(2056, Le24(code >> 4 | code << 20))));
}

TEST(Xsr, HandsOutTheWholeReserveWithoutOverflow)
{
    // Limit 10: the reserve's 16 blocks hold the six PCBs and ten replacements.
    Job job(0x4D);
    SetUpGbbm22(job.Geometry(kSmallDevice));
    job.BadBlocks(Dut1, {1, 2, 3, 4, 20, 21, 22, 23, 24, 25}).BadBlocks(Dut2, {1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25});
    job.ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("To many bad blocks on Skt3"));
    // The locked area's from below the two top PCBs down, the unlocked area's from above the four low ones up.
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 125, 1) && job.HoldsImageBlock(Dut1, 122, 4));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 116, 20) && job.HoldsImageBlock(Dut1, 121, 25));
}

TEST(Xsr, RejectsASocketWhoseMapCannotHoldItsBadBlocks)
{
    const std::pair<u32, u32> cases[] = {{0x4D, 127}, {0x5F, 254}};
    for (const auto& [id, capacity] : cases) {
        SCOPED_TRACE(Format("%X", id));
        Job job(id);
        SetUpGbbm22(job.Geometry({.blocks = 1024}));
        job.Parameters({{"RBA area: Start block", 400}, {"RBA area: Number of blocks", 624}});
        job.BadRun(Dut1, 10, capacity).BadRun(Dut2, 10, capacity + 1).ProgramAndVerify();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_TRUE(job.Rejected(Dut2));
        EXPECT_THAT(job, Logged(Format("Map table is too small for %d blocks on DUT2 \n", capacity + 1)));

        // The UBMP sits in the third low PCB, block 402; block 10 went to the first replacement, 404.
        const auto maps = job.Page(Dut1, 402, 1);
        EXPECT_THAT(maps, AllOf(StartsWithBytes("\xFE\xFC\x01\x00\x0A\x00\x04\x00"), HasBytesAt(508, {136, 0, 130, 0}),
                                HasBytesAt(512, "\xFE\xFC\x01\x00\x0A\x00")));
        if (capacity > 127) {
            EXPECT_THAT(maps,
                        AllOf(HasBytesAt(1024, "\xFE\xFC\x01\x00\x89\x00\x83\x00"),
                              HasBytesAt(1532, {0x07, 0x01, 0x01, 0x01}), HasBytesAt(1536, "\xFE\xFC\x01\x00\x89")));
        }
    }
}

TEST(Wsp, ListsItsReplacementsInBothTableBlocks)
{
    Job job(0x94);
    SetUpWsp(job.Geometry(kSmallDevice));
    job.BadBlocks(Dut1, {5, 100, 107, 127}).BadRun(Dut2, 20, 11).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Bad block Table overflow : 11 bad blocks on DUT2"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 106, 5));
    for (u32 block : {125, 126}) {
        EXPECT_THAT(job.Page(Dut1, block, 0), HasBytesAt(12, {109, 0}));
        // The cleared bits 5 and 100 stand out from an erased chunk, whose code is 0.
        EXPECT_THAT(job.Page(Dut1, block, 3), AllOf(StartsWithBytes("\xDF\xFF"), HasBytesAt(12, {0xEF}),
                                                    HasBytesAt(2056, {5 ^ 100, 0, 5 ^ 100, 0, 0, 0, 0, 0})));
        EXPECT_THAT(job.Page(Dut1, block, 4), StartsWithBytes("\x05\x00\x64\x00\xFF"));
    }
}

TEST(Wsp, ReadsItsReserveAsErased)
{
    // The reserve is blocks 106 to 127; 5 and 20 are replaced by 106 and 107, and the last two hold the tables.
    Job job(0x94);
    SetUpWsp(job.Geometry(kSmallDevice));
    job.PatternBlocks(128).SelectAll().Sockets({Dut1}).BadBlocks(Dut1, {5, 20});
    ASSERT_TRUE(job.ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 128));
    const std::size_t blockBytes = std::size_t{64} * kSmallDevice.PageBytes();
    const auto copy = [&](u32 block, u32 blocks = 1) {
        return std::span(job.ReadBack()).subspan(block * blockBytes, blocks * blockBytes);
    };
    EXPECT_TRUE(std::ranges::equal(copy(0, 106), std::span(job.Image()).first(106 * blockBytes)));
    EXPECT_THAT(copy(106, 20), IsFilled(0, 20 * blockBytes));
    // Pages 1 and 2 of a table block carry no table.
    const std::size_t pageBytes = kSmallDevice.PageBytes();
    EXPECT_TRUE(std::ranges::equal(copy(127).subspan(pageBytes, 2 * pageBytes),
                                   std::span(job.Image()).subspan(127 * blockBytes + pageBytes, 2 * pageBytes)));
}

TEST(PocketMory, WritesItsContextAndPassesOverABadReserveBlock)
{
    Job job(0x6F);
    SetUpPocketMory(job);
    ASSERT_TRUE(job.BadBlocks(Dut1, {1, 4, 13, 16, 24}).ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 2, 1) && job.HoldsImageBlock(Dut1, 7, 5) &&
                job.HoldsImageBlock(Dut1, 25, 13));
    EXPECT_THAT(job.Page(Dut1, 0, 126), AllOf(StartsWithBytes("\x01\0\0\0\xFF"), HasBytesAt(2048, "\xFF\x00\xFF\xFF"),
                                              HasBytesAt(2048 + 24, "\xD7\xEC\x33\xC6\x69\x53\x80\x00")));
    EXPECT_THAT(job.Page(Dut1, 17, 0),
                AllOf(StartsWithBytes("\0\0\0\0\x10\0\x11\0"),
                      HasBytesAt(140, "\0\0\0\0\x03\0\0\0\0\0\x02\0\xFF\xFF\x0D\0\0\0"), HasBytesAt(1752, "\xBF\xFF"),
                      IsFilled(2012, 36, 0), HasBytesAt(2056, {0})));

    // One bad block too many for what is left of the reserve.
    job.NewDevices().BadBlocks(Dut2, {12, 13}).BadRun(Dut2, 24, 7).Program();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in VFS reserved area on DUT3"));
}

TEST(PocketMory, KeepsArea7OutOfTheNextBank)
{
    Job job(0x6F);
    SetUpPocketMory(job);
    job.Parameters({{"PocketMory 1 Option", 0x01010000}, {"PocketMory 7 End", 33}}).PatternBlocks(36);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 33, 33) && job.HoldsImageBlock(Dut1, 65, 35));
    // Area 7 is mapped by pairs, two blocks beyond its data, so up to logical 35: bank 1's first two blocks. Its
    // first block holds the flag page, so only page 0 is compared.
    EXPECT_THAT(job.Main(Dut1, 64, 0), ElementsAreArray(job.ImagePage(34, 0).first(2048)));
    EXPECT_TRUE(job.IsErased(Dut1, 34));

    job.Parameter("PocketMory 7 End", 64).PowerCycle();
    EXPECT_EQ(job.ErrorCode(), 553u);
}

/// Two banks of 64 blocks; area 7 ends at block 33, so bank 1 starts at logical block 34. The image reaches into bank
/// 1's area 4, but not its reserve. Bank 0's reserve is left out of the job, so that a bad block there is no fault.
Job TwoBankPocketMory()
{
    Job job(0x6F);
    SetUpPocketMory(job);
    job.Parameters({{"PocketMory 1 Option", 0x01010000}, {"PocketMory 7 End", 33}}).PatternBlocks(48);
    job.Deselect(24, 8);
    return job;
}

TEST(PocketMory, OnlyABanksOwnBadBlocksPassOverABadReserveBlock)
{
    // Bank 0's list goes on into bank 1, whose block 77 takes the first entry although reserve block 24 is bad.
    Job job = TwoBankPocketMory();
    ASSERT_TRUE(job.BadBlocks(Dut1, {24, 77}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 16, 0), AllOf(HasBytesAt(144, {2, 0}), HasBytesAt(152, {77, 0, 0, 0})));
    // In bank 1 that block is its own, and so passes over bank 1's bad reserve block 88.
    job.NewDevices().BadBlocks(Dut1, {77, 88});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 80, 0), HasBytesAt(152, {0xFF, 0xFF, 13, 0}));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 89, 34 + 13));
}

TEST(PocketMory, RejectsASocketWhoseLaterBankRunsOutOfReserve)
{
    // Bank 1's reserve, blocks 88 to 95, has one good block left for its two bad blocks in area 4.
    Job job = TwoBankPocketMory();
    job.BadBlocks(Dut2, {76, 77}).BadRun(Dut2, 88, 7).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in VFS reserved area on DUT3"));
}

TEST(PocketMory, FailsAReadThatCannotTellItsContextBlockFromABadOne)
{
    // The context page's spare area begins FF 00; on 16 bits that word reads as a mark. With two planes, a bad first
    // block of the context area would move the context block from 16 to 17.
    const struct {
        const char* what;
        sim::Geometry geometry;
        bool readable;
    } cases[] = {
        {"8-bit bus", {.blocks = 128, .pagesPerBlock = 128}, true},
        {"16-bit bus",
         {.blocks = 128, .pagesPerBlock = 128, .mainWords = 1024, .spareWords = 32, .busBits = 16},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Job job(0x6F);
        SetUpPocketMory(job);
        job.Geometry(c.geometry).PatternBlocks(17).Sockets({Dut1}).Parameter("Check BB Marker In DataFile", 0);
        ASSERT_TRUE(job.ProgramAndVerify());
        if (c.readable) {
            ASSERT_TRUE(job.Read(Dut1));
            const std::size_t blockBytes = std::size_t{128} * c.geometry.PageBytes();
            const std::size_t pageBytes = c.geometry.PageBytes();
            // Page 0 is the context page; the others are the image's.
            EXPECT_TRUE(std::ranges::equal(
                std::span(job.ReadBack()).subspan(16 * blockBytes + pageBytes, blockBytes - pageBytes),
                std::span(job.Image()).subspan(16 * blockBytes + pageBytes, blockBytes - pageBytes)));
            continue;
        }
        EXPECT_FALSE(job.Read(Dut1));
        EXPECT_TRUE(job.Rejected(Dut1));
        EXPECT_THAT(job, Logged("Cannot tell the context block from a bad block, 16 bad block in socket 4 \n"));
    }
}

TEST(PocketMory, CodesEachSectorAndTheSpareAreaItself)
{
    std::vector<u8> page(2048 + 64, 0xFF);
    std::fill_n(page.begin(), 1024, 0x00);
    page[511] = 0x01;
    MakeSpareData(std::span(page).first(2048), std::span(page).subspan(2048), VflPageKind::Context);
    const auto spare = std::span(page).subspan(2048);
    EXPECT_THAT(spare, AllOf(StartsWithBytes("\xFF\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
                             HasBytesAt(16, "\xE7\xB2\x86\x27\xE4\x5F\xE8\x00"), IsFilled(24, 8, 0x00),
                             HasBytesAt(32, "\xD7\xEC\x33\xC6\x69\x53\x80\x00"),
                             HasBytesAt(40, "\xD7\xEC\x33\xC6\x69\x53\x80\x00")));
    EXPECT_EQ(spare[55], 0x00);
    EXPECT_TRUE(std::ranges::equal(spare.subspan(48, 8), spare.subspan(56, 8)));
}

TEST(Replacement, ReadsTheBlocksBesideItsDataWhereItsPagePlacesThem)
{
    constexpr int kErased = -1;
    const struct {
        u32 id;
        void (*setUp)(Job&);
        sim::Geometry geometry;
        u32 bad;
        std::vector<std::pair<u32, int>> copies; // block of the copy, and the image block that it holds
    } cases[] = {
        // The RBA is not read.
        {0x21, SetUpGbbm2, kSmallPages128, 5, {{112, kErased}, {127, kErased}}},
        // Logical blocks 6 and 7 are the boot area's padding; with block 5 bad they skip to blocks 7 and 8.
        {0xAC, SetUpGbbm22, kSmallDevice, 5, {{6, kErased}, {7, 8}}},
        // Area 3 drops the pair 4 and 5: its data moves to blocks 6 and 7, which its pad reads too.
        {0x6F, SetUpPocketMory, {.blocks = 128, .pagesPerBlock = 128}, 5, {{4, 4}, {6, 4}, {7, 5}, {8, kErased}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%X", c.id));
        Job job(c.id);
        c.setUp(job.Geometry(c.geometry));
        job.PatternBlocks(c.geometry.blocks).SelectAll().Sockets({Dut1}).BadBlocks(Dut1, {c.bad});
        ASSERT_TRUE(job.ProgramAndVerify());
        ASSERT_TRUE(job.Read(Dut1, c.geometry.blocks));
        const std::size_t blockBytes = std::size_t{c.geometry.pagesPerBlock} * c.geometry.PageBytes();
        for (const auto& [block, holds] : c.copies) {
            const auto copy = std::span(job.ReadBack()).subspan(block * blockBytes, blockBytes);
            if (holds == kErased)
                EXPECT_THAT(copy, IsFilled(0, blockBytes)) << block;
            else
                EXPECT_TRUE(std::ranges::equal(copy, std::span(job.Image()).subspan(holds * blockBytes, blockBytes)))
                    << block;
        }
    }
}

TEST(Replacement, RefusesPagesTooSmallForItsTables)
{
    Job wsp(0x94), pocket(0x6F);
    SetUpWsp(wsp.Geometry({.blocks = 128, .mainWords = 1024, .spareWords = 32}));
    SetUpPocketMory(pocket);
    pocket.Geometry(kSmallPages128);
    for (Job* job : {&wsp, &pocket}) {
        job->PowerCycle();
        EXPECT_EQ(job->ErrorCode(), 553u);
    }

    // Room for the data, but not for the codes that follow it in the spare area.
    constexpr sim::Geometry kShortSpare = {.blocks = 128, .pagesPerBlock = 128, .mainWords = 2048, .spareWords = 32};
    for (u32 id : {0x94, 0x6F}) {
        Job job(id);
        (id == 0x94 ? SetUpWsp : SetUpPocketMory)(job);
        job.Geometry(kShortSpare).PowerCycle();
        EXPECT_EQ(job.ErrorCode(), 553u) << std::hex << id;
    }
}

} // namespace
