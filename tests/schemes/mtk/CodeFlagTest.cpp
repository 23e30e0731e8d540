// The spare codes, and schemes 0x63 and 0x9D.

#include "schemes/mtk/SpareFormat.h"
#include "tests/schemes/mtk/Target.h"

namespace {

Page Abc(u32 bytes)
{
    Page data = {'a', 'b', 'c'};
    data.resize(bytes);
    return data;
}

TEST(MtkCodes, MatchTheWorkedExamples)
{
    const auto codes = [](const Page& sector) {
        Page code(9);
        mtk::GetECCVal(sector, std::span(code).first(4));
        mtk::make_ecc_256_ECC2(std::span(code).subspan(4, 3), sector);
        mtk::make_ecc_8_ECC2(std::span(code).last(2), sector);
        return code;
    };
    EXPECT_THAT(codes(Page(512, 0x00)), ElementsAre(0, 0, 0, 0, 0x7F, 0xF7, 0xFF, 0x7F, 0x7F));
    EXPECT_THAT(codes(Page(512, 0xFF)), ElementsAre(0, 0, 0, 0, 0x7F, 0xF7, 0xFF, 0x7F, 0x7F));
    EXPECT_THAT(codes(Abc(512)), ElementsAre(0x0B, 0, 0x0B, 0, 0x7F, 0x47, 0xF4, 0x74, 0x74));
    // One bit, at address 9: the parity is odd, so the two halves of each code differ.
    EXPECT_THAT(codes(With(Page(512), 1, {2})), ElementsAre(0xF6, 0x0F, 9, 0, 0x00, 0x97, 0xF6, 0x09, 0x76));
}

TEST(MtkCodes, TheSecondCodeCoversTheUserBytesOfAMarkerOnly)
{
    const mtk::SpareFormat format = {.largePage = true, .markerSectors = 2, .secondCode = true};
    const Page main = With(Page(2048), 512 + 256, {0x636261});
    const Page spare = With(Page(64, 0xEE), 16, {0x636261, 0});
    Page table = spare;
    Page marker = spare;
    format.WriteTable(main, table);
    format.WriteMarker(main, marker, 13);

    EXPECT_THAT(table, HasBytesAt(24, "\x7F\xF7\xFF\x7F\x47\xF4\xEE\xEE"));
    EXPECT_THAT(table, HasBytesAt(56, "\x7F\xF7\xFF\x7F\xF7\xFF\xEE\xEE"));
    EXPECT_THAT(marker, HasBytesAt(24, "\x7F\xF7\xFF\x7F\x47\xF4\x74\x74"));
    EXPECT_THAT(marker, IsFilled(0, 8, 0xEE));
    EXPECT_THAT(marker, IsFilled(32, 32, 0xEE));
}

Job JobOf(u32 scheme, sim::Geometry device = kTwoRegionDevice)
{
    Job job(scheme);
    CodeFlagLayout(job.Geometry(device), scheme == 0x9D);
    job.BadBlocks(Dut1, {1, 6, 16, 18});
    return job;
}

Job FileTransferJob()
{
    return JobOf(0x63);
}

/// A list page with these blocks in its first records, and zeros in the others.
Page WithList(Page page, std::vector<u32> blocks)
{
    blocks.resize(10);
    for (u32 record = 0; record < 10; ++record)
        page = With(page, 16 * record + 8, {blocks[record]});
    return page;
}

constexpr u32 kEnfb = 0x42464E45;
constexpr u32 kResb = 0x42534552;

TEST(MtkFileTransfer, SkipsInTheCodeAndFillsEachRegionBehindItsMarker)
{
    Job job = FileTransferJob();
    job.BadBlocks(Dut3, {272, 274}).SelectAll();
    ASSERT_TRUE(job.Run({Operation::Id, Operation::Erase, Operation::Blank, Operation::Program, Operation::Verify}));

    EXPECT_THAT(Placement(job, Dut1, 0, 12), ElementsAre(0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, kNone));
    // Two bad blocks leave the first region 242 positions, so position 243 moves on to the second.
    EXPECT_THAT(Placement(job, Dut1, 16, 8), ElementsAre(19, 20, 21, 273, 274, 275, 17, 272));
    EXPECT_THAT(Placement(job, Dut2, 16, 8), ElementsAre(17, 18, 19, 20, 273, 274, 16, 272));
    EXPECT_THAT(Placement(job, Dut3, 16, 8), ElementsAre(17, 18, 19, 20, 275, 276, 16, 273));
    EXPECT_EQ(job.ProgrammedBlocks(Dut2).size(), 19u);
}

TEST(MtkFileTransfer, PatchesEachSocketsOwnBlocksIntoThePages)
{
    Job job = FileTransferJob();
    ASSERT_TRUE(job.ProgramAndVerify());

    Page boot = FromImage(job, 0, 0);
    for (u32 record = 0; record < 8; ++record)
        boot = With(boot, 64 * record + 50, {2, 3, 0, 0, 0, 0}, 2);
    EXPECT_EQ(job.Page(Dut1, 0, 0), AsTable(boot));

    const Page table = With(WithList(FromImage(job, 3, 15), {4, 7, 11}), 28, {kEnfb});
    EXPECT_EQ(job.Page(Dut1, 4, 15), AsTable(With(table, 160, {3}, 2)));

    EXPECT_EQ(job.Page(Dut1, 7, 0), AsTable(With(FromImage(job, 5, 0), 0, {8, 9, 10, 11})));
    EXPECT_EQ(job.Page(Dut2, 5, 0), AsTable(With(FromImage(job, 5, 0), 0, {6, 7, 8, 9})));
    EXPECT_EQ(job.Page(Dut1, 7, 1), FromImage(job, 5, 1));

    const Page marker = With(With(With(FromImage(job, 22, 0), 64, {14}), 320, {14}), 2052, {14});
    EXPECT_EQ(job.Page(Dut1, 17, 0), WithCodes(marker, {2056, 2072}));
    EXPECT_THAT(Words(job.Page(Dut1, 272, 0), 64, 1), ElementsAre(12));
}

TEST(MtkFileTransfer, SmallPagesHaveTheirOwnSpareLayoutAndALongListFillsSeveral)
{
    Job job = JobOf(0x63, {.blocks = 560, .pagesPerBlock = 16, .mainWords = 512, .spareWords = 16});
    ASSERT_TRUE(job.ProgramAndVerify());
    const Page marker = With(With(With(FromImage(job, 22, 0), 64, {14}), 320, {14}), 524, {14});
    EXPECT_EQ(job.Page(Dut1, 17, 0), WithCodes(marker, {512}));

    // No file system, and a list of two full pages.
    job.NewDevices().Parameters({{"MTK Partition 5 Start", kNone}, {"MTK Partition 3 Size", 256}});
    ASSERT_TRUE(job.ProgramAndVerify());
    std::vector<u32> second(128);
    std::iota(second.begin(), second.end(), 6 + 128);
    EXPECT_EQ(job.Page(Dut2, 5, 1), AsTable(With(FromImage(job, 5, 1), 0, second), 512, {520}));
    EXPECT_EQ(job.Page(Dut2, 5, 2), AsTable(FromImage(job, 5, 2), 512, {520}));
    EXPECT_EQ(job.Page(Dut2, 5, 3), FromImage(job, 5, 3));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 22, 22));
}

TEST(MtkFileTransfer, AWideBusCountsInWordsAndSwapsNothing)
{
    Job job = JobOf(0x63, {.blocks = 560, .pagesPerBlock = 16, .mainWords = 1024, .spareWords = 32, .busBits = 16});
    job.Parameters({{"MTK Partition 5 Start", kNone}, {"MTK Partition 3 Size", 257}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut2, 5, 1), AsTable(With(FromImage(job, 5, 1), 0, {262}), 2048, {2056}));
}

TEST(MtkFileTransfer, ReadsBackWhatItProgrammed)
{
    Job job = FileTransferJob();
    ASSERT_TRUE(job.Program());
    ASSERT_TRUE(job.Read(Dut1));
    for (u32 block : {1, 6, 16, 21})
        EXPECT_THAT(job.ReadBack(), HasBytesAt(OffsetOf(job, block), FromImage(job, block, 0))) << block;
}

TEST(MtkFileTransfer, RejectsASocketThatTheFileSystemDoesNotFit)
{
    const auto nearlyFull = [](Job& job) {
        std::vector<u32> positions(242);
        std::iota(positions.begin(), positions.end(), 0);
        job.Parameters({{"MTK Partition 5 Size", 300}, {"MTK Partition 5 MFlag", 242}}).Deselect(17, 241);
        PutWords(job, OffsetOf(job, 259), positions);
        // Block 272 lies behind the only whole region.
        job.BadBlocks(Dut1, {272}).BadBlocks(Dut3, {16, 100, 271});
    };
    const auto lastPosition = [](Job& job) {
        PutWords(job, OffsetOf(job, 24) + 20, {485});
        job.BadBlocks(Dut3, {20, 21, 300});
    };
    const auto backwards = [](Job& job) {
        PutWords(job, OffsetOf(job, 24), {0, 1, 241, 240, 244, 300});
        job.BadBlocks(Dut3, {20, 21, 22});
    };
    ExpectDut3Rejected(FileTransferJob,
                       {{"Found too many bad blocks in FS area: 3, on DUT2, max allowed is 2 \n", nearlyFull},
                        {"FS block 5 has no place at position 485 on Skt2", lastPosition},
                        {"FS block 3 has no place at position 240 on Skt2", backwards}});
}

TEST(MtkFileTransfer, RefusesALayoutThatItCannotProgram)
{
    ExpectRefused(FileTransferJob, {{"Partition Address exceeds device size.", Setting("MTK Partition 9 Start", 561)},
                                    {"Missing parameter: MTK Partition 16 MFlag",
                                     [](Job& job) { job.WithoutParameter("MTK Partition 16 MFlag"); }},
                                    {"region marker lies behind the 540 blocks", Setting("MTK Partition 5 Start", 533)},
                                    {"The image ends before",
                                     [](Job& job) { job.ImageAreaBlocks(25).Parameter("MTK Partition 5 MFlag", 7); }}});
}

TEST(MtkFdm45, TheTableStyleIgnoresReservesAndCountsIn32Bits)
{
    Job job = JobOf(0x9D);
    job.Parameters({{"Feature set", 1}, {"MTK Partition 3 Max blocks", 7}, {"MTK Partition 4 MRFlag", 2}});
    ASSERT_TRUE(job.ProgramAndVerify());
    const Page table = With(With(WithList(FromImage(job, 3, 15), {4, 7, 11}), 28, {kEnfb}), 44, {kResb});
    EXPECT_EQ(job.Page(Dut1, 4, 15), AsTable(With(table, 160, {3})));
    EXPECT_EQ(job.Page(Dut1, 4, 0), FromImage(job, 3, 0));
}

TEST(MtkFdm45, TheSuperBlockStylePlacesAPartitionBehindTheReserveBeforeIt)
{
    Job job = JobOf(0x9D);
    job.Parameter("MTK Partition 3 Max blocks", 7).BadBlocks(Dut3, {7, 8, 12});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut1, 3, 8), ElementsAre(4, 5, 7, 8, 9, 10, 14, 15));
    EXPECT_THAT(Placement(job, Dut3, 3, 8), ElementsAre(3, 4, 5, 6, 9, 10, 13, 14));

    Page header = FromImage(job, 3, 0);
    std::ranges::copy(BytesOf("MTK_FOTA_SUPER_BLOCK_HEADER_V01"), header.begin());
    EXPECT_EQ(job.Page(Dut1, 4, 0), header);
    EXPECT_EQ(job.Page(Dut1, 4, 1), AsSpacePage(FromImage(job, 3, 1), {2, 7, 10, 13, 14, 15, 15}));
    EXPECT_EQ(job.Page(Dut1, 4, 2),
              AsTable(With(With(WithList(FromImage(job, 3, 2), {7, 14}), 12, {kEnfb}), 160, {2})));
    EXPECT_EQ(job.Page(Dut1, 4, 15), FromImage(job, 3, 15));
}

TEST(MtkFdm45, ABlockBetweenReservedPartitionsGoesToTheLastBlock)
{
    Job job = JobOf(0x9D);
    job.Parameters({{"MTK Partition 3 Max blocks", 7}, {"MTK Partition 3 Size", 3}, {"Version", 2}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 559, 8));
    const Page list = job.Page(Dut2, 5, 0);
    EXPECT_THAT(Words(list, 0, 3), ElementsAre(6, 7, kNone));
    EXPECT_EQ(list[2048 + 10], static_cast<u8>(~AddressSum(list, 0, 256)));
    EXPECT_THAT(list, IsFilled(2110, 2));
}

TEST(MtkFdm45, RejectsASocketWhoseReserveLeavesTheDevice)
{
    const auto toTheEnd = [](Job& job) {
        job.NewDevices().Parameter("MTK Partition 3 Max blocks", 553).BadBlocks(Dut3, {2});
    };
    ExpectDut3Rejected([] { return JobOf(0x9D); }, {{"Block 10 is placed beyond the device on Skt2", toTheEnd}});
}

} // namespace
