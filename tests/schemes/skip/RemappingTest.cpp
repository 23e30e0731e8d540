// The schemes that replace bad blocks from a reserve.

#include "tests/schemes/skip/RemappingChecks.h"

#include <numeric>

namespace remapping {
namespace {

using testing::ElementsAre;

/// The served device with short blocks.
constexpr sim::Geometry kShortBlocks = {.pagesPerBlock = 4};
// On a 16-bit bus the sizes count words, so 1024 main and 32 spare words make the same 2048 + 64
// bytes as the 8-bit page.
constexpr sim::Geometry kWideShortBlocks = {.pagesPerBlock = 4, .mainWords = 1024, .spareWords = 32, .busBits = 16};
// Order of the pairs in a 24-bit check value. Address bits 3 to 11 pick one of 512 bytes and fill
// value bits 0 to 17; address bits 0 to 2 pick the bit in the byte and fill value bits 18 to 23.
// Moving an entry here moves its pair in every expected value.
const std::vector<u32> kLinesThenColumns = {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};

// The table starts at byte 8 of page 0 in block 0 and holds a bad block and its replacement as two
// 16-bit numbers each. Replacements count up from 1004 = 1024 - 20, and a bad block inside the
// reserve gets one as well: on Dut1, 5 goes to 1004 and 1021 to 1005.
TEST(FileSystemStyle, ListsEveryBadBlockWithTheNextGoodReserveBlock)
{
    Job job(0x0B);
    job.Geometry(kShortBlocks).BadBlocks(Dut1, {5, 1021}).BadBlocks(Dut2, {7, 1004, 1005});
    // This area covers blocks 5 to 7, of which 5 and 7 are bad below, and the job must pass all
    // the same.
    job.Parameters({{"Required good block area: Start block", 5}, {"Required good block area: Number of blocks", 3}});
    ASSERT_TRUE(job.ProgramAndVerify());

    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(8, "\x05\x00\xEC\x03\xFD\x03\xED\x03\xFF"));
    // Blocks 1004 and 1005 are bad themselves, so 7 gets 1006, and the two bad reserve blocks
    // follow with 1007 and 1008.
    EXPECT_THAT(job.Page(Dut2, 0, 0), HasBytesAt(8, "\x07\x00\xEE\x03\xEC\x03\xEF\x03\xED\x03\xF0\x03\xFF"));
    EXPECT_THAT(job.Page(Dut3, 0, 0), IsFilled(8, 2104));
    EXPECT_THAT(job.Page(Dut3, 0, 0), StartsWithBytes({job.Image().begin(), job.Image().begin() + 8}));
    ExpectPlaced(job, Dut1, {{5, 1004}, {6, 6}});
    ExpectPlaced(job, Dut2, {{5, 5}, {7, 1006}});
    // The comparison leaves out page 0, where the table stands over the image's bytes.
    ExpectReadsBackTheImage(job, Dut2, /*firstPage*/ 1);
}

// Block 0x123 goes to 1004 = 0x3EC. Both numbers stand high byte first, and low byte first once
// the option is set.
TEST(FileSystemStyle, FollowsTheByteOrderOptionOnA16BitBus)
{
    Job job(0x0B);
    ASSERT_TRUE(job.Geometry(kWideShortBlocks).BadBlocks(Dut1, {0x123}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(8, "\x01\x23\x03\xEC"));
    ASSERT_TRUE(job.NewDevices().BadBlocks(Dut1, {0x123}).ByteOrderFlag().ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(8, "\x23\x01\xEC\x03"));
}

TEST(FileSystemStyle, RefusesWhatDoesNotFit)
{
    Job job(0x0B);
    job.Geometry(kSmallPageDevice);
    // The pairs may use the spare bytes too: 8 + 130 * 4 = 528 fills a page of 512 + 16 bytes
    // exactly, so 130 passes on the other sockets and 131 ends the job. A bad block 0 costs just
    // its own socket.
    job.MaxBad(130).BadBlocks(Dut2, {0}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Block 0 for map table is bad on DUT2."));
    job.MaxBad(131).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "map page"));
    job.MaxBad(20).Blocks(31).PowerCycle();
    EXPECT_THAT(job, EndedWithError(41));
}

TEST(FileSystemStyle, TakesAUserAreaOf4GiBOrMoreAsTheLargestSize)
{
    // The user area, 7944 blocks of 256 pages of 2112 bytes, holds 2^32 + 131072 bytes: 131072 when cut to 32 bits.
    Job job(0x0B);
    // A block has 256 * 2112 = 540672 bytes, so the size cut to 131072 would be smaller than a
    // single block and would refuse this device.
    EXPECT_TRUE(job.Geometry({.blocks = 7964, .pagesPerBlock = 256, .maxBad = 20}).PowerCycle());
}

// The table is page 1 of the highest good block. It starts with a 16-bit count, and the entry of
// block b lies at 2 + 2 * b, so block 7 is at 16 and block 1023 at 2048, the first spare byte. On
// Dut1 the table takes 1022, block 7 goes to 1021 and block 1023 to 1020.
TEST(WindowsCe, ShiftsTheImageByAPageAndCountsTopBadBlocksTwice)
{
    Job job(0x10);
    job.Geometry(kShortBlocks).WindowBlocks(3).Select(1003).BadBlocks(Dut1, {7, 1023}).BadBlocks(Dut2, {7, 1022});
    job.Parameter("Check BB Marker In DataFile", 0);
    ASSERT_TRUE(job.ProgramAndVerify());

    const std::vector<u8> table = job.Page(Dut1, 1022, 1);
    EXPECT_THAT(table, StartsWithBytes("\x03\x00\xFF\xFF"));
    EXPECT_THAT(table, HasBytesAt(16, "\xFD\x03\xFF"));
    EXPECT_THAT(table, HasBytesAt(2048, "\xFC\x03")) << "the entry of block 1023 falls on the mark";
    EXPECT_THAT(table, IsFilled(2050, 62));
    // Dut2 has two bad blocks, but 1022 is met again in the search for a replacement for block 7,
    // which makes the count 3 and the replacement 1021.
    EXPECT_EQ(Le(job.Page(Dut2, 1023, 1), 0, 2), 3u) << "the skipped candidate counts once more";
    EXPECT_EQ(Le(job.Page(Dut2, 1023, 1), 16, 2), 1021u);

    // Page 0 of the image goes in front of the table, in the table's own block. The pages after it
    // move down by one, so image page 5 is found in block 1, page 0.
    EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, 1022, 0), job.ImagePage(0, 0)));
    for (u32 page = 1; page < 48; ++page) {
        const u32 block = (page - 1) / 4;
        EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, block == 7 ? 1021 : block, (page - 1) % 4),
                                       job.ImagePage(page / 4, page % 4)))
            << page;
    }
    // The 48 image pages end with page 47 in block 11, page 2, which leaves the last page of that
    // block without data.
    EXPECT_TRUE(job.IsErased(Dut1, 11, 3));
}

// The check value covers the first 512 bytes with the count already filled in. It must therefore
// be computed after the count, or the parities would belong to other data.
TEST(WindowsCe, ProtectsAFullRunWithItsCountInPlace)
{
    Job job(0x10);
    // The six bytes lie in the spare area of image page 0, at 6 to 11. In the table page the check
    // value replaces those at 8 to 10, while 1, 2 and 6 on either side must survive.
    job.Geometry(kWideShortBlocks).Select(1003).Patch(0, 0, 2048 + 6, {1, 2, 3, 4, 5, 6}).BadBlocks(Dut1, {7});
    ASSERT_TRUE(job.ProgramAndVerify());
    const std::vector<u8> page = job.Page(Dut1, 1023, 1);
    EXPECT_EQ(Le(page, 0, 2), 1u);
    // An index XOR of 3 takes the bytes of each 4-byte word in reverse order, so byte 0 counts at
    // the address of byte 3.
    EXPECT_EQ(Le(page, 2048 + 8, 3), ParityPairs(std::span(page).first(512), kLinesThenColumns, 3));
    EXPECT_THAT(page, HasBytesAt(2048 + 6, "\x01\x02"));
    EXPECT_EQ(page[2048 + 11], 6);
    EXPECT_TRUE(job.IsErased(Dut1, 1023, 2));
}

// A count of 20 is already too many, and 19 passes. Dut3 has just ten bad blocks, but they are the
// top ones, which count twice and so reach 20. This message numbers the sockets from the other
// end: Dut1 is dut4.
TEST(WindowsCe, RejectsAtTheLimitAndRefusesATableLargerThanABlock)
{
    Job job(0x10);
    job.Geometry(kShortBlocks).BadRun(Dut1, 5, 20).BadRun(Dut2, 5, 19).BadRun(Dut3, 1014, 10).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut3));
    EXPECT_THAT(job, Logged("Number of bad blocks exceeds maximum on dut4"));

    Job small(0x10);
    // Entries for 1024 blocks need 2 + 2 * 1024 = 2050 bytes, more than the 4 * 512 = 2048 main
    // bytes of such a block.
    small.Geometry({.pagesPerBlock = 4, .mainWords = 512, .spareWords = 16}).PowerCycle();
    EXPECT_THAT(small, EndedWithError(553, "BBFI"));
}

// The reserve is two blocks larger than the number of bad blocks allowed, here 1002 to 1023. Its
// first two good blocks hold the same sector, told apart by a flag of 1 and 0, and replacements
// come from the top down: 10 goes to 1023, and 11 to 1021 because 1022 is bad.
TEST(MapSectors, DescribeEveryReserveBlockTwice)
{
    Job job(0xD6);
    job.Geometry(kShortBlocks).BadBlocks(Dut1, {10, 11, 1002, 1022});
    ASSERT_TRUE(job.ProgramAndVerify());
    ExpectPlaced(job, Dut1, {{10, 1023}, {11, 1021}});

    // Entry i describes block 1002 + i, so the first 22 of the 120 entries are in use. Entries 0
    // and 20 are the bad blocks 1002 and 1022, entries 1 and 2 the two map blocks, and entries 19
    // and 21 name the blocks replaced by 1021 and 1023.
    std::vector<u32> expected(120, 0xFFFFFFFF);
    std::fill_n(expected.begin(), 22, 0xFFFFFF);
    expected[0] = expected[20] = 0xFFFFF9;
    expected[1] = expected[2] = 0xFFFFFC;
    expected[19] = 11;
    expected[21] = 10;
    for (const auto& [block, flag] : {std::pair<u32, u8>{1003, 1}, {1004, 0}}) {
        const std::vector<u8> page = job.Page(Dut1, block, 0);
        EXPECT_THAT(page, StartsWithBytes(std::vector<u8>{0x0E, 0xC7, 0xB3, 0x5D, flag, 0, 0, 0, 0, 0, 0, 0}));
        for (u32 index = 0; index < 120; ++index)
            EXPECT_EQ(Le(page, 12 + 4 * index), expected[index]) << index;
        // The last word of the sector is the sum of the 127 words before it, taken modulo 2^32 as
        // unsigned addition gives it.
        u32 sum = 0;
        for (u32 word = 0; word < 127; ++word)
            sum += Le(page, 4 * word);
        EXPECT_EQ(Le(page, 508), sum);
        // The 120 entries end at 12 + 480 = 492; zeros fill the gap up to the sum at 508.
        EXPECT_THAT(page, IsFilled(492, 16, 0));
        EXPECT_THAT(page, IsFilled(512, 1600));
    }
    ExpectReadsBackTheImage(job, Dut1);
}

// The image is as long as the device, so it reaches into the reserve, blocks 26 to 31. On Dut1 the
// maps are in 27 and 28 because 26 is bad, and 31 replaces block 3. Reserve block 29 is free and
// keeps its own image block.
TEST(MapSectors, KeepImageBlocksOffTheUsedReserve)
{
    Job job(0xD6);
    job.Geometry({.blocks = 32, .pagesPerBlock = 4, .maxBad = 4}).PatternBlocks(32).BadBlocks(Dut1, {3, 26, 30});
    ASSERT_TRUE(job.ProgramAndVerify());
    ExpectPlaced(job, Dut1, {{3, 31}, {29, 29}});
    ExpectPlaced(job, Dut2, {{28, 28}, {30, 30}, {31, 31}});
    EXPECT_THAT(job.Page(Dut1, 28, 0), StartsWithBytes("\x0E\xC7\xB3\x5D\x00"));
    // The map sector takes page 0 alone. Behind it the block carries image data, shifted by one
    // block because 26 is bad: image block 27 in block 28.
    EXPECT_TRUE(std::ranges::equal(job.Page(Dut1, 28, 1), job.ImagePage(27, 1)));

    job.Run({Operation::Erase, Operation::Blank});
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1)) << "its bad reserve block is selected";
}

// A sector has 120 entries, but a limit of 119 makes a reserve of 121 blocks, 903 to 1023, and
// leaves 1023 without an entry. Dut1 would replace block 5 with 1023 and fails. On Dut2 that block
// is bad, so 5 goes to 1022, which the last entry describes.
TEST(MapSectors, RefuseWhatTheSectorCannotSay)
{
    Job job(0xD6);
    job.Geometry(kShortBlocks).MaxBad(119).BadBlocks(Dut1, {5}).BadBlocks(Dut2, {5, 1023}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_TRUE(job.NewDevices().MaxBad(120).PowerCycle());
    job.MaxBad(121).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "Too many bad block allowed"));
    // The reserve is 20 + 2 = 22 blocks, one more than this image area.
    job.MaxBad(20).ImageAreaBlocks(21).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "smaller than the reserve"));
}

// A job with the parameters that the Lexmark scheme needs. Tests set single values again
// afterwards, and a later value replaces the one given here.
Job LexmarkJob(const sim::Geometry& geometry = kServedDevice)
{
    Job job(0xDE);
    job.Geometry(geometry).PatternBlocks(5).Parameters({{"Lex: Manufactory ID", 0x20},
                                                        {"Lex: Device ID", 0xF1},
                                                        {"Lex: Number of Reserved blocks", 10},
                                                        {"Check BB Marker In DataFile", 0}});
    return job;
}

TEST(Lexmark, PatchesHeaderAndListIntoBlockZero)
{
    Job job = LexmarkJob();
    // The list goes to page 63 at byte 1024 and writes no end mark, so this sector is erased in
    // the image to make the byte behind the last pair predictable.
    job.Patch(0, 63, 1024, std::vector<u8>(512, 0xFF)).BadBlocks(Dut1, {3, 700}).BadBlocks(Dut2, {3, 1023});
    ASSERT_TRUE(job.ProgramAndVerify());

    const std::vector<u8> header = job.Page(Dut1, 0, 0);
    // Several values follow from the geometry: 0x20000 = 64 * 2048 main bytes in a block,
    // 0x8000000 = 1024 such blocks, and 130048 = 63 * 2048 + 1024, the place of the list counted
    // in main bytes.
    for (const auto& [offset, value] :
         {std::pair<u32, u32>{68, 0xF120}, {72, 0x20000}, {76, 0x8000000}, {104, 20}, {108, 130048}, {132, 2048}})
        EXPECT_EQ(Le(header, offset), value) << offset;
    EXPECT_EQ(Le(header, 80), Le(job.ImagePage(0, 0), 80));
    // This layout keeps the two halves of the pairs apart: the odd parity of address bit n goes to
    // code bit n, the even one to 16 + n. One value is stored three times in the spare area.
    u32 code = 0;
    for (u32 bit = 0; bit < 12; ++bit) {
        const u32 pair = ParityPairs(std::span(header).first(512), {bit}, 3);
        code |= (pair & 1) << (16 + bit) | (pair >> 1) << bit;
    }
    for (u32 offset : {4, 8, 12})
        EXPECT_EQ(Le(header, 2048 + offset), code);

    // A pair names the replacement first and the bad block second: 1023 for 3, then 1022 for 700.
    EXPECT_THAT(job.Page(Dut1, 0, 63), HasBytesAt(1024, "\xFF\x03\x03\x00\xFE\x03\xBC\x02\xFF"));
    // Dut3 has no bad block, so this is the check data of an erased sector. Sector 1024 / 512 = 2
    // has the 16 spare bytes from 32 on.
    EXPECT_THAT(job.Spare(Dut3, 0, 63), HasBytesAt(31, "\xFF\x00\x96\x96\x96\0\0\0\0\0\0\0\0\0\0\0\0\xFF"));
    ExpectPlaced(job, Dut1, {{3, 1023}, {4, 4}});
    ExpectPlaced(job, Dut2, {{3, 1022}});
    ExpectReadsBackTheImage(job.Parameter("bad block detection", 1), Dut2, /*firstPage*/ 64);
}

// The single set bit of byte 6 counts as bit 0 of byte 5, since 6 ^ 3 = 5, so its address is 5 * 8
// = 0x028. The odd parities repeat the address, and the even ones are its complement 0xFD7, which
// gives 28 00 D7 0F.
TEST(Lexmark, ChecksASectorWithItsWordsReversed)
{
    std::vector<u8> sector(512, 0);
    sector[6] = 1;
    Job job = LexmarkJob(kSmallPageDevice);
    ASSERT_TRUE(job.Patch(0, 30, 0, sector).ProgramAndVerify());
    u32 crc = 0xFFFF;
    // The checksum takes the bits lowest first. The sector is zero apart from one bit, so the
    // comparison with 5 * 8 stands for the whole data stream.
    for (u32 bit = 0; bit < 4096; ++bit)
        crc = crc >> 1 ^ ((crc & 1) != (bit == 5 * 8) ? 0x8408 : 0);
    EXPECT_THAT(job.Spare(Dut1, 0, 30),
                StartsWithBytes(std::vector<u8>{0, u8(crc), u8(crc), u8(crc), 0x28, 0x00, 0xD7, 0x0F}));
    EXPECT_EQ(Le(job.Page(Dut1, 0, 0), 108), 15360u);
}

TEST(Lexmark, FindsItsBadBlocksAgainInEverySwapMode)
{
    // The pair of 0x3FF and 3 by swap mode: 0 reverses all four bytes, 1 exchanges the two 16-bit
    // halves, and 2 leaves the plain low-byte-first order.
    const std::vector<u8> entries[] = {{0, 3, 3, 0xFF}, {3, 0, 0xFF, 3}, {0xFF, 3, 3, 0}};
    for (const sim::Geometry& geometry : {kSmallPageDevice, kWideSmallPageDevice}) {
        for (u32 mode : {0, 1, 2}) {
            SCOPED_TRACE(Format("%u bits, mode %u", geometry.busBits, mode));
            Job job = LexmarkJob(geometry);
            // The image's bytes behind the list name no block of the device.
            job.Parameter("Lex: Data Swap Mode", mode).Patch(0, 30, 0, std::vector<u8>(512, 0x77)).BadBlocks(Dut2, {3});
            ASSERT_TRUE(job.ProgramAndVerify());
            EXPECT_THAT(job.Page(Dut2, 0, 30), StartsWithBytes(entries[mode]));

            // Block 0 now looks marked, so only the list can give this result.
            job.Parameter("bad block detection", 1);
            ASSERT_TRUE(job.Run({Operation::Erase, Operation::Program, Operation::Verify}));
            EXPECT_THAT(job, Logged("Skt3 bad blocks= < 1> 3,"));
            EXPECT_THAT(job, Logged("Skt4 bad blocks= < 0>"));
        }
    }
}

TEST(Lexmark, ReadsBackTheImageWhateverTheImageHoldsBehindTheList)
{
    // The list has no terminator, and behind it lie the image's own bytes, here none erased. Its pairs count the
    // replacements down from "Lex: Next Block of Reserved Area", which the image's bytes do not.
    struct Case {
        // In ascending order, as the expected log line is built from it in sequence.
        std::vector<u32> bad;
        u32 reserved;
        // The first replacement tried is the block below this one: 2040 starts at 2039, and if
        // that is bad, at 2038.
        u32 next;
        u32 swapMode;
    };
    std::vector<u32> run(70);
    std::iota(run.begin(), run.end(), 300);
    const Case cases[] = {
        {{5, 2017, 2039, 2045}, 30, 2040, 1},
        {{300, 2014, 2015, 2016, 2017}, 30, 2040, 1},
        {run, 100, 2048, 2}, // more pairs than the original 64 that a read looked at
    };
    const sim::Geometry geometry = {.blocks = 2048, .pagesPerBlock = 32, .mainWords = 512, .spareWords = 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("%zu bad blocks from %u", c.bad.size(), c.bad.front()));
        Job job = LexmarkJob(geometry);
        // The image fills everything below the reserve, so the bytes behind the list are pattern
        // data.
        job.MaxBad(c.reserved).PatternBlocks(geometry.blocks - c.reserved).Sockets({Dut2}).BadBlocks(Dut2, c.bad);
        job.Parameters({{"Lex: Number of Reserved blocks", c.reserved},
                        {"Lex: Next Block of Reserved Area", c.next},
                        {"Lex: Data Swap Mode", c.swapMode}});
        ASSERT_TRUE(job.ProgramAndVerify());

        ASSERT_TRUE(job.Parameter("bad block detection", 1).Read(Dut2));
        std::string listed = Format("Skt3 bad blocks= <%2zu>", c.bad.size());
        for (u32 block : c.bad)
            listed += Format(" %u,", block);
        // Seventy numbers make a line of over 300 characters, of which the first 80 are compared.
        EXPECT_THAT(job.EventLog(), testing::Contains(testing::StartsWith(listed.substr(0, 80))));
        // Block 0 has the header in page 0 and the list in page 30.
        const std::size_t blockBytes = std::size_t{geometry.pagesPerBlock} * geometry.PageBytes();
        std::vector<u32> misread;
        for (u32 block = 1; block < geometry.blocks - c.reserved; ++block)
            if (!std::ranges::equal(std::span(job.ReadBack()).subspan(block * blockBytes, blockBytes),
                                    std::span(job.Image()).subspan(block * blockBytes, blockBytes)))
                misread.push_back(block);
        EXPECT_THAT(misread, testing::IsEmpty());
    }
}

// Two limits apply. The first is the number of reserved blocks, 10. The second is the room for
// pairs of four bytes in a 512-byte main area, 512 / 4 = 128, which counts once the reserve is
// larger.
TEST(Lexmark, RejectsOnlyTheSocketWhoseListIsTooLong)
{
    Job job = LexmarkJob(kSmallPageDevice);
    job.BadRun(Dut1, 2, 11).BadRun(Dut2, 2, 10).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job, Logged("Found too many bad blocks: 11, on DUT4, max allowed is 10"));

    job.NewDevices().MaxBad(200).Parameter("Lex: Number of Reserved blocks", 200);
    job.BadRun(Dut3, 2, 129).BadRun(Dut4, 2, 128).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_THAT(job, Logged("Found too many bad blocks: 129, on DUT2, max allowed is 128"));
}

TEST(Lexmark, ARefusedSocketHasNoReplacementsToList)
{
    // Its list would run past the page, which would end the job of the others.
    Job job = LexmarkJob(kSmallPageDevice);
    // The list of 140 pairs would take 560 bytes, and the page has 528.
    job.MaxBad(200).Parameter("Lex: Number of Reserved blocks", 200).BadRun(Dut1, 2, 140).BadBlocks(Dut2, {3});
    job.ProgramAndVerify();
    EXPECT_EQ(job.ErrorCode(), 0u);
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    ExpectPlaced(job, Dut2, {{3, 1023}, {4, 4}});
}

TEST(Lexmark, AFailedSocketsReplacementBeyondTheDeviceEndsNoJob)
{
    // Block 3's replacement would be block 1024, but the socket has failed at block 1 by then.
    Job job = LexmarkJob(kSmallPageDevice);
    job.Parameter("Lex: Next Block of Reserved Area", 1025).BadBlocks(Dut1, {3});
    job.Plant(Dut1, {Fault::Program, 1, 0}).ProgramAndVerify();
    EXPECT_EQ(job.ErrorCode(), 0u);
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 3, 3));
}

// With the next block set to 4, the replacement of block 3 is block 3 itself, so following it
// never reaches a good block. The reserve of 1025 exceeds the 1024 blocks of the device.
TEST(Lexmark, EndsOnACircularChainAndOnBadParameters)
{
    Job job = LexmarkJob(kSmallPageDevice);
    job.Parameter("Lex: Next Block of Reserved Area", 4).BadBlocks(Dut1, {3}).Program();
    EXPECT_THAT(job, EndedWithError(40));
    job.Parameter("Lex: Number of Reserved blocks", 1025).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "the value of 'Lex: Number of Reserved blocks' is over range!"));
    job.WithoutParameter("Lex: Device ID").PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "Missed Special Feature 'Lex: Device ID'"));
}

// One flipped bit passes in block 1 and in block 3 but fails in block 2, the whole error-free
// area. On Dut4 the mask 0x07 flips three bits, within the page limit of 4 but above the block
// limit of 2.
TEST(Lexmark, LimitsTheBitErrorsOfVerify)
{
    Job job = LexmarkJob(kSmallPageDevice);
    job.Parameters({{"Error bits allowed in one page", 4},
                    {"Max Error Bits Per Block", 2},
                    {"No Error Bits Area: Start Block", 2},
                    {"No Error Bits Area: Num Blocks", 1}});
    job.Plant(Dut1, {Fault::Flip, 1, 0, 9, 0x01}).Plant(Dut2, {Fault::Flip, 2, 0, 9, 0x01});
    job.Plant(Dut3, {Fault::Flip, 3, 0, 9, 0x01}).Plant(Dut4, {Fault::Flip, 3, 0, 9, 0x07});
    job.ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut4));
}

// Blocks 1022 and 1023 hold the same page: two fixed bytes, a 16-bit count, then pairs of bad
// block and replacement. Block 5 gets 1020 because 1021 is bad, and 1021, itself in the reserve,
// is listed with 0. The scheme also takes the 22 reserve blocks from 1002 out of the selection.
TEST(Hyundai, ListsThePairsInBothTableBlocks)
{
    for (const sim::Geometry& geometry : {kShortBlocks, kWideShortBlocks, kSmallPageDevice}) {
        SCOPED_TRACE(geometry.mainWords);
        Job job(0xDA);
        ASSERT_TRUE(job.Geometry(geometry).Select(1001, 21).BadBlocks(Dut1, {5, 1021}).ProgramAndVerify());
        const std::vector<u8> page = job.Page(Dut1, 1022, 0);
        EXPECT_THAT(page, StartsWithBytes("\x81\x7E\x02\x00\x05\x00\xFC\x03\xFD\x03\x00\x00\xFF"));
        // Here the parities are stored inverted and the bytes are taken in their natural order.
        EXPECT_EQ(Le(page, geometry.mainWords + 6, 3),
                  ParityPairs(std::span(page).first(512), kLinesThenColumns) ^ 0xFFFFFF);
        EXPECT_EQ(job.Page(Dut1, 1023, 0), page);
        EXPECT_THAT(job.Page(Dut2, 1023, 0), StartsWithBytes("\x81\x7E\x00\x00"));
        EXPECT_THAT(job.Page(Dut2, 1023, 0), IsFilled(4, page.size() - 4));
        EXPECT_TRUE(job.IsSelected(1001) && !job.IsSelected(1002) && !job.IsSelected(1021));
        ExpectPlaced(job, Dut1, {{5, 1020}});
        ExpectReadsBackTheImage(job, Dut1);
    }
}

TEST(Hyundai, ReadsTheReserveAndTheTableBlocksAsTheyLie)
{
    // The read walks every block of the device, the reserve and the two table blocks too, one for one.
    Job job(0xDA);
    job.Geometry(kShortBlocks).PatternBlocks(1024).SelectAll().Sockets({Dut1}).BadBlocks(Dut1, {5, 1021});
    ASSERT_TRUE(job.ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 1024));
    const std::size_t pageBytes = kShortBlocks.PageBytes();
    // A view of one page in the read buffer, by its place in the device; the 4 is the number of
    // pages in a short block.
    const auto copied = [&](u32 block, u32 page) {
        return std::span(job.ReadBack()).subspan((block * 4 + page) * pageBytes, pageBytes);
    };
    for (u32 page = 0; page < 4; ++page) {
        // Block 5 is replaced by 1020, since 1021 is bad too. The table gives 1021 replacement 0, and so does the map.
        EXPECT_TRUE(std::ranges::equal(copied(5, page), job.ImagePage(5, page)));
        EXPECT_TRUE(std::ranges::equal(copied(1020, page), job.ImagePage(5, page)));
        EXPECT_TRUE(std::ranges::equal(copied(1021, page), job.ImagePage(0, page)));
        EXPECT_THAT(copied(1019, page), IsFilled(0, pageBytes));
        EXPECT_THAT(copied(1002, page), IsFilled(0, pageBytes));
        // The table replaces page 0 alone, so the other pages of both blocks still hold the image.
        for (u32 table : {1022, 1023}) {
            if (page == 0)
                EXPECT_THAT(copied(table, page),
                            StartsWithBytes("\x81\x7E\x02\x00\x05\x00\xFC\x03\xFD\x03\x00\x00\xFF"));
            else
                EXPECT_TRUE(std::ranges::equal(copied(table, page), job.ImagePage(table, page)));
        }
    }
}

// Replacements run down from 1021. With 19 bad blocks the last one, 23, gets 1003, and a run of 20
// is refused. Dut3 and Dut4 also have 20 bad blocks but pass, as one of them lies in the reserve.
TEST(Hyundai, RejectsASocketWithoutReplacementOrTableBlock)
{
    Job job(0xDA);
    job.Geometry(kShortBlocks).BadRun(Dut1, 5, 20).BadBlocks(Dut2, {1023});
    job.BadRun(Dut3, 5, 19).BadBlocks(Dut3, {1002});
    job.BadRun(Dut4, 5, 19).BadBlocks(Dut4, {1003});
    job.ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks for reserved 20 on DUT4"));
    EXPECT_THAT(job, Logged("Not enough blocks for bad block table area 1023 on DUT3"));
    // Entry 18 lies at 4 + 18 * 4 = 76: block 23 with 1003, followed by the bad block 1002 with 0.
    EXPECT_THAT(job.Page(Dut3, 1022, 0), HasBytesAt(76, "\x17\x00\xEB\x03\xEA\x03\x00\x00"));
    EXPECT_THAT(job.Page(Dut4, 1022, 0), HasBytesAt(76, "\x17\x00\xEA\x03")) << "skipping hands out block 1002";
}

TEST(Hyundai, RejectsAListThatReachesTheSpareBytes)
{
    Job job(0xDA);
    job.Geometry({.blocks = 4096, .pagesPerBlock = 2, .mainWords = 256, .spareWords = 8, .busBits = 16, .maxBad = 80});
    // A list takes 4 + 4 * n bytes, so 63 pairs end at byte 256 and 64 would end at 260. The limit
    // of 80 bad blocks keeps the reserve from deciding first.
    job.BadRun(Dut1, 5, 64).BadRun(Dut2, 5, 63).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
}

// Replacements count down from 511 past bad ones: on Dut2, 3 gets 510 and 4 gets 509. The 32
// blocks from 480 on leave the selection, while 479 stays in it.
TEST(PanNoMap, ReplacesFromTheTopOfTheBootArea)
{
    Job job(0x7F);
    job.PatternBlocks(6).Select(479, 2).BadBlocks(Dut1, {3, 509}).BadBlocks(Dut2, {3, 4, 511});
    ASSERT_TRUE(job.ProgramAndVerify());
    ExpectPlaced(job, Dut1, {{3, 511}, {4, 4}});
    ExpectPlaced(job, Dut2, {{3, 510}, {4, 509}, {5, 5}});
    EXPECT_TRUE(job.IsSelected(479) && !job.IsSelected(480));
    ExpectReadsBackTheImage(job, Dut2);

    Job unknown(0x7F);
    unknown.Geometry({.pagesPerBlock = 128}).PowerCycle();
    EXPECT_THAT(unknown, EndedWithError(40, "not found in table"));
}

TEST(PanNoMap, CountsTheWholeDeviceOrTheBootArea)
{
    // Dut1 has 33 bad blocks, five of them below 512; Dut2 has 32, six of them below 512. One
    // scheme refuses more than 32 in the device, the other more than the 5 allowed in the boot
    // area, so each fails a different socket.
    const auto judge = [](u32 id) {
        Job job(id);
        job.MaxBad(40).PatternBlocks(1).Parameter("# of Allowable Bad Blocks in Boot Area", 5);
        job.BadRun(Dut1, 507, 33).BadRun(Dut2, 506, 32).PowerCycle();
        return job;
    };
    EXPECT_THAT(judge(0x7F).FailedDuts(), ElementsAre(Dut1));
    Job job = judge(0xA9);
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Boot Storage Area of SKT3 (6 bad blks)"));

    // This run covers 479 to 511, and the result is an error for the whole job, not one more
    // failed socket.
    job.BadRun(Dut3, 479, 33).PowerCycle();
    EXPECT_THAT(job, EndedWithError(40, "Too many bad blocks in Device"));
}

} // namespace
} // namespace remapping
