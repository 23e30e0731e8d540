#include "bbm/Fields.h"
#include "schemes/bootrom/BootRomEcc.h"
#include "schemes/bootrom/SectorCodes.h"
#include "tests/schemes/bootrom/Reference.h"

using namespace testing;

namespace {

constexpr const char* kRbaSize = "RBA area: Number of blocks";
constexpr const char* kRbaStart = "RBA area: Start block";
constexpr const char* kDirection = "Reserved block direction";
constexpr const char* kTop = "MON: Next Block of Reserved Area";
constexpr const char* kForceFF = "MON: Force filling FF to reserved bad block tables";

/// A reserve of 16 blocks, and 0x5A all over the spare area of the image's table page.
Job TableJob(u32 id, sim::Geometry geometry = kServedDevice)
{
    Job job(id);
    job.Geometry(geometry).Parameter(id == 0xE1 ? kRbaSize : kMonReserve, 16);
    job.Patch(0, geometry.pagesPerBlock - 1, geometry.MainBytes(), Buffer(geometry.SpareBytes(), 0x5A));
    return job;
}

TEST(SectorCodes, AgreeWithTheKnownAnswers)
{
    Buffer sector(512);
    EXPECT_THAT(ECC_Monahans_2_3BByte(sector), Each(0xFF));
    std::ranges::copy(BytesOf("abc"), sector.begin());
    EXPECT_THAT(ECC_Monahans_6BYTE(sector, 1), ElementsAre(0xE2, 0xFF, 0x7F, 0x07, 0, 0));
    EXPECT_THAT(ECC_Monahans_6BYTE(sector, 2), ElementsAre(0xD2, 0xFF, 0x7F, 0x0B, 0, 0));
    EXPECT_THAT(ECC_Monahans_2_3BByte(sector), ElementsAre(0xFF, 0xFC, 0xC3, 0xFF, 0xFF, 0xFF));
}

TEST(Relocation, ListsAndReplacesEachSocketsOwnBadBlocks)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job = TableJob(0x6C, geometry);
        job.BadBlocks(Dut1, {10, 1020, 1023}).BadBlocks(Dut3, {3, 1007, 1008});
        ASSERT_TRUE(job.ProgramAndVerify());

        const Buffer table = TargetPage(job, Dut1, 0, 63);
        EXPECT_THAT(table, StartsWithBytes("NR\x03\x00\x0A\x00\xFE\x03\xFC\x03\xFF\xFF\xFF\x03\xFF\xFF"));
        EXPECT_THAT(table, IsFilled(16, 52));
        const auto image = job.ImagePage(0, 63);
        EXPECT_THAT(job.Page(Dut1, 0, 63), HasBytesAt(68, Buffer(image.begin() + 68, image.end())));
        EXPECT_THAT(TargetPage(job, Dut2, 0, 63), AllOf(StartsWithBytes("NR\x00\x00"), IsFilled(4, 64)));
        EXPECT_THAT(TargetPage(job, Dut3, 0, 63), HasBytesAt(4, "\x03\x00\xFF\x03\xEF\x03\xFE\x03\xF0\x03\xFF\xFF"));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1022, 10));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 11, 11));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 10, 10));
        EXPECT_TRUE(job.HoldsImageBlock(Dut3, 1023, 3));

        ASSERT_TRUE(job.Read(Dut1));
        const std::size_t from = geometry.BlockBytes();
        EXPECT_TRUE(std::equal(job.Image().begin() + from, job.Image().end(), job.ReadBack().begin() + from));
    }
}

TEST(Relocation, WithholdsTheTopOfTheDeviceWhereverTheReserveIs)
{
    Job job = TableJob(0x6C);
    job.Parameter(kTop, 500).SelectAll();
    ASSERT_TRUE(job.PowerCycle());
    EXPECT_TRUE(job.IsSelected(499) && job.IsSelected(1007));
    EXPECT_FALSE(job.IsSelected(1008) || job.IsSelected(1023));
}

TEST(Relocation, RejectsASocketThatItCannotFindReplacementsFor)
{
    Job job = TableJob(0x6C);
    job.BadRun(Dut1, 100, 17).BadRun(Dut2, 100, 16);
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job, Logged("Found too many bad blocks: 17, on DUT4, max allowed is 16 "));
    EXPECT_THAT(job.Page(Dut2, 0, 63), HasBytesAt(64, "\x73\x00\xF0\x03"));

    job.NewDevices().Parameter(kTop, 3).BadBlocks(Dut3, {1, 2});
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut3));
    EXPECT_TRUE(job.Rejected(Dut3));
}

TEST(Relocation, ForceFFLeavesTheOtherTablePagesErased)
{
    for (u32 pages : {64, 16}) {
        Job job = TableJob(0x6C, {.blocks = 128, .pagesPerBlock = pages});
        ASSERT_TRUE(job.Parameter(kForceFF, 1).ProgramAndVerify());
        for (u32 page = 0; page < pages - 1; ++page)
            EXPECT_EQ(job.IsErased(Dut1, 0, page), pages == 16 || page >= 40) << page;
        EXPECT_THAT(job.Page(Dut1, 0, pages - 1), StartsWithBytes("NR"));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1, 1));
    }
}

Buffer ProtectedPage(Job& job)
{
    job.BadBlocks(Dut2, {5}).Parameter("Spare area", 4);
    EXPECT_TRUE(job.ProgramAndVerify());
    return TargetPage(job, Dut2, 0, 63);
}

TEST(Relocation, SixByteCodesCoverTheTable)
{
    for (u32 id : {0x6C, 0xE9}) {
        for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
            Job job = TableJob(id, geometry);
            const Buffer page = ProtectedPage(job);
            ExpectSixByteCodes(page);
            EXPECT_THAT(page, IsFilled(2048, 40, 0x5A));
        }
    }
}

TEST(Relocation, ThreeByteCodesAreExchangedOnAWideBusUnlessTheUserSwapsThem)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        for (u32 swap : {0, 2}) {
            Job job = TableJob(0xC9, geometry);
            const Buffer seen = ProtectedPage(job.Parameter("ECC Byte Swap Enable", swap));
            const Buffer buffer = job.Page(Dut2, 0, 63);
            Buffer exchanged = buffer;
            SwapPairs(exchanged);
            for (u32 half = 0; half < 8; ++half)
                EXPECT_THAT(swap ? buffer : seen,
                            HasBytesAt(2088 + 3 * half, ThreeByteCodeOf(&exchanged[256 * half], 256)));
        }
    }
}

TEST(Relocation, OnChipEccGetsItsBytesErasedAndUnverified)
{
    const struct {
        u32 id, count, firstOnChip;
    } cases[] = {{0xE6, 3, 0}, {0xE9, 0, 0}, {0xE9, 0xFFFFFFFF, 0}, {0xE9, 3, 3}};
    for (const auto& [id, count, firstOnChip] : cases) {
        Job job = TableJob(id);
        job.Parameter("OMAP ECC Block Cnt", count).Plant(Dut1, {Fault::Flip, firstOnChip, 5, 2060, 0xFF});
        const Buffer page = ProtectedPage(job);
        for (u32 chunk = 2048; firstOnChip == 0 && chunk < 2112; chunk += 16)
            EXPECT_THAT(page, AllOf(IsFilled(chunk, 8, 0x5A), IsFilled(chunk + 8, 8)));
        if (firstOnChip != 0) {
            EXPECT_FALSE(job.Plant(Dut1, {Fault::Flip, firstOnChip - 1, 5, 2060, 0xFF}).Verify());
        }
    }
}

TEST(Relocation, BchParityCoversTheBufferAndIsStoredReversed)
{
    for (u32 id : {0xF8, 0xE1}) {
        for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
            Job job = TableJob(id, geometry);
            if (id == 0xE1)
                ASSERT_TRUE(job.BadBlocks(Dut2, {5}).Parameter(kForceFF, 1).ProgramAndVerify());
            else
                ProtectedPage(job);
            const Buffer buffer = job.Page(Dut2, 0, 63);
            const auto parity = CalBootRomEcc(std::span(buffer).first<2080>());
            EXPECT_THAT(AsTargetSees(job, buffer),
                        AllOf(StartsWithBytes("NR\x01"), IsFilled(2048, 32, 0x5A), IsFilled(2110, 2, 0x5A),
                              HasBytesAt(2080, Buffer(parity.rbegin(), parity.rend()))));
            EXPECT_FALSE(job.IsErased(Dut2, 0, 62));
        }
    }
}

TEST(BootRom, UsesItsReserveFromEitherEnd)
{
    const struct {
        std::vector<std::pair<std::string, u32>> parameters;
        u32 first, second;
    } cases[] = {
        {{}, 1023, 1022},
        {{{kRbaStart, 900}}, 915, 914},
        {{{kRbaStart, 0xFFFFFFFF}}, 1023, 1022},
        {{{kDirection, 2}}, 1004, 1006},
        {{{kDirection, 0}, {kRbaStart, 900}}, 900, 901},
    };
    for (const auto& [parameters, first, second] : cases) {
        Job job = TableJob(0xE1);
        ASSERT_TRUE(job.Parameters(parameters).BadBlocks(Dut1, {7, 9, 1005}).ProgramAndVerify());
        EXPECT_THAT(WordsAt(job.Page(Dut1, 0, 63), 4, 2), ElementsAre(first << 16 | 7, second << 16 | 9));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, first, 7));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, second, 9));
    }

    Job job = TableJob(0xE1);
    EXPECT_FALSE(job.Parameters({{kDirection, 0}, {kRbaStart, 1023}}).BadBlocks(Dut1, {7, 9}).Program());
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(Relocation, ASocketThatHasFailedNeverEndsTheJobOfTheOthers)
{
    // Both reserves reach beyond the device, so that one of DUT 2's bad blocks gets block 1024. DUT 2 fails before it.
    const std::pair<u32, std::vector<std::pair<std::string, u32>>> cases[] = {
        {0xE1, {{kDirection, 0}, {kRbaStart, 1023}}}, {0x6C, {{kTop, 1025}}}};
    for (const auto& [id, parameters] : cases) {
        Job job = TableJob(id);
        job.Parameters(parameters).BadBlocks(Dut2, {7, 9}).Plant(Dut2, {Fault::Program, 3, 0});
        EXPECT_FALSE(job.ProgramAndVerify());
        EXPECT_EQ(job.ErrorCode(), 0u) << std::hex << id;
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 9, 9));
    }
}

TEST(Relocation, RefusesWhatDoesNotFit)
{
    constexpr sim::Geometry kLongPages = {.blocks = 128, .mainWords = 4096};
    constexpr sim::Geometry kShortPages = {.blocks = 128, .mainWords = 1024};
    const struct {
        u32 id;
        sim::Geometry geometry;
        u32 reserve;
        const char* text;
    } cases[] = {
        {0x6C, kSmallPageDevice, 16, "Only Large page devices"},
        {0x6C, kSmallDevice, 129, "the value of 'MON: Number of Reserved blocks' is over range!"},
        {0xE1, kServedDevice, 511, "No Enough space for the BB table"},
        {0x6C, kLongPages, 16, "does not fit the spare area"},
        {0xC9, kLongPages, 16, "does not fit the spare area"},
        {0xE6, kLongPages, 16, "does not fit the spare area"},
        {0xE9, kLongPages, 16, "does not fit the spare area"},
        {0xF8, kShortPages, 16, "at least 2080 bytes"},
        {0xE1, kShortPages, 16, "at least 2080 bytes"},
    };
    for (const auto& [id, geometry, reserve, text] : cases) {
        Job job(id);
        job.Geometry(geometry).Parameters({{kMonReserve, reserve}, {kRbaSize, reserve}, {"Spare area", 1}});
        EXPECT_FALSE(job.PowerCycle());
        EXPECT_THAT(job, EndedWithError(553, text));
    }
    EXPECT_TRUE(TableJob(0x6C, kLongPages).ProgramAndVerify());

    Job job(0xE1);
    EXPECT_FALSE(job.PowerCycle());
    EXPECT_THAT(job, EndedWithError(553, "Missed Special Feature 'RBA area: Number of blocks'"));
}

} // namespace
