/*
 * Checks the system block that the scheme writes to block 0, which lists the bad blocks skipped in
 * each of three areas starting at blocks 0, 384 and 1024. SystemData reads that block back,
 * testing each sector's parity with ExpectCodeWord, and ExpectedSystemData builds the same 16384
 * bytes from the three lists, so a test compares the two. Other tests cover the block selection,
 * reading across areas, and the settings that must be refused.
 */
#include "bbm/Fields.h"
#include "ecc/Bits.h"
#include "ecc/ReedSolomon.h"
#include "tests/support/Job.h"

namespace {

using testing::ElementsAre;

Job PantechJob(u32 boot, u32 data1, u32 data2, sim::Geometry geometry = {.blocks = 2048, .pagesPerBlock = 8})
{
    Job job(0x76);
    job.Geometry(geometry).Parameters({{"Pantech_Skip: Boot and DMSS Size (in blocks)", boot},
                                       {"Pantech_Skip: Data 1 Size (in blocks)", data1},
                                       {"Pantech_Skip: Data 2 Size (in blocks)", data2}});
    return job;
}

void ExpectCodeWord(ConstBytes sector)
{
    constexpr ecc::GaloisField kField{0x409};
    const u64 parity = PageReader(sector).At(520).Be(8);
    for (u32 root = 0; root < 6; ++root) {
        u32 syndrome = 0;
        // A sector is 526 symbols of 10 bits: 520 bytes, then six parity symbols in the low 60
        // bits of the eight parity bytes. The top four bits of the first parity byte are not
        // looked at.
        for (u32 n = 0; n < 526; ++n) {
            const u32 bits = n < 520 ? sector[n] : parity >> 10 * (525 - n) & 0x3FF;
            // The code is defined on bit-reversed symbols, so a byte of 0x01 enters as 0x200.
            // Multiplying by 1 << root before each addition evaluates the polynomial at the roots
            // alpha^0 to alpha^5.
            syndrome = kField.Multiply(syndrome, 1 << root) ^ ecc::Reflect(bits, 10);
        }
        EXPECT_EQ(syndrome, 0u);
    }
}

/// Reads the system block as the target does.
std::vector<u8> SystemData(Job& job, int dut)
{
    std::vector<u8> data;
    for (u32 number = 0; number < 8; ++number) {
        const std::vector<u8> page = job.Page(dut, 0, number);
        // The end is fixed at 2112, so whatever a longer page holds beyond that is not read here.
        for (u32 sector = 0; sector < 2112; sector += 528) {
            ExpectCodeWord(ConstBytes(page).subspan(sector, 528));
            // XOR with 3 reverses the bytes within each 32-bit word.
            for (u32 byte = 0; byte < 512; ++byte)
                data.push_back(page[sector + (byte ^ 3)]);
        }
        // Data bytes 2000 to 2003 of a page would land on page bytes 2048 to 2051, where the bad
        // block mark is. In pages 0 and 1 they are stored in bytes 512 to 515 instead, in reverse
        // order like the rest.
        for (u32 byte = 0; number < 2 && byte < 4; ++byte)
            data[2048 * number + 2000 + byte] = page[515 - byte];
    }
    return data;
}

std::vector<u8> ExpectedSystemData(const std::array<std::vector<u32>, 3>& lists)
{
    std::vector<u8> data(16384, 0xFF);
    PageWriter writer(data);
    for (u32 offset : {0, 15872})
        writer.At(offset).Text("OKNFS_SYS_FAT_100S").U8(0);
    // Each area is a start and a length in sixteenths of a block: 16 and 6128 are blocks 1 to 383,
    // 6144 and 10240 are 384 to 1023, and 16384 and 16384 are 1024 to 2047.
    writer.At(512).Le32(3).Le32(13).Le32(11).At(528).Le32(65537).Le32(16).Le32(6128);
    writer.At(692).Le32(65537).Le32(6144).Le32(10240).At(856).Le32(65537).Le32(16384).Le32(16384);
    // A list spans 2048 bytes with a tag at both ends. Its count is at 2568 and its entries run
    // from 2572 to the closing tag at 4600, so (4600 - 2572) / 4 = 507 blocks fit.
    for (u32 offset : {2560, 4600, 4608, 6648, 6656, 8696})
        writer.At(offset).Text("OKNFS1S0");
    for (u32 list = 0; list < 3; ++list) {
        writer.At(2568 + 2048 * list).Le32(lists[list].size());
        for (u32 block : lists[list])
            writer.Le32(16 * block);
    }
    return data;
}

TEST(Pantech, ListsTheBadBlocksThatEachAreaSkipped)
{
    Job job = PantechJob(10, 3, 2);
    job.PatternBlocks(1030).BadBlocks(Dut2, {5, 6, 12, 200, 384, 388, 1024, 2028, 2030});
    ASSERT_TRUE(job.ProgramAndVerify());

    EXPECT_EQ(SystemData(job, Dut1), ExpectedSystemData({}));
    // The last area is mapped up to logical block 2027, which lands on 2029.
    EXPECT_EQ(SystemData(job, Dut2), ExpectedSystemData({{{5, 6}, {384}, {1024, 2028}}}));
    // The first area needs 10 blocks and ends at 11, so bad block 12 is not in its list; likewise
    // the second ends at 387, before 388.
    EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 385, 386, 387, 1025, 1026));
    for (auto [logical, physical] : {std::pair{9, 11}, {384, 385}, {1025, 1026}})
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, physical, logical));
    // These fixed bytes also pin the four bits that ExpectCodeWord ignores.
    EXPECT_THAT(job.Page(Dut1, 0, 5), HasBytesAt(520, "\x0A\xDD\xC5\xF4\x61\x41\xF2\xCB"));
}

TEST(Pantech, LongListsSpareTheMarkAndEndAtTheirTag)
{
    Job job = PantechJob(2, 1, 0, {.blocks = 2048, .pagesPerBlock = 8, .maxBad = 900});
    // The run of 507 from block 384 fills the second list completely, and 508 is one too many.
    job.BadRun(Dut1, 1, 380).BadRun(Dut1, 384, 507).BadRun(Dut2, 384, 508).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Too many bad blocks in area 2 on Skt3"));

    std::array<std::vector<u32>, 3> lists;
    for (u32 block = 1; block < 891; ++block) {
        if (block <= 380 || block >= 384)
            lists[block / 384 != 0].push_back(block);
    }
    EXPECT_EQ(SystemData(job, Dut1), ExpectedSystemData(lists));
    // The first list reaches data byte 4092 and so covers bytes 4048 to 4051, which would fall on
    // the mark of page 1. The mark bytes must stay unwritten.
    EXPECT_THAT(job.Page(Dut1, 0, 1), IsFilled(2048, 4));
}

TEST(Pantech, ALongerPageRunsOnIntoTheNext)
{
    Job job = PantechJob(384, 640, 1023, {.blocks = 128, .pagesPerBlock = 8, .spareWords = 576});
    ASSERT_TRUE(job.ProgramAndVerify());
    // Page 3 holds the tag that closes the second list.
    EXPECT_THAT(job.Page(Dut1, 0, 3), HasBytesAt(504, "FNKO0S1S"));
    // Bytes from 2112 on repeat the start of the next page, so the tag of page 3 also appears
    // here. Page 7 has no successor within the system block and is padded.
    EXPECT_THAT(job.Page(Dut1, 0, 2), HasBytesAt(2112 + 504, "FNKO0S1S"));
    EXPECT_THAT(job.Page(Dut1, 0, 7), IsFilled(2112, 512));
}

TEST(Pantech, MapsTheSecondAreaOnlyUpToTheDevicesEnd)
{
    // Mapped up to block 1023, the second area would have to skip past its end.
    Job job = PantechJob(1, 640, 0, {.blocks = 1000, .pagesPerBlock = 8});
    ASSERT_TRUE(job.BadBlocks(Dut3, {500}).ProgramAndVerify());
    EXPECT_EQ(SystemData(job, Dut3), ExpectedSystemData({{{}, {500}, {}}}));
}

TEST(Pantech, DeselectsNothingBeyondTheDevicesEnd)
{
    Job job = PantechJob(1, 0, 0, {.blocks = 2048, .pagesPerBlock = 8});
    // The module hears of 1500 blocks; the host's selection goes on to 2047.
    job.Description().device.adjust = [](DEVPARMS&, StdNandParamsPins& params) {
        // Blocks 1500 to 2047 must keep the host's selection, while the unused blocks below are
        // deselected.
        params.geometry.deviceBlocks = params.geometry.imageBlocks = 1500;
    };
    ASSERT_TRUE(job.SelectAll().PowerCycle());
    for (const auto& [block, selected] :
         {std::pair<u32, bool>{0, true}, {1, false}, {1024, false}, {1499, false}, {1500, true}, {2046, true}})
        EXPECT_EQ(job.IsSelected(block), selected) << block;
}

TEST(Pantech, ReadsUpToTheFirstBlockThatNoAreaUses)
{
    // The copy holds the system block in pages 0 to 7 of block 0, and the image everywhere else.
    const auto expectCopy = [](Job& job, int dut, u32 blocks) {
        ASSERT_TRUE(job.Read(dut, blocks));
        const u32 pages = job.Geometry().pagesPerBlock;
        const std::size_t pageBytes = job.Geometry().PageBytes();
        for (u32 page = 0; page < blocks * pages; ++page) {
            const std::span<const u8> copied = std::span(job.ReadBack()).subspan(page * pageBytes, pageBytes);
            if (page < 8)
                EXPECT_EQ(std::vector<u8>(copied.begin(), copied.end()), job.Page(dut, 0, page)) << page;
            else
                ASSERT_TRUE(std::ranges::equal(copied, job.ImagePage(page / pages, page % pages))) << page;
        }
    };
    Job gaps = PantechJob(10, 3, 2);
    ASSERT_TRUE(gaps.PatternBlocks(11).BadBlocks(Dut2, {5}).ProgramAndVerify());
    expectCopy(gaps, Dut2, 10);
    // The first area ends at image block 9, so reading an eleventh block asks for one that has no
    // place.
    gaps.Read(Dut2, 11);
    EXPECT_THAT(gaps, EndedWithError(553, "padding sector is being translated"));

    // Full first two areas leave no gap, and no room for a bad block in them.
    Job full = PantechJob(384, 640, 2);
    ASSERT_TRUE(full.PatternBlocks(1026).BadBlocks(Dut2, {1024}).ProgramAndVerify());
    expectCopy(full, Dut2, 1026);
}

TEST(Pantech, RefusesWhatDoesNotFit)
{
    const auto expectError = [](Job job, const char* text) {
        job.Program();
        EXPECT_THAT(job, EndedWithError(553, text));
    };
    expectError(PantechJob(385, 0, 0), "Too many bytes in Boot and DMSS Code");
    expectError(PantechJob(1, 641, 0), "Data 1 Size too large");
    expectError(PantechJob(1, 0, 1024), "Data 2 Size too large");
    expectError(PantechJob(0, 0, 0), "padding sector is being translated");
    expectError(PantechJob(1, 0, 0, kSmallPageDevice), "8 pages of at least 2112 bytes");
    expectError(PantechJob(1, 0, 0, {.pagesPerBlock = 4}), "8 pages of at least 2112 bytes");
    // The size is checked before the geometry, so this device gets the message about the size.
    expectError(PantechJob(1, 641, 0, kSmallPageDevice), "Data 1 Size too large");
    // Both areas are full, so a single bad block pushes their data past the start of the next
    // area.
    expectError(std::move(PantechJob(384, 0, 0).BadBlocks(Dut3, {383})), "exceeds device FS start");
    expectError(std::move(PantechJob(1, 640, 0).BadBlocks(Dut3, {384})), "exceeds device FS start");
}

} // namespace
