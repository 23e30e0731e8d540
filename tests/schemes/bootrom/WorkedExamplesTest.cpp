// Cases worked out by hand, each checked against the numbers it was worked out with.

#include "ecc/Bch.h"
#include "schemes/bootrom/BootRomEcc.h"
#include "tests/schemes/bootrom/Reference.h"

#include <bit>

using namespace testing;

namespace {

constexpr u32 kBad = 0x7FFFFFFE, kPair = 0x7FFFFFFF, kFor = 0x80000000;

TEST(BootRomCode, IsLinearAndHasTheStatedGenerator)
{
    std::array<u8, 2080> abc = {'a', 'b', 'c'};
    std::array<u8, 2080> other = {};
    other[1000] = 0x81;
    std::array<u8, 2080> both = abc;
    both[1000] ^= other[1000];

    EXPECT_THAT(CalBootRomEcc(std::array<u8, 2080>{}), Each(0x00));
    const auto sum = CalBootRomEcc(abc), part = CalBootRomEcc(other), whole = CalBootRomEcc(both);
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(whole[i], sum[i] ^ part[i]) << i;

    // Degree 240, 139 nonzero coefficients.
    u32 coefficients = 0;
    for (char digit : ecc::kBch15T16)
        coefficients += std::popcount(static_cast<unsigned>(digit <= '9' ? digit - '0' : digit - 'A' + 10));
    EXPECT_EQ(4 * (ecc::kBch15T16.size() - 1), 240u);
    EXPECT_EQ(ecc::kBch15T16.front(), '1');
    EXPECT_EQ(coefficients, 139u);
}

TEST(SkipMonahansEcc, StepsOverTheBadBlocksAndKeepsTheReserve)
{
    Job job(0xC0);
    job.Blocks(128).MaxBad(4).PatternBlocks(124).BadBlocks(Dut1, {3, 4});
    ASSERT_TRUE(job.ProgramAndVerify());
    const std::pair<u32, u32> places[] = {{0, 0}, {2, 2}, {5, 3}, {6, 4}, {125, 123}};
    for (const auto& [physical, logical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, physical, logical)) << logical;
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 123, 123));
    EXPECT_TRUE(job.IsErased(Dut2, 124));
}

constexpr const char* kRbaSize = "RBA area: Number of blocks";

/// The table of a relocation page: "NR", the count and the pairs.
Buffer Table(const std::vector<std::pair<u16, u16>>& entries)
{
    Buffer table = {'N', 'R', static_cast<u8>(entries.size()), 0};
    for (const auto& [bad, replacement] : entries)
        table.insert(table.end(), {static_cast<u8>(bad), static_cast<u8>(bad >> 8), static_cast<u8>(replacement),
                                   static_cast<u8>(replacement >> 8)});
    return table;
}

TEST(BootRom, CountsTheReserveDownFromTheTopOrUpFromItsStart)
{
    Job down(0xE1);
    down.Parameter(kRbaSize, 20).BadBlocks(Dut1, {7, 1010});
    ASSERT_TRUE(down.ProgramAndVerify());
    const Buffer table = down.Page(Dut1, 0, 63);
    EXPECT_THAT(table, StartsWithBytes(Table({{7, 1023}, {1010, 0xFFFF}})));
    EXPECT_THAT(table, IsFilled(12, 84 - 12));
    EXPECT_TRUE(down.HoldsImageBlock(Dut1, 1023, 7));
    ASSERT_TRUE(down.SelectAll().PowerCycle());
    EXPECT_TRUE(down.IsSelected(1003));
    for (u32 block : {1004, 1010, 1023})
        EXPECT_FALSE(down.IsSelected(block)) << block;

    // With the start at 1004 the end stays at 1024, so 1005 lies in the reserve: its replacement 1006 is not listed.
    Job up(0xE1);
    up.Parameters({{kRbaSize, 20}, {"RBA area: Start block", 1004}, {"Reserved block direction", 0}});
    ASSERT_TRUE(up.BadBlocks(Dut1, {7, 1005}).ProgramAndVerify());
    EXPECT_THAT(up.Page(Dut1, 0, 63), StartsWithBytes(Table({{7, 1004}, {1005, 0xFFFF}})));
    EXPECT_TRUE(up.HoldsImageBlock(Dut1, 1004, 7));
}

std::vector<u32> Entries(Job& job, int dut, u32 block, u32 count)
{
    return WordsAt(TargetPage(job, dut, block, 0), 32, count);
}

TEST(FlashFx30, ATopBlockThatIsBadMovesThePairDown)
{
    Job job(0x4C);
    job.PatternBlocks(21).BadBlocks(Dut1, {1023}).BadBlocks(Dut3, {10, 20});
    ASSERT_TRUE(job.ProgramAndVerify());

    EXPECT_THAT(Entries(job, Dut1, 1021, 4), ElementsAre(kBad, kPair, kPair, 0xFFFFFFFF));
    EXPECT_THAT(job.Page(Dut1, 1021, 0), HasBytesAt(14, "\x00\x00"));
    EXPECT_THAT(job.Page(Dut1, 1022, 0), HasBytesAt(14, "\xFF\xFF"));
    EXPECT_THAT(job, Logged("RBA area bad blocks - Skt:0 Index:0"));

    EXPECT_THAT(Entries(job, Dut3, 1022, 5), ElementsAre(kPair, kPair, kFor | 10, kFor | 20, 0xFFFFFFFF));
    EXPECT_TRUE(job.HoldsImageBlock(Dut3, 1021, 10));
    EXPECT_TRUE(job.HoldsImageBlock(Dut3, 1020, 20));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 10, 10));
}

TEST(TiBootImages, OneBadBlockFitsTheFirstImagesPaddingAndTwoDoNot)
{
    Job job(0x8D);
    job.PatternBlocks(111).Sockets({Dut1, Dut2}).BadBlocks(Dut1, {10}).BadBlocks(Dut2, {52, 60});
    ASSERT_TRUE(job.ProgramAndVerify());
    const std::pair<u32, u32> first[] = {{9, 9}, {11, 10}, {52, 51}, {53, 53}, {108, 108}};
    for (const auto& [physical, logical] : first)
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, physical, logical)) << logical;
    const std::pair<u32, u32> second[] = {{51, 51}, {53, 53}, {59, 59}, {61, 60}, {109, 108}};
    for (const auto& [physical, logical] : second)
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, physical, logical)) << logical;
    EXPECT_TRUE(job.IsErased(Dut1, 109) && job.IsErased(Dut2, 110));

    job.NewDevices().BadBlocks(Dut2, {10, 30});
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    EXPECT_THAT(job,
                Logged("There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT3 "));
}

TEST(FlashFx33, ReplacesAUserBadBlockFromTheTopOfTheReserve)
{
    Job job(0xCE);
    ASSERT_TRUE(job.BadBlocks(Dut2, {10}).ProgramAndVerify());
    const Buffer map = TargetPage(job, Dut2, 1022, 0);
    EXPECT_THAT(WordsAt(map, 24, 1), ElementsAre(998));
    EXPECT_THAT(WordsAt(map, 36, 1), ElementsAre(1023));
    EXPECT_THAT(WordsAt(map, 56, 1), ElementsAre(10));
    EXPECT_TRUE(job.HoldsImageBlock(Dut2, 1021, 10));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 10, 10));
}

TEST(MonahansFx41, RunsTheFrontBlocksWithTheOnChipEccOff)
{
    // With it on, the device corrects the spare area and the verify cannot see the flipped byte.
    Job job(0xEC);
    job.Parameter(kMonReserve, 5).Plant(Dut1, {Fault::Flip, 6, 5, 2060, 0xFF});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_FALSE(job.Plant(Dut1, {Fault::Flip, 5, 5, 2060, 0xFF}).Verify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
}

TEST(MonahansFx41, PlacesTheMapPairBelowTheMonahansReserve)
{
    Job job(0xEC);
    ASSERT_TRUE(job.Parameter(kMonReserve, 5).ProgramAndVerify());
    // 1013 blocks for FlashFX, 23 of them its reserve: 990 user blocks from 6 on, then the two map copies.
    EXPECT_TRUE(job.IsSelected(996) && job.IsSelected(997));
    EXPECT_THAT(job.Page(Dut1, 1017, 0), AllOf(HasBytesAt(8, "\xDE\x03\x00\x80"), HasBytesAt(14, "\x00\x00")));
    EXPECT_THAT(job.Page(Dut1, 1017, 0), HasBytesAt(26, "\x17\x80\x17\x80"));
    EXPECT_THAT(job.Page(Dut1, 1018, 0), HasBytesAt(14, "\xFF\xFF"));
    EXPECT_TRUE(job.IsErased(Dut1, 1016) && job.IsErased(Dut1, 1019));
}

} // namespace
