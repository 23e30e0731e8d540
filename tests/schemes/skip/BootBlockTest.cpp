// The schemes that put the image's last blocks at the top of the device.

#include "schemes/skip/Mx51Ecc.h"
#include "tests/schemes/skip/RemappingChecks.h"

namespace remapping {
namespace {

using testing::ElementsAre;

constexpr sim::Geometry k2K = {.blocks = 64, .pagesPerBlock = 16, .maxBad = 10};
constexpr sim::Geometry k4K = {.blocks = 64, .pagesPerBlock = 8, .mainWords = 4096, .spareWords = 224, .maxBad = 10};
// Twelve entries match the 12 address bits of the 4096 bits in a 512-byte sector, and a pair of
// parity bits for each gives the 24 bits that ExpectWordCodes compares.
const std::vector<u32> kWordCode = {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};

/// The page byte of a record's block; its kind stands in front of it.
u32 RecordAt(u32 record, u32 spareBytes = 16)
{
    // Offsets count data bytes first, then gain the spare bytes of each 512-byte sector passed.
    // Record 8 is at 488, still in the first sector; record 15 is at 824, which becomes 840 with
    // 16 spare bytes and 850 with 26.
    const u32 offset = 104 + 48 * record;
    return offset + offset / 512 * spareBytes;
}

void ExpectWordCodes(std::span<const u8> page)
{
    // Each 528-byte sector stores its code inverted, low byte first, in spare bytes 6 to 8, hence
    // the XOR with 0xFFFFFF.
    for (u32 sector = 0; sector < 4; ++sector)
        EXPECT_EQ(Le(page, 528 * sector + 518, 3), ParityPairs(page.subspan(528 * sector, 512), kWordCode) ^ 0xFFFFFF);
}

/// Whether the inverted bits, in 16-bit words low byte first, have the roots alpha^1 to alpha^2t of GF(2^13).
bool IsCodeWord(std::span<const u8> sector, u32 messageBytes, u32 t)
{
    // A code that corrects t errors needs 2t consecutive roots, so each root is tried by
    // evaluating the whole sector as a polynomial, highest power first.
    for (u32 root = 1; root <= 2 * t; ++root) {
        u32 syndrome = 0;
        // With 524 bytes and t = 8 this is 4192 + 104 = 4296 bits, or 537 bytes. After the byte
        // swap below, byte 536 is the one never read: it is padding. With 520 bytes and t = 4,
        // byte 526 and the low half of byte 527 are left out.
        for (u32 bit = 0; bit < messageBytes * 8 + 13 * t; ++bit) {
            // Doubling the syndrome root times multiplies it by alpha^root. When bit 12 is set,
            // the shift carries into bit 13, and the top bit of 0x201B clears it again, so the
            // value stays within 13 bits.
            for (u32 step = 0; step < root; ++step)
                syndrome = syndrome << 1 ^ (syndrome & 0x1000 ? 0x201B : 0);
            syndrome ^= !(sector[(bit / 8) ^ 1] >> (7 - bit % 8) & 1);
        }
        if (syndrome != 0)
            return false;
    }
    return true;
}

/// A full image whose boot block has these records, as kinds and blocks; the rest are of kind 255 and block 0.
Job BootJob(u32 id, const sim::Geometry& geometry, std::vector<std::pair<u32, u32>> records)
{
    Job job(id);
    // The boot block is the first of the image's last four blocks: 60 on a 64-block device. Tests
    // that patch block 60 rely on this.
    const u32 boot = geometry.blocks - 4;
    job.Geometry(geometry).PatternBlocks(geometry.blocks).Patch(boot, 0, 0, {0xB1, 0xB1, 0x0D, 0x40});
    // Every record gets a defined kind and block here, since the pattern would otherwise supply
    // random-looking ones. A list longer than 16 would be cut.
    records.resize(16, {255, 0});
    for (u32 record = 0; record < 16; ++record) {
        // The kind, four bytes earlier, always shares a sector with its block number: no value of
        // 104 + 48 * record for records 0 to 15 falls on the first four bytes of a sector.
        const u32 at = RecordAt(record, id == 0xB1 ? 26 : 16);
        job.Patch(boot, 0, at - 4, Le32(records[record].first)).Patch(boot, 0, at, Le32(records[record].second));
    }
    return job;
}

TEST(SkipDps, CorrectsTheBlockNumbersOfEachTopBlock)
{
    Job job(0x54);
    // Of 64 blocks, four top blocks and 10 allowed bad ones leave 50 for data. Image blocks 0 to
    // 49 are therefore data, and 50 to 53 are the top blocks.
    job.Geometry(k2K).PatternBlocks(54).BadBlocks(Dut1, {3, 4, 9, 61, 63});
    job.Patch(50, 0, 52, Le32(3)).Patch(50, 0, RecordAt(15), Le32(63));
    // Records 1 and 2 name the same block, so that a corrected record can be told from one that is
    // left as it was.
    job.Patch(50, 0, RecordAt(0), Le32(2)).Patch(50, 0, RecordAt(1), Le32(7)).Patch(50, 0, RecordAt(2), Le32(7));
    for (u32 record = 0; record < 16; ++record)
        job.Patch(53, 0, RecordAt(record), Le32(10 + record));
    ASSERT_TRUE(job.ProgramAndVerify());
    // Blocks 3, 4 and 9 are bad, so image block 3 moves up by two and image block 49 by three.
    ExpectPlaced(job, Dut1, {{3, 5}, {49, 52}});
    // The top blocks fill the last four good blocks in ascending order. With 61 and 63 bad these
    // are 58, 59, 60 and 62.
    for (const auto& [logical, physical] : {std::pair<u32, u32>{50, 58}, {51, 59}, {52, 60}, {53, 62}}) {
        EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, physical, 1), job.ImagePage(logical, 1)));
        ExpectWordCodes(job.Page(Dut1, physical, 0));
    }

    const std::vector<u8> first = job.Page(Dut1, 58, 0), last = job.Page(Dut1, 62, 0);
    // Offset 52 follows image block 3 to block 5. Offset 68 receives the number of bad blocks,
    // which is also 5 here. Record 15 named block 63, which is bad, and now names 62.
    EXPECT_THAT((std::array{Le(first, 52), Le(first, 68), Le(first, RecordAt(15))}), ElementsAre(5, 5, 62));
    // Block 2 lies before the first bad block and stays, and 7 becomes 10. Record 2 keeps its 7,
    // as this top block has no correction there.
    EXPECT_THAT((std::array{Le(first, RecordAt(0)), Le(first, RecordAt(1)), Le(first, RecordAt(2))}),
                ElementsAre(2, 10, 7));
    // The corrected records differ between top blocks: in the last one record 13 changes from 23
    // to 26, while record 14 keeps 24.
    EXPECT_THAT((std::array{Le(last, RecordAt(13)), Le(last, RecordAt(14))}), ElementsAre(26, 24));
    // Dut2 has no bad blocks, so its first top block is at 60 and its number 3 is unchanged.
    EXPECT_EQ(Le(job.Page(Dut2, 60, 0), 52), 3u);

    ASSERT_TRUE(job.Read(Dut1));
    const std::size_t dataBytes = 50 * k2K.BlockBytes();
    EXPECT_TRUE(
        std::ranges::equal(std::span(job.ReadBack()).first(dataBytes), std::span(job.Image()).first(dataBytes)));
    // The copy does not continue with image block 50: a block of plain fill follows the data area.
    EXPECT_THAT(job.ReadBack(), IsFilled(dataBytes, k2K.BlockBytes()));
}

TEST(SkipDps, NeedsBothMarkBytesAndAFittingDevice)
{
    Job job(0x54);
    // Block 5 carries one of the two mark bytes and must count as good; block 6 carries both.
    job.Geometry(k2K).Mark(Dut1, 5, 0, 2048).Mark(Dut1, 6, 0, 2048).Mark(Dut1, 6, 0, 2048 + 53).PowerCycle();
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 6,"));
    // With 61 bad blocks allowed, 64 - 61 = 3 blocks remain, one too few for the four top blocks.
    job.MaxBad(61).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "four DPS blocks"));

    Job small(0x54), wide(0x54);
    small.Geometry(kSmallPageDevice).Select(1000).Program();
    EXPECT_THAT(small, EndedWithError(40));
    wide.Geometry(kWideDevice).PowerCycle();
    EXPECT_THAT(wide, EndedWithError(553, "niether"));
}

TEST(SkipMx31, GivesEachSocketItsOwnBootPages)
{
    // The records cover the cases of the correction: a plain block, kind 255, a kind whose low
    // byte alone is 255, a block without a place, a block past the device's end, and a record of
    // all ones.
    Job job = BootJob(0x86, k2K, {{1, 10}, {255, 10}, {0x1FF, 62}, {1, 55}, {1, 64}, {~0u, ~0u}});
    // The five bytes set the kind of record 15 to 0 and the low byte of its block to 6; the
    // block's upper bytes are already 0 from BootJob.
    job.Patch(60, 0, RecordAt(15) - 4, {0, 0, 0, 0, 6}).Patch(60, 2, 528 + 512, {0x12, 0x34, 0x56});
    ASSERT_TRUE(job.BadBlocks(Dut1, {5, 62}).ProgramAndVerify());
    ExpectPlaced(job, Dut1, {{5, 6}, {49, 50}});
    // Blocks between the data area and the top blocks stay erased.
    EXPECT_TRUE(job.IsErased(Dut1, 51) && job.IsErased(Dut1, 58));

    const std::vector<u8> dps = job.Page(Dut1, 63, 0);
    std::vector<u32> fields = {Le(dps, 52), Le(dps, 68)};
    for (u32 record : {0, 1, 2, 3, 4, 5, 15})
        fields.push_back(Le(dps, RecordAt(record)));
    // Record 0 moves from 10 to 11 and kind 255 keeps its 10. The full 32-bit kind counts, so
    // 0x1FF is corrected: image block 62 is at 61. Block 55 was not placed and becomes 0xFFFFFFFF,
    // while 64 is outside the device and stays.
    EXPECT_THAT(fields, ElementsAre(51, 2, 11, 10, 61, 0xFFFFFFFF, 64, 0xFFFFFFFF, 7));
    EXPECT_EQ(Le(job.Page(Dut2, 63, 0), RecordAt(0)), 10u);

    for (u32 page = 0; page < 3; ++page)
        ExpectWordCodes(job.Page(Dut1, 63, page));
    // The third spare byte patched into sector 1 of this page reappears at spare byte 9, followed
    // by a 1.
    EXPECT_THAT(job.Page(Dut1, 63, 2), HasBytesAt(528 + 521, "\x56\x01"));
    for (const auto& [logical, physical] : {std::pair<u32, u32>{60, 59}, {61, 60}, {62, 61}, {63, 63}}) {
        EXPECT_EQ(job.Page(Dut1, physical, 0), dps);
        // The first eight pages of all four top blocks come from image block 60; from page 8 on,
        // each block holds its own image data.
        for (u32 page : {3, 7, 8})
            EXPECT_TRUE(
                std::ranges::equal(job.Page(Dut1, physical, page), job.ImagePage(page < 8 ? 60 : logical, page)));
    }
}

TEST(SkipMx31, RefusesAWrongSignatureOrPageSize)
{
    Job wrong = BootJob(0x86, k2K, {});
    // One wrong byte in the four-byte signature is enough to end the job.
    wrong.Patch(60, 0, 3, {0x41}).PowerCycle();
    EXPECT_THAT(wrong, EndedWithError(40));

    Job large = BootJob(0x86, k4K, {});
    large.Parameter("Check BB Marker In DataFile", 0).Program();
    EXPECT_THAT(large, EndedWithError(40));
    large.Parameter("Bad Block Marker Offset", 1).PowerCycle();
    EXPECT_THAT(large, EndedWithError(553, "BB Marker Offset"));
}

TEST(Mx51Codes, GiveTheControllersParityOfAZeroSector)
{
    // The target controller's parity for a sector of zeros. The 0xFF in each is padding.
    std::vector<u8> t8(538, 0x55), t4(528, 0x55);
    // The buffers start as 0x55, so a parity or padding byte that the functions failed to write
    // would show.
    std::fill_n(t8.begin(), 524, 0);
    std::fill_n(t4.begin(), 520, 0);
    ECC_Skip_MX51_14BYTE(t8);
    ECC_Skip_iMX51_8BYTE(t4);
    EXPECT_THAT(t8,
                HasBytesAt(524, {0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}));
    EXPECT_THAT(t8, IsFilled(0, 524, 0));
    EXPECT_THAT(t4, HasBytesAt(520, {0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}));
}

TEST(SkipMx51, PatchesTheDpsAndFillsTheTableThatItNames)
{
    Job job = BootJob(0xB1, k4K, {{1, 4}, {1, 8}, {1, 12}});
    // Record 15 gets kind 1 and block 7, and the tag marks image block 12 as holding a table.
    job.Patch(60, 0, RecordAt(15, 26) - 4, {1, 0, 0, 0, 7}).Patch(12, 0, 0, BytesOf("BADT"));
    ASSERT_TRUE(job.BadBlocks(Dut1, {7, 62}).ProgramAndVerify());

    const std::vector<u8> dps = job.Page(Dut1, 59, 0);
    EXPECT_THAT(dps, HasBytesAt(40, "\x02\x00\x00\xCB"));
    std::vector<u32> fields;
    // Records 0 and 2 are at 104 and 200, within the first sector, so the default spare size does
    // no harm. Record 15 needs the 26 bytes of this layout.
    for (u32 offset : {52u, 56u, 60u, 68u, RecordAt(0), RecordAt(2), RecordAt(15, 26)})
        fields.push_back(Le(dps, offset));
    EXPECT_THAT(fields, ElementsAre(51, 1, 1, 2, 4, 13, 8));
    EXPECT_TRUE(IsCodeWord(dps, 524, 8));
    EXPECT_TRUE(IsCodeWord(std::span(dps).subspan(538), 524, 8));
    // IsCodeWord never reads this padding byte, so it has a check of its own.
    EXPECT_EQ(dps[536], 0xFF);
    // The copied run ends after page 3: four pages of 4096 bytes.
    EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, 63, 3), job.ImagePage(60, 3)));
    EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, 63, 4), job.ImagePage(63, 4)));

    const std::vector<u8> table = job.Page(Dut1, 13, 0);
    // The table is the tag, the count 2 and the bad blocks 7 and 62, each as four bytes, low byte
    // first. It moved from 12 to 13 because block 7 is bad.
    EXPECT_THAT(table, StartsWithBytes("BADT\x02\0\0\0\x07\0\0\0\x3E\0\0\0"));
    // Four entries of four bytes end at offset 16, from where the image's own data must remain.
    EXPECT_EQ(Le(table, 16), Le(job.ImagePage(12, 0), 16));
    EXPECT_TRUE(IsCodeWord(table, 524, 8));
    ExpectPlaced(job, Dut2, {{12, 12}, {50, 50}});
    EXPECT_TRUE(job.IsErased(Dut2, 51));

    // Power-up selects block 61 again although the host deselected it, but respects the
    // deselection of 50 and 60.
    job.NewDevices().Deselect(50).Deselect(60, 4).PowerCycle();
    EXPECT_TRUE(!job.IsSelected(50) && !job.IsSelected(60) && job.IsSelected(61));
}

TEST(SkipMx51, RejectsASocketWhoseTableCannotBeWritten)
{
    Job job = BootJob(0xB1, k4K, {{1, 12}});
    job.Patch(12, 0, 0, BytesOf("BADX")).BadBlocks(Dut2, {7}).ProgramAndVerify();
    // The sockets without bad blocks pass with the same wrong tag.
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("BBT Signature is not correct in SKT3"));

    const sim::Geometry many = {.blocks = 160, .pagesPerBlock = 4, .mainWords = 4096, .spareWords = 224, .maxBad = 140};
    Job withTable = BootJob(0xB1, many, {{1, 12}}), without = BootJob(0xB1, many, {});
    // Tag, count and 129 entries take 8 + 4 * 129 = 524 bytes, exactly the message bytes of one
    // sector. A 130th entry does not fit, which matters just when the records name a table.
    withTable.BadRun(Dut1, 1, 130).BadRun(Dut2, 1, 129).PowerCycle();
    EXPECT_THAT(withTable.FailedDuts(), ElementsAre(Dut1));
    EXPECT_TRUE(without.BadRun(Dut1, 1, 130).PowerCycle());
}

TEST(SkipMx51, ChecksItsDeviceItsImageAndTheSecondMark)
{
    Job job = BootJob(0xB1, k4K, {});
    job.Parameters({{"Bad Block Marker Offset", 3}, {"Special BB Mark Valid", 1}});
    // The second mark byte is 183 bytes behind the first, and block 5 without it counts as good.
    job.Mark(Dut1, 5, 0, 4096).Mark(Dut1, 6, 0, 4096).Mark(Dut1, 6, 0, 4096 + 183).PowerCycle();
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 6,"));
    job.Patch(60, 0, 0, {0}).PowerCycle();
    EXPECT_THAT(job, EndedWithError(40));
    EXPECT_THAT(job, Logged("Wrong DPS Signature in data file"));

    Job small = BootJob(0xB1, k2K, {});
    small.PowerCycle();
    EXPECT_THAT(small, Printed("only support device with 4096 + 224"));
}

/// Partitions as first block, last block and blocks of data, the last of them just begun.
Job PartitionJob(const sim::Geometry& geometry, const std::vector<std::array<u32, 3>>& partitions)
{
    const u32 blockBytes = geometry.pagesPerBlock * 2048;
    Job job(0xC5);
    job.Geometry(geometry).Parameter("SMP Partition Number", partitions.size());
    u32 number = 0;
    for (const auto& [first, last, length] : partitions) {
        const std::string name = Format("SMP Partition %u ", ++number);
        // The end is the last byte of the last block, and the length reaches one byte into its
        // final block, so it must be rounded up. For {7, 19, 2} with blocks of 32768 bytes, start
        // is 229376, end 655359 and length 32769.
        job.Parameters({{name + "Start", first * blockBytes},
                        {name + "End", (last + 1) * blockBytes - 1},
                        {name + "Length", (length - 1) * blockBytes + 1}});
    }
    return job;
}

TEST(SkipImx51, KeepsATableAndItsMirrorAtTheTop)
{
    Job job = PartitionJob(k2K, {{0, 4, 3}, {7, 19, 2}});
    job.Deselect(5).Select(30).BadBlocks(Dut1, {8, 9, 63}).BadBlocks(Dut2, {1, 10});
    ASSERT_TRUE(job.ProgramAndVerify());
    // Partition 1 gives 0 to 2, and partition 2 gives 7 and, past bad blocks 8 and 9, 10. Block 6
    // lies between them and is programmed as well. Block 30, behind the last partition, is not,
    // though selected. The tables use the last two good blocks.
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 6, 7, 10, 61, 62));
    // Bad block 1 in the first partition also shifts the second one.
    ExpectPlaced(job, Dut2, {{7, 8}});

    // The literal is split because B and b are hex digits and would otherwise extend the escape.
    EXPECT_THAT(job.Page(Dut3, 62, 0), HasBytesAt(511, "\xFF"
                                                       "Bbt0\x01\xFF\xFF\xFF\x53\x63\xF5\x8A\xC1\x18\xFF\x8F"));
    EXPECT_THAT(job.Page(Dut3, 63, 0), HasBytesAt(512, "1tbB\x01\xFF\xFF\xFF\x25\x50\x13\xAD\x3D\x2D\xFF\x4F"));
    // The table has two bits for each block, lowest first, cleared for a bad one. Block 1 clears
    // bits 2 and 3 of byte 0, giving 0xF3; block 10 clears bits 4 and 5 of byte 2, giving 0xCF.
    EXPECT_THAT(job.Page(Dut2, 62, 0), StartsWithBytes("\xF3\xFF\xCF\xFF"));
    for (u32 block : {61, 62}) {
        const std::vector<u8> page = job.Page(Dut1, block, 0);
        EXPECT_THAT((std::array{page[2], page[15]}), ElementsAre(0xF0, 0x3F));
        EXPECT_TRUE(IsCodeWord(page, 520, 4));
        EXPECT_THAT(page, IsFilled(528, 1584));
    }
}

TEST(SkipImx51, LetsALastPartitionDecideAboutTheTables)
{
    Job shortData = PartitionJob(k2K, {{0, 63, 2}}), longData = PartitionJob(k2K, {{62, 62, 1000}});
    ASSERT_TRUE(shortData.Program());
    // This partition reaches the last block, so no tables are written at the top.
    EXPECT_THAT(shortData.ProgrammedBlocks(Dut1), ElementsAre(0, 1));
    EXPECT_TRUE(longData.Program());
}

TEST(SkipImx51, APartitionsLengthSelectsNothingBeyondTheDevicesEnd)
{
    Job job = PartitionJob(k2K, {{0, 3, 100}});
    // The module hears of 48 blocks; the host's selection goes on to 63.
    job.Description().device.adjust = [](DEVPARMS&, StdNandParamsPins& params) {
        params.geometry.deviceBlocks = params.geometry.imageBlocks = 48;
    };
    ASSERT_TRUE(job.Deselect(40, 24).PowerCycle());
    for (auto [block, selected] : {std::pair{40u, true}, {47u, true}, {48u, false}, {63u, false}})
        EXPECT_EQ(job.IsSelected(block), selected) << block;
}

TEST(SkipImx51, PadsALongerPageAndRefusesWhatDoesNotFit)
{
    Job job = PartitionJob({.blocks = 2100, .pagesPerBlock = 2, .spareWords = 128}, {{0, 3, 4}});
    // Two bits for each block in 512 bytes describe 4 * 512 = 2048 blocks, so 2047 is the last bad
    // block that the table can hold.
    job.BadBlocks(Dut1, {2048}).BadBlocks(Dut2, {2047}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job.Page(Dut2, 2098, 0), IsFilled(528, 2176 - 528));

    // Blocks have 4096 bytes here, so this end lies one block past the 2100 that the device has.
    job.Parameter("SMP Partition 1 End", 2101 * 4096 - 1).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "Partition End Address exceeds device size."));
    for (u32 count : {0, 17}) {
        job.Parameter("SMP Partition Number", count).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "1 to 16"));
    }
}

} // namespace
} // namespace remapping
