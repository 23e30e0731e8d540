// The four schemes for controllers of 528-byte sectors.

#include "tests/schemes/table/Target.h"

using namespace target;

namespace {

constexpr u32 kUboot = 0xB8, kLinBbt = 0xA0, kHamming = 0xAD, kReedSolomon = 0xDC;
// The level does more than add log lines: it also changes which blocks stay selected, as
// ChangesTheSelectionByDebugLevelWhenATableCallsItsOwnBlockBad shows.
const std::string kDebug = "Debug Messages in Eventlog";

/// The whole page of a device without bad blocks.
Data EmptyTable(bool mirror)
{
    // The nine bytes after the signature and its padding are the parity of bytes 0 to 518, so they
    // fit only while no entry is changed. The other three sectors stay erased.
    Data page(2112, 0xFF);
    std::ranges::copy(mirror ? BytesOf("1tbB\x01\xFF\xFF\xC8\x2B\x8B\xC6\x30\x9A\xEB\x9B\x35")
                             : BytesOf("Bbt0\x01\xFF\xFF\xC8\x7C\xA1\xAC\xF5\xD9\x62\xB7\xEB"),
                      page.begin() + 512);
    return page;
}

/// Six blocks of data in blocks 0 to 9, and a table area in the last four that selects `tables` blocks.
Job TableAreaJob(u32 id, u32 tables, const sim::Geometry& geometry = kLittle, u32 blocks = 64)
{
    // The Hamming scheme fills its area from the start and needs the image's last block selected,
    // so its area starts at `blocks - tables`. Its end is `blocks`, one past the last block,
    // because an area of a single block rejects every socket. With 64 blocks and one table that is
    // {63, 64, 1}, against {60, 63, 1} for the other schemes.
    Job job = NewJob(id, geometry, blocks);
    if (id == kHamming)
        TableMarker(Qmp(job, {{0, 9, 6}, {blocks - tables, blocks, tables}}));
    else
        Qmp(job, {{0, 9, 6}, {blocks - 4, blocks - 1, tables}});
    return job;
}

TEST(Uboot, WritesBothTablesWhateverThePartitionsSay)
{
    Job job = NewJob(kUboot);
    // The only partition ends at block 11, and still blocks 63 and 62 must receive the table and
    // its mirror.
    Qmp(job, {{0, 11, 8}}).PatternBlocks(64).BadBlocks(Dut2, {4, 9});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 63, 0), EmptyTable(false));
    EXPECT_EQ(job.Page(Dut1, 62, 0), EmptyTable(true));
    // A table has two bits per block, four blocks to a byte, lowest pair first; 11 is good and 00
    // is bad. Block 4 is pair 0 of byte 1 (0xFC) and block 9 is pair 1 of byte 2 (0xF3). Page 1
    // must be erased although the image has a pattern for these blocks.
    for (u32 block : {62, 63}) {
        EXPECT_THAT(job.Page(Dut2, block, 0), StartsWithBytes("\xFF\xFC\xF3\xFF"));
        EXPECT_TRUE(IsSoundNfcSector(job.Page(Dut2, block, 0), 0));
        EXPECT_TRUE(job.IsErased(Dut2, block, 1));
    }
    EXPECT_THAT(job.ProgrammedBlocks(Dut2), ElementsAre(0, 1, 2, 3, 5, 6, 7, 8, 62, 63));
    ASSERT_TRUE(job.Read(Dut2, 8));
    EXPECT_TRUE(ReadsBack(job, 7));
}

TEST(Uboot, InterleavesALongTable)
{
    // 8192 blocks need 2048 table bytes, the most that one page can take. They are split into four
    // slices of 512, each followed by its own 16 bytes, so block 2048 stands at offset 528 and not
    // at 512. The bad blocks lie at the slices' edges, and 8187 is the last one before the four
    // reserved blocks.
    Job job = NewJob(kUboot, kLittle, 8192);
    Qmp(job, {{0, 1, 1}}).Sockets({Dut1}).BadBlocks(Dut1, {2047, 2048, 4096, 8187});
    ASSERT_TRUE(job.ProgramAndVerify());
    const Data page = job.Page(Dut1, 8191, 0);
    const u32 bad[] = {2047, 2048, 4096, 8187};
    for (u32 sector = 0; sector < 4; ++sector) {
        EXPECT_THAT(BadIn(page, 528 * sector, 512, 2048 * sector), ElementsAre(bad[sector]));
        EXPECT_TRUE(IsSoundNfcSector(page, sector));
    }
}

TEST(Uboot, FailsASocketWithABadBlockAmongTheLastFour)
{
    Job job = NewJob(kUboot);
    // Block 59 lies just below the reserved blocks 60 to 63 and does no harm. Log lines number the
    // sockets downwards: Dut1 is 4, so Dut3 appears as 2.
    Qmp(job, {{0, 11, 8}}).BadBlocks(Dut1, {59}).BadBlocks(Dut3, {60, 62});
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_EQ(job.FailedOperation(Dut3), OP_BAD_BLOCK_DETECTION);
    EXPECT_THAT(job, Logged("Device failed due to bad block in table area: skt:2 blkNum:60"));
}

TEST(Uboot, CallsABlockBadOnlyWithAllThreeMarks)
{
    Job job = NewJob(kUboot);
    Qmp(job, {{0, 11, 8}}).Parameter("bad block detection", 1).BadBlocks(Dut1, {3});
    // Block 20 lacks the mark at 517 and stays good, while block 21 has all three. The same rule
    // keeps a written table from making its own block look bad: its signature covers 512, but 517
    // and 2048 remain 0xFF.
    job.Mark(Dut1, 20, 0, 512).Mark(Dut1, 20, 0, 2048);
    job.Mark(Dut1, 21, 0, 512).Mark(Dut1, 21, 0, 517).Mark(Dut1, 21, 0, 2048);
    ASSERT_TRUE(job.ProgramAndVerify());
    ASSERT_TRUE(Reprogram(job));
    EXPECT_THAT(BadIn(job.Page(Dut1, 63, 0), 0, 512), ElementsAre(3, 21));
    EXPECT_EQ(job.Page(Dut2, 63, 0), EmptyTable(false));
}

TEST(Uboot, SwapsNothingAndReadsPlainMarksOnAWideBus)
{
    Job job = NewJob(kUboot, kLittleWide);
    // The expected page is the one for the 8-bit bus, byte for byte. The other three schemes swap
    // at least the signature on a wide bus.
    Qmp(job, {{0, 11, 8}}).Parameter("bad block detection", 1).BadBlocks(Dut2, {4});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job, Logged("BBMARK_DEFAULT"));
    EXPECT_EQ(job.Page(Dut1, 63, 0), EmptyTable(false));
    EXPECT_THAT(BadIn(job.Page(Dut2, 63, 0), 0, 512), ElementsAre(4));
}

TEST(LinBbt, PutsTheTableIntoEveryBlockOfTheLastPartition)
{
    Job job = NewJob(kLinBbt);
    // The table partition needs two good blocks. Block 17 is bad on Dut2, so its tables go to 16
    // and 18. Below them, bad blocks 4 and 5 move image block 7 to block 9.
    Qmp(job, {{0, 11, 8}, {16, 19, 2}}).PatternBlocks(18).BadBlocks(Dut2, {4, 5, 10, 17});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(Dut1, 17, 0), EmptyTable(false));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 9, 7));
    // Blocks 4 and 5 clear the low half of byte 1 (0xF0), block 10 is pair 2 of byte 2 (0xCF) and
    // block 17 is pair 1 of byte 4 (0xF3).
    for (u32 block : {16, 18}) {
        EXPECT_THAT(job.Page(Dut2, block, 0), StartsWithBytes("\xFF\xF0\xCF\xFF\xF3\xFF"));
        EXPECT_TRUE(IsSoundNfcSector(job.Page(Dut2, block, 0), 0));
    }
    // Only page 0 is replaced by the table. The later pages still come from the image, here from
    // block 17, which the bad block moved to 18.
    EXPECT_THAT(job.ImagePage(17, 1), StartsWithBytes(job.Page(Dut2, 18, 1)));
    EXPECT_THAT(job, Printed("\n ECC for Socket# 4: C8 7C A1 AC F5 D9 62 B7 EB \n"));

    // Twelve blocks are just the first partition, 0 to 11; one more ends the read with an error.
    ASSERT_TRUE(job.Read(Dut2, 12));
    EXPECT_TRUE(ReadsBack(job, 7));
    EXPECT_FALSE(job.Read(Dut2, 13));
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(LinBbt, SwapsOnlyTheSignatureOnAWideBus)
{
    Job job = NewJob(kLinBbt, kLittleWide);
    Qmp(job, {{0, 7, 4}, {8, 11, 1}}).BadBlocks(Dut1, {2});
    ASSERT_TRUE(job.ProgramAndVerify());
    // The entries stay in plain order while the signature is swapped within each word, and the
    // parity must fit the bytes as they finally stand in the page.
    const Data page = job.Page(Dut1, 8, 0);
    EXPECT_THAT(BadIn(page, 0, 512), ElementsAre(2));
    EXPECT_THAT(page, HasBytesAt(512, "bB0t\xFF\x01\xFF"));
    EXPECT_TRUE(IsSoundNfcSector(page, 0));
}

TEST(LinBbt, NeedsBothMarksAndFillsTheBadBlockWithZeros)
{
    Job job = NewJob(kLinBbt);
    // Block 20 has only the mark at 2048 and stays good. Block 21 also has the one at 2101, so it
    // enters the table and all 2112 bytes of its page are cleared.
    Qmp(job, {{0, 7, 4}, {8, 11, 1}}).Mark(Dut1, 20, 0, 2048).Mark(Dut1, 21, 0, 2048).Mark(Dut1, 21, 0, 2101);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(BadIn(job.Page(Dut1, 8, 0), 0, 512), ElementsAre(21));
    EXPECT_THAT(job.Page(Dut1, 21, 1), IsFilled(0, 2112, 0x00));
}

TEST(LinBbt, GoesOnWhenARejectedSocketWouldLeaveTheDevice)
{
    Job job = NewJob(kLinBbt);
    // With block 62 bad, the second table block would have to be 64, beyond the device. That must
    // fail this socket alone and not stop the others.
    Qmp(job, {{0, 7, 4}, {62, 63, 2}}).BadBlocks(Dut2, {62});
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 1 on DUT3 \n"));
}

TEST(NfcTables, RejectABadBlockThatTheTableCannotHold)
{
    // The capacity is four blocks per table byte. Reed-Solomon uses 512 bytes of the first sector
    // and, on a large page, 519 of the second: 2048 + 2076 = 4124. On a wide bus the second part
    // is 518 bytes, which gives 4120. The Hamming table has 512 bytes, or 256 on a wide bus.
    constexpr sim::Geometry kSmallPages = {.pagesPerBlock = 16, .mainWords = 512, .spareWords = 16};
    const struct {
        u32 id;
        sim::Geometry geometry;
        u32 capacity;
    } cases[] = {
        {kLinBbt, kLittle, 2048},      {kHamming, kLittle, 2048},         {kHamming, kLittleWide, 1024},
        {kReedSolomon, kLittle, 4124}, {kReedSolomon, kLittleWide, 4120}, {kReedSolomon, kSmallPages, 2048},
    };
    for (const auto& [id, geometry, capacity] : cases) {
        SCOPED_TRACE(Format("%X, %d blocks", id, capacity));
        const u32 blocks = capacity + 16;
        Job job = NewJob(id, geometry, blocks);
        // The last block that has an entry may be bad; the next one may not.
        job.BadBlocks(Dut1, {capacity - 1}).BadBlocks(Dut2, {capacity}).Parameter("Check BB Marker In DataFile", 0);
        Qmp(job, {{0, 9, 6}, {blocks - 4, blocks - 1, 4}}).PowerCycle();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_TRUE(job.Rejected(Dut2));
        // The same bad blocks are accepted once no table area is set, so the rejection depends on
        // the table and not on the count or place of the blocks.
        EXPECT_TRUE(Qmp(job, {{0, 9, 6}}).PowerCycle()) << "no table is written";
    }

    // A mirror without its main table is as short.
    Job mirror = NewJob(kReedSolomon, kLittle, 4140);
    mirror.BadBlocks(Dut2, {4124}).Parameter("Check BB Marker In DataFile", 0);
    Qmp(mirror, {{0, 9, 6}, {4136, 4138, 1}}).PowerCycle();
    EXPECT_THAT(mirror.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(mirror.Rejected(Dut2));
}

TEST(NfcTables, StillRejectOnceTheTableBlockHasBeenTakenFromTheMainPass)
{
    // A wide Hamming table ends at block 1023, so it cannot record block 1030. The first run
    // leaves its state in the kept module, and the check must still work for the second set of
    // devices.
    Job job = TableAreaJob(kHamming, 1, kLittleWide, 1040);
    ASSERT_TRUE(job.KeepModule().Program());
    job.NewDevices().BadBlocks(Dut4, {1030}).Program();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut4));
}

/// The inverted pairs of line parities for these bits of a position, low byte first.
Data HammingCode(const Data& data, std::initializer_list<u32> fields)
{
    // Each field takes two bits, so five fields need two bytes and twelve need three. Bits left
    // over in the last byte stay 0.
    Data code((fields.size() + 3) / 4);
    u32 bit = 0;
    // A field is the number of a bit in the bit position. For each field the parity of the
    // positions where that bit is 0 comes first, then the parity of those where it is 1. `bit`
    // moves on only after the store, through the comma.
    for (u32 field : fields) {
        for (u32 value : {0, 1})
            code[bit / 8] |= !LineParity(data, field, value) << bit % 8, ++bit;
    }
    return code;
}

TEST(HammingTable, RebuildsTheImagesPageAndMovesItBelowABadLastBlock)
{
    Job job = TableAreaJob(kHamming, 1);
    // The patch covers the places of the codes and two bytes behind them. Of these, 518 to 522
    // must be overwritten, and 523 and 524 must come through as 04 05.
    job.Patch(63, 0, 520, {1, 2, 3, 4, 5}).BadBlocks(Dut2, {4}).BadBlocks(Dut3, {63}).Parameter(kDebug, 1);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 63, 0), IsFilled(0, 512));
    EXPECT_THAT(job.Page(Dut1, 63, 0), HasBytesAt(512, "Bbt0\x01\xFF\xFF\xFF\xFF\xAA\x01\x04\x05"));
    EXPECT_THAT(job.Page(Dut2, 63, 0), StartsWithBytes("\xFF\xFC\xFF"));
    // Block 4 gives the page code 0xFCFFFF, stored low byte first at 518. The signature's code,
    // 0x01AA, follows as AA 01.
    EXPECT_THAT(job.Page(Dut2, 63, 0), HasBytesAt(518, "\xFF\xFF\xFC\xAA\x01"));
    EXPECT_THAT(BadIn(job.Page(Dut3, 62, 0), 0, 512), ElementsAre(63));
    for (const char* line : {"Mapped socket: 2  BB/PP-table blocks to: 62 ", "PreProgram (BB-table) Block # 63 ",
                             "Skt P StartB EndB Size BB", "  3 0    0    9    6    1", "SKT:3, Blocks mapped 4 --> 5"})
        EXPECT_THAT(job, Logged(line));
    ASSERT_TRUE(job.Read(Dut2, 6));
    EXPECT_TRUE(ReadsBack(job, 5));
}

TEST(HammingTable, TakesTheHighestGoodBlockAtOrBelowTheAreasEnd)
{
    // The area's data runs on to the last block; the bad block above its end must not hide that the end is bad too.
    Job job = NewJob(kHamming);
    // Six blocks from 58 on reach image block 63, which carries the marker. The search for the
    // table's place starts at the end, 61, finds it bad and settles on 60.
    TableMarker(Qmp(job, {{0, 9, 6}, {58, 61, 6}})).BadBlocks(Dut1, {61, 63}).PowerCycle();
    EXPECT_THAT(job, Logged("Mapped socket: 4  BB/PP-table blocks to: 60 "));
}

TEST(HammingTable, SwapsThenCodesThePageAsItWasBeforeTheCodesWentIn)
{
    Job job = TableAreaJob(kHamming, 1, kLittleWide);
    // The patched bytes lie where the codes will go and run past them, so the test can tell
    // whether the page code was taken before or after the codes were stored.
    job.Patch(63, 0, 262, {1, 2, 3, 4, 5, 6, 7}).BadBlocks(Dut1, {4, 33});
    ASSERT_TRUE(job.ProgramAndVerify());
    Data page = job.Page(Dut1, 63, 0);
    EXPECT_THAT(BadIn(Swapped(page), 0, 256), ElementsAre(4, 33));
    EXPECT_THAT(page, HasBytesAt(256, "bB0t\xFF\x01"));
    // The signature's code covers its first three bytes after swapping, "bB0" and not "Bbt".
    EXPECT_THAT(page, HasBytesAt(265, HammingCode(BytesOf("bB0"), {4, 0, 1, 2, 3})));

    // To repeat the calculation, the five code bytes are replaced by what stood there before. The
    // patch 1, 2, 3, 4, 5, 6 from offset 262 on reads 2, 1, 4, 3, 6, 5 after swapping, and the
    // final 5 at 267 is still in the page.
    Data covered = Cut(page, 0, 512);
    std::ranges::copy(Data{2, 1, 4, 3, 6}, covered.begin() + 262);
    EXPECT_THAT(page, HasBytesAt(262, HammingCode(covered, {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3})));
}

TEST(HammingTable, NeedsItsBlockSelectedAndMarkedInTheImage)
{
    Job job = NewJob(kHamming);
    // An area of one block from 60 on selects block 60 alone. The image's last block is not used,
    // so the job succeeds without a marker and writes no table.
    ASSERT_TRUE(Qmp(job, {{0, 9, 6}, {60, 63, 1}}).PatternBlocks(64).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 3, 4, 5, 60));

    // With four blocks the last one is selected too, and now the missing signature ends the job.
    EXPECT_FALSE(Qmp(job.NewDevices(), {{0, 9, 6}, {60, 63, 4}}).Program());
    EXPECT_THAT(job, Logged("BB-TABLE not found in image.bin - 0"));
    EXPECT_THAT(job, EndedWithError(552, "Bbt0 Signature not found in image.bin"));
}

TEST(ReedSolomonTable, WritesBothTablesOrRejects)
{
    Job job = TableAreaJob(kReedSolomon, 2);
    // Two tables need both 62 and 63, so Dut3 cannot move its table and is rejected. Dut2's bad
    // block 60 is inside the area but holds no table, so it is merely recorded.
    job.BadBlocks(Dut2, {5, 60}).BadBlocks(Dut3, {63}).Parameter(kDebug, 2).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_TRUE(job.Rejected(Dut3));
    EXPECT_EQ(job.Page(Dut1, 63, 0), EmptyTable(false));
    EXPECT_EQ(job.Page(Dut1, 62, 0), EmptyTable(true));
    for (u32 block : {62, 63}) {
        EXPECT_THAT(BadIn(job.Page(Dut2, block, 0), 0, 512), ElementsAre(5, 60));
        EXPECT_TRUE(IsSoundNfcSector(job.Page(Dut2, block, 0), 0));
    }
    for (const char* line :
         {"ecc-SanityChk C8 2B 8B C6 30 9A EB 9B 35", "Dut: 3 Tbl:1: Adding B.Blk#    5 loc:   1 dat:f3  1",
          "PageDataGet Blk:62 P:0 S:2112 BBT-enabled? 0", "Added BB-TABLE in image.bin 63 0 42 62"})
        EXPECT_THAT(job, Logged(line));
    ASSERT_TRUE(job.Read(Dut2, 6));
    EXPECT_TRUE(ReadsBack(job, 5));
}

TEST(ReedSolomonTable, MovesALoneTableDownFromAnEndAtOrBeyondTheLastBlock)
{
    // An end of 64 is one past the device and must act like 63, even with a length of 2. With 62
    // and 63 bad, the table goes to 61 in both cases.
    for (const Range area : {Range{60, 63, 1}, Range{60, 64, 2}}) {
        Job job = NewJob(kReedSolomon);
        ASSERT_TRUE(Qmp(job, {{0, 9, 6}, area}).BadBlocks(Dut1, {62, 63}).ProgramAndVerify());
        EXPECT_THAT(BadIn(job.Page(Dut1, 61, 0), 0, 512), ElementsAre(62, 63));
        EXPECT_EQ(job.Page(Dut2, 63, 0), EmptyTable(false));
    }
    Job job = NewJob(kHamming);
    // An end of 0xFFFFFFFF must also start the search at the last block, and not beyond it.
    ASSERT_TRUE(TableMarker(Qmp(job, {{0, 9, 6}, {63, kNone, 1}})).BadBlocks(Dut1, {63}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 62, 0), HasBytesAt(512, "Bbt0"));
}

TEST(ReedSolomonTable, GoesOnBehindTheFirstSpareSlice)
{
    // Block 2049 is pair 1 of the byte at 528. Block 3000 is 952 entries behind 2048, so it stands
    // in byte 528 + 238 = 766. Two sectors suffice, and everything from 1056 on stays erased.
    Job job = TableAreaJob(kReedSolomon, 2, kLittle, 4096);
    ASSERT_TRUE(job.Sockets({Dut1}).BadBlocks(Dut1, {2049, 3000}).ProgramAndVerify());
    const Data page = job.Page(Dut1, 4095, 0);
    EXPECT_THAT(page, HasBytesAt(528, "\xF3"));
    EXPECT_THAT(page, HasBytesAt(766, "\xFC"));
    EXPECT_TRUE(IsSoundNfcSector(page, 0) && IsSoundNfcSector(page, 1));
    EXPECT_THAT(page, IsFilled(1056, 1056));
}

TEST(ReedSolomonTable, FitsWideAndSmallPages)
{
    Job wide = TableAreaJob(kReedSolomon, 2, kLittleWide);
    ASSERT_TRUE(wide.BadBlocks(Dut1, {4}).ProgramAndVerify());
    // Block 4 belongs to byte 1, but here the whole table is swapped and its 0xFC comes first.
    // Swapping also brings the empty table's 0xC8 from 519 to 518, and the new parity has to cover
    // it there.
    EXPECT_THAT(wide.Page(Dut1, 63, 0), StartsWithBytes("\xFC\xFF"));
    EXPECT_THAT(wide.Page(Dut1, 63, 0), HasBytesAt(512, "bB0t\xFF\x01\xC8"));
    EXPECT_TRUE(IsSoundNfcSector(wide.Page(Dut1, 63, 0), 0));

    // The signature takes spare byte 0, so byte 5 alone is the mark.
    Job small = TableAreaJob(kReedSolomon, 2, {.pagesPerBlock = 16, .mainWords = 512, .spareWords = 16});
    ASSERT_TRUE(small.Mark(Dut2, 30, 0, 517).ProgramAndVerify());
    EXPECT_EQ(small.Page(Dut1, 63, 0), Cut(EmptyTable(false), 0, 528));
    EXPECT_THAT(BadIn(small.Page(Dut2, 63, 0), 0, 512), ElementsAre(30));
}

TEST(ReedSolomonTable, LeavesTablesInTheImageAlone)
{
    Job job = NewJob(kReedSolomon);
    // With this setting the image's own blocks are written in place of a table. Bad block 61 moves
    // image block 62 to 63 on Dut1; Dut2 keeps it at 62 and leaves 63 erased.
    Qmp(job, {{0, 9, 6}, {60, 63, 3}}).PatternBlocks(64).Parameter("BBT Enabled", 7).BadBlocks(Dut1, {61});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 63, 62));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 62, 62));
    EXPECT_TRUE(job.IsErased(Dut2, 63));
}

TEST(NfcReadBack, FindsTheBadBlocksAndTakesNoSignatureOrCodeForOne)
{
    // The large devices have more blocks than table entries, so a reader that ran on would take
    // the signature for entries. Its first byte, 0x42, has 00 in pairs 1 and 2 and would make
    // blocks 2049 and 2050 bad. `high` is the last block that has an entry or, on the small
    // devices, the last block of all.
    const struct {
        u32 id;
        sim::Geometry geometry;
        u32 blocks, high;
    } cases[] = {
        {kHamming, kLittle, 2112, 2047},
        {kHamming, kLittleWide, 1088, 1023},
        {kReedSolomon, kLittle, 4176, 4123},
        {kReedSolomon, kLittleWide, 4176, 4119},
        // The last two blocks share a table byte that no whole four blocks fill.
        {kHamming, kLittle, 66, 65},
        {kReedSolomon, kLittle, 66, 65},
    };
    for (const auto& [id, geometry, blocks, high] : cases) {
        SCOPED_TRACE(Format("%X on %d bits, %d blocks", id, geometry.busBits, blocks));
        Job job = TableAreaJob(id, 1, geometry, blocks);
        // On the large devices each of these gives the second sector another parity.
        for (int dut : kDuts)
            job.BadBlocks(dut, {3, high - dut});
        ASSERT_TRUE(job.Program());
        ASSERT_TRUE(Reprogram(job));
        for (int dut : kDuts)
            EXPECT_THAT(job, Logged(Format("Skt%d bad blocks= < 2> 3, %d,", 4 - dut, high - dut)));
    }
}

TEST(NfcReadBack, RejectsASocketWhoseTableNamesABlockBeyondItsEntries)
{
    // Behind the Hamming table's signature and codes a table may still have cleared the bits of a block beyond the
    // 2048 that its entries hold. Such a block is bad, and the new table cannot record it.
    Job job = TableAreaJob(kHamming, 1, kLittle, 2112);
    Data table = Cut(EmptyTable(false), 0, 519);
    table.resize(2112, 0xFF);
    // Byte 524 starts with the entry of block 524 * 4 = 2096. Everything else behind the signature
    // is 0xFF, so no other block is named.
    table[524] = 0xFC;
    ASSERT_FALSE(job.Sockets({Dut1}).Preload(Dut1, 2111, 0, table).Parameter("bad block detection", 1).PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 2096,"));
    EXPECT_TRUE(job.Rejected(Dut1));
}

TEST(NfcReadBack, FailsAFreshDeviceBesideProgrammedOnesEveryTime)
{
    for (u32 id : {kHamming, kReedSolomon}) {
        Job job = TableAreaJob(id, 1);
        ASSERT_TRUE(job.Parameter("bad block detection", 2).KeepModule().Program());
        ASSERT_TRUE(job.PowerCycle());

        const Data table = job.Page(Dut1, 63, 0);
        // Dut2's table stands at 61, as if it had moved below bad blocks, and must still be found.
        // Dut3 and Dut4 have none and fail, although the kept module has already accepted a full
        // set of programmed devices.
        job.NewDevices().Preload(Dut1, 63, 0, table).Preload(Dut2, 61, 0, table).PowerCycle();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3, Dut4));
        EXPECT_EQ(job.FailedAddress(Dut3), 0x4242u);
        EXPECT_THAT(job, Logged("Fresh and Reprogram devices are mixed 3"));
    }
}

TEST(NfcReadBack, ForgetsTheBadBlocksOfTheDevicesBefore)
{
    for (u32 id : {kHamming, kReedSolomon}) {
        SCOPED_TRACE(Format("%X", id));
        Job job = TableAreaJob(id, 1);
        ASSERT_TRUE(job.Parameter("bad block detection", 2).KeepModule().BadBlocks(Dut1, {5}).Program());
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 5,"));

        // Dut2's table is empty, and all four sockets get it because a fresh device among them
        // would fail. Block 5 from the first set must not appear again.
        const Data table = job.Page(Dut2, 63, 0);
        job.NewDevices();
        for (int dut : kDuts)
            job.Preload(dut, 63, 0, table);
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 0>"));
    }
}

TEST(NfcReadBack, ChangesTheSelectionByDebugLevelWhenATableCallsItsOwnBlockBad)
{
    const struct {
        u32 id, level;
        bool erase, program;
    } cases[] = {{kHamming, 0, true, false},
                 {kHamming, 1, false, false},
                 {kHamming, 2, true, true},
                 {kReedSolomon, 0, true, false},
                 {kReedSolomon, 1, true, true}};
    Data table = EmptyTable(false);
    // Pairs 2 and 3 of 0x9F are 01 and 10, and a block is bad only with 00. Byte 15 as 0x3F clears
    // pair 3, which is block 63, the table's own block; it is not counted either, but its
    // selection changes.
    table[0] = 0x9F; // blocks 2 and 3 are only half marked
    table[15] = 0x3F;
    for (const auto& [id, level, erase, program] : cases) {
        SCOPED_TRACE(Format("%X at level %d", id, level));
        Job job = NewJob(id);
        Qmp(job, {{0, 9, 6}, {20, 29, 1}}).Sockets({Dut1}).Preload(Dut1, 63, 0, table);
        ASSERT_TRUE(job.Parameters({{"bad block detection", 1}, {kDebug, level}}).PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 0>"));
        EXPECT_EQ(job.IsSelected(63, BlockMap::Erase), erase);
        EXPECT_EQ(job.IsSelected(63), program);
    }
}

TEST(NfcTables, RejectEverySocketForATableAreaOfOneBlock)
{
    Job job = NewJob(kHamming);
    // All devices are good, as the 0 in the message says; the size of the area alone causes the
    // rejection. TableAreaJob avoids this by ending the Hamming area one block later.
    Qmp(job, {{0, 9, 6}, {63, 63, 1}}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2, Dut3, Dut4));
    EXPECT_THAT(job, Logged("Too many bad (0) blocks in partition 1 on DUT4"));
}

TEST(NfcTables, RefuseBadSettings)
{
    // The limits differ by scheme. With 64 blocks an end of 64 is refused at once by 0xB8, while
    // 0xA0 lets it pass to a later assertion and reports 65 as too large. 8196 blocks would need
    // 2049 table bytes, one more than a page takes. An unused partition in front of a used one is
    // reported as an overlap.
    const struct {
        u32 id;
        std::vector<Range> partitions;
        u32 code;
        const char* text;
        sim::Geometry geometry = kLittle;
    } cases[] = {
        {kUboot, {{0, 64, 1}}, 553, "Partition End Address exceeds device size."},
        {kUboot, {{0, 9, 1}}, 553, "tables larger than 1 page.", {.blocks = 8196, .pagesPerBlock = 16}},
        {kUboot, {{0, 9, 1}}, 553, "Not supported NAND GEOMETRY ", {.pagesPerBlock = 16, .spareWords = 128}},
        {kLinBbt, {{0, 65, 1}}, 553, "Partition End Address exceeds device size."},
        {kLinBbt, {{0, 64, 1}}, 32, "assert failed: endPart<m_dev_blocks"},
        {kLinBbt, {{60, 63, 5}}, 553, "Partition Length is invalid value."},
        {kHamming, {{0, 65, 1}}, 553, "Partition End Address exceeds device size."},
        {kHamming, {{9, 8, 1}}, 553, "Partition Start address exceeds end address."},
        {kHamming, {{0, 9, 1}, {9, 19, 1}}, 553, "Partition overlap."},
        {kHamming, {{}, {9, 19, 1}}, 553, "Partition overlap."},
        {kReedSolomon, {{9, 8, 1}}, 553, "Partition Start address exceeds end address."},
        {kReedSolomon, {{0, 9, 11}}, 553, "Partition length exceeds partition size."},
        {kReedSolomon, {{0, 9, 1}, {}, {20, 29, 1}}, 553, "Partition overlap."},
    };
    for (const auto& [id, partitions, code, text, geometry] : cases) {
        Job job = NewJob(id, geometry);
        Qmp(job, partitions).PowerCycle();
        EXPECT_THAT(job, EndedWithError(code, text)) << std::hex << id;
    }
}

TEST(UserMark, JoinsTheFactoryMarkUpToOffset62)
{
    for (u32 id : {kHamming, kReedSolomon, 0xAEu}) {
        Job job = TableAreaJob(id, 1);
        // Block 20 has only the factory mark at 2048; block 21 also has the user mark at offset
        // 62.
        job.Mark(Dut1, 20, 0, 2048).Mark(Dut1, 21, 0, 2048).Mark(Dut1, 21, 0, 2048 + 62);
        // An offset of 63 is out of range but has no effect until "Special BB Mark Valid" is set,
        // so the factory mark alone decides and both blocks are bad.
        ASSERT_TRUE(job.Parameter("Bad Block Marker Offset", 63).PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 2> 20, 21,"));
        job.Parameter("Special BB Mark Valid", 1).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "Bad Block Marker Offset"));
        // The valid flag is still set from the step before. Now both marks are required and block
        // 20 becomes good.
        ASSERT_TRUE(job.Parameter("Bad Block Marker Offset", 62).PowerCycle());
        EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 21,"));
    }
}

} // namespace
