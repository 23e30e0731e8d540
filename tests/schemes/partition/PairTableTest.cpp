// The table pages of the scheme that skips by pairs, as its target reads them.

#include "tests/schemes/partition/Layouts.h"

using testing::ElementsAre;
using testing::Not;

namespace {

constexpr u32 kTable = 2;
constexpr u32 kMainBytes = 4096;

Job NewJob(u32 blocks, u32 length, u32 freeBlocks)
{
    Job job(0xB7);
    job.Geometry({.blocks = blocks, .pagesPerBlock = 128, .mainWords = kMainBytes, .spareWords = 128});
    layout::PairTable(job.PatternBlocks(kTable + 9), kTable, length, 112, freeBlocks);
    return job;
}

/// The remainder of a sector's 515 bytes, one bit at a time.
std::vector<u8> Parity(const std::vector<u8>& page, u32 sector)
{
    // The generator without its top term, lowest byte first.
    constexpr u8 kGenerator[] = {0x23, 0xFB, 0xC4, 0xC5, 0x41, 0x87, 0x13, 0x0C, 0x7B, 0xE0, 0x14, 0xF9, 0x15};
    std::vector<u8> remainder(13);
    for (u32 bit = 0; bit < 515 * 8; ++bit) {
        const u32 byte = bit / 8;
        const u8 value = page[byte < 512 ? sector * 512 + (byte ^ 1) : kMainBytes + sector * 16 + 514 - byte];
        const bool feedback = (value >> bit % 8 ^ remainder[12] >> 7) & 1;
        for (int at = 12; at >= 0; --at)
            remainder[at] = (remainder[at] << 1 | (at ? remainder[at - 1] >> 7 : 0)) ^ (feedback ? kGenerator[at] : 0);
    }
    return remainder;
}

using Fields = std::map<u32, std::vector<u32>>;

/// The image's page with these entries, and fresh parity in these sectors.
std::vector<u8> Patched(Job& job, u32 block, u32 page, const Fields& fields, const std::vector<u32>& sectors)
{
    const std::span<u8> source = job.ImagePage(block, page);
    std::vector<u8> bytes(source.begin(), source.end());
    for (const auto& [offset, entries] : fields) {
        auto at = bytes.begin() + offset;
        for (u32 entry : entries)
            at = std::ranges::copy(std::array<u8, 4>{u8(entry), u8(entry >> 8), 0, 0}, at).out;
    }
    for (u32 sector : sectors)
        std::ranges::copy(Parity(bytes, sector), bytes.begin() + kMainBytes + sector * 16 + 3);
    return bytes;
}

std::vector<u32> Pairs(u32 first, u32 count)
{
    std::vector<u32> blocks;
    while (blocks.size() < count)
        blocks.push_back(first + 2 * blocks.size());
    return blocks;
}

TEST(PairTable, TellsEachSocketsPairsCountsAndFreeList)
{
    Job job = NewJob(4096, 3886, 208);
    job.Patch(2, 0, kMainBytes + 32, {1, 2, 3});
    // Three pairs are lost; the block below the table partition does not count.
    ASSERT_TRUE(job.Sockets({Dut1, Dut2}).BadBlocks(Dut1, {1, 5, 120, 121, 4000}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(2, 3, 6, 7, 8, 9, 10, 11, 12));

    const std::vector<u32> firstData = {114, 116, 118, 122, 124, 126, 128, 130};
    Fields even = {{12, Pairs(66, 24)}, {1208, firstData}, {1804, {2}}, {3284, {4088, 6}}};
    for (u32 block : {2, 3}) {
        EXPECT_EQ(job.Page(Dut1, block, 0), Patched(job, block, 0, even, {0, 2, 3, 6}));
        EXPECT_EQ(job.Page(Dut1, block, 1), Patched(job, block, 1, {{16, firstData}}, {0}));
    }
    // Record 64 + 5, in the second pair.
    EXPECT_EQ(job.Page(Dut1, 7, 11), Patched(job, 5, 11, {{16, Pairs(112 + 69 * 16 + 4, 8)}}, {0}));

    // Record 235 has the free pairs: those from 3892 on, but for 4000.
    std::vector<u32> free = Pairs(3892, 102);
    std::erase(free, 4000);
    even[1208] = Pairs(3876, 8);
    even[1804] = {10};
    even[2256] = {101};
    even[2260] = free;
    EXPECT_EQ(job.Page(Dut1, 11, 86), Patched(job, 9, 86, even, {0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(job.Page(Dut1, 11, 87), Patched(job, 9, 87, {{16, Pairs(3876, 8)}}, {0}));
    EXPECT_EQ(job.Page(Dut1, 11, 88), Patched(job, 9, 88, {}, {}));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 12, 10));

    EXPECT_THAT(job.Page(Dut2, 8, 86), HasBytesAt(2256, {104, 0, 0, 0, 0x30, 0x0F, 0, 0}));
    EXPECT_THAT(job.Page(Dut2, 8, 86), HasBytesAt(3284, {0xFE, 0x0F, 0, 0, 0, 0, 0, 0}));
}

TEST(PairTable, ListsNoMoreFreePairsThanFitAndNoBlockBeyondTheMap)
{
    Job job = NewJob(1024, 400, 600);
    ASSERT_TRUE(job.Sockets({Dut1}).ProgramAndVerify());
    const Fields fields = {
        {12, Pairs(64, 24)}, {1208, std::vector<u32>(8, 0xFFFF)}, {1804, {8}}, {2256, {256}}, {2260, Pairs(424, 256)},
        {3284, {1022, 0}}};
    EXPECT_EQ(job.Page(Dut1, 8, 86), Patched(job, 8, 86, fields, {0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PairTable, RejectsASocketThatLosesMorePairsThanAreFree)
{
    Job job = NewJob(128, 122, 4);
    job.BadBlocks(Dut1, {20, 21, 30}).BadBlocks(Dut2, {21, 22, 127}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 1 on DUT3 \n"));
}

TEST(PairTable, ReadsTheReserveThroughItsOwnPairsAndLeavesTheFreeAreaOut)
{
    Job job = NewJob(32, 20, 4);
    ASSERT_TRUE(job.BadBlocks(Dut1, {1}).ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 32));
    // The reserve's first pair is lost, so its blocks 0 and 1 are read from the table's first pair, as blocks 2 and 3.
    const std::size_t blockBytes = job.Geometry().BlockBytes();
    const std::vector<u8> table = job.Page(Dut1, kTable, 0);
    EXPECT_THAT(job.ReadBack(), HasBytesAt(0, table));
    EXPECT_THAT(job.ReadBack(), HasBytesAt(kTable * blockBytes, table));
    EXPECT_THAT(job.ReadBack(), IsFilled(28 * blockBytes, 4 * blockBytes));
}

TEST(PairTable, ReadNamesTheTableBlocksWhoseParityItTookForMarks)
{
    Job job(0xB7);
    job.Geometry({.blocks = 128, .pagesPerBlock = 16, .mainWords = kMainBytes, .spareWords = 128});
    layout::PairTable(job, kTable, 110, 10, 16);
    // Spare byte 5 of sector 0 is parity on every table page. The check of the image would refuse it.
    job.Parameter("BB: mark position", 5).Parameter("Check BB Marker In DataFile", 0);
    ASSERT_TRUE(job.BadBlocks(Dut2, {20}).ProgramAndVerify());
    EXPECT_THAT(job, Not(Logged("parity")));

    // The four table pairs count as bad, so that the copy takes its block 2 from block 10.
    ASSERT_TRUE(job.Read(Dut2));
    const std::size_t blockBytes = job.Geometry().BlockBytes();
    EXPECT_THAT(job.ReadBack(), HasBytesAt(kTable * blockBytes, job.Page(Dut2, 10, 0)));
    EXPECT_THAT(job, Logged("Skt3 table blocks read as bad (parity on the mark): 2, 3, 4, 5, 6, 7, 8, 9,"));
    EXPECT_THAT(job, Logged("A read of a written device needs \"BB: mark position\" off the table's parity"));
}

TEST(PairTable, RefusesADeviceThatItDoesNotFit)
{
    for (const sim::Geometry& geometry : {sim::Geometry{.spareWords = 128},
                                          {.mainWords = 4096, .spareWords = 127},
                                          {.blocks = 271, .mainWords = 4096, .spareWords = 128}}) {
        Job job(0xB7);
        job.Geometry(geometry).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553));
    }
}

TEST(PairTable, DefaultsToATablePartitionFromBlock64WithDataFromBlock112)
{
    Job job(0xB7);
    job.Geometry({.blocks = 4096, .pagesPerBlock = 128, .mainWords = kMainBytes, .spareWords = 128});
    ASSERT_TRUE(job.PatternBlocks(65).Sockets({Dut1}).BadBlocks(Dut1, {112}).ProgramAndVerify());
    EXPECT_THAT(job,
                Logged("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = "
                       "0x70\n"));
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(64));
    // The pair of block 112 is lost, so the good blocks are 4096 - 64 - 2.
    EXPECT_THAT(job.Page(Dut1, 64, 0), HasBytesAt(1208, {114, 0, 0, 0, 116, 0, 0, 0}));
    EXPECT_THAT(job.Page(Dut1, 64, 0), HasBytesAt(3284, {0xBE, 0x0F, 0, 0, 2, 0, 0, 0}));
}

} // namespace
