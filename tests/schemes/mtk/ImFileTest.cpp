// Scheme 0xE8.

#include "tests/schemes/mtk/Target.h"

namespace {

constexpr u32 kV310 = 0xE8;
constexpr u32 kPages = kLittleDevice.pagesPerBlock;
const std::vector<u32> kBadBlocks = {1, 15, 19, 61, 63, 65, 70, 127};

Job JobOf(const ImFile& file)
{
    Job job(kV310);
    file.WriteTo(job.Geometry(kLittleDevice));
    return job;
}

Job ImJob()
{
    return JobOf({});
}

Page InSectors(const Page& page)
{
    Page sectors;
    for (u32 sector = 0; sector < 4; ++sector) {
        sectors.insert(sectors.end(), page.begin() + 512 * sector, page.begin() + 512 * (sector + 1));
        sectors.insert(sectors.end(), page.begin() + 2048 + 16 * sector, page.begin() + 2048 + 16 * (sector + 1));
    }
    return sectors;
}

/// In sectors, each with its parity by long division.
Page Encoded(const Page& page)
{
    Page sectors = InSectors(page);
    for (u32 start = 0; start < sectors.size(); start += 528) {
        u8* sector = &sectors[start];
        u64 remainder = 0;
        for (u32 bit = 0; bit < 4160 + 52; ++bit) {
            remainder = remainder << 1 | (bit < 4160 && sector[bit / 8] >> bit % 8 & 1);
            remainder ^= remainder >> 52 ? 0x14523043AB86AB : 0;
        }
        for (u32 bit = 0; bit < 52; ++bit) {
            u8& byte = sector[520 + bit / 8];
            byte = static_cast<u8>((byte & ~(1 << bit % 8)) | (remainder >> (51 - bit) & 1) << bit % 8);
        }
    }
    return sectors;
}

TEST(MtkImFile, PlacesBootRegionsAndCodeThroughTheControlList)
{
    Job job = ImJob();
    job.BadBlocks(Dut1, kBadBlocks).SelectAll();
    ASSERT_TRUE(job.Run({Operation::Id, Operation::Erase, Operation::Blank, Operation::Program, Operation::Verify}));
    EXPECT_THAT(Placement(job, Dut1, 1, 15), ElementsAre(0, 2, 16, 17, 18, 21, 20, 25, 22, 23, 24, 28, 29, 30, 31));
    EXPECT_THAT(Placement(job, Dut2, 1, 15), ElementsAre(0, 1, 15, 16, 17, 18, 19, 23, 20, 21, 22, 26, 27, 28, 29));
    EXPECT_THAT(Placement(job, Dut1, 16, 12), ElementsAre(kNone, 68, 60, 67, 62, 69, kNone, 90, 80, 81, 82, 83));
    EXPECT_EQ(job.ProgrammedBlocks(Dut2).size(), 26u);
}

TEST(MtkImFile, PatchedPagesGetParityAndAllPagesGoOutInSectors)
{
    Job job = ImJob();
    job.BadBlocks(Dut1, kBadBlocks).Patch(5, 1, 2048 + 16, {1, 2, 3}).Patch(5, 0, 2048 + 32, {4, 5, 6});
    ASSERT_TRUE(job.ProgramAndVerify());

    const std::vector<u32> bootArea = {6 * kPages, 8 * kPages};
    EXPECT_EQ(job.Page(Dut1, 0, 1), Encoded(With(With(FromImage(job, 1, 1), 12, bootArea), 28, bootArea)));
    EXPECT_EQ(job.Page(Dut1, 18, 0), Encoded(With(FromImage(job, 5, 0), 64, {8})));
    EXPECT_EQ(job.Page(Dut2, 17, 0), Encoded(With(FromImage(job, 5, 0), 64, {7})));
    EXPECT_EQ(job.Page(Dut1, 18, 1), InSectors(FromImage(job, 5, 1)));

    const Page list = With(With(FromImage(job, 5, 2), 20, {7, 8, 11}), 52, {12 * kPages, 18 * kPages - 1});
    EXPECT_EQ(job.Page(Dut1, 18, 2), Encoded(With(list, 68, {18 * kPages, 20 * kPages - 1})));
    const Page space = With(With(FromImage(job, 5, 3), 8, {12, 15, 17, 18, 19, 19}), 128, {20, 20, 21, 21});
    EXPECT_EQ(job.Page(Dut1, 18, 3), Encoded(With(space, 268, {Sum(Words(space, 0, 67))})));

    EXPECT_EQ(job.Page(Dut1, 25, 0), Encoded(With(FromImage(job, 8, 0), 0, {12, 13, 14, 18})));
    EXPECT_EQ(job.Page(Dut1, 28, 0), InSectors(FromImage(job, 12, 0)));
    EXPECT_EQ(job.Page(Dut1, 28, 1), Encoded(With(FromImage(job, 12, 1), 0, {19, 20})));
    EXPECT_EQ(job.Page(Dut1, 28, 2), InSectors(FromImage(job, 12, 2)));
}

TEST(MtkImFile, TheEleventhSpaceRecordFollowsTheSlots)
{
    ImFile file;
    file.images.clear();
    for (u32 block = 5; block < 17; ++block)
        file.images.push_back({block, 1});
    Job job = JobOf(file);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Words(job.Page(Dut1, 17, 3), 116, 10), ElementsAre(17, 17, 17, kNone, kNone, kNone, kNone, 18, 18, 18));
}

TEST(MtkImFile, APatchedMappingTableGivesTheSocketsBehindItParityToo)
{
    Job job = ImJob();
    job.BadBlocks(Dut2, {61, 63, 65}).KeepModule();
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 70, 0), InSectors(FromImage(job, 17, 0)));
    EXPECT_EQ(job.Page(Dut2, 70, 0), Encoded(With(With(FromImage(job, 17, 0), 2, {3}, 2), 6, {4}, 2)));
    EXPECT_EQ(job.Page(Dut2, 70, 1), Encoded(With(FromImage(job, 17, 1), 38, {5}, 2)));
    EXPECT_EQ(job.Page(Dut2, 70, 2), InSectors(FromImage(job, 17, 2)));
    EXPECT_EQ(job.Page(Dut4, 70, 0), Encoded(FromImage(job, 17, 0)));

    ASSERT_TRUE(job.NewDevices().ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut2, 70, 0), InSectors(FromImage(job, 17, 0)));
}

TEST(MtkImFile, ALongTableTakesSeveralBlocksDownToTheCursorAndAvoidsTheRemarkBlock)
{
    ImFile file;
    file.images.back().size = 7;
    Job job = JobOf(file);
    // Entry 10 names the last block.
    PutRegion(job, 16, 117, kPages * 2048 + 100);
    job.Sockets({Dut1}).BadBlocks(Dut1, {118, 123});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(Placement(job, Dut1, 17, 6), ElementsAre(125, 121, 117, 122, 119, 120));
    EXPECT_EQ(job.Page(Dut1, 125, kPages - 1), Encoded(FromImage(job, 17, kPages - 1)));
    EXPECT_EQ(job.Page(Dut1, 121, 0), Encoded(With(FromImage(job, 18, 0), 86, {3}, 2)));
    EXPECT_EQ(job.Page(Dut1, 121, 1), InSectors(FromImage(job, 18, 1)));
}

TEST(MtkImFile, TheRemarkBlockLetsTheIndicatorScanFindTheBadBlocksAgain)
{
    Job job = ImJob();
    job.BadBlocks(Dut1, kBadBlocks).Parameter("bad block detection", 1);
    EXPECT_FALSE(job.PowerCycle());
    EXPECT_EQ(job.FailedOperation(Dut2), OP_BAD_BLOCK_DETECTION);

    ASSERT_TRUE(job.Parameter("bad block detection", 2).ProgramAndVerify());
    Page remark = BytesOf("REMARKED BLOCK");
    remark.resize(2112, 0xFF);
    EXPECT_EQ(job.Page(Dut1, 126, 0), With(remark, 512, {0x1234}, 2));
    EXPECT_TRUE(job.IsErased(Dut1, 126, 1));
    const std::string first = job.Listing(Dut1);

    // Lower down the re-mark value is a bad block; half an indicator is none.
    job.Mark(Dut2, 100, 0, 512, 0x34).Mark(Dut2, 100, 0, 513, 0x12).Mark(Dut2, 101, 0, 512, 0x00);
    ASSERT_TRUE(job.Parameter("bad block detection", 1).Run({Operation::Erase, Operation::Program, Operation::Verify}));
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 8> 1, 15, 19, 61, 63, 65, 70, 127,"));
    EXPECT_THAT(job, Logged("Skt3 bad blocks= < 1> 100,"));
    EXPECT_EQ(job.Listing(Dut1), first);

    job.NewDevices().Sockets({Dut1}).BadRun(Dut1, 0, 128);
    EXPECT_FALSE(job.PowerCycle());
    EXPECT_THAT(job, Logged("BI != 0xFFFF && BI != 0x1234 on socket 4\n"));
}

// A read finds the written device's bad blocks by the indicator scan, and keeps the device's own page layout.
TEST(MtkImFile, AReadGivesThePagesInSectorsAndTheLastBlockWhereTheFileHasNoPlace)
{
    Job job = ImJob();
    job.BadBlocks(Dut1, kBadBlocks);
    ASSERT_TRUE(job.ProgramAndVerify());
    ASSERT_TRUE(job.Parameter("bad block detection", 1).Read(Dut1, kLittleDevice.blocks));
    const auto copied = [&](u32 block, u32 page) {
        const auto at = job.ReadBack().begin() + OffsetOf(job, block, page);
        return Page(at, at + 2112);
    };
    // Code that the socket's bad blocks pushed on, and a data block of the file system.
    for (u32 block : {5, 9, 13, 18})
        EXPECT_EQ(copied(block, 7), InSectors(FromImage(job, block, 7))) << block;
    // The boot layout as the socket's device holds it.
    const std::vector<u32> bootArea = {6 * kPages, 8 * kPages};
    EXPECT_EQ(copied(1, 1), Encoded(With(With(FromImage(job, 1, 1), 12, bootArea), 28, bootArea)));

    // Block 127 is bad in DUT 1; DUT 2 has its re-mark block there, and every block without a place reads as it.
    ASSERT_TRUE(job.Read(Dut2, kLittleDevice.blocks));
    Page remark = BytesOf("REMARKED BLOCK");
    remark.resize(2112, 0xFF);
    for (u32 block : {0, 16, 30, 107}) {
        EXPECT_EQ(copied(block, 0), With(remark, 512, {0x1234}, 2)) << block;
        EXPECT_EQ(copied(block, 1), Page(2112, 0xFF)) << block;
    }
    // Behind the blocks that are read, nothing: the copy keeps them erased.
    EXPECT_EQ(copied(108, 0), Page(2112, 0xFF));
}

// In sectors, the standard mark of pages 0 and 1 is data byte 2000. Here only logical block 6, in block 18 of each
// device, has data there that reads as a mark: few enough for the standard scan to pass, and the read would put the
// code behind it one block off.
TEST(MtkImFile, AReadWithTheStandardScanFailsTheSocketInsteadOfPlacingAroundData)
{
    Job job = ImJob();
    for (u32 block = 1; block < 28; ++block) {
        for (u32 page : {0, 1})
            job.ImagePage(block, page)[2000] = block == 6 ? 0x00 : 0xFF;
    }
    ASSERT_TRUE(job.ProgramAndVerify());

    EXPECT_FALSE(job.Read(Dut1));
    EXPECT_TRUE(job.Rejected(Dut1));
    EXPECT_THAT(job,
                Logged("Blocks 18 read as bad by the standard scan, which takes a written device's data for marks; "
                       "a read needs \"bad block detection\" 1 on Skt4"));

    ASSERT_TRUE(job.Parameter("bad block detection", 1).Read(Dut1));
    for (u32 block : {6, 7, 9})
        EXPECT_THAT(job.ReadBack(), HasBytesAt(OffsetOf(job, block, 7), InSectors(FromImage(job, block, 7)))) << block;
}

TEST(MtkImFile, TheUserChoosesTheRemarkTextAndValueOnAWideBusToo)
{
    Job job(kV310);
    job.Geometry({.blocks = 128, .pagesPerBlock = 16, .mainWords = 1024, .spareWords = 32, .busBits = 16});
    ImFile().WriteTo(job);
    job.Image(Swapped(job.Image())).BadBlocks(Dut1, {127});
    job.TextParameter("MTK: Rmark pattern", "abc").Parameter("MTK: Rmark pattern BI", 0x15A6B);
    EXPECT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 126, 0), StartsWithBytes(Page{'b', 'a', 0xFF, 'c', 0xFF}));
    EXPECT_THAT(job.Page(Dut1, 126, 0), HasBytesAt(512, Page{0x5A, 0x6B}));
    EXPECT_TRUE(job.Parameter("bad block detection", 1).Verify());

    // A text longer than the page is cut. The value outlives the job, so this one also puts the usual value back.
    job.NewDevices().Parameters({{"bad block detection", 0}, {"MTK: Rmark pattern BI", 0x1234}});
    ASSERT_TRUE(job.TextParameter("MTK: Rmark pattern", std::string(5000, 'x')).ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 127, 0), With(Page(2112, 'x'), 512, {0x12, 0x34}, 1));
}

TEST(MtkImFile, AWideBusGetsTheSameBytesSwapped)
{
    ExpectSwappedOnAWideBus(kV310, kLittleDevice, [](Job& job) { ImFile().WriteTo(job.BadBlocks(Dut1, kBadBlocks)); });
}

TEST(MtkImFile, RejectsASocketWithTooFewBlocks)
{
    const std::string notEnough = "Not enough blocks on SKT 2 \n";
    const auto changed = [](std::vector<u32> bad, void (*change)(ImFile&)) {
        return [=](Job& job) {
            ImFile file;
            change(file);
            file.WriteTo(job.BadBlocks(Dut3, bad));
        };
    };
    ExpectDut3Rejected(ImJob, {// A reserve is compared with the bad blocks at the logical numbers.
                               {notEnough, changed({3, 4},
                                                   [](ImFile& file) {
                                                       file.boot[1] = {3, 2, 0, 1}, file.images = {{16, 12, 4}};
                                                   })},
                               {notEnough, changed({3, 4},
                                                   [](ImFile& file) {
                                                       file.boot[0] = {3, 2, 0, 1}, file.boot[1] = {1, 2};
                                                   })},
                               {notEnough, changed({28}, [](ImFile& file) { file.control[0] = 20; })},
                               {notEnough, Dut3Bad({81, 85, 87, 89, 91})},
                               {notEnough, Dut3Bad({84, 86, 88, 90})},
                               {"Block 15 is placed beyond the device on Skt2",
                                changed({28}, [](ImFile& file) { file.control[1 + 20] = kNone; })}});
}

TEST(MtkImFile, RefusesAFlawedFile)
{
    const auto word = [](u32 block, u32 index, u32 value) {
        return [=](Job& job) { PutWords(job, OffsetOf(job, block) + 4 * index, {value}); };
    };
    const auto changed = [](void (*change)(ImFile&)) {
        return [=](Job& job) {
            ImFile file;
            change(file);
            file.WriteTo(job);
        };
    };
    ExpectRefused(
        ImJob,
        {{"IM File is not supported", word(0, 2, 0x108)},
         {"IM File is not supported", word(0, 3, 2 << 16 | 0x500)},
         {"IM File is unmatch with device", word(0, 2, 16)},
         {"IM File is unmatch with device", word(0, 0, 128 << 16 | 2048)},
         {"Invalid parameter for GetImageData.\n", word(0, 11, 2)},
         {"Invalid parameter for GetImageData.\n", word(0, 10, 128 * kLittleDevice.BlockBytes())},
         {"Size unmatch.\n", word(0, 9, 128 * kLittleDevice.BlockBytes() - 80)},
         {"IM File Error.\n", word(22, 3, 5)},
         {"region at block 22 is empty", [](Job& job) { PutWords(job, OffsetOf(job, 22), std::vector<u32>(8)); }},
         {"DummyBlk shouldn't be programmed!", changed([](ImFile& file) { file.boot[0].start = 0; })},
         {"fewer than two boot regions", changed([](ImFile& file) { file.boot.pop_back(); })},
         {"B-Image is not the last code image", changed([](ImFile& file) { file.images[1].flags = 0x80; })},
         {"U-Image is not the last code image", changed([](ImFile& file) { file.images[4].flags = 0; })},
         {"Image block 27 holds data", [](Job& job) { job.MaxBad(101); }},
         {"Image block 15 holds data", [](Job& job) { PutWords(job.MaxBad(113), 44, {5 << 16 | 2}); }}});
}

TEST(MtkImFile, RefusesPagesThatAreNotWholeCodedSectors)
{
    // A page of 2080 bytes holds three sectors, whose spare bytes need 48; one of 264 bytes holds no sector at all.
    const sim::Geometry geometries[] = {{.blocks = 128, .pagesPerBlock = 16, .mainWords = 2048, .spareWords = 32},
                                        {.blocks = 128, .pagesPerBlock = 16, .mainWords = 256, .spareWords = 8}};
    for (const sim::Geometry& geometry : geometries) {
        Job job(kV310);
        ImFile().WriteTo(job.Geometry(geometry));
        EXPECT_FALSE(job.PowerCycle());
        EXPECT_THAT(job, EndedWithError(553, "do not divide into sectors of 512 + 16 bytes"));
    }
}

} // namespace
